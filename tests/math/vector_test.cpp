// Tests of the Vector3 operations and matrix_transform_point: the identities, operand order,
// aliasing of result and inputs, and that arithmetic runs in double with scalars kept in double.
// They use only the math module; no file, no output.
#include "math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// 1 + 2^-12: its square needs 25 significant bits, so a float product loses the last one.
constexpr float one_plus = 1.0f + 1.0f / 4096.0f;
// (1 + 2^-12)^2 - 1 exactly, representable as a float.
constexpr float square_excess = 1.0f / 2048.0f + 1.0f / 16777216.0f;

// The comparison is exact, with no tolerance. 0 and -0 count as equal, and a NaN component always
// fails, so a result still holding its NaN start value cannot pass.
void expect_vector_eq(const Vector3& actual, float x, float y, float z)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, z);
}

struct CrossCase {
    Vector3 a, b, expected;
};

TEST(VectorCross, KnownProducts)
{
    // The last row by hand: x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3.
    const CrossCase cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, // swapped operands negate
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}}, // parallel
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const CrossCase& c : cases) {
        // Starting from NaN makes a component that vector_cross leaves unwritten fail the
        // comparison.
        Vector3 result{NAN, NAN, NAN};
        vector_cross(result, c.a, c.b);
        expect_vector_eq(result, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(VectorCross, ResultMayAliasEitherOperand)
{
    const Vector3 a{1, 2, 3}, b{4, 5, 6};
    Vector3 expected;
    vector_cross(expected, a, b);

    // The inputs must be read before the result is stored. If x were written first, first.x would
    // be -3 and y would become 3*4 - (-3)*6 = 30 instead of 6.
    Vector3 first = a;
    vector_cross(first, first, b);
    expect_vector_eq(first, expected.x, expected.y, expected.z);

    Vector3 second = b;
    vector_cross(second, a, second);
    expect_vector_eq(second, expected.x, expected.y, expected.z);

    Vector3 both = a;
    vector_cross(both, both, both);
    expect_vector_eq(both, 0, 0, 0);
}

TEST(VectorCross, EvaluatesInDouble)
{
    // x = a.y*b.z - a.z*b.y = (1 + 2^-12)^2 - 1; float products would round it to 2^-11.
    Vector3 result;
    // The exact square is 1 + 2^-11 + 2^-24. Subtracting 1 in double keeps the 2^-24 term, and the
    // difference then fits a float, so storing it in result.x loses nothing.
    vector_cross(result, Vector3{0, one_plus, 1}, Vector3{0, 1, one_plus});
    EXPECT_EQ(result.x, square_excess);
}

TEST(VectorLength, ReturnsDoubleSquareRoot)
{
    EXPECT_EQ(vector_length(Vector3{3, 0, 4}), 5.0);
    EXPECT_EQ(vector_length(Vector3{0, 0, 0}), 0.0);
    // Not narrowed to float.
    EXPECT_EQ(vector_length(Vector3{1, 1, 0}), std::sqrt(2.0));
    // Shows that the check above can tell the two apart: the float root of 2, widened again, is a
    // different double.
    EXPECT_NE(vector_length(Vector3{1, 1, 0}), static_cast<double>(std::sqrt(2.0f)));
}

TEST(VectorDot, ReturnsDoubleSum)
{
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_EQ(vector_dot(Vector3{1, 2, 3}, Vector3{4, -5, 6}), 12.0);
    const float tenth = 0.1f;
    // Both factors are widened before the product. Two 24-bit significands give at most 48 bits,
    // which a double holds without rounding.
    const double exact = static_cast<double>(tenth) * static_cast<double>(tenth);
    EXPECT_EQ(vector_dot(Vector3{tenth, 0, 0}, Vector3{tenth, 0, 0}), exact);
    // Guards the check above: if the product survived a round trip through float, a float sum
    // would pass it too.
    EXPECT_NE(exact, static_cast<double>(static_cast<float>(exact)));
}

TEST(VectorNormalize, InPlaceAndCopy)
{
    Vector3 v{3, 0, 4};
    vector_normalize(v);
    expect_vector_eq(v, 0.6f, 0.0f, 0.8f);

    // The copying form must leave its source alone, so the source is compared again after the
    // call.
    const Vector3 source{0, -2, 0};
    Vector3 result{NAN, NAN, NAN};
    vector_normalize_copy(result, source);
    expect_vector_eq(result, 0, -1, 0);
    expect_vector_eq(source, 0, -2, 0);

    Vector3 third{1, 1, 1};
    vector_normalize(third);
    // The root and division are done in double and rounded to float once; doing each step in float
    // could differ in the last bit.
    const float expected = static_cast<float>(1.0 / std::sqrt(3.0));
    expect_vector_eq(third, expected, expected, expected);
}

// A zero length is not caught: 0 divided by 0 gives NaN in each component, and a caller that can
// meet a zero vector has to test for it.
TEST(VectorNormalize, ZeroVectorGivesNotANumber)
{
    Vector3 v{0, 0, 0};
    vector_normalize(v);
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));

    // Starts from finite values, so a NaN afterwards can only have come from the call.
    Vector3 copy{1, 1, 1};
    vector_normalize_copy(copy, Vector3{0, 0, 0});
    EXPECT_TRUE(std::isnan(copy.x) && std::isnan(copy.y) && std::isnan(copy.z));
}

// Fills the matrix with NaN, so that an element used without being set spreads NaN into the
// transformed point.
Matrix4 garbage_matrix()
{
    Matrix4 m;
    for (float& e : m.m)
        e = NAN;
    return m;
}

TEST(MatrixTransformPoint, TranslationIdentityAndRowThreeIgnored)
{
    Matrix4 m;
    matrix_translation(m, 1, 2, 3);
    Vector3 result;
    matrix_transform_point(result, m, Vector3{0, 0, 0});
    expect_vector_eq(result, 1, 2, 3);

    matrix_identity(m);
    matrix_transform_point(result, m, Vector3{-7, 0.25f, 9});
    expect_vector_eq(result, -7, 0.25f, 9);

    // Row 3 is never read and there is no division by w.
    m.m[12] = NAN;
    m.m[13] = 5;
    m.m[14] = 6;
    m.m[15] = 0;
    matrix_transform_point(result, m, Vector3{1, 2, 3});
    expect_vector_eq(result, 1, 2, 3);
}

TEST(MatrixTransformPoint, RowsActOnColumnVector)
{
    Matrix4 m = garbage_matrix();
    // Every element differs, so a transposed reading shows: row 0 gives 1 + 20 + 300 + 4 = 325,
    // while column 0 would give 1 + 50 + 900 + 13 = 964.
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i + 1);
    Vector3 result;
    matrix_transform_point(result, m, Vector3{1, 10, 100});
    // Row r gives m[4r]*x + m[4r+1]*y + m[4r+2]*z + m[4r+3].
    expect_vector_eq(result, 1 + 20 + 300 + 4, 5 + 60 + 700 + 8, 9 + 100 + 1100 + 12);
}

TEST(MatrixTransformPoint, InPlaceEqualsCopyAndEvaluatesInDouble)
{
    Matrix4 m;
    matrix_rotation(m, 0.3f, -1.1f, 2.0f);
    // A translation is added to the rotation so that the in-place run also covers the fourth
    // element of each row.
    m.m[3] = 4;
    m.m[7] = -5;
    m.m[11] = 6;
    const Vector3 p{1.5f, -2.25f, 3.125f};
    Vector3 copy;
    matrix_transform_point(copy, m, p);
    Vector3 in_place = p;
    matrix_transform_point(in_place, m, in_place);
    // Comparing bytes is stricter than ==, which would take 0 and -0 as the same.
    EXPECT_EQ(std::memcmp(&copy, &in_place, sizeof copy), 0);

    Matrix4 exact;
    matrix_identity(exact);
    exact.m[0] = one_plus;
    exact.m[3] = -1;
    // x = one_plus * one_plus - 1, so both the product and the sum with the translation must stay
    // in double until the final store.
    matrix_transform_point(copy, exact, Vector3{one_plus, 0, 0});
    EXPECT_EQ(copy.x, square_excess);
}

struct Int32Case {
    double value;
    bool fits;
    int32_t converted;
};

// Fitting is judged after truncation: 2147483647.9 becomes INT32_MAX and fits, 2147483648.0 does
// not. Values outside the range go to the nearer limit and NaN to 0. A limit can therefore be a
// real result or a clamped one, and only math_double_fits_int32 tells which.
TEST(DoubleToInt32, TruncatesAndPinsDownTheUndefinedCases)
{
    const Int32Case cases[] = {
        {0.0, true, 0},
        {-0.9, true, 0},
        {128.9, true, 128},
        {-76.8, true, -76},
        {2147483647.9, true, INT32_MAX},
        {2147483648.0, false, INT32_MAX},
        {-2147483648.9, true, INT32_MIN},
        {-2147483649.0, false, INT32_MIN},
        {INFINITY, false, INT32_MAX},
        {-INFINITY, false, INT32_MIN},
        {NAN, false, 0},
    };
    for (const Int32Case& c : cases) {
        EXPECT_EQ(math_double_fits_int32(c.value), c.fits) << c.value;
        EXPECT_EQ(math_double_to_int32(c.value), c.converted) << c.value;
    }
}

} // namespace
