// The real tick clock both backends use: a monotonic clock read as BIOS timer ticks. It never
// sleeps and keeps no state of its own.
#include <chrono>

#include "platform/platform.h"

uint32_t platform_monotonic_ticks()
{
    // The PIT runs at 1193182 Hz and the BIOS counts one tick per 65536 of its cycles. Integer
    // arithmetic in 128 bits keeps the floor exact however long the clock has been running.
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const unsigned __int128 cycles = static_cast<unsigned __int128>(nanoseconds) * 1193182u;
    const unsigned __int128 ticks = cycles / (static_cast<unsigned __int128>(65536) * 1000000000u);
    return static_cast<uint32_t>(ticks);
}
