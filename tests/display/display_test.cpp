// The display layer against the emulated VGA: the grey table display_init loads, the ramp's
// port sequence and per-channel steps, the clear and the transfer to video memory.
// These tests drive the display only; they never open a window or run the frame loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> port_log;

void record_port_write(uint16_t port, uint8_t value)
{
    port_log.emplace_back(port, value);
}

struct Grey {
    int index;
    uint8_t level;
};

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        display_init();
        port_log.clear();
        platform_set_port_observer(record_port_write);
    }
    void TearDown() override
    {
        platform_set_port_observer(nullptr);
        display_shutdown();
    }
    static const uint8_t* entry(int index) { return platform_colour_table() + index * 3; }
};

TEST_F(DisplayTest, InitPublishesTheScreenAndTheVideoWindow)
{
    EXPECT_EQ(screen_width, 320);
    EXPECT_EQ(screen_height, 240);
    EXPECT_EQ(video_memory, platform_video_memory());
    EXPECT_NE(back_buffer, nullptr);
}

TEST_F(DisplayTest, GreyRampStopsShortOfFullWhite)
{
    const Grey expected[] = {{0, 0},    {1, 0},    {2, 0},    {3, 0},    {4, 0},   {5, 1},
                             {251, 62}, {252, 62}, {253, 62}, {254, 62}, {255, 62}};
    for (const Grey& grey : expected) {
        SCOPED_TRACE(grey.index);
        EXPECT_EQ(entry(grey.index)[0], grey.level);
        EXPECT_EQ(entry(grey.index)[1], grey.level);
        EXPECT_EQ(entry(grey.index)[2], grey.level);
    }
    for (int index = 0; index < 256; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(entry(index)[0], entry(index)[1]);
        EXPECT_EQ(entry(index)[0], entry(index)[2]);
        EXPECT_LT(entry(index)[0], 63);
        if (index > 0) {
            EXPECT_GE(entry(index)[0], entry(index - 1)[0]);
        }
    }
}

TEST_F(DisplayTest, RampWithLastBelowFirstWritesTheIndexOnlyOnce)
{
    std::vector<uint8_t> before(platform_colour_table(), platform_colour_table() + 768);
    palette_ramp(40, 10, 20, 30, 39, 50, 50, 50);
    ASSERT_EQ(port_log.size(), 1u);
    EXPECT_EQ(port_log[0].first, platform_port_dac_index);
    EXPECT_EQ(port_log[0].second, 40);
    EXPECT_EQ(std::memcmp(before.data(), platform_colour_table(), 768), 0);
}

TEST_F(DisplayTest, RampStepsEachChannelFromItsOwnStart)
{
    // Over four steps red climbs by 2 per entry, green falls by 15 and blue stays.
    palette_ramp(10, 0, 63, 20, 14, 8, 3, 20);
    const uint8_t expected[5][3] = {{0, 63, 20}, {2, 48, 20}, {4, 33, 20}, {6, 18, 20}, {8, 3, 20}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entry(10 + i)[0], expected[i][0]);
        EXPECT_EQ(entry(10 + i)[1], expected[i][1]);
        EXPECT_EQ(entry(10 + i)[2], expected[i][2]);
    }
    // The neighbours keep the grey ramp.
    EXPECT_EQ(entry(9)[0], entry(9)[1]);
    EXPECT_EQ(entry(15)[0], entry(15)[2]);

    // One index write, then red, green and blue for every entry in turn.
    ASSERT_EQ(port_log.size(), 1u + 5 * 3);
    EXPECT_EQ(port_log[0], std::make_pair(platform_port_dac_index, uint8_t{10}));
    for (size_t i = 1; i < port_log.size(); ++i) {
        EXPECT_EQ(port_log[i].first, platform_port_dac_data);
        EXPECT_EQ(port_log[i].second, expected[(i - 1) / 3][(i - 1) % 3]);
    }
}

TEST_F(DisplayTest, RampEndingAtTheLargestIndexStopsThere)
{
    // Only the low 8 bits of the first index reach the port, so any 32-bit index is a valid
    // argument. A runaway loop is cut off rather than left to write for ever.
    platform_set_port_observer([](uint16_t port, uint8_t value) {
        record_port_write(port, value);
        if (port_log.size() > 64)
            throw std::runtime_error("the ramp kept writing past its last index");
    });
    EXPECT_NO_THROW(palette_ramp(INT32_MAX - 1, 0, 10, 20, INT32_MAX, 63, 30, 20));
    const std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {platform_port_dac_index, 0xFE}, {platform_port_dac_data, 0},  {platform_port_dac_data, 10},
        {platform_port_dac_data, 20},    {platform_port_dac_data, 63}, {platform_port_dac_data, 30},
        {platform_port_dac_data, 20}};
    EXPECT_EQ(port_log, expected);
}

TEST_F(DisplayTest, RampWithExtremeArgumentsStaysDefined)
{
    // Index and colour differences that overflow 32 bits: the sanitizer build fails on signed
    // overflow, and the two entries still get their first colour and one whole step.
    platform_set_port_observer([](uint16_t port, uint8_t value) {
        record_port_write(port, value);
        if (port_log.size() > 64)
            throw std::runtime_error("the ramp kept writing past its last index");
    });
    EXPECT_NO_THROW(
        palette_ramp(INT32_MAX - 1, INT32_MIN, 0, INT32_MAX, INT32_MAX, INT32_MAX, 1, INT32_MIN));
    ASSERT_EQ(port_log.size(), 7u);
    EXPECT_EQ(port_log[4].second, 0xFF); // INT32_MIN + (2^32 - 1): the low 8 bits of INT32_MAX
    EXPECT_EQ(port_log[5].second, 1);
    EXPECT_EQ(port_log[6].second, 0x00); // INT32_MAX - (2^32 - 1): INT32_MIN
}

TEST_F(DisplayTest, RampTruncatesItsStepsWithoutRounding)
{
    // 63 down to 0 over 255 entries: the step truncates toward zero, so the ramp falls a
    // little slower than exact and the first step down is still 62.
    palette_ramp(0, 63, 63, 63, 255, 0, 0, 0);
    EXPECT_EQ(entry(0)[0], 63);
    EXPECT_EQ(entry(1)[0], 62);
    EXPECT_EQ(entry(255)[0], 0);
    EXPECT_EQ(entry(254)[0], 0);
    EXPECT_EQ(entry(253)[0], 0);
}

TEST_F(DisplayTest, ClearZeroesTheWholeBufferIncludingTheHiddenRows)
{
    const size_t size = 320 * 240;
    std::memset(back_buffer, 0xAB, size);
    back_buffer_clear();
    size_t non_zero = 0;
    for (size_t i = 0; i < size; ++i)
        non_zero += back_buffer[i] != 0;
    EXPECT_EQ(non_zero, 0u);
}

TEST_F(DisplayTest, PresentCopiesTheFirst200RowsAndNothingMore)
{
    for (int row = 0; row < 240; ++row)
        for (int column = 0; column < 320; ++column)
            back_buffer[row * 320 + column] = static_cast<uint8_t>(row * 7 + column);
    std::memset(video_memory, 0xEE, platform_video_memory_size);
    back_buffer_present();
    EXPECT_EQ(std::memcmp(video_memory, back_buffer, 200 * 320), 0);
    size_t untouched = 0;
    for (uint32_t i = 200 * 320; i < platform_video_memory_size; ++i)
        untouched += video_memory[i] == 0xEE;
    EXPECT_EQ(untouched, platform_video_memory_size - 200 * 320);
}

} // namespace
