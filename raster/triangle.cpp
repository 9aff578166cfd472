// The triangle span filler: walks the two side edges of a 16.16 triangle row by row from its
// top vertex and fills each row between them in one colour. It writes back_buffer alone and
// never a byte outside it, whatever points it is given.
#include <cstring>

#include "display/display.h"
#include "raster/fixed.h"
#include "raster/raster.h"

namespace {

// Edge walking runs in 64 bits: for points inside the buffer every value equals its 32-bit
// counterpart (no difference or product there leaves the int32 range), so the pixels are the
// defined ones; for points far outside nothing can overflow.
struct Edge {
    int64_t position; // 16.16 column
    int64_t step;     // 16.16 columns per row
};

// Columns are the whole-pixel part of an edge position. Inside the buffer positions are never
// negative and this equals the unsigned shift the fill rule names; outside, it is the floor,
// and the span is then cut to the buffer's columns.
int64_t edge_column(const Edge& edge)
{
    return edge.position >> fixed_shift;
}

// Fills rows first_k..last_k counted from the top vertex's row, taking the two edges as they
// stand at row first_k; row is the first of them, already inside the buffer.
void fill_rows(uint8_t* row, int64_t first_k, int64_t last_k, Edge a, Edge b, uint8_t colour)
{
    constexpr int64_t last_column = back_buffer_row_bytes - 1;
    for (int64_t k = first_k; k <= last_k; ++k) {
        int64_t left = edge_column(a);
        int64_t right = edge_column(b);
        if (left > right) {
            const int64_t swap = left;
            left = right;
            right = swap;
        }
        // Both ends are filled. Cutting the span to 0..319 leaves spans inside untouched.
        if (left < 0) {
            left = 0;
        }
        if (right > last_column) {
            right = last_column;
        }
        if (left <= right) {
            std::memset(row + left, colour, static_cast<size_t>(right - left + 1));
            if (raster_span_observer != nullptr)
                raster_span_observer(row + left, static_cast<int32_t>(right - left + 1), colour);
        }
        a.position += a.step;
        b.position += b.step;
        if (k < last_k) {
            row += back_buffer_row_bytes;
        }
    }
}

// The start of a row that the caller has already found inside the buffer.
uint8_t* buffer_row(int64_t row)
{
    return back_buffer + static_cast<size_t>(row) * back_buffer_row_bytes;
}

int64_t row_of(const ScreenPoint& p)
{
    return fixed_to_int(p.y);
}

// Position of an edge that started at start_x with the given step, after k steps.
Edge edge_after(int64_t start_x, int64_t step, int64_t k)
{
    return Edge{start_x + k * step, step};
}

// Row counts inside the buffer stay below this.
constexpr int32_t inside_rows = 256;

// Every point inside the buffer: columns 0 to 319 and rows 0 to screen_height - 1 (and below
// inside_rows).
bool inside_buffer(const ScreenPoint* points)
{
    const uint32_t width = static_cast<uint32_t>(fixed_from_int(back_buffer_row_bytes));
    const int32_t rows = screen_height < inside_rows ? screen_height : inside_rows;
    const uint32_t height = rows > 0 ? static_cast<uint32_t>(fixed_from_int(rows)) : 0;
    for (int k = 0; k < 3; ++k) {
        if (static_cast<uint32_t>(points[k].x) >= width ||
            static_cast<uint32_t>(points[k].y) >= height)
            return false;
    }
    return true;
}

// span_masks[n]: n bytes of 0xFF, then zeros, as eight bytes in memory order.
struct SpanMasks {
    uint8_t bytes[9][8];
};

constexpr SpanMasks make_span_masks()
{
    SpanMasks table{};
    for (int n = 0; n <= 8; ++n)
        for (int k = 0; k < n; ++k)
            table.bytes[n][k] = 0xFF;
    return table;
}

constexpr SpanMasks span_masks = make_span_masks();

template <bool observed> inline void fill_span(uint8_t* row, int32_t a, int32_t b, uint8_t colour)
{
    const uint32_t column_a = fixed_to_uint(a);
    const uint32_t column_b = fixed_to_uint(b);
    const uint32_t left = column_a < column_b ? column_a : column_b;
    const uint32_t right = column_a < column_b ? column_b : column_a;
    const uint32_t length = right - left + 1;
    if (length <= 8 && left <= back_buffer_row_bytes - 8) {
        // Most spans of a detailed model are this short; one word written back whole, with the
        // bytes past the span as they were, spares a branch on the length. The word stays
        // inside the row, and the mask's bytes lie in memory order on any byte order.
        uint64_t word;
        uint64_t mask;
        std::memcpy(&word, row + left, 8);
        std::memcpy(&mask, span_masks.bytes[length], 8);
        const uint64_t pattern = 0x0101010101010101ull * colour;
        word = (word & ~mask) | (pattern & mask);
        std::memcpy(row + left, &word, 8);
    } else {
        raster_fill_span(row + left, length, colour);
    }
    if constexpr (observed)
        raster_span_observer(row + left, static_cast<int32_t>(right - left + 1), colour);
}

// trunc(n / r) for |n| < 2^25 and 1 <= r < inside_rows, by one multiplication: with
// m = floor(2^33 / r) + 1 = (2^33 + e) / r, 1 <= e <= r, and n = q·r + s, 0 <= s < r,
// n·m / 2^33 = q + (s + n·e / 2^33) / r, and n·e < 2^25 · 256 = 2^33 keeps the fraction below
// 1, so the floor is q. Buffer coordinates differ by less than 320 · 2^16 < 2^25.
struct RowReciprocals {
    uint64_t m[inside_rows];
};

constexpr RowReciprocals make_row_reciprocals()
{
    RowReciprocals table{};
    // m[0] stays 0: a division by no rows gives 0, for an edge that is never walked.
    for (int32_t r = 1; r < inside_rows; ++r)
        table.m[r] = (uint64_t{1} << 33) / static_cast<uint64_t>(r) + 1;
    return table;
}

constexpr RowReciprocals row_reciprocals = make_row_reciprocals();

inline int32_t divide_rows(int32_t n, int32_t r)
{
    // The sign as a mask (all ones for a negative n) takes the magnitude and gives the sign
    // back with two's complement identities, without a branch on the edge's direction.
    const uint32_t sign = static_cast<uint32_t>(n < 0) * 0xFFFFFFFFu;
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t q =
        static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * row_reciprocals.m[r]) >> 33);
    return static_cast<int32_t>((q ^ sign) - sign);
}

// The triangle of a buffer whose points all lie inside it, in 32 bits. Every difference of
// two coordinates is below 2^25 in size, so each division and each edge position equals its
// 64-bit counterpart in the general routine below; an edge's position always lies between its
// two end columns, and the rows run from row(top) + 1 to row(bottom), so no span needs cutting.
template <bool observed> void fill_triangle_inside(const ScreenPoint* points, uint8_t colour)
{
    // Which vertex is on top, and on which side the middle one lies, changes at random from one
    // small triangle to the next, so both are picked by selects on values, not by branches.
    // The top vertex: on equal y the lower index wins.
    const int32_t y0 = points[0].y;
    const int32_t y1 = points[1].y;
    const int32_t y2 = points[2].y;
    const int first = static_cast<int>(y0 > y1);
    const int32_t first_y = y0 > y1 ? y1 : y0;
    const int top = first + static_cast<int>(first_y > y2) * (2 - first);
    constexpr int next_of[3] = {1, 2, 0};
    constexpr int prev_of[3] = {2, 0, 1};
    const ScreenPoint t = points[top];
    const ScreenPoint next = points[next_of[top]];
    const ScreenPoint prev = points[prev_of[top]];

    const int32_t top_row = fixed_to_int(t.y);
    const int32_t rows_prev = fixed_to_int(prev.y) - top_row;
    const int32_t rows_next = fixed_to_int(next.y) - top_row;
    const bool middle_is_next = rows_next <= rows_prev;
    const int32_t break_k = middle_is_next ? rows_next : rows_prev;
    const int32_t total = middle_is_next ? rows_prev : rows_next;
    if (total == 0)
        return;
    const int32_t middle_x = middle_is_next ? next.x : prev.x;
    const int32_t bottom_x = middle_is_next ? prev.x : next.x;
    // total > 0, so the long edge's row count is at least 1. The short one's may be 0 or 1:
    // for 1 the division is exact (m[1] = 2^33 + 1), and for 0 its step is never used, as
    // the edge below the middle vertex takes over at the first row.
    const int32_t step_long = divide_rows(bottom_x - t.x, total);
    const int32_t step_short = divide_rows(middle_x - t.x, break_k);

    // The edge from the middle vertex to the bottom one; rest is 0 when the two lower vertices
    // share a row, and then this edge is never reached (divide_rows gives 0 for it).
    const int32_t rest = total - break_k;
    const int32_t step_rest = divide_rows(bottom_x - middle_x, rest);

    // One loop over the rows: the short edge is replaced by the lower one below the middle
    // vertex's row, exactly where the two-part walk restarts it.
    uint8_t* row = back_buffer + static_cast<size_t>(top_row) * back_buffer_row_bytes;
    int32_t a = t.x + step_short;
    int32_t b = t.x + step_long;
    int32_t step_a = step_short;
    for (int32_t k = 1; k <= total; ++k) {
        if (k == break_k + 1) {
            a = middle_x + step_rest;
            step_a = step_rest;
        }
        row += back_buffer_row_bytes;
        fill_span<observed>(row, a, b, colour);
        a += step_a;
        b += step_long;
    }
}

} // namespace

RasterSpanObserver raster_span_observer;

void fill_triangle(int32_t /*count*/, const ScreenPoint* points, uint8_t colour)
{
    if (inside_buffer(points)) {
        if (raster_span_observer != nullptr)
            fill_triangle_inside<true>(points, colour);
        else
            fill_triangle_inside<false>(points, colour);
        return;
    }
    // The top vertex: on equal y the lower index wins.
    int top = 0;
    if (points[0].y > points[1].y) {
        top = 1;
    }
    if (points[top].y > points[2].y) {
        top = 2;
    }
    const ScreenPoint& t = points[top];
    const ScreenPoint& next = points[(top + 1) % 3];
    const ScreenPoint& prev = points[(top + 2) % 3];

    const int64_t rows_prev = row_of(prev) - row_of(t);
    const int64_t rows_next = row_of(next) - row_of(t);
    const bool middle_is_next = rows_next <= rows_prev;
    const ScreenPoint& middle = middle_is_next ? next : prev;
    const ScreenPoint& bottom = middle_is_next ? prev : next;
    const int64_t break_k = middle_is_next ? rows_next : rows_prev;
    const int64_t total = middle_is_next ? rows_prev : rows_next;

    const int64_t top_x = t.x;
    const int64_t step_prev =
        (static_cast<int64_t>(prev.x) - top_x) / (rows_prev > 1 ? rows_prev : 1);
    const int64_t step_next =
        (static_cast<int64_t>(next.x) - top_x) / (rows_next > 1 ? rows_next : 1);
    // The edge that ends at the middle vertex and the one that runs on to the bottom.
    const int64_t step_short = middle_is_next ? step_next : step_prev;
    const int64_t step_long = middle_is_next ? step_prev : step_next;

    // Row k below the top row (k = 1..total) is filled; the top row itself never is. Only the
    // rows inside the buffer are walked: an edge's position after k steps is start + k * step,
    // exactly what k additions give, so skipping the rows above the buffer changes no pixel.
    const int64_t top_row = row_of(t);
    const int64_t height = screen_height;
    int64_t first_k = top_row < 0 ? -top_row : 0;
    if (first_k < 1) {
        first_k = 1;
    }
    int64_t last_k = height - 1 - top_row;
    if (last_k > total) {
        last_k = total;
    }
    if (first_k > last_k) {
        return;
    }
    // Rows down to the middle vertex's row.
    const int64_t upper_last = last_k < break_k ? last_k : break_k;
    if (first_k <= upper_last) {
        fill_rows(buffer_row(top_row + first_k), first_k, upper_last,
                  edge_after(top_x, step_short, first_k), edge_after(top_x, step_long, first_k),
                  colour);
    }
    if (last_k <= break_k) {
        return;
    }

    // Below the middle vertex the short edge restarts there towards the bottom vertex.
    const int64_t rest = row_of(bottom) - row_of(middle);
    if (rest == 0) {
        return; // cannot happen: rest = total - break_k > 0 here; kept as the guard
    }
    const int64_t step_rest = (static_cast<int64_t>(bottom.x) - middle.x) / rest;
    const int64_t lower_first = first_k > break_k ? first_k : break_k + 1;
    fill_rows(buffer_row(top_row + lower_first), lower_first, last_k,
              edge_after(middle.x, step_rest, lower_first - break_k),
              edge_after(top_x, step_long, lower_first), colour);
}
