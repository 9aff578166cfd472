// Vector and matrix math: the Vector3 and Matrix4 records and the free functions over them.
// Values are stored as 32-bit floats; every expression is evaluated in double and rounded to
// float only where it is stored. Nothing here allocates, keeps state or reports failure.
#pragma once

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

// Row-major, element (r, c) at index 4r + c. Points are column vectors: the matrix applies to
// (x, y, z, 1) from the left, the translation sits in m[3], m[7], m[11], row 3 is (0, 0, 0, 1).
struct Matrix4 {
    float m[16];
};

// Every operation reads all its inputs before it writes its result, so the result may alias
// any input.
double vector_length(const Vector3& v);
void vector_normalize(Vector3& v);
void vector_normalize_copy(Vector3& result, const Vector3& v);
void vector_cross(Vector3& result, const Vector3& a, const Vector3& b);
// vector_dot and matrix_transform_point are defined below, inline: the scene pass and the clip
// call them for every face and vertex.

// Rotation Rz(a)·Rx(c)·Ry(b): first angle about z, second about y, third about x.
void matrix_rotation(Matrix4& result, float a, float b, float c);
void matrix_rotation_inverse(Matrix4& result, float a, float b, float c);
void matrix_scale(Matrix4& result, float sx, float sy, float sz);
void matrix_translation(Matrix4& result, float tx, float ty, float tz);
void matrix_identity(Matrix4& result);
// result = b·a: a applies first. result must not alias a or b (it is cleared before they are read).
void matrix_multiply(Matrix4& result, const Matrix4& a, const Matrix4& b);
// Inverse of a rotation with one uniform scale plus a translation; source first, result second.
// result must not alias m.
void matrix_invert(const Matrix4& m, Matrix4& result);

// True when value truncates to an int32 without saturating (finite and inside the range).
inline bool math_double_fits_int32(double value)
{
    // Truncation keeps values in (-2^31 - 1, 2^31) inside the range; NaN fails both compares.
    return value > -2147483649.0 && value < 2147483648.0;
}

// Truncation toward zero with the cases a plain conversion leaves undefined pinned down:
// not-a-number gives 0, values beyond the int32 range saturate.
inline int32_t math_double_to_int32(double value)
{
    if (math_double_fits_int32(value))
        return static_cast<int32_t>(value);
    if (value != value)
        return 0; // not a number
    return value < 0 ? INT32_MIN : INT32_MAX;
}

inline double vector_dot(const Vector3& a, const Vector3& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.z) * b.z;
}

inline void matrix_transform_point(Vector3& result, const Matrix4& m, const Vector3& p)
{
    // Row 3 is not read and there is no division by w.
    const double x = p.x, y = p.y, z = p.z;
    const float* e = m.m;
    const double rx = static_cast<double>(e[0]) * x + static_cast<double>(e[1]) * y +
                      static_cast<double>(e[2]) * z + static_cast<double>(e[3]);
    const double ry = static_cast<double>(e[4]) * x + static_cast<double>(e[5]) * y +
                      static_cast<double>(e[6]) * z + static_cast<double>(e[7]);
    const double rz = static_cast<double>(e[8]) * x + static_cast<double>(e[9]) * y +
                      static_cast<double>(e[10]) * z + static_cast<double>(e[11]);
    result.x = static_cast<float>(rx);
    result.y = static_cast<float>(ry);
    result.z = static_cast<float>(rz);
}
