// Turns a glyph outline into filled triangles: curves flattened to a tolerance, then
// the GLU tessellator (non-zero winding). CPU only; needs no OpenGL context.
//
// Not thread-safe: one tessellator per font object, used under that font's lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <deque>
#include <vector>

struct GLUtesselator;

class OutlineTessellator {
public:
    OutlineTessellator();
    ~OutlineTessellator();
    OutlineTessellator(const OutlineTessellator&) = delete;
    OutlineTessellator& operator=(const OutlineTessellator&) = delete;

    // Appends the triangles (x, y pairs, three vertices a triangle) of the outline in
    // font units, scaled by unitScale and flipped to y down, with curves flattened so
    // no point strays more than tolerance (output units) from the true curve.
    // Returns false when the tessellator reported an error (out is left as it was).
    bool tessellate(const FT_Outline& outline, float unitScale, float tolerance, std::vector<float>& out);

    // Flattened contours of the last call (x, y, 0 per point), exposed for tests.
    const std::vector<std::vector<std::array<double, 3>>>& contours() const { return contours_; }

private:
    friend struct TessCallbacks;
    void flatten(const FT_Outline& outline, float unitScale, float tolerance);

    GLUtesselator* tess_ = nullptr;
    std::vector<std::vector<std::array<double, 3>>> contours_;
    std::deque<std::array<double, 3>> combined_;  // stable addresses for GLU
    std::vector<float>* out_ = nullptr;
    bool failed_ = false;
};
