// Tests of the title screen: its layout, the title picture and what its three buttons do.
#include "ClickInside.h"
#include "DamagedProjects.h"
#include "DialogTestBackend.h"
#include "Dialogs.h"
#include "MainView.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "Rgb.h"
#include "ScreenTest.h"
#include "SqliteConnection.h"
#include "SqliteStatement.h"
#include "TestSupport.h"
#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lives at file scope because recordAddress is a free function that cannot reach the fixture. It
// therefore outlasts a single test, and SetUp empties it so that a test counts only the addresses
// it opened itself.
std::vector<std::string> openedAddresses;
// Stands in for the real opener, so that a click on About starts no other program. Returning true
// reports that the address was opened; the About test later swaps in an opener returning false to
// reach the alert.
bool recordAddress(const std::string& address) {
    openedAddresses.push_back(address);
    return true;
}

// A project file with a settings row that differs from the defaults and two glyph rows.
ProjectSettings writeProject(const std::string& path) {
    ProjectSettings stored;
    stored.srcImageName = "/pictures/coffee.png";
    stored.fontName = {"/fonts/a.ttf"};
    stored.srcWidth = 640;
    stored.srcHeight = 400;
    stored.wordList = u"Kaffee,Tasse";
    stored.charList = u"xyz";
    stored.colorRangeStart = 33;
    stored.BackGroundColor = RgbaColor(10, 20, 30);
    ProjectDatabase db;
    db.open(path);
    db.saveInfo(stored);
    // One record serves both rows, with only its text changed between the inserts. The rows hold
    // one character and a five-letter word, so a loader that counted characters would arrive at 6
    // where the load test expects 2.
    PlacementRecord record;
    record.tex = u"x";
    db.insert(record);
    record.tex = u"Tasse";
    db.insert(record);
    // Closed before the path is handed back, so the load under test opens the file through its own
    // database object with no other connection of this process on it.
    db.close();
    return stored;
}

// Wires a MainView to its own settings, database and recording opener, and drives it through drawn
// frames instead of calling its button handling directly. The view keeps plain pointers to
// settings and database; both are declared before it, so they are destroyed after it.
class MainViewTest : public ScreenTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp returns from that function only. The macro makes
        // this one return as well, so the view is not set up without the screen it needs.
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        view.settings = &settings;
        view.database = &database;
        view.addressOpener = &recordAddress;
        openedAddresses.clear();
    }

    // One frame of the screen in a window-sized buffer cleared to black, as the loop does.
    ofPixels frame() {
        return drawnFrame([&] { view.draw(); });
    }

    // Press and release inside the button, one frame each.
    void click(const UIButton& button) {
        // The view looks at its buttons while it draws, so press and release each need a drawn
        // frame to be noticed. The pixels that frame() returns are not used here.
        clickInside(button, [&] { frame(); });
    }

    ProjectSettings settings;
    ProjectDatabase database;
    MainView view;
    TempDir dir;
};

// The expected edges follow from a window 1280 wide: three buttons of 230 with two gaps of 30 take
// 750, which leaves (1280 - 750) / 2 = 265 on the left, and the row ends at 265 + 750 = 1015.
TEST_F(MainViewTest, ButtonsFormACentredRowUnderTheTitle) {
    struct Expected {
        const UIButton* button;
        std::u16string label;
        int left, right;
    };
    const Expected table[] = {
        {&view.createButton, u"Create New", 265, 495},
        {&view.loadButton, u"Load Project", 525, 755},
        {&view.aboutButton, u"About", 785, 1015},
    };
    // Asserted, not just expected, because the loop below indexes parts up to 2.
    ASSERT_EQ(view.parts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(std::string(e.label.begin(), e.label.end()));
        EXPECT_EQ(view.parts[i], e.button) << "update order: create, load, about";
        EXPECT_EQ(e.button->label, e.label);
        EXPECT_EQ(e.button->x, e.left);
        EXPECT_EQ(e.button->x + e.button->width, e.right);
        EXPECT_EQ(e.button->y, 580);
        EXPECT_EQ(e.button->height, 45);
    }
    EXPECT_EQ(view.result, RESULT_NONE);
}

// Compares two bounding boxes: that of the visible pixels in the picture file and that of the
// visible pixels on the drawn screen. The second must be the first moved by the picture's left
// edge and by 210 downwards, which also shows that the picture is drawn unscaled.
TEST_F(MainViewTest, TitlePictureIsCentredWithItsTopAt210) {
    ASSERT_TRUE(view.titleImage.isAllocated()) << "assets/title.png beside the tests";
    const ofPixels& image = view.titleImage.pixels;
    const int iw = static_cast<int>(image.getWidth());
    const int ih = static_cast<int>(image.getHeight());
    // Integer division drops half a pixel when the picture's width is odd; the tolerance of 1 in
    // the comparisons covers that.
    const int left = (1280 - iw) / 2;

    // The picture's own opaque, non-black pixels, and where the screen shows ink above the buttons.
    // A pixel shows as ink when its brightest channel, blended over black, passes 60.
    auto ink = [](const Rgb& p, bool opaque) {
        // For example, a channel of 200 at alpha 64 gives 200 * 64 / 255 = 50 and is no ink, while
        // the same channel in an opaque pixel stays 200 and is.
        const int alpha = opaque ? 255 : p.a;
        return std::max({p.r, p.g, p.b}) * alpha / 255 > 60;
    };
    // The minimums start above any coordinate and the maximums below, so the first ink pixel sets
    // all four. A maximum still at -1 afterwards means that no ink was found.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    const bool imageOpaque = image.getNumChannels() < 4;
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
            if (ink(pixel(image, x, y), imageOpaque)) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the title picture has no ink";

    // The screen is opaque, whatever alpha the frame buffer keeps.
    const ofPixels shown = frame();
    int sMinX = 1 << 30, sMinY = 1 << 30, sMaxX = -1, sMaxY = -1;
    // Stops ten rows above the buttons, whose top is at 580, so that their ink does not stretch
    // the box.
    for (int y = 0; y < 570; ++y)
        for (int x = 0; x < 1280; ++x)
            if (ink(pixel(shown, x, y), true)) {
                sMinX = std::min(sMinX, x), sMaxX = std::max(sMaxX, x);
                sMinY = std::min(sMinY, y), sMaxY = std::max(sMaxY, y);
            }
    // Filtering may smear an edge by a pixel.
    EXPECT_NEAR(sMinX, left + minX, 1);
    EXPECT_NEAR(sMaxX, left + maxX, 1);
    EXPECT_NEAR(sMinY, 210 + minY, 1);
    EXPECT_NEAR(sMaxY, 210 + maxY, 1);
}

TEST_F(MainViewTest, LoadProjectOpensTheChosenFileAndLoadsItsSettings) {
    const std::string path = dir.file("garden.osproj");
    const ProjectSettings stored = writeProject(path);
    ScriptedDialogs dialogs;
    dialogs.answer(DialogReply::chosenPath(path));

    click(view.loadButton);

    // A count of one also shows that no alert followed the file dialog.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    const DialogRequest& asked = dialogs.asked()[0];
    EXPECT_EQ(asked.kind, DialogKind::OpenFile);
    EXPECT_EQ(asked.title, u"Select Oskerby Project File");
    EXPECT_EQ(asked.filters, (std::vector<FileFilter>{{u"Oskerby Project(*.osproj)", u"*.osproj"}}));

    EXPECT_EQ(view.result, RESULT_LOAD_PROJECT);
    EXPECT_TRUE(database.isOpen());
    EXPECT_EQ(settings.path, path);
    EXPECT_EQ(settings.srcImageName, stored.srcImageName);
    EXPECT_EQ(settings.fontName, stored.fontName);
    EXPECT_EQ(settings.srcWidth, 640u);
    EXPECT_EQ(settings.wordList, stored.wordList);
    EXPECT_EQ(settings.charList, stored.charList);
    EXPECT_EQ(settings.colorRangeStart, 33);
    EXPECT_EQ(settings.BackGroundColor, RgbaColor(10, 20, 30));
    EXPECT_EQ(settings.AnalyzedCount.load(), 2) << "one per glyph row, a word counting one";
    EXPECT_TRUE(openedAddresses.empty());
}

// Another SQLite tool that wrote the project stopped in the middle of a change: SQLite
// undoes it, and the project loads with every glyph committed before it.
TEST_F(MainViewTest, AProjectAStoppedWriterLeftHalfChangedLoadsWithItsCommittedGlyphs) {
    const std::string path = dir.file("garden.osproj");
    damaged::writeProject(path);
    damaged::killWriterMidUpdate(path);
    ScriptedDialogs dialogs;
    dialogs.answer(DialogReply::chosenPath(path));

    click(view.loadButton);

    // The second dialog is read only if there is one, so that an unexpected alert prints its text
    // in the failure message.
    EXPECT_EQ(dialogs.asked().size(), 1u) << (dialogs.asked().size() > 1 ? toNarrow(dialogs.asked()[1].text) : "");
    EXPECT_EQ(view.result, RESULT_LOAD_PROJECT);
    EXPECT_EQ(settings.srcImageName, "/pictures/coffee.png");
    EXPECT_EQ(settings.AnalyzedCount.load(), 627);
    // SQLite deletes this rollback journal once it has undone the unfinished change, so its
    // absence shows that the undo was completed on disk.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST_F(MainViewTest, CancelledLoadLeavesTheScreenWithResetSettingsAndCreateNewStillStartsClean) {
    const std::string path = dir.file("open.osproj");
    writeProject(path);
    // Opened beforehand so that the check after the cancel can tell a database left alone from one
    // that was closed.
    database.open(path);
    settings.path = path;
    settings.srcImageName = "/somewhere/picture.png";
    settings.colorRangeStart = 99;
    ScriptedDialogs dialogs;  // no answers: the dialog is cancelled

    click(view.loadButton);

    EXPECT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(view.result, RESULT_NONE);
    EXPECT_TRUE(settings.path.empty());
    EXPECT_TRUE(settings.srcImageName.empty());
    EXPECT_EQ(settings.colorRangeStart, ProjectSettings().colorRangeStart);
    EXPECT_TRUE(database.isOpen()) << "cancel touches no project file";

    // Changed after the cancelled load has already reset the settings, so the default seen below
    // can only come from Create New's own reset.
    settings.charList = u"changed";
    click(view.createButton);
    EXPECT_EQ(view.result, RESULT_CREATE_NEW);
    EXPECT_EQ(settings.charList, ProjectSettings().charList);
    EXPECT_EQ(dialogs.asked().size(), 1u) << "Create New asks nothing";

    // The click was consumed in its frame: a later frame reports nothing again.
    view.result = RESULT_NONE;
    frame();
    EXPECT_EQ(view.result, RESULT_NONE);
}

TEST_F(MainViewTest, AFileThatIsNoProjectIsReportedAndLeavesNoProjectOpen) {
    struct Case {
        const char* name;
        std::string path;
        bool exists;
        const char* message;  // part of what the user is told
    };
    const std::string textFile = dir.file("notes.osproj");
    std::ofstream(textFile) << "These are notes, not a project file.\n"
                            << std::string(600, 'x') << "\n";
    const std::string jpeg = dir.file("photo.osproj");
    std::filesystem::copy_file(testPicture("truncated.jpg"), jpeg);
    // An SQLite database of another program: opening it would add our tables to it.
    const std::string foreign = dir.file("other.osproj");
    {
        sqlitepp::SqliteConnection other;
        other.open(foreign);
        // Declared after the connection, so the statement is destroyed before the connection it
        // belongs to.
        std::unique_ptr<sqlitepp::SqliteStatement> create(other.createStatement("CREATE TABLE notes(text TEXT)"));
        create->execute();
    }
    // Another program's table of the same name, and one with a column too few.
    const std::string otherInfo = dir.file("other-info.osproj");
    const std::string fewerColumns = dir.file("fewer.osproj");
    {
        sqlitepp::SqliteConnection other;
        other.open(otherInfo);
        // Holds a table of the expected name but no tarsino_data, which is the table the alert
        // must then report as absent.
        std::unique_ptr<sqlitepp::SqliteStatement>(other.createStatement("CREATE TABLE tarsino_info(key TEXT)"))
            ->execute();
        ProjectDatabase project;
        // Starts from a complete project, so that the dropped column is the only difference from a
        // valid one.
        project.open(fewerColumns);
        project.close();
        sqlitepp::SqliteConnection edit;
        edit.open(fewerColumns);
        std::unique_ptr<sqlitepp::SqliteStatement>(
            edit.createStatement("ALTER TABLE tarsino_info DROP COLUMN BackGroundColor"))
            ->execute();
    }
    const Case cases[] = {
        {"another program's database", foreign, true, "is not a project file of this program: it holds another"},
        {"text", textFile, true, "is not a project file of this program: it is not an SQLite database"},
        {"jpeg", jpeg, true, "Details: file is not a database"},
        {"a table of the same name", otherInfo, true, "Details: there is no table tarsino_data"},
        {"a column too few", fewerColumns, true, "its tables are not a project's"},
        {"vanished", dir.file("gone.osproj"), false, "does not exist"},
    };
    const std::string good = dir.file("good.osproj");
    writeProject(good);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    damaged::writeProject(dir.file("art.osproj"));
    // Must outlive the case list: each added case keeps a pointer into the text of its copy's
    // description.
    const std::vector<damaged::Copy> copies = damaged::copiesOf(dir.file("art.osproj"));
    for (const damaged::Copy& copy : copies)
        all.push_back({copy.what.c_str(), copy.path, true, "is damaged and cannot be opened as a project"});

    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // A project is open beforehand; the failed load must not leave a half-open one.
        database.open(good);
        const std::string before = c.exists ? readBytes(c.path) : "";
        ScriptedDialogs dialogs;
        dialogs.answer(DialogReply::chosenPath(c.path));

        click(view.loadButton);

        ASSERT_EQ(dialogs.asked().size(), 2u) << "the open dialog, then the alert";
        const DialogRequest& alert = dialogs.asked()[1];
        EXPECT_EQ(alert.kind, DialogKind::Alert);
        EXPECT_EQ(alert.title, u"Load Project");
        const std::string told(alert.text.begin(), alert.text.end());
        EXPECT_NE(told.find(c.message), std::string::npos) << told;
        EXPECT_NE(told.find("\"" + c.path + "\""), std::string::npos) << "names the file: " << told;
        EXPECT_EQ(view.result, RESULT_NONE);
        EXPECT_TRUE(settings.path.empty());
        if (c.exists) {
            EXPECT_FALSE(database.isOpen());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary
            // files.
            EXPECT_TRUE(readBytes(c.path) == before) << "the chosen file is not changed";
            for (const char* side : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(std::filesystem::exists(c.path + side)) << "nothing is left beside it: " << side;
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.path)) << "no empty project is made in its place";
        }
    }
}

// SQLite cannot make its working files beside the project: the user is told the disk is
// full, not that the disk failed.
TEST_F(MainViewTest, ALoadOnAFullDiskSaysTheDiskIsFull) {
    SmallTmpfs disk(1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string path = disk.path() + "/garden.osproj";
    // Written while there is still room; the disk is filled only afterwards, so the shortage first
    // meets the load.
    writeProject(path);
    disk.fillUpTo(0);
    ScriptedDialogs dialogs;
    dialogs.answer(DialogReply::chosenPath(path));

    click(view.loadButton);

    ASSERT_EQ(dialogs.asked().size(), 2u) << "the open dialog, then the alert";
    const std::string told = toNarrow(dialogs.asked()[1].text);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. What
    // follows "Details: " is left open.
    EXPECT_EQ(told.rfind("\"" + path + "\" could not be loaded: the disk is full. Free some space on that disk and "
                         "load it again.\n\nDetails: ",
                         0),
              0u)
        << told;
    EXPECT_EQ(view.result, RESULT_NONE);
    EXPECT_FALSE(database.isOpen());
}

TEST_F(MainViewTest, AboutOpensTheBuiltInAddressAndChangesNothing) {
    settings.srcImageName = "/kept.png";
    ScriptedDialogs dialogs;
    click(view.aboutButton);
    ASSERT_EQ(openedAddresses.size(), 1u);
    EXPECT_EQ(openedAddresses[0], MainView::aboutAddress());
    EXPECT_FALSE(openedAddresses[0].empty());
    EXPECT_EQ(view.result, RESULT_NONE);
    EXPECT_EQ(settings.srcImageName, "/kept.png");
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_FALSE(MainView::openAddress("")) << "an empty address starts nothing";

    // Nothing registered to open it: said in an alert naming the file, nothing else.
    view.addressOpener = [](const std::string&) { return false; };
    click(view.aboutButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Alert);
    EXPECT_EQ(dialogs.asked()[0].title, u"About");
    const std::string readme = std::string(MainView::aboutAddress()).substr(std::string("file://").size());
    EXPECT_NE(toNarrow(dialogs.asked()[0].text).find("\"" + readme + "\""), std::string::npos)
        << toNarrow(dialogs.asked()[0].text);
    EXPECT_EQ(view.result, RESULT_NONE);
    EXPECT_EQ(settings.srcImageName, "/kept.png");
}

}  // namespace
