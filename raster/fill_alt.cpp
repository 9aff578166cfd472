// The alternative fill routines: the line drawer, the two linear-offset triangle fillers and the
// edge-table polygon filler with its two row tables. Nothing in the program calls them. Whatever
// points they are given, they never write outside back_buffer and never loop past its rows.
#include <cstring>

#include "display/display.h"
#include "raster/fixed.h"
#include "raster/raster.h"

int32_t edge_table_left[display_visible_rows];
int32_t edge_table_right[display_visible_rows];

namespace {

constexpr int64_t row_bytes = back_buffer_row_bytes;
constexpr int64_t one = fixed_one;
// One row down in a linear accumulator: 320 bytes in its 16.16 offset.
constexpr int64_t row_step = row_bytes * one;
constexpr int64_t edge_table_rows = sizeof edge_table_left / sizeof edge_table_left[0];

inline int64_t lesser(int64_t a, int64_t b)
{
    return b < a ? b : a;
}

inline int64_t greater(int64_t a, int64_t b)
{
    return a < b ? b : a;
}

inline void exchange(int32_t& a, int32_t& b)
{
    const int32_t kept = a;
    a = b;
    b = kept;
}

constexpr uint8_t line_end_colour = 255;
constexpr uint8_t line_colour = 72;

// Whole rows of 320 bytes that back_buffer holds (240 once the display is up, 0 before).
int64_t buffer_rows()
{
    if (back_buffer == nullptr || screen_width <= 0 || screen_height <= 0) {
        return 0;
    }
    return (static_cast<int64_t>(screen_width) * static_cast<int64_t>(screen_height)) / row_bytes;
}

// Columns first to last inclusive of one row, cut to the part that lies inside the buffer. This
// is where every span of these routines is kept inside back_buffer: a span never wraps into the
// neighbouring row.
void fill_row_clipped(int64_t rows, int64_t row, int64_t first, int64_t last, uint8_t colour)
{
    if (row < 0 || row >= rows) {
        return;
    }
    first = greater(first, 0);
    last = lesser(last, row_bytes - 1);
    if (first > last) {
        return;
    }
    std::memset(back_buffer + row * row_bytes + first, colour,
                static_cast<size_t>(last - first + 1));
}

void plot_clipped(int64_t rows, int64_t x, int64_t y, uint8_t colour)
{
    fill_row_clipped(rows, y, x, x, colour);
}

// Top vertex as the triangle filler picks it: full values compared as signed, lower index on ties.
int top_vertex(const ScreenPoint* points)
{
    int top = 0;
    if (points[0].y > points[1].y) {
        top = 1;
    }
    if (points[top].y > points[2].y) {
        top = 2;
    }
    return top;
}

// One triangle for the linear fillers, reduced to what the row loop needs. The accumulators are
// 64-bit (48.16): offsets of 65536 and more (from column 256 of row 204 on) come out right
// instead of wrapping, and hostile points cannot overflow them. All magnitudes stay below 2^58:
// points are int32, and an edge is never stepped more times than its own row count.
struct LinearTriangle {
    int64_t top_row;     // the first row filled
    int64_t start;       // both accumulators before the first row: row·320·65536 + 16.16 column
    int64_t step_next;   // per row, 16.16, towards next
    int64_t step_prev;   // per row, 16.16, towards prev
    bool switch_next;    // the edge towards next is the one that reaches its end first
    int64_t switch_at;   // the iteration after whose fill that edge takes switch_step
    int64_t switch_step; // the step from the middle vertex to the bottom one
    bool stop_at_switch; // the lower vertices share a row: switch_at is the last row filled
    int64_t total;       // rows in all
};

int64_t linear_triangle_step(const LinearTriangle& t, bool next_edge, int64_t i)
{
    const bool switches = next_edge == t.switch_next;
    if (switches && i > t.switch_at) {
        return t.switch_step;
    }
    return next_edge ? t.step_next : t.step_prev;
}

// The accumulator of one edge in iteration i, after that iteration's step: the same value the
// running sums of the row loop hold, found directly so rows above the buffer cost nothing.
int64_t linear_triangle_position(const LinearTriangle& t, bool next_edge, int64_t i)
{
    const int64_t first_step = next_edge ? t.step_next : t.step_prev;
    const bool switches = next_edge == t.switch_next;
    int64_t position = t.start + i * row_step;
    if (!switches || i <= t.switch_at) {
        return position + (i + 1) * first_step;
    }
    return position + (t.switch_at + 1) * first_step + (i - t.switch_at) * t.switch_step;
}

// Rows top_row to top_row + total − 1 (or to the switch when it stops there), each from the
// smaller to the larger of the two offsets, both inclusive. The loop covers only rows inside the
// buffer, so it runs at most 240 times whatever the points.
void linear_triangle_fill(const LinearTriangle& t, uint8_t colour)
{
    const int64_t rows = buffer_rows();
    if (rows == 0 || t.total <= 0) {
        return;
    }
    int64_t last = t.total - 1;
    if (t.stop_at_switch) {
        last = lesser(last, t.switch_at);
    }
    const int64_t first_i = greater(0, -t.top_row);
    const int64_t last_i = lesser(last, rows - 1 - t.top_row);
    if (first_i > last_i) {
        return;
    }
    int64_t next = linear_triangle_position(t, true, first_i);
    int64_t prev = linear_triangle_position(t, false, first_i);
    for (int64_t i = first_i;; ++i) {
        // Arithmetic shift: a position a hair left of column 0 is column −1 of this row, which
        // the clip drops, where 32-bit accumulators wrote the last byte of the row above.
        const int64_t row = t.top_row + i;
        const int64_t p = (next >> fixed_shift) - row * row_bytes;
        const int64_t q = (prev >> fixed_shift) - row * row_bytes;
        fill_row_clipped(rows, row, lesser(p, q), greater(p, q), colour);
        if (i == last_i) {
            break;
        }
        next += row_step + linear_triangle_step(t, true, i + 1);
        prev += row_step + linear_triangle_step(t, false, i + 1);
    }
}

int64_t edge_table_column(int64_t position)
{
    // The table keeps the column as a signed value, saturated to int32; a column left of the
    // buffer stays negative instead of reading as a large unsigned one, and the fill clips it.
    const int64_t column = position >> fixed_shift;
    return greater(lesser(column, INT32_MAX), INT32_MIN);
}

} // namespace

// The column position of a line is placed so that its first row is exactly upper.x and its last
// exactly lower.x: it starts at upper.x·65536 + 32768 and advances by (dx·65536) / (rows − 1)
// truncated, each row taking the nearest column to the straight line between the two end pixels.
// A vertical line stays in its own column, and no pixel lies outside the columns of its two ends.
// The loop overwrites the upper end's 255 with 72 whenever the line has more than one row. A
// one-row line takes the whole width in its single step, so its pixel is lower.x. With more than
// 32769 rows the truncated step may end one column short of lower.x; such a line has an end far
// outside the buffer.
int draw_line(const ScreenPoint& a, const ScreenPoint& b)
{
    const int64_t rows_in_buffer = buffer_rows();
    plot_clipped(rows_in_buffer, a.x, a.y, line_end_colour);
    plot_clipped(rows_in_buffer, b.x, b.y, line_end_colour);

    const ScreenPoint& upper = b.y < a.y ? b : a;
    const ScreenPoint& lower = b.y < a.y ? a : b;
    const int64_t rows = static_cast<int64_t>(lower.y) - static_cast<int64_t>(upper.y) + 1;
    const int64_t dx = static_cast<int64_t>(lower.x) - static_cast<int64_t>(upper.x);
    const int64_t step = rows > 1 ? (dx * one) / (rows - 1) : dx * one;
    // Position before the first row's advance: row k holds start + (k + 1)·step, which never
    // lies more than 2·|dx|·65536 from start, so no product overflows. A longer line's first
    // advance brings it onto upper.x; a one-row line's brings it onto lower.x.
    const int64_t start = static_cast<int64_t>(upper.x) * one + fixed_half - (rows > 1 ? step : 0);

    const int64_t first_k = greater(0, -static_cast<int64_t>(upper.y));
    const int64_t last_k = lesser(rows - 1, rows_in_buffer - 1 - static_cast<int64_t>(upper.y));
    bool written = false;
    int64_t last_x = 0;
    int64_t last_y = 0;
    for (int64_t k = first_k; k <= last_k; ++k) {
        const int64_t x = (start + (k + 1) * step) >> fixed_shift;
        const int64_t y = static_cast<int64_t>(upper.y) + k;
        if (x >= 0 && x < row_bytes) {
            plot_clipped(rows_in_buffer, x, y, line_colour);
            written = true;
            last_x = x;
            last_y = y;
        }
    }
    return written && last_x == lower.x && last_y == lower.y ? 1 : 0;
}

void fill_triangle_linear_int(int32_t, const ScreenPoint* points, uint8_t colour)
{
    const int top = top_vertex(points);
    const ScreenPoint& t = points[top];
    const ScreenPoint& next = points[(top + 1) % 3];
    const ScreenPoint& prev = points[(top + 2) % 3];

    const int64_t dy_next = static_cast<int64_t>(next.y) - t.y;
    const int64_t dy_prev = static_cast<int64_t>(prev.y) - t.y;
    const int64_t dx_next = static_cast<int64_t>(next.x) - t.x;
    const int64_t dx_prev = static_cast<int64_t>(prev.x) - t.x;
    // A zero-height edge (a flat top) is crossed in one step and switches at once.
    const bool flat = dy_next == 0 || dy_prev == 0;

    LinearTriangle tri{};
    tri.top_row = t.y;
    tri.start = (static_cast<int64_t>(t.x) + row_bytes * static_cast<int64_t>(t.y)) * one;
    tri.step_next = dy_next != 0 ? (dx_next * one) / dy_next : dx_next * one;
    tri.step_prev = dy_prev != 0 ? (dx_prev * one) / dy_prev : dx_prev * one;
    const int64_t brk = lesser(dy_next, dy_prev);
    tri.total = greater(dy_next, dy_prev);
    tri.switch_at = flat ? 0 : brk - 1;
    tri.switch_next = next.y <= prev.y;
    tri.stop_at_switch = next.y == prev.y;
    if (!tri.stop_at_switch) {
        tri.switch_step = ((static_cast<int64_t>(prev.x) - next.x) * one) /
                          (static_cast<int64_t>(prev.y) - next.y);
    }
    linear_triangle_fill(tri, colour);
}

void fill_triangle_linear_fixed(int32_t, const ScreenPoint* points, uint8_t colour)
{
    const int top = top_vertex(points);
    const ScreenPoint& t = points[top];
    const ScreenPoint& next = points[(top + 1) % 3];
    const ScreenPoint& prev = points[(top + 2) % 3];

    // Row counts shift the 16.16 difference, not each y.
    const int64_t rows_next = (static_cast<int64_t>(next.y) - t.y) >> fixed_shift;
    const int64_t rows_prev = (static_cast<int64_t>(prev.y) - t.y) >> fixed_shift;
    const int64_t dx_next = static_cast<int64_t>(next.x) - t.x;
    const int64_t dx_prev = static_cast<int64_t>(prev.x) - t.x;
    const bool flat = rows_next == 0 || rows_prev == 0;

    LinearTriangle tri{};
    tri.top_row = fixed_to_int(t.y);
    tri.start = row_bytes * tri.top_row * one + t.x;
    tri.step_next = rows_next != 0 ? dx_next / rows_next : dx_next;
    tri.step_prev = rows_prev != 0 ? dx_prev / rows_prev : dx_prev;
    const int64_t brk = lesser(rows_next, rows_prev);
    tri.total = greater(rows_next, rows_prev);
    tri.switch_at = flat ? 0 : brk - 1;
    tri.switch_next = prev.y > next.y;
    // Arithmetic shift of the signed difference, so only 0 <= prev.y − next.y < 65536 stops.
    const int64_t rows_between = (static_cast<int64_t>(prev.y) - next.y) >> fixed_shift;
    tri.stop_at_switch = rows_between == 0;
    if (!tri.stop_at_switch) {
        tri.switch_step = (static_cast<int64_t>(prev.x) - next.x) / rows_between;
    }
    linear_triangle_fill(tri, colour);
}

void scan_edge_to_table(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* table)
{
    if (y1 == y2) {
        return;
    }
    if (y2 < y1) {
        exchange(x1, x2);
        exchange(y1, y2);
    }
    const int64_t height = static_cast<int64_t>(y2) - y1;
    const int64_t step = ((static_cast<int64_t>(x2) - x1) * one + 1) / (height + 1);
    const int64_t start = static_cast<int64_t>(x1) * one + fixed_half;
    // Only the table's rows are visited, each from its own offset below y1; (row − y1)·step stays
    // within |x2 − x1|·65536 + 1, so nothing overflows and a tall edge costs no more than 200 rows.
    const int64_t first = greater(static_cast<int64_t>(y1) + 1, 0);
    const int64_t last = lesser(y2, edge_table_rows - 1);
    for (int64_t row = first; row <= last; ++row) {
        table[row] = static_cast<int32_t>(edge_table_column(start + (row - y1) * step));
    }
}

// The fill loop is limited to the tables' rows, 0 to 199: rows outside them hold nothing for this
// polygon. Every row of that range between min_y + 1 and max_y lies on some edge of each chain,
// so no row is read that this call has not written.
void fill_polygon_edge_tables(int32_t count, const ScreenPoint* points, uint8_t colour)
{
    if (count < 3) {
        return;
    }
    int32_t top = 0;
    int32_t bottom = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (points[i].y < points[top].y) {
            top = i;
        }
        if (points[i].y > points[bottom].y) {
            bottom = i;
        }
    }
    const int64_t min_y = points[top].y;
    const int64_t max_y = points[bottom].y;
    if (min_y >= max_y) {
        return;
    }
    for (int32_t i = bottom; i != top;) {
        const int32_t n = i + 1 == count ? 0 : i + 1;
        scan_edge_to_table(points[n].x, points[n].y, points[i].x, points[i].y, edge_table_right);
        i = n;
    }
    for (int32_t i = top; i != bottom;) {
        const int32_t n = i + 1 == count ? 0 : i + 1;
        scan_edge_to_table(points[i].x, points[i].y, points[n].x, points[n].y, edge_table_left);
        i = n;
    }
    const int64_t rows = lesser(buffer_rows(), edge_table_rows);
    const int64_t first = greater(min_y + 1, 0);
    const int64_t last = lesser(max_y, rows - 1);
    for (int64_t row = first; row <= last; ++row) {
        const int64_t left = edge_table_left[row];
        const int64_t right = edge_table_right[row];
        if (right > left) {
            fill_row_clipped(rows, row, left, right - 1, colour);
        }
    }
}
