// What made an analysis or a render give up while it used a project, carried from the
// thread that met it to the screen that tells the user.
#pragma once

#include <exception>
#include <string>

// What failed and, for the project file, SQLite's result code taken at the failing call,
// so that the words the user reads follow from these and never from a text, which may
// hold a path or another program's words. A plain value: whoever shares one between
// threads guards it.
struct UseFailure {
    enum class Subject {
        None,         // nothing failed
        Picture,      // the source or the mask image
        Font,         // the analysis font
        ProjectFile,  // the project store
        System,       // threads, memory, the graphics driver, any other exception
    };

    Subject subject = Subject::None;
    int code = 0;         // ProjectFile: SQLite's extended result code (0: not known)
    std::string message;  // the words for the user; may be empty for a ProjectFile failure
    std::string detail;   // ProjectFile: the store's own text (its operation, then SQLite's message)

    bool empty() const { return subject == Subject::None; }
    // The message, or the detail when there is none.
    const std::string& text() const { return message.empty() ? detail : message; }

    static UseFailure picture(std::string message) { return {Subject::Picture, 0, std::move(message), {}}; }
    static UseFailure font(std::string message) { return {Subject::Font, 0, std::move(message), {}}; }
    static UseFailure system(std::string message) { return {Subject::System, 0, std::move(message), {}}; }
    // A run's own words about a store failure with that code.
    static UseFailure projectFile(int code, std::string message) {
        return {Subject::ProjectFile, code, std::move(message), {}};
    }
    // The store's exceptions are the project file's, with their extended code
    // (SQLITE_CANTOPEN for a connection that could not be opened) and their text as the
    // detail; any other exception is the system's, its text the message.
    static UseFailure of(const std::exception& e);
    // The same for a caught exception; one that is not a standard exception is the
    // system's "Unknown exception.".
    static UseFailure of(const std::exception_ptr& e);
};

// Whether the glyph table of the project file at path has fewer row ids left than one
// batch of the writer takes (30): SQLite then refuses its inserts with SQLITE_FULL, the
// code of a full disk. Reads the highest id the table has given (AUTOINCREMENT's record,
// or its largest row id) through a read-only connection of its own; false when the file
// cannot be read so. Any thread.
bool glyphRowIdsRunOut(const std::string& path);
