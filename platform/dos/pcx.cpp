// The PCX encoder: header, each row's runs (never across rows, at most 63 long, any byte of
// C0h or above always as a run), then 0Ch and the palette. No host service.
#include "platform/dos/pcx.h"

namespace {

void put_word(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

size_t pcx_encode(const uint8_t* pixels, const uint8_t* dac, uint8_t* out)
{
    for (int i = 0; i < 128; ++i)
        out[i] = 0;
    out[0] = 0x0A; // ZSoft
    out[1] = 5;    // version with a 256-colour palette
    out[2] = 1;    // run-length encoding
    out[3] = 8;    // bits per pixel in the one plane
    put_word(out + 8, pcx_width - 1);
    put_word(out + 10, pcx_height - 1);
    put_word(out + 12, pcx_width); // resolution: the screen's own
    put_word(out + 14, pcx_height);
    out[65] = 1; // planes
    put_word(out + 66, pcx_width);
    put_word(out + 68, 1); // colour palette
    put_word(out + 70, pcx_width);
    put_word(out + 72, pcx_height);
    size_t n = 128;
    for (int row = 0; row < pcx_height; ++row) {
        const uint8_t* line = pixels + row * pcx_width;
        int x = 0;
        while (x < pcx_width) {
            const uint8_t value = line[x];
            int run = 1;
            while (x + run < pcx_width && run < 63 && line[x + run] == value)
                ++run;
            if (run > 1 || value >= 0xC0)
                out[n++] = static_cast<uint8_t>(0xC0 | run);
            out[n++] = value;
            x += run;
        }
    }
    out[n++] = 0x0C;
    for (int i = 0; i < 768; ++i) {
        const uint8_t c = dac[i] & 0x3F;
        out[n++] = static_cast<uint8_t>((c << 2) | (c >> 4));
    }
    return n;
}
