// The project editor's reactions to its widgets, saving a project and copying its inputs.
#include "EditView.h"

#include "Dialogs.h"
#include "PaletteProportions.h"
#include "PlaceableText.h"
#include "ProjectDatabase.h"
#include "ProjectFolders.h"
#include "ProjectSettings.h"
#include "SqliteException.h"
#include "StagedCopies.h"
#include "ofFileUtils.h"
#include "ofUtils.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

const char16_t kProjectFileFilter[] = u"Project Files (*.osproj)\0*.osproj\0";

// The last path component without its final extension; a name that is only an
// extension (".png") gives an empty name.
std::string baseNameOf(const std::string& path) {
    const std::string name = ofFile(path).getFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The characters as "👍 (U+1F44D), 漢 (U+6F22)", the first few of a long list and a count
// of the rest, so the alert stays readable.
std::u16string characterNames(const std::u16string& chars) {
    constexpr size_t shown = 20;
    std::u16string out;
    size_t count = 0;
    for (size_t at = 0; at < chars.size();) {
        const TextCharacter c = characterAt(chars, at);
        if (count < shown) {
            char code[16];
            std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(c.codePoint));
            if (count > 0) out += u", ";
            out.append(chars, at, c.units);
            out += toWide(code);
        }
        ++count;
        at += c.units;
    }
    if (count > shown) out += u" and " + toWide(std::to_string(count - shown)) + u" more";
    return out;
}

// The file, what could not be done with it and why, with the store's own text.
void showStoreFailure(const std::string& path, const std::string& action, const sqlitepp::SqliteException& e) {
    alertDialog(toWide(projectFileFailureText(path, action, e)), u"Project File");
}

// Closes the project file; a failure is told, and the file counts as closed either way.
void closeDatabase(ProjectDatabase& database) {
    try {
        database.close();
    } catch (const sqlitepp::SqliteException& e) {
        showStoreFailure(database.getPath(), "closed cleanly", e);
    }
}

// The inputs in failed (one per line) could not be copied into the assets folder.
void showCopyFailure(const StagedCopies& copies, const std::string& failed) {
    alertDialog(toWide(copies.failureText(failed)), u"Analyze");
}

// The palette keeps the source's proportions within the fields' limits; without a
// source size the ratio has no value and the typed side is stored alone.
void followPalette(UINumber& typed, uint64_t& value, int sourceValue, UINumber& otherField, uint64_t& otherValue,
                   int sourceOther) {
    if (sourceValue <= 0 || sourceOther <= 0) {
        value = static_cast<uint64_t>(static_cast<int64_t>(typed.getValue()));
        return;
    }
    coupledPalette(typed.getValue(), sourceValue, sourceOther, static_cast<int64_t>(typed.maxValue), value,
                   otherValue);
    // Both fields show what is stored; neither fires again for it.
    typed.setValue(static_cast<float>(value));
    typed.takeFired();
    otherField.setValue(static_cast<float>(otherValue));
    otherField.takeFired();
}

// "name.ext" -> "name-2.ext" for n = 2 and so on.
std::string numberedName(const std::string& fileName, int n) {
    const size_t dot = fileName.rfind('.');
    const std::string suffix = "-" + std::to_string(n);
    if (dot == std::string::npos || dot == 0) return fileName + suffix;
    return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

}  // namespace

void coupledPalette(int64_t typed, int sourceAlong, int sourceAcross, int64_t maxSide, uint64_t& along,
                    uint64_t& across) {
    assert(sourceAlong > 0 && sourceAcross > 0 && "the proportions need a source size");
    const auto srcAlong = static_cast<uint64_t>(sourceAlong);
    const auto srcAcross = static_cast<uint64_t>(sourceAcross);
    const auto limit = static_cast<uint64_t>(std::max<int64_t>(1, maxSide));
    along = static_cast<uint64_t>(std::max<int64_t>(0, typed));
    across = wholeProportionalSide(along, srcAlong, srcAcross);
    if (along == 0) return;
    if (across > limit) {
        // The side across cannot be shown: the typed side follows from the limit instead
        // (at least 1 where the proportions are beyond the limit : 1).
        across = limit;
        along = std::clamp<uint64_t>(wholeProportionalSide(limit, srcAcross, srcAlong), 1, limit);
    } else if (across < 1) {
        // Only the side across is raised: the typed side keeps what was typed, so the
        // next digit is typed after it.
        across = 1;
    }
}

void EditView::handleEvents() {
    assert(settings && database && analysisFont && "EditView used before the application's setup");
    // One fixed order: a later group sees what an earlier one changed in this pass.
    handleImageButtons();
    const bool fontsChanged = handleFontButtons();
    const bool charsChanged = handleTextFields();
    if (charsChanged || fontsChanged) reloadFonts(fontsChanged);
    handleNumberFields();
    handlePaletteFields();
    handleCheckBoxes();
    handleColorButton();
    handleCloseButton();
    handleRenderButton();
    handleResetButton();
    handleAnalyzeButton();
}

void EditView::handleImageButtons() {
    if (maskDeleteButton.takeFired()) {
        if (confirmDialog(std::string("Are you sure you want to delete this mask image ?"),
                          std::string("Delete Mask Image"))) {
            maskThumb.clear();
            maskWidth = 0;
            maskHeight = 0;
            settings->maskImageName.clear();
        }
    }

    if (imageButton.takeFired()) {
        const FileDialogResult chosen = openFileDialog("Select Image File", false, "", kImageFileFilter);
        if (chosen.succeeded) {
            loadSourceImage(chosen.path());
            // Both fields fire on a change; the palette handler stores them in this pass.
            paletteWidthNumber.setValue(static_cast<float>(sourceWidth));
            paletteHeightNumber.setValue(static_cast<float>(sourceHeight));
        }
    }

    if (maskButton.takeFired()) {
        const FileDialogResult chosen = openFileDialog("Select Image File", false, "", kImageFileFilter);
        if (chosen.succeeded) loadMaskImage(chosen.path());
    }
}

bool EditView::handleFontButtons() {
    bool fontsChanged = false;
    if (fontAddButton.takeFired()) {
        const FileDialogResult chosen = openFileDialog("Select Font File", false, "", kFontFileFilter);
        if (chosen.succeeded && fontIsUsable(chosen.path(), chosen.name(), "")) {
            addFontEntry(chosen.path(), chosen.name());
            fontsChanged = true;
        }
    }

    for (size_t i = 0; i < fontEntries.size();) {
        if (fontEntries[i]->deleteButton->takeFired() &&
            confirmDialog("Are you sure you want to delete this font ?\n" + fontEntries[i]->name,
                          std::string("Delete Font"))) {
            dropFontEntry(i);  // the next entry moves into place and is looked at next
            fontsChanged = true;
            continue;
        }
        ++i;
    }
    return fontsChanged;
}

bool EditView::handleTextFields() {
    bool charsChanged = false;
    if (charsField.takeFired()) {
        settings->charList = charsField.getText();
        charsChanged = true;
    }
    if (wordsField.takeFired()) settings->wordList = wordsField.getText();
    return charsChanged;
}

void EditView::handleNumberFields() {
    if (wordCountNumber.takeFired()) settings->wordCount = wordCountNumber.getValue();
    if (minFontSizeNumber.takeFired()) settings->minFontSize = static_cast<float>(minFontSizeNumber.getValue());
    if (colorRangeStartNumber.takeFired()) settings->colorRangeStart = colorRangeStartNumber.getValue();
    if (colorRangeEndNumber.takeFired()) settings->colorRangeEnd = colorRangeEndNumber.getValue();
}

void EditView::handlePaletteFields() {
    // The width first: when both fired (a new source), the height follows from it.
    if (paletteWidthNumber.takeFired()) {
        followPalette(paletteWidthNumber, settings->srcWidth, sourceWidth, paletteHeightNumber, settings->srcHeight,
                      sourceHeight);
    }
    if (paletteHeightNumber.takeFired()) {
        followPalette(paletteHeightNumber, settings->srcHeight, sourceHeight, paletteWidthNumber, settings->srcWidth,
                      sourceWidth);
    }
}

void EditView::handleCheckBoxes() {
    if (charRotationBox.takeFired()) settings->charEnableRotation = charRotationBox.isChecked();
    if (wordRotationBox.takeFired()) settings->wordEnableRotation = wordRotationBox.isChecked();
    if (wordOnlyBox.takeFired()) settings->wordMode = wordOnlyBox.isChecked();
}

void EditView::handleColorButton() {
    if (!bgColorButton.takeFired()) return;
    settings->BackGroundColor = chooseColorDialog(settings->BackGroundColor);
    setBackgroundColorButton();
}

void EditView::handleCloseButton() {
    if (!closeButton.takeFired()) return;
    if (!confirmDialog(std::string("Are you sure you want to close this project ?"), std::string("Close Project"))) {
        return;
    }
    result = RESULT_CLOSE_PROJECT;
    settings->reset();
    // The project is left either way; the user should still hear of a failure.
    closeDatabase(*database);
}

void EditView::handleRenderButton() {
    if (!renderButton.takeFired()) return;
    // Without an open project file the render screen has no glyphs to read (a new
    // project before its first analysis, or after Reset Data): say so and stay.
    if (database->isOpen()) {
        result = RESULT_RENDER;
    } else {
        alertDialog(u"Please analyze the project first!", u"Rendering");
    }
}

void EditView::handleResetButton() {
    if (!resetButton.enabled || !resetButton.takeFired()) return;
    if (!confirmDialog(std::string("Are you sure you want to Reset Analyzed Data ?\n"), std::string("Reset"))) return;
    closeDatabase(*database);
    settings->path.clear();
    settings->AnalyzedCount = 0;
    settings->AnalyzedRate = 0.0f;
    settings->AnalyzedWordCount = 0;
    loadFromSettings();
}

void EditView::handleAnalyzeButton() {
    if (!analyzeButton.takeFired() || !readyToAnalyze()) return;
    // Nothing changes on disk or in the settings until every input is copied and
    // the project file is open: a failed Analyze leaves everything as it was.
    std::string path;
    if (!saveProject(path)) return;
    // A project file that opened read-only can store nothing: say why before anything
    // is copied or started.
    if (!settings->path.empty() && database->isReadOnly()) {
        alertDialog(toWide(database->whyReadOnly()), u"Analyze");
        return;
    }
    StagedCopies copies(assetsFolder(path));
    if (!copyAssets(copies)) return;
    const bool newProject = settings->path.empty();
    if (newProject && !createProjectFile(path)) return;
    std::string failed;
    if (!copies.commit(failed)) {
        if (newProject) dropProjectFile(path);
        showCopyFailure(copies, failed);
        return;
    }
    if (newProject) {
        settings->path = path;
        projectFileName = ofFile(path).getFileName();
    }
    try {
        database->saveInfo(*settings);
    } catch (const sqlitepp::SqliteException& e) {
        showStoreFailure(settings->path, "saved", e);
        return;
    }
    result = RESULT_ANALYZE;
}

bool EditView::readyToAnalyze() const {
    if (settings->srcImageName.empty()) {
        alertDialog(u"Please load image!", u"Source Image");
        return false;
    }
    // A character that no font has draws nothing, so a run never places it: the user is
    // told which, and a run with nothing that draws ink would show an empty picture forever.
    const std::u16string missing = missingListCharacters(*settings, *analysisFont);
    if (!hasPlaceableText(*settings, analysisFont)) {
        alertDialog(missing.empty() ? u"There is nothing to place: the lists hold no visible character or word to place "
                                      u"(blanks and line breaks are skipped)."
                                    : u"There is nothing to place: the fonts have none of the characters of the lists "
                                      u"(blanks and line breaks are skipped). Missing: " +
                                          characterNames(missing) + u".",
                    u"Analyze");
        return false;
    }
    if (!missing.empty()) {
        alertDialog(u"The fonts have no glyph for these characters of the lists, so they are never placed: " +
                        characterNames(missing) + u".",
                    u"Analyze");
    }
    return true;
}

bool EditView::saveProject(std::string& path) {
    if (!settings->path.empty()) {
        path = settings->path;
        if (database->isOpen()) return true;
        // A project with a path but no open file (its earlier opening failed): open it
        // again rather than analyse into nothing.
        try {
            database->open(settings->path);
        } catch (const sqlitepp::SqliteException& e) {
            showStoreFailure(settings->path, "opened", e);
            return false;
        }
        return true;
    }
    std::string name = baseNameOf(settings->srcImageName);
    if (name.empty() || name == ".") name = "NoName";
    // The dialog itself asks before it lets the user pick an existing file.
    const FileDialogResult chosen = saveFileDialog(name + ".osproj", "Save Project File", kProjectFileFilter);
    if (!chosen.succeeded) return false;
    // The copies go beside the project file; they must not make its folder, nor stand
    // beside a folder picked as the file. Any other file there is replaced.
    const ProjectFileCheck check = ProjectDatabase::checkFile(ofToDataPath(chosen.path()));
    if (check.state == ProjectFileCheck::NoFolder || check.state == ProjectFileCheck::NotAFile) {
        alertDialog(toWide(check.message(chosen.path())), u"Project File");
        return false;
    }
    path = chosen.path();
    return true;
}

bool EditView::createProjectFile(const std::string& path) {
    // Nothing of another file may stay open on the path we are about to replace, nor
    // any of the old file's journals, which would be replayed into the new one.
    dropProjectFile(path);
    try {
        database->open(path);
    } catch (const sqlitepp::SqliteException& e) {
        showStoreFailure(path, "created", e);
        // As if never saved: the next Analyze asks again.
        dropProjectFile(path);
        return false;
    }
    return true;
}

void EditView::dropProjectFile(const std::string& path) {
    try {
        database->close();
    } catch (const sqlitepp::SqliteException&) {
        // The file goes either way.
    }
    // Only files: a folder picked by mistake is never deleted.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const std::string file = path + side;
        std::error_code ec;
        if (std::filesystem::is_regular_file(ofToDataPath(file), ec)) ofFile(file).remove();
    }
}

bool EditView::copyAssets(StagedCopies& copies) {
    const std::string& folder = copies.folder();
    std::vector<std::string*> inputs;
    inputs.push_back(&settings->srcImageName);
    inputs.push_back(&settings->maskImageName);
    for (std::string& font : settings->fontName) inputs.push_back(&font);
    copies.removeLeftovers({inputs.begin(), inputs.end()});

    // One folder, one file per name: inputs already copied keep their names, and an
    // input whose name another one holds gets a numbered name, so no copy replaces
    // another input's.
    std::map<std::string, std::string> taken;  // destination -> the input it holds
    for (const std::string* input : inputs) {
        if (!input->empty() && *input == folder + "/" + ofFile(*input).getFileName()) taken[*input] = *input;
    }

    std::string failed;
    for (std::string* input : inputs) {
        if (input->empty()) continue;
        const std::string fileName = ofFile(*input).getFileName();
        std::string destination = folder + "/" + fileName;
        for (int n = 2;; ++n) {
            auto it = taken.find(destination);
            if (it == taken.end() || it->second == *input) break;
            destination = folder + "/" + numberedName(fileName, n);
        }
        taken[destination] = *input;
        if (*input == destination) {
            if (!ofFile(destination).exists()) failed += "\n" + *input;
            continue;
        }
        if (!copies.stage(*input, destination)) failed += "\n" + *input;
    }
    if (!failed.empty()) {
        copies.rollBack();
        showCopyFailure(copies, failed);
        return false;
    }
    return true;
}
