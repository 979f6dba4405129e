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
    case ProjectFileCheck::ReadOnlyFile:
    case ProjectFileCheck::InterruptedReadOnly:
    case ProjectFileCheck::UnreadableLog:
    case ProjectFileCheck::LinkInReadOnlyFolder: return SQLITE_READONLY;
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
    struct statvfs disk {};
    const std::filesystem::path folder = projectFileOnDisk(path).parent_path();
    return ::statvfs(folder.c_str(), &disk) == 0 && leavesNoRoom(disk);
}

}  // namespace

bool leavesNoRoom(const struct statvfs& disk) {
    constexpr unsigned long long room = 1 << 20;  // less than this: nothing SQLite needs fits
    // The blocks kept for root do not count: the program runs as an ordinary user.
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < room;
}

std::filesystem::path projectFileOnDisk(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = fs::absolute(ofToDataPath(path, false), ec);
    if (ec) return ofToDataPath(path, false);
    // SQLite follows links to the file itself, even one that leads nowhere yet (it then
    // creates the file there), so the loop does too; 40 is the system's own limit.
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(file, ec)); ++hop) {
        const fs::path target = fs::read_symlink(file, ec);
        if (ec) break;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    // Links among the folders lead to one physical folder either way; resolved for the
    // names that the messages show.
    const fs::path folder = fs::weakly_canonical(file.parent_path(), ec);
    return ec ? file : folder / file.filename();
}

std::string ProjectFileCheck::message(const std::string& path) const {
    const std::string name = "\"" + path + "\"";
    // Where SQLite keeps its working files: beside the file a link leads to.
    const std::string file = linkTarget.empty() ? path : linkTarget;
    const std::string leadsTo = linkTarget.empty() ? "" : " leads to \"" + linkTarget + "\", which";
    switch (state) {
    case Missing:
    case Empty:
    case Project:
    case Interrupted: return "";
    case NoFolder: return withDetail(name + " cannot be made: its folder does not exist.", detail);
    case NotAFile: return withDetail(name + " is not a file (it is a folder or a device).", detail);
    case Unreadable: return withDetail(name + " cannot be read.", detail);
    case NotADatabase:
        return withDetail(name + " is not a project file of this program: it is not an SQLite database.", detail);
    case Damaged:
        return withDetail(name + " is damaged and cannot be opened as a project. Open a copy of it instead, or an "
                                 "earlier copy, if you have one.",
                          detail);
    case NotAProject:
        return withDetail(name + " is not a project file of this program: it holds another program's data.", detail);
    case WrongColumns:
        return withDetail(name + " is not a project file of this program: its tables are not a project's.", detail);
    case ReadOnlyFolder:
        return withDetail(name + leadsTo + " is in a folder that cannot be written. A project keeps working files "
                                           "beside its file; copy it to a folder you can write to and open it there.",
                          detail);
    case ReadOnlyFile:
        return withDetail(name + " cannot be written (the file is read-only), so nothing can be stored in it. "
                                 "Allow writing to it, or copy it, and open it again.",
                          detail);
    case InterruptedReadOnly:
        // A copy without the journal would keep the half-made change for good.
        return withDetail(name + " was left half-changed by a program that stopped while writing it. SQLite undoes "
                                 "such a change when the file is opened, but only where the file and its folder "
                                 "can be written. Allow writing to them, or copy the file together with \"" +
                              file + "-journal\" beside it to a folder you can write to, and open it again.",
                          detail);
    case ReadOnlySideFile:
        return withDetail(name + " cannot be written: SQLite's working file \"" + sideFile +
                              "\" beside it is read-only, so nothing can be stored in the project. Allow writing "
                              "to that file (or ask its owner to), and open the project again.",
                          detail);
    case UnreadableLog:
        // A copy without the log would lose what it holds.
        return withDetail(name + " has changes in SQLite's working file \"" + file +
                              "-wal\" beside it that SQLite can read only where it may make its index \"" + file +
                              "-shm\" beside it, and that folder cannot be written. Allow writing to that folder, or "
                              "copy the file together with \"" + file +
                              "-wal\" to a folder you can write to, and open it there.",
                          detail);
    case LinkInReadOnlyFolder:
        return withDetail(name + " is a link in a folder that cannot be written. A project keeps its renders and the "
                                 "copies of its pictures and fonts beside the path it is opened by; open it at \"" +
                              linkTarget + "\" instead, or make the link in a folder you can write to.",
                          detail);
    }
    return "";
}

std::string ProjectFileCheck::readOnlyMessage(const std::string& path) const {
    ProjectFileCheck why = *this;
    why.state = opensReadOnly() ? readOnlyReason : ReadOnlyFile;
    why.detail = readOnlyDetail;
    return why.message(path);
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
    std::string text = failureText(path, action, code, "");
    // What the user can do about it, where there is something.
    const bool full = (code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && diskIsFull(path));
    if (full) text += action == "loaded" ? " Free some space on that disk and load it again."
                                         : " Free some space on that disk and try again.";
    if ((code & 0xff) == SQLITE_CORRUPT && action == "loaded")
        text += " Open a copy of it instead, or an earlier copy, if you have one.";
    return withDetail(text, e.what());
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
