// Reading the result rows of a statement.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitepp {

// Steps a statement it does not own and reads the current row's columns (numbered
// from 0). Deleting it touches nothing in SQLite. Same thread as its statement.
class SqliteCursor {
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* stmt);
    virtual ~SqliteCursor() = default;
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // Steps to the next row: true when one is ready, false at the end (then done is set
    // and later calls return false without stepping again, so the query never restarts).
    // Throws QueryException "SqliteCursor::checkResult() : ..." on a failed step.
    bool next();

    // Throws QueryException "SqliteCursor::checkResult() : <SQLite's message>" for a
    // result code other than 0, as SqliteStatement::checkResult does.
    void checkResult(int code) const;
    // Throws QueryException(25, name) unless 0 <= index < column count.
    void checkColumnIndex(int index, const char* name) const;

    // Columns of the current row; SQL NULL reads as 0 or an empty text.
    int getInt(int index) const;
    double getReal(int index) const;
    // The text as bytes up to the first zero byte.
    void getString(int index, std::string& out) const;
    // The text as UTF-16 up to the first zero character (a stored terminator is dropped).
    void getString(int index, std::u16string& out) const;
    std::string getText(int index) const;
    std::u16string getText16(int index) const;

    bool isDone() const { return done; }
    int getRowCount() const { return rowCount; }
    int getColumnCount() const { return columnCount; }

private:
    bool done = false;
    int rowCount = 0;
    int columnCount = 0;
    sqlite3* db;
    sqlite3_stmt* stmt;
};

}  // namespace sqlitepp
