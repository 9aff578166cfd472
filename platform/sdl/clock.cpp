// The window backend's start-up and tick count. The program takes no arguments, so this
// backend ignores them; the ticks come from the monotonic clock and never wait.
#include "platform/platform.h"

void platform_startup(int, char**)
{
    platform_process_startup("rad");
}

uint32_t platform_ticks()
{
    return platform_monotonic_ticks();
}
