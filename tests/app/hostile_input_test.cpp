// What rad-headless does with input that could hurt the machine: a model or script that is not
// a regular file (refused at once, never waited on), a termination signal (the run ends as
// Escape ends it, with the report), and standard output that cannot take the output (a
// message on standard error and a failing status). Every special file is the test's own,
// made inside its scratch directory; no test touches /dev.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace {

const std::string headless = std::string(RAD_BINARY_DIR) + "/rad-headless";
// Long enough for a slow machine under the sanitizers; a run that hangs is killed after it.
constexpr double run_limit = 60.0;

enum class Special { fifo, socket, zero_device };

const char* special_kind(Special special)
{
    switch (special) {
    case Special::fifo:
        return "a FIFO (named pipe)";
    case Special::socket:
        return "a socket";
    case Special::zero_device:
        return "a character device";
    }
    return "";
}

// Makes a special file at path. False (with the reason in why) where this machine does not let
// the test make one, which only a device node needs: root and a device-capable file system.
bool make_special(Special special, const std::string& path, std::string& why)
{
    switch (special) {
    case Special::fifo:
        if (mkfifo(path.c_str(), 0600) == 0)
            return true;
        break;
    case Special::socket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || path.size() >= sizeof address.sun_path)
            break;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (bound)
            return true;
        break;
    }
    case Special::zero_device:
        // A node of our own with the numbers of the zero device: endless zero bytes.
        if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
            return true;
        break;
    }
    why = std::strerror(errno);
    return false;
}

constexpr Special specials[] = {Special::fifo, Special::socket, Special::zero_device};

TEST(NotAFile, ModelThatIsNotARegularFileIsRefusedAtOnce)
{
    for (const Special special : specials) {
        SCOPED_TRACE(special_kind(special));
        ScratchDir dir;
        std::string why;
        if (!make_special(special, dir.file("rad.3d"), why)) {
            std::printf("skipped %s: %s\n", special_kind(special), why.c_str());
            continue;
        }
        TestProcess process(headless, {"--frames", "3"}, dir.path());
        const TestRun result = process.finish(run_limit);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("rad.3d: cannot open: it is ") + special_kind(special) +
                                  ", not a regular file\n");
    }
}

TEST(NotAFile, ScriptThatIsNotARegularFileIsRefusedAtOnce)
{
    for (const Special special : specials) {
        SCOPED_TRACE(special_kind(special));
        ScratchDir dir;
        dir.write("rad.3d", cube_model(60));
        std::string why;
        if (!make_special(special, dir.file("script.txt"), why)) {
            std::printf("skipped %s: %s\n", special_kind(special), why.c_str());
            continue;
        }
        TestProcess process(headless, {"--input", "script.txt"}, dir.path());
        const TestRun result = process.finish(run_limit);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string("rad-headless: cannot read the input script "
                                          "'script.txt': it is ") +
                                  special_kind(special) + ", not a regular file\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(NotAFile, ScriptFifoWithAWriterThatNeverStopsIsNotRead)
{
    // The stand-in for an endless device: a FIFO whose writer writes blank lines forever once
    // anything opens it for reading.
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const std::string fifo = dir.file("script.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> opened{false};
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        int fd = -1;
        while (!stop && fd < 0) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0)
            return;
        opened = true;
        const std::string lines(4096, '\n');
        while (!stop && write(fd, lines.data(), lines.size()) != 0) {
        }
        close(fd);
    });
    TestProcess process(headless, {"--input", "script.txt"}, dir.path());
    const TestRun result = process.finish(run_limit);
    stop = true;
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("it is a FIFO (named pipe), not a regular file"), std::string::npos)
        << result.err;
    EXPECT_FALSE(opened);
}

TEST(Signals, TerminationSignalsEndTheRunWithTheReport)
{
    // Enough vertices that the load messages overflow the output buffer: once they show in
    // the file the handlers are in place, since they are set before the model is read.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        ScratchDir dir;
        dir.write("rad.3d", sphere_model(60, 24, 32));
        TestProcess process(headless, {"--frames", "2147483647", "--ticks-per-frame", "1"},
                            dir.path());
        ASSERT_TRUE(process.wait_for_output("read vertice 400\r", run_limit));
        process.signal(signal_number);
        const TestRun result = process.finish(run_limit);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const size_t report = result.out.find("Frames:        ");
        ASSERT_NE(report, std::string::npos) << result.out.substr(result.out.size() - 200);
        const long frames = std::strtol(result.out.c_str() + report + 15, nullptr, 10);
        EXPECT_GE(frames, 1);
        // One tick a frame: the time and the rate follow the frames counted.
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "Frames:        %ld\nelapsed time   %f seconds\naverage fps    %f\n", frames,
                      static_cast<double>(frames) * (1.0 / 18.2),
                      static_cast<double>(frames) / (static_cast<double>(frames) * (1.0 / 18.2)));
        EXPECT_EQ(result.out.substr(report, std::strlen(expected)), expected);
        EXPECT_NE(result.out.find("% of the faces are visible\n", report), std::string::npos);
    }
}

TEST(OutputErrors, ClosedStandardOutputIsReportedAndFails)
{
    // A pipe whose reader has gone: every write fails, as on a full disk.
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "a run with its report" : "a load failure");
        ScratchDir dir;
        // The load failure comes after the load messages, so that they meet the closed pipe.
        dir.write("rad.3d", loads ? cube_model(60) : std::string("3 1\nzero\n"));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        TestProcess process(headless, {"--frames", "3"}, dir.path(), ends[1]);
        close(ends[1]);
        const TestRun result = process.finish(run_limit);
        EXPECT_EQ(result.status, 1);
        // The failure's message flushes standard output first, so that the two read in order;
        // the reason of that earlier failed write is gone by the end.
        const std::string said = std::string("rad-headless: cannot write to standard output: ") +
                                 (loads ? "Broken pipe\n" : "write error\n");
        ASSERT_GE(result.err.size(), said.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - said.size()), said);
        EXPECT_EQ(result.err.find("rad.3d: header: 3 vertices and 1 faces need") !=
                      std::string::npos,
                  !loads)
            << result.err;
    }
}

// A file system of a few pages of the test's own, mounted on a scratch folder and filled to the
// last byte, stands in for a full disk; it is unmounted when the test ends.
class FullDisk {
  public:
    explicit FullDisk(const std::string& folder) : folder_(folder)
    {
        if (mkdir(folder.c_str(), 0700) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0)
            close(fd);
    }
    ~FullDisk()
    {
        if (mounted_)
            umount(folder_.c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};

TEST(OutputErrors, FullDiskIsReportedAndFails)
{
    ScratchDir dir;
    dir.write("rad.3d", cube_model(60));
    const FullDisk disk(dir.file("full"));
    if (!disk.mounted())
        GTEST_SKIP() << "no file system can be mounted here: " << disk.why();
    const int out = open(dir.file("full/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0) << std::strerror(errno);
    TestProcess process(headless, {"--frames", "3"}, dir.path(), out);
    close(out);
    const TestRun result = process.finish(run_limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "rad-headless: cannot write to standard output: No space left on device\n");
}

} // namespace
