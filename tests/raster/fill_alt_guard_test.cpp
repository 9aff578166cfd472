// The alternative fill routines on random and hostile points: whatever they are given, every byte
// around back_buffer and around an edge table keeps its guard pattern. These tests check bounds
// only, never pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "raster/raster.h"

namespace {

constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();

// Coordinates that sit on or just past every boundary the routines meet: the buffer's columns
// and rows, the edge tables' 200 rows, the row where linear offsets pass 65536 (204), the 16.16
// range and the int32 range.
const std::vector<int32_t> hostile_values = {
    int_min, int_min + 1, -(1 << 30), -70000, -65536, -1000,   -1,          0,       1,
    100,     199,         200,        204,    239,    240,     255,         256,     319,
    320,     1000,        65535,      65536,  70000,  1 << 30, int_max - 1, int_max,
};

// The same in 16.16: whole-pixel boundaries times 65536, their neighbours, and the int32 ends.
const std::vector<int32_t> hostile_fixed_values = {
    int_min,
    int_min + 1,
    -65536 * 300,
    -65537,
    -65536,
    -1,
    0,
    1,
    199 * 65536,
    200 * 65536,
    204 * 65536 + 255,
    239 * 65536,
    239 * 65536 + 65535,
    240 * 65536,
    255 * 65536,
    256 * 65536,
    319 * 65536,
    319 * 65536 + 65535,
    320 * 65536,
    int_max - 1,
    int_max,
};

ScreenPoint pick(std::mt19937& random, const std::vector<int32_t>& values)
{
    std::uniform_int_distribution<size_t> index(0, values.size() - 1);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int32_t> any(int_min, int_max);
    std::uniform_int_distribution<int32_t> near(-400, 700);
    auto coordinate = [&]() {
        switch (kind(random)) {
        case 0:
            return any(random);
        case 1:
            return near(random);
        default:
            return values[index(random)];
        }
    };
    const int32_t x = coordinate();
    const int32_t y = coordinate();
    return {x, y};
}

enum class Routine { line, linear_int, linear_fixed, polygon };

struct Call {
    Routine routine;
    std::vector<ScreenPoint> points;
};

void run(const Call& call)
{
    const ScreenPoint* p = call.points.data();
    const auto count = static_cast<int32_t>(call.points.size());
    switch (call.routine) {
    case Routine::line:
        draw_line(p[0], p[1]);
        break;
    case Routine::linear_int:
        fill_triangle_linear_int(count, p, 3);
        break;
    case Routine::linear_fixed:
        fill_triangle_linear_fixed(count, p, 4);
        break;
    case Routine::polygon:
        fill_polygon_edge_tables(count, p, 5);
        break;
    }
}

std::string describe(const Call& call)
{
    const char* names[] = {"draw_line", "fill_triangle_linear_int", "fill_triangle_linear_fixed",
                           "fill_polygon_edge_tables"};
    std::string text = names[static_cast<int>(call.routine)];
    for (const ScreenPoint& p : call.points) {
        text += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    return text;
}

// Runs the calls in batches and checks the guards after each batch; a damaged batch is replayed
// one call at a time on fresh buffers to name the call that wrote outside.
void expect_guards_intact(const std::vector<Call>& calls)
{
    constexpr size_t batch = 500;
    for (size_t begin = 0; begin < calls.size(); begin += batch) {
        const size_t end = std::min(calls.size(), begin + batch);
        bool intact = true;
        {
            GuardedBuffer buffer;
            for (size_t i = begin; i < end; ++i) {
                run(calls[i]);
            }
            intact = buffer.guards_intact();
        }
        if (intact) {
            continue;
        }
        for (size_t i = begin; i < end; ++i) {
            GuardedBuffer buffer;
            run(calls[i]);
            std::ptrdiff_t offset = 0;
            if (buffer.find_damaged_guard(offset)) {
                FAIL() << describe(calls[i]) << " wrote at buffer offset " << offset;
            }
        }
        FAIL() << "calls " << begin << " to " << end - 1
               << " together wrote outside the buffer, none alone";
    }
}

TEST(FillAltGuard, TrianglesOnEveryCombinationOfExtremeCorners)
{
    // The corners of the int32 plane, of the 16.16 buffer and of the whole-pixel buffer, in every
    // order: both windings, flat tops and bottoms, and every choice of top vertex.
    const std::vector<ScreenPoint> corners = {
        {int_min, int_min},
        {int_max, int_min},
        {int_min, int_max},
        {int_max, int_max},
        {0, 0},
        {319, 239},
        {-1, 204},
        {320, 200},
        {0, 239 * 65536 + 65535},
        {320 * 65536, 0},
        {256 * 65536, 204 * 65536},
        {-65536, -65536},
    };
    std::vector<Call> calls;
    for (Routine routine : {Routine::linear_int, Routine::linear_fixed, Routine::polygon}) {
        for (const ScreenPoint& a : corners) {
            for (const ScreenPoint& b : corners) {
                for (const ScreenPoint& c : corners) {
                    calls.push_back({routine, {a, b, c}});
                }
            }
        }
    }
    expect_guards_intact(calls);
}

TEST(FillAltGuard, RandomAndHostileTriangles)
{
    std::mt19937 random(1995);
    std::vector<Call> calls;
    for (int n = 0; n < 30000; ++n) {
        Call whole{Routine::linear_int, {}};
        Call fixed{Routine::linear_fixed, {}};
        for (int i = 0; i < 3; ++i) {
            whole.points.push_back(pick(random, hostile_values));
            fixed.points.push_back(pick(random, hostile_fixed_values));
        }
        calls.push_back(whole);
        calls.push_back(fixed);
        calls.push_back({Routine::polygon, whole.points});
    }
    expect_guards_intact(calls);
}

TEST(FillAltGuard, RandomAndHostilePolygons)
{
    std::mt19937 random(1996);
    std::uniform_int_distribution<int> count(3, 9);
    std::vector<Call> calls;
    for (int n = 0; n < 20000; ++n) {
        Call call{Routine::polygon, {}};
        const int k = count(random);
        for (int i = 0; i < k; ++i) {
            call.points.push_back(pick(random, hostile_values));
        }
        calls.push_back(call);
    }
    expect_guards_intact(calls);
}

TEST(FillAltGuard, LinesBetweenHostilePoints)
{
    std::vector<ScreenPoint> points;
    for (int32_t x : {int_min, -70000, -1, 0, 319, 320, 65536, int_max}) {
        for (int32_t y : {int_min, -1, 0, 199, 200, 239, 240, int_max}) {
            points.push_back({x, y});
        }
    }
    std::vector<Call> calls;
    for (const ScreenPoint& a : points) {
        for (const ScreenPoint& b : points) {
            calls.push_back({Routine::line, {a, b}});
        }
    }
    std::mt19937 random(1997);
    for (int n = 0; n < 30000; ++n) {
        calls.push_back(
            {Routine::line, {pick(random, hostile_values), pick(random, hostile_values)}});
    }
    expect_guards_intact(calls);
}

TEST(FillAltGuard, EdgeScansWriteOnlyTableRows)
{
    // A 200-row table in the middle of guard entries.
    constexpr size_t guard = 4096;
    constexpr int32_t pattern = 0x5A5A5A5A;
    std::vector<int32_t> storage(guard + 200 + guard, pattern);
    int32_t* table = storage.data() + guard;
    auto guards_intact = [&]() {
        for (size_t i = 0; i < storage.size(); ++i) {
            if ((i < guard || i >= guard + 200) && storage[i] != pattern) {
                return false;
            }
        }
        return true;
    };
    std::mt19937 random(1998);
    for (int n = 0; n < 50000; ++n) {
        const ScreenPoint a = pick(random, hostile_values);
        const ScreenPoint b = pick(random, hostile_values);
        scan_edge_to_table(a.x, a.y, b.x, b.y, table);
        ASSERT_TRUE(guards_intact())
            << "edge (" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ")";
    }
}

} // namespace
