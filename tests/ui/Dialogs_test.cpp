// What the dialog functions ask for and what they give back, through scripted answers.
#include "Dialogs.h"

#include "DialogTestBackend.h"
#include "ofFileUtils.h"

#include <gtest/gtest.h>

namespace {

// Checks the dialog functions against scripted replies instead of a user. A test creates a
// ScriptedDialogs, may queue replies with answer, calls a dialog function, then compares the
// result and the requests recorded in asked. Replies are used up in call order, and a call that
// finds none left counts as cancelled, so tests that look at the request alone queue nothing.
// Table cases make a fresh script per run, which keeps replies and requests from leaking into the
// next one.
const char16_t kImages[] = u"Image Files (*.png)\0*.png;*.jpg\0All Files (*.*)\0*.*\0";
const char16_t kOnePair[] = u"Project Files (*.osproj)\0*.osproj\0";
// Two NULs in memory, the written one and the literal's own terminator. The functions receive a
// bare pointer without a length, so the end of a list has to be marked in the data itself.
const char16_t kEmptyList[] = u"\0";
// An empty string stands where the pattern for Broken would be, so that entry is dropped while the
// complete Fonts pair before it is kept.
const char16_t kDescriptionOnly[] = u"Fonts\0*.ttf\0Broken\0\0";

// Open and save must read the same list format alike, so each list goes through both. A null
// pointer and an empty list both mean no filters.
TEST(DialogFilters, ParsedIntoPairsInOrder) {
    struct Case {
        const char16_t* list;
        std::vector<FileFilter> pairs;
    };
    const Case cases[] = {
        {kImages, {{u"Image Files (*.png)", u"*.png;*.jpg"}, {u"All Files (*.*)", u"*.*"}}},
        {kOnePair, {{u"Project Files (*.osproj)", u"*.osproj"}}},
        {kEmptyList, {}},
        {nullptr, {}},
        {kDescriptionOnly, {{u"Fonts", u"*.ttf"}}},
    };
    for (const Case& c : cases) {
        ScriptedDialogs script;
        openFileDialog("Open it", false, "", c.list);
        saveFileDialog("a.osproj", "Save it", c.list);
        // ASSERT leaves the test at once, which protects the indexing below when a request was not
        // recorded.
        ASSERT_EQ(script.asked().size(), 2u);
        EXPECT_EQ(script.asked()[0].filters, c.pairs);
        EXPECT_EQ(script.asked()[1].filters, c.pairs);
    }
}

TEST(DialogFilters, FolderChooserTakesNoFilter) {
    ScriptedDialogs script;
    openFileDialog("Folder", true, "", kImages);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::OpenFolder);
    EXPECT_TRUE(script.asked()[0].filters.empty());
}

// The expected values hold three rules: an empty title becomes a default that depends on the kind,
// a relative default path is resolved through ofToDataPath for opening but passed on unchanged for
// saving, and an absolute path stays as it is. UTF-8 titles reach the request as UTF-16, so the
// bytes C3 A9 arrive as U+00E9.
TEST(FileDialogs, TitlesAndDefaults) {
    struct Case {
        const char* what;
        DialogKind kind;
        std::string title;
        std::string defaultPath;
        std::u16string shownTitle;
        std::string shownPath;
    };
    const std::string absolute = "/tmp/some where/picture.png";
    const Case cases[] = {
        {"open, empty title", DialogKind::OpenFile, "", "", u"Open", ""},
        {"open, relative default", DialogKind::OpenFile, "Select Image File", "images/a.png",
         u"Select Image File", ofToDataPath("images/a.png", false)},
        {"open, absolute default", DialogKind::OpenFile, "Select", absolute, u"Select", absolute},
        {"open, UTF-8 title", DialogKind::OpenFile, "Fichier \xc3\xa9t\xc3\xa9", "", u"Fichier \u00e9t\u00e9", ""},
        {"folder, empty title", DialogKind::OpenFolder, "", "fonts", u"Select Directory", ofToDataPath("fonts", false)},
        {"folder, own title", DialogKind::OpenFolder, "Pick", "", u"Pick", ""},
        {"save, empty title", DialogKind::SaveFile, "", "coffee.osproj", u"Save", "coffee.osproj"},
        {"save, name not resolved", DialogKind::SaveFile, "Save Project File", "sub/coffee.osproj",
         u"Save Project File", "sub/coffee.osproj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs script;
        // The two functions take their strings in opposite order: save wants the path first, open
        // wants the title first. Both are strings, so a swap would still compile.
        if (c.kind == DialogKind::SaveFile) {
            saveFileDialog(c.defaultPath, c.title, kOnePair);
        } else {
            openFileDialog(c.title, c.kind == DialogKind::OpenFolder, c.defaultPath, kOnePair);
        }
        ASSERT_EQ(script.asked().size(), 1u);
        const DialogRequest& asked = script.asked()[0];
        EXPECT_EQ(asked.kind, c.kind);
        EXPECT_EQ(asked.title, c.shownTitle);
        EXPECT_EQ(asked.path, c.shownPath);
    }
}

// Success needs an accepted reply that also carries a path; in the two failing cases path and name
// are both empty. Paths come back byte for byte, even when they are not valid UTF-8, and the name
// is the part after the last slash: /tmp/fonts gives fonts.
TEST(FileDialogs, ResultFromAnswer) {
    struct Case {
        const char* what;
        DialogReply reply;
        bool succeeded;
        std::string path;
        std::string name;
    };
    const Case cases[] = {
        {"cancelled", DialogReply::cancelled(), false, "", ""},
        {"accepted without a path", DialogReply::ok(), false, "", ""},
        {"chosen", DialogReply::chosenPath("/home/u/pictures/coffee.png"), true, "/home/u/pictures/coffee.png",
         "coffee.png"},
        {"non-ASCII kept", DialogReply::chosenPath("/tmp/\xe5\x86\x99\xe7\x9c\x9f.png"), true,
         "/tmp/\xe5\x86\x99\xe7\x9c\x9f.png", "\xe5\x86\x99\xe7\x9c\x9f.png"},
        {"bytes that are not UTF-8 kept", DialogReply::chosenPath("/tmp/a\xff.png"), true, "/tmp/a\xff.png",
         "a\xff.png"},
        {"folder", DialogReply::chosenPath("/tmp/fonts"), true, "/tmp/fonts", "fonts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every reply runs through open, folder and save, so six replies make 18 calls. The
        // defaults such as x.png must never show up in a failed result.
        for (int which = 0; which < 3; ++which) {
            ScriptedDialogs script;
            script.answer(c.reply);
            const FileDialogResult r = which == 0   ? openFileDialog("Open", false, "x.png", kImages)
                                       : which == 1 ? openFileDialog("", true, "", nullptr)
                                                    : saveFileDialog("x.osproj", "", kOnePair);
            EXPECT_EQ(r.succeeded, c.succeeded);
            EXPECT_EQ(r.path(), c.path);
            EXPECT_EQ(r.name(), c.name);
        }
    }
}

TEST(FileDialogs, NoAnswerLeftCountsAsCancelled) {
    ScriptedDialogs script;
    const FileDialogResult r = openFileDialog("Open", false, "", kImages);
    EXPECT_FALSE(r.succeeded);
    EXPECT_TRUE(r.path().empty());
    // The request is recorded even though no reply was waiting for it.
    EXPECT_EQ(script.asked().size(), 1u);
}

TEST(MessageDialogs, ConfirmAnswersAndTexts) {
    ScriptedDialogs script;
    // Three replies for four calls: they are taken in this order, and the fourth call finds the
    // queue empty and returns false.
    script.answer(DialogReply::ok()).answer(DialogReply::cancelled()).answer(DialogReply::ok());
    // The narrow overload takes UTF-8, the one below UTF-16. Both end up as UTF-16 in the request,
    // and the line break in the text survives.
    EXPECT_TRUE(confirmDialog(std::string("Are you sure you want to delete this font ?\nA\xc3\xa9.ttf"),
                              std::string("Delete Font")));
    EXPECT_FALSE(confirmDialog(std::u16string(u"Stop?"), std::u16string(u"Analyzer")));
    EXPECT_TRUE(confirmDialog(std::u16string(u"Stop?"), std::u16string(u"Analyzer")));
    EXPECT_FALSE(confirmDialog(std::string("no answer left"), std::string("Close Project")));

    ASSERT_EQ(script.asked().size(), 4u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::Confirm);
    EXPECT_EQ(script.asked()[0].text, u"Are you sure you want to delete this font ?\nA\u00e9.ttf");
    EXPECT_EQ(script.asked()[0].title, u"Delete Font");
    EXPECT_EQ(script.asked()[1].title, u"Analyzer");
    EXPECT_EQ(script.asked()[3].title, u"Close Project");
}

TEST(MessageDialogs, AlertTakesOneAnswer) {
    ScriptedDialogs script;
    // Two replies are queued so that the count left over shows the alert used exactly one; with a
    // single reply, taking too many could go unnoticed.
    script.answer(DialogReply::ok()).answer(DialogReply::ok());
    alertDialog(u"Complete!", u"Rendering");
    EXPECT_EQ(script.answersLeft(), 1u);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::Alert);
    EXPECT_EQ(script.asked()[0].text, u"Complete!");
    EXPECT_EQ(script.asked()[0].title, u"Rendering");
}

TEST(ColorDialog, AlphaRules) {
    // Alpha 0 makes the two outcomes differ: OK forces 255, even when the same colour is confirmed
    // or the reply carries alpha 7, while cancel hands this colour back with its 0.
    const RgbaColor given(10, 20, 30, 0);
    struct Case {
        const char* what;
        DialogReply reply;
        RgbaColor expected;
    };
    const Case cases[] = {
        {"OK unchanged gives alpha 255", DialogReply::chosenColor(given), RgbaColor(10, 20, 30, 255)},
        {"OK on another colour", DialogReply::chosenColor(RgbaColor(1, 2, 3, 7)), RgbaColor(1, 2, 3, 255)},
        {"cancel keeps alpha", DialogReply::cancelled(), given},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs script;
        script.answer(c.reply);
        EXPECT_EQ(chooseColorDialog(given), c.expected);
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].kind, DialogKind::ChooseColor);
        EXPECT_EQ(script.asked()[0].color, given);
    }
}

// Cancelling must return the caller's text, not an empty string, so a caller can assign the result
// without checking how the dialog ended.
TEST(TextDialog, OkGivesEditedTextOtherwiseTheGivenOne) {
    ScriptedDialogs script;
    script.answer(DialogReply::editedText(u"edited\nline")).answer(DialogReply::cancelled());
    EXPECT_EQ(editTextDialog(u"Characters", u"abc"), u"edited\nline");
    EXPECT_EQ(editTextDialog(u"Characters", u"abc"), u"abc");
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0].kind, DialogKind::EditText);
    EXPECT_EQ(script.asked()[0].title, u"Characters");
    EXPECT_EQ(script.asked()[0].text, u"abc");
}

// The limit counts UTF-16 units, not characters, and a surrogate pair is never split. With 99997
// letters and an emoji, 99999 units in all, a plain cut at 99998 would keep half the pair, so the
// result stops at 99997. With 99996 letters the pair fills units 99997 and 99998 and stays, and
// the f after it goes.
TEST(TextDialog, ResultLimitedTo99998Units) {
    const std::u16string emoji = u"\U0001F600";  // two units
    struct Case {
        const char* what;
        std::u16string edited;
        std::u16string expected;
    };
    const Case cases[] = {
        {"empty", u"", u""},
        {"at the limit", std::u16string(99998, u'a'), std::u16string(99998, u'a')},
        {"one over", std::u16string(99999, u'b'), std::u16string(99998, u'b')},
        {"far over", std::u16string(250000, u'c'), std::u16string(99998, u'c')},
        {"pair across the limit", std::u16string(99997, u'd') + emoji, std::u16string(99997, u'd')},
        {"pair ending at the limit", std::u16string(99996, u'e') + emoji + u"f", std::u16string(99996, u'e') + emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs script;
        script.answer(DialogReply::editedText(c.edited));
        const std::u16string result = editTextDialog(u"Words", u"given");
        EXPECT_EQ(result.size(), c.expected.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of nearly
        // 100000 units; the size check above gives the useful number.
        EXPECT_TRUE(result == c.expected);
    }
}

}  // namespace
