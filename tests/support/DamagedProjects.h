// Project files damaged as a failing disk or a bad copy leaves them, for the load tests.
#pragma once

#include "ProjectDatabase.h"
#include "ProjectSettings.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace damaged {

// A closed project of `glyphs` one-letter rows and a settings row (627 rows: about 90 KB).
inline void writeProject(const std::string& path, int glyphs = 627) {
    ProjectDatabase db;
    db.open(path);
    ProjectSettings settings;
    settings.srcImageName = "/pictures/coffee.png";
    db.saveInfo(settings);
    PlacementRecord record;
    record.tex = u"a";
    for (int i = 0; i < glyphs; ++i) {
        record.m[12] = static_cast<float>(i);
        db.insert(record);
    }
}

inline void overwrite(const std::string& path, std::uintmax_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot damage " + path);
}

struct Copy {
    std::string what;
    std::string path;
};

// Damaged copies of a project written by writeProject, beside it.
inline std::vector<Copy> copiesOf(const std::string& project) {
    namespace fs = std::filesystem;
    const std::uintmax_t pageSize = 4096;  // SQLite's default, which the project has
    const std::uintmax_t lastPage = fs::file_size(project) - pageSize;
    const struct {
        const char* what;
        std::uintmax_t offset;
        std::string bytes;
    } damages[] = {
        // The first page's cell count: the file then lists no tables at all.
        {"no tables listed", 103, std::string(2, '\0')},
        {"no page size", 16, std::string(2, '\0')},
        // The last page holds glyph rows: the tables are there, the rows cannot be read.
        {"a glyph page", lastPage, std::string(1, '\x55')},
    };
    std::vector<Copy> out;
    int n = 0;
    for (const auto& d : damages) {
        const std::string path = project + ".damaged" + std::to_string(++n) + ".osproj";
        fs::copy_file(project, path, fs::copy_options::overwrite_existing);
        overwrite(path, d.offset, d.bytes);
        out.push_back({d.what, path});
    }
    return out;
}

}  // namespace damaged
