// The shared test helpers. They write only inside scratch directories of their own under the
// build tree, and they start programs only with the files they made for them.
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Starts programs for the tests and gathers what they leave behind. test_run() and TestProcess
// share one spawn helper, which ties the child's streams to files in a scratch directory, and one
// translation of the wait status. An empty scratch path means the directory could not be made, and
// then nothing is started. In TestProcess a positive pid_ stands for a child still to be
// collected: finish() clears it, and the destructor kills and reaps a child that was never
// finished.
extern char** environ;

namespace {

// Starts program with args in cwd (or the test's own directory), standard input from in_path,
// standard output to out_fd when it is >= 0 and else to the file out_path, and standard error
// to the file err_path. The process id, or -1 after a test failure that says why.
pid_t test_spawn(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd, const std::string& in_path, int out_fd,
                 const std::string& out_path, const std::string& err_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order they were added and before the exec. Relative stream paths are
    // therefore resolved from the test's own directory, but a relative program path from cwd.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before the first pointer is
    // taken: growing it later would move the strings.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message is made from its result and not
    // from errno.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return -1;
    }
    return pid;
}

// The exit status, or 128 + the signal that ended the process, as a shell gives it.
int test_end_status(int wait_status)
{
    // Valid only for a process that has ended, not for a stopped one. An end by SIGKILL, signal 9,
    // gives 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

} // namespace

bool test_load_model(Object3D& object, const std::string& path, std::string* error)
{
    // Several kilobytes: kept off the stack.
    static ObjectLoadResult result;
    // The static result is shared by all calls, so its text is copied out before the next load,
    // and two loads must not overlap.
    const bool loaded = object_load(&object, path.c_str(), ObjectLoadSink{}, result) != nullptr;
    if (!loaded && error != nullptr)
        *error = result.text;
    return loaded;
}

std::string test_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty or unopened file inserts nothing and only sets the fail bit of text, so str() is
    // still "".
    text << in.rdbuf();
    return text.str();
}

TestScratch::TestScratch(const std::string& tag)
{
    std::string pattern = std::string(RAD_BINARY_DIR) + "/test-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the real name. On failure path_
    // stays empty, which the callers test for.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory from " << pattern << ": "
                      << std::strerror(errno);
        return;
    }
    path_ = pattern;
}

TestScratch::~TestScratch()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TestScratch::write(const std::string& name, const std::string& text) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

std::vector<std::string> TestScratch::entries() const
{
    // Only the top level is listed, in no particular order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    return names;
}

TestRun test_run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd)
{
    TestRun run;
    // The input and the two outputs are files of a scratch directory of the run's own.
    const TestScratch files("run");
    if (files.path().empty())
        return run;
    const std::string out_path = files.file("stdout");
    const std::string err_path = files.file("stderr");
    const pid_t pid =
        test_spawn(program, args, cwd, files.write("stdin", ""), -1, out_path, err_path);
    if (pid < 0)
        return run;
    int wait_status = 0;
    if (waitpid(pid, &wait_status, 0) != pid) {
        ADD_FAILURE() << "cannot wait for " << program;
        return run;
    }
    run.status = test_end_status(wait_status);
    run.out = test_read_file(out_path);
    run.err = test_read_file(err_path);
    return run;
}

TestProcess::TestProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, int out_fd)
    : files_("process")
{
    if (files_.path().empty())
        return;
    pid_ = test_spawn(program, args, cwd, files_.write("stdin", ""), out_fd, files_.file("stdout"),
                      files_.file("stderr"));
}

TestProcess::~TestProcess()
{
    // The check matters: kill with -1 would signal every process the user may signal. SIGKILL also
    // ends a process that stop() has halted, so the wait that follows returns.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void TestProcess::signal(int signal_number) const
{
    if (pid_ > 0)
        kill(pid_, signal_number);
}

bool TestProcess::stop() const
{
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0)
        return false;
    // WNOWAIT leaves an ended process's status for finish() to collect.
    for (;;) {
        // With WNOHANG and no change to report, waitid succeeds and leaves si_pid 0, so the record
        // is cleared for each round and the loop sleeps and asks again.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) !=
            0)
            return false;
        if (info.si_pid == pid_)
            return info.si_code == CLD_STOPPED;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

std::string TestProcess::out() const
{
    // A process that was given out_fd has no such file, and the result is then "".
    return test_read_file(files_.file("stdout"));
}

bool TestProcess::wait_for_output(const std::string& text, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The file is read afresh each round, and before the clock is looked at, so text already there
    // is found even with a wait of 0 seconds.
    while (out().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TestRun TestProcess::finish(double seconds)
{
    TestRun run;
    if (pid_ <= 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int wait_status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &wait_status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        ADD_FAILURE() << "the program did not end within " << seconds << " s; killed";
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    } else if (ended == pid_) {
        run.status = test_end_status(wait_status);
    }
    // The process id may be used again by the system once the child is collected. Clearing it
    // keeps the destructor from signalling a stranger, and makes a second finish() return an empty
    // record with status -1.
    pid_ = -1;
    run.out = out();
    run.err = test_read_file(files_.file("stderr"));
    return run;
}
