// The SQLite wrapper on real database files: binding, reading, errors and ownership.
#include "SqliteConnection.h"
#include "SqliteCursor.h"
#include "SqliteException.h"
#include "SqliteStatement.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

using namespace sqlitepp;

namespace {

using StatementPtr = std::unique_ptr<SqliteStatement>;
using CursorPtr = std::unique_ptr<SqliteCursor>;

// GoogleTest builds a new fixture for each test, so each starts with an empty table t and an open
// connection.
class SqliteWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        connection.open(dir.file("test.db"));
        // An INTEGER PRIMARY KEY is filled in by SQLite when an insert leaves it out, and refuses
        // duplicates. The tests use the first for row order and the second to provoke constraint
        // errors.
        run("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, d REAL, s TEXT)");
    }
    // The statement is released when the call ends, also when execute() throws, so none is left on
    // the connection. The exception goes on to the caller.
    void run(const char* sql) {
        StatementPtr statement(connection.createStatement(sql));
        statement->execute();
    }
    // The first column of the first row, as text.
    std::string scalar(const char* sql) {
        StatementPtr statement(connection.createStatement(sql));
        // The cursor works on the statement, so it is declared second and destroyed first.
        CursorPtr cursor(statement->createCursor());
        EXPECT_TRUE(cursor->next()) << sql;
        return cursor->getText(0);
    }

    // Members are destroyed in reverse order: the connection goes before the directory that holds
    // its file.
    TempDir dir;
    SqliteConnection connection;
};

// Runs f and returns the QueryException it throws (a failure when it throws none).
template <typename F>
QueryException queryError(F f) {
    try {
        f();
    } catch (const QueryException& e) {
        // Returned by value, so the caller can inspect it after the caught object is gone. Other
        // exception types are not caught and pass through.
        return e;
    }
    ADD_FAILURE() << "no QueryException";
    return QueryException(0, "");
}

}  // namespace

TEST_F(SqliteWrapper, ConnectionIsSerialized) {
    ASSERT_TRUE(connection.isOpen());
    // SQLite returns a null mutex for a connection that is not in serialized mode.
    EXPECT_NE(sqlite3_db_mutex(connection.handle()), nullptr);
    connection.close();
    EXPECT_FALSE(connection.isOpen());
    connection.close();  // twice is fine
}

// Another program holding the write lock for a moment is waited out: the statement
// goes in once the lock is given up, well within the busy timeout.
TEST_F(SqliteWrapper, AShortLockOfAnotherConnectionIsWaitedOut) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("test.db").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without anything being written.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread holder([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(run("INSERT INTO t(i) VALUES(7)"));
    // The thread still uses the second connection until its COMMIT returns, so it has to end
    // before the close.
    holder.join();
    sqlite3_close(other);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "1");
}

// A statement run through retryWhileLocked waits for another program's lock with the
// connection free: a read on another thread goes through while the insert still waits.
TEST_F(SqliteWrapper, ARetriedStatementLeavesTheConnectionFreeWhileItWaits) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("test.db").c_str(), &other), SQLITE_OK);
    // Its commit waits for the readers of this connection, as another program's would.
    sqlite3_busy_timeout(other, SqliteConnection::busyTimeoutMillis);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    StatementPtr insert(connection.createStatement("INSERT INTO t(i) VALUES(7)"));
    // Atomic because the main thread reads it while the writer may set it. insertFailure needs no
    // such care, as it is read only after the join.
    std::atomic<bool> insertEnded{false};
    std::string insertFailure;
    std::thread writer([&] {
        try {
            connection.retryWhileLocked([&] { insert->execute(); });
        } catch (const SqliteException& e) {
            // An exception leaving a thread's function would end the whole process, so the text is
            // kept for the main thread to check.
            insertFailure = e.what();
        }
        insertEnded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the insert waits by now
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "0");
    // Taken after the read and before the COMMIT. Once the lock is released the insert may finish
    // at any moment, and the flag would no longer tell whether the read had to wait for it.
    const bool readWhileWaiting = !insertEnded;
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.join();
    sqlite3_close(other);
    EXPECT_TRUE(readWhileWaiting) << "the read waited until the insert gave up";
    EXPECT_EQ(insertFailure, "");
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "1");
}

// A lock held past the busy timeout fails the statement as SQLite says it, waited for
// inside SQLite or in tries; once the lock is gone the same statement goes in.
TEST_F(SqliteWrapper, ALockHeldPastTheBusyTimeoutFailsTheStatement) {
    // Each pass fails once under the lock and succeeds once after it, so two passes leave two
    // rows.
    for (bool retried : {false, true}) {
        SCOPED_TRACE(retried ? "in tries" : "inside SQLite");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.file("test.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        StatementPtr insert(connection.createStatement("INSERT INTO t(i) VALUES(7)"));
        const auto execute = [&] {
            if (retried) {
                connection.retryWhileLocked([&] { insert->execute(); });
            } else {
                insert->execute();
            }
        };
        const QueryException e = queryError(execute);
        EXPECT_EQ(e.getCode(), SQLITE_BUSY);
        EXPECT_STREQ(e.what(), "SqliteStatement::checkResult() : database is locked");
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Runs the same compiled statement again with no reset() in between, so a busy failure
        // must not leave it stuck.
        EXPECT_NO_THROW(execute());
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "2");
}

TEST_F(SqliteWrapper, ExecuteLeavesAResultRowUnread) {
    // The first two statements produce a row that execute() must tolerate; the third produces none
    // and adds the only row counted below.
    for (const char* sql : {"PRAGMA user_version", "SELECT 1, 2", "INSERT INTO t(i) VALUES(5)"}) {
        StatementPtr statement(connection.createStatement(sql));
        EXPECT_NO_THROW(statement->execute()) << sql;
        EXPECT_EQ(statement->getSql(), sql);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), "1");
}

TEST_F(SqliteWrapper, BoundValuesReadBack) {
    StatementPtr insert(connection.createStatement("INSERT INTO t(i, d, s) VALUES(?, ?, ?)"));
    insert->bindInt(1, -7);
    insert->bindDouble(2, 0.1f);
    insert->bindText(3, std::string("caf\xC3\xA9"));
    insert->execute();
    // Bound values stay bound across a reset.
    insert->reset();
    // Nothing is bound again, so the second row can match the first only if the reset kept all
    // three values.
    insert->execute();

    StatementPtr select(connection.createStatement("SELECT i, d, s FROM t ORDER BY id"));
    CursorPtr cursor(select->createCursor());
    EXPECT_EQ(cursor->getColumnCount(), 3);
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(cursor->next());
        EXPECT_EQ(cursor->getRowCount(), row);
        EXPECT_EQ(cursor->getInt(0), -7);
        // The value was bound as a float. Widened to double it is about 0.1000000015, so a
        // comparison with plain 0.1 would fail.
        EXPECT_EQ(cursor->getReal(1), static_cast<double>(0.1f));
        EXPECT_EQ(cursor->getText(2), "caf\xC3\xA9");
        EXPECT_EQ(cursor->getText16(2), u"caf\u00e9");
    }
    EXPECT_FALSE(cursor->next());
    EXPECT_TRUE(cursor->isDone());
    EXPECT_EQ(cursor->getRowCount(), 2);
    // SQLite restarts a finished statement when it is stepped again. A cursor that passed this
    // step on would return the first row once more and count 3.
    EXPECT_FALSE(cursor->next());  // does not start the query over
    EXPECT_EQ(cursor->getRowCount(), 2);
}

// Wide texts go in with their terminating zero; narrow ones without.
TEST_F(SqliteWrapper, TextEncodingsAndTheStoredTerminator) {
    struct Case {
        const char* name;
        bool wide;             // bindText16 with text16, else bindText with text
        std::u16string text16;
        std::string text;
        // hex() shows the stored bytes themselves, so a trailing zero stays visible that reading
        // the text back hides.
        const char* storedHex;
        std::u16string readBack;
    };
    // For example, U+1F600 is two UTF-16 units going in, is stored as the four UTF-8 bytes F0 9F
    // 98 80 plus 00, and reads back as two units. Even the empty wide text stores one byte.
    const Case cases[] = {
        {"two characters", true, u"ab", "", "616200", u"ab"},
        {"outside the BMP", true, u"\U0001F600", "", "F09F988000", u"\U0001F600"},
        {"empty wide", true, u"", "", "00", u""},
        {"narrow", false, u"", "ab", "6162", u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the row of the current case as the only one, since both reads below take the
        // first row they get.
        run("DELETE FROM t");
        StatementPtr insert(connection.createStatement("INSERT INTO t(s) VALUES(?)"));
        if (c.wide) {
            insert->bindText16(1, c.text16);
        } else {
            insert->bindText(1, c.text);
        }
        insert->execute();
        EXPECT_EQ(scalar("SELECT hex(s) FROM t"), c.storedHex);

        StatementPtr select(connection.createStatement("SELECT s FROM t"));
        CursorPtr cursor(select->createCursor());
        ASSERT_TRUE(cursor->next());
        std::u16string wide;
        cursor->getString(0, wide);
        EXPECT_EQ(wide, c.readBack);
        EXPECT_EQ(wide.size(), c.readBack.size());
    }
}

TEST_F(SqliteWrapper, NullColumnsReadAsZeroAndEmpty) {
    run("INSERT INTO t(i, d, s) VALUES(NULL, NULL, NULL)");
    StatementPtr select(connection.createStatement("SELECT i, d, s FROM t"));
    CursorPtr cursor(select->createCursor());
    ASSERT_TRUE(cursor->next());
    // A NULL therefore cannot be told from a stored 0 or empty text through these accessors.
    EXPECT_EQ(cursor->getInt(0), 0);
    EXPECT_EQ(cursor->getReal(1), 0.0);
    EXPECT_EQ(cursor->getText(2), "");
    EXPECT_EQ(cursor->getText16(2), u"");
}

TEST_F(SqliteWrapper, BadColumnIndexThrowsRangeWithTheAccessorsName) {
    run("INSERT INTO t(i) VALUES(1)");
    StatementPtr select(connection.createStatement("SELECT i, d FROM t"));
    CursorPtr cursor(select->createCursor());
    ASSERT_TRUE(cursor->next());
    std::string narrow;
    std::u16string wide;
    // Two columns make 0 and 1 valid, so these are the nearest indexes outside on either side.
    for (int index : {-1, 2}) {
        SCOPED_TRACE(index);
        QueryException e = queryError([&] { cursor->getInt(index); });
        EXPECT_EQ(e.code, 25);
        // The text is the bare accessor name, without the SQLite message that other failures
        // append.
        EXPECT_STREQ(e.what(), "getInt");
        e = queryError([&] { cursor->getReal(index); });
        EXPECT_EQ(e.code, 25);
        EXPECT_STREQ(e.what(), "getReal");
        e = queryError([&] { cursor->getString(index, narrow); });
        EXPECT_STREQ(e.what(), "getString");
        e = queryError([&] { cursor->getString(index, wide); });
        EXPECT_EQ(e.getCode(), 25);
        EXPECT_STREQ(e.what(), "getString");
    }
}

// Each failing operation names itself, then gives SQLite's own code and text.
TEST_F(SqliteWrapper, FailuresCarryTheOperationAndSqlitesMessage) {
    run("INSERT INTO t(id) VALUES(1)");

    // createStatement hands over ownership. The delete matters only if compiling unexpectedly
    // succeeds; when it throws there is nothing to free.
    QueryException e = queryError([&] { delete connection.createStatement("SELEC 1"); });
    EXPECT_EQ(e.code, SQLITE_ERROR);
    EXPECT_STREQ(e.what(), "SqliteConnection::createStatement() : near \"SELEC\": syntax error");

    StatementPtr insert(connection.createStatement("INSERT INTO t(id) VALUES(?)"));
    // Parameters count from 1, unlike result columns, so 2 is already past the single placeholder.
    e = queryError([&] { insert->bindInt(2, 1); });
    EXPECT_EQ(e.code, SQLITE_RANGE);
    EXPECT_STREQ(e.what(), "SqliteStatement::checkResult() : column index out of range");

    insert->bindInt(1, 1);
    e = queryError([&] { insert->execute(); });
    EXPECT_EQ(e.code, SQLITE_CONSTRAINT);
    EXPECT_STREQ(e.what(), "SqliteStatement::checkResult() : UNIQUE constraint failed: t.id");

    // sqlite3_reset returns the error of the preceding step again, which must not surface as a new
    // exception. The bound 1 survives, so the cursor below hits the same duplicate id.
    insert->reset();  // the failure is not reported twice
    CursorPtr cursor(insert->createCursor());
    e = queryError([&] { cursor->next(); });
    EXPECT_STREQ(e.what(), "SqliteCursor::checkResult() : UNIQUE constraint failed: t.id");
    // After a failure the statement is usable again at once.
    insert->reset();
    insert->bindInt(1, 2);
    EXPECT_NO_THROW(insert->execute());

    // A statement compiled before a schema change still runs after it.
    StatementPtr count(connection.createStatement("SELECT count(*) FROM t"));
    // Changes the schema after count was compiled, which forces SQLite to compile it again when it
    // runs.
    run("CREATE TABLE other(x)");
    EXPECT_NO_THROW(count->execute());
}

TEST(SqliteWrapperFiles, NotADatabaseFailsAtTheFirstStatementThatReadsIt) {
    TempDir dir;
    // The temporary stream closes at the end of this statement, so all 4096 bytes are written
    // before the connection opens the file.
    std::ofstream(dir.file("picture.png"), std::ios::binary) << std::string(4096, 'x');
    SqliteConnection connection;
    // SQLite does not read the file's header on opening, so the wrong content goes unnoticed until
    // a statement needs it.
    ASSERT_NO_THROW(connection.open(dir.file("picture.png")));
    QueryException e = queryError([&] { delete connection.createStatement("PRAGMA journal_mode=WAL"); });
    EXPECT_EQ(e.code, SQLITE_NOTADB);
    EXPECT_STREQ(e.what(), "SqliteConnection::createStatement() : file is not a database");
}

TEST(SqliteWrapperFiles, OpenFailuresAndAClosedConnection) {
    TempDir dir;
    // SQLite creates a missing file but not missing folders, and a directory cannot be opened as a
    // database.
    for (std::string path : {dir.file("missing/folder/x.db"), dir.path()}) {
        SCOPED_TRACE(path);
        SqliteConnection connection;
        try {
            connection.open(path);
            FAIL() << "no ConnectionException";
        } catch (const ConnectionException& e) {
            EXPECT_STREQ(e.what(), "SqliteConnection::open() : unable to open database file");
        }
        // Closing after a failed open has to be harmless, and a statement asked for afterwards
        // must fail with an exception.
        connection.close();
        QueryException q = queryError([&] { delete connection.createStatement("SELECT 1"); });
        EXPECT_EQ(q.code, SQLITE_MISUSE);
        EXPECT_STREQ(q.what(), "SqliteConnection::createStatement() : no database is open");
    }
}

TEST(SqliteWrapperFiles, ExceptionsCopyTheirMessageAndCode) {
    QueryException original(19, "SqliteStatement::checkResult() : constraint");
    QueryException copy = original;
    EXPECT_EQ(copy.code, 19);
    EXPECT_STREQ(copy.what(), original.what());
    // Callers may catch by a base type, so the text must also be reachable through a base
    // reference.
    const SqliteException& base = copy;
    EXPECT_STREQ(base.what(), "SqliteStatement::checkResult() : constraint");
    ConnectionException c("SqliteConnection::open() : x");
    const std::exception& std = c;
    EXPECT_STREQ(std.what(), "SqliteConnection::open() : x");
}
