// dos_frame_check: compares RAD.EXE's PCX dumps with rad-headless's PNG dumps of the same run.
//   dos_frame_check PCX_DIR PNG_DIR   every Fnnnnnnn.PCX against frame-nnnnnn.png, same set
// Pixels and palette must be equal byte for byte; the first difference is printed. Exit status
// 0 when all match, 1 otherwise.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;

// Both readers return true only with 64000 pixels and 768 palette bytes in place, which lets
// same() index the two pictures without checking their sizes.
struct Picture {
    std::vector<uint8_t> pixels;  // width × height indices
    std::vector<uint8_t> palette; // 256 × RGB
};

// Decodes the whole file from memory. On false, why holds the reason and picture may be partly
// filled, so its contents count only after true.
bool read_pcx(const std::string& path, Picture& picture, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // 128 header bytes, then at the end a marker byte and 768 palette bytes. A file that cannot be
    // opened yields no bytes and is also turned away here.
    if (bytes.size() < 128 + 769) {
        why = "too short for a PCX with a palette";
        return false;
    }
    // Header words are little-endian: 0x3F 0x01 reads as 319.
    const auto word = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    // Bytes 8 to 11 hold the last column and row, not the size, hence 319 and 199. One plane of
    // 320 bytes per line means that rows carry no padding to skip.
    if (bytes[0] != 0x0A || bytes[1] != 5 || bytes[2] != 1 || bytes[3] != 8 || bytes[65] != 1 ||
        word(4) != 0 || word(6) != 0 || word(8) != width - 1 || word(10) != height - 1 ||
        word(66) != width) {
        why = "header is not that of an 8-bit 320 x 200 run-length PCX";
        return false;
    }
    picture.pixels.clear();
    size_t at = 128;
    const size_t palette_at = bytes.size() - 769;
    for (int row = 0; row < height; ++row) {
        int x = 0;
        while (x < width) {
            if (at >= palette_at) {
                why = "pixel data ends early";
                return false;
            }
            int count = 1;
            uint8_t value = bytes[at++];
            // With both top bits set, the low six bits are a repeat count for the next byte: 0xC5
            // 0x07 gives five pixels of 7. A pixel value of 0xC0 or more therefore needs a run
            // even when it stands alone.
            if (value >= 0xC0) {
                count = value & 0x3F;
                if (at >= palette_at) {
                    why = "run without a value";
                    return false;
                }
                value = bytes[at++];
            }
            // Each row must end exactly at column 320; this keeps the total at width × height.
            if (x + count > width) {
                why = "run crosses the end of row " + std::to_string(row);
                return false;
            }
            picture.pixels.insert(picture.pixels.end(), static_cast<size_t>(count), value);
            x += count;
        }
    }
    // Decoding must use up every byte before the marker, so stray data after the last row fails
    // too.
    if (at != palette_at || bytes[palette_at] != 0x0C) {
        why = "no palette marker right after the pixels";
        return false;
    }
    picture.palette.assign(bytes.begin() + static_cast<long>(palette_at) + 1, bytes.end());
    return true;
}

bool read_png(const std::string& path, Picture& picture, std::string& why)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = image.message;
        return false;
    }
    if (image.width != width || image.height != height ||
        (image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        // The read stops before png_image_finish_read, which would otherwise release what libpng
        // allocated.
        png_image_free(&image);
        why = "not a 320 x 200 palette PNG";
        return false;
    }
    // Asks for one index byte per pixel and three bytes per palette entry, the same layout
    // read_pcx produces. It must be set before the finishing call.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    picture.pixels.assign(width * height, 0);
    picture.palette.assign(256 * 3, 0);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, picture.palette.data())) {
        why = image.message;
        return false;
    }
    // A shorter palette would leave zeros from the assign above at the end, and these could pass
    // for real black entries.
    if (image.colormap_entries != 256) {
        why = "palette of " + std::to_string(image.colormap_entries) + " entries, not 256";
        return false;
    }
    return true;
}

// The palette is compared first, and a difference there ends the check before any pixel is looked
// at.
bool same(const std::string& pcx_path, const std::string& png_path)
{
    Picture dos, linux_frame;
    std::string why;
    if (!read_pcx(pcx_path, dos, why)) {
        std::printf("%s: %s\n", pcx_path.c_str(), why.c_str());
        return false;
    }
    if (!read_png(png_path, linux_frame, why)) {
        std::printf("%s: %s\n", png_path.c_str(), why.c_str());
        return false;
    }
    for (int i = 0; i < 256 * 3; ++i)
        if (dos.palette[i] != linux_frame.palette[i]) {
            std::printf("%s: palette entry %d component %d is %d, the PNG has %d\n",
                        pcx_path.c_str(), i / 3, i % 3, dos.palette[i], linux_frame.palette[i]);
            return false;
        }
    // first is a row-by-row index: 645 is reported as x 5, y 2.
    int differing = 0, first = -1;
    for (int i = 0; i < width * height; ++i)
        if (dos.pixels[i] != linux_frame.pixels[i]) {
            if (first < 0)
                first = i;
            ++differing;
        }
    if (differing != 0) {
        std::printf("%s: %d pixels differ from %s, first at x %d y %d (%d, the PNG has %d)\n",
                    pcx_path.c_str(), differing, png_path.c_str(), first % width, first / width,
                    dos.pixels[first], linux_frame.pixels[first]);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dos_frame_check PCX_DIR PNG_DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<long> pcx_frames, png_frames;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        const std::string name = entry.path().filename().string();
        long n = 0;
        char tail[8] = {};
        // F, seven digits, a dot and three characters make 12; the length test drops names with
        // fewer digits or a longer extension.
        if (std::sscanf(name.c_str(), "F%7ld.%3s", &n, tail) == 2 && name.size() == 12)
            pcx_frames.push_back(n);
    }
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        long n = 0;
        if (std::sscanf(entry.path().filename().c_str(), "frame-%6ld.png", &n) == 1)
            png_frames.push_back(n);
    }
    // Directory iteration has no set order, so the lists must be sorted before they can be
    // compared.
    std::sort(pcx_frames.begin(), pcx_frames.end());
    std::sort(png_frames.begin(), png_frames.end());
    // Two empty directories would compare equal, so an empty list counts as a failure.
    if (pcx_frames != png_frames || pcx_frames.empty()) {
        std::printf("%zu PCX dumps in %s, %zu PNG dumps in %s: not the same frames\n",
                    pcx_frames.size(), argv[1], png_frames.size(), argv[2]);
        return 1;
    }
    bool all = true;
    for (const long n : pcx_frames) {
        char pcx[32], png[32];
        std::snprintf(pcx, sizeof pcx, "F%07ld.PCX", n);
        std::snprintf(png, sizeof png, "frame-%06ld.png", n);
        // same() stands left of && so that it still runs, and prints its finding, after an earlier
        // frame has failed.
        all = same((fs::path(argv[1]) / pcx).string(), (fs::path(argv[2]) / png).string()) && all;
    }
    if (all)
        std::printf("%zu frames equal\n", pcx_frames.size());
    return all ? 0 : 1;
}
