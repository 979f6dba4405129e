// Tests of the project editor: layout, drawing, filling from a project, the handlers,
// saving with copies of the inputs, and the project fonts.
#include "AppScreen.h"
#include "ClickInside.h"
#include "DialogTestBackend.h"
#include "Dialogs.h"
#include "EditView.h"
#include "LogCapture.h"
#include "ProjectDatabase.h"
#include "ProjectFolders.h"
#include "ProjectSettings.h"
#include "SqliteCursor.h"
#include "Rgb.h"
#include "ScreenTest.h"
#include "SqliteException.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "WidgetResources.h"
#include "ofAppRunner.h"
#include "ofEvents.h"
#include "ofFbo.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofImage.h"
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

namespace fs = std::filesystem;

// These faces recur as font inputs: kSans and kSerif as main font or fallback, and kMono as a face
// that lacks U+01C4, which kSans then fills in.
const std::string kSans = dejaVuFont("DejaVuSans.ttf");
const std::string kSerif = dejaVuFont("DejaVuSerif.ttf");
const std::string kMono = dejaVuFont("DejaVuSansMono.ttf");

// A PNG of the given size with a horizontal grey ramp.
void writePicture(const std::string& path, int w, int h) {
    // The cast comes before the multiplication, so the byte count is computed in size_t and not in
    // int. Each pixel takes three bytes, row after row, which is the layout that setFromPixels is
    // told to expect with OF_IMAGE_COLOR.
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * 3);
    // The grey depends on x alone: with w = 5 the columns become 0, 63, 127, 191 and 255.
    // std::max(1, w - 1) keeps a picture one pixel wide from dividing by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) data[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(x * 255 / std::max(1, w - 1));
    ofImage img;
    img.setFromPixels(data.data(), w, h, OF_IMAGE_COLOR);
    // ASSERT_TRUE leaves the function with a plain return, so this helper has to stay void. The
    // failure is recorded, but the calling test goes on.
    ASSERT_TRUE(img.saveImage(path));
}

// The small margin accepts pixels that are almost black after blending or filtering. All three
// channels must be dark, so a pure blue or green pixel does not count as black.
bool isBlack(const Rgb& p) { return p.r < 8 && p.g < 8 && p.b < 8; }

// Runs an EditView on a project held by the fixture. The view only has pointers to the settings,
// the database and the analysis font, so a test may change these directly and the view sees it.
// The usual path is to fill the view (newProject, or openStoredProject and then loadFromSettings),
// run handlers through press() or frame(), and then check the settings, the database, view->result
// and the dialogs that were asked.
class EditViewTest : public ScreenTest {
protected:
    // A failed ASSERT in the base SetUp would only return from that function. The wrapper ends
    // this one too, so no view is built on a screen that did not come up.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        view = std::make_unique<EditView>();
        view->settings = &settings;
        view->database = &database;
        view->analysisFont = &analysisFont;
    }
    // Destroys the view while everything it points to still exists, and before the fixture itself
    // is torn down.
    void TearDown() override { view.reset(); }

    // One frame of the screen in a window-sized buffer cleared to black, as the loop does.
    ofPixels frame() {
        return drawnFrame([&] { view->draw(); });
    }

    // Fires the widget as a click would and runs one frame.
    ofPixels press(UIPartsBase& widget) {
        // Handlers run inside draw(), so setting the flag alone does nothing until the frame that
        // follows. When press() returns, the handler has finished, including the dialogs it asked.
        widget.fired = true;
        return frame();
    }

    // A new project with the given inputs, as "Create New" leaves it.
    void newProject(const std::string& source, const std::string& mask, std::vector<std::string> fonts) {
        // The reset comes first so that nothing of an earlier project in the same test shows
        // through. It does not touch the database or view->result, so tests that loop have to put
        // those back themselves. loadFromSettings can open dialogs for inputs it cannot use, so a
        // test with such inputs needs its ScriptedDialogs before this call.
        settings.reset();
        settings.srcImageName = source;
        settings.maskImageName = mask;
        settings.fontName = std::move(fonts);
        view->loadFromSettings();
    }

    // A project file at path holding stored and one placed glyph, opened and loaded
    // into the settings as "Load Project" leaves it (the editor not yet filled).
    void openStoredProject(const std::string& path, const ProjectSettings& stored) {
        {
            // The inner scope ends this connection before the fixture's own database opens the
            // same file. The single inserted record makes the stored glyph count 1, and that is
            // what locks the font list in the tests that use this helper.
            ProjectDatabase db;
            db.open(path);
            db.saveInfo(stored);
            PlacementRecord record;
            record.tex = u"x";
            db.insert(record);
        }
        database.open(path);
        settings.reset();
        database.loadInfo(settings);
        // Assigned after reset(), which would clear it again. The view takes the project file name
        // it shows from this path.
        settings.path = path;
    }

    // Compares addresses, so the result tells how often this very widget is registered: 1 is
    // right, 0 means it was not added, and 2 or more means an earlier fill left an entry behind.
    size_t partsCount(const UIPartsBase* part) const {
        return static_cast<size_t>(std::count(view->parts.begin(), view->parts.end(), part));
    }

    // The settings, the database and this font are declared before the view that points to them.
    // Members are destroyed in reverse order, so the targets outlive the pointers.
    ofxTrueTypeFontUL2 analysisFont;
    ProjectSettings settings;
    ProjectDatabase database;
    std::unique_ptr<EditView> view;
    // dir.file() only builds a path and does not create the file, so tests also use it to name
    // inputs that are missing.
    TempDir dir;
};

// ---- layout ----------------------------------------------------------------------------

TEST_F(EditViewTest, LaysOutTheWidgetsInListOrder) {
    // One row per widget: its identity and its rectangle in window coordinates.
    struct Expected {
        const UIPartsBase* widget;
        int x, y, w, h;
    };
    EditView& v = *view;
    // The order of the rows matters, since row i is compared with view.parts[i]. These 20 widgets
    // are the fixed part of the list. Each font entry adds its delete button, which is where the
    // later counts come from: 22 with two fonts and 23 with three.
    const Expected table[] = {
        {&v.analyzeButton, 500, 725, 230, 45},     {&v.renderButton, 760, 725, 230, 45},
        {&v.closeButton, 1020, 725, 230, 45},      {&v.resetButton, 240, 725, 230, 45},
        {&v.imageButton, 30, 50, 200, 200},        {&v.maskDeleteButton, 435, 25, 25, 25},
        {&v.maskButton, 260, 50, 200, 200},        {&v.charsField, 360, 290, 890, 100},
        {&v.wordsField, 360, 430, 890, 100},       {&v.bgColorButton, 500, 649, 100, 25},
        {&v.wordCountNumber, 250, 505, 90, 25},    {&v.minFontSizeNumber, 500, 610, 70, 25},
        {&v.colorRangeStartNumber, 170, 649, 70, 25}, {&v.colorRangeEndNumber, 270, 649, 70, 25},
        {&v.paletteWidthNumber, 170, 610, 70, 25}, {&v.paletteHeightNumber, 270, 610, 70, 25},
        {&v.charRotationBox, 315, 290, 25, 25},    {&v.wordRotationBox, 315, 467, 25, 25},
        {&v.wordOnlyBox, 315, 430, 25, 25},        {&v.fontAddButton, 510, 50, 75, 25},
    };
    // An ASSERT, because the loop below indexes both lists with the same i and would run past the
    // shorter one.
    ASSERT_EQ(v.parts.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = table[i];
        EXPECT_EQ(v.parts[i], e.widget);
        EXPECT_EQ(e.widget->x, e.x);
        EXPECT_EQ(e.widget->y, e.y);
        EXPECT_EQ(e.widget->width, e.w);
        EXPECT_EQ(e.widget->height, e.h);
    }
    // These limits have effects in other tests: 255 is where the end of the colour range starts in
    // a new project, and 9999 is the bound that the coupled palette sides must respect.
    EXPECT_EQ(v.minFontSizeNumber.maxValue, 64);
    EXPECT_EQ(v.colorRangeEndNumber.maxValue, 255);
    EXPECT_EQ(v.paletteHeightNumber.maxValue, 9999);
    // Without a mask there is nothing to delete, so the button starts disabled and its outline
    // fully transparent.
    EXPECT_FALSE(v.maskDeleteButton.enabled);
    EXPECT_EQ(v.maskDeleteButton.lineColor, RgbaColor(0, 0, 0, 0));
    // The label stays empty until loadFromSettings writes the colour into it, for example
    // 0x000000.
    EXPECT_TRUE(v.bgColorButton.label.empty());
    EXPECT_EQ(v.charsField.dialogTitle, u"INPUT CHARACTORS");
    EXPECT_EQ(v.fontAddButton.label, u"Add");
    EXPECT_EQ(v.fontAddButton.paddingRight, 20);
    // The preview test scans columns up to 740 and relies on this width.
    EXPECT_EQ(v.fontPreviewFbo.width(), 740);
    EXPECT_EQ(v.fontPreviewFbo.height(), 160);
}

// ---- filling from the settings ---------------------------------------------------------

TEST_F(EditViewTest, NewProjectShowsDefaultsWithoutDialogs) {
    // Created before the fill, so any dialog the fill opened would be recorded here and fail the
    // check below.
    ScriptedDialogs script;
    settings.reset();
    view->loadFromSettings();
    frame();  // the fields that changed fire and are stored back
    EXPECT_TRUE(script.asked().empty());
    EXPECT_FALSE(view->sourceThumb.isAllocated());
    EXPECT_FALSE(view->resetButton.enabled);
    EXPECT_TRUE(view->fontAddButton.enabled);
    EXPECT_EQ(view->bgColorButton.label, u"0x000000");
    EXPECT_EQ(view->bgColorButton.fillColor, RgbaColor(0, 0, 0, 255));
    EXPECT_EQ(view->charsField.getText(), settings.charList);
    EXPECT_EQ(view->colorRangeEndNumber.getValue(), 255);
    EXPECT_EQ(settings.colorRangeEnd, 255);  // the field's maximum, stored on the next frame
    EXPECT_EQ(view->minFontSizeNumber.getValue(), 2);
    EXPECT_EQ(view->wordCountNumber.getValue(), 100);
    EXPECT_TRUE(view->charRotationBox.isChecked());
    EXPECT_TRUE(settings.fontName.empty());
    // An empty font list still has to give a usable font, because the text fields and the analysis
    // both draw with one. The list in the settings stays empty and does not receive the name of
    // the default face.
    EXPECT_TRUE(analysisFont.isLoaded());  // "sans-serif"
    EXPECT_EQ(analysisFont.getFontSize(), 512);
    EXPECT_EQ(view->previewFont.getFontSize(), 16);
    // The field holds a pointer to the view's own preview font, so this compares addresses and not
    // just equal fonts.
    EXPECT_EQ(view->charsField.font, &view->previewFont);
    EXPECT_EQ(view->fontAddButton.x, 510);
}

// The stored numbers and the rotation flag differ from the defaults of a new project, so a field
// that was not filled would show up as a wrong value.
TEST_F(EditViewTest, FillsEverythingFromAStoredProject) {
    const std::string path = dir.file("art.osproj");
    ProjectSettings stored;
    stored.srcImageName = testPicture("coffee.png");
    stored.maskImageName = testPicture("horse.png");
    stored.fontName = {kSerif, kSans};
    // Deliberately not the picture's 600 x 400: after the fill the palette field must show 300
    // while sourceWidth is 600. Opening a stored project therefore keeps its palette size, whereas
    // choosing a picture with the button replaces it.
    stored.srcWidth = 300;
    stored.srcHeight = 200;
    stored.charList = u"xyz";
    stored.wordList = u"Kaffee,Tasse";
    stored.wordCount = 7;
    stored.minFontSize = 5;
    stored.colorRangeStart = 33;
    stored.colorRangeEnd = 99;
    stored.wordMode = true;
    stored.charEnableRotation = false;
    stored.BackGroundColor = RgbaColor(10, 20, 254);
    openStoredProject(path, stored);

    ScriptedDialogs script;
    for (int round = 0; round < 2; ++round) {  // a second fill leaves no stale entries
        SCOPED_TRACE(round);
        view->loadFromSettings();
        EXPECT_TRUE(script.asked().empty());
        EXPECT_EQ(view->projectFileName, "art.osproj");
        EXPECT_EQ(view->sourceWidth, 600);
        EXPECT_EQ(view->sourceHeight, 400);
        EXPECT_EQ(view->sourceThumb.width(), 190);
        // 400 * 190 / 600 is 126.67, and the fraction is cut off.
        EXPECT_EQ(view->sourceThumb.height(), 126);
        EXPECT_EQ(view->maskWidth, 400);
        EXPECT_EQ(view->maskHeight, 328);
        ASSERT_EQ(view->fontEntries.size(), 2u);
        EXPECT_EQ(view->fontEntries[0]->path, kSerif);
        EXPECT_EQ(view->fontEntries[1]->name, "DejaVuSans.ttf");
        EXPECT_GT(view->fontEntries[1]->labelWidth, 0);
        // The 20 fixed widgets and two delete buttons. The second round must give 22 again and not
        // 24.
        EXPECT_EQ(view->parts.size(), 22u);
        for (const auto& e : view->fontEntries) {
            EXPECT_EQ(partsCount(e->deleteButton.get()), 1u);
            EXPECT_FALSE(e->deleteButton->enabled);  // a glyph is stored: locked
        }
        EXPECT_FALSE(view->fontAddButton.enabled);
        EXPECT_TRUE(view->resetButton.enabled);
        EXPECT_EQ(view->wordsField.getText(), u"Kaffee,Tasse");
        EXPECT_TRUE(view->wordOnlyBox.isChecked());
        EXPECT_FALSE(view->charRotationBox.isChecked());
        EXPECT_EQ(view->wordCountNumber.getValue(), 7);
        EXPECT_EQ(view->colorRangeStartNumber.getValue(), 33);
        EXPECT_EQ(view->colorRangeEndNumber.getValue(), 99);
        EXPECT_EQ(view->paletteWidthNumber.getValue(), 300);
        // Each channel is written as two hex digits: 10 becomes 0a with its leading zero, 20
        // becomes 14 and 254 becomes fe. Alpha is not part of the label.
        EXPECT_EQ(view->bgColorButton.label, u"0x0a14fe");
        EXPECT_EQ(settings.fontName, (std::vector<std::string>{kSerif, kSans}));
    }
}

// A stored input that is no longer at its path is asked for again. The outcome of Cancel depends
// on the input: a mask keeps its old name without a thumbnail, while a font is dropped from the
// list.
TEST_F(EditViewTest, AsksAgainForInputsThatMoved) {
    settings.reset();
    settings.srcImageName = dir.file("gone/cat.png");
    settings.maskImageName = dir.file("gone/mask.png");
    settings.fontName = {dir.file("gone/first.ttf"), dir.file("gone/second.ttf")};
    ScriptedDialogs script;
    // The replies are used up in the order of the questions: source, mask, first font, second
    // font. A different order in the view would hand a picture to a font question.
    script.answer(DialogReply::chosenPath(testPicture("chelsea.png")))
        .answer(DialogReply::cancelled())
        .answer(DialogReply::chosenPath(kMono))
        .answer(DialogReply::cancelled());
    view->loadFromSettings();

    // What each question must carry: the name of the missing file in the title, its old path as
    // the starting point, and the filter for its kind of file.
    struct Asked {
        std::u16string title;
        std::string path;
        std::u16string firstFilter;
    };
    const Asked expected[] = {
        {u"Load Image : cat.png", dir.file("gone/cat.png"), u"Image Files (*.png, *.jpg, *.jpeg, *.gif, *.bmp , *.tiff)"},
        {u"Load Image : mask.png", dir.file("gone/mask.png"), u"Image Files (*.png, *.jpg, *.jpeg, *.gif, *.bmp , *.tiff)"},
        {u"Load Font : first.ttf", dir.file("gone/first.ttf"), u"Font Files (*.otf, *.ttf)"},
        {u"Load Font : second.ttf", dir.file("gone/second.ttf"), u"Font Files (*.otf, *.ttf)"},
    };
    ASSERT_EQ(script.asked().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DialogRequest& r = script.asked()[i];
        EXPECT_EQ(r.kind, DialogKind::OpenFile);
        EXPECT_EQ(r.title, expected[i].title);
        EXPECT_EQ(r.path, expected[i].path);
        // An ASSERT, since both filters are indexed below. The second one accepts every file, so
        // an input with an unusual extension can still be picked.
        ASSERT_EQ(r.filters.size(), 2u);
        EXPECT_EQ(r.filters[0].description, expected[i].firstFilter);
        EXPECT_EQ(r.filters[1].patterns, u"*.*");
    }
    EXPECT_EQ(settings.srcImageName, testPicture("chelsea.png"));
    EXPECT_EQ(view->sourceWidth, 451);
    EXPECT_EQ(settings.maskImageName, dir.file("gone/mask.png"));  // kept, not shown
    EXPECT_FALSE(view->maskThumb.isAllocated());
    EXPECT_EQ(view->maskWidth, 0);
    // The first font was replaced by the chosen file, and the second, cancelled, is gone.
    EXPECT_EQ(settings.fontName, std::vector<std::string>{kMono});
    EXPECT_TRUE(view->projectFileName.empty());
}

TEST_F(EditViewTest, ThumbnailsKeepProportionsWithTheLongerSide190) {
    // w and h are the size of the picture, tw and th that of its thumbnail. For 400 x 300 the
    // longer side becomes 190 and the other 300 * 190 / 400 = 142.5, cut to 142. For 1000 x 2 the
    // short side would be 0.38, so it is raised to 1.
    struct Case {
        int w, h, tw, th;
    };
    // 169 x 169: the single-precision quotient times 169 lies just below 190. A side
    // that would truncate to 0 keeps one pixel.
    const Case cases[] = {{400, 300, 190, 142}, {300, 400, 142, 190}, {500, 500, 190, 190},
                          {169, 169, 189, 190}, {1080, 1920, 106, 190}, {1000, 2, 190, 1}};
    settings.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The size is part of the name, so each case writes and loads a file of its own.
        const std::string path = dir.file("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        writePicture(path, c.w, c.h);
        // Each call replaces the mask of the case before it, so the sizes checked below belong to
        // this picture only.
        view->loadMaskImage(path);
        EXPECT_EQ(view->maskWidth, c.w);
        EXPECT_EQ(view->maskHeight, c.h);
        EXPECT_EQ(static_cast<int>(view->maskThumb.width()), c.tw);
        EXPECT_EQ(static_cast<int>(view->maskThumb.height()), c.th);
        EXPECT_EQ(settings.maskImageName, path);
    }
}

TEST_F(EditViewTest, UnreadablePictureIsReportedAndLeftEmpty) {
    // `mask` chooses which of the two loaders runs, and `says` is a fragment that the alert must
    // contain.
    struct Case {
        std::string file;
        bool mask;
        const char16_t* says;
    };
    // The second row writes huge.png while the table is being built, and the third row only names
    // it. Both rows are complete before the loop starts, so the file exists when the mask loader
    // reads it.
    const Case cases[] = {
        {testPicture("truncated.jpg"), false, u"truncated.jpg"},
        // A small file whose header asks for 900 million pixels is refused before decoding.
        {pngClaimingSize(testPicture("coffee.png"), dir.file("huge.png"), 30000, 30000), false,
         u"30000 x 30000 pixels, more than the limit of 200 million pixels"},
        {dir.file("huge.png"), true, u"30000 x 30000 pixels, more than the limit of 200 million pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        settings.reset();
        ScriptedDialogs script;
        if (c.mask) view->loadMaskImage(c.file);
        else view->loadSourceImage(c.file);
        EXPECT_FALSE((c.mask ? view->maskThumb : view->sourceThumb).isAllocated());
        EXPECT_EQ(c.mask ? view->maskWidth : view->sourceWidth, 0);
        EXPECT_EQ(c.mask ? view->maskHeight : view->sourceHeight, 0);
        // The name stays in the settings although no picture is shown. The user can still see and
        // remove the entry, which the test of the unreadable mask depends on.
        EXPECT_EQ(c.mask ? settings.maskImageName : settings.srcImageName, c.file);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
        EXPECT_EQ(script.asked()[0].title, c.mask ? u"Mask Image" : u"Source Image");
        EXPECT_NE(script.asked()[0].text.find(c.says), std::u16string::npos);
    }
}

// ---- drawing ---------------------------------------------------------------------------

TEST_F(EditViewTest, DrawsThumbnailsCentredAndTheMaskOverTheSource) {
    newProject(testPicture("coffee.png"), testPicture("horse.png"), {});
    // The picture button is at (30, 50) and 200 x 200 in size. A thumbnail of 190 x 126 is centred
    // at 30 + (200 - 190) / 2 = 35 and 50 + (200 - 126) / 2 = 87. The mask button starts at 260,
    // which gives 265 in the same way.
    const ofPixels px = frame();
    // coffee 600 x 400 -> 190 x 126 at (35, 87); the mask is stretched to the same place.
    const int th = 126, left = 35, top = 87;
    // Columns near the left edge, in the middle and near the right edge of a thumbnail 190 wide. A
    // shifted or wrongly scaled picture would differ in at least the outer ones. The tolerance
    // leaves room for filtering when the picture is drawn.
    for (int dx : {2, 95, 187}) {
        const Rgb shown = pixel(px, left + dx, top + th / 2);
        const Rgb thumb = pixel(view->sourceThumb.pixels, dx, th / 2);
        EXPECT_NEAR(shown.r, thumb.r, 24) << dx;
        EXPECT_NEAR(shown.g, thumb.g, 24) << dx;
    }
    EXPECT_TRUE(isBlack(pixel(px, left - 2, top + th / 2)));   // inside the button, beside the thumbnail
    EXPECT_TRUE(isBlack(pixel(px, left + 100, top - 2)));
    // horse.png is white around the horse: its top-left corner lands at (265, 87).
    EXPECT_FALSE(isBlack(pixel(px, 265 + 2, 87 + 2)));
    EXPECT_TRUE(isBlack(pixel(px, 265 - 3, 87 + 2)));
    // Shows that the mask takes the height of the source thumbnail. At its own proportions, 400 x
    // 328, it would be 155 high and centred from about row 72 to 227, and would cover this row,
    // 216.
    EXPECT_TRUE(isBlack(pixel(px, 265 + 2, 87 + th + 3)));
    EXPECT_TRUE(view->maskDeleteButton.enabled);
}

TEST_F(EditViewTest, StatisticsAreDrawnInGreen) {
    newProject("", "", {});
    // Set after newProject, whose reset would clear them. The statistics are read from the
    // settings when the frame is drawn, so the view needs no further call.
    settings.AnalyzedCount = 1520;
    settings.AnalyzedWordCount = 37;
    settings.AnalyzedRate = 0.5f;
    const ofPixels px = frame();
    // Counts clearly green pixels in a rectangle whose right and lower edges are excluded. The
    // checks ask for more than 20 of them instead of an exact picture, so they do not depend on
    // how the glyphs are rasterised.
    auto greenIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = pixel(px, x, y);
                if (p.g > 100 && p.r < 40 && p.b < 40) ++n;
            }
        return n;
    };
    EXPECT_GT(greenIn(840, 655, 1000, 675), 20);   // "1520 ( 37 words )"
    EXPECT_GT(greenIn(1120, 655, 1200, 675), 20);  // "50.00 %"
    EXPECT_EQ(greenIn(840, 615, 1000, 635), 0);    // no project file yet
}

// Follows the horizontal layout of the font list. With label widths of 100 and 80, an editable
// list puts the delete buttons at 510 + 5 + 100 = 615 and 510 + 139 + 85 = 734, and Add at 510 +
// 139 + 119 = 768. In a locked list each entry takes only its label and 18 pixels, so Add moves to
// 510 + 118 + 98 = 726.
TEST_F(EditViewTest, FontListMovesButtonsAndAddAfterEachEntry) {
    newProject("", "", {kSans, kSerif});
    const int w0 = view->fontEntries[0]->labelWidth;
    const int w1 = view->fontEntries[1]->labelWidth;
    // With unmeasured labels of width 0 the position checks below would hold without showing that
    // the widths count.
    ASSERT_GT(w0, 0);
    ASSERT_GT(w1, 0);

    frame();
    EXPECT_EQ(view->fontEntries[0]->deleteButton->x, 510 + 5 + w0);
    EXPECT_EQ(view->fontEntries[1]->deleteButton->x, 510 + 39 + w0 + 5 + w1);
    EXPECT_EQ(view->fontEntries[1]->deleteButton->y, 52);
    EXPECT_EQ(view->fontAddButton.x, 510 + 39 + w0 + 39 + w1);

    // Any placed glyph locks the list. updateFontButtons applies the lock to the buttons, and the
    // new positions appear with the next frame, so both calls are needed here.
    settings.AnalyzedCount = 5;
    view->updateFontButtons();
    frame();
    EXPECT_EQ(view->fontEntries[1]->deleteButton->x, 510 + 39 + w0 + 5 + w1);  // not moved
    EXPECT_EQ(view->fontAddButton.x, 510 + 18 + w0 + 18 + w1);
    EXPECT_FALSE(view->fontAddButton.enabled);

    // The lock follows the count in both directions: at 0 the list can be edited again.
    settings.AnalyzedCount = 0;
    view->updateFontButtons();
    EXPECT_TRUE(view->fontAddButton.enabled);
    EXPECT_TRUE(view->fontEntries[0]->deleteButton->enabled);
}

// ---- handlers --------------------------------------------------------------------------

TEST_F(EditViewTest, LoadingASourceSetsThePaletteToItsSize) {
    // An empty project, so the palette values below can only come from the picture that is chosen.
    newProject("", "", {});
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(testPicture("coffee.png")));
    press(view->imageButton);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].title, u"Select Image File");
    EXPECT_EQ(script.asked()[0].filters[0].patterns, u"*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tiff");
    EXPECT_EQ(settings.srcImageName, testPicture("coffee.png"));
    // Both the settings and the field have the new size after the single frame in press(), so
    // nothing is left to settle in a later one.
    EXPECT_EQ(settings.srcWidth, 600u);
    EXPECT_EQ(settings.srcHeight, 400u);
    EXPECT_EQ(view->paletteHeightNumber.getValue(), 400);
}

// The two palette fields are coupled through the size of the source picture. A change of one side
// derives the other, results are cut to whole numbers, and both sides stay between 1 and 9999.
TEST_F(EditViewTest, PaletteKeepsTheSourceProportions) {
    // sourceW and sourceH of 0 stand for a project without a picture, in which the sides are not
    // coupled.
    struct Case {
        const char* what;
        int sourceW, sourceH;
        int setWidth, setHeight;  // -1: that field is not changed
        uint64_t expectW, expectH;
    };
    // Width 1000 gives 1000 * 1080 / 1920 = 562.5, so 562. Height 562 gives 999.1, so 999. For
    // 12000 x 9000 the width is first limited to 9999, and 9999 * 9000 / 12000 gives 7499. Height
    // 1000 on a source of 20000 x 1000 would need a width of 20000, so the width becomes 9999 and
    // the height 9999 / 20 = 499.
    const Case cases[] = {
        {"width derives the height", 1920, 1080, 1000, -1, 1000, 562},
        {"height derives the width", 1920, 1080, -1, 562, 999, 562},
        {"both changed: width wins", 12000, 9000, 12000, 9000, 9999, 7499},
        {"no source: width alone", 0, 0, 640, -1, 640, 77},
        {"no source: height alone", 0, 0, -1, 480, 33, 480},
        // Never beyond what the fields can show: the side that would pass 9999 is set to
        // the limit and the other derived from it again; one below 1 is raised to 1.
        {"a wide source: height typed", 20000, 1000, -1, 1000, 9999, 499},
        {"a tall source loaded: both changed", 1000, 20000, 1000, 20000, 499, 9999},
        {"the coupled side below 1: only it is raised", 20000, 10, 100, -1, 100, 1},
        {"proportions beyond 9999 : 1, width typed", 100000, 1, 5000, -1, 5000, 1},
        {"proportions beyond 9999 : 1, height typed", 100000, 1, -1, 1, 9999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject("", "", {});
        frame();
        // 33 and 77 are marker values. In the cases without a source, the side that was not
        // changed must still hold its marker, as in 640 x 77 and 33 x 480.
        settings.srcWidth = 33;
        settings.srcHeight = 77;
        view->paletteWidthNumber.setValue(33);
        view->paletteHeightNumber.setValue(77);
        // Setting the markers marks the fields as fired. Taking that back leaves only the change
        // made by the case itself for the next frame. Otherwise both sides would count as changed
        // and the width would win each time.
        view->paletteWidthNumber.takeFired();
        view->paletteHeightNumber.takeFired();
        // Written directly and not by loading a picture, which allows proportions such as 100000 :
        // 1 without a file of that size.
        view->sourceWidth = c.sourceW;
        view->sourceHeight = c.sourceH;
        if (c.setWidth >= 0) view->paletteWidthNumber.setValue(static_cast<float>(c.setWidth));
        if (c.setHeight >= 0) view->paletteHeightNumber.setValue(static_cast<float>(c.setHeight));
        frame();
        // The settings and the fields are checked separately, because a clamped value has to reach
        // both. If they disagreed, the project would store another size than the one on screen.
        EXPECT_EQ(settings.srcWidth, c.expectW);
        EXPECT_EQ(settings.srcHeight, c.expectH);
        EXPECT_EQ(static_cast<uint64_t>(view->paletteWidthNumber.getValue()), c.expectW);
        EXPECT_EQ(static_cast<uint64_t>(view->paletteHeightNumber.getValue()), c.expectH);
        frame();  // nothing feeds back on the next frame
        EXPECT_EQ(settings.srcWidth, c.expectW);
        EXPECT_EQ(settings.srcHeight, c.expectH);
    }
}

// Guards the digits while they are being typed. With 1920 x 1080, typing 562 as the height gives
// width 999. Deriving the height back from 999 would give 561 and change the number under the
// user's hands, so the typed side has to be left alone while the other side fits.
TEST_F(EditViewTest, TypedPaletteSideKeepsItsDigits) {
    struct Shown {
        uint64_t w, h;
    };
    struct Case {
        const char* what;
        int sourceW, sourceH;
        char field;  // 'w' or 'h': the field typed into, emptied first
        const char* digits;
        // The last case shows the exception. The digits 6, 60 and 600 stay as typed, but 6000
        // would need a height of 12000. The height is set to 9999 and the width becomes 9999 / 2 =
        // 4999.
        std::vector<Shown> afterEach;  // both fields after each digit
    };
    const Case cases[] = {
        // The first digit makes the other side 0, which is raised to 1 alone.
        {"a wide source, width", 2000, 1000, 'w', "1000", {{1, 1}, {10, 5}, {100, 50}, {1000, 500}}},
        {"a wide source, height", 2000, 1000, 'h', "500", {{10, 5}, {100, 50}, {1000, 500}}},
        {"a tall source, height", 1000, 2000, 'h', "1000", {{1, 1}, {5, 10}, {50, 100}, {500, 1000}}},
        {"a tall source, width", 1000, 2000, 'w', "500", {{5, 10}, {50, 100}, {500, 1000}}},
        {"1920 x 1080, width", 1920, 1080, 'w', "1000", {{1, 1}, {10, 5}, {100, 56}, {1000, 562}}},
        {"1920 x 1080, height", 1920, 1080, 'h', "562", {{8, 5}, {99, 56}, {999, 562}}},
        // Only where the other side would pass the limit is the typed side derived again.
        {"a tall source, width beyond the limit", 1000, 2000, 'w', "6000",
         {{6, 12}, {60, 120}, {600, 1200}, {4999, 9999}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject("", "", {});
        frame();
        view->sourceWidth = c.sourceW;
        view->sourceHeight = c.sourceH;
        // Both fields start at the size of the source, so they agree with its proportions before
        // the first key and the frame below settles them.
        view->paletteWidthNumber.setValue(static_cast<float>(c.sourceW));
        view->paletteHeightNumber.setValue(static_cast<float>(c.sourceH));
        frame();
        UINumber& typed = c.field == 'w' ? view->paletteWidthNumber : view->paletteHeightNumber;
        // A real click and not press(), because the field has to gain focus before it accepts
        // keys. The callback lets clickInside run the frames in which the field sees the mouse.
        clickInside(typed, [&] { frame(); });
        ASSERT_TRUE(typed.focused);
        // An emptied field reads 0.
        while (typed.editText != u"0") {
            notifyKeyPressed(OF_KEY_BACKSPACE);
            frame();
        }
        // One expected pair per digit. A table row of the wrong length fails here and is not read
        // past its end.
        ASSERT_EQ(c.afterEach.size(), std::string(c.digits).size());
        for (size_t i = 0; i < c.afterEach.size(); ++i) {
            // One frame per key, so each intermediate number goes through the coupling, just as it
            // does for a user who types slowly.
            notifyKeyPressed(c.digits[i]);
            frame();
            const Shown& expected = c.afterEach[i];
            EXPECT_EQ(static_cast<uint64_t>(view->paletteWidthNumber.getValue()), expected.w) << "digit " << i;
            EXPECT_EQ(static_cast<uint64_t>(view->paletteHeightNumber.getValue()), expected.h) << "digit " << i;
            EXPECT_EQ(settings.srcWidth, expected.w) << "digit " << i;
            EXPECT_EQ(settings.srcHeight, expected.h) << "digit " << i;
        }
        // A click elsewhere ends the typing; what was typed stays.
        notifyMouseMoved(10, 790);
        // Press and release get a frame each, so the widgets see the button go down and come up as
        // two states. The point (10, 790) lies below the lowest row of buttons, which ends at 770,
        // so the click hits no widget.
        notifyMouseButton(0, true);
        frame();
        notifyMouseButton(0, false);
        frame();
        notifyMouseMoved(-100, -100);
        EXPECT_FALSE(typed.focused);
        frame();
        EXPECT_EQ(settings.srcWidth, c.afterEach.back().w);
        EXPECT_EQ(settings.srcHeight, c.afterEach.back().h);
    }
}

TEST_F(EditViewTest, FieldsAndBoxesAreStored) {
    newProject("", "", {});
    // Lets the fields changed by the fill store their values first. What is checked below then
    // comes from the changes made by this test.
    frame();
    view->wordCountNumber.setValue(12);
    view->minFontSizeNumber.setValue(9);
    view->colorRangeStartNumber.setValue(40);
    view->colorRangeEndNumber.setValue(200);
    view->wordOnlyBox.setChecked(true);
    // The test raises the flag itself after setting the box, and does the same for the text field.
    // The number fields above need no such step, since a changed value fires them.
    view->wordOnlyBox.fired = true;
    view->wordsField.setText(u"one,two");
    view->wordsField.fired = true;
    frame();
    EXPECT_EQ(settings.wordCount.load(), 12);
    EXPECT_EQ(settings.minFontSize, 9.0f);
    EXPECT_EQ(settings.colorRangeStart, 40);
    EXPECT_EQ(settings.colorRangeEnd, 200);
    EXPECT_TRUE(settings.wordMode);
    EXPECT_EQ(settings.wordList, u"one,two");

    ScriptedDialogs script;
    script.answer(DialogReply::chosenColor(RgbaColor(10, 20, 30)));
    press(view->bgColorButton);
    // The colour reaches the settings with full alpha, and the button shows the same colour both
    // as its label and as its fill.
    EXPECT_EQ(settings.BackGroundColor, RgbaColor(10, 20, 30, 255));
    EXPECT_EQ(view->bgColorButton.label, u"0x0a141e");
    EXPECT_EQ(view->bgColorButton.fillColor, RgbaColor(10, 20, 30, 255));
}

// Goes through three confirmations, each once with Cancel and once with OK. The expectations are
// written in terms of `ok`, so one line covers both outcomes.
TEST_F(EditViewTest, ConfirmationsActOnlyOnOk) {
    const std::string path = dir.file("kept.osproj");
    for (bool ok : {false, true}) {
        for (const char* which : {"mask", "reset", "close"}) {
            SCOPED_TRACE(std::string(which) + (ok ? " OK" : " Cancel"));
            newProject(testPicture("coffee.png"), testPicture("horse.png"), {});
            database.open(path);
            settings.path = path;
            settings.AnalyzedCount = 3;
            settings.AnalyzedRate = 0.25f;
            // Filled a second time because the path and the count were set after newProject. Only
            // now does the view know the project file name, and the reset button becomes enabled.
            view->loadFromSettings();
            frame();
            ScriptedDialogs script;
            script.answer(ok ? DialogReply::ok() : DialogReply::cancelled());
            // The cast on the first branch gives the conditional expression a common pointer type.
            // The buttons may have different classes, and the other branches then convert to the
            // base.
            UIPartsBase* widget = std::string(which) == "mask"    ? static_cast<UIPartsBase*>(&view->maskDeleteButton)
                                  : std::string(which) == "reset" ? &view->resetButton
                                                                  : &view->closeButton;
            press(*widget);
            ASSERT_EQ(script.asked().size(), 1u);
            EXPECT_EQ(script.asked()[0].kind, DialogKind::Confirm);
            const std::u16string caption = script.asked()[0].title;
            if (std::string(which) == "mask") {
                EXPECT_EQ(caption, u"Delete Mask Image");
                EXPECT_EQ(view->maskThumb.isAllocated(), !ok);
                EXPECT_EQ(settings.maskImageName.empty(), ok);
                EXPECT_EQ(view->maskWidth, ok ? 0 : 400);
            } else if (std::string(which) == "reset") {
                EXPECT_EQ(caption, u"Reset");
                // Reset detaches the project from its file: the database is closed and the path
                // and the statistics are cleared. The file stays on disk and the inputs stay in
                // the settings, so the user can analyze again under another name.
                EXPECT_EQ(database.isOpen(), !ok);
                EXPECT_EQ(settings.path.empty(), ok);
                EXPECT_EQ(settings.AnalyzedCount.load(), ok ? 0 : 3);
                EXPECT_EQ(settings.AnalyzedRate.load(), ok ? 0.0f : 0.25f);
                EXPECT_EQ(view->resetButton.enabled, !ok);
                EXPECT_EQ(view->projectFileName.empty(), ok);
                EXPECT_EQ(settings.srcImageName, testPicture("coffee.png"));  // other settings stay
                EXPECT_TRUE(fs::exists(path));
            } else {
                EXPECT_EQ(caption, u"Close Project");
                // Closing goes further than reset: it also clears the inputs and hands
                // RESULT_CLOSE_PROJECT to the caller.
                EXPECT_EQ(view->result, ok ? RESULT_CLOSE_PROJECT : RESULT_NONE);
                EXPECT_EQ(database.isOpen(), !ok);
                EXPECT_EQ(settings.srcImageName.empty(), ok);
            }
            // newProject resets neither of these. A result or an open database left from this pass
            // would make the next one start in the wrong state.
            view->result = RESULT_NONE;
            database.close();
        }
    }
}

TEST_F(EditViewTest, RenderingNeedsAnOpenProjectFile) {
    newProject(testPicture("coffee.png"), "", {});
    {
        // No reply is queued, so the alert gets the script's default answer. The scope ends the
        // script before the second half, which expects no dialog.
        ScriptedDialogs script;
        press(view->renderButton);
        EXPECT_EQ(view->result, RESULT_NONE);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
    }
    // The open database is what permits rendering. settings.path is still empty at this point.
    database.open(dir.file("r.osproj"));
    press(view->renderButton);
    EXPECT_EQ(view->result, RESULT_RENDER);
}

// ---- Analyze: saving and assets ----------------------------------------------------------

TEST_F(EditViewTest, AnalyzeWithoutImageOnlyAlerts) {
    // With no source the missing picture is reported before a place to save is asked for, so the
    // alert is the only dialog and no file is made.
    newProject("", "", {});
    ScriptedDialogs script;
    press(view->analyzeButton);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
    EXPECT_EQ(script.asked()[0].text, u"Please load image!");
    EXPECT_EQ(script.asked()[0].title, u"Source Image");
    EXPECT_EQ(view->result, RESULT_NONE);
    EXPECT_FALSE(database.isOpen());
}

// Lists of blanks and line breaks only, or of characters that no font has, leave nothing
// a run could place: Analyze says so, names the missing characters, and starts nothing
// (no project file is asked for or made).
TEST_F(EditViewTest, AnalyzeWithNothingPlaceableOnlyAlerts) {
    // The lists count only where the mode uses them. In word mode the characters "abc" do not help
    // when the words are blank, and with wordCount 0 the words "Words,alt" do not help when the
    // characters are blank.
    struct Case {
        const char* name;
        bool wordMode;
        std::u16string chars, words;
        int wordCount;
        const char* named;  // in the alert
    } cases[] = {
        {"blank characters, no words left", false, u" \n\r\n\t", u"Words,alt", 0, "visible character"},
        {"blank characters and words", false, u"\n", u", ,\n", 100, "visible character"},
        {"word mode with blank words", true, u"abc", u",,", 100, "visible character"},
        {"characters no font has", false, u"\U0001F44D \u6F22", u"Words,alt", 0,
         "Missing: \xF0\x9F\x91\x8D (U+1F44D), \xE6\xBC\xA2 (U+6F22)."},
        {"word mode with words no font has", true, u"abc", u"\u6F22,\u6F22\u6F22", 100, "(U+6F22)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProject(testPicture("coffee.png"), "", {});
        settings.wordMode = c.wordMode;
        settings.charList = c.chars;
        settings.wordList = c.words;
        settings.wordCount = c.wordCount;
        // The lists were changed behind the view's back, so it is filled again. The fields then
        // show these values, and the frame in press() works with them.
        view->loadFromSettings();
        ScriptedDialogs script;
        view->result = RESULT_NONE;
        press(view->analyzeButton);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
        EXPECT_EQ(script.asked()[0].title, u"Analyze");
        EXPECT_NE(toNarrow(script.asked()[0].text).find("nothing to place"), std::string::npos);
        // The alert is compared as a fragment, with the whole text printed on failure. For
        // characters that no font has, the fragment holds both the character, as UTF-8 bytes, and
        // its code point.
        EXPECT_NE(toNarrow(script.asked()[0].text).find(c.named), std::string::npos) << toNarrow(script.asked()[0].text);
        EXPECT_EQ(view->result, RESULT_NONE);
        EXPECT_FALSE(database.isOpen());
        EXPECT_TRUE(settings.path.empty());
    }
}

// Characters of the lists that no font has are named before the run starts, which goes
// on with the rest; a character a fallback font fills in is not missing.
TEST_F(EditViewTest, AnalyzeNamesTheCharactersNoFontHas) {
    // Twenty characters are named one by one and the rest only counted. The twentieth from U+6F00
    // is U+6F13, which leaves 5 of the 25.
    std::u16string manyMissing;
    for (char16_t c = 0x6F00; c < 0x6F19; ++c) manyMissing += c;  // 25 CJK characters
    struct Case {
        const char* name;
        std::vector<std::string> fonts;
        std::u16string chars, words;
        const char* named;  // in the alert; empty: no alert
    } cases[] = {
        {"an emoji and a CJK character", {}, u"A\U0001F44D\u6F22", u"Words,alt",
         "never placed: \xF0\x9F\x91\x8D (U+1F44D), \xE6\xBC\xA2 (U+6F22)."},
        {"in a word", {kSans}, u"abc", u"Words,A\u6F22", "never placed: \xE6\xBC\xA2 (U+6F22)."},
        {"a long list", {}, u"x" + manyMissing, u"", "(U+6F13) and 5 more."},
        {"filled in by a fallback", {kMono, kSans}, u"H\u01C4", u"Words", ""},
        {"lacking in both fonts", {kMono, kSans}, u"H\u01C4\u6F22", u"Words", "never placed: \xE6\xBC\xA2 (U+6F22)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProject(testPicture("coffee.png"), "", c.fonts);
        settings.charList = c.chars;
        settings.wordList = c.words;
        settings.wordCount = 3;
        view->reloadFonts(false);
        ScriptedDialogs script;
        // Each case saves to its own file, so no project of an earlier case is replaced.
        const std::string path = dir.file(std::string(c.name) + ".osproj");
        // The alert comes before the save dialog, so its reply is queued first. Where no alert is
        // expected, only the path is queued, and an unexpected alert would show up in the count
        // below.
        if (*c.named) script.answer(DialogReply::ok());
        script.answer(DialogReply::chosenPath(path));
        view->result = RESULT_NONE;
        press(view->analyzeButton);
        // Also the index of the save dialog: 0 without an alert and 1 after it.
        const size_t alerts = *c.named ? 1 : 0;
        ASSERT_EQ(script.asked().size(), alerts + 1);
        if (alerts) {
            EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
            EXPECT_EQ(script.asked()[0].title, u"Analyze");
            const std::string text = toNarrow(script.asked()[0].text);
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
        }
        EXPECT_EQ(script.asked()[alerts].kind, DialogKind::SaveFile);
        EXPECT_EQ(view->result, RESULT_ANALYZE);
        // Analyze leaves the database open, and newProject in the next case does not close it.
        // Without this line the next case would start with the file of this one.
        database.close();
    }
}

TEST_F(EditViewTest, AnalyzeCreatesTheProjectAndCopiesItsInputs) {
    newProject(testPicture("coffee.png"), testPicture("horse.png"), {kSans, kSerif});
    const std::string path = dir.file("art.osproj");
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(path));
    press(view->analyzeButton);

    ASSERT_EQ(script.asked().size(), 1u);
    const DialogRequest& save = script.asked()[0];
    EXPECT_EQ(save.kind, DialogKind::SaveFile);
    EXPECT_EQ(save.title, u"Save Project File");
    // The proposed name is that of the source with the project extension, without a folder.
    EXPECT_EQ(save.path, "coffee.osproj");
    ASSERT_EQ(save.filters.size(), 1u);
    EXPECT_EQ(save.filters[0], (FileFilter{u"Project Files (*.osproj)", u"*.osproj"}));

    EXPECT_EQ(view->result, RESULT_ANALYZE);
    EXPECT_EQ(settings.path, path);
    EXPECT_EQ(view->projectFileName, "art.osproj");
    EXPECT_TRUE(database.isOpen());
    const std::string assets = path + ".files/assets";
    // The copies live in "<project>.files/assets" beside the project file. Deriving the folder
    // from the path alone is what lets later runs find the same copies again.
    EXPECT_EQ(assetsFolder(path), assets);
    EXPECT_EQ(projectFilesFolder(path), path + ".files");
    // After a successful save the settings point to the copies and no longer to the user's files,
    // so the project survives when the originals are moved.
    EXPECT_EQ(settings.srcImageName, assets + "/coffee.png");
    EXPECT_EQ(settings.maskImageName, assets + "/horse.png");
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{assets + "/DejaVuSans.ttf", assets + "/DejaVuSerif.ttf"}));
    EXPECT_EQ(readBytes(assets + "/coffee.png"), readBytes(testPicture("coffee.png")));
    EXPECT_EQ(readBytes(assets + "/DejaVuSerif.ttf"), readBytes(kSerif));

    // The settings row names the copies.
    {
        // Read back through a second connection, so the check covers what is in the file and not
        // what the open database or the settings hold in memory.
        ProjectDatabase other;
        other.open(path);
        ProjectSettings row;
        other.loadInfo(row);
        EXPECT_EQ(row.srcImageName, assets + "/coffee.png");
        EXPECT_EQ(row.fontName, settings.fontName);
    }

    // Again: no dialog, nothing deleted, the row rewritten.
    PlacementRecord record;
    // Stands for a glyph placed by a run. It must survive the second Analyze, which shows that the
    // file is updated and not made anew.
    record.tex = u"q";
    database.insert(record);
    view->result = RESULT_NONE;
    settings.charList = u"changed";
    // The path is already known, so no dialog opens and the count of questions stays at the one
    // from the first save.
    press(view->analyzeButton);
    EXPECT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(view->result, RESULT_ANALYZE);
    ProjectDatabase other;
    other.open(path);
    ProjectSettings row;
    other.loadInfo(row);
    // Counts the glyph inserted above. A replaced project file would give 0.
    EXPECT_EQ(row.AnalyzedCount.load(), 1);
    EXPECT_EQ(row.charList, u"changed");
}

TEST_F(EditViewTest, SaveProposesTheSourceBaseName) {
    struct Case {
        std::string source;
        std::string proposed;
    };
    // Only the last extension is removed, so archive.tar.gz becomes archive.tar. For ".png"
    // nothing is left before the extension, and NoName takes its place.
    const Case cases[] = {{"/pics/cat.png", "cat.osproj"},
                          {"/pics/.png", "NoName.osproj"},
                          {"/pics/archive.tar.gz", "archive.tar.osproj"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        settings.reset();
        // These files do not exist and need not. The view is not filled from the settings, so it
        // does not ask for them again, and the cancelled save ends Analyze before anything is
        // copied.
        settings.srcImageName = c.source;
        ScriptedDialogs script;  // cancels
        press(view->analyzeButton);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].path, c.proposed);
        EXPECT_EQ(view->result, RESULT_NONE);
        EXPECT_TRUE(settings.path.empty());
        EXPECT_FALSE(database.isOpen());
    }
}

TEST_F(EditViewTest, AnExistingFileAtTheChosenPathIsReplaced) {
    const std::string path = dir.file("old.osproj");
    {
        // Closed at the end of its scope, so the file on disk already holds a glyph and is not in
        // use when Analyze replaces it.
        ProjectDatabase old;
        old.open(path);
        PlacementRecord record;
        record.tex = u"old";
        old.insert(record);
    }
    // SQLite looks for a journal of this name when it opens the database. A leftover belongs to
    // the old file, so it must not be applied to the new one.
    std::ofstream(path + "-wal") << "stale journal";
    newProject(testPicture("coffee.png"), "", {});
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(path));
    press(view->analyzeButton);
    EXPECT_EQ(view->result, RESULT_ANALYZE);
    database.close();
    // A fresh connection after the close above, so the count comes from the file itself.
    ProjectDatabase fresh;
    fresh.open(path);
    ProjectSettings row;
    fresh.loadInfo(row);
    EXPECT_EQ(row.AnalyzedCount.load(), 0);  // no glyph of the old file
    EXPECT_EQ(row.srcImageName, path + ".files/assets/coffee.png");
}

TEST_F(EditViewTest, StoreAndCopyFailuresAreShownAndNothingStarts) {
    // A failed Analyze leaves no project file, no copies and the settings as they were.
    struct Case {
        const char* what;
        std::string source, mask;
        std::string chosen;
        std::u16string mentions;
    };
    // The first two cases fail while the project file is being made, the other two while inputs
    // are being copied. In the last one the source has already been copied when the mask turns out
    // to be missing, so that copy has to be undone as well.
    const Case cases[] = {
        {"project file in a missing folder", testPicture("coffee.png"), "", dir.file("no/such/folder/a.osproj"),
         u"/no/such/folder/a.osproj\" cannot be made: its folder does not exist"},
        {"project file that is a folder", testPicture("coffee.png"), "", dir.file("afolder"),
         u"/afolder\" is not a file (it is a folder or a device)"},
        {"source file gone", dir.file("gone.png"), "", dir.file("b.osproj"), u"gone.png"},
        {"mask gone after the source was copied", testPicture("coffee.png"), dir.file("gone-mask.png"),
         dir.file("c.osproj"), u"gone-mask.png"},
    };
    fs::create_directories(dir.file("afolder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a database and without a path, so Analyze treats it as a new
        // project and asks where to save.
        database.close();
        settings.reset();
        settings.srcImageName = c.source;
        settings.maskImageName = c.mask;
        settings.fontName = {kSans};
        view->result = RESULT_NONE;
        ScriptedDialogs script;
        script.answer(DialogReply::chosenPath(c.chosen));
        press(view->analyzeButton);
        EXPECT_EQ(view->result, RESULT_NONE);
        // The save dialog and then the alert. Only the first has a queued reply.
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[1].kind, DialogKind::Alert);
        EXPECT_NE(script.asked()[1].text.find(c.mentions), std::u16string::npos) << toNarrow(script.asked()[1].text);
        EXPECT_FALSE(database.isOpen());
        EXPECT_TRUE(settings.path.empty());
        EXPECT_TRUE(view->projectFileName.empty());
        // The names must be the user's own and not paths into the assets folder, since those
        // copies no longer exist after the failure.
        EXPECT_EQ(settings.srcImageName, c.source);
        EXPECT_EQ(settings.maskImageName, c.mask);
        EXPECT_EQ(settings.fontName, std::vector<std::string>{kSans});
        // Tests for a regular file and not for mere existence, because the chosen "afolder" is a
        // folder and has to stay.
        EXPECT_FALSE(fs::is_regular_file(c.chosen));
        EXPECT_FALSE(fs::exists(projectFilesFolder(c.chosen)));
    }
    // Missing parent folders are reported and not created along the way.
    EXPECT_FALSE(fs::exists(dir.file("no")));
    EXPECT_TRUE(fs::is_directory(dir.file("afolder")));  // a folder is never removed

    // A project whose file cannot be opened again: shown, and the file left as it is.
    const std::string junk = dir.file("junk.osproj");
    std::ofstream(junk) << "not a database, but the user's bytes";
    database.close();
    settings.reset();
    settings.srcImageName = testPicture("coffee.png");
    // A path that is already set means an existing project, so Analyze opens this file and does
    // not ask. A file chosen in the save dialog is replaced, but one reached this way has to keep
    // its contents even when it cannot be read as a project.
    settings.path = junk;
    view->result = RESULT_NONE;
    {
        ScriptedDialogs script;
        press(view->analyzeButton);
        EXPECT_EQ(view->result, RESULT_NONE);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
        EXPECT_NE(toNarrow(script.asked()[0].text).find(junk + "\" is not a project file of this program"),
                  std::string::npos)
            << toNarrow(script.asked()[0].text);
        EXPECT_EQ(readBytes(junk), "not a database, but the user's bytes");
        EXPECT_EQ(settings.path, junk);
    }

    // A saved project whose new mask is gone: its copies and settings stay as they were.
    const std::string saved = dir.file("saved.osproj");
    database.close();
    settings.reset();
    settings.srcImageName = testPicture("coffee.png");
    {
        // The first script ends with this scope, so the questions counted below belong to the
        // second Analyze alone.
        ScriptedDialogs first;
        first.answer(DialogReply::chosenPath(saved));
        view->result = RESULT_NONE;
        press(view->analyzeButton);
        ASSERT_EQ(view->result, RESULT_ANALYZE);
    }
    // The new source can be read but the new mask cannot. The failure therefore comes with a valid
    // input already in hand, and no horse.png may remain in the assets.
    settings.srcImageName = testPicture("horse.png");
    settings.maskImageName = dir.file("gone-too.png");
    view->result = RESULT_NONE;
    ScriptedDialogs again;
    press(view->analyzeButton);
    EXPECT_EQ(view->result, RESULT_NONE);
    ASSERT_EQ(again.asked().size(), 1u);
    EXPECT_EQ(again.asked()[0].kind, DialogKind::Alert);
    // The settings keep what the user had just chosen. They fall back neither to the earlier copy
    // nor to a path in the assets folder.
    EXPECT_EQ(settings.srcImageName, testPicture("horse.png"));
    EXPECT_EQ(settings.path, saved);
    EXPECT_TRUE(database.isOpen());
    // Lists the whole folder and not just the expected file, so an extra or half-made copy would
    // be noticed too.
    std::vector<std::string> assets;
    for (const auto& entry : fs::directory_iterator(assetsFolder(saved))) assets.push_back(entry.path().filename());
    EXPECT_EQ(assets, std::vector<std::string>{"coffee.png"});
}

TEST_F(EditViewTest, ANewProjectInAFolderThatCannotBeWrittenSaysSo) {
    // Mounting needs rights that the test may not have. In that case the test is skipped with the
    // reason and does not fail.
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    // A read-only mount refuses writes even for root, while plain permission bits would not stop a
    // test that runs as root.
    ASSERT_TRUE(disk.remountReadOnly());
    newProject(testPicture("coffee.png"), "", {});
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(disk.path() + "/art.osproj"));
    press(view->analyzeButton);
    EXPECT_EQ(view->result, RESULT_NONE);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].kind, DialogKind::Alert);
    // The alert has to name both the folder that refused and the input that was to be copied
    // there.
    const std::string text = toNarrow(script.asked()[1].text);
    EXPECT_NE(text.find("The folder \"" + disk.path() + "\" cannot be written"), std::string::npos) << text;
    EXPECT_NE(text.find("coffee.png"), std::string::npos) << text;
    EXPECT_TRUE(settings.path.empty());
}

TEST_F(EditViewTest, AnalyzeRemovesStagedCopiesACrashLeftBehind) {
    const std::string path = dir.file("art.osproj");
    const std::string assets = assetsFolder(path);
    fs::create_directories(assets);
    // Left by a crash mid-copy of inputs this Analyze does not copy again (so no new copy
    // takes their place); beside them the user's own file and an input whose name happens
    // to end the same way, which both stay.
    for (const char* name : {"chelsea.png.copying", "Old.ttf.copying"}) std::ofstream(assets + "/" + name) << "half";
    std::ofstream(assets + "/notes.txt") << "mine";
    // This input already lies in the assets folder, so it needs no copy and keeps its path. Its
    // name ends like a staged copy, so the clean-up has to spare files that the project uses,
    // whatever they are called.
    fs::copy_file(testPicture("horse.png"), assets + "/mask.copying");
    newProject(testPicture("coffee.png"), assets + "/mask.copying", {kSans});
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(path));
    press(view->analyzeButton);
    ASSERT_EQ(view->result, RESULT_ANALYZE);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(assets)) left.push_back(entry.path().filename());
    // A directory is listed in no particular order. After sorting, upper case comes before lower
    // case, which puts DejaVuSans.ttf first.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"DejaVuSans.ttf", "coffee.png", "mask.copying", "notes.txt"}));
    EXPECT_EQ(readBytes(assets + "/mask.copying"), readBytes(testPicture("horse.png")));
    EXPECT_EQ(settings.maskImageName, assets + "/mask.copying");
}

TEST_F(EditViewTest, InputsOfTheSameNameGetTheirOwnCopies) {
    fs::create_directories(dir.file("a"));
    fs::create_directories(dir.file("b"));
    // Two different pictures under one file name, to be used as source and mask. The same font
    // twice is the opposite case: one file that is named two times.
    fs::copy_file(testPicture("coffee.png"), dir.file("a/img.png"));
    fs::copy_file(testPicture("horse.png"), dir.file("b/img.png"));
    newProject(dir.file("a/img.png"), dir.file("b/img.png"), {kSans, kSans});
    const std::string path = dir.file("p.osproj");
    ScriptedDialogs script;
    script.answer(DialogReply::chosenPath(path));
    press(view->analyzeButton);
    const std::string assets = assetsFolder(path);
    EXPECT_EQ(settings.srcImageName, assets + "/img.png");
    // The number goes before the extension, so the copy keeps its file type.
    EXPECT_EQ(settings.maskImageName, assets + "/img-2.png");
    EXPECT_EQ(readBytes(settings.srcImageName), readBytes(testPicture("coffee.png")));
    EXPECT_EQ(readBytes(settings.maskImageName), readBytes(testPicture("horse.png")));
    // Both entries name the same file, so one copy serves them both and no "-2" is made.
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{assets + "/DejaVuSans.ttf", assets + "/DejaVuSans.ttf"}));

    // A second run keeps both copies apart and copies nothing again.
    const auto stamp = fs::last_write_time(settings.maskImageName);
    // The inputs are now the copies themselves. A second Analyze has to recognise that and neither
    // rename img-2.png nor copy a file onto itself.
    view->result = RESULT_NONE;
    press(view->analyzeButton);
    EXPECT_EQ(view->result, RESULT_ANALYZE);
    EXPECT_EQ(settings.maskImageName, assets + "/img-2.png");
    // An unchanged write time shows that the file was left alone. Equal contents would not, since
    // a fresh copy has the same bytes.
    EXPECT_EQ(fs::last_write_time(settings.maskImageName), stamp);
    EXPECT_EQ(readBytes(settings.srcImageName), readBytes(testPicture("coffee.png")));
}

// ---- fonts -----------------------------------------------------------------------------

TEST(FontFallbackMetrics, ScaleAndShiftFromTheTwoBoxes) {
    // Boxes of the same letter in the main and in the fallback font. The scale is the ratio of
    // their heights: 100 / 200 = 0.5. The shift is the vertical offset that remains, as a fraction
    // of the 512 point size: 4 pixels give 4 / 512 = 0.0078125. An empty box on either side gives
    // no result.
    struct Case {
        ofRectangle mainA, fallbackA;
        bool ok;
        float scale, shift;
    };
    const Case cases[] = {
        {{0, -100, 60, 100}, {0, -100, 60, 100}, true, 1.0f, 0.0f},
        {{0, -100, 60, 100}, {0, -200, 60, 200}, true, 0.5f, 0.0f},
        {{0, -100, 60, 100}, {0, -96, 60, 100}, true, 1.0f, 0.0078125f},
        {{0, 0, 0, 0}, {0, -96, 60, 100}, false, 7.0f, 7.0f},
        {{0, -100, 60, 100}, {0, 0, 0, 0}, false, 7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        // 7 is a value that no valid case gives, so the rows with an empty box also show that both
        // outputs are left untouched on failure.
        float scale = 7.0f, shift = 7.0f;
        EXPECT_EQ(fontFallbackMetrics(c.mainA, c.fallbackA, scale, shift), c.ok);
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_FLOAT_EQ(shift, c.shift);
    }
}

TEST_F(EditViewTest, AddingAndDeletingFontsReloadsThem) {
    newProject("", "", {});
    frame();
    ScriptedDialogs script;
    // One file twice and then another, so the list holds an exact match as well as a fallback that
    // has to be scaled.
    for (const std::string& font : {kSans, kSans, kSerif}) {
        script.answer(DialogReply::chosenPath(font));
        press(view->fontAddButton);
    }
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].title, u"Select Font File");
    EXPECT_EQ(script.asked()[0].filters[0].patterns, u"*.otf;*.ttf");
    ASSERT_EQ(view->fontEntries.size(), 3u);
    // The 20 fixed widgets and one delete button for each of the three entries.
    EXPECT_EQ(view->parts.size(), 23u);
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{kSans, kSans, kSerif}));
    // The same file twice: the fallback matches exactly.
    ASSERT_EQ(view->fontScales.size(), 3u);
    EXPECT_FLOAT_EQ(view->fontScales[1], 1.0f);
    EXPECT_FLOAT_EQ(view->fontShifts[1], 0.0f);
    // Wide bounds on purpose: they catch a missing or inverted measurement without tying the test
    // to the exact metrics of the two faces.
    EXPECT_GT(view->fontScales[2], 0.5f);
    EXPECT_LT(view->fontScales[2], 2.0f);
    EXPECT_TRUE(analysisFont.isLoaded());

    // Delete the second: Cancel keeps it, OK drops it with its button.
    UIButton* second = view->fontEntries[1]->deleteButton.get();
    script.answer(DialogReply::cancelled());
    press(*second);
    EXPECT_EQ(view->fontEntries.size(), 3u);
    script.answer(DialogReply::ok());
    // The button is taken from the entry again. Once OK removes the entry its button goes with it,
    // so the pointer in `second` must not be used from here on.
    press(*view->fontEntries[1]->deleteButton);
    EXPECT_EQ(script.asked().back().text, u"Are you sure you want to delete this font ?\nDejaVuSans.ttf");
    EXPECT_EQ(script.asked().back().title, u"Delete Font");
    ASSERT_EQ(view->fontEntries.size(), 2u);
    EXPECT_EQ(view->fontEntries[1]->path, kSerif);
    EXPECT_EQ(view->parts.size(), 22u);
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{kSans, kSerif}));

    // Deleting them all goes back to "sans-serif" and an empty list.
    script.answer(DialogReply::ok()).answer(DialogReply::ok());
    // Both buttons fire in the same frame, so the first deletion changes the list while a second
    // one is still pending. Both have to be asked and carried out.
    view->fontEntries[0]->deleteButton->fired = true;
    view->fontEntries[1]->deleteButton->fired = true;
    frame();
    EXPECT_TRUE(view->fontEntries.empty());
    EXPECT_TRUE(settings.fontName.empty());
    EXPECT_TRUE(analysisFont.isLoaded());
    EXPECT_EQ(view->parts.size(), 20u);
}

TEST_F(EditViewTest, AFileThatIsNotAFontIsRefused) {
    newProject("", "", {});
    ScriptedDialogs script;
    // A real file that can be read but holds a picture, so the refusal depends on the contents and
    // not on a missing path.
    script.answer(DialogReply::chosenPath(testPicture("coffee.png")));
    press(view->fontAddButton);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].kind, DialogKind::Alert);
    EXPECT_NE(script.asked()[1].text.find(u"coffee.png"), std::u16string::npos);
    EXPECT_TRUE(view->fontEntries.empty());
    EXPECT_TRUE(settings.fontName.empty());

    // Stored in a project, it is kept in the list (marked), with the user told.
    script.answer(DialogReply::ok());
    // The same file, now as part of a stored list. The Add button turns it away, but here it stays
    // in place with `usable` false, so the project does not lose an entry without the user's
    // doing.
    newProject("", "", {kSans, testPicture("coffee.png")});
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{kSans, testPicture("coffee.png")}));
    ASSERT_EQ(view->fontEntries.size(), 2u);
    EXPECT_TRUE(view->fontEntries[0]->usable);
    EXPECT_FALSE(view->fontEntries[1]->usable);
    EXPECT_EQ(script.asked().back().kind, DialogKind::Alert);
    EXPECT_NE(script.asked().back().text.find(u"coffee.png"), std::u16string::npos);

    // One that went bad after it was added: the default face stands in for it.
    newProject("", "", {});
    view->addFontEntry(testPicture("coffee.png"), "coffee.png");
    view->reloadFonts(true);
    EXPECT_TRUE(analysisFont.isLoaded());
    EXPECT_TRUE(view->previewFont.isLoaded());
}

TEST_F(EditViewTest, PreviewStripShowsTheFirstTenCharacters) {
    newProject("", "", {kSans});
    // The rightmost ink above the red baseline guide, right of the blue one; -1 for none.
    auto inkRight = [&] {
        // Reads the strip itself and not the window, so the coordinates below are those of the 740
        // x 160 buffer.
        ofPixels px;
        view->fontPreviewFbo.readPixels(px);
        int right = -1;
        // The bounds leave out the coloured guides at the left and at the baseline. Asking for all
        // three channels above 128 then accepts only light text, so a guide that is blended into
        // the area does not count as ink.
        for (int y = 0; y < 128; ++y)
            for (int x = 33; x < 740; ++x) {
                const Rgb p = pixel(px, x, y);
                if (p.r > 128 && p.g > 128 && p.b > 128) right = std::max(right, x);
            }
        return right;
    };
    // Periods at a fifth of 512 points: ten of them fit in the strip, twenty would not.
    const std::u16string ten = u"..........";
    int rights[4];
    const std::u16string lists[4] = {u"", u".....", ten, ten + ten};
    for (int i = 0; i < 4; ++i) {
        // The list is put into the settings and into the field, and the field is fired so that the
        // frame redraws the strip from it.
        settings.charList = lists[i];
        view->charsField.setText(lists[i]);
        view->charsField.fired = true;
        frame();
        rights[i] = inkRight();
    }
    EXPECT_EQ(rights[0], -1);  // the guides alone
    EXPECT_GT(rights[1], 33);
    // Five more periods have to reach clearly further right. This shows that the measured edge
    // follows the text.
    EXPECT_GT(rights[2], rights[1] + 100);
    // Ten periods end well before the right edge at 740. The equal result for twenty on the next
    // line can then only come from the limit of ten characters and not from the strip cutting them
    // off.
    EXPECT_LT(rights[2], 700);
    EXPECT_EQ(rights[3], rights[2]);  // only the first ten are drawn
}

// A project with placed glyphs keeps the fonts it was placed with, even one that can no
// longer be used: the list can be neither edited nor shortened behind the user's back.
TEST_F(EditViewTest, ALockedProjectKeepsItsStoredFonts) {
    const std::string path = dir.file("locked.osproj");
    const std::string broken = dir.file("broken.ttf");
    std::ofstream(broken) << "once a font, now a few bytes";
    // The unusable font stands in the middle, so a dropped entry would also move the one behind it
    // and be noticed by the comparison of the whole list.
    const std::vector<std::string> fonts{kSerif, broken, kSans};
    ProjectSettings stored;
    stored.srcImageName = testPicture("coffee.png");
    stored.fontName = fonts;
    // This also inserts one glyph, which is what makes the project count as locked.
    openStoredProject(path, stored);
    ScriptedDialogs script;
    view->loadFromSettings();
    // One alert, and no question for a replacement, since the file is still at its path and just
    // cannot be used.
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_NE(script.asked()[0].text.find(u"broken.ttf"), std::u16string::npos);
    ASSERT_EQ(view->fontEntries.size(), 3u);
    EXPECT_FALSE(view->fontEntries[1]->usable);
    EXPECT_FALSE(view->fontEntries[1]->deleteButton->enabled);  // locked
    EXPECT_EQ(settings.fontName, fonts);
    EXPECT_TRUE(analysisFont.isLoaded());

    // Analyze again: the row keeps the same three fonts (as copies).
    frame();
    // The path is known and the project is open, so no reply is queued.
    press(view->analyzeButton);
    EXPECT_EQ(view->result, RESULT_ANALYZE);
    ProjectDatabase other;
    other.open(path);
    ProjectSettings row;
    other.loadInfo(row);
    ASSERT_EQ(row.fontName.size(), 3u);
    // The copy is made from the bytes of the file and does not need it to load as a font. The name
    // and the contents therefore arrive unchanged in the assets.
    EXPECT_EQ(ofFile(row.fontName[1]).getFileName(), "broken.ttf");
    EXPECT_EQ(readBytes(row.fontName[1]), "once a font, now a few bytes");
}

// When the main font cannot be used, the default face stands in, and the fallbacks are
// matched to that face instead of being dropped against an empty box.
TEST_F(EditViewTest, ABrokenMainFontKeepsItsGoodFallbacks) {
    {
        // Captures only the messages written while the fonts are loaded in this scope, among them
        // any about a fallback that was left out.
        LogCapture log;
        newProject("", "", {});
        view->addFontEntry(testPicture("coffee.png"), "coffee.png");
        view->addFontEntry(kSerif, "DejaVuSerif.ttf");
        view->reloadFonts(true);
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find("left out as a fallback"), std::string::npos) << line;
    }
    // One scale for each entry, the broken one included, so index 1 is still DejaVu Serif.
    ASSERT_EQ(view->fontScales.size(), 2u);
    // Matched to a real "A": the stand-in's and DejaVu Serif's capitals are alike in height.
    EXPECT_GT(view->fontScales[1], 0.5f);
    EXPECT_LT(view->fontScales[1], 2.0f);
    EXPECT_TRUE(analysisFont.isLoaded());
    // The default face only stands in for drawing. The settings keep the user's list in its order,
    // with the broken main font first.
    EXPECT_EQ(settings.fontName, (std::vector<std::string>{testPicture("coffee.png"), kSerif}));
}

// A mask name that names nothing readable can always be removed again.
TEST_F(EditViewTest, AnUnreadableMaskCanBeDeleted) {
    struct Case {
        const char* what;
        bool stored;  // a stored mask that moved (asked again, cancelled); else chosen
    };
    for (const Case& c : {Case{"chosen but unreadable", false}, Case{"stored and moved", true}}) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs script;  // cancels the re-ask; OKs alerts
        // Two ways to the same state, a mask name without a picture. A stored path is asked for
        // again during the fill and cancelled, while a chosen file fails to decode and raises an
        // alert.
        if (c.stored) {
            newProject(testPicture("coffee.png"), dir.file("moved/mask.png"), {});
        } else {
            newProject(testPicture("coffee.png"), "", {});
            script.answer(DialogReply::chosenPath(testPicture("truncated.jpg")));
            press(view->maskButton);
        }
        frame();
        EXPECT_FALSE(view->maskThumb.isAllocated());
        // The delete button depends on this name and not on the thumbnail. If it followed the
        // thumbnail, a mask that cannot be read could not be removed from the project.
        ASSERT_FALSE(settings.maskImageName.empty());
        EXPECT_TRUE(view->maskDeleteButton.enabled);
        script.answer(DialogReply::ok());
        press(view->maskDeleteButton);
        // Uses the last question, because the number of dialogs before it is not the same in the
        // two cases.
        EXPECT_EQ(script.asked().back().title, u"Delete Mask Image");
        EXPECT_TRUE(settings.maskImageName.empty());
        // The button's state is brought up to date while drawing, so one more frame is needed
        // before it is checked.
        frame();
        EXPECT_FALSE(view->maskDeleteButton.enabled);
    }
}

}  // namespace
