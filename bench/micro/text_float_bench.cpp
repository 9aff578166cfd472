// Speed of text_to_float on the number texts model files hold (short fixed-point, nine and
// seventeen significant digits, subnormals, hexadecimal), beside the C library's strtof on the
// same texts. The texts are made once, before timing; the benchmark never asserts.
#include "object/text_float.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Makes 4096 texts by printing random values through pattern, which must take exactly one double.
// Kind 0 draws coordinates from -100 to 100, 1 normal floats, and any other value subnormals. The
// fixed seed gives both benchmarks the same texts for the same arguments.
std::vector<std::string> texts(const char* pattern, int kind)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    // These are bit patterns, not values: drawing them evenly spreads the floats over all
    // exponents. The sign bit stays clear, and zero, infinity and NaN lie outside both ranges.
    std::uniform_int_distribution<uint32_t> normal(0x00800000, 0x7f7fffff), subnormal(1, 0x7fffff);
    std::vector<std::string> result;
    for (int i = 0; i < 4096; ++i) {
        double value = coordinate(random);
        if (kind != 0) {
            const uint32_t bits = kind == 1 ? normal(random) : subnormal(random);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            value = static_cast<double>(f);
        }
        char text[64];
        std::snprintf(text, sizeof text, pattern, value);
        // The item as the loader hands it over: no sign, no 0x.
        const char* item = text[0] == '-' ? text + 1 : text;
        // "%a" prints 12.0 as 0x1.8p+3, which becomes 1.8p+3; a decimal such as 0.5 has no x and
        // stays whole.
        if (item[0] == '0' && item[1] == 'x')
            item += 2;
        result.push_back(item);
    }
    return result;
}

// With the 0x gone, only hex tells text_to_float how to read the digits, so it must be true
// exactly when pattern is "%a".
void convert_texts(benchmark::State& state, const char* pattern, int kind, bool hex)
{
    const std::vector<std::string> items = texts(pattern, kind);
    for (auto _ : state) {
        for (const std::string& item : items) {
            float value = 0.0f;
            text_to_float(item.data(), item.data() + item.size(), hex, value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

void strtof_texts(benchmark::State& state, const char* pattern, int kind, bool hex)
{
    std::vector<std::string> items = texts(pattern, kind);
    // Without the prefix strtof would read 1.8p+3 as decimal and stop at the p. It is put back
    // before timing starts.
    if (hex)
        for (std::string& item : items)
            item = "0x" + item;
    for (auto _ : state) {
        for (const std::string& item : items)
            benchmark::DoNotOptimize(std::strtof(item.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

BENCHMARK_CAPTURE(convert_texts, fixed_6, "%.6f", 0, false);
BENCHMARK_CAPTURE(convert_texts, normal_9g, "%.9g", 1, false);
BENCHMARK_CAPTURE(convert_texts, normal_17g, "%.17g", 1, false);
BENCHMARK_CAPTURE(convert_texts, subnormal_9g, "%.9g", 2, false);
BENCHMARK_CAPTURE(convert_texts, normal_hex, "%a", 1, true);
// Each strtof line repeats the arguments of its convert_texts namesake, so the two rates compare
// directly.
BENCHMARK_CAPTURE(strtof_texts, fixed_6, "%.6f", 0, false);
BENCHMARK_CAPTURE(strtof_texts, normal_9g, "%.9g", 1, false);
BENCHMARK_CAPTURE(strtof_texts, normal_17g, "%.17g", 1, false);
BENCHMARK_CAPTURE(strtof_texts, subnormal_9g, "%.9g", 2, false);
BENCHMARK_CAPTURE(strtof_texts, normal_hex, "%a", 1, true);

} // namespace
