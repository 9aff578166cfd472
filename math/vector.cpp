// Vector3 operations. Scalar results (length, dot) stay in double; vector results are rounded
// to float when stored, and every input is read before the result is written.
#include "math/math.h"

#include <cmath>

double vector_length(const Vector3& v)
{
    const double x = v.x, y = v.y, z = v.z;
    return std::sqrt(x * x + y * y + z * z);
}

void vector_normalize(Vector3& v)
{
    vector_normalize_copy(v, v);
}

void vector_normalize_copy(Vector3& result, const Vector3& v)
{
    // Three divisions, not a multiplication by the reciprocal: the rounding differs.
    const double length = vector_length(v);
    const double x = v.x, y = v.y, z = v.z;
    result.x = static_cast<float>(x / length);
    result.y = static_cast<float>(y / length);
    result.z = static_cast<float>(z / length);
}

double vector_dot(const Vector3& a, const Vector3& b)
{
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.z) * b.z;
}

void vector_cross(Vector3& result, const Vector3& a, const Vector3& b)
{
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    result.x = static_cast<float>(ay * bz - az * by);
    result.y = static_cast<float>(az * bx - ax * bz);
    result.z = static_cast<float>(ax * by - ay * bx);
}

void matrix_transform_point(Vector3& result, const Matrix4& m, const Vector3& p)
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

bool math_double_fits_int32(double value)
{
    // Truncation keeps values in (-2^31 - 1, 2^31) inside the range; NaN fails both compares.
    return value > -2147483649.0 && value < 2147483648.0;
}

int32_t math_double_to_int32(double value)
{
    if (math_double_fits_int32(value))
        return static_cast<int32_t>(value);
    if (std::isnan(value))
        return 0;
    return value < 0 ? INT32_MIN : INT32_MAX;
}
