// sin, cos and atan2 for the freestanding builds: evaluated in double-double arithmetic (about
// 106 bits) and rounded once to the nearest double, so the values agree with a correctly rounded
// library such as glibc's for the program's arguments. Plain double operations only: no fused
// multiply-add, no extended precision, no host service; the same file builds for Linux tests.
#include "platform/runtime/runtime.h"
#include "platform/runtime/two_over_pi.h"

namespace {

struct DD {
    double hi;
    double lo;
};

DD two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

DD quick_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: hi holds the upper 26 bits of a, so products of halves are exact.
void split(double a, double& hi, double& lo)
{
    const double t = 134217729.0 * a;
    hi = t - (t - a);
    lo = a - hi;
}

DD two_prod(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

DD dd_add(DD a, DD b)
{
    DD s = two_sum(a.hi, b.hi);
    DD t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

DD dd_add_d(DD a, double b)
{
    DD s = two_sum(a.hi, b);
    s.lo += a.lo;
    return quick_two_sum(s.hi, s.lo);
}

DD dd_mul(DD a, DD b)
{
    DD p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

DD dd_mul_d(DD a, double b)
{
    DD p = two_prod(a.hi, b);
    p.lo += a.lo * b;
    return quick_two_sum(p.hi, p.lo);
}

DD dd_neg(DD a)
{
    return {-a.hi, -a.lo};
}

DD dd_div(DD a, DD b)
{
    const double q1 = a.hi / b.hi;
    DD r = dd_add(a, dd_neg(dd_mul_d(b, q1)));
    const double q2 = r.hi / b.hi;
    r = dd_add(r, dd_neg(dd_mul_d(b, q2)));
    const double q3 = r.hi / b.hi;
    return dd_add_d(quick_two_sum(q1, q2), q3);
}

// 1/n! for n = 0..32 as double-doubles, formed once.
DD inverse_factorial[33];
bool inverse_factorial_ready = false;

void inverse_factorial_setup()
{
    if (inverse_factorial_ready)
        return;
    inverse_factorial[0] = {1.0, 0.0};
    for (int n = 1; n <= 32; ++n)
        inverse_factorial[n] = dd_div(inverse_factorial[n - 1], {static_cast<double>(n), 0.0});
    inverse_factorial_ready = true;
}

// The coefficient of r^n in the series of cos (n even) or of sin over r (n odd, counting the
// power of r that sin has): the signs alternate from +1 at n = 0 and n = 1.
DD taylor_coefficient(int n)
{
    return (n / 2) % 2 == 0 ? inverse_factorial[n] : dd_neg(inverse_factorial[n]);
}

// The Taylor series of cos (top even) or of sin over r (top odd) in r2 = r × r, by Horner's
// rule from the term of 1/top! down to the first. Enough terms for |r| <= 0.8 to stay below
// 2^-110 relative.
DD taylor_series(DD r2, int top)
{
    DD s = taylor_coefficient(top);
    for (int n = top - 2; n >= 0; n -= 2)
        s = dd_add(dd_mul(s, r2), taylor_coefficient(n));
    return s;
}

DD sin_series(DD r)
{
    return dd_mul(taylor_series(dd_mul(r, r), 31), r);
}

DD cos_series(DD r)
{
    return taylor_series(dd_mul(r, r), 30);
}

// pi/2 in seven parts of 24 bits each: k × part is exact for k < 2^29.
constexpr double pio2_part[7] = {0x1.921fb4p+0,  0x1.4442d0p-24,  0x1.846988p-48, 0x1.8cc516p-72,
                                 0x1.01b838p-96, 0x1.a25204p-120, 0x1.382228p-145};
constexpr DD pio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr double reduction_limit = 0x1p28;

// Words of 2/pi multiplied by the argument's significand, and words of the fraction kept.
constexpr int product_words = 9;
constexpr int fraction_words = 7;
// The largest finite double, m × 2^971, starts at word (971 - 2) / 32 (see reduce_large).
static_assert((971 - 2) / 32 + product_words <= rt_two_over_pi_words);

// The 32 bits of the little-endian number p (count words) from bit `bit` up.
uint32_t bits_at(const uint32_t* p, int count, int bit)
{
    const int word = bit / 32;
    const uint64_t low = p[word];
    const uint64_t high = word + 1 < count ? static_cast<uint64_t>(p[word + 1]) : 0;
    return static_cast<uint32_t>(((high << 32) | low) >> (bit % 32));
}

// x - k pi/2 for 2^28 <= x < 2^1024 (Payne and Hanek's reduction), with quadrant = k mod 4.
// x = m 2^e with m < 2^53 and e >= -24, so
//   x × 2/pi = sum over j of m × word[j] × 2^(e - 32 (j + 1)).
// The terms with e - 32 (j + 1) >= 2 are multiples of 4 and drop out; the first one kept is
// j = first, where e - 32 (first + 1) lies in [-56, 1]. Nine words from there make the exact
// product P = m × words[first .. first + 8], worth P × 2^-F with F = 32 (first + 9) - e
// fraction bits, F in [255, 312]. The words left out add less than m × 2^-F < 2^-202, and the
// fraction is cut to its first 224 bits. No double comes nearer a multiple of pi/2 than about
// 2^-61 (the nearest is 6381956970095103 × 2^797), so the rest of the fraction, at least 2^-62
// away from an integer, is known to 2^-139 relative.
DD reduce_large(double x, int& quadrant)
{
    uint64_t bits;
    __builtin_memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>(bits >> 52) - 1075;
    const uint64_t hidden_bit = static_cast<uint64_t>(1) << 52;
    const uint64_t m = (bits & (hidden_bit - 1)) | hidden_bit;
    const int first = e >= 2 ? (e - 2) / 32 : 0;

    // P in 32-bit words, the least significant first: m = m_high 2^32 + m_low, m_high < 2^21,
    // so no partial sum below passes 2^64.
    constexpr int count = product_words + 2;
    uint32_t product[count];
    const uint64_t m_low = m & 0xFFFFFFFFu, m_high = m >> 32;
    uint64_t carry = 0;
    for (int i = 0; i < product_words; ++i) {
        const uint64_t t = m_low * rt_two_over_pi_word[first + product_words - 1 - i] + carry;
        product[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    product[product_words] = static_cast<uint32_t>(carry);
    carry = 0;
    for (int i = 0; i < product_words; ++i) {
        const uint64_t t =
            m_high * rt_two_over_pi_word[first + product_words - 1 - i] + product[i + 1] + carry;
        product[i + 1] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    product[count - 1] = static_cast<uint32_t>(carry);

    const int fraction_bits = 32 * (first + product_words) - e;
    quadrant = static_cast<int>(bits_at(product, count, fraction_bits) & 3);
    uint32_t fraction[fraction_words];
    for (int i = 0; i < fraction_words; ++i)
        fraction[i] = bits_at(product, count, fraction_bits - 32 * (i + 1));
    // From a fraction of 1/2 or more the nearest k is one up and the rest is fraction - 1:
    // its magnitude is the window's two's complement.
    const bool round_up = (fraction[0] & 0x80000000u) != 0;
    if (round_up) {
        quadrant = (quadrant + 1) & 3;
        carry = 1;
        for (int i = fraction_words - 1; i >= 0; --i) {
            const uint64_t t = static_cast<uint64_t>(~fraction[i]) + carry;
            fraction[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    // Each word times its scale is exact and they do not overlap, so the sum from the smallest
    // up holds the fraction to double-double precision.
    DD f = {0.0, 0.0};
    double scale = 0x1p-224;
    for (int i = fraction_words - 1; i >= 0; --i) {
        f = dd_add_d(f, static_cast<double>(fraction[i]) * scale);
        scale *= 0x1p32;
    }
    const DD r = dd_mul(f, pio2);
    return round_up ? dd_neg(r) : r;
}

bool is_nan(double x)
{
    return x != x;
}

bool is_inf(double x)
{
    return x - x != 0.0 && !is_nan(x);
}

// x - k pi/2 with |result| <= pi/4 (up to rounding) and quadrant = k mod 4, for every finite x.
DD reduce(double x, int& quadrant)
{
    const double magnitude = x < 0.0 ? -x : x;
    if (magnitude <= 0.78539816339744828) {
        quadrant = 0;
        return {x, 0.0};
    }
    if (magnitude >= reduction_limit) {
        int magnitude_quadrant;
        const DD r = reduce_large(magnitude, magnitude_quadrant);
        // -x = -(k pi/2 + r): quadrant -k, rest -r.
        quadrant = x < 0.0 ? -magnitude_quadrant & 3 : magnitude_quadrant & 3;
        return x < 0.0 ? dd_neg(r) : r;
    }
    // Nearest integer of x × 2/pi by the 1.5 × 2^52 shift; any integer near it will do.
    // Below 2^28, k < 2^28, so the products with the 24-bit parts are exact and x - k p0 too.
    const double shifter = 0x1.8p52;
    const double k = (x * two_over_pi + shifter) - shifter;
    DD r = {x - k * pio2_part[0], 0.0};
    for (int i = 1; i < 7; ++i)
        r = dd_add_d(r, -(k * pio2_part[i]));
    quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    return r;
}

double dd_round(DD a)
{
    return a.hi + a.lo;
}

// sin(r + quadrant × pi/2), rounded; cos x is sin(x + pi/2), one quadrant on.
double sin_in_quadrant(DD r, int quadrant)
{
    switch (quadrant & 3) {
    case 0:
        return dd_round(sin_series(r));
    case 1:
        return dd_round(cos_series(r));
    case 2:
        return -dd_round(sin_series(r));
    default:
        return -dd_round(cos_series(r));
    }
}

constexpr DD one_third = {0x1.5555555555555p-2, 0x1.5555555555555p-56};

// atan of t in [0, 1] as a double-double: Newton steps on tan from a rough start.
DD atan_unit(DD t)
{
    const double start = t.hi / (1.0 + 0.28125 * t.hi * t.hi);
    DD y = {start, 0.0};
    for (int step = 0; step < 2; ++step) {
        const DD s = sin_series(y), c = cos_series(y);
        // atan(t) - y = atan(u), u = (t cos y - sin y) / (cos y + t sin y)
        const DD numerator = dd_add(dd_mul(t, c), dd_neg(s));
        const DD denominator = dd_add(c, dd_mul(t, s));
        const DD u = dd_div(numerator, denominator);
        const DD u2 = dd_mul(u, u);
        // atan(u) = u (1 - u^2/3 + u^4/5 - u^6/7), |u| < 0.01 after the start
        DD series = {-1.0 / 7.0, 0.0};
        series = dd_add_d(dd_mul(series, u2), 1.0 / 5.0);
        series = dd_add(dd_mul(series, u2), dd_neg(one_third));
        series = dd_add_d(dd_mul(series, u2), 1.0);
        y = dd_add(y, dd_mul(series, u));
    }
    return y;
}

} // namespace

double rt_sin(double x)
{
    if (is_nan(x) || is_inf(x))
        return x - x;
    if (x == 0.0)
        return x;
    inverse_factorial_setup();
    int quadrant;
    const DD r = reduce(x, quadrant);
    return sin_in_quadrant(r, quadrant);
}

double rt_cos(double x)
{
    if (is_nan(x) || is_inf(x))
        return x - x;
    inverse_factorial_setup();
    int quadrant;
    const DD r = reduce(x, quadrant);
    return sin_in_quadrant(r, quadrant + 1);
}

double rt_atan2(double y, double x)
{
    if (is_nan(x) || is_nan(y))
        return x + y;
    const bool y_negative = __builtin_signbit(y) != 0;
    const bool x_negative = __builtin_signbit(x) != 0;
    const double ay = y_negative ? -y : y;
    const double ax = x_negative ? -x : x;
    double angle;
    if (ay == 0.0) {
        angle = x_negative ? dd_round(pi) : 0.0;
    } else if (ax == 0.0) {
        angle = dd_round(pio2);
    } else if (is_inf(ax) || is_inf(ay)) {
        if (is_inf(ax) && is_inf(ay))
            angle = x_negative ? 3.0 * dd_round(pi) / 4.0 : dd_round(pi) / 4.0;
        else if (is_inf(ax))
            angle = x_negative ? dd_round(pi) : 0.0;
        else
            angle = dd_round(pio2);
    } else {
        inverse_factorial_setup();
        DD a;
        if (ay <= ax) {
            a = atan_unit(dd_div({ay, 0.0}, {ax, 0.0}));
        } else {
            a = dd_add(pio2, dd_neg(atan_unit(dd_div({ax, 0.0}, {ay, 0.0}))));
        }
        if (x_negative)
            a = dd_add(pi, dd_neg(a));
        angle = dd_round(a);
    }
    return y_negative ? -angle : angle;
}
