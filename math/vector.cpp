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

void vector_cross(Vector3& result, const Vector3& a, const Vector3& b)
{
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    result.x = static_cast<float>(ay * bz - az * by);
    result.y = static_cast<float>(az * bx - ax * bz);
    result.z = static_cast<float>(ax * by - ay * bx);
}
