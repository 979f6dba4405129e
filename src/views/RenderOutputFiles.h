// The files a render writes into the project's output folder: their names and kinds.
#pragma once

#include <string>

// Names are built from the project path (the folder is projectFilesFolder of it) with
// plain decimal numbers. Pure string work, no file is touched; any thread.
std::string clusterTileFileName(const std::string& projectPath, int tileCols, int tileCol, int tileRow);
std::string bandImageFileName(const std::string& projectPath, int bandIndex);
std::string bigImageFileName(const std::string& projectPath);

// The two kinds of files a render writes: tile images, and the big image or its bands.
enum class RenderOutputKind { None, Tile, BigImage };
// Which kind a file name (without folder) is: the writer's own names with plain decimal
// numbers, or their temporary names while they are written; None for anything else.
// A finished render removes the files of the kinds it wrote that it did not write this
// time, so what is left of each kind belongs together. Any thread.
RenderOutputKind renderOutputKind(const std::string& fileName);
