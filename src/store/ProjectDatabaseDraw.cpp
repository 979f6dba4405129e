// Paged drawing of the stored glyphs into a frame buffer. Kept apart from the rest of
// the store so that code which never draws does not pull in the frame buffer and fonts.
#include "ProjectDatabase.h"

#include "SqliteCursor.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofRectangle.h"
#include "ofxTrueTypeFontUL2.h"

#include <algorithm>
#include <cmath>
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

// Where the drawing puts the stored coordinates: pixel = stored × scale − offset, inside
// a target of width × height pixels.
struct TargetView {
    double scale, offsetX, offsetY, width, height;
};

// Pixels of slack around the target: the driver transforms in single precision and
// snaps vertices to a sub-pixel grid, and multisampling and antialiasing read samples
// anywhere inside a pixel. A glyph this far outside cannot reach a single sample.
constexpr double cullSlack = 2.0;

// Whether a glyph whose outline box (in the font's coordinates, pen at the origin) is box,
// placed by the stored matrix m, may reach the target. The outlines, flattened on their
// curves and tessellated, never leave their control points' box, so the turned box bounds
// every triangle at any scale (the measured ink box can lie a font unit inside the ink).
// Only plain affine matrices are judged; anything else, an empty box or a value that is
// not finite is drawn.
bool mayTouch(const ofRectangle& box, const float* m, const TargetView& view) {
    if (!(box.width > 0) || !(box.height > 0)) return true;
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return true;
    const double xs[2] = {box.x, static_cast<double>(box.x) + box.width};
    const double ys[2] = {box.y, static_cast<double>(box.y) + box.height};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i & 1], y = ys[i >> 1];
        const double px = (m[0] * x + m[4] * y + m[12]) * view.scale - view.offsetX;
        const double py = (m[1] * x + m[5] * y + m[13]) * view.scale - view.offsetY;
        if (i == 0) {
            minX = maxX = px;
            minY = maxY = py;
        } else {
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return true;
    return maxX >= -cullSlack && minX <= view.width + cullSlack && maxY >= -cullSlack &&
           minY <= view.height + cullSlack;
}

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
    // The same bound as drawAll's for a caller that draws a page a frame into a large
    // target: the render's tiles would otherwise queue pages while the preview is shown.
    glFinish();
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

    const TargetView view{static_cast<double>(scale), static_cast<double>(offsetX), static_cast<double>(offsetY),
                          static_cast<double>(target.width()), static_cast<double>(target.height())};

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
            for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(cursor->getReal(firstMatrixColumn + i));
            // The colour is set for every row, drawn or not, so the colour left behind
            // does not depend on which glyphs were left out.
            if (colorOn) {
                glColor4f(static_cast<float>(cursor->getReal(1)), static_cast<float>(cursor->getReal(2)),
                          static_cast<float>(cursor->getReal(3)), 1.0f);
            }
            cursor->getString(textColumn, text);
            if (!cullOutsideTarget || mayTouch(font.getStringOutlineBox(text, 0, 0), m, view)) {
                MatrixScope glyph;
                glMultMatrixf(m);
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
