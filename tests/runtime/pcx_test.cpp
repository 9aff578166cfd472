// The PCX encoder of the DOS dumps: decoded again, every picture gives back its pixels and its
// palette widened as the PNG dumps widen it; runs stay inside a row, at most 63 long, and a
// single byte of C0h or more is always written as a run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/dos/pcx.h"

namespace {

struct Decoded {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

Decoded decode(const std::vector<uint8_t>& file)
{
    Decoded d;
    size_t at = 128;
    for (int row = 0; row < pcx_height; ++row) {
        int x = 0;
        while (x < pcx_width) {
            uint8_t value = file.at(at++);
            int count = 1;
            if (value >= 0xC0) {
                count = value & 0x3F;
                EXPECT_GE(count, 1);
                value = file.at(at++);
            }
            EXPECT_LE(x + count, pcx_width) << "a run crosses row " << row;
            d.pixels.insert(d.pixels.end(), static_cast<size_t>(count), value);
            x += count;
        }
    }
    EXPECT_EQ(file.at(at), 0x0C);
    d.palette.assign(file.begin() + static_cast<long>(at) + 1, file.end());
    return d;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& dac)
{
    std::vector<uint8_t> out(pcx_max_size);
    out.resize(pcx_encode(pixels.data(), dac.data(), out.data()));
    return out;
}

TEST(Pcx, HeaderDescribesThe320By200Screen)
{
    const std::vector<uint8_t> pixels(pcx_width * pcx_height, 7), dac(768, 0);
    const std::vector<uint8_t> file = encode(pixels, dac);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[8] | file[9] << 8, 319);
    EXPECT_EQ(file[10] | file[11] << 8, 199);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66] | file[67] << 8, 320);
    // One colour everywhere: five runs of 63 and one of 5 per row.
    EXPECT_EQ(file.size(), 128u + 200 * 6 * 2 + 1 + 768);
}

TEST(Pcx, PicturesComeBackExactly)
{
    std::mt19937 random(1);
    std::vector<uint8_t> dac(768);
    for (uint8_t& c : dac)
        c = static_cast<uint8_t>(random() & 0x3F);
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<uint8_t> pixels(pcx_width * pcx_height);
        for (size_t i = 0; i < pixels.size(); ++i) {
            switch (kind) {
            case 0: // noise, many single bytes of C0h and more
                pixels[i] = static_cast<uint8_t>(random());
                break;
            case 1: // long runs that cross row ends
                pixels[i] = static_cast<uint8_t>(i / 1000);
                break;
            case 2: // a shaded frame: spans of a grey over black
                pixels[i] =
                    (i % 320 > 100 && i % 320 < 260) ? static_cast<uint8_t>(190 + i / 6400) : 0;
                break;
            default:
                pixels[i] = 0xFF;
            }
        }
        SCOPED_TRACE(kind);
        const Decoded d = decode(encode(pixels, dac));
        EXPECT_EQ(d.pixels, pixels);
        ASSERT_EQ(d.palette.size(), 768u);
        for (int i = 0; i < 768; ++i)
            EXPECT_EQ(d.palette[i], (dac[i] << 2) | (dac[i] >> 4));
    }
}

} // namespace
