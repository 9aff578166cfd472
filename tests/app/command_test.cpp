// The Linux programs as a user starts them: every executable's --help names each of its options
// (and rad's every control) and --version the one version; rad-headless MESH converts in memory
// and draws exactly what rad-convert then rad-headless draws; --dump makes its folder; and the
// report reads cleanly on a terminal while the bytes to a file or pipe stay as they were.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program_runner.h"

namespace {

const std::string binary_dir = RAD_BINARY_DIR;
const std::string fixtures = RAD_FIXTURES_DIR;

struct HelpCase {
    std::string program;
    std::vector<std::string> names; // every option, and for rad every control
};

TEST(Command, EveryHelpListsEveryOptionAndEveryVersionIsTheOne)
{
    const std::vector<std::string> shared = {"MODEL", "--up AXIS", "--flip-winding", "--version",
                                             "--help"};
    std::vector<std::string> rad = {
        "--vsync",      "--aspect 16:10", "--aspect 4:3", "--integer-scale", "mouse motion",
        "left drag",    "right drag",     "1 / 2",        "3 / 4",           "q / w",
        "a / s",        "y / x",          "Escape",       "Alt+Enter",       "Ctrl+F10",
        "Print Screen", "rad-0001.png"};
    std::vector<std::string> headless = {"--input FILE", "--frames N", "--ticks-per-frame T",
                                         "--dump DIR",   "--every K",  "F move DX DY",
                                         "F buttons B",  "F key CODE", "F type TEXT"};
    rad.insert(rad.end(), shared.begin(), shared.end());
    headless.insert(headless.end(), shared.begin(), shared.end());
    const HelpCase cases[] = {
        {binary_dir + "/rad", rad},
        {binary_dir + "/rad-headless", headless},
        {binary_dir + "/tools/rad-convert",
         {"INPUT", "OUTPUT.3d", "--size S", "--no-fit", "--flip-winding", "--up AXIS", "--version",
          "--help"}},
        {binary_dir + "/tools/rad-mkmodel",
         {"SHAPE", "--faces N", "--size S", "--output FILE", "--ratio R", "--p P --q Q", "--tube T",
          "--version", "--help"}},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.program);
        const TestRun help = test_run(c.program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
        for (const std::string& name : c.names)
            EXPECT_NE(help.out.find(name), std::string::npos) << name << " is not in\n" << help.out;
        const TestRun version = test_run(c.program, {"--version"});
        EXPECT_EQ(version.status, 0);
        const std::string name = std::filesystem::path(c.program).filename();
        EXPECT_EQ(version.out, name + " " + platform_version + "\n");
    }
}

// The frames both ways, as dumped files, and what follows the summary on standard output.
struct Drawn {
    std::vector<std::string> frames;
    std::string load_and_report;
};

Drawn draw(const ScratchDir& dir, const std::string& model, const std::string& frames_dir)
{
    const TestRun run = dir.run({"--frames", "4", "--ticks-per-frame", "1", "--dump", frames_dir,
                                 "--input", "script.txt", model});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Drawn drawn;
    for (int frame = 1; frame <= 4; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
        drawn.frames.push_back(test_read_file(dir.file(frames_dir) + name));
        EXPECT_FALSE(drawn.frames.back().empty()) << name;
    }
    const size_t load = run.out.find("Get size\n");
    EXPECT_NE(load, std::string::npos) << run.out;
    drawn.load_and_report = run.out.substr(load == std::string::npos ? 0 : load);
    return drawn;
}

TEST(Command, AMeshIsConvertedInMemoryIntoTheObjectRadConvertWrites)
{
    ScratchDir dir;
    // A drag and a key, so that the frames turn and light the mesh from several sides.
    dir.write("script.txt", "1 buttons 1\n1 move 30 -20\n2 buttons 0\n3 key 113\n");
    for (const char* mesh : {"upright_tetra.obj", "upright_tetra.stl", "ring.stl", "ring.off",
                             "octahedron.ply", "prism_and_tetra.obj"}) {
        SCOPED_TRACE(mesh);
        const std::string source = fixtures + "/tools/" + mesh;
        const TestRun converted =
            test_run(binary_dir + "/tools/rad-convert", {source, dir.file("converted.3d")});
        ASSERT_EQ(converted.status, 0) << converted.err;
        const Drawn from_file = draw(dir, "converted.3d", "from-file");
        const TestRun in_memory = dir.run({"--frames", "1", source});
        const Drawn from_mesh = draw(dir, source, "from-mesh");
        EXPECT_TRUE(from_file.frames == from_mesh.frames) << "the frames differ";
        EXPECT_EQ(from_file.load_and_report, from_mesh.load_and_report);
        // The same summary, but for its first line, which says where the model went.
        const std::string summary_file = converted.out.substr(converted.out.find('\n'));
        const size_t end = in_memory.out.find("Load Object ");
        ASSERT_NE(end, std::string::npos) << in_memory.out;
        EXPECT_EQ(in_memory.out.substr(0, end),
                  "rad-headless: " + source + " -> memory" + summary_file);
        EXPECT_EQ(in_memory.out.substr(end, 12 + source.size() + 1),
                  "Load Object " + source + "\n");
    }
}

TEST(Command, DumpMakesItsFolderWithTheFoldersAbove)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const TestRun run = dir.run({"--dump", "new/deeper", "--frames", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("new/deeper/frame-000002.png")));
}

// Runs rad-headless in dir with its standard output and error on a new terminal; returns what
// the terminal received.
std::string run_on_terminal(const ScratchDir& dir, const std::vector<std::string>& arguments,
                            int& status)
{
    const std::string program = binary_dir + "/rad-headless";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    EXPECT_GT(child, 0) << std::strerror(errno);
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the child has closed its side
        received.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return received;
}

TEST(Command, OnATerminalTheReportStartsOnALineOfItsOwn)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    int status = -1;
    // The terminal turns each "\n" into "\r\n"; a progress line ends in a bare "\r".
    const std::string shown = run_on_terminal(dir, {"--ticks-per-frame", "1"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("read face 11\r\r\nFrames:        1\r\n"), std::string::npos) << shown;
    // Elsewhere the bytes are the loader's and the report's, exactly.
    const TestRun piped = dir.run({"--ticks-per-frame", "1"});
    EXPECT_NE(piped.out.find("read face 11\rFrames:        1\n"), std::string::npos) << piped.out;

    // A failure of our own after a progress line starts a line too, on the terminal only.
    dir.write("rad.3d", "3 1\n0 0 0 0 0\n1 0 0 0 0\nzero 1 0 0 0\n0 1 2\n");
    const std::string failed = run_on_terminal(dir, {}, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(failed.find("read vertice 1\r\r\nrad.3d: vertex 2: x: expected a number"),
              std::string::npos)
        << failed;
    const TestRun piped_failure = dir.run({});
    EXPECT_NE(piped_failure.out.find("read vertice 1\r"), std::string::npos);
    EXPECT_EQ(piped_failure.out.substr(piped_failure.out.size() - 1), "\r");
}

} // namespace
