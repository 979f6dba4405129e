// Names and kinds of the render's output files.
#include "RenderOutputFiles.h"

#include "AtomicFileWriter.h"
#include "ProjectFolders.h"

#include <regex>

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
