// Matrix4 builders, product and the fast similarity inverse. Sines, cosines, products and sums
// are evaluated in double; each element is rounded to float when it is stored.
#include "math/math.h"

#include <cmath>
#include <cstring>

namespace {

void matrix_clear(Matrix4& result)
{
    std::memset(result.m, 0, sizeof result.m);
}

} // namespace

void matrix_rotation(Matrix4& result, float a, float b, float c)
{
    const double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
    const double sb = std::sin(static_cast<double>(b)), cb = std::cos(static_cast<double>(b));
    const double sc = std::sin(static_cast<double>(c)), cc = std::cos(static_cast<double>(c));
    matrix_clear(result);
    float* m = result.m;
    m[0] = static_cast<float>(ca * cb - sa * sb * sc);
    m[1] = static_cast<float>(-sa * cc);
    m[2] = static_cast<float>(ca * sb + sa * sc * cb);
    m[4] = static_cast<float>(sa * cb + ca * sb * sc);
    m[5] = static_cast<float>(ca * cc);
    m[6] = static_cast<float>(sa * sb - ca * cb * sc);
    m[8] = static_cast<float>(-cc * sb);
    m[9] = static_cast<float>(sc);
    m[10] = static_cast<float>(cc * cb);
    m[15] = 1.0f;
}

void matrix_rotation_inverse(Matrix4& result, float a, float b, float c)
{
    // The inverse Ry(-b)·Rx(-c)·Rz(-a) is the transpose of the rotation: the same sines and
    // cosines in the transposed places.
    const double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
    const double sb = std::sin(static_cast<double>(b)), cb = std::cos(static_cast<double>(b));
    const double sc = std::sin(static_cast<double>(c)), cc = std::cos(static_cast<double>(c));
    matrix_clear(result);
    float* m = result.m;
    m[0] = static_cast<float>(ca * cb - sa * sb * sc);
    m[1] = static_cast<float>(sa * cb + ca * sb * sc);
    m[2] = static_cast<float>(-cc * sb);
    m[4] = static_cast<float>(-sa * cc);
    m[5] = static_cast<float>(ca * cc);
    m[6] = static_cast<float>(sc);
    m[8] = static_cast<float>(ca * sb + sa * sc * cb);
    m[9] = static_cast<float>(sa * sb - ca * cb * sc);
    m[10] = static_cast<float>(cc * cb);
    m[15] = 1.0f;
}

void matrix_scale(Matrix4& result, float sx, float sy, float sz)
{
    matrix_clear(result);
    result.m[0] = sx;
    result.m[5] = sy;
    result.m[10] = sz;
    result.m[15] = 1.0f;
}

void matrix_translation(Matrix4& result, float tx, float ty, float tz)
{
    matrix_identity(result);
    result.m[3] = tx;
    result.m[7] = ty;
    result.m[11] = tz;
}

void matrix_identity(Matrix4& result)
{
    matrix_clear(result);
    result.m[0] = result.m[5] = result.m[10] = result.m[15] = 1.0f;
}

void matrix_multiply(Matrix4& result, const Matrix4& a, const Matrix4& b)
{
    // Each partial sum is rounded into the float element before the next term is added.
    matrix_clear(result);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float& element = result.m[4 * r + c];
            for (int k = 0; k < 4; ++k)
                element = static_cast<float>(static_cast<double>(element) +
                                             static_cast<double>(b.m[4 * r + k]) *
                                                 static_cast<double>(a.m[4 * k + c]));
        }
    }
}

void matrix_invert(const Matrix4& m, Matrix4& result)
{
    // Exact only for a rotation times one uniform scale: every row's squared length is then the
    // same, so row 0 gives the divisor.
    const float* e = m.m;
    const double s = static_cast<double>(e[0]) * e[0] + static_cast<double>(e[1]) * e[1] +
                     static_cast<double>(e[2]) * e[2];
    const double q = 1.0 / s;
    float* r = result.m;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[4 * row + col] = static_cast<float>(static_cast<double>(e[4 * col + row]) * q);
    for (int row = 0; row < 3; ++row)
        r[4 * row + 3] = static_cast<float>(-(static_cast<double>(r[4 * row + 0]) * e[3] +
                                              static_cast<double>(r[4 * row + 1]) * e[7] +
                                              static_cast<double>(r[4 * row + 2]) * e[11]));
    r[12] = r[13] = r[14] = 0.0f;
    r[15] = 1.0f;
}
