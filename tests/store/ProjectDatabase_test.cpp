// The project file: creation, the glyph inserts, the settings row and bad files.
#include "CustomSettings.h"
#include "DamagedProjects.h"
#include "GlyphTableChecksum.h"
#include "ProjectDatabase.h"
#include "SqliteCursor.h"
#include "SqliteException.h"
#include "TestSupport.h"
#include "ofFileUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using sqlitepp::ConnectionException;
using sqlitepp::QueryException;
using sqlitepp::SqliteConnection;
using sqlitepp::SqliteCursor;
using sqlitepp::SqliteStatement;

namespace {

// Builds a record whose numbers all follow from n, so a stored row shows which record it came
// from: n = 3 gives matrix values 300 to 315, font size 0.003 and colRange 3. The colours are sums
// of powers of two, so they survive the change from float to double and back without rounding and
// can be compared exactly.
PlacementRecord makeRecord(int n, std::u16string text = u"a") {
    PlacementRecord record;
    for (int i = 0; i < 16; ++i) record.m[i] = static_cast<float>(n * 100 + i);
    record.tex = std::move(text);
    record.r = 0.25f;
    record.g = 0.5f;
    record.b = 0.75f;
    record.fontSize = static_cast<float>(n) / 1000.0f;
    record.colRange = n;
    return record;
}

// GoogleTest makes a new fixture object for each TEST_F, so each starts with its own folder and a
// newly created, open project. The tests in the ProjectDatabaseFiles group use plain TEST instead,
// since they must prepare the file before a ProjectDatabase sees it.
class ProjectDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(file); }

    // Rows of a query on the open connection, each column as UTF-8 text.
    std::vector<std::vector<std::string>> rows(const char* sql) {
        // The statement is declared before the cursor, so the cursor that reads from it is
        // destroyed first. Keep this order here and in the tests that pair the two by hand.
        std::unique_ptr<SqliteStatement> statement(db.getConnection().createStatement(sql));
        std::unique_ptr<SqliteCursor> cursor(statement->createCursor());
        std::vector<std::vector<std::string>> out;
        while (cursor->next()) {
            out.emplace_back();
            for (int c = 0; c < cursor->getColumnCount(); ++c) out.back().push_back(cursor->getText(c));
        }
        return out;
    }
    // First column of the first row. A query without rows gives a marker text instead of indexing
    // an empty vector, so the comparison fails with a readable value.
    std::string scalar(const char* sql) {
        auto r = rows(sql);
        return r.empty() ? "<no row>" : r[0][0];
    }
    // For statements whose rows don't matter. It runs on the fixture's own connection, so a
    // trigger or row made here is in force for the next call on db.
    void run(const char* sql) {
        std::unique_ptr<SqliteStatement> statement(db.getConnection().createStatement(sql));
        statement->execute();
    }

    // The order of these members matters: the path is built from dir, so dir must be initialised
    // first, and destruction runs backwards, so db goes before the folder its file lies in.
    TempDir dir;
    std::string file = dir.file("project.osproj");
    ProjectDatabase db;
};


}  // namespace

TEST_F(ProjectDatabaseTest, OpenCreatesBothTablesInWriteAheadMode) {
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.getPath(), file);
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('tarsino_data','tarsino_info')"), "2");
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "0");

    // An empty file loads as: fonts emptied, count 0, everything else untouched.
    ProjectSettings s = customSettings();
    // Loading into settings already filled with custom values tells a field that was left alone
    // from one reset to its default; starting from a default object, both would look the same.
    ASSERT_TRUE(db.loadInfo(s));
    ProjectSettings expected = customSettings();
    EXPECT_TRUE(s.fontName.empty());
    EXPECT_EQ(s.AnalyzedCount, 0);
    EXPECT_EQ(s.srcImageName, expected.srcImageName);
    EXPECT_EQ(s.wordList, expected.wordList);
    EXPECT_EQ(s.AnalyzedWordCount, expected.AnalyzedWordCount);
    EXPECT_EQ(s.BackGroundColor, expected.BackGroundColor);
}

TEST_F(ProjectDatabaseTest, ReopeningKeepsRowsAndASecondPathSwitchesFiles) {
    db.insert(makeRecord(1));
    db.close();
    EXPECT_FALSE(db.isOpen());
    db.close();  // closing what is closed does nothing
    // The second open meets tables that already exist. It has to take them as they are: a count of
    // 0 here would mean they had been made anew.
    db.open(file);
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "1");

    std::string other = dir.file("other.osproj");
    // Opens another path without a close in between. One row counted in each file shows that the
    // second insert went to the new file; had it gone to the first, the counts would be 0 and 2.
    db.open(other);
    db.insert(makeRecord(2));
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "1");
    db.open(file);
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "1");
}

// Every field survives a save and a load, but for the colour's alpha and the count.
TEST_F(ProjectDatabaseTest, SettingsRoundTrip) {
    const ProjectSettings saved = customSettings();
    ASSERT_TRUE(db.saveInfo(saved));
    // Each name is followed by a bar, the last one too, so two fonts give two bars.
    EXPECT_EQ(scalar("SELECT fontName FROM tarsino_info"), "/fonts/a.ttf|/fonts/b.otf|");
    // The colour is packed as red * 65536 + green * 256 + blue: 18, 52 and 86 give 1179648 + 13312
    // + 86 = 1193046, or 0x123456. Alpha has no place in it, which is why the load below ends with
    // 255.
    EXPECT_EQ(scalar("SELECT BackGroundColor FROM tarsino_info"), "1193046");
    // Text is stored with its closing zero byte: x, y, z, then 00. Reading through hex() shows
    // that byte, which a plain text comparison could miss.
    EXPECT_EQ(scalar("SELECT hex(charList) FROM tarsino_info"), "78797A00");

    // 3 characters and 2 words of 5 letters: the worker counted 13, the file holds 5 rows.
    for (const char16_t* text : {u"a", u"b", u"c", u"hello", u"world"}) db.insert(makeRecord(1, text));

    ProjectSettings loaded;
    loaded.srcHeight = 1;
    ASSERT_TRUE(db.loadInfo(loaded));
    EXPECT_EQ(loaded.path, "");  // not stored
    EXPECT_EQ(loaded.srcImageName, saved.srcImageName);
    EXPECT_EQ(loaded.maskImageName, saved.maskImageName);
    EXPECT_EQ(loaded.fontName, saved.fontName);
    EXPECT_EQ(loaded.srcWidth, saved.srcWidth);
    EXPECT_EQ(loaded.srcHeight, saved.srcHeight);
    EXPECT_EQ(loaded.wordMode, saved.wordMode);
    EXPECT_EQ(loaded.wordList, saved.wordList);
    EXPECT_EQ(loaded.wordCount, saved.wordCount);
    EXPECT_EQ(loaded.wordEnableRotation, saved.wordEnableRotation);
    EXPECT_EQ(loaded.charList, saved.charList);
    EXPECT_EQ(loaded.charEnableRotation, saved.charEnableRotation);
    EXPECT_EQ(loaded.minFontSize, saved.minFontSize);
    EXPECT_EQ(loaded.colorRangeStart, saved.colorRangeStart);
    EXPECT_EQ(loaded.colorRangeEnd, saved.colorRangeEnd);
    // The loaded count is the number of glyph rows, not the number that was saved, so five inserts
    // give 5 whatever the settings row holds. AnalyzedWordCount on the next line does come from
    // the row.
    EXPECT_EQ(loaded.AnalyzedCount, 5);
    EXPECT_EQ(loaded.AnalyzedWordCount, saved.AnalyzedWordCount);
    EXPECT_EQ(loaded.AnalyzedRate, saved.AnalyzedRate);
    EXPECT_EQ(loaded.BackGroundColor, RgbaColor(18, 52, 86, 255));
}

TEST_F(ProjectDatabaseTest, SavingTwiceKeepsOneRowAndAnEmptyFontList) {
    ProjectSettings s = customSettings();
    db.saveInfo(s);
    // An empty list is stored as an empty string. Both saves must leave a single row between them,
    // holding the values of the second.
    s.fontName.clear();
    s.srcImageName = "second.png";
    db.saveInfo(s);
    auto info = rows("SELECT srcImageName, fontName FROM tarsino_info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0][0], "second.png");
    EXPECT_EQ(info[0][1], "");

    ProjectSettings loaded;
    // A name put in beforehand shows that the load replaces the list: appending to it, or skipping
    // an empty column, would leave stale.ttf behind.
    loaded.fontName = {"stale.ttf"};
    db.loadInfo(loaded);
    EXPECT_TRUE(loaded.fontName.empty());
}

TEST_F(ProjectDatabaseTest, AFailingSaveKeepsThePreviousRow) {
    db.saveInfo(customSettings());
    // The trigger refuses just the row whose image name is 'bad', so the save before it and the
    // one at the end are not affected. RAISE(ABORT) makes the insert fail with the given text,
    // which then arrives in the exception after the name of the method that threw.
    run("CREATE TRIGGER refuse BEFORE INSERT ON tarsino_info WHEN NEW.srcImageName = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ProjectSettings bad = customSettings();
    bad.srcImageName = "bad";
    try {
        db.saveInfo(bad);
        FAIL() << "no exception";
    } catch (const QueryException& e) {
        EXPECT_STREQ(e.what(), "SqliteStatement::checkResult() : refused");
    }
    // Whatever the failed save had done to the old row before its insert was refused must have
    // been rolled back, or this would find no row or a changed one.
    auto info = rows("SELECT srcImageName FROM tarsino_info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0][0], customSettings().srcImageName);
    // No transaction is left open: the next save goes through.
    EXPECT_TRUE(db.saveInfo(customSettings()));
}

TEST_F(ProjectDatabaseTest, GlyphRowsAreStoredColumnByColumn) {
    // This character lies outside the basic plane: two UTF-16 units in the record, four bytes F0
    // 9F 98 80 in the file's UTF-8, and the closing zero byte after them. A conversion that took
    // each unit by itself would not give these bytes.
    PlacementRecord record = makeRecord(3, u"\U0001F600");
    ASSERT_TRUE(db.insert(record));
    std::unique_ptr<SqliteStatement> all(db.getConnection().createStatement("SELECT * FROM tarsino_data"));
    std::unique_ptr<SqliteCursor> row(all->createCursor());
    ASSERT_TRUE(row->next());
    // The 23 columns are the id at 0, three colours at 1 to 3, sixteen matrix values at 4 to 19,
    // the text at 20, the font size at 21 and colRange at 22. The indexes below depend on this
    // order.
    ASSERT_EQ(row->getColumnCount(), 23);
    EXPECT_EQ(row->getInt(0), 1);
    EXPECT_EQ(row->getReal(1), 0.25);
    EXPECT_EQ(row->getReal(2), 0.5);
    EXPECT_EQ(row->getReal(3), 0.75);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(row->getReal(4 + i), 300.0 + i) << i;
    // The value was a float before SQLite stored it as a double, so it equals 0.003f widened, not
    // the double 0.003, which differs in the later digits.
    EXPECT_EQ(row->getReal(21), static_cast<double>(0.003f));
    EXPECT_EQ(row->getReal(22), 3.0);
    EXPECT_FALSE(row->next());
    // The column is declared REAL, so SQLite keeps a whole number such as 3 as 3.0.
    EXPECT_EQ(scalar("SELECT typeof(colRange) FROM tarsino_data"), "real");
    EXPECT_EQ(scalar("SELECT hex(tex) FROM tarsino_data"), "F09F988000");

    std::unique_ptr<SqliteStatement> select(db.getConnection().createStatement("SELECT tex FROM tarsino_data"));
    std::unique_ptr<SqliteCursor> cursor(select->createCursor());
    ASSERT_TRUE(cursor->next());
    // Read back as UTF-16, the text has its two units again and the stored zero byte is not part
    // of the string.
    EXPECT_EQ(cursor->getText16(0), u"\U0001F600");
}

TEST_F(ProjectDatabaseTest, BatchTakesExactlyThirty) {
    std::vector<PlacementRecord> records;
    // The list holds pointers into this vector, so it must be filled completely first: a later
    // push_back could move the records and leave the pointers dangling.
    for (int i = 0; i < 31; ++i) records.push_back(makeRecord(i));
    std::vector<PlacementRecord*> list;
    for (int i = 0; i < 29; ++i) list.push_back(&records[i]);

    // A list of 29 is turned down with false, without an exception and without storing a part of
    // it. A caller has to keep such a remainder and store it another way, as with the single
    // insert.
    EXPECT_FALSE(db.insertBatch(list));
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "0");

    list.push_back(&records[29]);
    EXPECT_TRUE(db.insertBatch(list));
    auto data = rows("SELECT id, colRange FROM tarsino_data ORDER BY id");
    ASSERT_EQ(data.size(), 30u);
    // Sorted by id, the rows carry colRange 0 to 29: the batch gives out ids in the order of the
    // list.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(std::stod(data[i][1]), i) << "row " << i;

    list.push_back(&records[30]);
    try {
        db.insertBatch(list);
        FAIL() << "no exception";
    } catch (const QueryException& e) {
        // SQLITE_RANGE is SQLite's answer to binding a parameter number the statement does not
        // have, here for the 31st record. So too long a list throws where too short a one returns
        // false.
        EXPECT_EQ(e.code, SQLITE_RANGE);
    }
    // Still the 30 rows of the earlier batch: none of the 31 records of the failed call was
    // stored.
    EXPECT_EQ(scalar("SELECT count(*) FROM tarsino_data"), "30");
}

// Glyph rows stored with the statistics that hold once they are in: the four columns
// of the settings row change in the same transaction, the rest of the row stays, and a
// failure of either part stores neither.
TEST_F(ProjectDatabaseTest, RowsAndTheirStatisticsGoInTogether) {
    // One row of the table below: what the project holds beforehand, which insert is used, what
    // makes it fail, and whether the rows and statistics are to be found afterwards.
    struct Case {
        const char* name;
        bool settingsRow;   // saved before
        bool batch;         // 30 rows, else one
        const char* trigger;  // makes a part fail; empty for none
        bool stored;
    };
    const Case cases[] = {
        {"a batch", true, true, "", true},
        {"one row", true, false, "", true},
        {"a batch without a settings row", false, true, "", true},
        {"a row refused", true, true,
         "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tarsino_data WHEN NEW.colRange = 29 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         false},
        {"the statistics refused", true, false,
         "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON tarsino_info BEGIN SELECT RAISE(ABORT, 'refused'); END", false},
    };
    // The rate is 3/8, which a float holds exactly.
    const AnalysisStatistics after{47, 5, 0.375f, 95};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and project for each case, so neither rows nor triggers of one case reach
        // the next.
        TempDir own;
        ProjectDatabase project;
        project.open(own.file("p.osproj"));
        const ProjectSettings saved = customSettings();
        if (c.settingsRow) project.saveInfo(saved);
        // A TEMP trigger belongs to the connection that made it, so it must be created on the
        // project's own connection. It comes after the first save and stays in place to the end of
        // the case; the last save still succeeds with the update trigger present because saveInfo
        // does not UPDATE the row.
        if (*c.trigger) {
            std::unique_ptr<SqliteStatement>(project.getConnection().createStatement(c.trigger))->execute();
        }
        std::vector<PlacementRecord> records;
        for (int i = 0; i < 30; ++i) records.push_back(makeRecord(i));
        std::vector<PlacementRecord*> list;
        for (PlacementRecord& record : records) list.push_back(&record);
        try {
            // In the refused batch the trigger stops colRange 29, the last of the 30 records, so
            // the 29 before it have to be undone with it. In the other refused case the glyph row
            // itself is accepted and has to go because the statistics fail.
            EXPECT_TRUE(c.batch ? project.insertBatch(list, after) : project.insert(records[29], after));
            // Reached when the insert returned, so it fails the cases that should have thrown; the
            // catch block does the reverse for those that should not.
            EXPECT_TRUE(c.stored) << "no exception";
        } catch (const QueryException& e) {
            EXPECT_FALSE(c.stored) << e.what();
            EXPECT_STREQ(e.what(), "SqliteStatement::checkResult() : refused");
        }

        ProjectSettings loaded;
        project.loadInfo(loaded);
        // loadInfo counts glyph rows, so after a stored batch it gives 30 although the statistics
        // passed in say otherwise. That is why the columns themselves are read with a query below.
        EXPECT_EQ(loaded.AnalyzedCount, c.stored ? (c.batch ? 30 : 1) : 0);  // the glyph rows
        // With count(*) and no GROUP BY the query gives one row even for an empty table, with a
        // count of 0 and NULL in the other columns. next() therefore succeeds in the case without
        // a settings row too.
        std::unique_ptr<SqliteStatement> info(project.getConnection().createStatement(
            "SELECT count(*), AnalyzedCount, AnalyzedWordCount, AnalyzedRate, wordCount FROM tarsino_info"));
        std::unique_ptr<SqliteCursor> row(info->createCursor());
        ASSERT_TRUE(row->next());
        if (!c.settingsRow) {
            EXPECT_EQ(row->getInt(0), 0) << "no partial settings row is made";
            continue;
        }
        EXPECT_EQ(row->getInt(0), 1);
        // After a failure the four columns must still hold what the first save put there, taken
        // from the same settings object.
        const AnalysisStatistics kept = c.stored ? after : AnalysisStatistics::of(saved);
        EXPECT_EQ(row->getInt(1), kept.AnalyzedCount);
        EXPECT_EQ(row->getInt(2), kept.AnalyzedWordCount);
        EXPECT_EQ(static_cast<float>(row->getReal(3)), kept.AnalyzedRate);
        EXPECT_EQ(row->getInt(4), kept.wordCount);
        EXPECT_EQ(loaded.srcImageName, saved.srcImageName);
        EXPECT_EQ(loaded.charList, saved.charList);
        EXPECT_EQ(loaded.colorRangeEnd, saved.colorRangeEnd);
        // No transaction is left open: the next save goes through.
        EXPECT_TRUE(project.saveInfo(saved));
    }
}

// Rows written by another program: NULLs, extra rows, out-of-range numbers.
TEST_F(ProjectDatabaseTest, SettingsWrittenElsewhere) {
    // One column is named and set to NULL; the others, left out, are NULL as well. A NULL must
    // overwrite what the settings held, as an empty text, zero or an empty list, and of two rows
    // the first one counts.
    run("INSERT INTO tarsino_info(srcImageName) VALUES(NULL)");
    run("INSERT INTO tarsino_info(srcImageName) VALUES('second row')");
    ProjectSettings s = customSettings();
    db.loadInfo(s);
    EXPECT_EQ(s.srcImageName, "");
    EXPECT_EQ(s.wordList, u"");
    EXPECT_EQ(s.wordCount, 0);
    EXPECT_EQ(s.minFontSize, 0.0f);
    EXPECT_TRUE(s.fontName.empty());
    // A NULL colour reads as 0, which unpacks to black, with the alpha of 255 that every loaded
    // colour gets here.
    EXPECT_EQ(s.BackGroundColor, RgbaColor(0, 0, 0, 255));

    run("DELETE FROM tarsino_info");
    // Numbers are read as 32 bits: 4294967297 is 2^32 + 1 and becomes 1. The colour 4278190335 is
    // 0xFF0000FF; its top byte is dropped and the rest gives blue 255. Empty pieces between the
    // bars of the font list are skipped, and the last name counts without a bar after it. Any
    // wordMode but 0, such as 7, is true.
    run("INSERT INTO tarsino_info(srcWidth, srcHeight, fontName, BackGroundColor, wordMode) "
        "VALUES(-5, 4294967297, '||a.ttf||b.ttf', 4278190335, 7)");
    db.loadInfo(s);
    EXPECT_EQ(s.srcWidth, static_cast<uint64_t>(-5));  // widened with its sign
    EXPECT_EQ(s.srcHeight, 1u);                        // lower 32 bits
    EXPECT_EQ(s.fontName, (std::vector<std::string>{"a.ttf", "b.ttf"}));
    EXPECT_EQ(s.BackGroundColor, RgbaColor(0, 0, 255, 255));
    EXPECT_TRUE(s.wordMode);
}

TEST(ProjectDatabaseFiles, NotADatabaseFailsClearlyAndRecovers) {
    TempDir dir;
    // Long enough to hold a database header, but it does not start with the text that marks an
    // SQLite file. The temporary stream closes at the end of the line, so the bytes are on disk
    // before the open.
    std::ofstream(dir.file("fake.osproj"), std::ios::binary) << std::string(2048, 'z');
    ProjectDatabase db;
    try {
        db.open(dir.file("fake.osproj"));
        FAIL() << "no exception";
    } catch (const QueryException& e) {
        // Refused before SQLite touches it; SQLite's own words stay as the detail.
        EXPECT_EQ(e.getCode(), SQLITE_NOTADB);
        EXPECT_EQ(std::string(e.what()), "\"" + dir.file("fake.osproj") +
                                             "\" is not a project file of this program: it is not an SQLite "
                                             "database.\n\nDetails: file is not a database");
    }
    EXPECT_FALSE(db.isOpen());
    // The path is kept after a refused open, so getPath() does not tell whether a project is open;
    // isOpen() does.
    EXPECT_EQ(db.getPath(), dir.file("fake.osproj"));
    // After a refused open, use of the object throws as it does on a closed one. Nothing tries the
    // file a second time.
    EXPECT_THROW(db.insert(makeRecord(1)), QueryException);
    ProjectSettings s;
    EXPECT_THROW(db.loadInfo(s), QueryException);

    // The same object can open another file straight away, without a close() first.
    db.open(dir.file("good.osproj"));
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(db.insert(makeRecord(1)));
}

// The three names SQLite gives its working files: the write-ahead log, its shared-memory index and
// the rollback journal. Call this after the database is closed, since an open connection in
// write-ahead mode keeps the first two.
void expectNothingBeside(const std::string& file) {
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(file + side)) << "nothing is left beside the file: " << side;
}

// Writes through a bare SqliteConnection, without the checks ProjectDatabase makes, so it can
// build files a project open would refuse. Each statement is executed and released before the next
// is prepared, and the connection goes out of scope at the end, leaving the file free for the
// test.
void runSql(const std::string& file, const std::vector<std::string>& statements) {
    SqliteConnection connection;
    connection.open(file);
    for (const std::string& sql : statements) std::unique_ptr<SqliteStatement>(connection.createStatement(sql))->execute();
}

// The 18 settings columns, written out by hand. The test with extra columns expects a file made
// from this text to count as a project, so names and order must stay what checkFile() accepts.
const char* const kInfoTable =
    "CREATE TABLE tarsino_info( srcImageName TEXT, maskImageName TEXT, fontName TEXT, srcWidth INTEGER, "
    "srcHeight INTEGER, wordMode INTEGER, wordList TEXT, wordCount INTEGER, wordEnableRotation INTEGER, "
    "charList TEXT, charEnableRotation INTEGER, minFontSize REAL, colorRangeStart INTEGER, colorRangeEnd INTEGER, "
    "AnalyzedCount INTEGER, AnalyzedWordCount INTEGER, AnalyzedRate REAL, BackGroundColor INTEGER )";
// The 23 glyph columns, in the order the column-by-column test reads them. It has to follow the
// store's layout for the same reason as the settings table.
const char* const kDataTable =
    "CREATE TABLE tarsino_data( id INTEGER PRIMARY KEY AUTOINCREMENT , r REAL, g REAL, b REAL , m0 REAL, m1 REAL, "
    "m2 REAL, m3 REAL , m4 REAL, m5 REAL, m6 REAL, m7 REAL , m8 REAL, m9 REAL, m10 REAL, m11 REAL , m12 REAL, "
    "m13 REAL, m14 REAL, m15 REAL , tex TEXT, fontSize REAL ,colRange REAL )";

// Files written elsewhere: all but a project or an empty database are refused before
// anything is written, and stay byte for byte as they were, with nothing left beside them.
TEST(ProjectDatabaseFiles, FilesThatAreNotProjectsAreRefusedAndLeftUnchanged) {
    TempDir dir;
    std::ofstream(dir.file("text.osproj"), std::ios::binary) << std::string(2048, 'z');
    runSql(dir.file("other.db"), {"CREATE TABLE notes(text TEXT)"});
    runSql(dir.file("info-only.osproj"), {kInfoTable, "INSERT INTO tarsino_info(srcImageName) VALUES('a.png')"});
    runSql(dir.file("data-only.osproj"), {kDataTable});
    // Both table names are right here and in the next file, so the columns alone must lead to the
    // refusal; its message lists the columns that were found.
    runSql(dir.file("other-columns.osproj"), {kDataTable, "CREATE TABLE tarsino_info(name TEXT, value TEXT)"});
    runSql(dir.file("missing-column.osproj"),
           {kDataTable, "CREATE TABLE tarsino_info(srcImageName TEXT, maskImageName TEXT, fontName TEXT)"});
    const struct {
        const char* name;
        const char* told;  // part of the refusal
    } cases[] = {
        {"text.osproj", "is not an SQLite database"},
        {"other.db", "holds another program's data"},
        {"info-only.osproj", "there is no table tarsino_data"},
        {"data-only.osproj", "there is no table tarsino_info"},
        {"other-columns.osproj", "the table tarsino_info has the columns name, value"},
        {"missing-column.osproj", "has the columns srcImageName, maskImageName, fontName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        // Taken before the open, so the comparison at the end also catches a write that a refused
        // open made on its way, such as a switch of the journal mode in the header.
        const std::string before = readBytes(file);
        ProjectDatabase db;
        try {
            db.open(file);
            ADD_FAILURE() << "opened";
        } catch (const QueryException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("\"" + file + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("is not a project file of this program"), std::string::npos) << text;
            EXPECT_NE(text.find(c.told), std::string::npos) << text;
        }
        EXPECT_FALSE(db.isOpen());
        db.close();
        EXPECT_EQ(readBytes(file), before) << "the file is not changed";
        expectNothingBeside(file);
    }
}

// A damaged project is refused at once, also when only its glyph pages are damaged, and
// never taken for an empty file that may get new tables.
TEST(ProjectDatabaseFiles, DamagedProjectsAreRefusedAndLeftUnchanged) {
    TempDir dir;
    const std::string project = dir.file("art.osproj");
    damaged::writeProject(project);
    // The undamaged project must pass first. Otherwise every copy could be called damaged for a
    // reason that has nothing to do with its damage.
    ASSERT_EQ(ProjectDatabase::checkFile(project).state, ProjectFileCheck::Project);
    for (const damaged::Copy& copy : damaged::copiesOf(project)) {
        SCOPED_TRACE(copy.what);
        const std::string before = readBytes(copy.path);
        const ProjectFileCheck check = ProjectDatabase::checkFile(copy.path);
        EXPECT_EQ(check.state, ProjectFileCheck::Damaged) << check.message(copy.path);
        ProjectDatabase db;
        try {
            db.open(copy.path);
            ADD_FAILURE() << "opened";
        } catch (const QueryException& e) {
            // The code sets this refusal apart from that of a file which is no database at all,
            // SQLITE_NOTADB.
            EXPECT_EQ(e.getCode(), SQLITE_CORRUPT);
            const std::string text = e.what();
            // rfind with position 0 can match at the start alone, so this asks whether the message
            // begins with the text. What follows "Details: " differs from copy to copy and is left
            // open.
            EXPECT_EQ(text.rfind("\"" + copy.path + "\" is damaged and cannot be opened as a project. Open a copy "
                                 "of it instead, or an earlier copy, if you have one.\n\nDetails: ",
                                 0),
                      0u)
                << text;
        }
        db.close();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full when they
        // differ.
        EXPECT_TRUE(readBytes(copy.path) == before) << "the file is not changed";
        expectNothingBeside(copy.path);
    }
}

// Only a file with nothing in it may become a new project: a database of more than one
// page that lists no tables has lost them.
TEST(ProjectDatabaseFiles, OnlyAOnePageDatabaseWithoutTablesCountsAsEmpty) {
    TempDir dir;
    // Setting user_version makes SQLite write the first page and nothing more. A table takes a
    // page of its own, which makes two. The 20000-byte blob fills its table's page and four
    // overflow pages, six with the first. DROP TABLE frees pages without shortening the file.
    const struct {
        const char* name;
        std::vector<std::string> sql;
        int pages;
        ProjectFileCheck::State state;
    } cases[] = {
        {"one-page.db", {"PRAGMA user_version = 3"}, 1, ProjectFileCheck::Empty},
        // The dropped table's page stays in the file, on its free list.
        {"two-pages.db", {"CREATE TABLE t(x TEXT)", "DROP TABLE t"}, 2, ProjectFileCheck::Damaged},
        {"dropped.db", {"CREATE TABLE t(x TEXT)", "INSERT INTO t VALUES(zeroblob(20000))", "DROP TABLE t"}, 6,
         ProjectFileCheck::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        runSql(file, c.sql);
        // Checks the set-up: six pages must be 24576 bytes. With another default page size, or a
        // file that shrinks on DROP TABLE, the cases would no longer test what they name.
        ASSERT_EQ(std::filesystem::file_size(file), c.pages * 4096u);
        const ProjectFileCheck check = ProjectDatabase::checkFile(file);
        EXPECT_EQ(check.state, c.state);
        if (c.state == ProjectFileCheck::Damaged) {
            EXPECT_EQ(check.detail, "it lists no tables but holds " + std::to_string(c.pages) + " pages");
        }
    }
}

// A full disk is one without room for an ordinary user: the blocks the system keeps for
// root do not count, as the program never runs as root.
TEST(ProjectDatabaseFiles, TheRoomOnADiskIsWhatAnOrdinaryUserMayTake) {
    const unsigned long MiB = 1 << 20;
    // The limit is 1 MiB, counted in bytes. With blocks of 4096 that is 256 blocks: 255 count as
    // full, 256 do not. The first three cases have the same 100 MiB free in total, so the answer
    // can't come from that figure.
    const struct {
        unsigned long blockSize, freeBlocks, blocksForUsers;
        bool full;
    } cases[] = {
        {4096, 100 * MiB / 4096, 0, true},                 // only root's reserve left
        {4096, 100 * MiB / 4096, MiB / 4096 - 1, true},    // just under 1 MiB for users
        {4096, 100 * MiB / 4096, MiB / 4096, false},
        {512, 4 * MiB / 512, 4 * MiB / 512, false},
    };
    for (const auto& c : cases) {
        // The braces set every field to zero, and the three that matter are then filled in.
        // f_bfree counts the reserved blocks too, f_bavail leaves them out, and both are in units
        // of f_frsize.
        struct statvfs disk {};
        disk.f_frsize = c.blockSize;
        disk.f_bfree = c.freeBlocks;
        disk.f_bavail = c.blocksForUsers;
        EXPECT_EQ(leavesNoRoom(disk), c.full) << c.blocksForUsers << " blocks of " << c.blockSize << " bytes";
    }
}

// Columns added after the stored ones (by a later version, or by hand) do no harm: the
// store reads by position and writes by name.
TEST(ProjectDatabaseFiles, ExtraColumnsAfterTheStoredOnesLoad) {
    TempDir dir;
    const std::string file = dir.file("extra.osproj");
    // Puts a column in before the last closing bracket, which ends the column list in both table
    // texts. The table is taken by value because replace() changes the string it works on.
    const auto withExtra = [](std::string table, const char* column) {
        return table.replace(table.rfind(')'), 1, std::string(", ") + column + ")");
    };
    runSql(file, {withExtra(kDataTable, "note TEXT"), withExtra(kInfoTable, "version INTEGER DEFAULT 7"),
                  "INSERT INTO tarsino_data(tex, note) VALUES('x', 'kept')"});
    EXPECT_EQ(ProjectDatabase::checkFile(file).state, ProjectFileCheck::Project);
    ProjectDatabase db;
    db.open(file);
    ProjectSettings saved = customSettings();
    db.saveInfo(saved);
    db.insert(makeRecord(3));
    ProjectSettings loaded;
    db.loadInfo(loaded);
    EXPECT_EQ(loaded.srcImageName, saved.srcImageName);
    EXPECT_EQ(loaded.wordList, saved.wordList);
    EXPECT_EQ(loaded.wordCount.load(), saved.wordCount.load());
    // Two rows: the one written with SQL, whose unnamed columns are NULL, and the one from
    // insert(). The saved count plays no part.
    EXPECT_EQ(loaded.AnalyzedCount.load(), 2);
}

TEST(ProjectDatabaseFiles, TheCheckTellsFilesApartByReadingOnly) {
    TempDir dir;
    {
        // The inner block closes the project before it is looked at. Closing the last connection
        // folds the log into the file and removes -wal and -shm, without which the check for files
        // beside it would fail.
        ProjectDatabase project;
        project.open(dir.file("project.osproj"));
        project.insert(makeRecord(1));
    }
    // Opening a stream for writing and dropping it at once leaves a file of zero bytes.
    std::ofstream(dir.file("empty.osproj"), std::ios::binary);
    std::ofstream(dir.file("text.osproj"), std::ios::binary) << std::string(2048, 'z');
    runSql(dir.file("other.db"), {"CREATE TABLE notes(text TEXT)"});
    runSql(dir.file("bare.db"), {"PRAGMA user_version = 3"});
    runSql(dir.file("info-only.osproj"), {kInfoTable});
    std::filesystem::create_directory(dir.file("folder.osproj"));
    using S = ProjectFileCheck;
    // Each state is reached by one kind of path, except Empty, which covers both a file of zero
    // bytes and a database whose single page lists no tables.
    const struct {
        const char* name;
        ProjectFileCheck::State state;
    } cases[] = {
        {"project.osproj", S::Project},   {"empty.osproj", S::Empty},         {"bare.db", S::Empty},
        {"missing.osproj", S::Missing},   {"no/folder/p.osproj", S::NoFolder}, {"folder.osproj", S::NotAFile},
        {"text.osproj", S::NotADatabase}, {"other.db", S::NotAProject},        {"info-only.osproj", S::WrongColumns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        const std::string before = readBytes(file);
        const ProjectFileCheck check = ProjectDatabase::checkFile(file);
        EXPECT_EQ(check.state, c.state) << check.message(file);
        // The message is empty exactly when the file can be opened, so a caller may use either one
        // to decide.
        EXPECT_EQ(check.canOpen(), check.message(file).empty());
        EXPECT_EQ(readBytes(file), before);
        expectNothingBeside(file);
        // The look must not create what it looks for: the missing file and the missing folder are
        // still missing afterwards.
        EXPECT_EQ(std::filesystem::exists(file), c.state != S::Missing && c.state != S::NoFolder);
    }

    // A zero-byte file opens as a new project, as a missing one does.
    ProjectDatabase db;
    db.open(dir.file("empty.osproj"));
    ProjectSettings settings;
    EXPECT_TRUE(db.loadInfo(settings));
    EXPECT_EQ(settings.AnalyzedCount.load(), 0);
    // The open above made both tables, so the same path is now a project. The look runs while db
    // still has the file open.
    EXPECT_EQ(ProjectDatabase::checkFile(dir.file("empty.osproj")).state, S::Project);
}

// SQLite needs to make its -shm file beside a project in write-ahead mode, so a project
// in a folder that cannot be written is refused with a message saying so.
TEST(ProjectDatabaseFiles, AProjectInAFolderThatCannotBeWrittenIsReportedAsSuch) {
    ReadOnlyFolder folder;
    // Skipped where the helper cannot provide such a folder; the reason goes into the test's
    // output.
    if (!folder.ready()) GTEST_SKIP() << folder.why();
    const std::string file = folder.path() + "/art.osproj";
    {
        // The project is closed by the end of this block, before the folder is locked. Closing has
        // to remove -wal and -shm, and that needs a writable folder.
        ProjectDatabase project;
        project.open(file);
        project.insert(makeRecord(1));
    }
    if (!folder.makeReadOnly()) GTEST_SKIP() << folder.why();
    const std::string before = readBytes(file);
    // The second path does not exist. It gets the same state as the real project, since a new file
    // could not be made there either.
    for (const std::string& path : {file, folder.path() + "/new.osproj"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ProjectDatabase::checkFile(path).state, ProjectFileCheck::ReadOnlyFolder);
        ProjectDatabase db;
        try {
            db.open(path);
            ADD_FAILURE() << "opened";
        } catch (const QueryException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("\"" + path + "\" is in a folder that cannot be written"), std::string::npos) << text;
            EXPECT_NE(text.find("Details: " + folder.refusal()), std::string::npos) << text;
        }
    }
    EXPECT_EQ(readBytes(file), before);
}

// A change that a stopped program left half-made in a project with a rollback journal
// (as other SQLite tools keep one) is undone by SQLite, as any of its connections that
// may write does, and the project loads with every glyph committed before it; the look
// alone leaves file and journal as they are. Damage the undo does not mend is refused,
// the file left as the undo left it; where the file cannot be written nothing is undone.
TEST(ProjectDatabaseFiles, AChangeAStoppedWriterLeftHalfMadeIsUndoneWhereTheFileCanBeWritten) {
    enum Place { Writable, DamagedBeneath, CannotBeWritten };
    const struct {
        const char* name;
        Place place;
        // Two expected states for each case: what checkFile() finds without writing, and how the
        // open ends after SQLite has had its chance to undo the change. For the damaged project
        // they differ, because the damage shows once the undo is done.
        ProjectFileCheck::State look, open;
    } cases[] = {
        {"in a folder that can be written", Writable, ProjectFileCheck::Interrupted, ProjectFileCheck::Project},
        {"damaged where the change did not reach", DamagedBeneath, ProjectFileCheck::Interrupted,
         ProjectFileCheck::Damaged},
        {"on a medium that cannot be written", CannotBeWritten, ProjectFileCheck::InterruptedReadOnly,
         ProjectFileCheck::InterruptedReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ReadOnlyFolder readOnly;
        // A GTEST_SKIP here would end the whole test, so the case is passed over with continue and
        // the others still run.
        if (c.place == CannotBeWritten && !readOnly.ready()) {
            std::printf("skipped: %s\n", readOnly.why().c_str());
            continue;
        }
        const std::string file = (c.place == CannotBeWritten ? readOnly.path() : dir.path()) + "/art.osproj";
        damaged::writeProject(file);
        uint64_t committed = 0;
        int infoPage = 0;
        {
            ProjectDatabase db;
            db.open(file);
            committed = glyphTableChecksum(db);
            // Asks SQLite on which page the settings table begins, so that the byte spoiled below
            // lies in that table whatever the page layout. The block also closes the project
            // before another writer works on it.
            std::unique_ptr<SqliteStatement> root(
                db.getConnection().createStatement("SELECT rootpage FROM sqlite_master WHERE name = 'tarsino_info'"));
            std::unique_ptr<SqliteCursor> row(root->createCursor());
            ASSERT_TRUE(row->next());
            infoPage = row->getInt(0);
        }
        // Only rows on the later pages grow when the settings page is to be damaged.
        damaged::killWriterMidUpdate(file, c.place == DamagedBeneath ? "id > 400" : "1", 100);
        // Pages count from 1, so page 3 would begin at byte 8192. The first byte of a table's page
        // gives its type, and 0x55 is no type SQLite knows. This must come after the stopped
        // update, and that update must not touch this page, or the journal would hold a whole copy
        // and the undo would mend it.
        if (c.place == DamagedBeneath) damaged::overwrite(file, (infoPage - 1) * 4096u, std::string(1, '\x55'));
        // The folder is locked last, since both the writer and its journal need to write in it.
        if (c.place == CannotBeWritten) {
            ASSERT_TRUE(readOnly.makeReadOnly()) << readOnly.why();
        }
        const std::string before = readBytes(file), journal = readBytes(file + "-journal");
        // What SQLite's undo alone makes of the file, on a copy.
        const std::string undone = dir.file("undone.osproj");
        // The journal is found by the name of its database, so both are copied under the new name.
        // A copy takes over the permissions of its source, which may be read-only by now, and the
        // undo needs to write.
        for (const char* side : {"", "-journal"}) {
            std::filesystem::copy_file(file + side, undone + side);
            std::filesystem::permissions(undone + side, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
        // Any read will do: on the first access SQLite finds the journal left behind, rolls the
        // change back and deletes it. The result is compared below with what a refused open
        // leaves.
        runSql(undone, {"SELECT count(*) FROM sqlite_master"});

        const ProjectFileCheck look = ProjectDatabase::checkFile(file);
        EXPECT_EQ(look.state, c.look) << look.message(file);
        EXPECT_TRUE(readBytes(file) == before && readBytes(file + "-journal") == journal) << "the look writes nothing";

        ProjectDatabase db;
        if (c.open == ProjectFileCheck::Project) {
            db.open(file);
            ProjectSettings settings;
            db.loadInfo(settings);
            // All the glyphs written before the stopped change. The count alone would not notice
            // changed values in them, so the checksum taken earlier is compared too.
            EXPECT_EQ(settings.AnalyzedCount.load(), 627);
            EXPECT_EQ(settings.srcImageName, "/pictures/coffee.png");
            EXPECT_EQ(glyphTableChecksum(db), committed) << "every committed glyph, as it was committed";
            // SQLite deletes the journal once the undo is complete. One still there would mean the
            // change had not been undone.
            EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
            continue;
        }
        try {
            db.open(file);
            ADD_FAILURE() << "opened";
        } catch (const ProjectFileRefused& e) {
            // The exception carries the result of the check, so a caller can act on the state
            // without reading the text.
            EXPECT_EQ(e.check.state, c.open);
            const std::string text = e.what();
            if (c.open == ProjectFileCheck::Damaged) {
                EXPECT_EQ(text.rfind("\"" + file + "\" is damaged and cannot be opened as a project.", 0), 0u) << text;
                EXPECT_TRUE(readBytes(file) == readBytes(undone)) << "left as SQLite's undo left it";
                expectNothingBeside(file);
            } else {
                EXPECT_EQ(text.rfind("\"" + file + "\" was left half-changed by a program that stopped", 0), 0u)
                    << text;
                EXPECT_NE(text.find("copy the file together with \"" + file + "-journal\""), std::string::npos)
                    << text;
                // The journal has to survive along with the file: it is what the undo needs once
                // both are copied to a place that can be written, as the message advises.
                EXPECT_TRUE(readBytes(file) == before && readBytes(file + "-journal") == journal)
                    << "nothing is undone where the file cannot be written";
            }
        }
    }
}

// SQLite follows a link to the file and keeps its journal, -wal and -shm beside the file
// it leads to: the look follows it too. Projects a stopped run or writer left load with
// every glyph committed, through a link as without one, and a link in a folder that can
// be written to a project in one that cannot opens the project for reading only.
TEST(ProjectDatabaseFiles, APathThatIsALinkIsLookedAtWhereItLeads) {
    enum Left { LogHalfFolded, HalfMadeChange, InAReadOnlyFolder };
    const struct {
        const char* name;
        Left left;
        bool throughALink;
    } cases[] = {
        {"a log half folded into the file", LogHalfFolded, false},
        {"a log half folded into the file, through a link", LogHalfFolded, true},
        {"a change a stopped writer left half-made, through a link", HalfMadeChange, true},
        {"in a folder that cannot be written, through a link", InAReadOnlyFolder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Link and target lie in different folders, so a working file made beside the wrong one of
        // them can be noticed.
        TempDir dir, elsewhere;
        ReadOnlyFolder readOnly;
        if (c.left == InAReadOnlyFolder && !readOnly.ready()) {
            std::printf("skipped: %s\n", readOnly.why().c_str());
            continue;
        }
        const std::string target = (c.left == InAReadOnlyFolder ? readOnly.path() : elsewhere.path()) + "/art.osproj";
        const std::string path = c.throughALink ? dir.file("link.osproj") : target;
        uint64_t committed = 0;
        // Opens and closes a project of its own, so no connection is left on the file when a
        // writer is stopped in it or its folder is locked.
        const auto checksumOf = [&committed](const std::string& project) {
            ProjectDatabase db;
            db.open(project);
            committed = glyphTableChecksum(db);
        };
        if (c.left == LogHalfFolded) {
            damaged::writeProject(dir.file("whole.osproj"));
            // The checksum comes from the whole project, not from the target: opening the target
            // would recover its log and use up the very state to be tested.
            damaged::leaveLogHalfFolded(dir.file("whole.osproj"), target);
            checksumOf(dir.file("whole.osproj"));
        } else {
            damaged::writeProject(target);
            // Taken before the writer is stopped, so it stands for the last committed state, which
            // the open must bring back.
            checksumOf(target);
            if (c.left == HalfMadeChange) damaged::killWriterMidUpdate(target);
            if (c.left == InAReadOnlyFolder) {
                ASSERT_TRUE(readOnly.makeReadOnly()) << readOnly.why();
            }
        }
        if (c.throughALink) std::filesystem::create_symlink(target, path);

        const ProjectFileCheck look = ProjectDatabase::checkFile(path);
        EXPECT_TRUE(look.canOpen()) << look.message(path);
        // Filled in when the path is a link and empty otherwise, so it also tells whether a link
        // was followed.
        EXPECT_EQ(look.linkTarget, c.throughALink ? target : "");
        ProjectDatabase db;
        db.open(path);
        ProjectSettings settings;
        db.loadInfo(settings);
        EXPECT_EQ(settings.AnalyzedCount.load(), 627);
        EXPECT_EQ(glyphTableChecksum(db), committed) << "every committed glyph, as it was committed";
        // Without a link a project in such a folder is refused, as the test further up expects;
        // through a link from a writable folder it opens for reading, and whyReadOnly() names both
        // paths.
        EXPECT_EQ(db.isReadOnly(), c.left == InAReadOnlyFolder);
        if (c.left == InAReadOnlyFolder) {
            EXPECT_EQ(db.whyReadOnly(), "\"" + path + "\" leads to \"" + target +
                                            "\", which is in a folder that cannot be written. A project keeps "
                                            "working files beside its file; copy it to a folder you can write to "
                                            "and open it there.\n\nDetails: " + readOnly.refusal());
        }
        db.close();
        {
            // The block ends this trace before the next one starts; otherwise a failure beside the
            // target would carry both notes.
            SCOPED_TRACE("beside the path");
            expectNothingBeside(path);
        }
        SCOPED_TRACE("beside the file it leads to");
        expectNothingBeside(target);
    }
}

TEST(ProjectDatabaseFiles, UnopenablePathsAndClosedUse) {
    TempDir dir;
    ProjectDatabase db;
    try {
        // The open makes a missing file but not the folders above it.
        db.open(dir.file("no/such/folder/p.osproj"));
        FAIL() << "no exception";
    } catch (const QueryException& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + dir.file("no/such/folder/p.osproj") +
                                             "\" cannot be made: its folder does not exist.");
    }
    db.close();
    ProjectSettings s;
    std::vector<PlacementRecord*> none;
    EXPECT_THROW(db.saveInfo(s), QueryException);
    EXPECT_THROW(db.loadInfo(s), QueryException);
    EXPECT_THROW(db.insert(makeRecord(1)), QueryException);
    // An empty list gives false even on a closed database, while the other calls throw: a list
    // that is too short is turned down before a connection is needed.
    EXPECT_FALSE(db.insertBatch(none));
}

TEST(ProjectDatabaseFiles, PathsAreUtf8AndRelativeOnesLiveInTheDataFolder) {
    TempDir dir;
    ProjectDatabase db;
    // The name is given as UTF-8 bytes: C3 A9 is é and E6 97 A5 is 日. A hex escape runs on for as
    // long as hex digits follow, so the blank and the dot after the escapes are what end them; a
    // letter from a to f there would be taken into the number.
    std::string name = dir.file("caf\xC3\xA9 \xE6\x97\xA5.osproj");
    db.open(name);
    db.close();
    // Looks for the file under the same bytes, so a name converted on its way to SQLite would not
    // be found.
    EXPECT_TRUE(std::ifstream(name).good());

    {
        // The data folder is replaced just for this block. The path is resolved during open(), so
        // the close after the block still works on the right file, while getPath() gives back the
        // relative name as it was passed in.
        ScopedDataRoot root(dir.path());
        db.open("relative.osproj");
    }
    EXPECT_EQ(db.getPath(), "relative.osproj");
    db.close();
    EXPECT_TRUE(std::ifstream(dir.file("relative.osproj")).good());
}
