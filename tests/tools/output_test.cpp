// What the two tools do with what they are pointed at: every kind of output path (a new or
// existing file, a link, a FIFO, a device, /dev/stdout, a directory), standard output that
// cannot take their output, signals while the temporary file is there, and, for the converter,
// inputs that are not files, headers that claim more than the file holds and the import's
// memory budget. Every special file is the test's own, made in its scratch directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "tools/import_check.h"
#include "tools/tool_support.h"

using namespace tool_test;

namespace {

// Long enough for a slow machine under the sanitizers; a run that hangs is killed after it.
constexpr double run_limit = 60.0;

// One of the two tools, writing a small model to OUTPUT.
struct Tool {
    const char* name;
    std::string program;
    std::vector<std::string> (*arguments)(const std::string& output);
};

std::vector<std::string> mkmodel_arguments(const std::string& output)
{
    return {"cube", "--faces", "12", "--output", output};
}

std::vector<std::string> convert_arguments(const std::string& output)
{
    return {fixtures + "/ring.stl", output};
}

const Tool tools[] = {{"rad-mkmodel", mkmodel, mkmodel_arguments},
                      {"rad-convert", convert, convert_arguments}};

// What the tool writes to a fresh regular file.
std::string model_of(const Tool& tool)
{
    ScratchDir dir;
    const TestRun run = test_run(tool.program, tool.arguments(dir / "model.3d"));
    EXPECT_EQ(run.status, 0) << run.err;
    return test_read_file(dir / "model.3d");
}

bool has_temporary(const ScratchDir& dir)
{
    for (const std::string& name : dir.entries())
        if (name.find(".tmp-") != std::string::npos)
            return true;
    return false;
}

mode_t mode_of(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(OutputPath, NewAndExistingFilesAndLinksToThem)
{
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const std::string model = model_of(tool);
        ASSERT_FALSE(model.empty());
        ScratchDir dir;

        // A new file is readable as the umask allows.
        const mode_t mask = umask(022);
        TestRun run = test_run(tool.program, tool.arguments(dir / "new.3d"));
        umask(mask);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test_read_file(dir / "new.3d"), model);
        EXPECT_EQ(mode_of(dir / "new.3d") & 07777, 0644u);

        // A file replaced keeps its mode.
        dir.write("kept.3d", "old");
        ASSERT_EQ(chmod((dir / "kept.3d").c_str(), 0600), 0);
        run = test_run(tool.program, tool.arguments(dir / "kept.3d"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test_read_file(dir / "kept.3d"), model);
        EXPECT_EQ(mode_of(dir / "kept.3d") & 07777, 0600u);

        // A link leads to the file that is replaced; the link stays a link.
        dir.write("target.3d", "old");
        ASSERT_EQ(symlink("target.3d", (dir / "link.3d").c_str()), 0);
        run = test_run(tool.program, tool.arguments(dir / "link.3d"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(S_ISLNK(mode_of(dir / "link.3d")));
        EXPECT_EQ(test_read_file(dir / "target.3d"), model);

        // A link that leads nowhere is refused, and nothing is made where it points.
        ASSERT_EQ(symlink("nowhere.3d", (dir / "dangling.3d").c_str()), 0);
        run = test_run(tool.program, tool.arguments(dir / "dangling.3d"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write " + dir / "dangling.3d" +
                               ": it is a symbolic link that leads to no file"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.3d"));
        EXPECT_FALSE(has_temporary(dir));
    }
}

TEST(OutputPath, FifosAndDevicesAreWrittenInPlaceOthersRefused)
{
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const std::string model = model_of(tool);
        ScratchDir dir;

        // A FIFO: its reader gets the model, and it is still a FIFO after.
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = test_read_file(fifo); });
        TestRun run = test_run(tool.program, tool.arguments(fifo));
        reader.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(received, model);
        EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

        // A node of our own with the numbers of the null device stays that device.
        const std::string null_device = dir / "null";
        if (mknod(null_device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
            run = test_run(tool.program, tool.arguments(null_device));
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(S_ISCHR(mode_of(null_device)));
        } else {
            std::printf("no character device node can be made here: %s\n", std::strerror(errno));
        }

        // A block device is never written over (the numbers are of no device: if it were
        // opened, the open would fail), nor is a directory.
        const std::string disk = dir / "disk";
        if (mknod(disk.c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0) {
            run = test_run(tool.program, tool.arguments(disk));
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("cannot write " + disk +
                                   ": it is a block device, and a model is never written over "
                                   "one; nothing written"),
                      std::string::npos)
                << run.err;
            EXPECT_TRUE(S_ISBLK(mode_of(disk)));
        }
        std::filesystem::create_directory(dir / "folder");
        run = test_run(tool.program, tool.arguments(dir / "folder"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write " + dir / "folder" + ": it is a directory"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(has_temporary(dir));
    }
}

TEST(OutputPath, DevStdoutWritesThroughTheDescriptor)
{
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const std::string model = model_of(tool);
        ScratchDir dir;

        // Standard output a file of the test's own: the model lands in that very file, which
        // is not replaced by another (its inode stays).
        const std::string file = dir / "stdout.3d";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        struct stat before {};
        ASSERT_EQ(fstat(fd, &before), 0);
        TestProcess process(tool.program, tool.arguments("/dev/stdout"), dir.path(), fd);
        close(fd);
        TestRun run = process.finish(run_limit);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test_read_file(file), model);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);

        // Standard output a pipe: the model comes through it.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::string received;
        std::thread reader([&] {
            char chunk[4096];
            ssize_t got = 0;
            while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
                received.append(chunk, static_cast<size_t>(got));
        });
        {
            TestProcess piped(tool.program, tool.arguments("/dev/stdout"), dir.path(), ends[1]);
            close(ends[1]);
            run = piped.finish(run_limit);
        }
        reader.join();
        close(ends[0]);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(received, model);
        EXPECT_FALSE(has_temporary(dir));
    }
}

TEST(OutputErrors, StandardOutputThatTakesNothingFailsTheRun)
{
    // A pipe whose reader has gone: the model (rad-mkmodel without --output) or the report
    // (rad-convert) is lost, and the tool says so.
    ScratchDir dir;
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
    } runs[] = {
        {"rad-mkmodel", mkmodel, {"cube", "--faces", "12"}},
        {"rad-convert", convert, {fixtures + "/ring.stl", dir / "ring.3d"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        TestProcess process(r.program, r.arguments, dir.path(), ends[1]);
        close(ends[1]);
        const TestRun run = process.finish(run_limit);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  std::string(r.name) + ": cannot write to standard output: Broken pipe\n");
    }
}

// A grid of side × side vertices as an ASCII PLY: big enough that writing its model takes a
// while, so a signal can arrive while the temporary file is there.
std::string grid_ply(int side)
{
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(side * side) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string((side - 1) * (side - 1)) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            text += std::to_string(column) + " " + std::to_string(row) + " " +
                    std::to_string((row * 7 + column * 3) % 5) + "\n";
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column) {
            const int corner = row * side + column;
            text += "4 " + std::to_string(corner) + " " + std::to_string(corner + 1) + " " +
                    std::to_string(corner + side + 1) + " " + std::to_string(corner + side) + "\n";
        }
    return text;
}

TEST(Signals, ConverterRemovesItsTemporaryFileWhenStopped)
{
    ScratchDir dir;
    const std::string input = dir.write("grid.ply", grid_ply(300));
    const std::string output = dir / "out/grid.3d";
    std::filesystem::create_directory(dir / "out");

    // A file size limit that the model passes: SIGXFSZ comes while the temporary file is being
    // written, every time.
    const pid_t limited = fork();
    ASSERT_GE(limited, 0);
    if (limited == 0) {
        const rlimit size_limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &size_limit);
        const int quiet = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        execl(convert.c_str(), convert.c_str(), input.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(limited, &status, 0), limited);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));

    // SIGQUIT, sent once the temporary file is seen: the run is stopped there (SIGSTOP) so the
    // signal comes before the rename whatever the machine's speed.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        TestProcess process(convert, {input, output}, dir.path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!caught && std::chrono::steady_clock::now() < deadline &&
               !std::filesystem::exists(output)) {
            for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
                if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
                    // It may have renamed it just now, before it stopped.
                    caught = process.stop() && std::filesystem::exists(entry.path());
                    process.signal(SIGQUIT);
                    process.signal(SIGCONT);
                    break;
                }
        }
        const TestRun run = process.finish(run_limit);
        if (caught) {
            EXPECT_EQ(run.status, 128 + SIGQUIT) << run.err;
        }
        std::filesystem::remove(output);
    }
    EXPECT_TRUE(caught) << "the temporary file was never seen in five runs";
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST(ConvertInput, InputThatIsNotARegularFileIsRefusedAtOnce)
{
    ScratchDir dir;
    const std::string fifo = dir / "mesh.stl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TestProcess process(convert, {fifo, dir / "out.3d"}, dir.path());
    const TestRun run = process.finish(run_limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rad-convert: cannot read " + fifo +
                           ": it is a FIFO (named pipe), not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.3d"));
}

std::string binary_stl_header(uint32_t triangles)
{
    std::string text(80, ' ');
    for (int k = 0; k < 4; ++k)
        text += static_cast<char>((triangles >> (8 * k)) & 0xFF);
    return text;
}

TEST(ConvertInput, HeadersThatClaimMoreThanTheFileHoldsAreRefused)
{
    ScratchDir dir;
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        // Like a known damaged file: a count far past 32 bits over a few bytes of records.
        {"huge.off", "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "the OFF header claims 353535235358 vertices and 1 face, which need at least "
         "2121211412152 bytes; the file holds 29"},
        {"comments.off", "# made by hand\nCOFF\n# counts next\n4000000 2000000 0\n",
         "the OFF header claims 4000000 vertices and 2000000 faces, which need at least "
         "32000000 bytes; the file holds 3"},
        {"ascii.ply",
         "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\nproperty float "
         "y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n",
         "the PLY header claims 100000000 vertex elements, 1 face element, which need at least "
         "600000001 bytes; the file holds 6"},
        {"binary.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 5000000\nproperty float "
         "x\nproperty float y\nproperty float z\nelement face 0\nproperty list uchar int "
         "vertex_indices\nend_header\n" +
             std::string(12, '\0'),
         "the PLY header claims 5000000 vertex elements, 0 face elements, which need at least "
         "60000000 bytes; the file holds 12"},
        {"binary.stl", binary_stl_header(0xFFFFFFFFu) + std::string(50, '\0'),
         "the binary STL header claims 4294967295 triangles, which need at least 214748364834 "
         "bytes; the file holds 134"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.text);
        TestProcess process(convert, {path, dir / "out.3d"}, dir.path());
        const TestRun run = process.finish(run_limit);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "rad-convert: cannot read " + path + ": " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.3d"));
    }
    // Headers that tell the truth pass the checks: the fixtures convert.
    for (const char* name : {"ring.off", "ring.stl", "octahedron.ply"}) {
        SCOPED_TRACE(name);
        std::string message;
        const std::string path = fixtures + "/" + name;
        EXPECT_TRUE(import_check_counts(path, std::filesystem::file_size(path), message))
            << message;
    }
}

TEST(ConvertInput, TheImportIsHeldToItsMemoryBudget)
{
    // Within the budget a file of the size imports; past it the import fails as out of
    // memory, and the budget says it was the cause. Outside a budget nothing is bounded.
    const std::string path = fixtures + "/octahedron.ply";
    const uint64_t size = std::filesystem::file_size(path);
    EXPECT_GE(import_memory_limit(size), uint64_t{256} << 20);
    {
        Assimp::Importer importer;
        import_budget_begin(import_memory_limit(size));
        const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
        import_budget_end();
        EXPECT_NE(scene, nullptr) << importer.GetErrorString();
        EXPECT_FALSE(import_budget_exceeded());
    }
    {
        Assimp::Importer importer;
        import_budget_begin(512);
        const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
        import_budget_end();
        EXPECT_EQ(scene, nullptr);
        EXPECT_TRUE(import_budget_exceeded());
    }
    std::vector<char> outside(1 << 20);
    EXPECT_EQ(outside.size(), size_t{1} << 20);
}

} // namespace
