// Staged copies of a project's inputs: copied aside, placed together or taken back.
#include "StagedCopies.h"

#include "ofFileUtils.h"
#include "ofLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Copies input files to temporary names beside their destinations, then renames them all into
// place or deletes them. stage adds one entry per input to copies_, commit renames the entries and
// rewrites the callers' paths, and rollBack deletes what is still temporary and the folders that
// were missing at construction. The destructor rolls back unless commit or rollBack has set done_.
const char kStagedSuffix[] = ".copying";
}

StagedCopies::StagedCopies(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    // Climbs from the target folder to the first ancestor that exists. With only /data present,
    // /data/p/assets records /data/p/assets, then /data/p; rollBack needs this order, since a
    // parent is empty only after its child is gone.
    for (fs::path p = fs::path(ofToDataPath(folder_)); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missingFolders_.push_back(p.string());
        // A root path is its own parent, so without this the loop would never end.
        if (p == p.parent_path()) break;
    }
}

StagedCopies::~StagedCopies() {
    if (!done_) rollBack();
}

bool StagedCopies::stage(std::string& input, const std::string& destination) {
    // The same file given twice (a font listed twice) shares one copy.
    for (const Copy& copy : copies_) {
        if (copy.destination == destination && !copy.temporary.empty()) {
            // The empty temporary marks a sharer: commit and rollBack skip it, yet its input still
            // gets the new path.
            copies_.push_back({&input, destination, ""});
            return true;
        }
    }
    // A name no input takes: the assets folder holds inputs under their own names only.
    const std::string temporary = destination + kStagedSuffix;
    if (!ofFile(input).copyTo(temporary, true)) return false;
    copies_.push_back({&input, destination, temporary});
    return true;
}

bool StagedCopies::commit(std::string& failed) {
    bool ok = true;
    for (const Copy& copy : copies_) {
        // A failed rename doesn't stop the loop, so failed collects every input whose own move
        // failed.
        if (copy.temporary.empty()) continue;
        std::error_code ec;
        fs::rename(ofToDataPath(copy.temporary), ofToDataPath(copy.destination), ec);
        if (ec) {
            ofLogError("StagedCopies", "cannot place " + copy.destination + ": " + ec.message());
            failed += "\n" + *copy.input;
            ok = false;
        }
    }
    if (!ok) {
        rollBack();
        return false;
    }
    // Runs only after every rename succeeded, and includes the sharers.
    for (const Copy& copy : copies_) *copy.input = copy.destination;
    copies_.clear();
    done_ = true;
    return true;
}

void StagedCopies::rollBack() {
    for (const Copy& copy : copies_) {
        if (copy.temporary.empty()) continue;
        std::error_code ec;
        fs::remove(ofToDataPath(copy.temporary), ec);  // gone already when it was placed
    }
    copies_.clear();
    // Only empty folders go: whatever else is in one stays, and so does the folder.
    for (const std::string& folder : missingFolders_) {
        std::error_code ec;
        if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
    }
    done_ = true;
}

void StagedCopies::removeLeftovers(const std::vector<const std::string*>& keep) const {
    const fs::path folder = ofToDataPath(folder_);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    const std::string suffix = kStagedSuffix;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path();
        const std::string name = file.filename().string();
        // The length test keeps the subtraction from wrapping and spares a file named just
        // ".copying". For "a.png.copying", 13 characters, the comparison starts at 5.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        if (!it->is_regular_file(ec)) continue;
        bool named = false;
        for (const std::string* input : keep) named = named || (!input->empty() && fs::path(ofToDataPath(*input)) == file);
        if (named) continue;
        std::error_code removeError;
        fs::remove(file, removeError);
        if (removeError) ofLogWarning("StagedCopies", "cannot remove " + file.string() + ": " + removeError.message());
    }
}

std::string StagedCopies::failureText(const std::string& failed) const {
    // The nearest folder that exists is the one the copies had to be written into.
    std::error_code ec;
    fs::path folder = fs::path(ofToDataPath(folder_));
    while (folder.has_parent_path() && folder != folder.parent_path() && !fs::exists(folder, ec)) {
        folder = folder.parent_path();
    }
    // Creating a file in a folder takes both write and search permission. Other errno values fall
    // through to the general message.
    if (access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        return "The folder \"" + folder.string() + "\" cannot be written (" + std::strerror(errno) +
               "), so these files could not be copied into the project's assets folder:" + failed;
    }
    return "These files could not be copied into the project's assets folder:" + failed;
}
