// The frame timer and the statistics report. It reads the tick count through the platform and
// never draws.
#include <cstdint>
#include <cstdio>

#include "app/app.h"
#include "platform/platform.h"

int32_t frame_count;
int32_t timer_ticks;
// The tick count is read through the platform; this is the reader timer_start chose.
TickSource tick_source;

namespace {

// The double nearest 1/18.2: seconds per BIOS tick.
constexpr double seconds_per_tick = 1.0 / 18.2;

} // namespace

void timer_start()
{
    frame_count = 0;
    tick_source = platform_ticks;
    timer_ticks = static_cast<int32_t>(tick_source());
}

void stats_count_frame()
{
    // The count is int32; a run of more than 2^31 frames (days at thousands of frames a second)
    // stops counting at the largest value instead of overflowing.
    if (frame_count < INT32_MAX)
        ++frame_count;
}

int32_t timer_stop()
{
    // Wrap-around subtraction: a count that restarted in between still gives the plain difference.
    const uint32_t now = tick_source();
    timer_ticks = static_cast<int32_t>(now - static_cast<uint32_t>(timer_ticks));
    return timer_ticks;
}

void stats_print()
{
    const double seconds = static_cast<double>(timer_ticks) * seconds_per_tick;
    std::printf("Frames:        %i\n", frame_count);
    std::printf("elapsed time   %f seconds\n", seconds);
    if (timer_ticks == 0)
        std::printf("average fps    not measured: no timer tick elapsed\n");
    else
        std::printf("average fps    %f\n", static_cast<double>(frame_count) / seconds);
}
