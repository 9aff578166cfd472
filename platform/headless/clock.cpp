// The headless tick count: either the real clock or a fixed number of ticks per presented
// frame, so a scripted run reports the same time on every machine. It never reads a clock in
// the fixed case.
#include "platform/headless/headless.h"
#include "platform/platform.h"

uint32_t platform_ticks()
{
    const HeadlessSettings& settings = headless_settings;
    if (!settings.fixed_ticks)
        return platform_monotonic_ticks();
    // floor(k × T) with T = numerator / denominator: k < 2^63 and the numerator < 10^18 keep
    // the product inside 128 bits. The count wraps at 2^32 as the BIOS count does.
    const unsigned __int128 product =
        static_cast<unsigned __int128>(headless_frames_presented) * settings.ticks_numerator;
    return static_cast<uint32_t>(product / settings.ticks_denominator);
}
