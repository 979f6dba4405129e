// Reading the result rows of a statement.
#include "SqliteCursor.h"

#include "SqliteException.h"

#include <sqlite3.h>

namespace sqlitepp {

SqliteCursor::SqliteCursor(sqlite3* db, sqlite3_stmt* stmt)
    : columnCount(sqlite3_column_count(stmt)), db(db), stmt(stmt) {}

bool SqliteCursor::next() {
    // Stepping a finished statement again would start the query over.
    if (done) return false;
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        ++rowCount;
        return true;
    }
    if (rc == SQLITE_DONE) {
        done = true;
        return false;
    }
    sqlitepp::QueryException failure(rc, std::string("SqliteCursor::checkResult() : ") + sqlite3_errmsg(db));
    // Rewound at once, so the statement's next reset does not report this failure again.
    sqlite3_reset(stmt);
    throw failure;
}

void SqliteCursor::checkResult(int code) const {
    if (code == SQLITE_OK) return;
    throw QueryException(code, std::string("SqliteCursor::checkResult() : ") + sqlite3_errmsg(db));
}

void SqliteCursor::checkColumnIndex(int index, const char* name) const {
    if (index < 0 || index >= columnCount) throw QueryException(SQLITE_RANGE, name);
}

int SqliteCursor::getInt(int index) const {
    checkColumnIndex(index, "getInt");
    return sqlite3_column_int(stmt, index);
}

double SqliteCursor::getReal(int index) const {
    checkColumnIndex(index, "getReal");
    return sqlite3_column_double(stmt, index);
}

void SqliteCursor::getString(int index, std::string& out) const {
    checkColumnIndex(index, "getString");
    const unsigned char* text = sqlite3_column_text(stmt, index);
    out = text ? reinterpret_cast<const char*>(text) : "";
}

void SqliteCursor::getString(int index, std::u16string& out) const {
    checkColumnIndex(index, "getString");
    const void* text = sqlite3_column_text16(stmt, index);
    // Up to the first zero character: a stored terminator is not part of the text.
    out = text ? static_cast<const char16_t*>(text) : u"";
}

std::string SqliteCursor::getText(int index) const {
    std::string out;
    getString(index, out);
    return out;
}

std::u16string SqliteCursor::getText16(int index) const {
    std::u16string out;
    getString(index, out);
    return out;
}

}  // namespace sqlitepp
