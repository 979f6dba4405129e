// One open SQLite database.
#include "SqliteConnection.h"

#include "SqliteConnectionLock.h"
#include "SqliteException.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace sqlitepp {

namespace {

using Clock = std::chrono::steady_clock;

// Pauses between tries: short at first, so a lock held for a moment costs little, and
// never long, so a lock given up is seen soon.
constexpr int pauseMillis[] = {1, 2, 5, 10, 15, 20, 25};
constexpr int pauseCount = sizeof pauseMillis / sizeof pauseMillis[0];

// Set while this thread runs a retryWhileLocked attempt: SQLite then does not wait.
thread_local int retryingHere = 0;
// When the lock being waited for in SQLite's handler on this thread was first refused.
thread_local Clock::time_point refusedSince;

// The test seam's settings (SqliteConnection::setLockWaitHooks).
std::atomic<int> waitLimitMillis{SqliteConnection::busyTimeoutMillis};
std::atomic<int> givingUpLeft{0};

// Whether the test seam has this pause end its wait.
bool givenUp() {
    int left = givingUpLeft.load();
    while (left > 0 && !givingUpLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

// Sleeps the pause after `tries` refusals unless the busy timeout since `since` has
// passed; whether another try is due.
bool pauseBeforeTry(int tries, Clock::time_point since) {
    if (givenUp()) return false;
    const Clock::time_point until = since + std::chrono::milliseconds(waitLimitMillis.load());
    const Clock::time_point now = Clock::now();
    if (now >= until) return false;
    const Clock::duration pause = std::chrono::milliseconds(pauseMillis[std::min(tries, pauseCount - 1)]);
    std::this_thread::sleep_for(std::min(pause, until - now));
    return true;
}

// SQLite's wait for a lock, as sqlite3_busy_timeout would: count is the number of
// refusals of this lock before.
int waitInsideSqlite(void*, int count) {
    if (retryingHere > 0) return 0;
    if (count == 0) refusedSince = Clock::now();
    return pauseBeforeTry(count, refusedSince) ? 1 : 0;
}

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::setLockWaitHooks(const LockWaitHooks& hooks) {
    waitLimitMillis = hooks.waitMillis;
    givingUpLeft = hooks.givingUp;
}

void SqliteConnection::open(const std::string& path, Access access) {
    // A handle left by an earlier (failed) open would leak: release it first.
    close();
    if (sqlite3_threadsafe() == 0) {
        throw ConnectionException(
            "SqliteConnection::open() : SQLite was built without thread safety; serialized mode is needed");
    }
    // The same read-write-create semantics as sqlite3_open, with the connection's own
    // mutex forced on: one connection serves three threads.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        throw ConnectionException("SqliteConnection::open() : " + text);
    }
    if (sqlite3_db_mutex(db) == nullptr) {
        close();
        throw ConnectionException("SqliteConnection::open() : SQLite cannot run this connection in serialized mode");
    }
    // Another program holding the file's write lock for a moment (a backup, a viewer)
    // is waited out instead of failing the statement at once.
    sqlite3_busy_handler(db, &waitInsideSqlite, nullptr);
}

void SqliteConnection::retryWhileLocked(const std::function<void()>& attempt) {
    struct Retrying {
        Retrying() { ++retryingHere; }
        ~Retrying() { --retryingHere; }
    } retrying;
    Clock::time_point since{};
    for (int tries = 0;; ++tries) {
        try {
            attempt();
            return;
        } catch (const QueryException& e) {
            if ((e.getCode() & 0xff) != SQLITE_BUSY) throw;
            if (tries == 0) since = Clock::now();
            if (!pauseBeforeTry(tries, since)) throw;
        }
    }
}

SqliteStatement* SqliteConnection::createStatement(const char* sql) {
    if (!db) throw QueryException(SQLITE_MISUSE, "SqliteConnection::createStatement() : no database is open");
    sqlite3_stmt* stmt = nullptr;
    // Held until a failure is read: another thread may use the connection next.
    ConnectionLock lock(db);
    // prepare_v2 rather than the legacy call: a failed step then reports SQLite's real
    // code and message (not "SQL logic error"), and a schema change does not break
    // statements compiled before it.
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        QueryException failure = failedCall(db, rc, "SqliteConnection::createStatement() : ");
        sqlite3_finalize(stmt);
        throw failure;
    }
    try {
        return new SqliteStatement(sql, stmt, db);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
}

void SqliteConnection::close() {
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

}  // namespace sqlitepp
