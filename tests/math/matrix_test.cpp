// Tests of the Matrix4 builders, the product and the similarity inverse: which angle turns about
// which axis, the b·a order of the product, the argument order of the inverse, and the elements
// every builder must leave exactly zero. Only the math module is used.
#include "math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// In double for full precision; the axis test narrows it to float, so the cosine there is tiny but
// not zero.
constexpr double half_pi = 1.57079632679489661923;
// An absolute bound of about eight float steps at 1.0 (one step is 2^-23), enough for sines and
// products whose values stay within 1.
constexpr float tolerance = 1e-6f;

// NaN compares unequal to everything, itself included, so an element that a builder forgets to
// write, or reads before writing, fails both the exact and the near checks.
Matrix4 filled_with_nan()
{
    Matrix4 m;
    for (float& e : m.m)
        e = NAN;
    return m;
}

// Elements run row by row, so element 4 * row + column, with a translation at 3, 7 and 11. The
// comparison is exact, except that -0 equals 0, which lets a negated zero sine pass.
void expect_matrix_eq(const Matrix4& actual, const float (&expected)[16])
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m[i], expected[i]) << "element " << i;
}

void expect_matrix_near(const Matrix4& actual, const Matrix4& expected, float tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tol) << "element " << i;
}

Matrix4 identity()
{
    Matrix4 m;
    matrix_identity(m);
    return m;
}

// The elementary rotations for column vectors, in double, multiplied as Rz(a)·Rx(c)·Ry(b).
void reference_rotation(double out[9], double a, double b, double c)
{
    // The angles arrive as floats but sines and products are taken in double, so nearly all of a
    // difference from the tested matrix is that matrix's own rounding. With column vectors the
    // rightmost factor, Ry, turns a point first.
    const double rz[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    const double rx[9] = {1, 0, 0, 0, std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c)};
    const double ry[9] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    double zx[9];
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            zx[3 * r + col] = 0;
            for (int k = 0; k < 3; ++k)
                zx[3 * r + col] += rz[3 * r + k] * rx[3 * k + col];
        }
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            out[3 * r + col] = 0;
            for (int k = 0; k < 3; ++k)
                out[3 * r + col] += zx[3 * r + k] * ry[3 * k + col];
        }
}

void expect_upper_rows_only(const Matrix4& m)
{
    // Rotations have no translation, and row 3 is (0, 0, 0, 1).
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[13], 0.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(MatrixBuilders, ClearEveryElementTheyDoNotSet)
{
    Matrix4 m = filled_with_nan();
    matrix_identity(m);
    expect_matrix_eq(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    m = filled_with_nan();
    matrix_scale(m, 2, 3, 4);
    expect_matrix_eq(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});

    m = filled_with_nan();
    matrix_translation(m, 5, 6, 7);
    expect_matrix_eq(m, {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1});

    // Cosine and sine of 0 are exactly 1 and 0, so even the rotations can be compared without a
    // tolerance.
    m = filled_with_nan();
    matrix_rotation(m, 0, 0, 0);
    expect_matrix_eq(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    m = filled_with_nan();
    matrix_rotation_inverse(m, 0, 0, 0);
    expect_matrix_eq(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// Angles in the argument order of matrix_rotation, and the point that must land on `to` when they
// turn `from`.
struct AxisCase {
    float a, b, c;
    Vector3 from, to;
};

TEST(MatrixRotation, FirstAngleZSecondYThirdX)
{
    const float q = static_cast<float>(half_pi);
    // One quarter turn at a time, so each row ties one argument to one axis and its direction: the
    // second angle takes +x to -z, since Ry maps (1, 0, 0) to (cos, 0, -sin).
    const AxisCase cases[] = {
        {q, 0, 0, {1, 0, 0}, {0, 1, 0}},
        {0, q, 0, {1, 0, 0}, {0, 0, -1}},
        {0, 0, q, {0, 1, 0}, {0, 0, 1}},
    };
    for (const AxisCase& c : cases) {
        Matrix4 m = filled_with_nan();
        matrix_rotation(m, c.a, c.b, c.c);
        expect_upper_rows_only(m);
        Vector3 result;
        matrix_transform_point(result, m, c.from);
        EXPECT_NEAR(result.x, c.to.x, tolerance);
        EXPECT_NEAR(result.y, c.to.y, tolerance);
        EXPECT_NEAR(result.z, c.to.z, tolerance);
    }
}

TEST(MatrixRotation, IsRzRxRyProduct)
{
    // Distinct angles, so any exchange of the three shows.
    const float a = 0.4f, b = -1.3f, c = 2.2f;
    Matrix4 m;
    matrix_rotation(m, a, b, c);
    double expected[9];
    reference_rotation(expected, a, b, c);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m.m[4 * r + col], expected[3 * r + col], tolerance)
                << "row " << r << " column " << col;
}

TEST(MatrixRotation, InverseIsTransposeAndUndoesRotation)
{
    // A fixed seed repeats the same angles on every run; the range reaches just past a full turn
    // both ways.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> angle(-6.3f, 6.3f);
    for (int trial = 0; trial < 50; ++trial) {
        const float a = angle(random), b = angle(random), c = angle(random);
        Matrix4 rotation, inverse = filled_with_nan();
        matrix_rotation(rotation, a, b, c);
        matrix_rotation_inverse(inverse, a, b, c);
        expect_upper_rows_only(inverse);
        // Exact equality: the inverse has to round each element as the rotation does, for instance
        // element 1 against element 4. A differently ordered formula could fail here while still
        // being accurate.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(inverse.m[4 * r + col], rotation.m[4 * col + r]);
        Matrix4 product;
        matrix_multiply(product, rotation, inverse);
        expect_matrix_near(product, identity(), tolerance);
    }
}

// Followed from the origin: moving then doubling gives x = 0, 1, 2, so element 3 is 2; doubling
// then moving gives 0, 0, 1, so it is 1.
TEST(MatrixMultiply, FirstOperandAppliesFirst)
{
    Matrix4 translation, scale, result = filled_with_nan();
    matrix_translation(translation, 1, 0, 0);
    matrix_scale(scale, 2, 2, 2);
    matrix_multiply(result, translation, scale);
    expect_matrix_eq(result, {2, 0, 0, 2, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    matrix_multiply(result, scale, translation);
    expect_matrix_eq(result, {2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
}

TEST(MatrixMultiply, ComputesBTimesAOverAllSixteenElements)
{
    // Small integers: every product and sum is exact, so the result is exactly b·a, row 3
    // included.
    std::mt19937 random(7);
    // No sum exceeds 4 * 81 = 324, far below the 2^24 up to which floats hold every integer.
    std::uniform_int_distribution<int> value(-9, 9);
    for (int trial = 0; trial < 20; ++trial) {
        Matrix4 a, b, result;
        for (int i = 0; i < 16; ++i) {
            a.m[i] = static_cast<float>(value(random));
            b.m[i] = static_cast<float>(value(random));
        }
        matrix_multiply(result, a, b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double expected = 0;
                for (int k = 0; k < 4; ++k)
                    expected += static_cast<double>(b.m[4 * r + k]) * a.m[4 * k + c];
                EXPECT_EQ(static_cast<double>(result.m[4 * r + c]), expected) << r << "," << c;
            }
    }
}

TEST(MatrixMultiply, RoundsEachPartialSumToFloat)
{
    // 1 + 3·2^-26 + 3·2^-26: each partial sum rounds back to 1, the double sum would round up.
    const float small = 3.0f / 67108864.0f;
    // Row 0 of b is (1, 1, 1, 0) and column 0 of a is (1, small, small, 0), so element 0 sums 1 +
    // small + small. Each small is 3/8 of a float step at 1 and rounds away alone; together they
    // are 6/8 and would round up to 1 + 2^-23. Adding the two small terms first would fail too.
    Matrix4 a, b, result;
    matrix_identity(a);
    a.m[4] = small;
    a.m[8] = small;
    matrix_identity(b);
    b.m[1] = 1;
    b.m[2] = 1;
    matrix_multiply(result, a, b);
    EXPECT_EQ(result.m[0], 1.0f);
}

// With the arguments exchanged, the NaN matrix would be the source and `result` would stay NaN.
TEST(MatrixInvert, SourceFirstResultSecond)
{
    Matrix4 m, result = filled_with_nan();
    matrix_translation(m, 1, 2, 3);
    matrix_invert(m, result);
    expect_matrix_eq(result, {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1});
    // The source is left as it was.
    expect_matrix_eq(m, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});

    matrix_scale(m, 2, 2, 2);
    matrix_invert(m, result);
    expect_matrix_eq(result, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
}

// Row 0 is (2, 0, 0), so the transposed 3x3 part is divided by 4: 2/4 = 0.5 and 1/4 = 0.25 twice.
// The result is a true inverse only when the three rows are perpendicular and equally long, so
// callers need uniform scale.
TEST(MatrixInvert, DivisorIsSquaredLengthOfRowZero)
{
    Matrix4 m, result;
    matrix_scale(m, 2, 1, 1);
    matrix_invert(m, result);
    expect_matrix_eq(result, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1});
}

TEST(MatrixInvert, RowThreeOfSourceIsNotRead)
{
    Matrix4 m, clean, dirty;
    matrix_rotation(m, 0.5f, 1.0f, -0.25f);
    // A nonzero translation, so that its column of the inverse is compared with real values as
    // well.
    m.m[3] = 4;
    m.m[7] = 5;
    m.m[11] = 6;
    matrix_invert(m, clean);
    // A NaN read from row 3 would spread into the result and fail the equality below; the other
    // values would show a row that is copied or divided by.
    m.m[12] = NAN;
    m.m[13] = 7;
    m.m[14] = 8;
    m.m[15] = 0;
    matrix_invert(m, dirty);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(clean.m[i], dirty.m[i]) << "element " << i;
}

TEST(MatrixInvert, UndoesUniformScaleRotationAndTranslation)
{
    Matrix4 scale, rotation, translation, scaled, transform, inverse, product;
    matrix_scale(scale, 3, 3, 3);
    matrix_rotation(rotation, 0.7f, -0.2f, 1.9f);
    matrix_translation(translation, 10, -20, 30);
    matrix_multiply(scaled, scale, rotation);
    matrix_multiply(transform, scaled, translation);
    matrix_invert(transform, inverse);
    matrix_multiply(product, transform, inverse);
    // Looser than `tolerance`, because floats near 30 are already about 1.9e-6 apart.
    expect_matrix_near(product, identity(), 1e-5f);
    matrix_multiply(product, inverse, transform);
    expect_matrix_near(product, identity(), 1e-5f);
}

// The squared length of row 0 is the divisor, here 0, and element 0 has no finite value. Nothing
// replaces it with a fallback, so a caller must keep zero scale out or test the result; element 15
// is still 1.
TEST(MatrixInvert, ZeroRowGivesNonFiniteValues)
{
    Matrix4 m, result;
    matrix_scale(m, 0, 1, 1);
    matrix_invert(m, result);
    EXPECT_FALSE(std::isfinite(result.m[0]));
    EXPECT_EQ(result.m[15], 1.0f);
}

} // namespace
