// The project file: its tables, the glyph inserts and the settings row.
#include "ProjectDatabase.h"

#include "SqliteCursor.h"
#include "SqliteException.h"
#include "ofFileUtils.h"

#include <sqlite3.h>

#include <memory>

using sqlitepp::SqliteCursor;
using sqlitepp::SqliteStatement;

namespace {

const char* const createDataTable =
    "CREATE TABLE IF NOT EXISTS tarsino_data( id INTEGER PRIMARY KEY AUTOINCREMENT , r REAL, g REAL, b REAL , "
    "m0 REAL, m1 REAL, m2 REAL, m3 REAL , m4 REAL, m5 REAL, m6 REAL, m7 REAL , m8 REAL, m9 REAL, m10 REAL, "
    "m11 REAL , m12 REAL, m13 REAL, m14 REAL, m15 REAL , tex TEXT, fontSize REAL ,colRange REAL )";

const char* const createInfoTable =
    "CREATE TABLE IF NOT EXISTS tarsino_info( srcImageName TEXT, maskImageName TEXT, fontName TEXT, "
    "srcWidth INTEGER, srcHeight INTEGER, wordMode INTEGER, wordList TEXT, wordCount INTEGER, "
    "wordEnableRotation INTEGER, charList TEXT, charEnableRotation INTEGER, minFontSize REAL, "
    "colorRangeStart INTEGER, colorRangeEnd INTEGER, AnalyzedCount INTEGER, AnalyzedWordCount INTEGER, "
    "AnalyzedRate REAL, BackGroundColor INTEGER )";

const char* const insertRow =
    "INSERT INTO tarsino_data( r, g, b, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, "
    "tex, fontSize, colRange ) VALUES( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , "
    "? , ? , ? , ? )";

const char* const valueGroup =
    "( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? )";

const char* const insertInfo =
    "INSERT INTO tarsino_info(srcImageName,maskImageName,fontName,srcWidth,srcHeight,wordMode,wordList,"
    "wordCount,wordEnableRotation,charList,charEnableRotation,minFontSize,colorRangeStart,colorRangeEnd,"
    "AnalyzedCount,AnalyzedWordCount,AnalyzedRate,BackGroundColor) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

constexpr int paramsPerRow = 22;
constexpr size_t rowsPerBatch = 30;
const char fontSeparator = '|';

using StatementPtr = std::unique_ptr<SqliteStatement>;
using CursorPtr = std::unique_ptr<SqliteCursor>;

void runOnce(sqlitepp::SqliteConnection& connection, const char* sql) {
    StatementPtr statement(connection.createStatement(sql));
    statement->execute();
}

void bindRecord(SqliteStatement& statement, int base, const PlacementRecord& record) {
    statement.bindDouble(base, record.r);
    statement.bindDouble(base + 1, record.g);
    statement.bindDouble(base + 2, record.b);
    for (int i = 0; i < 16; ++i) statement.bindDouble(base + 3 + i, record.m[i]);
    statement.bindText16(base + 19, record.tex);
    statement.bindDouble(base + 20, record.fontSize);
    statement.bindDouble(base + 21, static_cast<double>(record.colRange));
}

// The lower 32 bits as a signed integer, as the settings row stores sizes.
int lower32(uint64_t value) { return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))); }

}  // namespace

ProjectDatabase::~ProjectDatabase() { close(); }

void ProjectDatabase::releaseInserts() {
    delete insertStatement;
    insertStatement = nullptr;
    delete batchInsertStatement;
    batchInsertStatement = nullptr;
}

void ProjectDatabase::close() {
    releaseInserts();
    connection.close();
}

void ProjectDatabase::open(std::string newPath) {
    close();
    path = std::move(newPath);
    // Paths are UTF-8 here, which is what SQLite reads: passed on unchanged.
    connection.open(ofToDataPath(path, false));
    runOnce(connection, "PRAGMA journal_mode=WAL");
    runOnce(connection, createDataTable);
    runOnce(connection, createInfoTable);

    insertStatement = connection.createStatement(insertRow);
    std::string batch = insertRow;
    for (size_t i = 1; i < rowsPerBatch; ++i) {
        batch += ",";
        batch += valueGroup;
    }
    batchInsertStatement = connection.createStatement(batch);
}

bool ProjectDatabase::insert(const PlacementRecord& record) {
    if (!insertStatement) {
        throw sqlitepp::QueryException(SQLITE_MISUSE, "ProjectDatabase::insert() : no project file is open");
    }
    insertStatement->reset();
    bindRecord(*insertStatement, 1, record);
    insertStatement->execute();
    return true;
}

bool ProjectDatabase::insertBatch(const std::vector<PlacementRecord*>& records) {
    if (records.size() < rowsPerBatch) return false;
    if (!batchInsertStatement) {
        throw sqlitepp::QueryException(SQLITE_MISUSE, "ProjectDatabase::insertBatch() : no project file is open");
    }
    batchInsertStatement->reset();
    // A 31st record binds from parameter 661 on, which SQLite refuses (range error)
    // before anything is stored.
    for (size_t k = 0; k < records.size(); ++k) {
        assert(records[k]);
        bindRecord(*batchInsertStatement, static_cast<int>(k) * paramsPerRow + 1, *records[k]);
    }
    batchInsertStatement->execute();
    return true;
}

bool ProjectDatabase::saveInfo(const ProjectSettings& info) {
    std::string fonts;
    for (const std::string& font : info.fontName) {
        fonts += font;
        fonts += fontSeparator;
    }

    // Delete and insert as one transaction, so a failing insert keeps the old row.
    runOnce(connection, "BEGIN");
    try {
        runOnce(connection, "DELETE from tarsino_info");
        StatementPtr statement(connection.createStatement(insertInfo));
        statement->bindText(1, info.srcImageName);
        statement->bindText(2, info.maskImageName);
        statement->bindText(3, fonts);
        statement->bindInt(4, lower32(info.srcWidth));
        statement->bindInt(5, lower32(info.srcHeight));
        statement->bindInt(6, info.wordMode ? 1 : 0);
        statement->bindText16(7, info.wordList);
        statement->bindInt(8, info.wordCount.load());
        statement->bindInt(9, info.wordEnableRotation ? 1 : 0);
        statement->bindText16(10, info.charList);
        statement->bindInt(11, info.charEnableRotation ? 1 : 0);
        statement->bindDouble(12, info.minFontSize);
        statement->bindInt(13, info.colorRangeStart);
        statement->bindInt(14, info.colorRangeEnd);
        statement->bindInt(15, info.AnalyzedCount.load());
        statement->bindInt(16, info.AnalyzedWordCount.load());
        statement->bindDouble(17, info.AnalyzedRate.load());
        statement->bindInt(18, info.BackGroundColor.toHex());
        statement->execute();
        statement.reset();
        runOnce(connection, "COMMIT");
    } catch (...) {
        // The original failure is what the caller needs; a failing rollback adds nothing.
        try {
            runOnce(connection, "ROLLBACK");
        } catch (const sqlitepp::SqliteException&) {
        }
        throw;
    }
    return true;
}

bool ProjectDatabase::loadInfo(ProjectSettings& info) {
    std::string fonts;
    {
        StatementPtr statement(connection.createStatement("SELECT * from tarsino_info"));
        CursorPtr cursor(statement->createCursor());
        if (cursor->next()) {
            cursor->getString(0, info.srcImageName);
            cursor->getString(1, info.maskImageName);
            cursor->getString(2, fonts);
            // Sizes are stored as 32-bit integers and widen with their sign.
            info.srcWidth = static_cast<uint64_t>(static_cast<int64_t>(cursor->getInt(3)));
            info.srcHeight = static_cast<uint64_t>(static_cast<int64_t>(cursor->getInt(4)));
            info.wordMode = cursor->getInt(5) != 0;
            cursor->getString(6, info.wordList);
            info.wordCount = cursor->getInt(7);
            info.wordEnableRotation = cursor->getInt(8) != 0;
            cursor->getString(9, info.charList);
            info.charEnableRotation = cursor->getInt(10) != 0;
            info.minFontSize = static_cast<float>(cursor->getReal(11));
            info.colorRangeStart = cursor->getInt(12);
            info.colorRangeEnd = cursor->getInt(13);
            info.AnalyzedCount = cursor->getInt(14);
            info.AnalyzedWordCount = cursor->getInt(15);
            info.AnalyzedRate = static_cast<float>(cursor->getReal(16));
            info.BackGroundColor.setHex(cursor->getInt(17), 255);
        }
    }

    info.fontName.clear();
    size_t start = 0;
    while (start <= fonts.size()) {
        size_t end = fonts.find(fontSeparator, start);
        if (end == std::string::npos) end = fonts.size();
        if (end > start) info.fontName.push_back(fonts.substr(start, end - start));
        start = end + 1;
    }

    StatementPtr statement(connection.createStatement("SELECT count(*) from tarsino_data"));
    CursorPtr cursor(statement->createCursor());
    if (cursor->next()) info.AnalyzedCount = cursor->getInt(0);
    return true;
}

bool ProjectDatabase::isForeignDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-only and without creating: looking must not change the file.
    const int rc = sqlite3_open_v2(ofToDataPath(path, false).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> guard(db, &sqlite3_close_v2);
    if (rc != SQLITE_OK) return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*), count(CASE WHEN name IN ('tarsino_data', 'tarsino_info') THEN 1 END) "
                           "FROM sqlite_master WHERE type = 'table'",
                           -1, &raw, nullptr) != SQLITE_OK) {
        return false;  // not a database at all: open() reports that itself
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW) return false;
    const int tables = sqlite3_column_int(raw, 0);
    const int projectTables = sqlite3_column_int(raw, 1);
    return tables > 0 && projectTables == 0;
}
