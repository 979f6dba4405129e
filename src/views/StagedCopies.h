// Copies of a project's inputs made under temporary names and put in place together, or
// taken back, so that a failed Analyze leaves the disk and the settings as they were.
#pragma once

#include <string>
#include <vector>

// Main thread only (the editor's Analyze). Paths are kit paths (relative ones resolve
// against the data folder).
class StagedCopies {
public:
    // Notes which folders up to folder do not exist yet, so a roll-back can remove the
    // ones the copies made.
    explicit StagedCopies(std::string folder);
    // Rolls back what was staged unless commit ran. Never throws.
    ~StagedCopies();
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    const std::string& folder() const { return folder_; }

    // Copies *input to a temporary name beside destination (creating missing folders).
    // A destination staged before is shared, not copied again.
    // False when it could not (the kit logs why). input must stay valid until commit or
    // roll-back; it is changed only by a commit that places every copy.
    bool stage(std::string& input, const std::string& destination);
    // Moves every staged copy to its destination, replacing a file already there, and
    // then points each input at its copy. False, with the inputs that could not be
    // placed appended to failed (one per line, each after a line break), when any move
    // failed: then no input is changed and the copies still staged are removed.
    bool commit(std::string& failed);
    // Removes every staged copy, then each folder this object saw missing that is empty.
    void rollBack();

    // Removes the staged copies ("*.copying") that an Analyze ended by a crash left in
    // the folder, except any file named in keep (an input may carry such a name).
    void removeLeftovers(const std::vector<const std::string*>& keep) const;
    // What to tell the user when the files in failed (one per line, each after a line
    // break) could not be copied: the folder that cannot be written when that is why.
    std::string failureText(const std::string& failed) const;

private:
    struct Copy {
        std::string* input;
        std::string destination;
        std::string temporary;  // empty: shares the copy staged before for destination
    };
    std::string folder_;
    std::vector<std::string> missingFolders_;  // deepest first
    std::vector<Copy> copies_;
    bool done_ = false;
};
