// 4 × 4 matrices and rotation quaternions for placing glyphs.
//
// Storage is the order glMultMatrixf takes: 16 floats, translation in elements 12 to 14.
// Points are row vectors: p' = p × M, so a matrix built by pre-multiplication applies
// the last operation added first.
#pragma once

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    // Rotation by angle degrees about the axis (ax, ay, az), which need not be unit length.
    void setAngleAxis(float degrees, float ax, float ay, float az);
    bool isIdentity() const { return x == 0 && y == 0 && z == 0 && w == 1; }
};

class Matrix4x4 {
public:
    Matrix4x4() { setIdentity(); }

    void setIdentity();
    // Sets the rotation part (upper 3 × 3) from q, leaving the rest as it is.
    void setRotation(const Quaternion& q);

    // this = op × this: op acts on a point before what the matrix already does.
    void preMultiply(const Matrix4x4& op);
    void preScale(float sx, float sy, float sz);
    void preTranslate(float tx, float ty, float tz);
    // this = this × op: op acts after.
    void postMultiply(const Matrix4x4& op);

    // p × M for the point (x, y, z, 1), divided by w.
    void transformPoint(float x, float y, float z, float& ox, float& oy, float& oz) const;

    const float* getPtr() const { return m; }
    float* getPtr() { return m; }
    float operator[](int i) const { return m[i]; }

    float m[16];
};
