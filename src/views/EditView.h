// The project editor: inputs, settings, statistics, saving a project and copying its assets.
#pragma once

#include "AppScreen.h"
#include "UIButton.h"
#include "UICheckBox.h"
#include "UINumber.h"
#include "UITextField.h"
#include "UIViewBase.h"
#include "ofFbo.h"
#include "ofImage.h"
#include "ofRectangle.h"
#include "ofxTrueTypeFontUL2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProjectSettings;
class ProjectDatabase;
class StagedCopies;

// The longer side of the source and mask thumbnails, in pixels.
constexpr int THUMBNAIL_SIZE = 190;

// The file-type lists of the editor's open dialogs (description and pattern pairs, each
// ended by a zero character, the list by one more).
extern const char16_t kImageFileFilter[];
extern const char16_t kFontFileFilter[];

// One font of the editor's list. The entry owns its delete button; the screen's widget
// list only points at it, so whoever drops an entry takes the button out of that list
// first (EditView does).
struct FontEntry {
    std::string path;   // the font file as chosen or as stored in the project
    std::string name;   // the file name part of path, shown in the list
    int labelWidth = 0; // width of name in widgetFont, truncated
    bool usable = true; // false: stored in the project but cannot be loaded or measured
    std::unique_ptr<UIButton> deleteButton;
};

// Scale and baseline shift that make a fallback face's "A" match the main face's, from
// both "A" boxes measured at size 512: scale = main height / fallback height, shift =
// (fallback bottom - main bottom) / 512. False, leaving both untouched, when either box
// has no height (the division would have no value). Any thread.
bool fontFallbackMetrics(const ofRectangle& mainA, const ofRectangle& fallbackA, float& scale, float& shift);

// The palette side across for a typed side along, in the source's proportions
// (sourceAlong x sourceAcross, both above 0), as the analysis derives it
// (wholeProportionalSide). A typed side of 1 or more keeps both sides within 1..maxSide:
// a side across below 1 is raised to 1 and the typed side kept; a side across beyond
// maxSide is set to maxSide and only then the side along derived from it again (at least
// 1 when the proportions are beyond maxSide : 1). A typed 0 (no palette) gives 0 across.
// Any thread.
void coupledPalette(int64_t typed, int sourceAlong, int sourceAcross, int64_t maxSide, uint64_t& along,
                    uint64_t& across);

// The editor screen. Main thread only, with the main window's OpenGL context current;
// no analysis runs while it is shown. Built once inside the application object; the
// three pointers are set by the application's setup before the first frame.
class EditView : public UIViewBase {
public:
    // Builds and lays out every widget from the window size, loads the interface images
    // and allocates the font preview buffer. Needs the window's context.
    EditView();
    // Frees every font entry with its delete button.
    ~EditView() override;
    EditView(const EditView&) = delete;
    EditView& operator=(const EditView&) = delete;

    // The frame's own work: handleEvents, then thumbnails, captions, statistics, the font
    // list and the preview strip. The mouse position is not used.
    void drawAfterParts(int mouseX, int mouseY) override;

    // Reacts to the widgets that fired this frame, in a fixed order; may open dialogs and
    // set result. Store failures are shown in an alert and leave the editor as it was
    // (nothing thrown).
    void handleEvents();
    // Finds the project's file: a new project's path from the save dialog (nothing is
    // created yet), an existing project's own path, its database opened again when it
    // is closed. Returns false when the dialog was cancelled or the file could not be
    // opened (shown to the user). Throws nothing.
    bool saveProject(std::string& path);
    // Copies the source, the mask and the fonts under temporary names into the assets
    // folder of copies. Returns false when any copy failed: the user is told which, and
    // the copies already made are taken back. The settings change only when copies
    // commits.
    bool copyAssets(StagedCopies& copies);
    // Replaces whatever file is at path with a new, open project database. False (shown
    // to the user, nothing left at path) when it cannot be created.
    bool createProjectFile(const std::string& path);

    // Rebuilds the whole editor from the settings; files that moved are asked for again.
    void loadFromSettings();
    // Drops the font list, both thumbnails, the image sizes and the project file name.
    void clearProject();
    // Loads the picture into its thumbnail, records its full size and stores the path in
    // the settings. An unreadable picture leaves the thumbnail empty and the size 0 x 0,
    // and the user is told.
    void loadSourceImage(std::string path);
    void loadMaskImage(std::string path);
    // Appends a font to the list with its delete button (added to the widget list).
    void addFontEntry(const std::string& path, const std::string& name);
    // Enables "Add" and every delete button while no glyph has been placed, else
    // disables them all.
    void updateFontButtons();
    // With fontsChanged, reloads the analysis and preview fonts from the font list and
    // rewrites the settings' font list; always redraws the preview strip.
    void reloadFonts(bool fontsChanged);

    int result = RESULT_NONE;  // RESULT_CLOSE_PROJECT, RESULT_ANALYZE or RESULT_RENDER; cleared by the app
    UIButton analyzeButton;
    UIButton renderButton;
    UIButton closeButton;
    UIButton imageButton;
    UIButton maskButton;
    UIButton resetButton;
    UIButton bgColorButton;
    UITextField charsField;
    UITextField wordsField;
    UINumber wordCountNumber;
    UINumber minFontSizeNumber;
    UINumber colorRangeStartNumber;
    UINumber colorRangeEndNumber;
    UINumber paletteWidthNumber;
    UINumber paletteHeightNumber;
    UICheckBox charRotationBox;
    UICheckBox wordRotationBox;
    UICheckBox wordOnlyBox;
    UIButton fontAddButton;
    UIButton maskDeleteButton;
    std::vector<std::unique_ptr<FontEntry>> fontEntries;  // main font first
    ofImage iconImage;
    ofImage sourceThumb;  // no pixels = no source
    ofImage maskThumb;    // no pixels = no mask
    ofImage addIcon;
    ofImage deleteIcon;
    int sourceWidth = 0;  // the source as loaded, not the thumbnail; 0 = none
    int sourceHeight = 0;
    int maskWidth = 0;
    int maskHeight = 0;
    ofxTrueTypeFontUL2* analysisFont = nullptr;  // shared, not owned
    ofxTrueTypeFontUL2 previewFont;              // the project's fonts at size 16
    ofFbo fontPreviewFbo;                        // 740 x 160, shown at (510, 90)
    ProjectSettings* settings = nullptr;         // not owned
    ProjectDatabase* database = nullptr;         // not owned
    std::string projectFileName;                 // empty = not saved yet

    // Scale and shift given to each font by the last reload with fontsChanged, in list
    // order (1 and 0 for the main font and for a fallback that was left out).
    std::vector<float> fontScales;
    std::vector<float> fontShifts;

private:
    // The groups of handleEvents, in the order it runs them.
    void handleImageButtons();  // mask delete, source Load, mask Load
    bool handleFontButtons();   // Add and the delete buttons; true when the list changed
    bool handleTextFields();    // true when the characters changed
    void handleNumberFields();
    void handlePaletteFields();
    void handleCheckBoxes();
    void handleColorButton();
    void handleCloseButton();
    void handleRenderButton();
    void handleResetButton();
    void handleAnalyzeButton();
    // A source image is named and the lists hold something the fonts can draw; else the
    // user is told. Characters of the lists that no font has are named in an alert.
    bool readyToAnalyze() const;

    void dropFontEntry(size_t index);
    // Closes the database and removes the file at path with its journals (files only).
    void dropProjectFile(const std::string& path);
    // Loads the picture at path into thumb at thumbnail size; false, with the kit's reason, when it cannot.
    bool loadPicture(const std::string& path, ofImage& thumb, int& width, int& height, std::string& reason);
    bool fontIsUsable(const std::string& path, const std::string& name, const std::string& consequence);
    void loadMainFace(const std::string& file);
    void setBackgroundColorButton();
    void drawFontList();
};
