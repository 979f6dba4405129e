// Files written whole or not at all: a complete write replaces the old file, a failed or
// interrupted one leaves the old file as it was under its name.
#include "AtomicFileWriter.h"
#include "TestSupport.h"
#include "ofImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Returning false from this hook makes commit() give up after the data is written but before the
// rename, which stands in for a process killed at that point.
bool stopBeforeRename(const std::string&, const std::string&) { return false; }

// The hooks are set through static calls and so outlive a single writer. Clearing them in the
// destructor keeps them out of later cases and tests, even when a failed ASSERT returns early.
class HooksGuard {
public:
    explicit HooksGuard(const AtomicFileWriter::TestHooks& hooks) { AtomicFileWriter::setTestHooks(hooks); }
    ~HooksGuard() { AtomicFileWriter::setTestHooks({}); }
};

TEST(AtomicFileWriter, OnlyACompleteWriteReplacesTheFile) {
    struct Case {
        const char* what;
        // The rows that should not run out of space use -1. 0 fails from the first byte, and
        // 300000 cuts the 600000-byte payload in half.
        int64_t failAfterBytes;
        bool interrupt;
        bool committed;
        bool temporaryLeft;
        // Matched as a substring of error(). The empty reason is found at position 0 in any
        // string, so the "complete" row puts no demand on the text.
        const char* reason;
        int fsyncError = 0;
        bool earlierFile = true;
    };
    const Case cases[] = {
        {"complete", -1, false, true, false, ""},
        {"full disk at once", 0, false, false, false, "No space left on device"},
        {"full disk part-way", 300000, false, false, false, "No space left on device"},  // after one buffer
        {"killed between write and rename", -1, true, false, true, "interrupted"},
        {"fsync fails", -1, false, false, false, "could not be written to the disk (Input/output error)", EIO},
        {"fsync fails, no earlier file", -1, false, false, false, "Input/output error", EIO, false},
    };
    // More than one internal buffer, so a cut part-way has bytes on the disk already.
    std::string payload(600000, '\0');
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern: byte 0 is 0,
    // but byte 256 is 1792 + 1, which wraps to 1. A block that is lost or written twice therefore
    // shows up in the comparison.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("picture.png");
        if (c.earlierFile) std::ofstream(path) << "the earlier picture";
        AtomicFileWriter::TestHooks hooks;
        hooks.failAfterBytes = c.failAfterBytes;
        hooks.fsyncError = c.fsyncError;
        if (c.interrupt) hooks.beforeRename = &stopBeforeRename;
        HooksGuard guard(hooks);
        {
            // The inner scope destroys the writer before the folder is examined, so the checks
            // below see what is left after its cleanup.
            AtomicFileWriter file(path);
            ASSERT_TRUE(file.ok()) << file.error();
            EXPECT_EQ(file.temporaryPath(), dir.file(".picture.png.part"));
            // The results of both writes are ignored, because where a failure surfaces depends on
            // buffering. Only commit() has to report it.
            file.write(payload.data(), 100);
            EXPECT_EQ(file.tell(), 100) << "buffered, so nothing has failed yet";
            file.write(payload.data() + 100, payload.size() - 100);
            EXPECT_EQ(file.commit(), c.committed);
            EXPECT_NE(file.error().find(c.reason), std::string::npos) << file.error();
            EXPECT_EQ(file.ok(), c.committed);
        }
        // Just the last row reaches the else branch: with no earlier file and no commit, the name
        // must not exist at all.
        if (c.earlierFile || c.committed) {
            EXPECT_EQ(readBytes(path), c.committed ? payload : "the earlier picture");
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        EXPECT_EQ(std::filesystem::exists(dir.file(".picture.png.part")), c.temporaryLeft);
        if (c.temporaryLeft) {
            // The interrupted case leaves the whole payload in the temporary file, which shows
            // that the stop came after the last byte was flushed.
            EXPECT_EQ(readBytes(dir.file(".picture.png.part")), payload);
        }
    }
}

TEST(AtomicFileWriter, SeeksWithinTheFileAndFailsPlainlyWhereNothingCanBeMade) {
    TempDir dir;
    {
        AtomicFileWriter file(dir.file("a.bin"));
        file.write("abcdef", 6);
        // Seeking back overwrites in place without truncating: "abcdef" becomes "abXYef", and the
        // seek to the end then puts "!" at offset 6.
        EXPECT_TRUE(file.seek(2, SEEK_SET));
        EXPECT_EQ(file.tell(), 2);
        file.write("XY", 2);
        EXPECT_TRUE(file.seek(0, SEEK_END));
        file.write("!", 1);
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(readBytes(dir.file("a.bin")), "abXYef!");

    // The constructor doesn't throw when the folder is missing. The writer keeps the error, and
    // write() and commit() both return false.
    AtomicFileWriter missing(dir.file("no/such/folder/a.bin"));
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
    EXPECT_FALSE(missing.write("x", 1));
    EXPECT_FALSE(missing.commit());

    // The leading dot and the ".part" ending must both be there, with a name between them.
    // Anything else gives an empty string.
    EXPECT_EQ(AtomicFileWriter::finalNameOf(".final.png.part"), "final.png");
    EXPECT_EQ(AtomicFileWriter::finalNameOf("final.png"), "");
    EXPECT_EQ(AtomicFileWriter::finalNameOf(".part"), "");
}

// The real thing: an image saved onto a file system that fills up on the way.
TEST(AtomicFileWriter, AnImageOnAFullDiskIsNotSavedAndLeavesNothingBehind) {
    SmallTmpfs disk(64 * 1024);
    // A machine that can't mount the small file system skips the test instead of failing it.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ofImage image;
    image.setTextureEnabled(false);
    ASSERT_TRUE(image.loadImage(testPicture("coffee.png")));
    const std::string path = disk.path() + "/coffee.png";
    std::string why;
    EXPECT_FALSE(image.saveImage(path, 0, &why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    // Directory listings include dot files, so a leftover temporary file would fail this check
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(disk.path()));
}

// A disk that fails to take the data at the end: the save says why and puts nothing
// under the name.
TEST(AtomicFileWriter, AnImageTheDiskDidNotTakeIsNotSaved) {
    TempDir dir;
    ofImage image;
    image.setTextureEnabled(false);
    ASSERT_TRUE(image.loadImage(testPicture("coffee.png")));
    AtomicFileWriter::TestHooks hooks;
    hooks.fsyncError = EIO;
    HooksGuard guard(hooks);
    std::string why;
    EXPECT_FALSE(image.saveImage(dir.file("coffee.png"), 0, &why));
    EXPECT_NE(why.find("Input/output error"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
