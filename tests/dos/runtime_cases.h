// The cases DOSTEST.EXE prints on DOS and dostest_expect prints on Linux, so the two outputs can
// be compared line by line: numbers in every format the program uses (glibc's printf on Linux,
// the runtime's on DOS) and sin, cos and atan2 of the arguments the program forms and of
// arguments across the whole double range (the runtime's code on both: the x87 at 53 bits
// against SSE2).
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>

template <typename Print> void runtime_print_formats(Print print)
{
    const double values[] = {
        0.0,      -0.0,  0.1,        0.5,    1.5,      2.5,        47.891,
        99.995,   1e-7,  123456.789, 1e22,   1e23,     5e-324,     DBL_MAX,
        -DBL_MIN, 0.3,   2.0 / 3.0,  1e300,  100.0,    18.2,       0.0549,
        9.5,      -7.25, 0.045,      1.0e-5, 123.4567, 1e15 + 0.5, 4503599627370497.0};
    for (const double v : values)
        print("%f|%3.2f|%.9g|%g|%e|%.0f|%.17g|%10.4f|%-12.3e|%+.3f\n", v, v, v, v, v, v, v, v, v,
              v);
    const double zero = 0.0;
    print("%f %f %f\n", 1.0 / zero, -1.0 / zero, zero / zero);
    // What the report prints: elapsed times and rates of tick counts, shares of faces.
    for (int32_t ticks = 1; ticks < 4000; ticks += 37) {
        const double seconds = static_cast<double>(ticks) * (1.0 / 18.2);
        print("%f seconds %f fps %3.2f%%\n", seconds, 1000.0 / seconds,
              static_cast<double>(ticks) * 100.0 / 4001.0);
    }
    const int32_t ints[] = {0, 1, -1, 42, INT32_MAX, INT32_MIN, 3809, 65535};
    for (const int32_t i : ints)
        print("%i|%d|%u|%x|%02X|%5d|%-5d|%.3d\n", i, i, static_cast<unsigned>(i),
              static_cast<unsigned>(i), static_cast<unsigned>(i & 0xFF), i, i, i);
    const int64_t longs[] = {0, -1, INT64_MAX, INT64_MIN, 1234567890123LL};
    for (const int64_t l : longs)
        print("%lld|%llu\n", static_cast<long long>(l), static_cast<unsigned long long>(l));
    print("%s|%10s|%-3s|%.2s|%c%c\n", "ab", "cd", "e", "fgh", 'x', 'y');
}

template <typename Print, typename Sin, typename Cos, typename Atan2>
void runtime_print_math(Print print, Sin sine, Cos cosine, Atan2 arc_tangent)
{
    // The automatic spin accumulating in float as the frame loop forms it, negated as the
    // rotation receives it.
    float z = 0.0f, y = 0.0f, x = 0.0f;
    for (int frame = 0; frame < 3000; ++frame) {
        z = static_cast<float>(static_cast<double>(z) + static_cast<double>(0.003f));
        y = static_cast<float>(static_cast<double>(y) + static_cast<double>(-0.005f));
        x = static_cast<float>(static_cast<double>(x) + static_cast<double>(0.007f));
        if (frame % 3 != 0)
            continue;
        const float angles[] = {z, y, x};
        for (const float a : angles) {
            const double d = -static_cast<double>(a);
            print("%.17g %.17g\n", sine(d), cosine(d));
        }
    }
    // Key steps and drags.
    float k = 0.0f;
    for (int i = 0; i < 200; ++i) {
        k = static_cast<float>(static_cast<double>(k) + static_cast<double>(0.1f));
        const float drag = static_cast<float>(static_cast<double>(k) + (i - 100) * 3 * 0.01);
        print("%.17g %.17g %.17g %.17g\n", sine(static_cast<double>(k)),
              cosine(static_cast<double>(k)), sine(static_cast<double>(drag)),
              cosine(static_cast<double>(drag)));
    }
    // Past 2^28, where the reduction multiplies by a stretch of 2/pi that depends on the
    // exponent: for every binary exponent up to the largest, its power of two and a
    // pseudo-random significand of either sign; then the double nearest to a multiple of pi/2.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint64_t exponent = 1023 + 28; exponent <= 2046; ++exponent) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const uint64_t patterns[] = {exponent << 52, exponent << 52 | state >> 12,
                                     uint64_t{1} << 63 | exponent << 52 |
                                         (state & 0xFFFFFFFFFFFFFu)};
        for (const uint64_t bits : patterns) {
            double v;
            __builtin_memcpy(&v, &bits, sizeof v);
            print("%.17g %.17g\n", sine(v), cosine(v));
        }
    }
    // 6381956970095103 × 2^797.
    const uint64_t nearest_bits = uint64_t{1023 + 849} << 52 | 0x6AC5B262CA1FFu;
    double nearest;
    __builtin_memcpy(&nearest, &nearest_bits, sizeof nearest);
    print("%.17g %.17g %.17g\n", nearest, sine(nearest), cosine(nearest));
    // The frustum's angles for focal lengths the 3 and 4 keys reach.
    for (int step = -40; step <= 200; ++step) {
        const double focal = 256.0 + 10.0 * step;
        print("%.17g %.17g\n", arc_tangent(160.0, focal), arc_tangent(100.0, focal));
    }
}
