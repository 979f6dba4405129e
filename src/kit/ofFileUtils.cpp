// Files, paths and the data folder, on std::filesystem.
#include "ofFileUtils.h"

#include "ofLog.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Guards rootOverride, which one thread may set while others build paths from it.
std::mutex rootMutex;
std::string rootOverride;  // set by ofSetDataPathRoot; empty: not set

// An empty string stays empty, because a slash would turn "not set" into the file system root.
// "assets" becomes "assets/" and "assets/" is unchanged.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// "data/" beside the executable; the working folder's "data/" when /proc is missing.
const std::string& executableDataRoot() {
    // Worked out once, at the first call; C++ guarantees that concurrent first callers wait for
    // the result. An executable at /opt/app/bin/tool gives "/opt/app/bin/data/".
    static const std::string root = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return std::string("data/");
        return withSlash((exe.parent_path() / "data").string());
    }();
    return root;
}

fs::path resolved(const std::string& path, bool relativeToData) {
    return fs::path(relativeToData ? ofToDataPath(path) : path);
}

}  // namespace

// An empty root removes the override, and lookups fall back to the environment or the executable's
// folder.
void ofSetDataPathRoot(const std::string& root) {
    std::lock_guard<std::mutex> guard(rootMutex);
    rootOverride = withSlash(root);
}

// The override wins over the environment variable, which wins over the executable's folder. Each
// source yields a non-empty root ending in a slash, which ofToDataPath() relies on when it joins
// strings.
std::string ofGetDataPathRoot() {
    {
        std::lock_guard<std::mutex> guard(rootMutex);
        if (!rootOverride.empty()) return rootOverride;
    }
    // Read each time, so a change of the variable takes effect.
    const char* env = std::getenv("RIVOZEVOVO_DATA");
    // A variable that is set but empty counts as not set.
    if (env && *env) return withSlash(env);
    return executableDataRoot();
}

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    fs::path p(path);
    std::string result;
    if (p.is_absolute()) {
        result = path;
    } else {
        // With root "data/", "img/a.png" becomes "data/img/a.png" and "data/img/a.png" stays as it
        // is. The slash at the end of the root keeps "database/x" from matching; it becomes
        // "data/database/x".
        std::string root = ofGetDataPathRoot();
        // A path that already starts inside the data folder is not prefixed twice.
        result = path.compare(0, root.size(), root) == 0 ? path : root + path;
    }
    if (makeAbsolute) {
        std::error_code ec;
        fs::path absolute = fs::absolute(result, ec);
        // lexically_normal() removes "." and ".." from the text alone, without looking at the disk
        // or following links. If no absolute path can be formed, the result stays as it was.
        if (!ec) result = absolute.lexically_normal().string();
    }
    return result;
}

bool ofFile::exists() const { return doesFileExist(path_); }

std::string ofFile::getFileName() const { return fs::path(path_).filename().string(); }

// Only the last extension is cut: "a.tar.gz" gives "a.tar".
std::string ofFile::getBaseName() const { return fs::path(path_).stem().string(); }

std::string ofFile::getExtension() const { return ofFilePath::extension(path_); }

bool ofFile::remove() const { return removeFile(path_); }

bool ofFile::copyTo(const std::string& destination, bool overwrite) const {
    // Both ends are taken inside the data folder when relative, as every kit path is.
    fs::path from = resolved(path_, true);
    fs::path to = resolved(destination, true);
    std::error_code ec;
    // Folders are refused here as well as missing files, and a failed query also counts as no
    // file.
    if (!fs::is_regular_file(from, ec)) {
        ofLogError("ofFile", "copyTo: source file does not exist: " + from.string());
        return false;
    }
    if (fs::exists(to, ec)) {
        // Tested before overwrite, so copying a file onto itself succeeds even when overwriting is
        // not allowed, and the file is left untouched.
        if (fs::equivalent(from, to, ec)) return true;  // copying a file onto itself
        if (!overwrite) {
            ofLogError("ofFile", "copyTo: destination exists: " + to.string());
            return false;
        }
    }
    if (to.has_parent_path()) {
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
            ofLogError("ofFile", "copyTo: cannot create folder " + to.parent_path().string() + ": " + ec.message());
            return false;
        }
    }
    // Always permits overwriting, because an unwanted overwrite has already been turned down
    // above.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ofLogError("ofFile", "copyTo: cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool ofFile::doesFileExist(const std::string& path, bool relativeToData) {
    // An empty path would otherwise resolve to the data folder itself and be reported as existing.
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(resolved(path, relativeToData), ec);
}

// A file that isn't there gives false without a log entry, since fs::remove() doesn't treat that
// as an error; only real failures are logged.
bool ofFile::removeFile(const std::string& path, bool relativeToData) {
    std::error_code ec;
    bool removed = fs::remove(resolved(path, relativeToData), ec);
    if (ec) ofLogError("ofFile", "cannot remove " + path + ": " + ec.message());
    return removed && !ec;
}

namespace ofFilePath {

std::string fileName(const std::string& path, bool relativeToData) {
    return resolved(path, relativeToData).filename().string();
}

std::string baseName(const std::string& path) { return fs::path(path).stem().string(); }

std::string extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    // The standard extension includes the dot, which is dropped: "photo.png" gives "png". A name
    // such as ".hidden" has no extension and gives an empty string, on which substr(1) would
    // throw.
    return ext.empty() ? ext : ext.substr(1);
}

std::string directory(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return (fs::path(a) / b).string();
}

}  // namespace ofFilePath

namespace ofDirectory {

bool createDirectory(const std::string& path, bool relativeToData, bool recursive) {
    fs::path dir = resolved(path, relativeToData);
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        ofLogWarning("ofDirectory", "createDirectory: folder already exists: " + dir.string());
        return true;
    }
    // Without recursive only the last folder is created, so a missing parent makes the call fail.
    if (recursive) {
        fs::create_directories(dir, ec);
    } else {
        fs::create_directory(dir, ec);
    }
    if (ec) {
        ofLogError("ofDirectory", "createDirectory: cannot create " + dir.string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool doesDirectoryExist(const std::string& path, bool relativeToData) {
    std::error_code ec;
    return fs::is_directory(resolved(path, relativeToData), ec);
}

}  // namespace ofDirectory
