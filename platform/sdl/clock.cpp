// The window backend's tick count: the monotonic clock, which never waits.
#include "platform/platform.h"

uint32_t platform_ticks()
{
    return platform_monotonic_ticks();
}
