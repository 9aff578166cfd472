// Pixels of the alternative fill routines: the line drawer, the two linear fillers and the
// edge-table polygon filler, on the worked examples and against straightforward row-by-row
// models of the same rules. These tests only draw into their own guarded buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "raster/raster.h"

namespace {

constexpr uint8_t paint = 7;

struct Span {
    int32_t first = -1; // -1: the row is empty
    int32_t last = -1;
};

// The painted columns of one row; fails the test when they are not one unbroken span.
Span row_span(const GuardedBuffer& buffer, int32_t row, uint8_t colour = paint)
{
    Span span;
    for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
        if (buffer.at(x, row) != colour) {
            continue;
        }
        if (span.first < 0) {
            span.first = x;
        } else {
            EXPECT_EQ(span.last, x - 1) << "row " << row << " has a gap before column " << x;
        }
        span.last = x;
    }
    return span;
}

int32_t painted(const GuardedBuffer& buffer, uint8_t colour = paint)
{
    int32_t n = 0;
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            n += buffer.at(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

ScreenPoint fixed_point(ScreenPoint p)
{
    return {p.x * 65536, p.y * 65536};
}

using Filler = void (*)(int32_t, const ScreenPoint*, uint8_t);

// --- Edge-table polygon filler -------------------------------------------------------------------

TEST(EdgeTablePolygon, CounterClockwiseSquareFillsRowsBelowTopAndColumnsBeforeRight)
{
    GuardedBuffer buffer;
    const ScreenPoint square[] = {{10, 10}, {10, 20}, {20, 20}, {20, 10}};
    fill_polygon_edge_tables(4, square, paint);
    EXPECT_EQ(painted(buffer), 100);
    EXPECT_EQ(row_span(buffer, 10).first, -1);
    for (int32_t row = 11; row <= 20; ++row) {
        const Span span = row_span(buffer, row);
        EXPECT_EQ(span.first, 10) << "row " << row;
        EXPECT_EQ(span.last, 19) << "row " << row;
    }
    EXPECT_TRUE(buffer.guards_intact());
}

TEST(EdgeTablePolygon, ClockwiseSquareFillsNothing)
{
    GuardedBuffer buffer;
    const ScreenPoint square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    fill_polygon_edge_tables(4, square, paint);
    EXPECT_EQ(painted(buffer), 0);
}

TEST(EdgeTablePolygon, TriangleRowsAndSpans)
{
    GuardedBuffer buffer;
    const ScreenPoint triangle[] = {{10, 10}, {0, 20}, {20, 20}};
    fill_polygon_edge_tables(3, triangle, paint);
    EXPECT_EQ(row_span(buffer, 10).first, -1);
    EXPECT_EQ(row_span(buffer, 21).first, -1);
    for (int32_t row = 11; row <= 20; ++row) {
        EXPECT_GE(row_span(buffer, row).first, 0) << "row " << row;
    }
    EXPECT_EQ(row_span(buffer, 11).first, 9);
    EXPECT_EQ(row_span(buffer, 11).last, 10);
    EXPECT_EQ(row_span(buffer, 20).first, 1);
    EXPECT_EQ(row_span(buffer, 20).last, 18);
}

TEST(EdgeTablePolygon, DegeneratePolygonsFillNothing)
{
    GuardedBuffer buffer;
    const ScreenPoint flat[] = {{10, 10}, {50, 10}, {30, 10}};
    const ScreenPoint pair[] = {{10, 10}, {10, 50}};
    fill_polygon_edge_tables(3, flat, paint);
    fill_polygon_edge_tables(2, pair, paint);
    fill_polygon_edge_tables(-5, pair, paint);
    EXPECT_EQ(painted(buffer), 0);
}

TEST(EdgeTablePolygon, FillStopsAtTheLastTableRow)
{
    GuardedBuffer buffer;
    const ScreenPoint tall[] = {{100, 150}, {100, 230}, {120, 230}, {120, 150}};
    fill_polygon_edge_tables(4, tall, paint);
    EXPECT_EQ(row_span(buffer, 151).first, 100);
    EXPECT_EQ(row_span(buffer, 199).last, 119);
    for (int32_t row = 200; row < GuardedBuffer::height; ++row) {
        EXPECT_EQ(row_span(buffer, row).first, -1) << "row " << row;
    }
    EXPECT_EQ(painted(buffer), 49 * 20);
}

TEST(EdgeTablePolygon, SpansAreCutAtTheBufferEdges)
{
    GuardedBuffer buffer;
    const ScreenPoint wide[] = {{-100, 50}, {-100, 60}, {500, 60}, {500, 50}};
    fill_polygon_edge_tables(4, wide, paint);
    for (int32_t row = 51; row <= 60; ++row) {
        const Span span = row_span(buffer, row);
        EXPECT_EQ(span.first, 0) << "row " << row;
        EXPECT_EQ(span.last, 319) << "row " << row;
    }
    EXPECT_EQ(painted(buffer), 10 * 320);
    EXPECT_TRUE(buffer.guards_intact());
}

TEST(ScanEdgeToTable, RecordsRoundedColumnsBelowTheUpperEnd)
{
    std::vector<int32_t> table(200, -7);
    // Eleven rows of divisor for ten rows of edge: row 20 falls short of column 20.
    scan_edge_to_table(10, 10, 20, 20, table.data());
    EXPECT_EQ(table[10], -7);
    EXPECT_EQ(table[11], 11);
    EXPECT_EQ(table[20], 19);
    EXPECT_EQ(table[21], -7);
    // The lower end first gives the same rows.
    std::vector<int32_t> swapped(200, -7);
    scan_edge_to_table(20, 20, 10, 10, swapped.data());
    EXPECT_EQ(swapped, table);
}

TEST(ScanEdgeToTable, KeepsToRowsZeroTo199AndSkipsFlatEdges)
{
    struct Case {
        int32_t x1, y1, x2, y2;
        int32_t first_row, last_row; // rows written; first > last: none
    };
    const Case cases[] = {
        {5, 5, 300, 5, 1, 0},       {5, -50, 5, 10, 0, 10},
        {5, 190, 5, 400, 191, 199}, {5, -2000000000, 5, 2000000000, 0, 199},
        {5, 200, 5, 300, 1, 0},     {5, -300, 5, -1, 1, 0},
        {5, -1, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> table(200, -7);
        scan_edge_to_table(c.x1, c.y1, c.x2, c.y2, table.data());
        for (int32_t row = 0; row < 200; ++row) {
            const bool written = row >= c.first_row && row <= c.last_row;
            EXPECT_EQ(table[static_cast<size_t>(row)], written ? 5 : -7)
                << "edge (" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << "), row "
                << row;
        }
    }
}

// --- Linear triangle fillers ---------------------------------------------------------------------

struct LinearCase {
    std::string name;
    ScreenPoint points[3]; // whole pixels; the fixed filler gets them times 65536
    int32_t first_row, last_row;
    std::vector<std::pair<int32_t, Span>> spans; // rows checked exactly
    int32_t pixels;
};

const LinearCase linear_cases[] = {
    {"ordinary", {{10, 10}, {20, 20}, {0, 20}}, 10, 19, {{10, {9, 11}}, {19, {0, 20}}}, 120},
    {"ordinary other winding",
     {{10, 10}, {0, 20}, {20, 20}},
     10,
     19,
     {{10, {9, 11}}, {19, {0, 20}}},
     120},
    {"flat top", {{0, 0}, {10, 0}, {0, 10}}, 0, 9, {{0, {0, 10}}, {9, {0, 1}}}, 65},
    // The edge towards (10, 5) ends first; from row 5 on the edge to (2, 10) steps -1.6.
    {"switch at the middle vertex",
     {{0, 0}, {10, 5}, {2, 10}},
     0,
     9,
     {{0, {0, 2}}, {4, {0, 10}}, {5, {1, 8}}, {9, {1, 2}}},
     59},
    {"one row", {{5, 5}, {9, 5}, {1, 5}}, 0, -1, {}, 0},
};

void expect_linear_case(Filler filler, bool fixed, const LinearCase& c)
{
    SCOPED_TRACE(c.name + (fixed ? " (16.16)" : " (whole pixels)"));
    GuardedBuffer buffer;
    ScreenPoint points[3];
    for (int i = 0; i < 3; ++i) {
        points[i] = fixed ? fixed_point(c.points[i]) : c.points[i];
    }
    filler(3, points, paint);
    for (int32_t row = 0; row < GuardedBuffer::height; ++row) {
        const Span span = row_span(buffer, row);
        const bool inside = row >= c.first_row && row <= c.last_row;
        EXPECT_EQ(span.first >= 0, inside) << "row " << row;
    }
    for (const auto& [row, expected] : c.spans) {
        const Span span = row_span(buffer, row);
        EXPECT_EQ(span.first, expected.first) << "row " << row;
        EXPECT_EQ(span.last, expected.last) << "row " << row;
    }
    EXPECT_EQ(painted(buffer), c.pixels);
    EXPECT_TRUE(buffer.guards_intact());
}

TEST(LinearFillers, WorkedExamples)
{
    for (const LinearCase& c : linear_cases) {
        expect_linear_case(fill_triangle_linear_int, false, c);
        expect_linear_case(fill_triangle_linear_fixed, true, c);
    }
}

// The rule of the whole-pixel filler, run row by row exactly as written, one 64-bit accumulator
// per edge and no clipping; spans are recorded, not drawn.
std::vector<std::pair<int64_t, Span>> model_linear_int(const ScreenPoint* pts)
{
    int top = 0;
    if (pts[0].y > pts[1].y) {
        top = 1;
    }
    if (pts[top].y > pts[2].y) {
        top = 2;
    }
    const ScreenPoint t = pts[top], n = pts[(top + 1) % 3], p = pts[(top + 2) % 3];
    int64_t acc_n = (int64_t{t.x} + 320 * int64_t{t.y}) * 65536;
    int64_t acc_p = acc_n;
    bool flag = false;
    auto step = [&flag](int64_t dx, int64_t dy) {
        if (dy != 0) {
            return dx * 65536 / dy;
        }
        flag = true;
        return dx * 65536;
    };
    int64_t step_n = step(int64_t{n.x} - t.x, int64_t{n.y} - t.y);
    int64_t step_p = step(int64_t{p.x} - t.x, int64_t{p.y} - t.y);
    const int64_t brk = std::min(int64_t{n.y} - t.y, int64_t{p.y} - t.y);
    const int64_t total = std::max(int64_t{n.y} - t.y, int64_t{p.y} - t.y);
    std::vector<std::pair<int64_t, Span>> spans;
    for (int64_t i = 0; i < total; ++i) {
        acc_n += step_n;
        acc_p += step_p;
        const int64_t row = t.y + i;
        const int64_t a = (acc_n >> 16) - row * 320, b = (acc_p >> 16) - row * 320;
        spans.push_back(
            {row, {static_cast<int32_t>(std::min(a, b)), static_cast<int32_t>(std::max(a, b))}});
        if (i == brk - 1 || flag) {
            if (p.y == n.y) {
                break;
            }
            const int64_t s = (int64_t{p.x} - n.x) * 65536 / (int64_t{p.y} - n.y);
            (n.y <= p.y ? step_n : step_p) = s;
            flag = false;
        }
        acc_n += 320 * 65536;
        acc_p += 320 * 65536;
    }
    return spans;
}

// The same for the 16.16 filler: row counts from shifted differences, steps of the 16.16 x
// differences, and its own switch and stop conditions.
std::vector<std::pair<int64_t, Span>> model_linear_fixed(const ScreenPoint* pts)
{
    int top = 0;
    if (pts[0].y > pts[1].y) {
        top = 1;
    }
    if (pts[top].y > pts[2].y) {
        top = 2;
    }
    const ScreenPoint t = pts[top], n = pts[(top + 1) % 3], p = pts[(top + 2) % 3];
    const int64_t top_row = t.y >> 16;
    int64_t acc_n = 320 * top_row * 65536 + t.x;
    int64_t acc_p = acc_n;
    bool flag = false;
    auto step = [&flag](int64_t dx, int64_t count) {
        if (count != 0) {
            return dx / count;
        }
        flag = true;
        return dx;
    };
    const int64_t count_n = (int64_t{n.y} - t.y) >> 16, count_p = (int64_t{p.y} - t.y) >> 16;
    int64_t step_n = step(int64_t{n.x} - t.x, count_n);
    int64_t step_p = step(int64_t{p.x} - t.x, count_p);
    const int64_t brk = std::min(count_n, count_p), total = std::max(count_n, count_p);
    std::vector<std::pair<int64_t, Span>> spans;
    for (int64_t i = 0; i < total; ++i) {
        acc_n += step_n;
        acc_p += step_p;
        const int64_t row = top_row + i;
        const int64_t a = (acc_n >> 16) - row * 320, b = (acc_p >> 16) - row * 320;
        spans.push_back(
            {row, {static_cast<int32_t>(std::min(a, b)), static_cast<int32_t>(std::max(a, b))}});
        if (i == brk - 1 || flag) {
            const int64_t between = (int64_t{p.y} - n.y) >> 16;
            if (between == 0) {
                break;
            }
            (p.y > n.y ? step_n : step_p) = (int64_t{p.x} - n.x) / between;
            flag = false;
        }
        acc_n += 320 * 65536;
        acc_p += 320 * 65536;
    }
    return spans;
}

// Pixels the model's spans give once each is cut to its row and the buffer.
void draw_model(std::vector<uint8_t>& image, const std::vector<std::pair<int64_t, Span>>& spans)
{
    for (const auto& [row, span] : spans) {
        if (row < 0 || row >= GuardedBuffer::height) {
            continue;
        }
        for (int64_t x = std::max(span.first, 0); x <= std::min(span.last, 319); ++x) {
            image[static_cast<size_t>(row * 320 + x)] = paint;
        }
    }
}

TEST(LinearFillers, MatchTheRowByRowRuleOnRandomTriangles)
{
    // Points reach well beyond the buffer on every side, so rows above it are skipped by
    // computing the accumulators directly and rows of offset 65536 and more are reached. The
    // 16.16 filler gets fractional points.
    std::mt19937 random(6);
    std::uniform_int_distribution<int32_t> column(-200 * 65536, 520 * 65536);
    std::uniform_int_distribution<int32_t> row(-200 * 65536, 440 * 65536);
    std::uniform_int_distribution<int> small(0, 3);
    GuardedBuffer buffer;
    for (int n = 0; n < 3000; ++n) {
        ScreenPoint fixed[3];
        ScreenPoint whole[3];
        for (int i = 0; i < 3; ++i) {
            fixed[i] = {column(random), row(random)};
            // Every fourth triangle is small, so flat tops and shared rows come up too.
            if (small(random) == 0) {
                fixed[i] = {fixed[0].x + column(random) / 200, fixed[0].y + row(random) / 200};
            }
            whole[i] = {fixed[i].x >> 16, fixed[i].y >> 16};
        }
        for (bool is_fixed : {false, true}) {
            const ScreenPoint* points = is_fixed ? fixed : whole;
            std::vector<uint8_t> expected(GuardedBuffer::pixels, 0);
            draw_model(expected, is_fixed ? model_linear_fixed(points) : model_linear_int(points));
            buffer.clear(0);
            (is_fixed ? fill_triangle_linear_fixed : fill_triangle_linear_int)(3, points, paint);
            const std::vector<uint8_t> got(buffer.data(), buffer.data() + GuardedBuffer::pixels);
            ASSERT_EQ(got, expected)
                << (is_fixed ? "16.16" : "whole-pixel") << " triangle (" << points[0].x << ", "
                << points[0].y << ") (" << points[1].x << ", " << points[1].y << ") ("
                << points[2].x << ", " << points[2].y << ")";
        }
    }
    EXPECT_TRUE(buffer.guards_intact());
}

TEST(LinearFillers, OffsetsPast65536AreNotWrapped)
{
    // Column 300 of row 210 is offset 67500: a 32-bit accumulator would wrap it to the top rows.
    GuardedBuffer buffer;
    const ScreenPoint points[] = {{300, 210}, {310, 220}, {290, 220}};
    fill_triangle_linear_int(3, points, paint);
    EXPECT_EQ(row_span(buffer, 210).first, 299);
    EXPECT_EQ(row_span(buffer, 210).last, 301);
    EXPECT_EQ(row_span(buffer, 219).first, 290);
    EXPECT_EQ(row_span(buffer, 219).last, 310);
    EXPECT_EQ(painted(buffer), 120);
}

TEST(LinearFillers, ColumnJustLeftOfZeroStaysInItsRow)
{
    // The edge to (100, 3) truncates one 65536th short; the edge back to (0, 203) divides exactly,
    // so the last row's left end lands one unit left of column 0. It must not spill into the end
    // of the row above.
    GuardedBuffer buffer;
    const ScreenPoint points[] = {{0, 0}, {100, 3}, {0, 203}};
    fill_triangle_linear_int(3, points, paint);
    EXPECT_EQ(row_span(buffer, 202).first, 0);
    EXPECT_EQ(row_span(buffer, 202).last, 0);
    EXPECT_NE(buffer.at(319, 201), paint);
}

TEST(LinearFillers, FixedFillerShiftsTheYDifference)
{
    // next lies 1.5 rows below top, prev 2 rows: rows are counted from the differences (1 and 2),
    // and the two lower vertices sit within a row of each other, so the fill stops at the switch.
    GuardedBuffer buffer;
    const ScreenPoint points[] = {{50 * 65536, 10 * 65536 + 32768},
                                  {60 * 65536, 12 * 65536},
                                  {40 * 65536, 12 * 65536 + 32768}};
    fill_triangle_linear_fixed(3, points, paint);
    EXPECT_EQ(row_span(buffer, 10).first, 45);
    EXPECT_EQ(row_span(buffer, 10).last, 60);
    EXPECT_EQ(painted(buffer), 16);
}

// --- Line drawer ---------------------------------------------------------------------------------

TEST(DrawLine, HorizontalLineMarksBothEndsAndLandsOnTheLowerOne)
{
    GuardedBuffer buffer;
    EXPECT_EQ(draw_line({0, 0}, {10, 0}), 1);
    EXPECT_EQ(buffer.at(0, 0), 255);
    EXPECT_EQ(buffer.at(10, 0), 72);
    EXPECT_EQ(painted(buffer, 72), 1);
    EXPECT_EQ(painted(buffer, 255), 1);
}

TEST(DrawLine, OnePixelPerRowFromUpperToLowerColumn)
{
    struct Case {
        ScreenPoint a, b;
    };
    const Case cases[] = {
        {{5, 0}, {5, 9}},     {{5, 9}, {5, 0}},         {{0, 0}, {0, 239}}, {{319, 0}, {319, 239}},
        {{0, 10}, {319, 20}}, {{319, 10}, {0, 200}},    {{3, 4}, {13, 14}}, {{100, 50}, {40, 52}},
        {{0, 239}, {319, 0}}, {{160, 100}, {161, 101}},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer;
        const ScreenPoint upper = c.b.y < c.a.y ? c.b : c.a;
        const ScreenPoint lower = c.b.y < c.a.y ? c.a : c.b;
        SCOPED_TRACE("line (" + std::to_string(c.a.x) + ", " + std::to_string(c.a.y) + ") to (" +
                     std::to_string(c.b.x) + ", " + std::to_string(c.b.y) + ")");
        EXPECT_EQ(draw_line(c.a, c.b), 1);
        EXPECT_EQ(buffer.at(upper.x, upper.y), 72);
        EXPECT_EQ(buffer.at(lower.x, lower.y), 72);
        const int32_t rows = lower.y - upper.y;
        for (int32_t y = upper.y; y <= lower.y; ++y) {
            const Span span = row_span(buffer, y, 72);
            ASSERT_EQ(span.first, span.last) << "row " << y;
            // The nearest column to the straight line between the two end pixels.
            const double exact =
                upper.x + static_cast<double>(lower.x - upper.x) * (y - upper.y) / rows;
            EXPECT_LE(std::abs(span.first - exact), 0.51) << "row " << y;
        }
        EXPECT_EQ(painted(buffer, 72), rows + 1);
        EXPECT_TRUE(buffer.guards_intact());
    }
}

TEST(DrawLine, ClippedLinesWriteOnlyTheirRowsInsideAndReportAMissedEnd)
{
    GuardedBuffer buffer;
    // Lower end below the buffer: the loop's last pixel is not the lower end.
    EXPECT_EQ(draw_line({50, 200}, {50, 300}), 0);
    EXPECT_EQ(painted(buffer, 72), 40);
    EXPECT_EQ(row_span(buffer, 239, 72).first, 50);
    buffer.clear(0);
    // Upper end far above: rows from 0 on, still on the straight line to the lower end.
    EXPECT_EQ(draw_line({100, -1000}, {100, 20}), 1);
    EXPECT_EQ(painted(buffer, 72), 21);
    EXPECT_EQ(row_span(buffer, 0, 72).first, 100);
    buffer.clear(0);
    // Lower end right of the buffer: its row's pixel is dropped.
    EXPECT_EQ(draw_line({310, 0}, {330, 20}), 0);
    EXPECT_EQ(painted(buffer, 72), 10);
    EXPECT_TRUE(buffer.guards_intact());
}

} // namespace
