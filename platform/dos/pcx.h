// The DOS build's screenshot: an 8-bit ZSoft PCX (version 5, run-length encoded) of a 320 × 200
// screen with its 256-entry palette, the 6-bit DAC values widened to 8 bits as the headless
// PNG dumps widen them. It only encodes; the caller writes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int pcx_width = 320;
inline constexpr int pcx_height = 200;
// Header, at most two bytes per pixel, the palette marker and the palette.
inline constexpr size_t pcx_max_size = 128 + pcx_width * pcx_height * 2 + 1 + 768;

// pixels: pcx_height rows of pcx_width palette indices; dac: 256 × (red, green, blue), 6 bits
// each. Returns the number of bytes written to out (at most pcx_max_size).
size_t pcx_encode(const uint8_t* pixels, const uint8_t* dac, uint8_t* out);
