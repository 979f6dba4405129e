// Makes a project connection's glyph inserts wait or fail, for tests of the writer and of
// whole runs: SQL functions called by a temporary trigger on every inserted row.
#pragma once

#include "ProjectDatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace enginetest {

// Lives at least as long as the connection it is installed on.
class StoreFaults {
public:
    explicit StoreFaults(ProjectDatabase& db) : db_(db) {
        sqlite3* handle = db.getConnection().handle();
        if (sqlite3_create_function(handle, "test_row", 0, SQLITE_UTF8, this, &StoreFaults::onRow, nullptr,
                                    nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot add the test function");
        }
        exec("CREATE TEMP TRIGGER test_faults BEFORE INSERT ON main.tarsino_data BEGIN SELECT test_row(); END");
    }
    ~StoreFaults() { open(); }
    StoreFaults(const StoreFaults&) = delete;
    StoreFaults& operator=(const StoreFaults&) = delete;

    // The first insert of a row from now on waits, holding the connection, until open().
    void hold() {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Whether an insert is waiting at the gate.
    bool waiting() const { return waiting_.load(); }

    // After `allowedRows` more rows, the next `refusals` rows fail with SQLite's result
    // code (SQLITE_FULL, SQLITE_BUSY, ...) and its own text for it, as the insert itself
    // would (-1: every row from then on); later rows pass again.
    void refuse(int allowedRows, int refusals, int code) {
        std::lock_guard<std::mutex> guard(mutex_);
        allowed_ = allowedRows;
        refusals_ = refusals;
        code_ = code;
    }

    // From now on every save of the settings row fails with "settings refused".
    void refuseSettings() {
        exec("CREATE TEMP TRIGGER test_settings BEFORE INSERT ON main.tarsino_info BEGIN "
             "SELECT RAISE(ABORT, 'settings refused'); END");
    }

private:
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_.getConnection().handle(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }

    static void onRow(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<StoreFaults*>(sqlite3_user_data(context));
        std::unique_lock<std::mutex> guard(self->mutex_);
        if (self->held_) {
            self->waiting_ = true;
            self->changed_.wait(guard, [self] { return !self->held_; });
            self->waiting_ = false;
        }
        if (self->allowed_ > 0) {
            --self->allowed_;
        } else if (self->refusals_ != 0) {
            if (self->refusals_ > 0) --self->refusals_;
            sqlite3_result_error_code(context, self->code_);
            return;
        }
        sqlite3_result_null(context);
    }

    ProjectDatabase& db_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::atomic<bool> waiting_{false};
    int allowed_ = 0;
    int refusals_ = 0;
    int code_ = SQLITE_ERROR;
};

} // namespace enginetest
