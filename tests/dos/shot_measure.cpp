// dos_shot_measure: what the window test reads from a DOSBox screenshot (PNG): the number of lit
// pixels and where the light comes from, as the brightness-weighted mean column of the lit
// pixels minus their plain mean column (positive: the right side is brighter).
//   dos_shot_measure SHOT.png   prints "lit N balance B"
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dos_shot_measure SHOT.png\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
        return 1;
    }
    long lit = 0;
    double column_sum = 0.0, weighted_sum = 0.0, weight = 0.0;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) {
            const unsigned value = pixels[y * image.width + x];
            if (value == 0)
                continue;
            ++lit;
            column_sum += x;
            weighted_sum += static_cast<double>(x) * value;
            weight += value;
        }
    const double balance = lit == 0 ? 0.0 : weighted_sum / weight - column_sum / lit;
    std::printf("lit %ld balance %.3f\n", lit, balance);
    return 0;
}
