// Curve flattening and GLU tessellation of glyph outlines.
#include "OutlineTessellator.h"

#include FT_OUTLINE_H
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#ifndef CALLBACK
#define CALLBACK
#endif

namespace {
// Keeps a pathological curve from exploding into millions of points.
constexpr int kMaxSegmentsPerCurve = 256;

// Passed through FreeType's void* user pointer to the callbacks below. FreeType hands each one
// only the new points, so cx and cy carry the end of the last segment, where the next curve
// starts.
struct FlattenState {
    std::vector<std::vector<std::array<double, 3>>>* contours;
    double scale;
    double tolerance;
    double cx = 0, cy = 0;  // current point, output units
};

// Needs a contour already opened by moveTo, which FreeType calls first for each contour. A point
// exactly equal to the last one is dropped, so no edge has zero length.
void addPoint(FlattenState& s, double x, double y) {
    auto& c = s.contours->back();
    if (!c.empty() && c.back()[0] == x && c.back()[1] == y) return;
    c.push_back({x, y, 0.0});
}

int moveTo(const FT_Vector* to, void* user) {
    auto& s = *static_cast<FlattenState*>(user);
    s.contours->emplace_back();
    s.cx = to->x * s.scale;
    // FreeType's y points up and the output's down, hence the minus here and in the other
    // callbacks. Returning 0 lets the decomposition go on.
    s.cy = -to->y * s.scale;
    addPoint(s, s.cx, s.cy);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto& s = *static_cast<FlattenState*>(user);
    s.cx = to->x * s.scale;
    s.cy = -to->y * s.scale;
    addPoint(s, s.cx, s.cy);
    return 0;
}

// Uniform steps: the error of a chord over a parameter step h is at most |B''| h² / 8.
int segmentsFor(double secondDerivative, double tolerance) {
    if (secondDerivative <= 0) return 1;
    // With a second derivative of 400 and a tolerance of 0.5, 400 / 4 = 100 gives 10 segments. The
    // clamp comes before the cast, so a huge n cannot overflow int, and past the cap it overrides
    // the tolerance.
    double n = std::ceil(std::sqrt(secondDerivative / (8.0 * tolerance)));
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxSegmentsPerCurve)));
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& s = *static_cast<FlattenState*>(user);
    double x0 = s.cx, y0 = s.cy;
    double x1 = control->x * s.scale, y1 = -control->y * s.scale;
    double x2 = to->x * s.scale, y2 = -to->y * s.scale;
    // A quadratic's second derivative is the same along the whole curve, so this length is exact.
    double d2 = 2.0 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2);
    int n = segmentsFor(d2, s.tolerance);
    // Starts at 1 because the start point is already in the contour. At i = n, t is exactly 1 and
    // the last point is exactly the end point, which the equality test in flatten relies on.
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        addPoint(s, u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    s.cx = x2;
    s.cy = y2;
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& s = *static_cast<FlattenState*>(user);
    double x0 = s.cx, y0 = s.cy;
    double x1 = c1->x * s.scale, y1 = -c1->y * s.scale;
    double x2 = c2->x * s.scale, y2 = -c2->y * s.scale;
    double x3 = to->x * s.scale, y3 = -to->y * s.scale;
    // A cubic's second derivative runs linearly between its values at the two ends, so the longer
    // of those bounds it everywhere.
    double d2 = 6.0 * std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                               std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    int n = segmentsFor(d2, s.tolerance);
    for (int i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        addPoint(s, a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    s.cx = x3;
    s.cy = y3;
    return 0;
}
}

struct TessCallbacks {
    static void CALLBACK begin(GLenum, void*) {}
    // Registering an edge-flag callback makes GLU emit plain GL_TRIANGLES only.
    static void CALLBACK edgeFlag(GLboolean, void*) {}
    static void CALLBACK vertex(void* vertexData, void* polygonData) {
        auto* self = static_cast<OutlineTessellator*>(polygonData);
        const double* v = static_cast<const double*>(vertexData);
        self->out_->push_back(static_cast<float>(v[0]));
        self->out_->push_back(static_cast<float>(v[1]));
    }
    // GLU asks for a new vertex where edges cross or points coincide. It keeps the returned
    // pointer until the polygon ends, so the storage must not move meanwhile. The blend weights
    // are ignored, as vertices carry only a position.
    static void CALLBACK combine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* polygonData) {
        auto* self = static_cast<OutlineTessellator*>(polygonData);
        self->combined_.push_back({coords[0], coords[1], coords[2]});
        *outData = self->combined_.back().data();
    }
    static void CALLBACK end(void*) {}
    static void CALLBACK error(GLenum, void* polygonData) { static_cast<OutlineTessellator*>(polygonData)->failed_ = true; }
};

OutlineTessellator::OutlineTessellator() {
    tess_ = gluNewTess();
    if (!tess_) return;
    using Fn = void(CALLBACK*)();
    // The _DATA variants hand each callback the pointer given to gluTessBeginPolygon, which is how
    // static functions reach the tessellator.
    gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&TessCallbacks::begin));
    gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Fn>(&TessCallbacks::edgeFlag));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&TessCallbacks::vertex));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&TessCallbacks::combine));
    gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<Fn>(&TessCallbacks::end));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&TessCallbacks::error));
    // Overlapping contours of the same direction stay filled, and opposite ones cut holes. The y
    // flip reverses all contours alike, so it changes nothing here.
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess_, 0, 0, 1);
}

OutlineTessellator::~OutlineTessellator() {
    if (tess_) gluDeleteTess(tess_);
}

void OutlineTessellator::flatten(const FT_Outline& outline, float unitScale, float tolerance) {
    contours_.clear();
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    // The floor keeps a zero or negative tolerance out of the division in segmentsFor.
    FlattenState state{&contours_, unitScale, std::max(tolerance, 1e-4f)};
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &state);
    for (auto& c : contours_) {
        // A closed contour repeats its start; GLU closes contours itself.
        if (c.size() > 1 && c.front()[0] == c.back()[0] && c.front()[1] == c.back()[1]) c.pop_back();
    }
}

bool OutlineTessellator::tessellate(const FT_Outline& outline, float unitScale, float tolerance,
                                    std::vector<float>& out) {
    if (!tess_) return false;
    flatten(outline, unitScale, tolerance);
    // The vertex callback appends straight to out, so a failure midway is undone by cutting back
    // to this size.
    size_t before = out.size();
    out_ = &out;
    failed_ = false;
    combined_.clear();
    gluTessBeginPolygon(tess_, this);
    for (auto& c : contours_) {
        if (c.size() < 3) continue;
        gluTessBeginContour(tess_);
        // The first pointer gives the coordinates, the second comes back in the vertex callback.
        // contours_ must stay unchanged until gluTessEndPolygon.
        for (auto& p : c) gluTessVertex(tess_, p.data(), p.data());
        gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);
    out_ = nullptr;
    if (failed_) {
        out.resize(before);
        return false;
    }
    // GLU emits whole triangles only; guard against a torn one anyway.
    out.resize(before + (out.size() - before) / 6 * 6);
    return true;
}
