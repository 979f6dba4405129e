// A fingerprint of the stored glyph rows.
#include "GlyphTableChecksum.h"

#include "ProjectDatabase.h"
#include "SqliteCursor.h"
#include "SqliteStatement.h"

#include <memory>
#include <string>

// Folds the text of one ordered SELECT, byte by byte, into a running 64-bit hash, so the order of
// rows and columns counts, and so do the ids.
uint64_t glyphTableChecksum(ProjectDatabase& db, int rows) {
    constexpr uint64_t prime = 1099511628211ull;
    uint64_t hash = 1469598103934665603ull;
    std::string sql = "SELECT * FROM tarsino_data ORDER BY id";
    if (rows > 0) sql += " LIMIT " + std::to_string(rows);
    std::unique_ptr<sqlitepp::SqliteStatement> statement(db.getConnection().createStatement(sql));
    std::unique_ptr<sqlitepp::SqliteCursor> cursor(statement->createCursor());
    while (cursor->next()) {
        for (int i = 0; i < cursor->getColumnCount(); ++i) {
            // Unsigned, since a signed byte such as 0xE3 would widen to 0xFFFFFFFFFFFFFFE3 and
            // flip the upper bits too.
            for (unsigned char c : cursor->getText(i)) hash = (hash ^ c) * prime;
            // No byte reaches 0x100, so stored text cannot imitate this mark.
            hash = (hash ^ 0x100) * prime;  // ends the column, so "1","23" differs from "12","3"
        }
    }
    return hash;
}
