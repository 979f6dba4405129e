// Where a project keeps the copies of its inputs and its rendered output, beside its file.
#pragma once

#include <string>

// The project's output folder: the project file's path followed by ".files"
// ("/art/cat.osproj" gives "/art/cat.osproj.files"). Pure string work; any thread.
std::string projectFilesFolder(const std::string& projectPath);

// The folder of the copied inputs: projectFilesFolder followed by "/assets". Any thread.
std::string assetsFolder(const std::string& projectPath);
