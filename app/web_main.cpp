// The browser page's entry points, called by the page's script in place of main: start-up,
// one frame per call (the page runs as many as fit in its time budget for each animation
// callback, so it owns the loop) and shutdown with the report. It holds the frame step's state
// between calls and never releases the object, as the program does not; it knows nothing of
// the browser beyond these three C names.
#include <cstdint>
#include <cstdio>

#include "app/app.h"
#include "platform/platform.h"

namespace {

enum class PageRun { not_started, running, ended };

// Static, so the object stays reachable until the page drops the module.
AppState page_state;
PageRun page_run = PageRun::not_started;

void write_stdout(void*, const char* text)
{
    std::fputs(text, stdout);
}

} // namespace

// The page shows standard output as it comes, so every entry point flushes before it returns.
extern "C" {

// Start-up on the model the page's backend names (rad.3d in the current folder). Returns 0, or
// the exit status (1) after the line that says why the model cannot be shown. Only the first
// call starts anything.
int32_t rad_start()
{
    if (page_run != PageRun::not_started)
        return 1;
    const bool started = app_startup(page_state, platform_startup(0, nullptr),
                                     ObjectLoadSink{write_stdout, nullptr});
    page_run = started ? PageRun::running : PageRun::ended;
    std::fflush(stdout);
    return started ? 0 : 1;
}

// One frame. Returns 1 when it read Escape (the run is over: call rad_stop), else 0; outside a
// running start-up it runs nothing and returns 1.
int32_t rad_frame()
{
    if (page_run != PageRun::running)
        return 1;
    const bool escaped = app_frame(page_state);
    std::fflush(stdout);
    return escaped ? 1 : 0;
}

// Shutdown and the report, once; returns the exit status.
int32_t rad_stop()
{
    if (page_run != PageRun::running)
        return 1;
    page_run = PageRun::ended;
    const int status = app_shutdown();
    std::fflush(stdout);
    return status;
}
}
