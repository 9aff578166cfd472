// The freestanding runtime's printf against glibc's: the same bytes and the same count for every
// conversion the program uses, on hand-picked edge cases (ties on the exact binary value, the
// switch between %g's two forms, widths and flags) and on many random values.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/runtime/runtime.h"

namespace {

// Sends one argument list through both printers and compares the returned count as well as the
// text. The values travel on as variadic arguments, so their types must fit the conversions
// exactly; hence the casts at the call sites. EXPECT rather than ASSERT lets a loop go on after a
// mismatch.
template <typename... Values> void expect_as_glibc(const char* format, Values... values)
{
    // Roomy enough that nothing is cut: the longest text here is %.20f of a value near -DBL_MAX,
    // with a sign, 309 digits, the point and 20 decimals, 331 characters.
    char ours[2048], theirs[2048];
    const int n_ours = rt_snprintf(ours, sizeof ours, format, values...);
    const int n_theirs = std::snprintf(theirs, sizeof theirs, format, values...);
    EXPECT_EQ(n_ours, n_theirs) << format;
    EXPECT_STREQ(ours, theirs) << format;
}

// Each entry must consume exactly one double, since the loops pass a single value.
const char* const double_formats[] = {"%f",    "%3.2f",  "%.9g",     "%g",    "%e",    "%.0f",
                                      "%.17g", "%10.4f", "%-12.3e|", "%+.3f", "%#.0f", "%.20f",
                                      "%G",    "%.3g",   "%08.2f",   "% f",   "%.0e"};

TEST(RuntimeFormat, EdgeCasesMatchGlibc)
{
    // 0.125 and 0.375 are exact in binary, so %3.2f meets true ties and rounds to even: 0.12 and
    // 0.38. With %g, 0.0001 stays fixed while 0.00001 becomes 1e-05, and 999999.5 rounds up to a
    // seventh digit, which turns it into 1e+06.
    const double values[] = {0.0,      -0.0,      0.125,     0.375,    2.5,       3.5,
                             0.5,      1.5,       1e22,      1e23,     5e-324,    DBL_MIN,
                             DBL_MAX,  0.0001,    0.00001,   999999.5, 9999995.0, 0.000123456,
                             123456.0, 1234567.0, 47.891,    99.995,   1.0 / 3.0, -7.25,
                             1e-300,   HUGE_VAL,  -HUGE_VAL, NAN,      -NAN,      18.2};
    for (const double v : values)
        for (const char* format : double_formats)
            expect_as_glibc(format, v);
}

TEST(RuntimeFormat, RandomDoublesMatchGlibc)
{
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 60000; ++i) {
        double v;
        const uint64_t bits = random();
        switch (i % 3) {
        case 0:
            std::memcpy(&v, &bits, sizeof v); // anything a double can hold
            break;
        case 1:
            // The cast comes before the subtraction because bits is unsigned and would wrap below
            // zero; the powers run from -20 to 19.
            v = unit(random) * std::pow(10.0, static_cast<int>(bits % 40) - 20);
            break;
        // Numerators from -1000000 to 1000000 over 1 to 2048; 1/8, for example, is a tie at two
        // decimals.
        default:
            // Few binary digits: exact ties at the printed precision are common.
            v = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) /
                static_cast<double>(1 << (bits % 12));
        }
        for (const char* format : double_formats)
            expect_as_glibc(format, v);
    }
}

TEST(RuntimeFormat, ReportLinesMatchGlibc)
{
    // Tick 0 is included on purpose of coverage: seconds is then 0 and the fps line divides by it,
    // so infinity gets printed too.
    for (int32_t ticks = 0; ticks < 20000; ++ticks) {
        const double seconds = static_cast<double>(ticks) * (1.0 / 18.2);
        expect_as_glibc("elapsed time   %f seconds\n", seconds);
        expect_as_glibc("average fps    %f\n", 12345.0 / seconds);
        expect_as_glibc("%3.2f%% of the faces are visible\n", ticks * 100.0 / 20011.0);
    }
}

TEST(RuntimeFormat, IntegersStringsAndCharactersMatchGlibc)
{
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads the values over all lengths; unshifted, nearly all would have
        // close to twenty digits.
        const uint64_t bits = random() >> (random() % 64);
        const int v = static_cast<int>(bits);
        expect_as_glibc("%i|%d|%u|%x|%X|%02X|%o|%5d|%-5d|%.3d|%+d|% d|%#x|%#o", v, v,
                        static_cast<unsigned>(v), static_cast<unsigned>(v),
                        static_cast<unsigned>(v), static_cast<unsigned>(v & 0xFF),
                        static_cast<unsigned>(v), v, v, v, v, v, static_cast<unsigned>(v),
                        static_cast<unsigned>(v));
        // The hh and h conversions get a whole int and must narrow it themselves: 300 prints as 44
        // with %hhd.
        expect_as_glibc("%lld|%llu|%lx|%zu|%hhd|%hu", static_cast<long long>(bits),
                        static_cast<unsigned long long>(bits), static_cast<unsigned long>(bits),
                        static_cast<size_t>(bits), v, v);
    }
    // The magnitude of INT_MIN does not fit in an int, so negating it in that type would overflow.
    expect_as_glibc("%i %i %d", INT_MIN, INT_MAX, 0);
    // Zero with precision 0 has no digits at all, leaving only the padding of the width.
    expect_as_glibc("%.0d|%.0x|%5.0d|", 0, 0u, 0);
    expect_as_glibc("%s|%10s|%-3s|%.2s|%c|%5c|%%|%-4c|", "ab", "cd", "e", "fgh", 'x', 'y', 'z');
    // Each * takes an int from the arguments ahead of the value, width before precision.
    expect_as_glibc("%*d|%-*d|%.*f|%*.*f", 6, 42, 6, 42, 3, 3.14159, 9, 2, 2.71828);
}

TEST(RuntimeFormat, EverySizeAtItsLimitsMatchesGlibc)
{
    // Each size reads its own type and cuts or extends it to 64 bits: the extremes of every
    // type, signed and unsigned, show a wrong width or a wrong extension.
    for (const long long v : {LLONG_MIN, LLONG_MIN + 1, -4294967296LL, -65537LL, -129LL, -1LL, 0LL,
                              127LL, 128LL, 255LL, 32768LL, 65535LL, 4294967295LL, LLONG_MAX}) {
        // Adds the value to failure messages, which otherwise name only the format.
        SCOPED_TRACE(v);
        const auto u = static_cast<unsigned long long>(v);
        expect_as_glibc("%lld|%lli|%llu|%llx|%llo", v, v, u, u, u);
        expect_as_glibc("%jd|%ju|%jX", static_cast<intmax_t>(v), static_cast<uintmax_t>(u),
                        static_cast<uintmax_t>(u));
        expect_as_glibc("%ld|%lu|%lx", static_cast<long>(v), static_cast<unsigned long>(u),
                        static_cast<unsigned long>(u));
        expect_as_glibc("%zd|%zu|%td|%tx", static_cast<ptrdiff_t>(v), static_cast<size_t>(u),
                        static_cast<ptrdiff_t>(v), static_cast<size_t>(u));
        // Keeps the low 32 bits: 4294967295 becomes -1 and -4294967296 becomes 0.
        const int i = static_cast<int>(v);
        const auto w = static_cast<unsigned>(u);
        expect_as_glibc("%d|%u|%hd|%hu|%hx|%hhd|%hhu|%hho|%+hhd|% hd", i, w, i, w, w, i, w, w, i,
                        i);
    }
}

TEST(RuntimeFormat, TruncatesLikeSnprintfAndReportsTheFullLength)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The full text, 12345-abc, has 9 characters; size 5 leaves room for four and the terminator.
    EXPECT_EQ(rt_snprintf(buffer, 5, "%d-%s", 12345, "abc"), 9);
    EXPECT_STREQ(buffer, "1234");
    // The first byte past the given size must keep its fill.
    EXPECT_EQ(buffer[5], 'x');
    // With size 0 nothing may be written, so a null buffer only measures: 1.500000 is 8
    // characters.
    EXPECT_EQ(rt_snprintf(nullptr, 0, "%f", 1.5), 8);
}

} // namespace
