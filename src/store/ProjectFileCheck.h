// What a chosen file is, as a project file, and the plain words that tell the user.
#pragma once

#include "SqliteException.h"
#include "UseFailure.h"

#include <exception>
#include <string>

// The result of looking at a file before it is opened as a project. Any thread.
struct ProjectFileCheck {
    enum State {
        Missing,         // no file there (yet); its folder exists and can be written
        Empty,           // zero bytes, or a one-page database without any table: opens as a new project
        Project,         // both project tables with a project's columns (and maybe more after them);
                         // a file that cannot be written opens read-only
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
    };
    State state = Missing;
    std::string detail;  // the system's or SQLite's own text, or what differs; may be empty

    // Whether opening it leaves any existing content intact (Missing creates a file).
    bool canOpen() const { return state == Missing || state == Empty || state == Project; }
    // Plain words that name the file and say what is wrong, then the detail; "" when
    // it can be opened.
    std::string message(const std::string& path) const;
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

// The text of an alert about a failure while a project file was used: the file, what
// could not be done (action, e.g. "opened", "saved") and why in plain words, with the
// store's own text as the detail. A refusal's own message is used as it stands.
std::string projectFileFailureText(const std::string& path, const std::string& action, const std::exception& e);
// The text of an alert about a failure met while an analysis or a render used the
// project file at path. A failure of the project file names the file and says why in
// plain words chosen by its code, then the run's own message, if any, and the store's
// text as the detail; a code of a full disk (SQLITE_FULL) is told as a glyph table out
// of row ids when glyphRowIdsRunOut(path). Any other failure (a picture, a font, the
// system) is its message as it stands. Any thread.
std::string projectFileUseFailureText(const std::string& path, const UseFailure& failure);
