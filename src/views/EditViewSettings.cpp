// The project editor's filling from the settings, its pictures and its font list.
#include "EditView.h"

#include "Dialogs.h"
#include "ProjectSettings.h"
#include "WidgetResources.h"
#include "ofFileUtils.h"
#include "ofUtils.h"

#include <algorithm>
#include <cstdio>

const char16_t kImageFileFilter[] =
    u"Image Files (*.png, *.jpg, *.jpeg, *.gif, *.bmp , *.tiff)\0*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tiff\0"
    u"All Files (*.*)\0*.*\0";
const char16_t kFontFileFilter[] = u"Font Files (*.otf, *.ttf)\0*.otf;*.ttf\0All Files (*.*)\0*.*\0";

void EditView::clearProject() {
    while (!fontEntries.empty()) dropFontEntry(0);
    sourceWidth = 0;
    sourceHeight = 0;
    maskWidth = 0;
    maskHeight = 0;
    sourceThumb.clear();
    maskThumb.clear();
    projectFileName.clear();
}

bool EditView::loadPicture(const std::string& path, ofImage& thumb, int& width, int& height,
                           std::string& reason) {
    thumb.clear();
    if (!thumb.loadImage(path, &reason)) {
        width = 0;
        height = 0;
        return false;
    }
    width = static_cast<int>(thumb.width());
    height = static_cast<int>(thumb.height());
    // Single precision, division first, as the sizes have always been computed. A side
    // that would truncate to 0 (proportions beyond 190 : 1) keeps one pixel, so the
    // thumbnail still shows as a line instead of the picture at full size.
    int w = THUMBNAIL_SIZE;
    int h = THUMBNAIL_SIZE;
    if (width > height) {
        h = static_cast<int>((190.0f / static_cast<float>(width)) * static_cast<float>(height));
    } else {
        w = static_cast<int>((190.0f / static_cast<float>(height)) * static_cast<float>(width));
    }
    thumb.resize(std::max(w, 1), std::max(h, 1));
    return true;
}

void EditView::loadSourceImage(std::string path) {
    std::string reason;
    if (!loadPicture(path, sourceThumb, sourceWidth, sourceHeight, reason)) {
        alertDialog(toWide("This image could not be loaded:\n" + path + "\nReason: " + reason), u"Source Image");
    }
    // Stored even when unreadable, so the project still names what the user chose.
    settings->srcImageName = path;
}

void EditView::loadMaskImage(std::string path) {
    std::string reason;
    if (!loadPicture(path, maskThumb, maskWidth, maskHeight, reason)) {
        alertDialog(toWide("This image could not be loaded:\n" + path + "\nReason: " + reason), u"Mask Image");
    }
    settings->maskImageName = path;
}

void EditView::addFontEntry(const std::string& path, const std::string& name) {
    auto entry = std::make_unique<FontEntry>();
    entry->path = path;
    entry->name = name;
    entry->labelWidth = static_cast<int>(widgetFont.getStringBoundingBox(name, 0, 0, 0, 0, 0).width);
    entry->deleteButton = std::make_unique<UIButton>();
    entry->deleteButton->init(u"", 0, 52, 23, 23);
    entry->deleteButton->lineColor.set(0, 0);
    addPart(entry->deleteButton.get());
    fontEntries.push_back(std::move(entry));
}

void EditView::updateFontButtons() {
    const bool unlocked = settings->AnalyzedCount <= 0;
    fontAddButton.enabled = unlocked;
    for (const std::unique_ptr<FontEntry>& entry : fontEntries) entry->deleteButton->enabled = unlocked;
}

void EditView::setBackgroundColorButton() {
    const RgbaColor& c = settings->BackGroundColor;
    char label[16];
    std::snprintf(label, sizeof label, "0x%02x%02x%02x", c.r, c.g, c.b);
    bgColorButton.setLabel(std::string(label));
    bgColorButton.fillColor = c;
}

void EditView::loadFromSettings() {
    clearProject();

    if (!settings->path.empty() && ofFile(settings->path).exists()) {
        projectFileName = ofFile(settings->path).getFileName();
    }

    // A picture that moved is asked for again, the dialog starting at the old place.
    const auto askAgain = [](const std::string& what, const std::string& stored, const char16_t* filter) {
        return openFileDialog(what + ofFile(stored).getFileName(), false, stored, filter);
    };

    // stored is a copy: the loader rewrites the setting it came from.
    const auto reloadPicture = [&](const std::string stored, void (EditView::*load)(std::string)) {
        if (stored.empty()) return;
        if (ofFile(stored).exists()) {
            (this->*load)(stored);
            return;
        }
        const FileDialogResult chosen = askAgain("Load Image : ", stored, kImageFileFilter);
        if (chosen.succeeded) (this->*load)(chosen.path());
    };
    reloadPicture(settings->srcImageName, &EditView::loadSourceImage);
    reloadPicture(settings->maskImageName, &EditView::loadMaskImage);

    // A copy: the reload below rewrites the list from the entries.
    const std::vector<std::string> fonts = settings->fontName;
    for (const std::string& stored : fonts) {
        if (stored.empty()) continue;
        if (ofFile(stored).exists()) {
            const std::string name = ofFile(stored).getFileName();
            // Kept in the list even when it cannot be used: glyphs may have been placed
            // with it, and the project's font list must not change under them.
            const bool usable =
                fontIsUsable(stored, name, "It stays in the project's font list, unused; as the main font the default face stands in for it.");
            addFontEntry(stored, name);
            fontEntries.back()->usable = usable;
        } else {
            const FileDialogResult chosen = askAgain("Load Font : ", stored, kFontFileFilter);
            if (chosen.succeeded && fontIsUsable(chosen.path(), chosen.name(), "")) {
                addFontEntry(chosen.path(), chosen.name());
            }
        }
    }

    charsField.setText(settings->charList);
    wordsField.setText(settings->wordList);

    charRotationBox.setChecked(settings->charEnableRotation);
    wordRotationBox.setChecked(settings->wordEnableRotation);
    wordOnlyBox.setChecked(settings->wordMode);

    wordCountNumber.setValue(static_cast<float>(settings->wordCount.load()));
    minFontSizeNumber.setValue(settings->minFontSize);
    colorRangeStartNumber.setValue(static_cast<float>(settings->colorRangeStart));
    colorRangeEndNumber.setValue(static_cast<float>(settings->colorRangeEnd));
    paletteWidthNumber.setValue(static_cast<float>(settings->srcWidth));
    paletteHeightNumber.setValue(static_cast<float>(settings->srcHeight));

    resetButton.enabled = settings->AnalyzedCount != 0;
    setBackgroundColorButton();

    reloadFonts(true);
    updateFontButtons();
}
