// A project file the user may read but not write, in a folder they may write: it loads
// and renders, and Analyze says it cannot be written. Run as a user who is not root, since
// root may write any file.
#include "AppScreen.h"
#include "DialogTestBackend.h"
#include "EditView.h"
#include "MainView.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "RenderTestSupport.h"
#include "SqliteStatement.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace rendertest;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks in the child, which reports on its standard error and by its exit status.
struct Findings {
    int count = 0;
    void check(bool ok, const std::string& what) {
        if (ok) return;
        ++count;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
};

// One frame of a screen as the main loop runs it.
void frame(UIViewBase& view) {
    enableAlphaBlending();
    ofSetColor(255);
    clear(0, 255);
    view.draw();
}

// A project of one glyph, written as root, then left readable and not writable by anyone
// but root; the folder belongs to the user, who may make SQLite's files beside it.
std::string writeReadOnlyProject(const std::string& folder, const passwd& user, bool rollbackJournal) {
    const std::string file = folder + (rollbackJournal ? "/journal.osproj" : "/art.osproj");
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
    ::chmod(file.c_str(), 0444);
    ::chmod(picture.c_str(), 0444);
    ::chmod(font.c_str(), 0444);
    ::chown(folder.c_str(), user.pw_uid, user.pw_gid);
    ::chmod(folder.c_str(), 0755);
    return file;
}

// The whole scenario, in the child: the files and the screens are made as root (the X
// server's cookie is root's), then the child becomes the user for good.
int loadRenderAndAnalyzeAs(const passwd& user) {
    Findings f;
    GLFWwindow* window = hiddenProgramWindow();
    if (!window) return std::fprintf(stderr, "no window\n"), 1;
    glfwMakeContextCurrent(window);
    TempDir dir;
    const std::string file = writeReadOnlyProject(dir.path(), user, false);
    const std::string journalFile = writeReadOnlyProject(dir.path(), user, true);
    const std::string before = readBytes(file);

    ProjectSettings settings;
    ProjectDatabase database;
    ofxTrueTypeFontUL2 font;
    MainView mainView;
    EditView editView;
    RenderView renderView;
    mainView.settings = editView.settings = renderView.settings = &settings;
    mainView.database = editView.database = renderView.database = &database;
    editView.analysisFont = renderView.analysisFont = &font;
    notifyMouseButton(0, false);
    notifyMouseMoved(-100, -100);

    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0 ||
        ::setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0) {
        return std::fprintf(stderr, "cannot become %s\n", user.pw_name), 1;
    }
    f.check(::access(file.c_str(), W_OK) != 0, "the project file is not writable by the user");

    // Load, in either journal mode.
    for (const std::string& path : {journalFile, file}) {
        ScriptedDialogs dialogs;
        dialogs.answer(DialogReply::chosenPath(path));
        mainView.result = RESULT_NONE;
        mainView.loadButton.fired = true;
        frame(mainView);
        f.check(dialogs.asked().size() == 1, "the load asks only for the file: " +
                                                 (dialogs.asked().size() > 1 ? toNarrow(dialogs.asked()[1].text) : ""));
        f.check(mainView.result == RESULT_LOAD_PROJECT, "the project loads: " + path);
        f.check(database.isOpen() && database.isReadOnly(), "it is open, for reading only: " + path);
        f.check(settings.AnalyzedCount.load() == 1, "its glyph is counted: " + path);
    }
    editView.loadFromSettings();

    // Render: its files go beside the project, into the folder the user may write.
    {
        ScriptedDialogs dialogs;
        renderView.prepare();
        frame(renderView);
        renderView.widthNumber.setValue(100);
        frame(renderView);
        renderView.renderButton.fired = true;
        testing::internal::CaptureStdout();
        frame(renderView);
        for (int i = 0; i < 2000 && renderView.rendering == 1; ++i) frame(renderView);
        testing::internal::GetCapturedStdout();
        f.check(renderView.rendering == 0, "the render ends");
        f.check(dialogs.asked().size() == 1 && dialogs.asked()[0].text == u"Complete!",
                "the render completes: " + (dialogs.asked().empty() ? "" : toNarrow(dialogs.asked()[0].text)));
        const ofPixels picture = loadPng(file + ".files/final.png");
        int orange = 0;
        for (int y = 0; y < static_cast<int>(picture.getHeight()); ++y)
            for (int x = 0; x < static_cast<int>(picture.getWidth()); ++x) orange += near(pixel(picture, x, y), {250, 120, 0}, 2);
        f.check(orange > 100, "the glyph is drawn into final.png (" + std::to_string(orange) + " pixels)");
    }

    // Analyze: told at once, nothing copied, nothing started.
    {
        ScriptedDialogs dialogs;
        editView.result = RESULT_NONE;
        editView.analyzeButton.fired = true;
        frame(editView);
        const std::string told = dialogs.asked().empty() ? "" : toNarrow(dialogs.asked()[0].text);
        f.check(dialogs.asked().size() == 1 && dialogs.asked()[0].kind == DialogKind::Alert &&
                    dialogs.asked()[0].title == u"Analyze",
                "one alert: " + told);
        f.check(told.rfind("\"" + file + "\" cannot be written (the file is read-only)", 0) == 0, "it says why: " + told);
        f.check(editView.result == RESULT_NONE, "no analysis starts");
        f.check(!fs::exists(file + ".files/assets"), "no input is copied");
    }
    f.check(readBytes(file) == before, "the project file is unchanged");
    database.close();
    return f.count;
}

TEST(ReadOnlyProject, LoadsRendersAndRefusesAnalyzeForAUserWhoCannotWriteIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the files and then become the user nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "there is no user nobody";
    const passwd user = *nobody;
    // The child runs this test again from the start in a fresh process, so it opens its
    // own connection to the X server instead of sharing this process's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(loadRenderAndAnalyzeAs(user) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
