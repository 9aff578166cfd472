// The runtime's sin, cos and atan2 on the arguments the program forms (the automatic spin
// accumulating in float, key steps, left drags, the frustum's angles for every focal length the
// 3 and 4 keys reach) and on random ones: always the correctly rounded double (quad-precision
// reference), and equal to glibc's wherever glibc is correctly rounded itself.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

double reference_sin(double x)
{
    return static_cast<double>(sinq(static_cast<__float128>(x)));
}

double reference_cos(double x)
{
    return static_cast<double>(cosq(static_cast<__float128>(x)));
}

double reference_atan2(double y, double x)
{
    return static_cast<double>(atan2q(static_cast<__float128>(y), static_cast<__float128>(x)));
}

float add(float value, double step)
{
    return static_cast<float>(static_cast<double>(value) + step);
}

// Every angle the rotation receives in a run of `frames` frames of spin alone, negated as the
// frame loop passes it, plus key steps and drag steps from each of them now and then.
std::vector<double> program_angles(int frames)
{
    std::vector<double> angles;
    float z = 0.0f, y = 0.0f, x = 0.0f, key = 0.0f;
    for (int frame = 0; frame < frames; ++frame) {
        z = add(z, 0.003f);
        y = add(y, -0.005f);
        x = add(x, 0.007f);
        angles.push_back(-static_cast<double>(z));
        angles.push_back(-static_cast<double>(y));
        angles.push_back(-static_cast<double>(x));
        if (frame % 97 == 0) {
            key = add(key, frame % 2 == 0 ? 0.1f : -0.1f);
            angles.push_back(-static_cast<double>(key));
            angles.push_back(-static_cast<double>(add(z, (frame % 613 - 300) * 0.01)));
        }
    }
    return angles;
}

struct Tally {
    long checked = 0;
    long glibc_differs = 0;
    long glibc_differs_where_correct = 0;
};

void check_sin_cos(double x, Tally& tally)
{
    const double s = rt_sin(x), c = rt_cos(x);
    ASSERT_EQ(s, reference_sin(x)) << std::hexfloat << "sin " << x;
    ASSERT_EQ(c, reference_cos(x)) << std::hexfloat << "cos " << x;
    tally.checked += 2;
    const volatile double glibc_s = std::sin(x), glibc_c = std::cos(x);
    if (glibc_s != s) {
        ++tally.glibc_differs;
        if (glibc_s == reference_sin(x))
            ++tally.glibc_differs_where_correct;
    }
    if (glibc_c != c) {
        ++tally.glibc_differs;
        if (glibc_c == reference_cos(x))
            ++tally.glibc_differs_where_correct;
    }
}

TEST(RuntimeMath, SinAndCosOfTheProgramsAnglesAreCorrectlyRounded)
{
    Tally tally;
    for (const double a : program_angles(400000))
        check_sin_cos(a, tally);
    // glibc rounds a small share of these the other way; never where it is right and we are not.
    EXPECT_EQ(tally.glibc_differs_where_correct, 0);
    EXPECT_LT(tally.glibc_differs, tally.checked / 200);
    std::printf("sin/cos: %ld values, glibc's differ from the correctly rounded one in %ld\n",
                tally.checked, tally.glibc_differs);
}

TEST(RuntimeMath, SinAndCosOfRandomArgumentsAreCorrectlyRounded)
{
    Tally tally;
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> wide(-3000.0, 3000.0);
    std::uniform_real_distribution<double> narrow(-1.0, 1.0);
    for (int i = 0; i < 300000; ++i)
        check_sin_cos(i % 2 == 0 ? wide(random) : narrow(random) * std::ldexp(1.0, -(i % 40)),
                      tally);
    const double special[] = {0.0, -0.0, 1e-300, -1e-310, M_PI, M_PI_2, 1e6, 2e8};
    for (const double x : special)
        check_sin_cos(x, tally);
    EXPECT_EQ(tally.glibc_differs_where_correct, 0);
    EXPECT_TRUE(std::isnan(rt_sin(INFINITY)));
    EXPECT_TRUE(std::isnan(rt_cos(NAN)));
    EXPECT_TRUE(std::signbit(rt_sin(-0.0)));
}

TEST(RuntimeMath, Atan2OfTheFrustumAndRandomArgumentsIsCorrectlyRounded)
{
    long glibc_differs = 0, checked = 0;
    const auto check = [&](double y, double x) {
        const double ours = rt_atan2(y, x);
        ASSERT_EQ(ours, reference_atan2(y, x)) << std::hexfloat << y << " " << x;
        const volatile double glibc = std::atan2(y, x);
        ++checked;
        if (glibc != ours) {
            ++glibc_differs;
            EXPECT_NE(glibc, reference_atan2(y, x));
        }
    };
    // The half screen sizes over focal lengths from 256 in steps of 10 either way, in float.
    float focal = 256.0f;
    for (int i = 0; i < 5000; ++i) {
        focal = add(focal, 10.0f);
        check(160.0, static_cast<double>(focal));
        check(100.0, static_cast<double>(focal));
    }
    focal = 256.0f;
    for (int i = 0; i < 5000; ++i) {
        focal = add(focal, -10.0f);
        check(160.0, static_cast<double>(focal));
        check(100.0, static_cast<double>(focal));
    }
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> any(-1000.0, 1000.0);
    for (int i = 0; i < 200000; ++i)
        check(any(random), any(random));
    const double edges[][2] = {
        {0.0, 0.0},       {-0.0, 0.0},           {0.0, -0.0},          {-0.0, -0.0},
        {1.0, 0.0},       {-1.0, 0.0},           {0.0, -1.0},          {INFINITY, 1.0},
        {1.0, -INFINITY}, {INFINITY, -INFINITY}, {-INFINITY, INFINITY}};
    for (const auto& e : edges) {
        EXPECT_EQ(rt_atan2(e[0], e[1]), std::atan2(e[0], e[1])) << e[0] << " " << e[1];
        EXPECT_EQ(std::signbit(rt_atan2(e[0], e[1])), std::signbit(std::atan2(e[0], e[1])));
    }
    EXPECT_TRUE(std::isnan(rt_atan2(NAN, 1.0)));
    std::printf("atan2: %ld values, glibc's differ from the correctly rounded one in %ld\n",
                checked, glibc_differs);
}

} // namespace
