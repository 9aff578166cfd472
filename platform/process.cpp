// The Linux process around the program, shared by both backends: termination signals turned
// into a request to stop, and the check that standard output took every byte. The signal
// handler only sets a flag; everything else happens in the program's own flow or at exit.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

volatile sig_atomic_t process_stop_requested;
const char* process_program = "rad";

void process_on_signal(int)
{
    process_stop_requested = 1;
}

// Runs at exit, after the program's last output: what the buffer still holds is written now,
// and a write that failed then or at any earlier point is reported.
void process_check_output()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0)
        return;
    const int error_number = errno;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", process_program,
                 error_number != 0 ? std::strerror(error_number) : "write error");
    // exit() is already under way: only _exit may end the process from here.
    std::fflush(stderr);
    _exit(1);
}

} // namespace

void platform_process_startup(const char* program)
{
    process_program = program;
    struct sigaction action {};
    action.sa_handler = process_on_signal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read or write the signal lands in goes on, and the next frame stops.
    action.sa_flags = SA_RESTART;
    const int stopping[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int signal_number : stopping)
        sigaction(signal_number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::atexit(process_check_output);
}

bool platform_stop_requested()
{
    return process_stop_requested != 0;
}
