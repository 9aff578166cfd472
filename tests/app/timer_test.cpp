// The frame timer and the report, in-process: the wrap-around tick difference, the frame count's
// ceiling and the report's text when no tick elapsed.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/app.h"

namespace {

uint32_t fake_ticks;

uint32_t read_fake_ticks()
{
    return fake_ticks;
}

} // namespace

TEST(Timer, ElapsedTicksAreThePlainDifferenceAcrossAWrap)
{
    timer_start();
    EXPECT_EQ(frame_count, 0);
    // A count that restarts from zero between the two readings.
    tick_source = read_fake_ticks;
    timer_ticks = static_cast<int32_t>(UINT32_C(0xFFFFFFF0));
    fake_ticks = 5;
    EXPECT_EQ(timer_stop(), 21);
    EXPECT_EQ(timer_ticks, 21);
}

TEST(Timer, FrameCountStopsAtItsLargestValue)
{
    frame_count = INT32_MAX - 1;
    stats_count_frame();
    EXPECT_EQ(frame_count, INT32_MAX);
    stats_count_frame();
    EXPECT_EQ(frame_count, INT32_MAX);
}

TEST(Timer, ReportWithoutAnElapsedTickPrintsNoRate)
{
    frame_count = 3;
    timer_ticks = 0;
    testing::internal::CaptureStdout();
    stats_print();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(report, "Frames:        3\n"
                      "elapsed time   0.000000 seconds\n"
                      "average fps    not measured: no timer tick elapsed\n");
}
