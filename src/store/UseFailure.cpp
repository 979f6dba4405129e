// What made an analysis or a render give up, and the look at a file out of row ids.
#include "UseFailure.h"

#include "SqliteException.h"
#include "ofFileUtils.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>

UseFailure UseFailure::of(const std::exception& e) {
    if (const auto* query = dynamic_cast<const sqlitepp::QueryException*>(&e)) {
        return {Subject::ProjectFile, query->getExtendedCode(), {}, e.what()};
    }
    // Opening fails before there is a result code; SQLite then could not open the file.
    if (dynamic_cast<const sqlitepp::ConnectionException*>(&e)) {
        return {Subject::ProjectFile, SQLITE_CANTOPEN, {}, e.what()};
    }
    return system(e.what());
}

UseFailure UseFailure::of(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        return of(caught);
    } catch (...) {
        return system("Unknown exception.");
    }
}

bool glyphRowIdsRunOut(const std::string& path) {
    constexpr sqlite3_int64 batchRows = 30;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(ofToDataPath(path, false).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK) return false;
    // Only an AUTOINCREMENT table has a record here; it never gives an id twice, so it
    // fails once the highest it gave, or the largest row id, is the last one. Without
    // one SQLite would choose a free id at random instead.
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT max(seq, coalesce((SELECT max(rowid) FROM tarsino_data), 0)) FROM sqlite_sequence "
                           "WHERE name = 'tarsino_data'",
                           -1, &rawStatement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(rawStatement);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement, &sqlite3_finalize);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return false;
    const sqlite3_int64 highest = sqlite3_column_int64(statement.get(), 0);
    return highest > std::numeric_limits<sqlite3_int64>::max() - batchRows;
}
