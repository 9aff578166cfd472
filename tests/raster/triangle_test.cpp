// The triangle span filler's fill rule on the worked examples in every vertex order, and its
// behaviour for triangles that reach outside the buffer. Draws into a guarded back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/fixed.h"
#include "raster/guarded_buffer.h"
#include "raster/raster.h"
#include "support/reference_frame.h"

namespace {

struct Span {
    int32_t row, first, last;
};

ScreenPoint pixel(int32_t x, int32_t y)
{
    return ScreenPoint{fixed_from_int(x), fixed_from_int(y)};
}

// Compares the whole buffer with the spans (everything else must still be 0).
void expect_spans(const GuardedBuffer& buffer, const std::vector<Span>& spans, uint8_t colour,
                  const std::string& label)
{
    std::vector<uint8_t> expected(GuardedBuffer::pixels, 0);
    for (const Span& s : spans) {
        for (int32_t x = s.first; x <= s.last; ++x) {
            expected[static_cast<size_t>(s.row) * GuardedBuffer::width + x] = colour;
        }
    }
    int mismatches = 0;
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            const uint8_t want = expected[static_cast<size_t>(y) * GuardedBuffer::width + x];
            if (buffer.at(x, y) != want && ++mismatches <= 5) {
                ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") is "
                              << int(buffer.at(x, y)) << ", expected " << int(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << label;
    EXPECT_TRUE(buffer.guards_intact()) << label;
}

size_t pixel_count(const std::vector<Span>& spans)
{
    size_t n = 0;
    for (const Span& s : spans) {
        n += static_cast<size_t>(s.last - s.first + 1);
    }
    return n;
}

struct Example {
    const char* name;
    std::array<ScreenPoint, 3> points;
    std::vector<Span> spans;
    size_t pixels;
};

std::vector<Example> examples()
{
    std::vector<Example> list;
    {
        // Rows 11 to 20; the edges widen by one pixel per row on each side.
        Example e{"widening", {pixel(10, 10), pixel(20, 20), pixel(0, 20)}, {}, 120};
        for (int32_t k = 1; k <= 10; ++k) {
            e.spans.push_back(Span{10 + k, 10 - k, 10 + k});
        }
        list.push_back(e);
    }
    {
        // Flat top: the switch happens at once; row k covers 0 to 10 - k.
        Example e{"flat top", {pixel(0, 0), pixel(10, 0), pixel(0, 10)}, {}, 55};
        for (int32_t k = 1; k <= 10; ++k) {
            e.spans.push_back(Span{k, 0, 10 - k});
        }
        list.push_back(e);
    }
    list.push_back(Example{"one row", {pixel(5, 5), pixel(9, 5), pixel(1, 5)}, {}, 0});
    {
        // Middle vertex at (10, 5): rows 1 to 5 reach 2k; then the edge towards (2, 10)
        // steps -1.6 pixel per row, truncated, and the long edge's truncated step of 0.2 pixel
        // stays just short of column 2.
        Example e{"middle restart", {pixel(0, 0), pixel(10, 5), pixel(2, 10)}, {}, 59};
        for (int32_t k = 1; k <= 5; ++k) {
            e.spans.push_back(Span{k, 0, 2 * k});
        }
        const int32_t right_ends[] = {8, 6, 5, 3, 2};
        for (int32_t m = 1; m <= 5; ++m) {
            e.spans.push_back(Span{5 + m, 1, right_ends[m - 1]});
        }
        list.push_back(e);
    }
    return list;
}

TEST(FillTriangle, WorkedExamplesInEveryVertexOrder)
{
    GuardedBuffer buffer;
    for (const Example& e : examples()) {
        ASSERT_EQ(pixel_count(e.spans), e.pixels) << e.name;
        std::array<int, 3> order = {0, 1, 2};
        do {
            const ScreenPoint points[3] = {e.points[order[0]], e.points[order[1]],
                                           e.points[order[2]]};
            buffer.clear(0);
            fill_triangle(3, points, 77);
            expect_spans(buffer, e.spans, 77,
                         std::string(e.name) + " order " + std::to_string(order[0]) +
                             std::to_string(order[1]) + std::to_string(order[2]));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(FillTriangle, TopRowNeverFilledAndFractionsOfYIgnored)
{
    // The same whole-pixel rows with fractional y: the rows filled depend on the pixel rows
    // only, and columns come from the edge positions without any correction.
    GuardedBuffer buffer;
    const ScreenPoint points[3] = {{fixed_from_int(10), fixed_from_int(10) + fixed_half},
                                   {fixed_from_int(20), fixed_from_int(20) + 3},
                                   {fixed_from_int(0), fixed_from_int(20) + fixed_one - 1}};
    fill_triangle(3, points, 5);
    std::vector<Span> spans;
    for (int32_t k = 1; k <= 10; ++k) {
        spans.push_back(Span{10 + k, 10 - k, 10 + k});
    }
    expect_spans(buffer, spans, 5, "fractional y");
}

TEST(FillTriangle, CountIsNotRead)
{
    GuardedBuffer buffer;
    const ScreenPoint points[3] = {pixel(10, 10), pixel(20, 20), pixel(0, 20)};
    fill_triangle(-12345, points, 9);
    EXPECT_EQ(buffer.at(10, 20), 9);
    EXPECT_EQ(buffer.at(10, 10), 0);
}

// The fill rule is the same under whole-pixel shifts, so a triangle that reaches outside the
// buffer must give, inside it, exactly the pixels of the same triangle moved fully inside.
struct ClipCase {
    const char* name;
    std::array<ScreenPoint, 3> points; // reaches outside
    int32_t dx, dy;                    // a shift that brings it inside
};

TEST(FillTriangle, OutsidePartsAreCutWithoutChangingInsidePixels)
{
    const int32_t f = fixed_one;
    const ClipCase cases[] = {
        {"left", {pixel(-40, 30), pixel(60, 50), pixel(-10, 110)}, 100, 0},
        {"right", {pixel(300, 20), pixel(350, 90), pixel(250, 130)}, -100, 0},
        {"top", {pixel(50, -40), pixel(120, 30), pixel(10, 60)}, 0, 100},
        {"bottom", {pixel(50, 200), pixel(120, 260), pixel(10, 230)}, 0, -100},
        {"corner",
         {{{-20 * f + 1234, -30 * f + 77}, {90 * f, 15 * f}, {-5 * f, 80 * f + 999}}},
         60,
         60},
        {"top and bottom", {pixel(100, -10), pixel(140, 250), pixel(90, 245)}, 0, 0},
    };
    for (const ClipCase& c : cases) {
        GuardedBuffer outside;
        fill_triangle(3, c.points.data(), 200);
        ASSERT_TRUE(outside.guards_intact()) << c.name;
        std::vector<uint8_t> cut(outside.data(), outside.data() + GuardedBuffer::pixels);

        if (c.dx == 0 && c.dy == 0) {
            // Too tall to shift inside: its rows 0 and 239 must be filled, nothing beyond.
            EXPECT_NE(cut[static_cast<size_t>(0) * 320 + 100], 0) << c.name;
            EXPECT_NE(cut[static_cast<size_t>(239) * 320 + 100], 0) << c.name;
            continue;
        }
        GuardedBuffer inside;
        const ScreenPoint shifted[3] = {
            {c.points[0].x + c.dx * f, c.points[0].y + c.dy * f},
            {c.points[1].x + c.dx * f, c.points[1].y + c.dy * f},
            {c.points[2].x + c.dx * f, c.points[2].y + c.dy * f},
        };
        fill_triangle(3, shifted, 200);
        int filled = 0;
        for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
            for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
                const int32_t sx = x + c.dx, sy = y + c.dy;
                const bool in_both = sx >= 0 && sx < 320 && sy >= 0 && sy < 240;
                const uint8_t got = cut[static_cast<size_t>(y) * 320 + x];
                if (!in_both) {
                    // The triangle does not reach there: a span that wrapped would show.
                    ASSERT_EQ(got, 0) << c.name << " at (" << x << ", " << y << ")";
                    continue;
                }
                filled += got != 0;
                ASSERT_EQ(got, inside.at(sx, sy)) << c.name << " at (" << x << ", " << y << ")";
            }
        }
        EXPECT_GT(filled, 100) << c.name;
    }
}

TEST(FillTriangle, ExtremePointsWriteOnlyInsideTheBuffer)
{
    GuardedBuffer buffer;
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const std::array<ScreenPoint, 3> cases[] = {
        {{{lo, lo}, {hi, hi}, {lo, hi}}},
        {{{hi, lo}, {lo, hi}, {hi, hi}}},
        {{{0, lo}, {hi, 0}, {0, hi}}},
        {{{lo, 0}, {hi, 1}, {0, hi}}},
        {{{fixed_from_int(100), lo}, {fixed_from_int(101), hi}, {fixed_from_int(102), hi}}},
        {{{-1, -1}, {-1, fixed_from_int(300)}, {fixed_from_int(400), fixed_from_int(300)}}},
    };
    for (const auto& points : cases) {
        buffer.clear(0);
        fill_triangle(3, points.data(), 1);
        EXPECT_TRUE(buffer.guards_intact());
    }
    // A triangle covering the whole buffer fills every row below row 0 entirely.
    buffer.clear(0);
    const ScreenPoint cover[3] = {{lo, -fixed_one * 2}, {hi, -fixed_one * 2}, {0, hi}};
    fill_triangle(3, cover, 3);
    EXPECT_EQ(buffer.at(0, 0), 3);
    EXPECT_EQ(buffer.at(319, 0), 3);
    EXPECT_EQ(buffer.at(0, 239), 3);
    EXPECT_EQ(buffer.at(319, 239), 3);
    EXPECT_TRUE(buffer.guards_intact());
}

} // namespace

// Triangles inside the buffer take the 32-bit walk; the reference walks them in 64 bits. Every
// shape the walk distinguishes: long edges across the whole buffer (the largest steps and row
// counts), flat tops and bottoms, one-row and one-column triangles, points on the buffer's
// first and last columns and rows, and tiny random ones.
TEST(FillTriangle, InsideTheBufferSamePixelsAsTheReference)
{
    std::mt19937 engine(31);
    const int32_t right = (320 << 16) - 1;
    const int32_t bottom = (240 << 16) - 1;
    const auto any = [&engine](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(engine);
    };
    GuardedBuffer fast;
    std::vector<uint8_t> expected(GuardedBuffer::pixels);
    // Every byte of the background differs from its neighbours and from the fill colours' own
    // pattern, so a span that rewrites one byte beside it with anything but its old value shows.
    std::vector<uint8_t> background(GuardedBuffer::pixels);
    for (size_t i = 0; i < background.size(); ++i)
        background[i] = static_cast<uint8_t>(i * 7u + (i >> 8) * 3u);
    for (int trial = 0; trial < 20000; ++trial) {
        ScreenPoint p[3];
        const int kind = trial % 5;
        for (ScreenPoint& point : p) {
            if (kind == 0) { // anywhere
                point = ScreenPoint{any(0, right), any(0, bottom)};
            } else if (kind == 1) { // on the buffer's edges and corners
                point = ScreenPoint{any(0, 1) * right, any(0, 1) * bottom};
            } else if (kind == 2) { // tiny, a few pixels across
                point = ScreenPoint{any(150 << 16, 154 << 16), any(100 << 16, 103 << 16)};
            } else if (kind == 3) { // tall and thin
                point = ScreenPoint{any(0, 2 << 16), any(0, bottom)};
            } else { // wide and flat
                point = ScreenPoint{any(0, right), any(120 << 16, 121 << 16)};
            }
        }
        std::copy(background.begin(), background.end(), fast.data());
        fill_triangle(3, p, static_cast<uint8_t>(1 + trial % 255));
        std::copy(fast.data(), fast.data() + GuardedBuffer::pixels, expected.begin());
        std::copy(background.begin(), background.end(), fast.data());
        reference_fill_triangle(p, static_cast<uint8_t>(1 + trial % 255));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), fast.data()))
            << "trial " << trial << ": (" << p[0].x << ", " << p[0].y << ") (" << p[1].x << ", "
            << p[1].y << ") (" << p[2].x << ", " << p[2].y << ")";
    }
    EXPECT_TRUE(fast.guards_intact());
}
