// 16.16 fixed point: a 32-bit integer whose upper 16 bits are the pixel and lower 16 bits the
// fraction. Screen positions leave the projection in it; the span fillers work in it alone.
#pragma once

#include <cstdint>

inline constexpr int fixed_shift = 16;
inline constexpr int32_t fixed_one = 1 << fixed_shift; // one pixel
inline constexpr int32_t fixed_half = fixed_one / 2;   // half a pixel, for rounding
inline constexpr int32_t fixed_fraction_mask = fixed_one - 1;

// The whole-pixel part. Arithmetic shift: -1 (just left of pixel 0) gives -1.
constexpr int32_t fixed_to_int(int32_t value)
{
    return value >> fixed_shift;
}
// The whole-pixel part as unsigned bits, as the span fillers take their columns.
constexpr uint32_t fixed_to_uint(int32_t value)
{
    return static_cast<uint32_t>(value) >> fixed_shift;
}
constexpr int32_t fixed_floor(int32_t value)
{
    return value & ~fixed_fraction_mask;
}
// Whole pixels to 16.16; the caller keeps value within ±32767.
constexpr int32_t fixed_from_int(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << fixed_shift);
}
