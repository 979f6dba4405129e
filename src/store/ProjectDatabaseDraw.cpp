// Paged drawing of the stored glyphs into a frame buffer. Kept apart from the rest of
// the store so that code which never draws does not pull in the frame buffer and fonts.
#include "ProjectDatabase.h"

#include "SqliteCursor.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofxTrueTypeFontUL2.h"

#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>

namespace {

constexpr int pageRows = 5000;
constexpr int firstMatrixColumn = 4;
constexpr int textColumn = 20;

// Gives the target back (ofFbo::end) however the drawing ends.
class EndOnExit {
public:
    explicit EndOnExit(ofFbo& fbo) : fbo_(fbo) { fbo_.begin(true); }
    ~EndOnExit() { fbo_.end(); }
    EndOnExit(const EndOnExit&) = delete;
    EndOnExit& operator=(const EndOnExit&) = delete;

private:
    ofFbo& fbo_;
};

// glPushMatrix now, glPopMatrix however the scope ends.
class MatrixScope {
public:
    MatrixScope() { glPushMatrix(); }
    ~MatrixScope() { glPopMatrix(); }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;
};

}  // namespace

std::string ProjectDatabase::drawQuery(float minFontSize, int maxColorRange) {
    const bool sizeFilter = minFontSize > 0;
    const bool spreadFilter = maxColorRange > 0;
    // The classic locale keeps the decimal point a point whatever the user's locale.
    std::ostringstream query;
    query.imbue(std::locale::classic());
    query << "SELECT * FROM tarsino_data ";
    if (sizeFilter || spreadFilter) query << " WHERE ";
    if (sizeFilter) query << " fontSize > " << minFontSize;
    if (sizeFilter && spreadFilter) query << " AND ";
    if (spreadFilter) query << " colRange < " << maxColorRange;
    query << " LIMIT ? OFFSET ? ;";
    return query.str();
}

int ProjectDatabase::drawFetch(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                               int offsetY, int firstRow, float minFontSize, int maxColorRange) {
    int next = drawPages(font, target, colorOn, scale, offsetX, offsetY, firstRow, minFontSize, maxColorRange, false);
    if (next == firstRow) return -1;
    std::printf(" DRAW FETCH record :%i char :%i\n", next, drawnCharCount);
    return next;
}

int ProjectDatabase::drawAll(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                             int offsetY, float minFontSize, int maxColorRange) {
    int total = drawPages(font, target, colorOn, scale, offsetX, offsetY, 0, minFontSize, maxColorRange, true);
    std::printf(" DRAW ALL record :%i char :%i\n", total, drawnCharCount);
    return total;
}

// Draws from firstRow one page (or every page) and returns the row after the last drawn.
int ProjectDatabase::drawPages(const ofxTrueTypeFontUL2& font, ofFbo& target, bool colorOn, int scale, int offsetX,
                               int offsetY, int firstRow, float minFontSize, int maxColorRange, bool allPages) {
    drawnCharCount = 0;
    glDisable(GL_DEPTH_TEST);
    if (scale < 1) scale = static_cast<int>(target.width());
    // Opaque: a later glyph covers an earlier one where they overlap.
    glDisable(GL_BLEND);

    // Declared in this order so an exception pops the matrix, then ends the target,
    // then deletes the cursor and the statement.
    std::unique_ptr<sqlitepp::SqliteStatement> statement;
    std::unique_ptr<sqlitepp::SqliteCursor> cursor;
    EndOnExit endTarget(target);
    MatrixScope matrix;
    glTranslatef(static_cast<float>(-offsetX), static_cast<float>(-offsetY), 0.0f);
    glScalef(static_cast<float>(scale), static_cast<float>(scale), 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    statement.reset(connection.createStatement(drawQuery(minFontSize, maxColorRange)));
    std::u16string text;
    float m[16];
    int row = firstRow;
    for (;;) {
        statement->reset();
        statement->bindInt(1, pageRows);
        statement->bindInt(2, row);
        cursor.reset(statement->createCursor());
        int drawn = 0;
        while (cursor->next()) {
            {
                MatrixScope glyph;
                for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(cursor->getReal(firstMatrixColumn + i));
                glMultMatrixf(m);
                if (colorOn) {
                    glColor4f(static_cast<float>(cursor->getReal(1)), static_cast<float>(cursor->getReal(2)),
                              static_cast<float>(cursor->getReal(3)), 1.0f);
                }
                cursor->getString(textColumn, text);
                font.drawStringAsShapes(text, 0, 0, 0, 0, 0);
            }
            drawnCharCount += static_cast<int>(text.size());
            ++drawn;
        }
        cursor.reset();
        row += drawn;
        if (!allPages || drawn == 0) break;
        // A software renderer keeps every triangle queued until the drawing is finished:
        // waiting after each page bounds the memory of drawing a large table at once
        // (1.5 GB down to 0.4 GB for 100,000 glyphs) at the cost of about a seventh of the time.
        glFinish();
    }
    return row;
}
