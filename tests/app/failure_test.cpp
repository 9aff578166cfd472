// What a user sees when the run cannot start: a model that is missing or malformed (exit 1, the
// message on standard error after the load messages on standard output, no report) or has a
// vertex no face uses (exit 1, the program's own text on standard output), and a harness script
// or option that is malformed (exit 2, a message naming it, before the program starts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

TEST(LoadFailure, MissingDefaultModelSaysWhereItLookedAndHowToMakeOne)
{
    ScratchDir dir;
    const TestRun result = dir.run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    for (const std::string& says :
         {std::string("no rad.3d in ") + dir.path(), std::string("rad-headless MODEL"),
          std::string("rad-mkmodel knot --output rad.3d"), std::string("rad-convert MESH rad.3d")})
        EXPECT_NE(result.err.find(says), std::string::npos) << says << "\n" << result.err;
    EXPECT_EQ(result.err.back(), '\n');
}

TEST(LoadFailure, MissingNamedModelNamesTheFile)
{
    ScratchDir dir;
    const TestRun model_file = dir.run({"absent.3d"});
    EXPECT_EQ(model_file.status, 1);
    EXPECT_EQ(model_file.out, "Load Object absent.3d\n");
    EXPECT_EQ(model_file.err, "absent.3d: cannot open: No such file or directory\n");
    const TestRun mesh = dir.run({"absent.obj"});
    EXPECT_EQ(mesh.status, 1);
    EXPECT_EQ(mesh.out, "");
    EXPECT_EQ(mesh.err, "rad-headless: cannot read absent.obj: No such file or directory\n");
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
        EXPECT_EQ(result.out.rfind("Load Object rad.3d\nGet size\n", 0), 0u) << result.out;
        EXPECT_EQ(result.out.find("Frames:"), std::string::npos);
        // One line that names the file, and none of the hints a mesh of another format gets.
        EXPECT_EQ(result.err.rfind("rad.3d: ", 0), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(result.err.find("rad-convert"), std::string::npos) << result.err;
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
    EXPECT_EQ(result.err, "");
}

struct Lookalike {
    const char* format;
    std::string text;
};

// A mesh of another format saved under the model file's name: the message says what it is and
// which tool turns it into a model file.
TEST(LoadFailure, AMeshOfAnotherFormatGetsAHintToConvertIt)
{
    std::string binary_stl(84 + 50, '\0');
    binary_stl[80] = 1;
    const Lookalike cases[] = {
        {"OBJ", "# exported\n\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"PLY", "ply\nformat ascii 1.0\nelement vertex 3\n"},
        {"STL", "solid cube\n  facet normal 0 0 1\n    outer loop\n"},
        {"STL", binary_stl},
        {"OFF", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"OFF", "COFF\n3 1 0\n"},
    };
    ScratchDir dir;
    for (const Lookalike& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("rad.3d", c.text);
        const TestRun result = dir.run({});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("rad.3d: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(std::string("; it looks like a mesh in the ") + c.format +
                                  " format, which rad-convert turns into a model file\n"),
                  std::string::npos)
            << result.err;
    }
    // Near misses stay without a hint: "solid" with no facet, a binary size that does not match.
    for (const std::string& text : {std::string("solid but nothing else\n"),
                                    std::string(84 + 49, '\x01'), std::string("OFFSET 3\n")}) {
        dir.write("rad.3d", text);
        const TestRun result = dir.run({});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.find("looks like"), std::string::npos) << result.err;
    }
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
        {{"--dump", "rad.3d"}, "--dump needs a directory; 'rad.3d' is not one"},
        {{"--dump", "rad.3d/below"}, "cannot make the directory 'rad.3d/below'"},
        {{"--input", "no-such-script.txt"}, "no-such-script.txt"},
        {{"--speed", "2"}, "unknown option '--speed'"},
        {{"--vsync"}, "unknown option '--vsync'"},
        {{"--frames=2x"}, "--frames needs a whole number"},
        {{"one.3d", "two.3d"}, "one model at a time: 'one.3d' and 'two.3d'"},
        {{"--up"}, "--up needs a value"},
        {{"--up", "sideways", "m.obj"}, "--up takes one of x|y|z|-x|-y|-z|keep, not 'sideways'"},
        {{"--up", "z"}, "--up and --flip-winding turn a mesh that is converted; rad.3d is a model"},
        {{"--flip-winding", "m.3d"}, "m.3d is a model file, read as it is"},
    };
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    for (const BadOptions& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const TestRun result = dir.run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // A bad option points to the list of options; a script that cannot be read does not.
        EXPECT_EQ(result.err.find("(rad-headless --help lists the options)") != std::string::npos,
                  c.arguments[0] != "--input");
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
