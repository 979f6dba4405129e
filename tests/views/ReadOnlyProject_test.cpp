// A project file the user may read but not write, in a folder they may write: it loads
// and renders, Analyze says it cannot be written, and opening it leaves nothing behind
// that would stop it being written once the user allows that. Run as a user who is not
// root, since root may write any file: as root the tests become the user nobody.
#include "AnalyzeView.h"
#include "AppScreen.h"
#include "DamagedProjects.h"
#include "DialogTestBackend.h"
#include "EditView.h"
#include "MainView.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "RenderTestSupport.h"
#include "SqliteStatement.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ThreadContext.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace rendertest;

// Fifty glyph rows, as a run stores them.
const char* const fiftyGlyphRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
    "INSERT INTO tarsino_data(r, g, b, tex, fontSize) SELECT 1, 0.5, 0, 'x', 0.1 FROM n";

// Checks in the child, which reports on its standard error and by its exit status.
struct Findings {
    int count = 0;
    void check(bool ok, const std::string& what) {
        if (ok) return;
        ++count;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
    void nothingBeside(const std::string& file) {
        for (const char* side : {"-wal", "-shm", "-journal"})
            check(!fs::exists(file + side), "nothing is left beside " + file + ": " + side);
    }
};

// The user the scenarios run as: nobody when the tests run as root, else the user who
// runs them.
std::optional<passwd> ordinaryUser() {
    const passwd* user = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    if (!user) return std::nullopt;
    return *user;
}

// While it lives, a process started as root runs as the user; it keeps root as its saved
// identity only to become root again at the end, so that its temporary folder, with the
// files the user made in it, can be removed. The real identity is the user's, which is
// the one the system's access checks use.
class AsUser {
public:
    explicit AsUser(const passwd& user) : wasRoot_(::geteuid() == 0) {
        if (!wasRoot_) return;
        ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(user.pw_gid, user.pw_gid, 0) == 0 &&
              ::setresuid(user.pw_uid, user.pw_uid, 0) == 0;
    }
    ~AsUser() {
        if (wasRoot_ && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)) std::perror("back to root");
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool ok() const { return ok_; }

private:
    bool wasRoot_;
    bool ok_ = true;
};

// One frame of a screen as the main loop runs it.
void frame(UIViewBase& view) {
    enableAlphaBlending();
    ofSetColor(255);
    clear(0, 255);
    view.draw();
}

// A project of one glyph whose source and font sit beside it. Made before the child
// becomes the user; the folder belongs to the user, who may make SQLite's files in it.
std::string writeProject(const std::string& folder, const std::string& name, const passwd& user,
                         bool rollbackJournal = false) {
    const std::string file = folder + "/" + name;
    const std::string picture = folder + "/coffee.png";
    const std::string font = folder + "/DejaVuSans.ttf";
    if (!fs::exists(picture)) fs::copy_file(testPicture("coffee.png"), picture);
    if (!fs::exists(font)) fs::copy_file(dejaVuFont("DejaVuSans.ttf"), font);
    ProjectSettings settings;
    settings.srcImageName = picture;
    settings.fontName = {font};
    settings.srcWidth = 100;
    settings.srcHeight = 50;
    settings.charList = u"x";
    ProjectDatabase db;
    db.open(file);
    db.saveInfo(settings);
    db.insert(blockGlyph(0.2f, 0.1f, 0.8f, 0.4f, {250, 120, 0}));
    if (rollbackJournal) {
        std::unique_ptr<sqlitepp::SqliteStatement>(db.getConnection().createStatement("PRAGMA journal_mode=DELETE"))
            ->execute();
    }
    db.close();
    ::chmod(picture.c_str(), 0444);
    ::chmod(font.c_str(), 0444);
    ::chown(folder.c_str(), user.pw_uid, user.pw_gid);
    ::chmod(folder.c_str(), 0755);
    return file;
}

// Readable and not writable by anyone but root; owned by root when made as root.
std::string writeReadOnlyProject(const std::string& folder, const std::string& name, const passwd& user,
                                 bool rollbackJournal = false) {
    const std::string file = writeProject(folder, name, user, rollbackJournal);
    ::chmod(file.c_str(), 0444);
    return file;
}

// The screens of the program, wired as the application wires them.
struct Screens {
    ProjectSettings settings;
    ProjectDatabase database;
    ofxTrueTypeFontUL2 font;
    MainView mainView;
    EditView editView;
    RenderView renderView;
    AnalyzeView analyzeView;

    Screens() {
        mainView.settings = editView.settings = renderView.settings = analyzeView.engine.settings = &settings;
        mainView.database = editView.database = renderView.database = analyzeView.engine.database = &database;
        editView.analysisFont = renderView.analysisFont = analyzeView.engine.font = &font;
        analyzeView.editView = &editView;
        notifyMouseButton(0, false);
        notifyMouseMoved(-100, -100);
    }
    ~Screens() { analyzeView.shutdown(); }

    // "Load Project" with the file chosen; what the user was told after the choice.
    std::string load(const std::string& path) {
        ScriptedDialogs dialogs;
        dialogs.answer(DialogReply::chosenPath(path));
        mainView.result = RESULT_NONE;
        mainView.loadButton.fired = true;
        frame(mainView);
        return dialogs.asked().size() > 1 ? toNarrow(dialogs.asked()[1].text) : "";
    }
    // "Analyze" in the editor, filled from the loaded settings; what the user was told.
    std::string analyze() {
        ScriptedDialogs dialogs;
        editView.loadFromSettings();
        editView.result = RESULT_NONE;
        editView.analyzeButton.fired = true;
        frame(editView);
        return dialogs.asked().empty() ? "" : toNarrow(dialogs.asked()[0].text);
    }
};

using Scenario = std::function<void(Findings&, const std::string& folder, Screens&, const std::function<bool()>& becomeUser)>;

// Runs a scenario in a child process: it makes its files in a fresh folder, then becomes
// the user. The child runs the test again from the start in a fresh process, so it opens
// its own connection to the X server instead of sharing this process's; the worker's
// hidden window is made before the child becomes the user, who may not read the X
// server's cookie.
int runAsUser(const passwd& user, const Scenario& scenario) {
    GLFWwindow* window = hiddenProgramWindow();
    if (!window) return std::fprintf(stderr, "no window\n"), 1;
    glfwMakeContextCurrent(window);
    if (!createThreadWindow(false)) return std::fprintf(stderr, "no worker window\n"), 1;
    Findings f;
    TempDir dir;
    {
        std::optional<AsUser> as;
        Screens screens;
        scenario(f, dir.path(), screens, [&] {
            as.emplace(user);
            f.check(as->ok(), std::string("becomes ") + user.pw_name);
            return as->ok();
        });
        screens.analyzeView.shutdown();
        screens.database.close();
    }
    return f.count;
}

void expectScenarioPasses(const Scenario& scenario) {
    const std::optional<passwd> user = ordinaryUser();
    if (!user) GTEST_SKIP() << "there is no user nobody";
    if (::geteuid() == 0 && !userReachesTempFolders(*user))
        GTEST_SKIP() << "the user nobody cannot reach the temporary folder " << fs::temp_directory_path()
                     << ": it must let others search it, as /tmp does";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitChildProcess(runAsUser(*user, scenario) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ReadOnlyProject, LoadsRendersAndRefusesAnalyzeForAUserWhoCannotWriteIt) {
    expectScenarioPasses([](Findings& f, const std::string& folder, Screens& s, const std::function<bool()>& becomeUser) {
        const passwd user = *ordinaryUser();
        const std::string file = writeReadOnlyProject(folder, "art.osproj", user);
        const std::string journalFile = writeReadOnlyProject(folder, "journal.osproj", user, true);
        // A change another program left half-made, which SQLite may not undo here.
        const std::string stopped = folder + "/stopped.osproj";
        damaged::writeProject(stopped);
        damaged::killWriterMidUpdate(stopped);
        ::chmod(stopped.c_str(), 0444);
        const std::string before = readBytes(file);
        const std::string stoppedBefore = readBytes(stopped), journalBefore = readBytes(stopped + "-journal");
        if (!becomeUser()) return;
        f.check(::access(file.c_str(), W_OK) != 0, "the project file is not writable by the user");

        // Load, in either journal mode: read-only, and nothing made beside the file.
        for (const std::string& path : {journalFile, file}) {
            const std::string told = s.load(path);
            f.check(told.empty(), "the load asks only for the file: " + told);
            f.check(s.mainView.result == RESULT_LOAD_PROJECT, "the project loads: " + path);
            f.check(s.database.isOpen() && s.database.isReadOnly(), "it is open, for reading only: " + path);
            f.check(s.settings.AnalyzedCount.load() == 1, "its glyph is counted: " + path);
            s.database.close();
            f.nothingBeside(path);
        }
        s.load(file);
        s.editView.loadFromSettings();

        // Render: its files go beside the project, into the folder the user may write.
        {
            ScriptedDialogs dialogs;
            s.renderView.prepare();
            frame(s.renderView);
            s.renderView.widthNumber.setValue(100);
            frame(s.renderView);
            s.renderView.renderButton.fired = true;
            testing::internal::CaptureStdout();
            frame(s.renderView);
            for (int i = 0; i < 2000 && s.renderView.rendering == 1; ++i) frame(s.renderView);
            testing::internal::GetCapturedStdout();
            f.check(s.renderView.rendering == 0, "the render ends");
            f.check(dialogs.asked().size() == 1 && dialogs.asked()[0].text == u"Complete!",
                    "the render completes: " + (dialogs.asked().empty() ? "" : toNarrow(dialogs.asked()[0].text)));
            const ofPixels picture = loadPng(file + ".files/final.png");
            int orange = 0;
            for (int y = 0; y < static_cast<int>(picture.getHeight()); ++y)
                for (int x = 0; x < static_cast<int>(picture.getWidth()); ++x)
                    orange += near(pixel(picture, x, y), {250, 120, 0}, 2);
            f.check(orange > 100, "the glyph is drawn into final.png (" + std::to_string(orange) + " pixels)");
        }

        // Analyze: told at once, nothing copied, nothing started.
        {
            ScriptedDialogs dialogs;
            s.editView.result = RESULT_NONE;
            s.editView.analyzeButton.fired = true;
            frame(s.editView);
            const std::string told = dialogs.asked().empty() ? "" : toNarrow(dialogs.asked()[0].text);
            f.check(dialogs.asked().size() == 1 && dialogs.asked()[0].kind == DialogKind::Alert &&
                        dialogs.asked()[0].title == u"Analyze",
                    "one alert: " + told);
            f.check(told.rfind("\"" + file + "\" cannot be written (the file is read-only)", 0) == 0,
                    "it says why: " + told);
            f.check(s.editView.result == RESULT_NONE, "no analysis starts");
            f.check(!fs::exists(file + ".files/assets"), "no input is copied");
        }
        s.database.close();
        f.check(readBytes(file) == before, "the project file is unchanged");
        f.nothingBeside(file);

        // The half-made change cannot be undone in a file that cannot be written: said,
        // and file and journal stay as they are.
        const std::string told = s.load(stopped);
        f.check(told.rfind("\"" + stopped + "\" was left half-changed by a program that stopped", 0) == 0,
                "the stopped change is named: " + told);
        f.check(told.find("Allow writing to them, or copy the file together with \"" + stopped + "-journal\"") !=
                    std::string::npos,
                "it says what to do: " + told);
        f.check(s.mainView.result == RESULT_NONE && !s.database.isOpen(), "nothing is loaded");
        f.check(readBytes(stopped) == stoppedBefore && readBytes(stopped + "-journal") == journalBefore,
                "file and journal are unchanged");
    });
}

// A read-only project opened and closed leaves no working file beside it: once the user
// makes it writable, it loads for writing and an analysis stores new glyphs. Working
// files that cannot be written (as an older version left them, or another user) are
// named when Analyze needs them.
TEST(ReadOnlyProject, OpeningItForReadingLeavesNothingThatStopsALaterWrite) {
    expectScenarioPasses([](Findings& f, const std::string& folder, Screens& s, const std::function<bool()>& becomeUser) {
        const passwd user = *ordinaryUser();
        const std::string file = writeReadOnlyProject(folder, "art.osproj", user);
        const std::string left = writeReadOnlyProject(folder, "left.osproj", user);
        // As a run that stopped leaves it: glyphs in the log, which SQLite reads through
        // an index (-shm) it makes beside the file.
        const std::string logged = folder + "/logged.osproj", shared = folder + "/shared.osproj";
        for (const std::string& path : {logged, shared}) {
            damaged::leaveChangeInLog(writeProject(folder, "whole.osproj", user), path, fiftyGlyphRows);
            fs::remove(folder + "/whole.osproj");
            ::chmod(path.c_str(), 0444);
        }
        for (const std::string& path : {file, left, logged, logged + "-wal"})
            ::chown(path.c_str(), user.pw_uid, user.pw_gid);
        if (!becomeUser()) return;

        const struct {
            std::string path;
            int glyphs;
        } projects[] = {{file, 1}, {logged, 51}};
        for (const auto& p : projects) {
            // Opened for reading, then closed: nothing made beside it.
            const bool hadLog = fs::exists(p.path + "-wal");
            std::string told = s.load(p.path);
            f.check(told.empty() && s.database.isReadOnly(), "it opens for reading only: " + p.path + ": " + told);
            f.check(s.settings.AnalyzedCount.load() == p.glyphs,
                    "every glyph is there: " + std::to_string(s.settings.AnalyzedCount.load()));
            s.database.close();
            f.check(!fs::exists(p.path + "-shm") && !fs::exists(p.path + "-journal"),
                    "nothing is made beside " + p.path);
            f.check(fs::exists(p.path + "-wal") == hadLog, "the log stays as it was: " + p.path);

            // Made writable: it loads for writing, and an analysis stores new glyphs.
            ::chmod(p.path.c_str(), 0644);
            told = s.load(p.path);
            f.check(told.empty() && s.database.isOpen() && !s.database.isReadOnly(), "it opens for writing: " + told);
            told = s.analyze();
            f.check(told.empty() && s.editView.result == RESULT_ANALYZE, "Analyze starts: " + told);
            s.analyzeView.start();
            for (int i = 0; i < 300 && s.settings.AnalyzedCount.load() < p.glyphs + 40; ++i) frame(s.analyzeView);
            s.analyzeView.shutdown();
            s.database.close();
            s.load(p.path);
            f.check(s.settings.AnalyzedCount.load() > p.glyphs,
                    "new glyphs are stored: " + std::to_string(s.settings.AnalyzedCount.load()));
            s.database.close();
        }
        // An index that another connection came to use while the project was open stays.
        s.load(shared);
        f.check(s.database.isReadOnly() && fs::exists(shared + "-shm"), "it reads the log through an index");
        sqlite3* other = nullptr;
        sqlite3_open_v2(shared.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
        const auto glyphsSeen = [other] {
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(other, "SELECT count(*) FROM tarsino_data", -1, &raw, nullptr);
            const int glyphs = sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
            sqlite3_finalize(raw);
            return glyphs;
        };
        f.check(glyphsSeen() == 51, "another connection reads it");
        s.database.close();
        f.check(fs::exists(shared + "-shm") && glyphsSeen() == 51, "the index it uses stays");
        sqlite3_close_v2(other);
        std::string told;

        // Opened for reading as SQLite alone opens it, which leaves its -wal and -shm
        // files read-only beside it; then the file is made writable.
        {
            sqlite3* db = nullptr;
            sqlite3_open_v2(left.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_exec(db, "SELECT count(*) FROM tarsino_data", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
        f.check(fs::exists(left + "-wal") && ::access((left + "-wal").c_str(), W_OK) != 0,
                "SQLite alone leaves a read-only -wal");
        ::chmod(left.c_str(), 0644);
        const std::string before = readBytes(left);
        told = s.load(left);
        f.check(told.empty() && s.database.isReadOnly(), "it loads, for reading only: " + told);
        told = s.analyze();
        const bool namesOne = [&] {
            for (const char* side : {"-wal", "-shm"}) {
                if (told.rfind("\"" + left + "\" cannot be written: SQLite's working file \"" + left + side +
                                   "\" beside it is read-only",
                               0) == 0)
                    return ::access((left + side).c_str(), W_OK) != 0;
            }
            return false;
        }();
        f.check(namesOne, "Analyze names a working file that cannot be written: " + told);
        f.check(s.editView.result == RESULT_NONE, "no analysis starts");
        s.database.close();
        f.check(readBytes(left) == before, "the project file is unchanged");
    });
}

// A project the user cannot store anything in, behind a link or with its glyphs in a
// log that SQLite cannot read there, is refused with words naming what stops it, and
// the user's files stay as they were.
TEST(ReadOnlyProject, WhatStopsAProjectFromOpeningIsNamed) {
    expectScenarioPasses([](Findings& f, const std::string& folder, Screens& s, const std::function<bool()>& becomeUser) {
        const passwd user = *ordinaryUser();
        const std::string locked = folder + "/locked", links = folder + "/links";
        for (const std::string& sub : {locked, links}) {
            fs::create_directory(sub);
            ::chown(sub.c_str(), user.pw_uid, user.pw_gid);
        }
        // Glyphs in a log beside a project whose folder the user cannot write, and no index.
        const std::string logged = locked + "/art.osproj";
        damaged::leaveChangeInLog(writeProject(folder, "whole.osproj", user), logged, fiftyGlyphRows);
        const std::string toLogged = folder + "/logged-link.osproj";
        fs::create_symlink(logged, toLogged);
        // A link in a folder the user cannot write, to a project in one they can.
        const std::string project = writeProject(folder, "art.osproj", user);
        const std::string lockedLink = links + "/art.osproj";
        fs::create_symlink(project, lockedLink);
        for (const std::string& sub : {locked, links}) ::chmod(sub.c_str(), 0555);

        const std::string logStops = "\" has changes in SQLite's working file \"" + logged +
                                     "-wal\" beside it that SQLite can read only where it may make its index \"" +
                                     logged + "-shm\" beside it, and that folder cannot be written.";
        const std::string copyWithLog = "copy the file together with \"" + logged + "-wal\" to a folder you can write to";
        const struct {
            const char* name;
            std::string path, target, starts, contains;
        } cases[] = {
            {"glyphs in a log, through a link", toLogged, logged, "\"" + toLogged + logStops, copyWithLog},
            {"glyphs in a log, by its own path", logged, logged, "\"" + logged + logStops, copyWithLog},
            {"a link in a folder that cannot be written", lockedLink, project,
             "\"" + lockedLink + "\" is a link in a folder that cannot be written.",
             "open it at \"" + project + "\" instead"},
        };
        std::string before[std::size(cases)][2];
        for (size_t i = 0; i < std::size(cases); ++i)
            before[i][0] = readBytes(cases[i].target), before[i][1] = readBytes(cases[i].target + "-wal");
        if (!becomeUser()) return;

        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const std::string told = s.load(c.path);
            f.check(told.rfind(c.starts, 0) == 0, std::string(c.name) + ": it says what stops it: " + told);
            f.check(told.find(c.contains) != std::string::npos, std::string(c.name) + ": and what to do: " + told);
            f.check(s.mainView.result == RESULT_NONE && !s.database.isOpen(), std::string(c.name) + ": nothing loads");
            f.check(readBytes(c.target) == before[i][0] && readBytes(c.target + "-wal") == before[i][1] &&
                        !fs::exists(c.target + "-shm"),
                    std::string(c.name) + ": the files are as they were");
        }
        for (const std::string& sub : {locked, links}) ::chmod(sub.c_str(), 0755);
    });
}

}  // namespace
