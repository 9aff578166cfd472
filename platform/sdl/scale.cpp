// The window's own scaling: the 320 x 200 palette picture, widened through the colour table,
// into a window surface of 8, 16, 24 or 32 bits a pixel, nearest-neighbour with hard pixel
// edges and black around it. It reads only the picture and the table and writes only inside the
// surface it is given.
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int source_width = platform_screen_width;
constexpr int source_height = platform_screen_height;

uint8_t widen(uint8_t component)
{
    return static_cast<uint8_t>((component << 2) | (component >> 4));
}

// Output position `at` (from the picture's first pixel) of a picture `extent` pixels long
// shows source pixel floor((at + 1/2) × count / extent): the one under the output pixel's
// centre, so every source pixel gets floor or ceil of extent / count output pixels, exactly
// extent / count when that is whole.
int source_of(int64_t at, int64_t extent, int64_t count)
{
    return static_cast<int>((2 * at + 1) * count / (2 * extent));
}

// One output pixel of `Bytes` bytes, as SDL lays a pixel value out in memory.
template <int Bytes> void store(uint8_t* target, uint32_t value)
{
    if constexpr (Bytes == 1) {
        *target = static_cast<uint8_t>(value);
    } else if constexpr (Bytes == 2) {
        const auto pixel = static_cast<uint16_t>(value);
        std::memcpy(target, &pixel, 2);
    } else if constexpr (Bytes == 4) {
        std::memcpy(target, &value, 4);
    } else if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        target[0] = static_cast<uint8_t>(value);
        target[1] = static_cast<uint8_t>(value >> 8);
        target[2] = static_cast<uint8_t>(value >> 16);
    } else {
        target[0] = static_cast<uint8_t>(value >> 16);
        target[1] = static_cast<uint8_t>(value >> 8);
        target[2] = static_cast<uint8_t>(value);
    }
}

template <int Bytes> void fill(uint8_t* target, int count, uint32_t value)
{
    for (int i = 0; i < count; ++i)
        store<Bytes>(target + i * Bytes, value);
}

// The visible part of the picture along one axis: output positions [first, last) of a surface
// `size` long, for a picture placed at `start` and `extent` long (either may pass the edges).
struct Span {
    int first;
    int last;
};

Span visible(int start, int extent, int size)
{
    const int64_t first = start > 0 ? start : 0;
    const int64_t end = int64_t{start} + extent;
    const int64_t last = end < size ? end : size;
    if (extent <= 0 || size <= 0 || last <= first)
        return {0, 0};
    return {static_cast<int>(first), static_cast<int>(last)};
}

// Writes the output pixels that show source pixels inside part (every source pixel when part
// is null, and then the black around the picture too) and returns the output rectangle written.
template <int Bytes>
SDL_Rect scale(const uint8_t* picture, const uint32_t* mapped, uint32_t black, SDL_Surface* surface,
               const SDL_Rect& place, const SDL_Rect* part)
{
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const int width = surface->w;
    const int height = surface->h;
    const int pitch = surface->pitch;
    const Span columns = visible(place.x, place.w, width);
    const Span rows = visible(place.y, place.h, height);
    // The source column of every visible output column, worked out once per picture: the
    // conversion of a row is then one table read, one colour read and one store a pixel.
    static std::vector<uint16_t> column_source;
    column_source.resize(static_cast<size_t>(columns.last - columns.first));
    for (int x = columns.first; x < columns.last; ++x)
        column_source[static_cast<size_t>(x - columns.first)] =
            static_cast<uint16_t>(source_of(x - place.x, place.w, source_width));
    const auto source_column = [&](int x) {
        return static_cast<int>(column_source[static_cast<size_t>(x - columns.first)]);
    };
    // The output columns [left, right) and the source rows [top, bottom) to draw: the source
    // columns grow with the output columns, so the part's columns are one run of them.
    int left = columns.first;
    int right = columns.last;
    int top = 0;
    int bottom = source_height;
    if (part != nullptr) {
        while (left < right && source_column(left) < part->x)
            ++left;
        int end = left;
        while (end < right && source_column(end) < part->x + part->w)
            ++end;
        right = end;
        top = part->y;
        bottom = part->y + part->h;
    }
    SDL_Rect drawn = {0, 0, 0, 0};
    if (part == nullptr)
        drawn = {0, 0, width, height};
    const size_t run_bytes = static_cast<size_t>(right - left) * Bytes;
    int previous_source = -1;
    for (int y = 0; y < height; ++y) {
        uint8_t* target = pixels + static_cast<ptrdiff_t>(y) * pitch;
        const bool in_picture = left < right && y >= rows.first && y < rows.last;
        if (!in_picture) {
            if (part == nullptr)
                fill<Bytes>(target, width, black);
            continue;
        }
        const int source_row = source_of(y - place.y, place.h, source_height);
        if (source_row < top || source_row >= bottom)
            continue;
        if (drawn.h == 0)
            drawn = {left, y, right - left, 0};
        if (part != nullptr)
            drawn.h = y - drawn.y + 1;
        // Output rows showing the same source row are copies of the first of them, the row
        // just above (bars included when they are drawn too).
        if (source_row == previous_source) {
            if (part == nullptr)
                std::memcpy(target, target - pitch, static_cast<size_t>(width) * Bytes);
            else
                std::memcpy(target + left * Bytes, target - pitch + left * Bytes, run_bytes);
            continue;
        }
        previous_source = source_row;
        if (part == nullptr) {
            fill<Bytes>(target, left, black);
            fill<Bytes>(target + right * Bytes, width - right, black);
        }
        const uint8_t* source = picture + source_row * source_width;
        uint8_t* out = target + left * Bytes;
        for (int x = left; x < right; ++x, out += Bytes)
            store<Bytes>(out, mapped[source[source_column(x)]]);
    }
    return drawn;
}

bool scale_any(const uint8_t* picture, const uint8_t* colours, SDL_Surface* surface,
               const SDL_Rect& place, const SDL_Rect* part, SDL_Rect* drawn)
{
    if (surface == nullptr || surface->format == nullptr)
        return false;
    uint32_t mapped[256];
    sdl_map_colours(colours, surface->format, mapped);
    const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0)
        return false;
    bool done = surface->pixels != nullptr;
    SDL_Rect written = {0, 0, 0, 0};
    if (done) {
        switch (surface->format->BytesPerPixel) {
        case 1:
            written = scale<1>(picture, mapped, black, surface, place, part);
            break;
        case 2:
            written = scale<2>(picture, mapped, black, surface, place, part);
            break;
        case 3:
            written = scale<3>(picture, mapped, black, surface, place, part);
            break;
        case 4:
            written = scale<4>(picture, mapped, black, surface, place, part);
            break;
        default:
            done = false;
        }
    }
    if (locked)
        SDL_UnlockSurface(surface);
    if (drawn != nullptr)
        *drawn = written;
    return done;
}

} // namespace

void sdl_map_colours(const uint8_t* colours, const SDL_PixelFormat* format, uint32_t* mapped)
{
    for (int entry = 0; entry < 256; ++entry)
        mapped[entry] = SDL_MapRGB(format, widen(colours[entry * 3]), widen(colours[entry * 3 + 1]),
                                   widen(colours[entry * 3 + 2]));
}

bool sdl_scale_picture(const uint8_t* picture, const uint8_t* colours, SDL_Surface* surface,
                       const SDL_Rect& place)
{
    return scale_any(picture, colours, surface, place, nullptr, nullptr);
}

bool sdl_scale_picture_part(const uint8_t* picture, const uint8_t* colours, SDL_Surface* surface,
                            const SDL_Rect& place, const SDL_Rect& part, SDL_Rect& drawn)
{
    return scale_any(picture, colours, surface, place, &part, &drawn);
}

bool sdl_changed_part(const uint8_t* before, const uint8_t* after, SDL_Rect& part)
{
    int top = -1;
    int bottom = -1;
    int left = source_width;
    int right = -1;
    for (int row = 0; row < source_height; ++row) {
        const uint8_t* old_row = before + row * source_width;
        const uint8_t* new_row = after + row * source_width;
        if (std::memcmp(old_row, new_row, source_width) == 0)
            continue;
        if (top < 0)
            top = row;
        bottom = row;
        int first = 0;
        while (old_row[first] == new_row[first])
            ++first;
        int last = source_width - 1;
        while (old_row[last] == new_row[last])
            --last;
        left = first < left ? first : left;
        right = last > right ? last : right;
    }
    if (top < 0)
        return false;
    part = {left, top, right - left + 1, bottom - top + 1};
    return true;
}
