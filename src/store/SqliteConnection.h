// One open SQLite database.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitepp {

class SqliteStatement;

// Owns the sqlite3 handle. The connection is opened in serialized mode, so one
// connection may be used from several threads (each statement by one thread at a time).
// Non-copyable.
//
// Locks of other connections (another program holding the file's write lock): SQLite
// itself never waits for them, since it would wait holding the connection's mutex, and
// every other thread's statement (the analysis screen's drawing of new rows among them)
// would wait with it. A prepare or a step that finds the file locked is tried again
// after a short pause with the connection free, until busyTimeoutMillis have passed.
class SqliteConnection {
public:
    // How long a statement waits in all for a lock held by another connection before it
    // fails with "database is locked" (SQLITE_BUSY).
    static constexpr int busyTimeoutMillis = 5000;

    SqliteConnection() = default;
    virtual ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating if missing) the database file at the UTF-8 path, for reading and
    // writing, with the busy timeout above. Throws ConnectionException "SqliteConnection::open() : ..." on failure;
    // then SQLite's handle, if any, stays until close(). Main thread, no statement in use.
    void open(const std::string& path);

    // Compiles the first statement of the text. The caller owns the result and deletes
    // it (after its cursors). Throws QueryException "SqliteConnection::createStatement() : ...".
    SqliteStatement* createStatement(const char* sql);
    SqliteStatement* createStatement(const std::string& sql) { return createStatement(sql.c_str()); }

    // Closes the handle if one is set. Statements not yet deleted keep SQLite's
    // connection alive until they are finalized. Never throws.
    void close();

    bool isOpen() const { return db != nullptr; }
    // The raw handle (null while closed), valid until close().
    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

// sqlite3_step, waiting for the locks of other connections as the connection's comment
// says: while the step finds the file locked, the statement is rewound and stepped again
// after a pause. Only for a statement stepped from its start (a rewind would deliver its
// rows again). Returns the last step's result. Any thread that may use the statement.
int stepWaitingForLocks(sqlite3_stmt* stmt);

}  // namespace sqlitepp
