// What the user is told about a failure met while a project was used: chosen by what
// failed and by SQLite's code, never by the text, on real project files.
#include "ProjectDatabase.h"
#include "ProjectFileCheck.h"
#include "SqliteException.h"
#include "TestSupport.h"
#include "UseFailure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using sqlitepp::ConnectionException;
using sqlitepp::QueryException;

namespace {

// The highest id SQLite can give a row. The cases below subtract from it to leave a chosen number
// of ids free: with the sequence at lastRowId - 10, ten rows still fit.
constexpr int64_t lastRowId = std::numeric_limits<int64_t>::max();

void runSql(ProjectDatabase& db, const std::string& sql) {
    // createStatement hands over a raw pointer that the caller owns. The temporary unique_ptr
    // deletes the statement at the end of this line, so none is left open when the rows are
    // stored.
    std::unique_ptr<sqlitepp::SqliteStatement>(db.getConnection().createStatement(sql))->execute();
}

PlacementRecord glyph(std::u16string text = u"a") {
    PlacementRecord record;
    record.tex = std::move(text);
    return record;
}

// Stores one row, or a batch of 30; returns what the store threw (code -1: nothing).
QueryException storeRows(ProjectDatabase& db, bool batch) {
    // Only QueryException is turned into a return value; another exception leaves the function and
    // fails the test.
    try {
        if (batch) {
            std::vector<PlacementRecord> records(30, glyph());
            std::vector<PlacementRecord*> pointers;
            // The vector already has its 30 records and does not grow again, so these addresses
            // stay valid until insertBatch returns.
            for (PlacementRecord& r : records) pointers.push_back(&r);
            db.insertBatch(pointers);
        } else {
            db.insert(glyph());
        }
    } catch (const QueryException& e) {
        return e;
    }
    // SQLite's result codes are zero or positive, so -1 cannot be mistaken for one.
    return QueryException(-1, "");
}

}  // namespace

// The words follow what failed and the store's code: a picture's message stands as it is
// whatever its path holds, and a store failure is told by its code, with its text after.
TEST(UseFailure, WhatFailedAndTheCodeChooseTheWordsNeverTheText) {
    // The test creates no project at this path, so the SQLITE_FULL cases below expect the words
    // for a full disk and not those for used-up row ids.
    const std::string path = "/art/cat.osproj";
    const std::string file = "\"" + path + "\" could not be used: ";
    // Used twice below, with SQLITE_FULL and with SQLITE_ERROR. The text names a full disk both
    // times, but only the first may be told as one.
    const std::string runMessage =
        "The project file could not be written (database or disk is full). 90 glyphs of this run are stored.";
    const struct {
        const char* name;
        UseFailure failure;
        // The whole expected text, compared exactly. A failure made from a store exception puts
        // "Details: " before the exception's text, while one made by projectFile has its message
        // after the blank line without that word. Picture, font and system failures have neither
        // the path nor a reason added.
        std::string told;
    } cases[] = {
        {"a picture whose path holds SQLite's words",
         UseFailure::picture("Cannot load the source image: /pics/malformed disk full.jpg (cannot decode it)"),
         "Cannot load the source image: /pics/malformed disk full.jpg (cannot decode it)"},
        {"a mask named after SQLite's texts",
         UseFailure::picture("Cannot load the mask image: /m/database or disk is full, out of memory, interrupted, "
                             "database disk image is malformed.png (missing)"),
         "Cannot load the mask image: /m/database or disk is full, out of memory, interrupted, database disk image "
         "is malformed.png (missing)"},
        {"the font", UseFailure::font("The analysis font is not loaded."), "The analysis font is not loaded."},
        {"the graphics driver", UseFailure::system("Cannot make the progress picture of 10 x 10 pixels."),
         "Cannot make the progress picture of 10 x 10 pixels."},
        {"another exception with SQLite's words", UseFailure::of(std::runtime_error("database or disk is full")),
         "database or disk is full"},
        {"damage",
         UseFailure::of(QueryException(SQLITE_CORRUPT, "SqliteCursor::checkResult() : database disk image is malformed")),
         file + "the file is damaged.\n\nDetails: SqliteCursor::checkResult() : database disk image is malformed"},
        {"a full disk", UseFailure::of(QueryException(SQLITE_FULL, "SqliteStatement::checkResult() : database or disk is full")),
         file + "the disk is full.\n\nDetails: SqliteStatement::checkResult() : database or disk is full"},
        {"a read-only file",
         UseFailure::of(QueryException(SQLITE_READONLY, SQLITE_READONLY_DBMOVED,
                                       "SqliteStatement::checkResult() : attempt to write a readonly database")),
         file + "it cannot be written (the file or its folder is read-only).\n\nDetails: "
                "SqliteStatement::checkResult() : attempt to write a readonly database"},
        {"a trigger's words that sound like damage",
         UseFailure::of(QueryException(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_TRIGGER,
                                       "SqliteStatement::checkResult() : database disk image is malformed")),
         file + "the project store reported an error.\n\nDetails: SqliteStatement::checkResult() : database disk "
                "image is malformed"},
        {"a connection not opened", UseFailure::of(ConnectionException("SqliteConnection::open() : out of memory")),
         file + "it cannot be opened (its folder may be missing or not writable).\n\nDetails: "
                "SqliteConnection::open() : out of memory"},
        {"the run's words with the writer's code", UseFailure::projectFile(SQLITE_FULL, runMessage),
         file + "the disk is full.\n\n" + runMessage},
        {"the run's words about a lock",
         UseFailure::projectFile(SQLITE_BUSY, "The project file could not be written (database is locked). 3 glyphs "
                                              "of this run are stored."),
         file + "another program is using it.\n\nThe project file could not be written (database is locked). 3 "
                "glyphs of this run are stored."},
        {"the run's words that name a full disk, with another code",
         UseFailure::projectFile(SQLITE_ERROR, runMessage),
         file + "the project store reported an error.\n\n" + runMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projectFileUseFailureText(path, c.failure), c.told);
    }
}

TEST(UseFailure, ExceptionsKeepTheirCodeAndTextAndOthersAreTheSystems) {
    const UseFailure store = UseFailure::of(std::make_exception_ptr(
        QueryException(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE, "SqliteStatement::checkResult() : UNIQUE")));
    EXPECT_EQ(store.subject, UseFailure::Subject::ProjectFile);
    // The extended code is kept, not cut down to its primary one: SQLITE_CONSTRAINT_UNIQUE is
    // 2067, that is 19 + 8 * 256, where 19 is SQLITE_CONSTRAINT.
    EXPECT_EQ(store.code, SQLITE_CONSTRAINT_UNIQUE);
    // An exception's words do not go into message, which stays empty here; text() still returns
    // them.
    EXPECT_EQ(store.message, "");
    EXPECT_EQ(store.text(), "SqliteStatement::checkResult() : UNIQUE");

    // A thrown int is no std::exception and has no what(), so a fixed text stands in for it.
    const UseFailure unknown = UseFailure::of(std::make_exception_ptr(42));
    EXPECT_EQ(unknown.subject, UseFailure::Subject::System);
    EXPECT_EQ(unknown.text(), "Unknown exception.");
    EXPECT_TRUE(UseFailure().empty());
    // No failure gives no words at all, not even the quoted path.
    EXPECT_EQ(projectFileUseFailureText("/p.osproj", UseFailure()), "");
}

// SQLite refuses an insert with the code of a full disk also when the glyph table has
// used up its row ids (AUTOINCREMENT stops at 2^63 - 1): that file says so.
TEST(UseFailure, ATableOutOfRowIdsIsToldApartFromAFullDisk) {
    const struct {
        const char* name;
        // SQL that brings a new project close to its last id. One batch takes 30 ids: with 10 left
        // the eleventh row has none, with 30 left the last row gets lastRowId itself and the batch
        // still fits.
        std::string arrange;
        bool batch;
        bool fails;
    } cases[] = {
        {"the last id given", "INSERT INTO sqlite_sequence(name, seq) VALUES('tarsino_data', " +
                                  std::to_string(lastRowId) + ")",
         false, true},
        {"a row stored at the last id", "INSERT INTO tarsino_data(id, tex) VALUES(" + std::to_string(lastRowId) + ", 'x')",
         false, true},
        {"fewer ids left than a batch", "INSERT INTO sqlite_sequence(name, seq) VALUES('tarsino_data', " +
                                            std::to_string(lastRowId - 10) + ")",
         true, true},
        {"a batch's worth left", "INSERT INTO sqlite_sequence(name, seq) VALUES('tarsino_data', " +
                                     std::to_string(lastRowId - 30) + ")",
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and project, so a used-up sequence cannot reach the next
        // case. As db is declared after dir, it is destroyed first.
        TempDir dir;
        const std::string file = dir.file("p.osproj");
        ProjectDatabase db;
        db.open(file);
        // Has to follow open, which creates the glyph table and with it the sqlite_sequence table
        // that some cases write to.
        runSql(db, c.arrange);
        const QueryException e = storeRows(db, c.batch);
        if (!c.fails) {
            EXPECT_EQ(e.getCode(), -1) << e.what();
            continue;
        }
        // A failed ASSERT leaves the whole test, so the remaining cases do not run; the trace
        // names the case that stopped it.
        ASSERT_EQ(e.getCode(), SQLITE_FULL) << e.what();
        // The code alone is the same as for a full disk, so the file itself is asked, here while
        // db still has it open.
        EXPECT_TRUE(glyphRowIdsRunOut(file));
        EXPECT_EQ(projectFileUseFailureText(file, UseFailure::of(e)),
                  "\"" + file + "\" could not be used: its glyph table has run out of row ids.\n\nDetails: " +
                      e.what());
    }
}

TEST(UseFailure, AFullDiskIsToldAsSuch) {
    SmallTmpfs disk(1024 * 1024);
    // Where the small file system cannot be mounted, the test is skipped with the reason and does
    // not fail.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string file = disk.path() + "/p.osproj";
    ProjectDatabase db;
    db.open(file);
    // Filled only after open, which needs room to write the tables of a new project.
    disk.fillUpTo(0);
    QueryException e(-1, "");
    // Some batches may still be stored before the disk refuses one, so the loop repeats until the
    // first exception. The bound of 10000 batches, 300000 rows, ends it if none comes; e then
    // still holds -1 and the next check fails.
    for (int i = 0; i < 10000 && e.getCode() == -1; ++i) e = storeRows(db, true);
    ASSERT_EQ(e.getCode(), SQLITE_FULL) << e.what();
    // At most 300000 ids were used, far from the last one, so the same SQLITE_FULL must now be
    // told as a full disk.
    EXPECT_FALSE(glyphRowIdsRunOut(file));
    EXPECT_EQ(projectFileUseFailureText(file, UseFailure::of(e)),
              "\"" + file + "\" could not be used: the disk is full.\n\nDetails: " + e.what());
    // The project is closed while its disk is still mounted. If the ASSERT above returns early, db
    // is still destroyed before disk, which was declared first.
    db.close();
}
