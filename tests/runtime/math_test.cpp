// The runtime's sin, cos and atan2 on the arguments the program forms (the automatic spin
// accumulating in float, key steps, left drags, the frustum's angles for every focal length the
// 3 and 4 keys reach), on random ones over the whole double range and on the doubles nearest to
// multiples of pi/2: always the correctly rounded double (quad-precision reference), and where
// glibc's differs, glibc's is the one farther from the true value.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/runtime/two_over_pi.h"

namespace {

__float128 quad_sin(double x)
{
    return sinq(static_cast<__float128>(x));
}

__float128 quad_cos(double x)
{
    return cosq(static_cast<__float128>(x));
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
};

::testing::AssertionResult glibc_is_off(double ours, double glibc, __float128 quad)
{
    const __float128 ours_off = fabsq(static_cast<__float128>(ours) - quad);
    const __float128 glibc_off = fabsq(static_cast<__float128>(glibc) - quad);
    if (glibc_off - ours_off > fabsq(quad) * static_cast<__float128>(0x1p-100))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "glibc " << glibc << ", ours " << ours
                                         << ": the reference cannot tell which is nearer";
}

// ours must be the quad value rounded to double. Where glibc's differs, the quad value must lie
// nearer ours than glibc's by a margin far above its own error (a few units of 2^-113 relative),
// so that it is glibc that rounded the wrong way.
void check_value(const char* name, double x, double ours, double glibc, __float128 quad,
                 Tally& tally)
{
    ASSERT_EQ(ours, static_cast<double>(quad)) << std::hexfloat << name << " " << x;
    ++tally.checked;
    if (glibc == ours)
        return;
    ++tally.glibc_differs;
    EXPECT_TRUE(glibc_is_off(ours, glibc, quad)) << std::hexfloat << name << " " << x;
}

void check_sin_cos(double x, Tally& tally)
{
    const volatile double glibc_s = std::sin(x), glibc_c = std::cos(x);
    check_value("sin", x, rt_sin(x), glibc_s, quad_sin(x), tally);
    check_value("cos", x, rt_cos(x), glibc_c, quad_cos(x), tally);
}

void print_tally(const char* what, const Tally& tally)
{
    std::printf("%s: %ld values, glibc's differ from the correctly rounded one in %ld\n", what,
                tally.checked, tally.glibc_differs);
}

TEST(RuntimeMath, SinAndCosOfTheProgramsAnglesAreCorrectlyRounded)
{
    Tally tally;
    for (const double a : program_angles(400000))
        check_sin_cos(a, tally);
    // glibc rounds a small share of these the other way (checked to be its error above).
    EXPECT_LT(tally.glibc_differs, tally.checked / 200);
    print_tally("sin/cos of the program's angles", tally);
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
    print_tally("sin/cos of random arguments below 3000", tally);
    EXPECT_TRUE(std::isnan(rt_sin(INFINITY)));
    EXPECT_TRUE(std::isnan(rt_cos(NAN)));
    EXPECT_TRUE(std::signbit(rt_sin(-0.0)));
}

// Unsigned integers of a fixed size in little-endian 32-bit words, for the test's own 2/pi and
// its own reduction.
using Big = std::vector<uint32_t>;

Big big_power_of_two(size_t words, int bit)
{
    Big a(words, 0);
    a[static_cast<size_t>(bit / 32)] = uint32_t{1} << (bit % 32);
    return a;
}

void big_divide(Big& a, uint32_t d)
{
    uint64_t rest = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const uint64_t t = (rest << 32) | a[i];
        a[i] = static_cast<uint32_t>(t / d);
        rest = t % d;
    }
}

void big_multiply(Big& a, uint32_t f)
{
    uint64_t carry = 0;
    for (uint32_t& w : a) {
        const uint64_t t = static_cast<uint64_t>(w) * f + carry;
        w = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
}

// a += b, or a -= b where a >= b.
void big_add(Big& a, const Big& b, bool subtract = false)
{
    int64_t carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int64_t term = subtract ? -int64_t{b[i]} : int64_t{b[i]};
        const int64_t t = int64_t{a[i]} + term + carry;
        a[i] = static_cast<uint32_t>(t);
        carry = t < 0 ? -1 : t >> 32;
    }
}

bool big_is_zero(const Big& a)
{
    for (const uint32_t w : a)
        if (w != 0)
            return false;
    return true;
}

bool big_at_least(const Big& a, const Big& b)
{
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] > b[i];
    return true;
}

// 2/pi to `count` bits after the binary point (bit i of the result has weight 2^-(i+1)), worked
// out here from Machin's pi = 16 atan(1/5) - 4 atan(1/239) in integers scaled by 2^scale, so
// that nothing below relies on the runtime's own table.
std::vector<bool> two_over_pi_bits(int count)
{
    const int scale = count + 64;
    const size_t words = static_cast<size_t>(scale + 3) / 32 + 1;
    const auto arc_tangent_of_inverse = [&](uint32_t n) {
        Big power = big_power_of_two(words, scale), sum(words, 0);
        big_divide(power, n);
        for (uint32_t k = 1, i = 0; !big_is_zero(power); k += 2, ++i) {
            Big term = power;
            big_divide(term, k);
            big_add(sum, term, i % 2 == 1);
            big_divide(power, n * n);
        }
        return sum;
    };
    Big pi = arc_tangent_of_inverse(5);
    big_multiply(pi, 16);
    Big quarter = arc_tangent_of_inverse(239);
    big_multiply(quarter, 4);
    big_add(pi, quarter, true);
    // Long division of 2 by pi, a bit at a time; the rest stays below pi.
    Big rest = big_power_of_two(words, scale + 1);
    std::vector<bool> bits;
    for (int i = 0; i < count; ++i) {
        big_multiply(rest, 2);
        const bool one = big_at_least(rest, pi);
        if (one)
            big_add(rest, pi, true);
        bits.push_back(one);
    }
    return bits;
}

const std::vector<bool>& two_over_pi()
{
    static const std::vector<bool> bits = two_over_pi_bits(1300);
    return bits;
}

// Bit i (from 1) of 2/pi after the binary point; 0 for i <= 0.
bool two_over_pi_bit(int i)
{
    return i >= 1 && two_over_pi()[static_cast<size_t>(i - 1)];
}

TEST(RuntimeMath, TheReductionsTwoOverPiIsTheOneWorkedOutHere)
{
    // Every bit, the last words too: those lie below what any result shows, yet the reduction's
    // error bound counts on them.
    for (int j = 0; j < rt_two_over_pi_words; ++j) {
        uint32_t word = 0;
        for (int b = 1; b <= 32; ++b)
            word = (word << 1) | (two_over_pi_bit(32 * j + b) ? 1 : 0);
        EXPECT_EQ(rt_two_over_pi_word[j], word) << "word " << j;
    }
}

// 2/pi rounded to quad precision, from the bits above.
__float128 two_over_pi_quad()
{
    static const __float128 value = [] {
        __float128 sum = 0;
        for (int i = 120; i >= 1; --i)
            sum += two_over_pi_bit(i) ? ldexpq(1, -i) : 0;
        return sum;
    }();
    return value;
}

struct QuadSinCos {
    __float128 sin;
    __float128 cos;
};

// sin and cos in quad precision through a reduction of the test's own, independent of
// libquadmath's: x = m 2^e, x × 2/pi mod 4 formed exactly in integers from the bits of 2/pi
// with weights 2^1 down to 2^-256 (the rest adds less than m 2^-256 < 2^-203), the rest r in
// [-1/2, 1/2] over 2/pi in quad, then sinq and cosq of |r| <= pi/4, which reduce nothing.
QuadSinCos own_sin_cos(double x)
{
    int exponent;
    const double significand = std::frexp(std::fabs(x), &exponent);
    if (std::fabs(x) < 0.75 || exponent < -40)
        return {sinq(static_cast<__float128>(x)), cosq(static_cast<__float128>(x))};
    const uint64_t m = static_cast<uint64_t>(std::ldexp(significand, 53));
    const int e = exponent - 53;
    constexpr int fraction_bits = 256;
    constexpr size_t words = 12;
    // w = sum of bit i × 2^(e + fraction_bits - i) over e - 1 <= i <= e + fraction_bits; the
    // bits before weigh multiples of 4 once multiplied by m.
    Big w(words, 0);
    for (int i = std::max(1, e - 1); i <= e + fraction_bits; ++i) {
        const int weight = e + fraction_bits - i;
        if (two_over_pi_bit(i))
            w[static_cast<size_t>(weight / 32)] |= uint32_t{1} << (weight % 32);
    }
    Big product = w, high = w;
    big_multiply(product, static_cast<uint32_t>(m));
    big_multiply(high, static_cast<uint32_t>(m >> 32));
    for (size_t i = words - 1; i > 0; --i)
        high[i] = high[i - 1];
    high[0] = 0;
    big_add(product, high);
    int quadrant = static_cast<int>(product[fraction_bits / 32] & 3);
    product.resize(fraction_bits / 32);
    bool negative = false;
    if ((product.back() >> 31) != 0) {
        // The fraction is 1/2 or more: k one up, the rest fraction - 1.
        ++quadrant;
        negative = true;
        Big one = big_power_of_two(words, fraction_bits);
        product.resize(words, 0);
        big_add(one, product, true);
        product = one;
    }
    __float128 f = 0;
    for (size_t i = 0; i < fraction_bits / 32; ++i)
        f += ldexpq(static_cast<__float128>(product[i]), static_cast<int>(32 * i) - fraction_bits);
    __float128 r = f / two_over_pi_quad();
    if (negative)
        r = -r;
    const __float128 s = sinq(r), c = cosq(r);
    QuadSinCos result;
    switch (quadrant & 3) {
    case 0:
        result = {s, c};
        break;
    case 1:
        result = {c, -s};
        break;
    case 2:
        result = {-s, -c};
        break;
    default:
        result = {-c, s};
        break;
    }
    if (x < 0)
        result.sin = -result.sin;
    return result;
}

// Against libquadmath's sinq and cosq and against the test's own reduction.
void check_sin_cos_both(double x, Tally& tally)
{
    check_sin_cos(x, tally);
    const QuadSinCos own = own_sin_cos(x);
    ASSERT_EQ(rt_sin(x), static_cast<double>(own.sin)) << std::hexfloat << "sin " << x;
    ASSERT_EQ(rt_cos(x), static_cast<double>(own.cos)) << std::hexfloat << "cos " << x;
}

TEST(RuntimeMath, SinAndCosOverTheWholeDoubleRangeAreCorrectlyRounded)
{
    Tally tally;
    // Every binary exponent from 2^-30 to 2^1023 with random significands and both signs: past
    // 2^28 the reduction reads a different stretch of 2/pi for each exponent.
    std::mt19937_64 random(28);
    for (int exponent = -30; exponent <= 1023; ++exponent) {
        for (int i = 0; i < 100; ++i) {
            const double significand = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
            const double x = std::ldexp(significand, exponent);
            check_sin_cos_both(i % 2 == 0 ? x : -x, tally);
        }
    }
    // Powers of two and their neighbours, the edge of the exact short reduction at 2^28, the
    // largest finite double.
    for (int exponent = 0; exponent <= 1023; ++exponent) {
        const double x = std::ldexp(1.0, exponent);
        for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY), -x})
            check_sin_cos_both(y, tally);
    }
    for (const double x : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), 0x1p28 - 0.5, 0x1p28,
                           0x1p28 + 1.0, 0x1p53 - 1.0, 0x1p53 + 2.0, 1e22, 1e300})
        check_sin_cos_both(x, tally);
    print_tally("sin/cos of random arguments from 2^-30 to 2^1024", tally);
}

// Doubles m × 2^e (2^52 <= m < 2^53) near multiples of pi/2: m × 2^e × 2/pi is near an integer
// when m × a is, a being the fraction of 2^e × 2/pi. The denominators q of the convergents of a
// give |q a - nearest integer| < 1/q', q' the next one, and m = t q for the t that make m a
// 53-bit significand. The largest q below 2^53 gives the nearest case for each exponent.
struct NearCase {
    double x;
    bool nearest;
};

std::vector<NearCase> near_multiples_of_half_pi(int lowest_exponent, int highest_exponent)
{
    using U128 = unsigned __int128;
    const U128 limit = U128{1} << 53;
    std::vector<NearCase> cases;
    for (int e = lowest_exponent; e <= highest_exponent; ++e) {
        // a to 127 bits: bit i of 2/pi has weight 2^(e - i) in 2^e × 2/pi.
        U128 a = 0;
        for (int j = 1; j <= 127; ++j)
            a = (a << 1) | (two_over_pi_bit(e + j) ? 1 : 0);
        std::vector<uint64_t> denominators;
        // numerator / denominator is the part of a's continued fraction still to expand.
        U128 numerator = a, denominator = U128{1} << 127, before = 0, q = 1;
        while (numerator != 0) {
            const U128 partial = denominator / numerator;
            if (partial >= limit || partial * q + before >= limit)
                break;
            const U128 next = partial * q + before;
            before = q;
            q = next;
            denominators.push_back(static_cast<uint64_t>(q));
            const U128 remainder = denominator % numerator;
            denominator = numerator;
            numerator = remainder;
        }
        const size_t n = denominators.size();
        for (size_t c = n >= 3 ? n - 3 : 0; c < n; ++c) {
            const uint64_t d = denominators[c];
            const uint64_t t_low = ((uint64_t{1} << 52) + d - 1) / d;
            const uint64_t t_high = ((uint64_t{1} << 53) - 1) / d;
            if (t_low > t_high)
                continue;
            for (const uint64_t t : {t_low, t_high}) {
                const double x = std::ldexp(static_cast<double>(t * d), e);
                cases.push_back({x, c == n - 1 && t == t_low});
                cases.push_back({-x, false});
            }
        }
    }
    return cases;
}

TEST(RuntimeMath, SinAndCosNearMultiplesOfHalfPiAreCorrectlyRounded)
{
    Tally tally;
    int below_2_50 = 0;
    double nearest = 1.0;
    // From about 1 to the largest exponent: below 2^28 the short reduction, past it the long one.
    for (const NearCase& near : near_multiples_of_half_pi(-52, 971)) {
        check_sin_cos_both(near.x, tally);
        const double rest = std::fmin(std::fabs(rt_sin(near.x)), std::fabs(rt_cos(near.x)));
        // Far from 0 if the 2/pi worked out here were wrong: these would be no near cases.
        if (near.nearest) {
            EXPECT_LT(rest, 0x1p-24) << std::hexfloat << near.x << " is not near a multiple";
        }
        below_2_50 += rest < 0x1p-50 ? 1 : 0;
        nearest = std::fmin(nearest, rest);
    }
    // The double nearest to a multiple of pi/2, about 2^-61 away, and its neighbours.
    const double worst = std::ldexp(6381956970095103.0, 797);
    for (const double x :
         {worst, -worst, std::nextafter(worst, 0.0), std::nextafter(worst, INFINITY)})
        check_sin_cos_both(x, tally);
    EXPECT_LT(std::fabs(rt_cos(worst)), 0x1p-60);
    std::printf("near multiples of pi/2: %d of the values below 2^-50, the nearest %a\n",
                below_2_50, nearest);
    print_tally("sin/cos near multiples of pi/2", tally);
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
            EXPECT_TRUE(glibc_is_off(
                ours, glibc, atan2q(static_cast<__float128>(y), static_cast<__float128>(x))))
                << std::hexfloat << y << " " << x;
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
