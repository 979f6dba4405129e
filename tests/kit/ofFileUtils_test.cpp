// The data folder, path helpers and file operations.
#include "TestSupport.h"
#include "ofFileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks path handling as plain text and file operations on real files in temporary folders. Files
// are written and read back here with standard streams, so the results do not depend on the code
// being tested. The data folder and its environment variable belong to the whole process, so each
// test that changes them holds a DataRootGuard. Paths are given in full where the data folder
// should play no part.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same here.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the data folder back to its default when the test ends.
struct DataRootGuard {
    // Being a destructor, it also runs when a failed ASSERT leaves the test early. The variable is
    // removed, not set back, so a value from outside the program is gone for the tests that
    // follow.
    ~DataRootGuard() {
        ofSetDataPathRoot("");
        unsetenv("RIVOZEVOVO_DATA");
    }
};

}  // namespace

TEST(ofFileUtils, DataFolderDefaultsBesideTheExecutableAndCanBeMoved) {
    DataRootGuard guard;
    // A value inherited from the shell would take the place of the default being tested.
    unsetenv("RIVOZEVOVO_DATA");
    // Linux's link to the running program, which holds whatever the working folder is.
    std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(ofGetDataPathRoot(), exeDir + "/data/");

    setenv("RIVOZEVOVO_DATA", "/tmp/from-env", 1);
    // The root was already asked for once above, so this also shows that the variable is looked up
    // again and not remembered. A closing slash is added when missing.
    EXPECT_EQ(ofGetDataPathRoot(), "/tmp/from-env/");

    // The explicit setting wins over the environment.
    ofSetDataPathRoot("/tmp/explicit");
    // The variable is still set at this point, so this is a real choice between the two.
    EXPECT_EQ(ofGetDataPathRoot(), "/tmp/explicit/");
    EXPECT_EQ(ofToDataPath("assets/title.png"), "/tmp/explicit/assets/title.png");
}

TEST(ofFileUtils, ToDataPath) {
    DataRootGuard guard;
    ofSetDataPathRoot("/srv/data");
    struct Case {
        std::string in;
        bool makeAbsolute;
        std::string out;
    };
    // The results are compared as text and the files need not exist. A relative path goes below
    // the root and an absolute one stays. Asking for an absolute path also folds "..", so
    // x/../y.png becomes /srv/data/y.png.
    const Case cases[] = {
        {"a.osproj", false, "/srv/data/a.osproj"},
        {"sub/b.png", false, "/srv/data/sub/b.png"},
        {"/abs/c.png", false, "/abs/c.png"},
        {"/abs/../abs/c.png", true, "/abs/c.png"},
        {"/srv/data/d.png", false, "/srv/data/d.png"},  // not prefixed twice
        {"x/../y.png", true, "/srv/data/y.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ofToDataPath(c.in, c.makeAbsolute), c.out) << c.in;

    ofSetDataPathRoot("rel/data");
    // A relative root is itself taken from the working folder when an absolute path is asked for.
    EXPECT_EQ(ofToDataPath("e.png", true), (fs::current_path() / "rel/data/e.png").string());
}

TEST(ofFileUtils, NameParts) {
    struct Case {
        std::string path, fileName, baseName, extension, directory;
    };
    // The extension starts after the last dot of the file name, so archive.tar.gz splits into
    // archive.tar and gz, while the dot in the folder x.files does not count. Letter case and
    // UTF-8 bytes come through unchanged.
    const Case cases[] = {
        {"/a/b/picture.png", "picture.png", "picture", "png", "/a/b"},
        {"dir/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "dir"},
        {"noext", "noext", "noext", "", ""},
        {"/a/b/x.files/my project.osproj", "my project.osproj", "my project", "osproj", "/a/b/x.files"},
        {"caf\xC3\xA9.JPG", "caf\xC3\xA9.JPG", "caf\xC3\xA9", "JPG", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ofFile file(c.path);
        // The path is kept as it was given, with no data folder put before it.
        EXPECT_EQ(file.path(), c.path);
        EXPECT_EQ(file.getFileName(), c.fileName);
        EXPECT_EQ(file.getBaseName(), c.baseName);
        EXPECT_EQ(file.getExtension(), c.extension);
        EXPECT_EQ(ofFilePath::fileName(c.path, false), c.fileName);
        EXPECT_EQ(ofFilePath::baseName(c.path), c.baseName);
        EXPECT_EQ(ofFilePath::extension(c.path), c.extension);
        EXPECT_EQ(ofFilePath::directory(c.path), c.directory);
    }
    EXPECT_EQ(ofFilePath::join("/a/b", "c.png"), "/a/b/c.png");
    EXPECT_EQ(ofFilePath::join("", "c.png"), "c.png");
    // An absolute second part replaces the first, as with std::filesystem's own joining.
    EXPECT_EQ(ofFilePath::join("/a", "/abs"), "/abs");
}

TEST(ofFileUtils, CopyCreatesFoldersAndHonoursOverwrite) {
    TempDir dir;
    writeFile(dir.file("src.txt"), "first");
    ofFile source(dir.file("src.txt"));
    // Neither of the two folders above the file exists yet; the copy has to make both.
    std::string target = dir.file("x.osproj.files/assets/src.txt");

    ASSERT_TRUE(source.copyTo(target));
    EXPECT_EQ(readFile(target), "first");

    writeFile(dir.file("src.txt"), "second");
    // A refusal is reported as false and leaves the old content whole.
    EXPECT_FALSE(source.copyTo(target, false));
    EXPECT_EQ(readFile(target), "first");
    EXPECT_TRUE(source.copyTo(target, true));
    EXPECT_EQ(readFile(target), "second");

    // Onto itself: nothing to do, and the file survives.
    EXPECT_TRUE(source.copyTo(dir.file("src.txt")));
    EXPECT_EQ(readFile(dir.file("src.txt")), "second");

    EXPECT_FALSE(ofFile(dir.file("missing.txt")).copyTo(dir.file("out.txt")));
    // A failed copy must not leave an empty target behind either.
    EXPECT_FALSE(ofFile::doesFileExist(dir.file("out.txt")));
}

TEST(ofFileUtils, ExistenceAndRemovalInsideTheDataFolder) {
    DataRootGuard guard;
    TempDir dir;
    ofSetDataPathRoot(dir.path());
    writeFile(dir.file("inside.txt"), "x");

    EXPECT_TRUE(ofFile::doesFileExist("inside.txt"));
    EXPECT_FALSE(ofFile::doesFileExist("inside.txt", false));  // not in the working folder
    EXPECT_TRUE(ofFile("inside.txt").exists());
    EXPECT_FALSE(ofFile::doesFileExist(""));

    EXPECT_TRUE(ofFile("inside.txt").remove());
    // Looked up by its full path, which shows that the relative name removed the file in the data
    // folder.
    EXPECT_FALSE(ofFile::doesFileExist(dir.file("inside.txt"), false));
    EXPECT_FALSE(ofFile::removeFile("inside.txt"));  // already gone
}

TEST(ofFileUtils, CreateDirectory) {
    TempDir dir;
    std::string nested = dir.file("a/b/c");
    // Without the last argument just one level is made, and a/b does not exist yet.
    EXPECT_FALSE(ofDirectory::createDirectory(nested, false, false));  // parent missing
    EXPECT_FALSE(ofDirectory::doesDirectoryExist(nested, false));
    EXPECT_TRUE(ofDirectory::createDirectory(nested, false, true));
    EXPECT_TRUE(ofDirectory::doesDirectoryExist(nested, false));
    EXPECT_TRUE(ofDirectory::createDirectory(nested, false, true));  // exists: no failure
    // One level is enough here because the calls above have already made "a".
    EXPECT_TRUE(ofDirectory::createDirectory(dir.file("a/single"), false, false));

    // A file in the way is a failure, not a folder.
    writeFile(dir.file("file"), "x");
    EXPECT_FALSE(ofDirectory::createDirectory(dir.file("file"), false, true));
    EXPECT_FALSE(ofDirectory::doesDirectoryExist(dir.file("file"), false));
}
