// What the harnesses share: the fuzzer's bytes read as the values a harness needs, in order,
// with zeros once they run out, and the check that stops the run at a broken promise.
// It never allocates and never reads outside the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t used = 0;

    uint8_t byte() { return used < size ? data[used++] : 0; }
    // Raw bits: any float, not-a-number, infinities and subnormals included.
    float any_float()
    {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 8 | byte();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    int32_t any_int32()
    {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 8 | byte();
        return static_cast<int32_t>(bits);
    }
};

// A promise of the code under test that did not hold: the fuzzer records the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
