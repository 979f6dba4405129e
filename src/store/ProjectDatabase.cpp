// The project file: its tables, the glyph inserts and the settings row.
#include "ProjectDatabase.h"

#include "SqliteCursor.h"
#include "SqliteException.h"
#include "ofFileUtils.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The columns of both tables, in the order the readers take them by index.
const char* const dataColumns[] = {"id",  "r",   "g",   "b",   "m0",  "m1",  "m2",  "m3",
                                   "m4",  "m5",  "m6",  "m7",  "m8",  "m9",  "m10", "m11",
                                   "m12", "m13", "m14", "m15", "tex", "fontSize", "colRange"};
const char* const infoColumns[] = {"srcImageName",    "maskImageName",      "fontName",      "srcWidth",
                                   "srcHeight",       "wordMode",           "wordList",      "wordCount",
                                   "wordEnableRotation", "charList",        "charEnableRotation",
                                   "minFontSize",     "colorRangeStart",    "colorRangeEnd", "AnalyzedCount",
                                   "AnalyzedWordCount", "AnalyzedRate",     "BackGroundColor"};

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

std::string readingUri(const std::filesystem::path& file);
bool isThere(const std::filesystem::path& file);
void removeIndexMadeForReading(const std::filesystem::path& file);
void undoStoppedChange(const std::filesystem::path& file);

// The lower 32 bits as a signed integer, as the settings row stores sizes.
int lower32(uint64_t value) { return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))); }

void requireOpen(const SqliteStatement* insert, const char* operation) {
    if (!insert) throw sqlitepp::QueryException(SQLITE_MISUSE, std::string(operation) + " : no project file is open");
}

// A write transaction on the shared connection, rolled back unless committed. Its start
// takes the file's write lock (BEGIN IMMEDIATE), waiting for another program's lock in
// short tries with the connection free for the other threads between them; the try that
// takes the lock keeps holding the connection's mutex, so no other thread's statement
// runs inside the transaction or sees its rows uncommitted, and nothing in it waits for
// another program any more.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlitepp::SqliteConnection& connection) : connection_(connection) {
        StatementPtr begin(connection_.createStatement("BEGIN IMMEDIATE"));
        mutex_ = sqlite3_db_mutex(connection_.handle());
        connection_.retryWhileLocked([&] {
            sqlite3_mutex_enter(mutex_);
            try {
                begin->execute();
            } catch (...) {
                sqlite3_mutex_leave(mutex_);
                throw;
            }
        });
    }
    ~WriteTransaction() {
        if (!committed_) {
            // The failure that brought us here is what the caller needs.
            try {
                runOnce(connection_, "ROLLBACK");
            } catch (...) {
            }
        }
        sqlite3_mutex_leave(mutex_);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        runOnce(connection_, "COMMIT");
        committed_ = true;
    }

private:
    sqlitepp::SqliteConnection& connection_;
    sqlite3_mutex* mutex_ = nullptr;
    bool committed_ = false;
};

}  // namespace

ProjectDatabase::~ProjectDatabase() { close(); }

void ProjectDatabase::releaseInserts() {
    delete insertStatement;
    insertStatement = nullptr;
    delete batchInsertStatement;
    batchInsertStatement = nullptr;
    delete statisticsStatement;
    statisticsStatement = nullptr;
}

bool ProjectDatabase::isReadOnly() const {
    return connection.isOpen() && sqlite3_db_readonly(connection.handle(), "main") == 1;
}

std::string ProjectDatabase::whyReadOnly() const { return fileCheck.readOnlyMessage(path); }

void ProjectDatabase::close() {
    releaseInserts();
    connection.close();
    if (!indexToRemove.empty()) removeIndexMadeForReading(indexToRemove);
    indexToRemove.clear();
}

void ProjectDatabase::open(std::string newPath) {
    close();
    path = std::move(newPath);
    fileCheck = ProjectFileCheck{};
    // SQLite would add tables to any database and switch its journal: look first.
    ProjectFileCheck check = checkFile(path);
    if (check.state == ProjectFileCheck::Interrupted) {
        undoStoppedChange(projectFileOnDisk(path));
        check = checkFile(path);
        // Only another stopped writer in between could leave it so.
        if (check.state == ProjectFileCheck::Interrupted) {
            throw sqlitepp::QueryException(SQLITE_BUSY, "ProjectDatabase::open() : " + check.detail);
        }
    }
    if (!check.canOpen()) throw ProjectFileRefused(path, std::move(check));
    if (check.opensReadOnly()) {
        // Read-only from the start, so that SQLite never tries to write, and in a way
        // that leaves no working file beside it (see readingUri).
        const std::filesystem::path file = projectFileOnDisk(path);
        if (!isThere(file.string() + "-shm")) indexToRemove = file.string();
        connection.open(readingUri(file), sqlitepp::SqliteConnection::Access::ReadOnly);
    } else {
        // Paths are UTF-8 here, which is what SQLite reads: passed on unchanged.
        connection.open(ofToDataPath(path, false));
    }
    fileCheck = std::move(check);
    // A file that cannot be written opens read-only and keeps its journal mode; its
    // tables exist (checked), so nothing below writes.
    if (!isReadOnly()) runOnce(connection, "PRAGMA journal_mode=WAL");
    runOnce(connection, createDataTable);
    runOnce(connection, createInfoTable);

    insertStatement = connection.createStatement(insertRow);
    std::string batch = insertRow;
    for (size_t i = 1; i < rowsPerBatch; ++i) {
        batch += ",";
        batch += valueGroup;
    }
    batchInsertStatement = connection.createStatement(batch);
    statisticsStatement = connection.createStatement(
        "UPDATE tarsino_info SET AnalyzedCount = ?, AnalyzedWordCount = ?, AnalyzedRate = ?, wordCount = ?");
}

bool ProjectDatabase::insert(const PlacementRecord& record) {
    requireOpen(insertStatement, "ProjectDatabase::insert()");
    insertStatement->reset();
    bindRecord(*insertStatement, 1, record);
    insertStatement->execute();
    return true;
}

bool ProjectDatabase::insertBatch(const std::vector<PlacementRecord*>& records) {
    if (records.size() < rowsPerBatch) return false;
    requireOpen(batchInsertStatement, "ProjectDatabase::insertBatch()");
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

bool ProjectDatabase::insert(const PlacementRecord& record, const AnalysisStatistics& after) {
    requireOpen(insertStatement, "ProjectDatabase::insert()");
    WriteTransaction transaction(connection);
    insert(record);
    writeStatistics(after);
    transaction.commit();
    return true;
}

bool ProjectDatabase::insertBatch(const std::vector<PlacementRecord*>& records, const AnalysisStatistics& after) {
    if (records.size() < rowsPerBatch) return false;
    requireOpen(batchInsertStatement, "ProjectDatabase::insertBatch()");
    WriteTransaction transaction(connection);
    insertBatch(records);
    writeStatistics(after);
    transaction.commit();
    return true;
}

void ProjectDatabase::writeStatistics(const AnalysisStatistics& after) {
    // Without a settings row (another program removed it) nothing is written here: a
    // row of these columns alone would load with empty lists and no colour range. The
    // end of the run saves the whole row.
    statisticsStatement->reset();
    statisticsStatement->bindInt(1, after.AnalyzedCount);
    statisticsStatement->bindInt(2, after.AnalyzedWordCount);
    statisticsStatement->bindDouble(3, after.AnalyzedRate);
    statisticsStatement->bindInt(4, after.wordCount);
    statisticsStatement->execute();
}

bool ProjectDatabase::saveInfo(const ProjectSettings& info) {
    std::string fonts;
    for (const std::string& font : info.fontName) {
        fonts += font;
        fonts += fontSeparator;
    }

    // Delete and insert as one transaction, so a failing insert keeps the old row.
    WriteTransaction transaction(connection);
    {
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
    }
    transaction.commit();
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

namespace {

namespace fs = std::filesystem;
using DbPtr = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;
using RawStatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// A file: URI for SQLite, every byte outside the plain ones escaped.
std::string fileUri(const fs::path& file, const char* query) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?" + query;
}

bool isThere(const fs::path& file) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file, ec));
}

bool writable(const fs::path& p, std::string& why) {
    if (::access(p.c_str(), W_OK) == 0) return true;
    why = std::strerror(errno);
    return false;
}

// Whether the file's header asks for write-ahead logging.
bool hasWalHeader(const fs::path& file) {
    unsigned char head[20] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(reinterpret_cast<char*>(head), sizeof head) && head[18] == 2 && head[19] == 2;
}

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Whether a -wal log holds a whole frame of its own (one that carries its header's
// salts): SQLite reads such frames over the file's pages; anything less it ignores.
bool logHoldsFrames(const fs::path& wal) {
    constexpr size_t headerSize = 32, frameHeaderSize = 24;
    unsigned char head[headerSize + frameHeaderSize] = {};
    std::ifstream in(wal, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || (bigEndian32(head) & ~1u) != 0x377f0682) return false;
    const uint32_t pageSize = bigEndian32(head + 8) == 1 ? 65536 : bigEndian32(head + 8);
    std::error_code ec;
    const uintmax_t size = fs::file_size(wal, ec);
    return !ec && size >= sizeof head + pageSize && std::memcmp(head + 16, head + headerSize + 8, 8) == 0;
}

// How a connection that only reads opens the file, so that it leaves no file beside it:
// SQLite gives a file it makes the main file's mode, and a connection that only reads
// cannot remove it, so a -wal or -shm made beside a read-only project would stay
// read-only after the project is made writable, and stop every write.
// - A rollback journal beside it: read with locks, so that SQLite tells whether it is
//   hot (a change left half-made), which only a connection that may write can undo.
// - A log (-wal) with its index (-shm): read with locks, with the log.
// - A log that holds frames, without its index: read with locks, with the log, in a
//   folder that takes the index, which SQLite then makes (removeIndexMadeForReading
//   takes it away again). In any other folder SQLite cannot read the log (it keeps the
//   index in memory only under an exclusive lock, which a connection that only reads
//   cannot take), and the file read as it stands would lack what the log holds: "", not
//   to be read.
// - Otherwise, in write-ahead mode no connection uses the file and nothing beside it
//   holds any of its content: read as it stands, which makes no -wal or -shm. A file
//   in rollback mode is read with locks, which makes nothing either.
std::string readingUri(const fs::path& file) {
    const std::string name = file.string();
    if (isThere(name + "-journal") || !hasWalHeader(file)) return fileUri(file, "mode=ro");
    if (!isThere(name + "-wal") || (!isThere(name + "-shm") && !logHoldsFrames(name + "-wal")))
        return fileUri(file, "mode=ro&immutable=1");
    std::string why;
    if (isThere(name + "-shm") || writable(file.parent_path(), why)) return fileUri(file, "mode=ro");
    return "";
}

// Removes the index (-shm) beside the file that a connection which only read it made,
// once no connection uses it (each one keeps a lock on it while it does; an open file
// description's lock sees those of this process's connections too). SQLite gives the
// index the file's mode, so one made beside a read-only project would stay read-only
// after the project is made writable, and stop every write. Never throws.
void removeIndexMadeForReading(const fs::path& file) {
    const std::string index = file.string() + "-shm";
    const int fd = ::open(index.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // from 0 to the end
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK) ::unlink(index.c_str());
    ::close(fd);
}

// Whether the file begins as every SQLite database does.
bool hasDatabaseHeader(const fs::path& file) {
    static const char magic[] = "SQLite format 3";  // and its terminating zero
    char head[sizeof magic] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(head, sizeof head) && std::memcmp(head, magic, sizeof magic) == 0;
}

ProjectFileCheck stateFromSqlite(const fs::path& file, sqlite3* db, int rc) {
    const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // A hot journal that a connection which only reads may not undo.
    if (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) return {ProjectFileCheck::Interrupted, text};
    switch (rc & 0xff) {
    // A database whose header SQLite cannot read any more is damaged, not some other file.
    case SQLITE_NOTADB:
        return {hasDatabaseHeader(file) ? ProjectFileCheck::Damaged : ProjectFileCheck::NotADatabase, text};
    case SQLITE_CORRUPT: return {ProjectFileCheck::Damaged, text};
    default: return {ProjectFileCheck::Unreadable, text};
    }
}

// One integer from a statement without parameters; false with rc set when it fails.
bool scalar(sqlite3* db, const char* sql, int64_t& value, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    RawStatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) return false;
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) return false;
    value = sqlite3_column_int64(raw, 0);
    rc = SQLITE_OK;
    return true;
}

// SQLite's check of every page and row (not of index contents): "" when the file is
// whole, else its first finding. False with rc set when the check itself fails.
bool quickCheck(sqlite3* db, std::string& finding, int& rc) {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
    RawStatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) return false;
    rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) return false;
    const unsigned char* text = sqlite3_column_text(raw, 0);
    finding = text ? reinterpret_cast<const char*>(text) : "";
    rc = SQLITE_OK;
    if (finding == "ok") {
        finding.clear();
        return true;
    }
    // "*** in database main ***" heads the findings; the finding itself follows.
    const size_t line = finding.find('\n');
    if (finding.compare(0, 3, "***") == 0 && line != std::string::npos) finding.erase(0, line + 1);
    if (finding.empty()) finding = "SQLite's check found damage";
    return true;
}

// The column names of a table in their order; empty when there is no such table.
bool tableColumns(sqlite3* db, const char* table, std::vector<std::string>& columns, int& rc) {
    columns.clear();
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &raw, nullptr);
    RawStatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK) return false;
    sqlite3_bind_text(raw, 1, table, -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(raw, 0);
        columns.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
    }
    if (rc != SQLITE_DONE) return false;
    rc = SQLITE_OK;
    return true;
}

// Columns after a project's own ones are allowed: they are read by position and
// written by name, so they do no harm.
template <size_t N>
std::string columnsDiffer(const char* table, const std::vector<std::string>& have, const char* const (&want)[N]) {
    if (have.empty()) return std::string("there is no table ") + table;
    bool same = have.size() >= N;
    for (size_t i = 0; same && i < N; ++i) same = sqlite3_stricmp(have[i].c_str(), want[i]) == 0;
    if (same) return "";
    std::string text = std::string("the table ") + table + " has the columns ";
    for (size_t i = 0; i < have.size(); ++i) text += (i ? ", " : "") + have[i];
    return text;
}

// The content of an existing, non-empty file that can be read, through a connection
// that only reads (opened on uri).
ProjectFileCheck lookInside(const fs::path& file, const std::string& uri) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbPtr db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK) return stateFromSqlite(file, raw, rc);
    // A writer's brief lock is waited out, as the project's own connection does.
    sqlite3_busy_timeout(raw, sqlitepp::SqliteConnection::busyTimeoutMillis);

    // Damaged pages anywhere (glyph rows too) refuse the file now, rather than fail a
    // run or a render later.
    std::string finding;
    if (!quickCheck(raw, finding, rc)) return stateFromSqlite(file, raw, rc);
    if (!finding.empty()) return {ProjectFileCheck::Damaged, finding};

    int64_t tables = 0, pages = 0;
    if (!scalar(raw, "SELECT count(*) FROM sqlite_master", tables, rc) || !scalar(raw, "PRAGMA page_count", pages, rc))
        return stateFromSqlite(file, raw, rc);
    if (tables == 0) {
        // A new database is one page; more pages and no tables means they were lost, and
        // new tables written into it would bury what is left.
        if (pages <= 1) return {ProjectFileCheck::Empty, ""};
        return {ProjectFileCheck::Damaged, "it lists no tables but holds " + std::to_string(pages) + " pages"};
    }

    std::vector<std::string> data, info;
    if (!tableColumns(raw, "tarsino_data", data, rc) || !tableColumns(raw, "tarsino_info", info, rc))
        return stateFromSqlite(file, raw, rc);
    if (data.empty() && info.empty()) return {ProjectFileCheck::NotAProject, "it has no table of a project"};
    std::string differs = columnsDiffer("tarsino_data", data, dataColumns);
    if (differs.empty()) differs = columnsDiffer("tarsino_info", info, infoColumns);
    if (!differs.empty()) return {ProjectFileCheck::WrongColumns, differs};
    return {ProjectFileCheck::Project, ""};
}

// lookInside, leaving no index made for the look.
ProjectFileCheck lookAt(const fs::path& file, const std::string& uri) {
    const bool hadIndex = isThere(file.string() + "-shm");
    ProjectFileCheck check = lookInside(file, uri);
    if (!hadIndex) removeIndexMadeForReading(file);
    return check;
}

ProjectFileCheck checkContent(const fs::path& file) {
    ProjectFileCheck check = lookAt(file, readingUri(file));
    if (check.state != ProjectFileCheck::Interrupted) return check;
    // Another program's file stays as it is, its journal too; anything that may be a
    // project (half-written pages look damaged) is SQLite's to mend.
    ProjectFileCheck asItStands = lookAt(file, fileUri(file, "mode=ro&immutable=1"));
    if (asItStands.state == ProjectFileCheck::NotAProject || asItStands.state == ProjectFileCheck::NotADatabase)
        return asItStands;
    return check;
}

// Lets SQLite undo the change a stopped program left half-made, as its first read on a
// connection that may write does: the pages the journal kept go back into the file and
// the journal is removed. Damage that remains is the look's to find afterwards.
void undoStoppedChange(const fs::path& file) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(fileUri(file, "mode=rw").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    DbPtr db(raw, &sqlite3_close_v2);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(raw, sqlitepp::SqliteConnection::busyTimeoutMillis);
        int64_t tables = 0;
        scalar(raw, "SELECT count(*) FROM sqlite_master", tables, rc);
    }
    if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) return;
    throw sqlitepp::QueryException(rc, std::string("ProjectDatabase::open() : ") +
                                           (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
}

}  // namespace

ProjectFileCheck ProjectDatabase::checkFile(const std::string& projectPath) {
    std::error_code ec;
    const fs::path asked = fs::absolute(ofToDataPath(projectPath, false), ec);
    if (ec) return {ProjectFileCheck::Unreadable, ec.message()};
    // SQLite keeps its working files beside the file a link leads to; the project's own
    // folder (its copies and renders) is beside the path the user chose. Without a link
    // the two are one.
    const fs::path file = projectFileOnDisk(projectPath);
    ProjectFileCheck check;
    if (fs::is_symlink(fs::symlink_status(asked, ec))) check.linkTarget = file.string();
    const auto result = [&check](ProjectFileCheck::State state, std::string detail) {
        check.state = state;
        check.detail = std::move(detail);
        return check;
    };
    std::string whyOwn, whyBeside, whyFile;
    const bool ownFolderWritable = writable(asked.parent_path(), whyOwn);
    const bool besideWritable = writable(file.parent_path(), whyBeside);
    // A path whose own folder cannot be written. Without a link, that is the file's folder.
    const auto ownFolderRefused = [&] {
        if (!besideWritable) return result(ProjectFileCheck::ReadOnlyFolder, whyBeside);
        return result(ProjectFileCheck::LinkInReadOnlyFolder, whyOwn);
    };
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) {
        if (!fs::is_directory(file.parent_path(), ec)) return result(ProjectFileCheck::NoFolder, "");
        if (!ownFolderWritable) return ownFolderRefused();
        if (!besideWritable) return result(ProjectFileCheck::ReadOnlyFolder, whyBeside);
        return result(ProjectFileCheck::Missing, "");
    }
    if (!fs::is_regular_file(status)) return result(ProjectFileCheck::NotAFile, "");
    if (::access(file.c_str(), R_OK) != 0) return result(ProjectFileCheck::Unreadable, std::strerror(errno));
    const bool fileWritable = writable(file, whyFile);

    // A zero-byte file is an empty database to SQLite: it opens as a new project.
    ProjectFileCheck content{ProjectFileCheck::Empty, ""};
    if (fs::file_size(file, ec) != 0 || ec) {
        // Read without its log, it would open with glyphs missing.
        if (readingUri(file).empty()) return result(ProjectFileCheck::UnreadableLog, whyBeside);
        content = checkContent(file);
    }
    if (content.state == ProjectFileCheck::Interrupted) {
        // Only a connection that may write the file and make files beside it may undo a
        // stopped change; anywhere else SQLite refuses to read it, and it stays as it is.
        if (!fileWritable) return result(ProjectFileCheck::InterruptedReadOnly, whyFile);
        if (!besideWritable) return result(ProjectFileCheck::InterruptedReadOnly, whyBeside);
        if (!ownFolderWritable) return ownFolderRefused();
        return result(content.state, content.detail);
    }
    if (!content.canOpen()) return result(content.state, content.detail);
    // Nothing of the project could be written there: refused, as before it is opened.
    if (!ownFolderWritable) return ownFolderRefused();
    result(content.state, content.detail);
    if (content.state == ProjectFileCheck::Empty) {
        // It can only become a project where it and its working files can be written.
        if (!besideWritable) return result(ProjectFileCheck::ReadOnlyFolder, whyBeside);
        if (!fileWritable) return result(ProjectFileCheck::ReadOnlyFile, whyFile);
        return check;
    }
    // A project that cannot be written still opens, to be looked at and rendered.
    // The folder first: SQLite could not store anything there, whatever the file allows.
    if (!besideWritable) {
        check.readOnlyReason = ProjectFileCheck::ReadOnlyFolder;
        check.readOnlyDetail = whyBeside;
    } else if (!fileWritable) {
        check.readOnlyReason = ProjectFileCheck::ReadOnlyFile;
        check.readOnlyDetail = whyFile;
    } else {
        // Working files left by another user, or by an older version of this program
        // that opened the project for reading: SQLite could not store through them.
        for (const char* side : {"-wal", "-shm", "-journal"}) {
            const fs::path sideFile = file.string() + side;
            std::string why;
            if (!isThere(sideFile) || writable(sideFile, why)) continue;
            check.readOnlyReason = ProjectFileCheck::ReadOnlySideFile;
            check.readOnlyDetail = why;
            check.sideFile = sideFile.string();
            break;
        }
    }
    return check;
}
