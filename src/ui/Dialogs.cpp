// The system dialogs: what each function asks for and how its answer comes back.
#include "Dialogs.h"

#include "DialogTestBackend.h"
#include "DialogsGtk.h"
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofUtils.h"

namespace {

// Turns each dialog function's arguments into a DialogRequest, gets one DialogReply for it and
// converts that reply to the function's own result. All requests pass through run(), where an
// installed script answers first and the GTK dialog opens only when there is none. The conversions
// treat a reply that was not accepted as the cancelled case: an unsuccessful file result, false,
// or the caller's own colour or text.
DialogReply run(const DialogRequest& request) {
    DialogReply reply;
    if (ScriptedDialogs::take(request, reply)) return reply;
    return showGtkDialog(request, nativeWindowHandle());
}

FileDialogResult fileResult(const DialogReply& reply) {
    FileDialogResult result;
    // An accepted reply with an empty path counts as a failure, so succeeded implies a filePath
    // that is not empty.
    if (reply.accepted && !reply.path.empty()) {
        result.filePath = reply.path;
        result.fileName = ofFilePath::fileName(result.filePath, true);
        result.succeeded = true;
    }
    return result;
}

std::u16string titleOr(const std::string& title, const char16_t* fallback) {
    return title.empty() ? std::u16string(fallback) : toWide(title);
}

}  // namespace

std::vector<FileFilter> parseFilterList(const char16_t* filter) {
    std::vector<FileFilter> filters;
    if (!filter) return filters;
    for (;;) {
        std::u16string description(filter);
        if (description.empty()) break;
        // Steps over the text and its zero. For "Fonts", zero, "*.otf;*.ttf", zero, zero, the
        // pointer moves 6 units, then 12, and the empty description found there ends the loop.
        // Nothing else bounds the scan, so a list without that last zero would be read past its
        // end.
        filter += description.size() + 1;
        std::u16string patterns(filter);
        if (patterns.empty()) break;
        filter += patterns.size() + 1;
        filters.push_back({std::move(description), std::move(patterns)});
    }
    return filters;
}

std::u16string limitEditedText(std::u16string text) {
    if (text.size() > kEditTextMaxUnits) {
        // With 100,000 units keep starts at 99,998; if the unit at index 99,997 is a high
        // surrogate, its partner would be cut off, so 99,997 units stay.
        size_t keep = kEditTextMaxUnits;
        // Never leave half of a surrogate pair at the end.
        if (text[keep - 1] >= 0xd800 && text[keep - 1] <= 0xdbff) --keep;
        text.resize(keep);
    }
    return text;
}

FileDialogResult openFileDialog(std::string title, bool folderSelection, std::string defaultPath,
                                const char16_t* filter) {
    DialogRequest request;
    if (folderSelection) {
        request.kind = DialogKind::OpenFolder;
        request.title = titleOr(title, u"Select Directory");
    } else {
        request.kind = DialogKind::OpenFile;
        // No caller passes an empty title; "Open" is what such a dialog is usually called.
        request.title = titleOr(title, u"Open");
        request.filters = parseFilterList(filter);
    }
    if (!defaultPath.empty()) request.path = ofToDataPath(defaultPath, false);
    return fileResult(run(request));
}

FileDialogResult saveFileDialog(std::string defaultName, std::string title, const char16_t* filter) {
    DialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.title = titleOr(title, u"Save");
    request.filters = parseFilterList(filter);
    request.path = defaultName;
    return fileResult(run(request));
}

bool confirmDialog(std::string text, std::string caption) {
    return confirmDialog(toWide(text), toWide(caption));
}

bool confirmDialog(std::u16string text, std::u16string caption) {
    DialogRequest request;
    request.kind = DialogKind::Confirm;
    request.title = std::move(caption);
    request.text = std::move(text);
    return run(request).accepted;
}

void alertDialog(std::u16string text, std::u16string caption) {
    DialogRequest request;
    request.kind = DialogKind::Alert;
    request.title = std::move(caption);
    request.text = std::move(text);
    run(request);
}

RgbaColor chooseColorDialog(RgbaColor color) {
    DialogRequest request;
    request.kind = DialogKind::ChooseColor;
    request.color = color;
    const DialogReply reply = run(request);
    if (!reply.accepted) return color;
    // The reply's alpha is dropped: accepting a translucent colour unchanged still makes it
    // opaque.
    return RgbaColor(reply.color.r, reply.color.g, reply.color.b, RgbaColor::limit());
}

std::u16string editTextDialog(std::u16string title, std::u16string text) {
    DialogRequest request;
    request.kind = DialogKind::EditText;
    request.title = std::move(title);
    // Copied rather than moved, because the cancelled path below still returns text.
    request.text = text;
    DialogReply reply = run(request);
    if (!reply.accepted) return text;
    return limitEditedText(std::move(reply.text));
}
