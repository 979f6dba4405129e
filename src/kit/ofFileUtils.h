// Files, paths and the data folder, on std::filesystem. Paths are UTF-8 strings.
#pragma once

#include <string>

// The data folder: "data/" beside the executable unless set otherwise (by
// ofSetDataPathRoot or the RIVOZEVOVO_DATA environment variable).
void ofSetDataPathRoot(const std::string& root);
std::string ofGetDataPathRoot();

// A relative path is taken inside the data folder; an absolute one is returned
// unchanged. With makeAbsolute the result is made absolute.
std::string ofToDataPath(const std::string& path, bool makeAbsolute = false);

// An ofFile's relative path is taken inside the data folder by exists, remove and
// copyTo (and the copy's relative destination too); the name getters use it as given.
class ofFile {
public:
    ofFile() = default;
    explicit ofFile(const std::string& path) : path_(path) {}

    bool exists() const;
    std::string path() const { return path_; }
    std::string getFileName() const;   // last component, with extension
    std::string getBaseName() const;   // last component without its extension
    std::string getExtension() const;  // without the dot
    bool remove() const;
    // Copies to the destination, creating missing folders; overwrite replaces an
    // existing file. Logs and returns false on failure.
    bool copyTo(const std::string& destination, bool overwrite = true) const;

    static bool doesFileExist(const std::string& path, bool relativeToData = true);
    static bool removeFile(const std::string& path, bool relativeToData = true);

private:
    std::string path_;
};

namespace ofFilePath {
// The last component of the path (relativeToData resolves it against the data folder first).
std::string fileName(const std::string& path, bool relativeToData = true);
std::string baseName(const std::string& path);
std::string extension(const std::string& path);
// The enclosing folder, without a trailing separator ("" for a bare name).
std::string directory(const std::string& path);
// a / b; b when a is empty or b is absolute.
std::string join(const std::string& a, const std::string& b);
}

namespace ofDirectory {
// Creates the folder. An existing folder is no failure (only a logged warning).
bool createDirectory(const std::string& path, bool relativeToData = true, bool recursive = false);
bool doesDirectoryExist(const std::string& path, bool relativeToData = true);
}
