// What a dialog is asked to show and what it answered: shared by the dialog functions,
// the GTK dialogs and the scripted test answers.
#pragma once

#include "RgbaColor.h"

#include <string>
#include <vector>

enum class DialogKind { OpenFile, OpenFolder, SaveFile, Confirm, Alert, ChooseColor, EditText };

// One entry of a file-type list: "Font Files (*.otf, *.ttf)" with "*.otf;*.ttf".
struct FileFilter {
    std::u16string description;
    std::u16string patterns;

    bool operator==(const FileFilter& o) const { return description == o.description && patterns == o.patterns; }
};

struct DialogRequest {
    DialogKind kind = DialogKind::Alert;
    std::u16string title;             // as the window shows it (defaults already applied)
    std::u16string text;              // message of a confirmation or alert; text to edit
    std::vector<FileFilter> filters;  // file dialogs; the first one is selected
    // Open: the default path resolved against the data folder; folder: the default folder;
    // save: the default name, unchanged. File-system bytes, never re-encoded.
    std::string path;
    RgbaColor color;                  // colour chooser: the colour it opens on
};

struct DialogReply {
    bool accepted = false;  // OK, Open, Save or Select; false for cancel, Escape, close or failure
    std::string path;       // the chosen file or folder
    RgbaColor color;        // the chosen colour
    std::u16string text;    // the edited text

    static DialogReply ok() { DialogReply r; r.accepted = true; return r; }
    static DialogReply cancelled() { return DialogReply(); }
    static DialogReply chosenPath(std::string p) { DialogReply r = ok(); r.path = std::move(p); return r; }
    static DialogReply chosenColor(RgbaColor c) { DialogReply r = ok(); r.color = c; return r; }
    static DialogReply editedText(std::u16string t) { DialogReply r = ok(); r.text = std::move(t); return r; }
};

// Splits a wide filter list (description, pattern list, each ended by a zero, the list by
// one more zero) into entries. A null list gives none; a description without a pattern
// list ends the list.
std::vector<FileFilter> parseFilterList(const char16_t* filter);

// Cuts an edited text to the text dialog's limit (kEditTextMaxUnits), never between the
// two halves of a surrogate pair (one unit less then).
std::u16string limitEditedText(std::u16string text);
