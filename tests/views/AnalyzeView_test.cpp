// Tests of the analysis screen: its picture, the lock step with a real worker, Stop, runs
// that end by themselves, store failures and the shut-down.
#include "AnalyzeView.h"
#include "DialogTestBackend.h"
#include "Dialogs.h"
#include "EditView.h"
#include "EngineTestSupport.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "ScreenTest.h"
#include "SqliteException.h"
#include "StatisticsText.h"
#include "StoreFaults.h"
#include "Rgb.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ThreadContext.h"
#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofPixels.h"
#include "ofUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using enginetest::countRows;

// Pixels inside the rectangle that pass the test.
int countIn(const ofPixels& px, int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(pixel(px, x, y));
    return n;
}

class AnalyzeViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        // The worker's hidden window, beside the program's; made once, it stays.
        ASSERT_TRUE(createThreadWindow(false));

        source = enginetest::writeTwoColourPicture(dir, "source.png", 200, 100, Rgb{220, 40, 40}, Rgb{40, 40, 220});
        db.open(dir.file("test.osproj"));
        settings.path = dir.file("test.osproj");
        settings.srcImageName = source;
        settings.srcWidth = 200;
        settings.srcHeight = 100;
        settings.wordCount = 0;  // characters only

        editView = std::make_unique<EditView>();
        editView->settings = &settings;
        editView->database = &db;
        editView->analysisFont = &analysisFont();
        ASSERT_TRUE(editView->previewFont.loadFont(dejaVuFont("DejaVuSans.ttf"), 16));

        view = std::make_unique<AnalyzeView>();
        view->engine.font = &analysisFont();
        view->engine.settings = &settings;
        view->engine.database = &db;
        view->engine.setSeed(7);
        view->editView = editView.get();
    }

    void TearDown() override {
        // A failed assertion must not leave a run behind that uses the project.
        if (view) view->shutdown();
        view.reset();
        editView.reset();
    }

    // One frame of the screen as the window shows it: cleared to black, then drawn.
    ofPixels frame() {
        return drawnFrame([&] { view->draw(); }, 1280, 800, false);
    }

    // Frames until the condition holds; false when it did not within the bound.
    bool framesUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }

    // A press and a release on the Stop button, one frame each.
    void clickStop() {
        notifyMouseMoved(1075, 722);
        notifyMouseButton(0, true);
        frame();
        notifyMouseButton(0, false);
        frame();
        notifyMouseMoved(-1000, -1000);
    }

    // Rows stored beyond the first 30, so the screen has drawn some.
    bool rowsArrived() const { return view->lastRecord > 0; }

    void expectEnded() {
        EXPECT_FALSE(view->isAnalyzing());
        EXPECT_FALSE(view->engine.running.load());
        EXPECT_FALSE(view->holdingLock);
        EXPECT_FALSE(view->progressFbo.isAllocated());
    }

    TempDir dir;
    std::string source;
    ProjectDatabase db;
    ProjectSettings settings;
    std::unique_ptr<EditView> editView;
    std::unique_ptr<AnalyzeView> view;
};

TEST(AnalyzeViewLayout, PictureFitsTheWindowInThePaletteProportions) {
    struct Case {
        uint64_t srcW, srcH;
        bool ok;
        int w, h;
    };
    const Case cases[] = {
        {1920, 1080, true, 1280, 720}, {3000, 2000, true, 1200, 800}, {2000, 3000, true, 533, 800},
        {1280, 800, true, 1280, 800},  {1000, 1000, true, 800, 800},  {640, 400, true, 1280, 800},
        {1, 1000000000000ull, true, 1, 800},  // too thin for a pixel: kept visible
        {0, 400, false, 0, 0},         {400, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(AnalyzeView::pictureSize(c.srcW, c.srcH, 1280, 800, w, h), c.ok) << c.srcW << " x " << c.srcH;
        if (!c.ok) continue;
        EXPECT_EQ(w, c.w) << c.srcW << " x " << c.srcH;
        EXPECT_EQ(h, c.h) << c.srcW << " x " << c.srcH;
    }
}

TEST_F(AnalyzeViewTest, StartClearsToTheBackgroundAndDrawsEveryStoredGlyph) {
    settings.srcWidth = 400;
    settings.srcHeight = 200;  // 1280 x 640
    settings.BackGroundColor = RgbaColor(0, 0, 90);
    // Three large red "W"s across the middle of the picture.
    PlacementRecord record;
    record.tex = u"W";
    record.r = 1;
    for (int i = 0; i < 3; ++i) {
        for (float& v : record.m) v = 0;
        record.m[0] = record.m[5] = 0.0003f;
        record.m[10] = record.m[15] = 1;
        record.m[12] = 0.05f + 0.3f * i;
        record.m[13] = 0.3f;
        db.insert(record);
    }

    view->start();
    ASSERT_TRUE(view->isAnalyzing());
    EXPECT_EQ(view->lastRecord, 3);
    ASSERT_TRUE(view->progressFbo.isAllocated());
    EXPECT_EQ(view->progressFbo.width(), 1280);
    EXPECT_EQ(view->progressFbo.height(), 640);

    ofPixels px;
    ASSERT_TRUE(view->engine.lock());
    view->progressFbo.readPixels(px);
    view->engine.unlock();
    int red = 0, background = 0;
    for (int y = 0; y < 640; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const Rgb p = pixel(px, x, y);
            red += p.r > 200 && p.g < 40 && p.b < 40;
            background += p.r == 0 && p.g == 0 && p.b == 90;
        }
    }
    // Each glyph stands in its own third of the width.
    for (int i = 0; i < 3; ++i) {
        const int x0 = static_cast<int>((0.05f + 0.3f * i) * 1280);
        EXPECT_GT(countIn(px, x0, 0, x0 + 300, 640, [](Rgb p) { return p.r > 200 && p.b < 40; }), 2000) << i;
    }
    EXPECT_GT(red, 6000);
    EXPECT_GT(background, 1280 * 640 / 2);
    EXPECT_EQ(pixel(px, 0, 639).b, 90);
}

TEST_F(AnalyzeViewTest, PaletteWithoutASizeFollowsTheSource) {
    struct Case {
        uint64_t srcW, srcH;
        bool sourceThere;
        int w, h;
    };
    // The source is 200 x 100; without one the picture fills the window.
    const Case cases[] = {{0, 0, true, 1280, 640}, {400, 0, true, 1280, 640}, {0, 0, false, 1280, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcW) + " x " + std::to_string(c.srcH));
        settings.srcWidth = c.srcW;
        settings.srcHeight = c.srcH;
        settings.srcImageName = c.sourceThere ? source : dir.file("gone.png");
        view->start();
        ASSERT_TRUE(view->progressFbo.isAllocated());
        EXPECT_EQ(view->progressFbo.width(), c.w);
        EXPECT_EQ(view->progressFbo.height(), c.h);
        view->shutdown();
        expectEnded();
    }
}

TEST_F(AnalyzeViewTest, FramesFollowTheLockProtocolAndShowTheRun) {
    settings.charList = u"W";
    settings.srcWidth = 1000;  // a 1000 x 500 analysis shown as 800 x 800 at (240, 0)
    settings.srcHeight = 1000;
    settings.BackGroundColor = RgbaColor(0, 0, 255);
    view->start();
    ASSERT_TRUE(view->isAnalyzing());

    ofPixels px = frame();
    EXPECT_TRUE(view->holdingLock);
    EXPECT_GE(view->lastRecord, 0);  // a frame without new rows keeps the offset
    px = frame();  // the run has begun its steps: the current text is set
    EXPECT_GE(view->lastRecord, 0);
    ASSERT_EQ(view->engine.getCurrentText(), u"W");

    // The picture stands centred, nothing of it outside its columns.
    const auto blue = [](Rgb p) { return p.b > 200 && p.r < 60; };
    EXPECT_GT(countIn(px, 240, 0, 241, 800, blue), 0);
    EXPECT_GT(countIn(px, 1039, 0, 1040, 800, blue), 0);
    EXPECT_EQ(countIn(px, 239, 0, 240, 800, blue), 0);
    EXPECT_EQ(countIn(px, 1040, 0, 1041, 800, blue), 0);
    // White labels ending at x 150, green numbers from x 160, the current text at (50, 750).
    const auto white = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    const auto green = [](Rgb p) { return p.g > 150 && p.r < 80 && p.b < 80; };
    EXPECT_GT(countIn(px, 100, 30, 150, 55, white), 20);
    EXPECT_GT(countIn(px, 100, 70, 150, 95, white), 20);
    EXPECT_EQ(countIn(px, 151, 25, 240, 100, white), 0);
    EXPECT_GT(countIn(px, 160, 30, 240, 55, green), 10);
    EXPECT_GT(countIn(px, 160, 70, 240, 95, green), 10);
    EXPECT_EQ(countIn(px, 0, 25, 158, 100, green), 0);
    EXPECT_GT(countIn(px, 50, 730, 75, 751, white), 10);
    EXPECT_EQ(countIn(px, 0, 700, 48, 800, white), 0);

    // Rows arrive and are drawn, never more than the file holds.
    ASSERT_TRUE(framesUntil([&] { return rowsArrived(); }));
    EXPECT_GE(view->lastRecord, 30);
    EXPECT_LE(view->lastRecord, countRows(db, "tarsino_data"));

    // Between frames the screen holds the mutex: while glyphs flow, at most the step
    // already past its drawing can place one.
    EXPECT_TRUE(view->holdingLock);
    const uint64_t placedBefore = view->engine.placedCount();
    ofThread::sleep(400);
    EXPECT_LE(view->engine.placedCount(), placedBefore + 1);
    px = frame();
    const auto sourceColour = [](Rgb p) { return p.r > 150 || (p.b > 150 && p.r > 20); };
    EXPECT_GT(countIn(px, 240, 0, 1040, 800, sourceColour), 0);
    EXPECT_EQ(view->result, RESULT_NONE);
}

TEST_F(AnalyzeViewTest, StopCancelledGoesOnAndStopConfirmedStoresEverything) {
    ScriptedDialogs dialogs;
    dialogs.answer(DialogReply::cancelled()).answer(DialogReply::ok());
    view->start();
    ASSERT_TRUE(framesUntil([&] { return view->engine.placedCount() > 0; }));

    clickStop();
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Confirm);
    EXPECT_EQ(dialogs.asked()[0].text, u"Stop?");
    EXPECT_EQ(dialogs.asked()[0].title, u"Analyzer");
    EXPECT_EQ(view->result, RESULT_NONE);
    EXPECT_TRUE(view->isAnalyzing());
    EXPECT_TRUE(view->holdingLock);
    const uint64_t placedAtCancel = view->engine.placedCount();
    ASSERT_TRUE(framesUntil([&] { return view->engine.placedCount() > placedAtCancel && rowsArrived(); }));

    editView->charsField.setText(u"stale");
    clickStop();
    ASSERT_EQ(dialogs.asked().size(), 2u);
    ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }));
    expectEnded();
    // Every placed glyph is in the file, with the run's statistics in the settings row.
    EXPECT_EQ(countRows(db, "tarsino_data"), static_cast<int>(view->engine.placedCount()));
    EXPECT_EQ(countRows(db, "tarsino_info"), 1);
    ProjectSettings stored;
    db.loadInfo(stored);
    EXPECT_FLOAT_EQ(stored.AnalyzedRate.load(), settings.AnalyzedRate.load());
    EXPECT_GT(settings.AnalyzedCount.load(), 0);
    EXPECT_EQ(editView->charsField.getText(), settings.charList);
    EXPECT_EQ(dialogs.asked().size(), 2u);  // no alert after a clean stop

    // Opening the screen again starts a fresh run on top of the stored rows.
    view->result = RESULT_NONE;
    const int stored1 = countRows(db, "tarsino_data");
    view->start();
    EXPECT_EQ(view->lastRecord, stored1);
    EXPECT_TRUE(view->isAnalyzing());
}

TEST_F(AnalyzeViewTest, RunThatEndsByItselfIsReportedOnceAndGoesBack) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int passingStarts;  // before a thread start fails (the worker's, then the writer's); -1: none fails
        const char* says;
    };
    const Case cases[] = {
        {"unreadable source", [&] { settings.srcImageName = testPicture("truncated.jpg"); }, -1,
         "Cannot load the source image"},
        {"missing source", [&] { settings.srcImageName = dir.file("gone.png"); }, -1, "Cannot load the source image"},
        {"palette too large", [&] { settings.srcWidth = 4000000000ull; settings.srcHeight = 1000; }, -1, "too large"},
        {"no thread for the worker", [] {}, 0, "could not start"},
        {"no thread for the writer", [] {}, 1, "could not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.srcImageName = source;
        settings.srcWidth = 200;
        settings.srcHeight = 100;
        c.arrange();
        ScriptedDialogs dialogs;
        view->result = RESULT_NONE;
        std::optional<FailingThreadStarts> refused;
        if (c.passingStarts >= 0) refused.emplace(c.passingStarts, 1);
        view->start();
        ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }, 100));
        refused.reset();
        expectEnded();
        // The screen's alert comes first and once; the editor's refill may then ask for
        // the source again.
        ASSERT_GE(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Alert);
        EXPECT_EQ(dialogs.asked()[0].title, u"Analyzer");
        EXPECT_EQ(toNarrow(dialogs.asked()[0].text), view->engine.errorMessage());
        EXPECT_NE(toNarrow(dialogs.asked()[0].text).find(c.says), std::string::npos);
        int fromScreen = 0;
        for (const DialogRequest& asked : dialogs.asked()) fromScreen += asked.title == u"Analyzer";
        EXPECT_EQ(fromScreen, 1);
        EXPECT_EQ(countRows(db, "tarsino_data"), 0);
    }
}

// A picture that cannot be loaded is told as the picture's, whatever its name holds: a
// path with SQLite's words in it says nothing about the project file.
TEST_F(AnalyzeViewTest, APictureFailureIsThePicturesWhateverItsPathSays) {
    const struct {
        const char* name;
        bool mask;
        bool present;  // a copy of a damaged picture, else no file at all
    } cases[] = {
        {"malformed disk full.jpg", false, true},
        {"database or disk is full.png", false, false},
        {"out of memory, interrupted.jpg", false, true},
        {"database disk image is malformed.png", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = dir.file(c.name);
        if (c.present) std::filesystem::copy_file(testPicture("truncated.jpg"), picture);
        settings.srcImageName = c.mask ? source : picture;
        settings.maskImageName = c.mask ? picture : "";
        ScriptedDialogs dialogs;
        view->result = RESULT_NONE;
        view->start();
        ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }, 100));
        expectEnded();
        ASSERT_GE(dialogs.asked().size(), 1u);
        const std::string told = toNarrow(dialogs.asked()[0].text);
        EXPECT_EQ(told, view->engine.errorMessage());
        EXPECT_EQ(told.rfind(std::string(c.mask ? "Cannot load the mask image: " : "Cannot load the source image: ") +
                                 picture + " (",
                             0),
                  0u)
            << told;
        EXPECT_EQ(told.find("could not be used"), std::string::npos) << told;
        std::filesystem::remove(picture);
    }
}

TEST_F(AnalyzeViewTest, StoreFailureIsShownAndTheScreenGoesBackWithNothingHeld) {
    struct Case {
        const char* what;
        bool duringRun;
    };
    const Case cases[] = {{"before the run, in the first drawing", false}, {"while the run draws new rows", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        db.open(own.file("broken.osproj"));
        ScriptedDialogs dialogs;
        view->result = RESULT_NONE;
        const auto breakStore = [&] {
            ASSERT_EQ(sqlite3_exec(db.getConnection().handle(), "DROP TABLE tarsino_data", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        };
        if (!c.duringRun) breakStore();
        view->start();
        if (c.duringRun) {
            ASSERT_TRUE(view->isAnalyzing());
            frame();
            ASSERT_TRUE(view->holdingLock);
            breakStore();
        } else {
            EXPECT_FALSE(view->isAnalyzing());
        }
        ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }, 100));
        expectEnded();
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Alert);
        const std::string told = toNarrow(dialogs.asked()[0].text);
        EXPECT_NE(told.find("no such table"), std::string::npos) << told;
        // Before the run the store's own text reaches the screen; during it, the run's.
        if (!c.duringRun) {
            EXPECT_EQ(told.rfind("\"" + own.file("broken.osproj") + "\" could not be used: ", 0), 0u) << told;
        }
    }
}

// The writer cannot store any more (a full disk): the run ends by itself, the alert says
// so and how many glyphs are stored, and the statistics the run leaves count only those.
TEST_F(AnalyzeViewTest, AFileThatTakesNoMoreGlyphsEndsTheRunWithAPlainMessage) {
    enginetest::StoreFaults faults(db);
    faults.refuse(90, -1, SQLITE_FULL);
    ScriptedDialogs dialogs;
    view->start();
    ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }));
    expectEnded();
    ASSERT_GE(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Alert);
    EXPECT_EQ(dialogs.asked()[0].title, u"Analyzer");
    EXPECT_EQ(toNarrow(dialogs.asked()[0].text),
              "\"" + dir.file("test.osproj") + "\" could not be used: the disk is full.\n\n"
              "The project file could not be written (database or disk is full). 90 glyphs of this run are stored.");
    EXPECT_EQ(countRows(db, "tarsino_data"), 90);
    EXPECT_EQ(settings.AnalyzedCount.load(), 90);  // one letter each
    EXPECT_EQ(countText(settings.AnalyzedCount, settings.AnalyzedWordCount), "90 ( 0 words )");
}

// SQLite refuses inserts into a table whose row ids are used up with the code of a full
// disk: the alert says what is really wrong.
TEST_F(AnalyzeViewTest, AFileWithNoRowIdsLeftSaysSo) {
    ASSERT_EQ(sqlite3_exec(db.getConnection().handle(),
                           "INSERT INTO sqlite_sequence(name, seq) VALUES('tarsino_data', 9223372036854775807)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ScriptedDialogs dialogs;
    view->start();
    ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }));
    expectEnded();
    ASSERT_GE(dialogs.asked().size(), 1u);
    EXPECT_EQ(toNarrow(dialogs.asked()[0].text),
              "\"" + dir.file("test.osproj") + "\" could not be used: its glyph table has run out of row ids.\n\n"
              "The project file could not be written (database or disk is full). 0 glyphs of this run are stored.");
    EXPECT_EQ(countRows(db, "tarsino_data"), 0);
    EXPECT_EQ(settings.AnalyzedCount.load(), 0);
}

// Another program's write lock on the project file, taken at once and held until
// release() (from any thread) or the end of the scope.
class OtherProgramLock {
public:
    explicit OtherProgramLock(const std::string& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) return;
        // Its commit waits for the readers of the program's connection, as another program's would.
        sqlite3_busy_timeout(db_, sqlitepp::SqliteConnection::busyTimeoutMillis);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherProgramLock() {
        release();
        sqlite3_close(db_);
    }
    OtherProgramLock(const OtherProgramLock&) = delete;
    OtherProgramLock& operator=(const OtherProgramLock&) = delete;

    bool held() const { return held_; }
    void release() {
        if (held_.exchange(false)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_ = nullptr;
    std::atomic<bool> held_{false};
};

// Waits for another program's lock that last a minute instead of the busy timeout, far
// longer than the few frames a check draws meanwhile, so that no check depends on how
// fast the frames come; the test ends them when the lock is to outlast them. A frame
// stuck behind a wait ends with it and fails the check rather than hanging.
class LongLockWaits {
public:
    LongLockWaits() { set(0); }
    ~LongLockWaits() { sqlitepp::SqliteConnection::setLockWaitHooks({}); }
    LongLockWaits(const LongLockWaits&) = delete;
    LongLockWaits& operator=(const LongLockWaits&) = delete;

    // The wait going on (or the next one) ends at its next pause, as at the timeout.
    void giveUpOne() { set(1); }

private:
    static void set(int givingUp) { sqlitepp::SqliteConnection::setLockWaitHooks({60000, givingUp}); }
};

// The writer holds a batch it cannot store (read in this order, the counts can make it
// look at most one glyph larger: one counted and not yet pushed).
bool batchHeldUp(ofxTarsinoMain& engine) {
    const int64_t placed = static_cast<int64_t>(engine.placedCount());
    const int64_t queued = static_cast<int64_t>(engine.dbInput.queuedCount());
    const int64_t stored = static_cast<int64_t>(engine.dbInput.storedCount());
    return placed - queued - stored >= static_cast<int64_t>(ofxTarsinoDBInput::batchSize);
}

// Another program holds the project file's write lock during a run. The writer waits for
// it in short tries with the connection free, so the frames go on meanwhile and Stop is
// answered. When the lock outlasts the writer's wait the run ends, after Stop or by
// itself, and its end (the queued glyphs tried once more, the settings row saved) does not
// hold the frames up either: the screen goes back, with its alert, only once the worker
// has ended, and closing the window meanwhile waits for it instead. What is stored and
// what the alert says stay as without the wait.
TEST_F(AnalyzeViewTest, FramesGoOnWhileAnotherProgramHoldsTheWriteLock) {
    struct Case {
        const char* name;
        bool stop;          // Stop is confirmed while the writer waits
        bool outlastsWait;  // the lock outlasts the writer's wait; else it goes after Stop
        bool closeWindow;   // the window closes while the worker finishes
    };
    const Case cases[] = {
        {"Stop while the writer waits", true, false, false},
        {"a lock longer than the writer's wait", false, true, false},
        {"Stop, and the lock outlasts the writer's wait", true, true, false},
        {"the window closes while the worker finishes after Stop", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        const std::string file = own.file("locked.osproj");
        db.open(file);
        settings.path = file;
        db.saveInfo(settings);  // as the editor does before a run
        ScriptedDialogs dialogs;
        dialogs.answer(DialogReply::ok());  // Stop; the later boxes are cancelled
        view->result = RESULT_NONE;
        view->start();
        ASSERT_TRUE(framesUntil([&] { return rowsArrived(); }));

        LongLockWaits waits;
        OtherProgramLock other(file);
        ASSERT_TRUE(other.held());
        ofxTarsinoDBInput& writer = view->engine.dbInput;
        ASSERT_TRUE(framesUntil([&] { return batchHeldUp(view->engine); }));
        // Frames drawn while the lock is held, and those of them that end with the worker
        // still going or finishing and the screen still shown.
        int heldFrames = 0, liveFrames = 0;
        const auto heldFrame = [&] {
            frame();
            ++heldFrames;
            liveFrames += view->isAnalyzing() && view->result == RESULT_NONE;
        };
        const uint64_t storedBeforeFrames = writer.storedCount();
        for (int i = 0; i < 3; ++i) heldFrame();
        EXPECT_FALSE(writer.hasFailed()) << "the frames waited until the writer gave up";
        EXPECT_EQ(writer.storedCount(), storedBeforeFrames);

        if (c.stop) {
            clickStop();
            ASSERT_EQ(dialogs.asked().size(), 1u);
            EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Confirm);
            ASSERT_EQ(view->result, RESULT_NONE) << "Stop waited for the worker";
            EXPECT_TRUE(view->isAnalyzing());
        }
        if (c.outlastsWait) {
            waits.giveUpOne();
            for (int i = 0; i < 600 && !writer.hasFailed(); ++i) heldFrame();
            ASSERT_TRUE(writer.hasFailed());
            for (int i = 0; i < 3; ++i) heldFrame();  // while the glyphs it held wait again
        }
        EXPECT_EQ(liveFrames, heldFrames) << "the end of the run held the frames up";

        other.release();
        if (c.closeWindow) {
            view->shutdown();
            EXPECT_EQ(view->result, RESULT_NONE);
        } else {
            ASSERT_TRUE(framesUntil([&] { return view->result == RESULT_BACK; }));
        }
        expectEnded();
        // The alert, after the box of Stop, says what is stored; none after a clean end or
        // while the window closes.
        const size_t boxes = c.stop ? 1 : 0;
        const bool alerted = c.outlastsWait && !c.closeWindow;
        ASSERT_EQ(dialogs.asked().size(), boxes + (alerted ? 1 : 0));
        if (alerted) {
            EXPECT_EQ(dialogs.asked()[boxes].kind, DialogKind::Alert);
            EXPECT_EQ(toNarrow(dialogs.asked()[boxes].text),
                      "\"" + file + "\" could not be used: another program is using it.\n\n"
                      "The project file could not be written (database is locked). " +
                          std::to_string(view->engine.placedCount()) + " glyphs of this run are stored.");
        }
        // Everything placed is stored once the lock is gone, and the settings row says so.
        EXPECT_EQ(countRows(db, "tarsino_data"), static_cast<int>(view->engine.placedCount()));
        EXPECT_EQ(enginetest::statisticsIn(db), AnalysisStatistics::of(settings));

        if (c.stop) {
            // The next run asks again before it stops.
            view->result = RESULT_NONE;
            view->start();
            ASSERT_TRUE(framesUntil([&] { return view->engine.placedCount() > 0; }));
            clickStop();
            ASSERT_EQ(dialogs.asked().size(), boxes + (alerted ? 1 : 0) + 1);
            EXPECT_EQ(dialogs.asked().back().kind, DialogKind::Confirm);
            EXPECT_TRUE(view->isAnalyzing());
            view->shutdown();
        }
        db.close();
    }
}

TEST_F(AnalyzeViewTest, ShutdownEndsARunningAnalysisLikeStopWithoutAsking) {
    ScriptedDialogs dialogs;
    view->shutdown();  // nothing running: nothing happens
    EXPECT_FALSE(view->isAnalyzing());

    // At once after the start, before the run's body has begun: it still ends in order.
    view->start();
    view->shutdown();
    expectEnded();
    EXPECT_EQ(countRows(db, "tarsino_info"), 1);

    view->start();
    ASSERT_TRUE(framesUntil([&] { return view->engine.placedCount() > 0; }));
    ASSERT_TRUE(view->holdingLock);
    editView->charsField.setText(u"kept");
    view->shutdown();
    expectEnded();
    EXPECT_EQ(view->result, RESULT_NONE);
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(editView->charsField.getText(), u"kept");
    EXPECT_EQ(countRows(db, "tarsino_data"), static_cast<int>(view->engine.placedCount()));
    EXPECT_EQ(countRows(db, "tarsino_info"), 1);
    view->shutdown();
    expectEnded();
}

}  // namespace
