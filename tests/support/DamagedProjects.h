// Project files damaged as a failing disk or a bad copy leaves them, for the load tests.
#pragma once

#include "ProjectDatabase.h"
#include "ProjectSettings.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace damaged {

// A closed project of `glyphs` one-letter rows and a settings row (627 rows: about 90 KB).
inline void writeProject(const std::string& path, int glyphs = 627) {
    ProjectDatabase db;
    db.open(path);
    ProjectSettings settings;
    settings.srcImageName = "/pictures/coffee.png";
    db.saveInfo(settings);
    // Thirty rows to a statement, as the writer stores them: one commit each.
    std::vector<PlacementRecord> records(static_cast<size_t>(glyphs));
    std::vector<PlacementRecord*> batch;
    for (int i = 0; i < glyphs; ++i) {
        records[i].tex = u"a";
        records[i].m[12] = static_cast<float>(i);
        batch.push_back(&records[i]);
        if (batch.size() == 30 || i + 1 == glyphs) {
            if (!db.insertBatch(batch)) {
                for (PlacementRecord* record : batch) db.insert(*record);
            }
            batch.clear();
        }
    }
}

inline void overwrite(const std::string& path, std::uintmax_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot damage " + path);
}

struct Copy {
    std::string what;
    std::string path;
};

// Damaged copies of a project written by writeProject, beside it.
inline std::vector<Copy> copiesOf(const std::string& project) {
    namespace fs = std::filesystem;
    const std::uintmax_t pageSize = 4096;  // SQLite's default, which the project has
    const std::uintmax_t lastPage = fs::file_size(project) - pageSize;
    const struct {
        const char* what;
        std::uintmax_t offset;
        std::string bytes;
    } damages[] = {
        // The first page's cell count: the file then lists no tables at all.
        {"no tables listed", 103, std::string(2, '\0')},
        {"no page size", 16, std::string(2, '\0')},
        // The last page holds glyph rows: the tables are there, the rows cannot be read.
        {"a glyph page", lastPage, std::string(1, '\x55')},
    };
    std::vector<Copy> out;
    int n = 0;
    for (const auto& d : damages) {
        const std::string path = project + ".damaged" + std::to_string(++n) + ".osproj";
        fs::copy_file(project, path, fs::copy_options::overwrite_existing);
        overwrite(path, d.offset, d.bytes);
        out.push_back({d.what, path});
    }
    return out;
}

namespace detail {
inline int rowsBeforeTheKill = 0;
// Passes its argument on, and kills the process once it has seen that many rows.
inline void passOrDie(sqlite3_context* context, int, sqlite3_value** args) {
    if (--rowsBeforeTheKill <= 0) ::kill(::getpid(), SIGKILL);
    sqlite3_result_value(context, args[0]);
}
}  // namespace detail

// Switches a closed project to a rollback journal, as other SQLite tools keep it, then
// lets a child process grow every glyph row in one UPDATE with a tiny page cache, and
// kills it with SIGKILL after `rows` rows: half-written pages are in the file, and the
// journal beside it holds what they were. Throws when the child did not die that way.
inline void killWriterMidUpdate(const std::string& path, const char* where = "1", int rows = 300) {
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK) throw std::runtime_error("cannot switch " + path + " to a rollback journal: " + sqlite3_errstr(rc));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        detail::rowsBeforeTheKill = rows;
        sqlite3_create_function(db, "pass_or_die", 1, SQLITE_UTF8, nullptr, &detail::passOrDie, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size=1", nullptr, nullptr, nullptr);
        const std::string update =
            std::string("UPDATE tarsino_data SET tex = pass_or_die(tex || printf('%.400c', 'b')) WHERE ") + where;
        sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr);
        ::_exit(0);  // the update ended: no row was left half-written
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        throw std::runtime_error("the writer of " + path + " was not killed in the middle of its update");
    std::error_code ec;
    if (std::filesystem::file_size(path + "-journal", ec) == 0)
        throw std::runtime_error("the killed writer left no journal beside " + path);
}

// A write-ahead project as a run leaves it when it stops with a change committed into
// the log only: from the closed project at `project`, `sql` is committed with the log
// kept from being folded into the file, and `to` gets the file and that log as they then
// stand (no -shm). `project` itself is then closed, holding the change.
inline void leaveChangeInLog(const std::string& project, const std::string& to, const std::string& sql) {
    namespace fs = std::filesystem;
    sqlite3* db = nullptr;
    sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(db, ("PRAGMA wal_autocheckpoint=0; " + sql).c_str(), nullptr, nullptr, nullptr);
    fs::copy_file(project, to, fs::copy_options::overwrite_existing);
    fs::copy_file(project + "-wal", to + "-wal", fs::copy_options::overwrite_existing);
    sqlite3_close_v2(db);  // folds the log into the file and removes it
    if (rc != SQLITE_OK || fs::exists(project + "-wal")) throw std::runtime_error("cannot change " + project);
}

// As leaveChangeInLog, for a run that stops in the middle of folding its log into the
// file: a large change (every glyph row grown), with the first half of the pages it wrote
// already folded into the file at `to`.
inline void leaveLogHalfFolded(const std::string& project, const std::string& to) {
    leaveChangeInLog(project, to, "UPDATE tarsino_data SET tex = tex || printf('%.400c', 'b')");
    std::ifstream in(project, std::ios::binary);
    std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::uintmax_t pageSize = 4096;
    overwrite(to, 0, whole.substr(0, whole.size() / pageSize / 2 * pageSize));
}

}  // namespace damaged
