// The system dialogs: open, save, OK/Cancel, alert, colour and multi-line text.
//
// Every function is modal, runs on the main thread only and blocks it until the dialog
// closes, so no frame is drawn meanwhile. Narrow strings are UTF-8; paths pass through as
// the file system's bytes. None of them throws: a dialog that cannot open (no display)
// answers as cancelled. Tests script the answers with ScriptedDialogs (DialogTestBackend.h).
#pragma once

#include "RgbaColor.h"

#include <cstddef>
#include <string>

struct FileDialogResult {
    std::string filePath;
    std::string fileName;
    bool succeeded = false;

    const std::string& path() const { return filePath; }
    const std::string& name() const { return fileName; }
};

// filter: pairs of description and pattern list ("*.otf;*.ttf"), each ended by a zero
// character, the whole list by one more; the first pair is selected when it opens.
// Folder selection shows a folder chooser ("Select Directory" for an empty title).
// The default path is resolved against the data folder and shown in the name box.
// Only existing files (or folders) can be chosen.
FileDialogResult openFileDialog(std::string title, bool folderSelection, std::string defaultPath,
                                const char16_t* filter);

// "Save" for an empty title; asks before overwriting; the folder must exist. A name typed
// without an extension gets that of the selected filter's first pattern ("*.osproj").
FileDialogResult saveFileDialog(std::string defaultName, std::string title, const char16_t* filter);

// True exactly when the user chose OK; Escape and closing give false.
bool confirmDialog(std::string text, std::string caption);
bool confirmDialog(std::u16string text, std::u16string caption);

void alertDialog(std::u16string text, std::u16string caption);

// Opens on the given colour. OK gives the chosen colour with alpha 255; Cancel the
// given colour unchanged, alpha included.
RgbaColor chooseColorDialog(RgbaColor color);

// A modal 640 × 480 window with a multi-line edit box, OK and Cancel. Returns the edited
// text on OK (at most 99,998 UTF-16 units), the given text on Cancel, Escape or close.
// Enter inserts a line break.
std::u16string editTextDialog(std::u16string title, std::u16string text);

// The longest text editTextDialog gives back, in UTF-16 units.
constexpr size_t kEditTextMaxUnits = 99998;
