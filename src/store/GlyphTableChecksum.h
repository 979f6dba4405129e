// A fingerprint of the stored glyph rows, to tell whether two analyses stored the same glyphs.
#pragma once

#include <cstdint>

class ProjectDatabase;

// FNV-1a over every column of the first `rows` glyph rows in id order (all rows when rows
// is 0 or less), each column as SQLite gives it as text. Equal for equal rows; a single
// changed value, a missing or an extra row changes it. Throws what the store throws.
// Any thread that may use the database.
uint64_t glyphTableChecksum(ProjectDatabase& db, int rows = 0);
