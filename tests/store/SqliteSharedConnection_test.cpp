// One connection used by several threads: a failure's code and text are those of the
// failing call, even when another thread uses the connection right after it.
#include "SqliteConnection.h"
#include "SqliteCursor.h"
#include "SqliteException.h"
#include "SqliteStatement.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace sqlitepp;

namespace {

// SQLite's own mutexes, wrapped so that the test can let another thread in at the moment
// a thread gives the connection's mutex up entirely. Installed only in a child process,
// since SQLite takes its mutex methods once for the whole process.
struct HookedMutex {
    sqlite3_mutex* real = nullptr;
    int depth = 0;  // changed only by the thread that holds it
};

sqlite3_mutex_methods realMethods;
HookedMutex staticMutexes[SQLITE_MUTEX_STATIC_VFS3 + 1];
HookedMutex* watched = nullptr;
std::atomic<bool> armed{false};
std::function<void()> onRelease;

HookedMutex* hooked(sqlite3_mutex* m) { return reinterpret_cast<HookedMutex*>(m); }

int hookInit() {
    const int rc = realMethods.xMutexInit();
    if (rc != SQLITE_OK) return rc;
    for (int id = SQLITE_MUTEX_STATIC_MAIN; id <= SQLITE_MUTEX_STATIC_VFS3; ++id) {
        staticMutexes[id].real = realMethods.xMutexAlloc(id);
    }
    return SQLITE_OK;
}

int hookEnd() { return realMethods.xMutexEnd(); }

sqlite3_mutex* hookAlloc(int id) {
    if (id == SQLITE_MUTEX_FAST || id == SQLITE_MUTEX_RECURSIVE) {
        sqlite3_mutex* real = realMethods.xMutexAlloc(id);
        return real ? reinterpret_cast<sqlite3_mutex*>(new HookedMutex{real, 0}) : nullptr;
    }
    if (id < SQLITE_MUTEX_STATIC_MAIN || id > SQLITE_MUTEX_STATIC_VFS3 || !staticMutexes[id].real) return nullptr;
    return reinterpret_cast<sqlite3_mutex*>(&staticMutexes[id]);
}

void hookFree(sqlite3_mutex* m) {
    HookedMutex* h = hooked(m);
    if (h >= staticMutexes && h < staticMutexes + SQLITE_MUTEX_STATIC_VFS3 + 1) return;
    realMethods.xMutexFree(h->real);
    delete h;
}

void hookEnter(sqlite3_mutex* m) {
    realMethods.xMutexEnter(hooked(m)->real);
    ++hooked(m)->depth;
}

int hookTry(sqlite3_mutex* m) {
    const int rc = realMethods.xMutexTry(hooked(m)->real);
    if (rc == SQLITE_OK) ++hooked(m)->depth;
    return rc;
}

void hookLeave(sqlite3_mutex* m) {
    HookedMutex* h = hooked(m);
    const bool released = --h->depth == 0;
    realMethods.xMutexLeave(h->real);
    if (released && h == watched && armed.exchange(false)) onRelease();
}

int hookHeld(sqlite3_mutex* m) { return realMethods.xMutexHeld(hooked(m)->real); }
int hookNotheld(sqlite3_mutex* m) { return realMethods.xMutexNotheld(hooked(m)->real); }

bool installHooks() {
    if (sqlite3_initialize() != SQLITE_OK || sqlite3_shutdown() != SQLITE_OK) return false;
    if (sqlite3_config(SQLITE_CONFIG_GETMUTEX, &realMethods) != SQLITE_OK) return false;
    sqlite3_mutex_methods methods = {hookInit,  hookEnd,   hookAlloc,
                                     hookFree,  hookEnter, hookTry,
                                     hookLeave, realMethods.xMutexHeld ? hookHeld : nullptr,
                                     realMethods.xMutexNotheld ? hookNotheld : nullptr};
    return sqlite3_config(SQLITE_CONFIG_MUTEX, &methods) == SQLITE_OK && sqlite3_initialize() == SQLITE_OK;
}

struct Outcome {
    int code = -1;
    int extendedCode = -1;
    std::string what;
};

// Runs the call with the connection's mutex watched: once the calling thread has given it
// up entirely, another thread runs a statement that succeeds on the same connection.
// Returns what the call threw.
Outcome failWhileAnotherThreadWaits(SqliteConnection& connection, const std::function<void()>& call) {
    sqlite3* db = connection.handle();
    watched = hooked(sqlite3_db_mutex(db));
    onRelease = [db] {
        std::thread other([db] { sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr); });
        other.join();
    };
    armed = true;
    Outcome outcome;
    try {
        call();
    } catch (const QueryException& e) {
        outcome = {e.getCode(), e.getExtendedCode(), e.what()};
    }
    armed = false;
    return outcome;
}

int failuresReadAsTheFailingCallsOwn() {
    if (!installHooks()) {
        std::fprintf(stderr, "cannot install the mutex hooks\n");
        return 1;
    }
    TempDir dir;
    std::string wrong;
    {
        SqliteConnection connection;
        connection.open(dir.file("shared.db"));
        std::unique_ptr<SqliteStatement>(connection.createStatement("CREATE TABLE t(id INTEGER PRIMARY KEY)"))
            ->execute();
        std::unique_ptr<SqliteStatement>(connection.createStatement("INSERT INTO t(id) VALUES(1)"))->execute();
        std::unique_ptr<SqliteStatement> insert(connection.createStatement("INSERT INTO t(id) VALUES(?)"));
        insert->bindInt(1, 1);

        const struct {
            const char* name;
            std::function<void()> call;
            int code, extendedCode;
            const char* what;
        } cases[] = {
            {"compiling", [&] { delete connection.createStatement("SELEC 1"); }, SQLITE_ERROR, SQLITE_ERROR,
             "SqliteConnection::createStatement() : near \"SELEC\": syntax error"},
            {"binding", [&] { insert->bindInt(2, 1); }, SQLITE_RANGE, SQLITE_RANGE,
             "SqliteStatement::checkResult() : column index out of range"},
            {"executing", [&] { insert->execute(); }, SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_PRIMARYKEY,
             "SqliteStatement::checkResult() : UNIQUE constraint failed: t.id"},
            {"stepping a cursor",
             [&] {
                 std::unique_ptr<SqliteCursor> cursor(insert->createCursor());
                 cursor->next();
             },
             SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_PRIMARYKEY,
             "SqliteCursor::checkResult() : UNIQUE constraint failed: t.id"},
        };
        for (const auto& c : cases) {
            const Outcome got = failWhileAnotherThreadWaits(connection, c.call);
            if (got.code != c.code || got.extendedCode != c.extendedCode || got.what != c.what) {
                wrong += std::string(c.name) + ": code " + std::to_string(got.code) + ", extended code " +
                         std::to_string(got.extendedCode) + ", \"" + got.what + "\"\n";
            }
        }
        watched = nullptr;
    }
    if (!wrong.empty()) std::fprintf(stderr, "%s", wrong.c_str());
    return wrong.empty() ? 0 : 1;
}

}  // namespace

// The threads of a run share one connection: the main thread draws stored glyphs while the
// writer's insert fails. Each failure keeps its own code and SQLite's text for it.
TEST(SqliteSharedConnection, AFailureKeepsItsOwnCodeAndTextWhenAnotherThreadFollows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitChildProcess(failuresReadAsTheFailingCallsOwn()), ::testing::ExitedWithCode(0), "");
}
