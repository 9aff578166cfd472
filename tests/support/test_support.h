// What the test programs share: loading a model without its progress messages, scratch
// directories, reading files, and running a built program as a user would. Nothing here writes
// outside the scratch directories it makes under the build tree.
#pragma once

#include <string>
#include <vector>

#include "object/object.h"

// Loads path into object with the progress messages dropped. On failure the object is empty,
// error (when given) receives the result's text, and the result is false.
bool test_load_model(Object3D& object, const std::string& path, std::string* error = nullptr);

// The whole file, or "" when it cannot be read.
std::string test_read_file(const std::string& path);

// A fresh directory under the build tree, removed with everything in it at the end. The tag
// goes into its name, so a directory left by a crash says which test made it.
class TestScratch {
  public:
    explicit TestScratch(const std::string& tag);
    ~TestScratch();
    TestScratch(const TestScratch&) = delete;
    TestScratch& operator=(const TestScratch&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes text to the named file and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    // The names in the directory, to see what a run left behind.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

// How a program run ended: its exit status, or 128 + the signal that ended it (the shell's
// convention); -1 when it could not be started. out and err are what it wrote.
struct TestRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with args (argv[0] is the program) in directory cwd (or the test's own), with an
// empty standard input.
TestRun test_run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd = {});

// A program started and not yet waited for, for the tests that signal it, feed it a
// standard output of their own or must not hang when it does. Standard input is empty; the
// outputs go to files of the process's own unless out_fd (>= 0) is to be its standard output.
// A process still running when the record goes is killed and reaped.
class TestProcess {
  public:
    TestProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd = {}, int out_fd = -1);
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int signal_number) const;
    // Sends SIGSTOP and returns once the process is really stopped (kill only queues the
    // signal; it may run on another core a moment longer). False if it ended first.
    bool stop() const;
    // What the program has written to its standard output file so far.
    std::string out() const;
    // Waits up to `seconds` for out() to contain text; false if it did not come.
    bool wait_for_output(const std::string& text, double seconds) const;
    // Waits up to `seconds` for the end. A program still running then is killed, the test
    // fails, and the status is -1.
    TestRun finish(double seconds);

  private:
    TestScratch files_;
    int pid_ = -1;
};
