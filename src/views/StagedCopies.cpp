// Staged copies of a project's inputs: copied aside, placed together or taken back.
#include "StagedCopies.h"

#include "ofFileUtils.h"
#include "ofLog.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

StagedCopies::StagedCopies(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    for (fs::path p = fs::path(ofToDataPath(folder_)); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missingFolders_.push_back(p.string());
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
            copies_.push_back({&input, destination, ""});
            return true;
        }
    }
    // A name no input takes: the assets folder holds inputs under their own names only.
    const std::string temporary = destination + ".copying";
    if (!ofFile(input).copyTo(temporary, true)) return false;
    copies_.push_back({&input, destination, temporary});
    return true;
}

bool StagedCopies::commit(std::string& failed) {
    bool ok = true;
    for (const Copy& copy : copies_) {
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
