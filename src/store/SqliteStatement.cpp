// One compiled SQLite statement with its parameter binding.
#include "SqliteStatement.h"

#include "SqliteCursor.h"
#include "SqliteException.h"

#include <sqlite3.h>

#include <cstring>

namespace sqlitepp {

SqliteStatement::SqliteStatement(std::string sql, sqlite3_stmt* stmt, sqlite3* db)
    : sql(std::move(sql)), stmt(stmt), db(db) {}

SqliteStatement::~SqliteStatement() {
    if (stmt) sqlite3_finalize(stmt);
}

void SqliteStatement::checkResult(int code) const {
    if (code == SQLITE_OK) return;
    throw QueryException(code, std::string("SqliteStatement::checkResult() : ") + sqlite3_errmsg(db));
}

void SqliteStatement::reset() { checkResult(sqlite3_reset(stmt)); }

void SqliteStatement::bindInt(int index, int value) { checkResult(sqlite3_bind_int(stmt, index, value)); }

void SqliteStatement::bindDouble(int index, double value) { checkResult(sqlite3_bind_double(stmt, index, value)); }

void SqliteStatement::bindText(int index, const char* text) {
    checkResult(sqlite3_bind_text(stmt, index, text, static_cast<int>(std::strlen(text)), SQLITE_TRANSIENT));
}

void SqliteStatement::bindText16(int index, const char16_t* text) {
    // The terminating zero goes in with the text: (characters + 1) x 2 bytes.
    size_t units = std::char_traits<char16_t>::length(text) + 1;
    checkResult(sqlite3_bind_text16(stmt, index, text, static_cast<int>(units * 2), SQLITE_TRANSIENT));
}

void SqliteStatement::execute() {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    QueryException failure(rc, std::string("SqliteStatement::checkResult() : ") + sqlite3_errmsg(db));
    // Rewound at once: else the next reset() would report this failure again.
    sqlite3_reset(stmt);
    throw failure;
}

SqliteCursor* SqliteStatement::createCursor() { return new SqliteCursor(db, stmt); }

}  // namespace sqlitepp
