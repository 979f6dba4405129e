// Names of a project's output and assets folders.
#include "ProjectFolders.h"

std::string projectFilesFolder(const std::string& projectPath) { return projectPath + ".files"; }

std::string assetsFolder(const std::string& projectPath) { return projectFilesFolder(projectPath) + "/assets"; }
