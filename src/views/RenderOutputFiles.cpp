// Names and kinds of the render's output files.
#include "RenderOutputFiles.h"

#include "AtomicFileWriter.h"
#include "ProjectFolders.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

std::string clusterTileFileName(const std::string& projectPath, int tileCols, int tileCol, int tileRow) {
    const int n = tileCols * tileRow + tileCol;
    return projectFilesFolder(projectPath) + "/no_" + std::to_string(n) + "_pos" + std::to_string(tileCol) + "x" +
           std::to_string(tileRow) + ".png";
}

std::string bandImageFileName(const std::string& projectPath, int bandIndex) {
    return projectFilesFolder(projectPath) + "/final_no_" + std::to_string(bandIndex) + ".png";
}

std::string bigImageFileName(const std::string& projectPath) { return projectFilesFolder(projectPath) + "/final.png"; }

RenderOutputKind renderOutputKind(const std::string& fileName) {
    // Numbers as the writer prints them: no sign, no leading zero.
    static const std::regex tile("no_(0|[1-9][0-9]*)_pos(0|[1-9][0-9]*)x(0|[1-9][0-9]*)\\.png");
    static const std::regex bigImage("final\\.png|final_no_(0|[1-9][0-9]*)\\.png");
    const std::string temporaryOf = AtomicFileWriter::finalNameOf(fileName);
    const std::string& name = temporaryOf.empty() ? fileName : temporaryOf;
    if (std::regex_match(name, tile)) return RenderOutputKind::Tile;
    if (std::regex_match(name, bigImage)) return RenderOutputKind::BigImage;
    return RenderOutputKind::None;
}

StaleOutputs removeStaleRenderOutputs(const std::string& folder, bool tiles, bool bigImage,
                                      const std::vector<std::string>& written) {
    namespace fs = std::filesystem;
    StaleOutputs left;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return left;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const RenderOutputKind kind = renderOutputKind(name);
        if (kind == RenderOutputKind::None) continue;
        // A temporary name is never a finished output: whatever kind, it is a leftover.
        const bool temporary = !AtomicFileWriter::finalNameOf(name).empty();
        // A kind this render did not write stays as it was.
        const bool wroteKind =
            (kind == RenderOutputKind::Tile && tiles) || (kind == RenderOutputKind::BigImage && bigImage);
        std::error_code typeError;
        if ((!temporary && !wroteKind) || it->is_directory(typeError)) continue;
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        std::error_code removeError;
        if (!fs::remove(it->path(), removeError) && removeError)
            left.notRemoved.push_back(it->path().string() + " (" + removeError.message() + ")");
    }
    // Stopping at an error silently would pass stale files for cleared.
    if (ec) left.unreadFolder = folder + " (" + ec.message() + ")";
    std::sort(left.notRemoved.begin(), left.notRemoved.end());
    return left;
}
