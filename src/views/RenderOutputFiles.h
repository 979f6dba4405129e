// The files a render writes into the project's output folder: names, kinds, clearing away.
#pragma once

#include <string>
#include <vector>

// Names are built from the project path (the folder is projectFilesFolder of it) with
// plain decimal numbers. Pure string work, no file is touched; any thread.
std::string clusterTileFileName(const std::string& projectPath, int tileCols, int tileCol, int tileRow);
std::string bandImageFileName(const std::string& projectPath, int bandIndex);
std::string bigImageFileName(const std::string& projectPath);

// The two kinds of files a render writes: tile images, and the big image or its bands.
enum class RenderOutputKind { None, Tile, BigImage };
// Which kind a file name (without folder) is: the writer's own names with plain decimal
// numbers, or their temporary names while they are written; None for anything else, which
// no render ever removes. Pure string work; any thread.
RenderOutputKind renderOutputKind(const std::string& fileName);

// What clearing the output folder after a complete render left behind.
struct StaleOutputs {
    // Files still there that should have gone, sorted, each "path (the system's reason)".
    std::vector<std::string> notRemoved;
    // "folder (reason)" when the folder could not be read (or not to its end), so more may
    // be left than notRemoved says; empty otherwise.
    std::string unreadFolder;
    bool empty() const { return notRemoved.empty() && unreadFolder.empty(); }
};
// Clears folder of what earlier renders left that the one just completed did not write
// again: files of the kinds it wrote (tiles when `tiles`, the big image or its bands when
// `bigImage`) whose names are not in `written` (names without folder), and temporary files
// of the writer's own names of either kind, which only a save cut off by a crash leaves.
// Anything else, and sub-folders, stay. A missing folder holds nothing to clear. Touches
// only the file system; any thread, one call per folder at a time.
StaleOutputs removeStaleRenderOutputs(const std::string& folder, bool tiles, bool bigImage,
                                      const std::vector<std::string>& written);
