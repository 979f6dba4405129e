// Holding a shared connection across one SQLite call and the reading of its failure.
#pragma once

#include "SqliteException.h"

#include <sqlite3.h>

#include <string>

namespace sqlitepp {

// Holds the connection's own mutex while it lives (nothing for a null handle). SQLite
// keeps one error code and message per connection, so another thread's call would
// replace them: a failure is read before the lock is given up. The mutex is recursive,
// so SQLite's calls inside take it again. Take no other lock while holding it.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db) : mutex_(db ? sqlite3_db_mutex(db) : nullptr) { sqlite3_mutex_enter(mutex_); }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// The exception for a call that returned code: the operation's name, then SQLite's
// message, with the extended code. Call it while a ConnectionLock on db is held.
inline QueryException failedCall(sqlite3* db, int code, const char* operation) {
    return QueryException(code, sqlite3_extended_errcode(db), std::string(operation) + sqlite3_errmsg(db));
}

}  // namespace sqlitepp
