// One compiled SQLite statement with its parameter binding.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitepp {

class SqliteCursor;

// Owns the compiled statement and finalizes it when deleted; the connection handle is
// borrowed for error texts. Used by one thread at a time, while other threads may use
// the connection: each call holds the connection until its failure is read, so the code
// and text thrown are that call's. Non-copyable.
class SqliteStatement {
public:
    SqliteStatement(std::string sql, sqlite3_stmt* stmt, sqlite3* db);
    virtual ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Throws QueryException "SqliteStatement::checkResult() : <SQLite's message>" for a
    // result code other than 0, with the connection's extended code. The text is the
    // failing call's only while the caller still holds the connection (ConnectionLock).
    void checkResult(int code) const;

    // Rewinds the statement; bound values stay bound. Throws as checkResult.
    void reset();
    // Parameters are numbered from 1. Each throws as checkResult (25 for a bad index).
    void bindInt(int index, int value);
    void bindDouble(int index, double value);
    // Stores the bytes without a terminating zero; SQLite copies them.
    void bindText(int index, const char* text);
    void bindText(int index, const std::string& text) { bindText(index, text.c_str()); }
    // Stores the UTF-16 text with its terminating zero as the value's last character;
    // SQLite copies it.
    void bindText16(int index, const char16_t* text);
    void bindText16(int index, const std::u16string& text) { bindText16(index, text.c_str()); }

    // Steps once; a row (left unread) and done both succeed. Throws as checkResult.
    void execute();

    // A new cursor over the statement's rows; the caller deletes it before the statement.
    SqliteCursor* createCursor();

    const std::string& getSql() const { return sql; }

private:
    std::string sql;
    sqlite3_stmt* stmt;
    sqlite3* db;
};

}  // namespace sqlitepp
