// One open SQLite database.
#include "SqliteConnection.h"

#include "SqliteException.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace sqlitepp {

namespace {

using Clock = std::chrono::steady_clock;

// Pauses between tries: short at first, so a lock held for a moment costs little, and
// never long, so a lock given up is seen soon.
constexpr int pauseMillis[] = {1, 2, 5, 10, 15, 20};
constexpr size_t pauseCount = sizeof pauseMillis / sizeof pauseMillis[0];

// Calls attempt() again while it finds the file locked, pausing in between with the
// connection free, until the busy timeout has passed since the first refusal.
template <typename Attempt>
int whileLocked(Attempt attempt) {
    int rc = attempt();
    if ((rc & 0xff) != SQLITE_BUSY) return rc;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(SqliteConnection::busyTimeoutMillis);
    for (size_t tries = 0; (rc & 0xff) == SQLITE_BUSY; ++tries) {
        const Clock::time_point now = Clock::now();
        if (now >= until) break;
        const Clock::duration pause = std::chrono::milliseconds(pauseMillis[std::min(tries, pauseCount - 1)]);
        std::this_thread::sleep_for(std::min(pause, until - now));
        rc = attempt();
    }
    return rc;
}

}  // namespace

int stepWaitingForLocks(sqlite3_stmt* stmt) {
    bool first = true;
    return whileLocked([stmt, &first] {
        // A refused step leaves the statement to be rewound; bound values stay.
        if (!first) sqlite3_reset(stmt);
        first = false;
        return sqlite3_step(stmt);
    });
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::open(const std::string& path) {
    // A handle left by an earlier (failed) open would leak: release it first.
    close();
    if (sqlite3_threadsafe() == 0) {
        throw ConnectionException(
            "SqliteConnection::open() : SQLite was built without thread safety; serialized mode is needed");
    }
    // The same read-write-create semantics as sqlite3_open, with the connection's own
    // mutex forced on: one connection serves three threads.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        throw ConnectionException("SqliteConnection::open() : " + text);
    }
    if (sqlite3_db_mutex(db) == nullptr) {
        close();
        throw ConnectionException("SqliteConnection::open() : SQLite cannot run this connection in serialized mode");
    }
    // Another program holding the file's write lock for a moment (a backup, a viewer)
    // is waited out instead of failing the statement at once, but by our own tries with
    // the connection free between them, not by SQLite's handler (see the header).
    sqlite3_busy_timeout(db, 0);
}

SqliteStatement* SqliteConnection::createStatement(const char* sql) {
    if (!db) throw QueryException(SQLITE_MISUSE, "SqliteConnection::createStatement() : no database is open");
    sqlite3_stmt* stmt = nullptr;
    // prepare_v2 rather than the legacy call: a failed step then reports SQLite's real
    // code and message (not "SQL logic error"), and a schema change does not break
    // statements compiled before it.
    // Reading the schema may find the file locked too.
    int rc = whileLocked([&] {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        return sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    });
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw QueryException(rc, std::string("SqliteConnection::createStatement() : ") + sqlite3_errmsg(db));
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
