// What a user sees when the run cannot start: a model that is missing, malformed or has a
// vertex no face uses (exit 1, the message on standard output, no report), and a harness
// script or option that is malformed (exit 2, a message naming it, before the program starts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

TEST(LoadFailure, MissingModelNamesTheFile)
{
    ScratchDir dir;
    const TestRun result = dir.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("rad.3d"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Frames:"), std::string::npos);
    EXPECT_EQ(result.out.back(), '\n');
}

struct BadModel {
    const char* name;
    std::string text;
};

TEST(LoadFailure, MalformedModelIsReportedAndEndsTheRun)
{
    const BadModel cases[] = {
        {"text for a number", "3 1\n0 0 0 0 0\n1 0 0 0 0\nzero 1 0 0 0\n0 1 2\n"},
        {"too short", "3 1\n0 0 0 0 0\n1 0 0 0 0\n"},
        {"face index outside", "3 1\n0 0 0 0 0\n1 0 0 0 0\n0 1 0 0 0\n0 1 3\n"},
        {"negative count", "-3 1\n"},
        {"empty", ""},
    };
    ScratchDir dir;
    for (const BadModel& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("rad.3d", c.text);
        const TestRun result = dir.run({"--frames", "3"});
        EXPECT_EQ(result.status, 1);
        const size_t message = result.out.rfind("rad.3d");
        EXPECT_NE(message, std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Frames:"), std::string::npos);
        EXPECT_EQ(result.out.back(), '\n');
    }
}

TEST(LoadFailure, VertexNoFaceUsesStopsAfterTheLoadMessages)
{
    ScratchDir dir;
    dir.write("rad.3d", "4 1\n0 0 0 0 0\n1 0 0 0 0\n0 1 0 0 0\n5 5 5 0 0\n0 1 2\n");
    const TestRun result = dir.run({});
    EXPECT_EQ(result.status, 1);
    const std::string tail = "read face 0\rdegenrated vertice found\n";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(result.out.find("Frames:"), std::string::npos);
}

struct BadScript {
    std::string line;
    const char* says; // a part of the message
};

TEST(HarnessFailure, MalformedScriptLineIsNamedAndNothingRuns)
{
    const BadScript cases[] = {
        {"0 key 49", "frame number"},
        {"x key 49", "frame number"},
        {"-2 key 49", "frame number"},
        {"3", "must follow"},
        {"3 jump 1", "unknown event"},
        {"3 key 256", "0 to 255"},
        {"3 key -1", "0 to 255"},
        {"3 key a", "0 to 255"},
        {"3 key 1 2", "F key CODE"},
        {"3 move 1", "F move DX DY"},
        {"3 move 1 y", "whole numbers"},
        {"3 buttons 65536", "button word"},
        {"3 buttons", "F buttons B"},
        {"3 type", "F type TEXT"},
        {"3 type two words", "F type TEXT"},
        {"99999999999 key 1", "frame number"},
    };
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.line);
        // Line 1 is a comment and line 2 is valid: the message must name line 3.
        const TestRun result = dir.run_script("# a comment\n1 key 49\n" + c.line + "\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("script.txt:3: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(HarnessFailure, CommentsAndBlankLinesAreIgnored)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const TestRun result =
        dir.run_script("# typed keys\n\n   \n2 type a#b # the rest is a comment\n\t# indented\n");
    EXPECT_EQ(result.status, 0) << result.err;
    // 'a', '#', 'b' from frame 2 on, then Escape: frames 2, 3, 4 and 5.
    EXPECT_NE(result.out.find("Frames:        5\n"), std::string::npos) << result.out;
}

struct BadOptions {
    std::vector<std::string> arguments;
    const char* says;
};

TEST(HarnessFailure, MalformedOptionsAreRefusedBeforeTheProgramStarts)
{
    const BadOptions cases[] = {
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "ten"}, "--frames"},
        {{"--frames"}, "--frames needs a value"},
        {{"--every", "0"}, "--every"},
        {{"--ticks-per-frame", "-1"}, "--ticks-per-frame"},
        {{"--ticks-per-frame", "1e3"}, "--ticks-per-frame"},
        {{"--ticks-per-frame", "."}, "--ticks-per-frame"},
        {{"--dump", "no-such-directory"}, "no-such-directory"},
        {{"--input", "no-such-script.txt"}, "no-such-script.txt"},
        {{"--speed", "2"}, "unknown option '--speed'"},
    };
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    for (const BadOptions& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const TestRun result = dir.run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
