// 4 × 4 matrices and rotation quaternions, row-vector convention.
#include "ofMatrix4x4.h"

#include <cmath>
#include <cstring>

// The axis need not have unit length: dividing the sine by len normalises it.
void Quaternion::setAngleAxis(float degrees, float ax, float ay, float az) {
    double len = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
    if (len == 0.0) {
        // No axis: no rotation.
        x = y = z = 0;
        w = 1;
        return;
    }
    // Half the angle in radians, hence 360 and not 180. For 90 degrees about z, half is pi/4, so z
    // and w are both about 0.7071.
    double half = double(degrees) * 3.141592653589793 / 360.0;
    double s = std::sin(half) / len;
    x = float(ax * s);
    y = float(ay * s);
    z = float(az * s);
    w = float(std::cos(half));
}

void Matrix4x4::setIdentity() {
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1;
}

// Writes only the upper 3 x 3 part; the translation row and last column keep their values, so call
// setIdentity() first for a pure rotation.
void Matrix4x4::setRotation(const Quaternion& q) {
    // The transpose of the column-vector rotation matrix, so that p × M turns p the
    // way glRotatef turns it.
    double x = q.x, y = q.y, z = q.z, w = q.w;
    double n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length allows quaternions that are not normalised; a zero one gives
    // no rotation. For 90 degrees about z, m[0] is 0 and m[1] is 1, so (1, 0, 0) turns to (0, 1,
    // 0).
    double s = n > 0 ? 2.0 / n : 0.0;
    double xx = x * x * s, yy = y * y * s, zz = z * z * s;
    double xy = x * y * s, xz = x * z * s, yz = y * z * s;
    double wx = w * x * s, wy = w * y * s, wz = w * z * s;
    m[0] = float(1 - (yy + zz));
    m[1] = float(xy + wz);
    m[2] = float(xz - wy);
    m[4] = float(xy - wz);
    m[5] = float(1 - (xx + zz));
    m[6] = float(yz + wx);
    m[8] = float(xz + wy);
    m[9] = float(yz - wx);
    m[10] = float(1 - (xx + yy));
}

namespace {
// out = a × b, 4 × 4, row-major; out may alias neither.
void multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                             a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
        }
    }
}
}

// With row vectors, op acts on a point before the existing transform; postMultiply() makes it act
// after. The temporary also allows op to be this matrix.
void Matrix4x4::preMultiply(const Matrix4x4& op) {
    float out[16];
    multiply(op.m, m, out);
    std::memcpy(m, out, sizeof(m));
}

void Matrix4x4::postMultiply(const Matrix4x4& op) {
    float out[16];
    multiply(m, op.m, out);
    std::memcpy(m, out, sizeof(m));
}

// Same result as preMultiply() with a scale matrix, but by scaling the first three rows in place.
void Matrix4x4::preScale(float sx, float sy, float sz) {
    for (int c = 0; c < 4; ++c) {
        m[0 + c] *= sx;
        m[4 + c] *= sy;
        m[8 + c] *= sz;
    }
}

void Matrix4x4::preTranslate(float tx, float ty, float tz) {
    // Only the last row changes, so the rows being read are still the old ones. The offset is thus
    // measured in the matrix's own, already rotated and scaled axes.
    for (int c = 0; c < 4; ++c) m[12 + c] += tx * m[0 + c] + ty * m[4 + c] + tz * m[8 + c];
}

void Matrix4x4::transformPoint(float x, float y, float z, float& ox, float& oy, float& oz) const {
    float rx = x * m[0] + y * m[4] + z * m[8] + m[12];
    float ry = x * m[1] + y * m[5] + z * m[9] + m[13];
    float rz = x * m[2] + y * m[6] + z * m[10] + m[14];
    float rw = x * m[3] + y * m[7] + z * m[11] + m[15];
    // Divides only for projective results; when rw is 0 the undivided coordinates are returned.
    if (rw != 0.0f && rw != 1.0f) {
        rx /= rw;
        ry /= rw;
        rz /= rw;
    }
    ox = rx;
    oy = ry;
    oz = rz;
}
