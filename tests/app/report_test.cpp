// The closing report as a user reads it: the frame count, the time from the tick count, the
// frame rate, the share of visible faces, the exit status, and where the run ends.
// Each case runs the built rad-headless on a small model written for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_runner.h"

namespace {

// Everything the program prints after the last load message.
std::string report_of(const std::string& out)
{
    const size_t last_load_message = out.rfind('\r');
    return last_load_message == std::string::npos ? out : out.substr(last_load_message + 1);
}

struct TimingCase {
    const char* ticks_per_frame;
    const char* frames;
    const char* expected;
};

TEST(Report, TimeAndRateFollowTheTickCount)
{
    const TimingCase cases[] = {
        // 91 frames over 91 ticks: five seconds at 18.2 frames a second.
        {"1", "91",
         "Frames:        91\nelapsed time   5.000000 seconds\naverage fps    18.200000\n"},
        {"0.5", "10",
         "Frames:        10\nelapsed time   0.274725 seconds\naverage fps    36.400000\n"},
        // floor(2.5) = 2 ticks for one frame.
        {"2.5", "1",
         "Frames:        1\nelapsed time   0.109890 seconds\naverage fps    9.100000\n"},
        {"0", "3",
         "Frames:        3\nelapsed time   0.000000 seconds\naverage fps    not measured: no "
         "timer tick elapsed\n"},
    };
    ScratchDir dir;
    dir.write("rad.3d", triangles_model(1, 1));
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.ticks_per_frame);
        const TestRun result =
            dir.run({"--ticks-per-frame", c.ticks_per_frame, "--frames", c.frames});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(report_of(result.out),
                  std::string(c.expected) + "50.00% of the faces are visible\n");
    }
}

TEST(Report, WholeOutputIsTheLoadMessagesThenTheReport)
{
    ScratchDir dir;
    dir.write("rad.3d", triangles_model(1, 1));
    const TestRun result = dir.run({"--ticks-per-frame", "1", "--frames", "91"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Load Object rad.3d\nGet size\nAlloc Object Memory\n"
                          "read vertice 0\rread vertice 1\rread vertice 2\r"
                          "read vertice 3\rread vertice 4\rread vertice 5\r"
                          "read face 0\rread face 1\r"
                          "Frames:        91\nelapsed time   5.000000 seconds\n"
                          "average fps    18.200000\n50.00% of the faces are visible\n");
}

struct ShareCase {
    std::string model;
    const char* expected;
};

TEST(Report, ShareOfVisibleFacesCoversAllFramesAndNeverDividesByZero)
{
    const ShareCase cases[] = {
        {triangles_model(1, 0), "100.00% of the faces are visible\n"},
        {triangles_model(0, 1), "0.00% of the faces are visible\n"},
        {triangles_model(1, 2), "33.33% of the faces are visible\n"},
        {triangles_model(2, 1), "66.67% of the faces are visible\n"},
        {"0 0\n", "no faces were examined, so there is no share of visible faces\n"},
    };
    ScratchDir dir;
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.expected);
        dir.write("rad.3d", c.model);
        const TestRun result = dir.run({"--frames", "20"});
        EXPECT_EQ(result.status, 0);
        const std::string report = report_of(result.out);
        const size_t share = report.find('\n', report.find("average fps"));
        ASSERT_NE(share, std::string::npos) << report;
        EXPECT_EQ(report.substr(share + 1), c.expected);
        EXPECT_EQ(report.find("inf"), std::string::npos);
        EXPECT_EQ(report.find("nan"), std::string::npos);
    }
}

TEST(Report, RealClockGivesAConsistentRate)
{
    // Without --ticks-per-frame the tick count is a real clock; whatever it read, the
    // report must be one of its two forms and never inf or nan.
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const TestRun result = dir.run({"--frames", "5"});
    EXPECT_EQ(result.status, 0);
    const std::string report = report_of(result.out);
    EXPECT_EQ(report.rfind("Frames:        5\nelapsed time   ", 0), 0u) << report;
    EXPECT_NE(report.find("\naverage fps    "), std::string::npos);
    EXPECT_EQ(report.find("inf"), std::string::npos);
    EXPECT_EQ(report.find("nan"), std::string::npos);
}

TEST(Report, EscapeOnTheFirstFrameStillDrawsAndCountsIt)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    // No options at all: Escape comes before frame 1.
    TestRun result = dir.run({"--dump", "frames"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Frames:        1\n"), std::string::npos);
    // Escape typed by the script before frame 1 ends the run there, whatever --frames says.
    result = dir.run_script("1 key 27\n", {"--frames", "5"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Frames:        1\n"), std::string::npos) << result.out;
    const PaletteImage frame = read_palette_png(dir.frame_path(1));
    EXPECT_GT(lit_pixel_count(frame.pixels), 1000);
    EXPECT_FALSE(std::filesystem::exists(dir.frame_path(2)));
}

TEST(Report, OnlyEscapeEndsTheRun)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    // Every other character, the upper-case keys of the table and 0 included, leaves the
    // loop running until the Escape that --frames types.
    std::string script;
    for (int code = 0; code < 256; ++code)
        if (code != 27)
            script += "1 key " + std::to_string(code) + "\n";
    dir.write("script.txt", script);
    const TestRun run = dir.run({"--input", "script.txt"});
    EXPECT_EQ(run.status, 0);
    // 255 keys, one per frame, then the Escape behind them.
    EXPECT_NE(run.out.find("Frames:        256\n"), std::string::npos);
}

TEST(Report, DumpedFramesFollowEvery)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const TestRun result = dir.run({"--frames", "7", "--dump", "frames", "--every", "3"});
    EXPECT_EQ(result.status, 0);
    for (int frame = 1; frame <= 8; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(std::filesystem::exists(dir.frame_path(frame)), frame % 3 == 0);
    }
    // The palette is the colour table with each 6-bit component c widened to (c << 2) | (c >> 4).
    const PaletteImage image = read_palette_png(dir.frame_path(3));
    ASSERT_EQ(image.palette.size(), 768u);
    const int expected[][2] = {{0, 0}, {4, 0}, {5, 4}, {128, 125}, {251, 251}, {255, 251}};
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry[0]);
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(image.palette[entry[0] * 3 + component], entry[1]);
    }
}

} // namespace
