// Plain words for what is wrong with a project file.
#include "ProjectFileCheck.h"

#include "ofFileUtils.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <filesystem>

namespace {

std::string withDetail(std::string text, const std::string& detail) {
    if (!detail.empty()) text += "\n\nDetails: " + detail;
    return text;
}

int codeOfState(ProjectFileCheck::State state) {
    switch (state) {
    case ProjectFileCheck::ReadOnlyFolder:
    case ProjectFileCheck::ReadOnlyFile: return SQLITE_READONLY;
    case ProjectFileCheck::NoFolder:
    case ProjectFileCheck::NotAFile:
    case ProjectFileCheck::Unreadable: return SQLITE_CANTOPEN;
    case ProjectFileCheck::Damaged: return SQLITE_CORRUPT;
    default: return SQLITE_NOTADB;
    }
}

// SQLite's primary result codes in words a user can act on.
std::string plainReason(int code) {
    switch (code & 0xff) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_READONLY: return "it cannot be written (the file or its folder is read-only)";
    case SQLITE_CANTOPEN: return "it cannot be opened (its folder may be missing or not writable)";
    case SQLITE_PERM:
    case SQLITE_AUTH: return "the system does not permit it";
    case SQLITE_IOERR: return "reading or writing the disk failed";
    case SQLITE_CORRUPT: return "the file is damaged";
    case SQLITE_NOTADB: return "it is not a project file of this program";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another program is using it";
    case SQLITE_NOMEM: return "there is not enough memory";
    default: return "the project store reported an error";
    }
}

// Whether the disk that holds the file has no room left: SQLite reports a full disk
// while it makes its working files beside the file as a failed read or write.
bool diskIsFull(const std::string& path) {
    constexpr unsigned long long room = 1 << 20;  // less than this: nothing SQLite needs fits
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(ofToDataPath(path, false), ec).parent_path();
    struct statvfs disk {};
    if (ec || ::statvfs(folder.c_str(), &disk) != 0) return false;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < room;
}

}  // namespace

std::string ProjectFileCheck::message(const std::string& path) const {
    const std::string name = "\"" + path + "\"";
    switch (state) {
    case Missing:
    case Empty:
    case Project: return "";
    case NoFolder: return withDetail(name + " cannot be made: its folder does not exist.", detail);
    case NotAFile: return withDetail(name + " is not a file (it is a folder or a device).", detail);
    case Unreadable: return withDetail(name + " cannot be read.", detail);
    case NotADatabase:
        return withDetail(name + " is not a project file of this program: it is not an SQLite database.", detail);
    case Damaged: return withDetail(name + " is damaged and cannot be opened as a project.", detail);
    case NotAProject:
        return withDetail(name + " is not a project file of this program: it holds another program's data.", detail);
    case WrongColumns:
        return withDetail(name + " is not a project file of this program: its tables are not a project's.", detail);
    case ReadOnlyFolder:
        return withDetail(name + " is in a folder that cannot be written. A project keeps working files beside "
                                 "its file; copy it to a folder you can write to and open it there.",
                          detail);
    case ReadOnlyFile:
        return withDetail(name + " cannot be written (the file is read-only), so nothing can be stored in it. "
                                 "Allow writing to it, or copy it, and open it again.",
                          detail);
    }
    return "";
}

ProjectFileRefused::ProjectFileRefused(const std::string& path, ProjectFileCheck result)
    : sqlitepp::QueryException(codeOfState(result.state), result.message(path)), check(std::move(result)) {}

namespace {

std::string failureText(const std::string& path, const std::string& action, int code, const std::string& detail) {
    if ((code & 0xff) == SQLITE_IOERR && diskIsFull(path)) code = SQLITE_FULL;
    return withDetail("\"" + path + "\" could not be " + action + ": " + plainReason(code) + ".", detail);
}

}  // namespace

std::string projectFileFailureText(const std::string& path, const std::string& action, const std::exception& e) {
    if (dynamic_cast<const ProjectFileRefused*>(&e)) return e.what();
    const auto* query = dynamic_cast<const sqlitepp::QueryException*>(&e);
    // Opening fails before there is a result code; SQLite then could not open the file.
    const int code = query ? query->getCode() : dynamic_cast<const sqlitepp::ConnectionException*>(&e)
                                                    ? SQLITE_CANTOPEN
                                                    : SQLITE_ERROR;
    return failureText(path, action, code, e.what());
}

std::string projectFileUseFailureText(const std::string& path, const UseFailure& failure) {
    if (failure.subject != UseFailure::Subject::ProjectFile) return failure.text();
    // SQLite says "database or disk is full" for both.
    std::string text = (failure.code & 0xff) == SQLITE_FULL && glyphRowIdsRunOut(path)
                           ? "\"" + path + "\" could not be used: its glyph table has run out of row ids."
                           : failureText(path, "used", failure.code, "");
    if (!failure.message.empty()) text += "\n\n" + failure.message;
    return withDetail(text, failure.detail);
}
