// What a chosen file is, as a project file, and the plain words that tell the user.
#pragma once

#include "SqliteException.h"
#include "UseFailure.h"

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

struct statvfs;

// The result of looking at a file before it is opened as a project. Any thread.
// A path that is a symbolic link is looked at where it leads, as SQLite follows it and
// keeps its journal, -wal and -shm files beside the file the link points to.
struct ProjectFileCheck {
    enum State {
        Missing,         // no file there (yet); its folder exists and can be written
        Empty,           // zero bytes, or a one-page database without any table: opens as a new project
        Project,         // both project tables with a project's columns (and maybe more after them);
                         // one that cannot be written opens read-only (readOnlyReason)
        Interrupted,     // a change left half-made by a program that stopped (a hot rollback
                         // journal), where the file and its folders can be written: opening lets
                         // SQLite undo it, as it always does, and then looks again
        NoFolder,        // no file, and its folder does not exist either
        NotAFile,        // a folder or a device
        Unreadable,      // the system refuses to let it be read
        NotADatabase,    // not an SQLite database at all (a picture renamed, a text)
        Damaged,         // an SQLite database that SQLite reports as damaged, or that lists no
                         // tables though it has more than one page
        NotAProject,     // another program's database: tables, none of them a project's
        WrongColumns,    // project tables missing, or with other columns
        ReadOnlyFolder,  // a project, but its folder cannot be written (SQLite keeps files beside it)
        ReadOnlyFile,    // an empty file that cannot be written, so it cannot become a project
        InterruptedReadOnly,  // Interrupted, but the file or a folder cannot be written: SQLite
                              // cannot undo the change, so it cannot be read; left untouched
        ReadOnlySideFile,     // only as a readOnlyReason: a -wal, -shm or -journal file
                              // beside the project that cannot be written
        UnreadableLog,        // a -wal log beside it holds changes, and its -shm index is missing
                              // in a folder that cannot be written: SQLite cannot read the log
                              // there, and the file without it lacks them; left untouched
        LinkInReadOnlyFolder,  // a link in a folder that cannot be written (the project's own
                               // folder of renders and copies goes there), to a file in one that can
    };
    ProjectFileCheck() = default;
    ProjectFileCheck(State state, std::string detail) : state(state), detail(std::move(detail)) {}

    State state = Missing;
    std::string detail;  // the system's or SQLite's own text, or what differs; may be empty
    // Why a project that opens can only be read: ReadOnlyFile, ReadOnlyFolder (of the file
    // a link leads to) or ReadOnlySideFile, with the system's text; Missing when it can
    // be written.
    State readOnlyReason = Missing;
    std::string readOnlyDetail;
    std::string linkTarget;  // the file the path leads to, when the path is a symbolic link
    std::string sideFile;    // the working file that cannot be written (ReadOnlySideFile)

    bool opensReadOnly() const { return readOnlyReason != Missing; }
    // Whether opening it leaves any existing content intact (Missing creates a file;
    // Interrupted lets SQLite put back what the stopped change had overwritten).
    bool canOpen() const { return state == Missing || state == Empty || state == Project || state == Interrupted; }
    // Plain words that name the file, say what is wrong and what the user can do, then
    // the detail; "" when it can be opened.
    std::string message(const std::string& path) const;
    // For a project that opens read-only: plain words that name the file and say why
    // nothing can be stored in it, and what the user can do.
    std::string readOnlyMessage(const std::string& path) const;
};

// Thrown by ProjectDatabase::open for a file it must not open; what() is the check's
// message. A QueryException (SQLITE_NOTADB, or SQLITE_READONLY / SQLITE_CANTOPEN for
// files that cannot be written), so callers that catch the store's failures catch it.
class ProjectFileRefused : public sqlitepp::QueryException {
public:
    ProjectFileRefused(const std::string& path, ProjectFileCheck check);
    ~ProjectFileRefused() override = default;
    ProjectFileCheck check;
};

// The file SQLite opens for a project path: absolute (in the data folder when relative),
// with symbolic links to the file followed, as SQLite follows them. Its journal, -wal and
// -shm files are beside this file. Any thread.
std::filesystem::path projectFileOnDisk(const std::string& path);
// Whether a disk with these figures has no room left for SQLite: under 1 MiB that an
// ordinary user may take (the blocks kept for root do not count).
bool leavesNoRoom(const struct statvfs& disk);

// The text of an alert about a failure while a project file was used: the file, what
// could not be done (action, e.g. "opened", "saved") and why in plain words, what the
// user can do about a full disk (and about a damaged file that was "loaded"), with the
// store's own text as the detail. A refusal's own message is used as it stands.
std::string projectFileFailureText(const std::string& path, const std::string& action, const std::exception& e);
// The text of an alert about a failure met while an analysis or a render used the
// project file at path. A failure of the project file names the file and says why in
// plain words chosen by its code, then the run's own message, if any, and the store's
// text as the detail; a code of a full disk (SQLITE_FULL) is told as a glyph table out
// of row ids when glyphRowIdsRunOut(path). Any other failure (a picture, a font, the
// system) is its message as it stands. Any thread.
std::string projectFileUseFailureText(const std::string& path, const UseFailure& failure);
