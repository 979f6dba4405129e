// One open SQLite database.
#pragma once

#include <functional>
#include <string>

struct sqlite3;

namespace sqlitepp {

class SqliteStatement;

// Owns the sqlite3 handle. The connection is opened in serialized mode, so one
// connection may be used from several threads (each statement by one thread at a time).
// Non-copyable.
class SqliteConnection {
public:
    // How long a statement waits for a lock held by another connection before it
    // fails with "database is locked".
    static constexpr int busyTimeoutMillis = 5000;

    SqliteConnection() = default;
    virtual ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    enum class Access {
        ReadWriteCreate,  // a path; the file is created if missing
        ReadOnly,         // a path or a file: URI (with SQLite's URI parameters); nothing is written
    };
    // Opens the database file at the UTF-8 path, with the busy timeout above. Throws
    // ConnectionException "SqliteConnection::open() : ..." on failure; then SQLite's
    // handle, if any, stays until close(). Main thread, no statement in use.
    void open(const std::string& path, Access access = Access::ReadWriteCreate);

    // Compiles the first statement of the text. The caller owns the result and deletes
    // it (after its cursors). Throws QueryException "SqliteConnection::createStatement() : ...".
    SqliteStatement* createStatement(const char* sql);
    SqliteStatement* createStatement(const std::string& sql) { return createStatement(sql.c_str()); }

    // Closes the handle if one is set. Statements not yet deleted keep SQLite's
    // connection alive until they are finalized. Never throws.
    void close();

    // Runs attempt, which steps statements of this connection, and while it fails
    // because another connection holds a lock (QueryException with SQLITE_BUSY) runs it
    // again after a short pause, until busyTimeoutMillis have passed; then passes the
    // last failure on. A statement elsewhere waits inside SQLite, which holds the
    // connection's mutex all the while, so every other thread's statement on the
    // connection waits too; in here SQLite does not wait, and the connection is free
    // between the tries. attempt must be safe to repeat after such a failure (a BEGIN,
    // a statement outside a transaction). Any thread.
    void retryWhileLocked(const std::function<void()>& attempt);

    // Test seam, process-wide: every wait for another connection's lock (inside SQLite
    // or in tries) lasts up to waitMillis instead of busyTimeoutMillis, and the next
    // `givingUp` pauses of any wait end that wait there, as the timeout would. Read at
    // every pause, so a wait already going follows a change. Reset with LockWaitHooks{}.
    // Any thread.
    struct LockWaitHooks {
        int waitMillis = busyTimeoutMillis;
        int givingUp = 0;
    };
    static void setLockWaitHooks(const LockWaitHooks& hooks);

    bool isOpen() const { return db != nullptr; }
    // The raw handle (null while closed), valid until close().
    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

}  // namespace sqlitepp
