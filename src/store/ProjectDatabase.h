// The project file: its two tables, the glyph inserts, the settings row and the
// paged drawing of stored glyphs.
#pragma once

#include "AnalysisStatistics.h"
#include "PlacementRecord.h"
#include "ProjectFileCheck.h"
#include "ProjectSettings.h"
#include "SqliteConnection.h"
#include "SqliteStatement.h"

#include <cassert>
#include <string>
#include <vector>

class ofFbo;
class ofxTrueTypeFontUL2;

// One project database, shared by the main thread, the analysis worker and the database
// writer through plain pointers; one connection in SQLite's serialized mode serves all
// three. Every operation passes on the wrapper's exceptions (sqlitepp::SqliteException);
// statements and cursors made for one use are deleted on every path.
class ProjectDatabase {
public:
    ProjectDatabase() = default;
    // Releases both inserts, then closes the connection. Never throws.
    virtual ~ProjectDatabase();
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    // Closes what is open, then opens (creating if missing) the file at
    // ofToDataPath(path), switches it to write-ahead logging (unless it can only be read),
    // creates the tables if missing and compiles both inserts. A file that checkFile finds is no project (or
    // cannot be written) is refused before anything touches it: ProjectFileRefused. A
    // change that a stopped program left half-made (a hot rollback journal) is first
    // undone by SQLite, where the file and its folder can be written, and the file looked
    // at again. A project that cannot be written opens read-only, and leaves no file
    // beside it once closed.
    // Otherwise throws ConnectionException (cannot open) or QueryException; then the
    // inserts not yet compiled stay null. Main thread, no run active.
    void open(std::string path);
    // Releases both inserts and closes the connection; path stays. Main thread, no run.
    void close();
    // Whether the last open succeeded and nothing closed it since.
    bool isOpen() const { return insertStatement != nullptr && batchInsertStatement != nullptr; }
    // Whether the open file cannot be written (SQLite opened it read-only): it can be
    // loaded and rendered, but no glyph or settings row can be stored. Main thread.
    bool isReadOnly() const;
    // For a project that opened read-only: plain words naming the file, why nothing can
    // be stored in it and what the user can do. Main thread.
    std::string whyReadOnly() const;

    // Fills the settings from the first settings row (fields stay when there is none),
    // rebuilds fontName and sets AnalyzedCount to the number of glyph rows. Returns true.
    // Main thread.
    bool loadInfo(ProjectSettings& info);
    bool loadInfo(ProjectSettings* info) { assert(info); return loadInfo(*info); }
    // Replaces the settings row in one transaction: a failure keeps the previous row.
    // Returns true. Main thread before a run, or the worker at its end; never while the
    // writer inserts (the transaction belongs to the shared connection).
    bool saveInfo(const ProjectSettings& info);
    bool saveInfo(const ProjectSettings* info) { assert(info); return saveInfo(*info); }

    // Stores one glyph row. Returns true. Writer thread.
    bool insert(const PlacementRecord& record);
    bool insert(const PlacementRecord* record) { assert(record); return insert(*record); }
    // Stores exactly 30 rows, in list order, with one statement; fewer than 30 returns
    // false and stores nothing (more than 30 throws QueryException 25). Writer thread.
    bool insertBatch(const std::vector<PlacementRecord*>& records);

    // The same, and in the same transaction the statistics that hold once the rows are
    // stored into the settings row (only those four columns; a file without a settings
    // row keeps none). Both go in or neither. Waiting for another program's lock happens
    // before the transaction, with the connection free for the other threads; during
    // it no other thread's statement runs. Writer thread.
    bool insert(const PlacementRecord& record, const AnalysisStatistics& after);
    bool insertBatch(const std::vector<PlacementRecord*>& records, const AnalysisStatistics& after);

    // Draws one page of at most 5000 stored glyphs, starting at firstRow of the rows
    // that pass the filters, into the allocated target with the calling thread's
    // context; returns firstRow + rows drawn, or -1 when the page held no row. Colour
    // off draws white; scale < 1 stands for the target's width; minFontSize > 0 keeps
    // rows with a larger fontSize, maxColorRange > 0 rows with a smaller colRange.
    // Matrices and the target are given back also when it throws. Calls never overlap.
    int drawFetch(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                  int offsetY, int firstRow, float minFontSize, int maxColorRange);
    int drawFetch(const ofxTrueTypeFontUL2* font, ofFbo* target, bool colorOn, int scale, int offsetX,
                  int offsetY, int firstRow, float minFontSize, int maxColorRange) {
        assert(font && target);
        return drawFetch(*font, *target, colorOn, scale, offsetX, offsetY, firstRow, minFontSize, maxColorRange);
    }
    // Draws every page from the first row; returns the number of rows drawn.
    int drawAll(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                int offsetY, float minFontSize, int maxColorRange);
    int drawAll(const ofxTrueTypeFontUL2* font, ofFbo* target, bool colorOn, int scale, int offsetX,
                int offsetY, float minFontSize, int maxColorRange) {
        assert(font && target);
        return drawAll(*font, *target, colorOn, scale, offsetX, offsetY, minFontSize, maxColorRange);
    }
    // The paged query with its filters, as the drawing compiles it.
    static std::string drawQuery(float minFontSize, int maxColorRange);

    // What the file at ofToDataPath(path) is: a project (both tables with their
    // columns), an empty file or database, missing, a project whose stopped change
    // SQLite must undo, or something open() must not touch. Reads the file only, and
    // leaves no file beside it (an -shm index that SQLite makes to read a -wal log that
    // lacks one is removed again), so the file stays byte for byte as it was. Any thread.
    static ProjectFileCheck checkFile(const std::string& path);

    // The connection, for the store's own callers and tests. Valid while this lives.
    sqlitepp::SqliteConnection& getConnection() { return connection; }
    // The path given to the last open, before data-folder resolution.
    const std::string& getPath() const { return path; }

    // Characters drawn by the last drawFetch or drawAll (UTF-16 code units).
    int drawnCharCount = 0;
    // Leave out the glyphs that cannot touch the target (the same pixels, less work).
    // Off draws every glyph; tests and benchmarks compare the two.
    bool cullOutsideTarget = true;

private:
    void releaseInserts();
    void writeStatistics(const AnalysisStatistics& after);
    int drawPages(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                  int offsetY, int firstRow, float minFontSize, int maxColorRange, bool allPages);

    sqlitepp::SqliteConnection connection;
    sqlitepp::SqliteStatement* insertStatement = nullptr;
    sqlitepp::SqliteStatement* batchInsertStatement = nullptr;
    sqlitepp::SqliteStatement* statisticsStatement = nullptr;  // the four columns each store updates
    std::string path;
    ProjectFileCheck fileCheck;  // the look at the open file, for why it is read-only
    std::string indexToRemove;   // the file whose -shm a read-only open may make, to remove at close
};
