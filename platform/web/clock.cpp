// The page's tick count: the page clock (performance.now(), in milliseconds) read as BIOS
// timer ticks, or a fixed number of ticks per transfer in test mode. It never waits.
#include <emscripten.h>

#include <cmath>

#include "platform/platform.h"
#include "platform/web/web_backend.h"

namespace {

constexpr double ticks_per_millisecond = 1193182.0 / 65536.0 / 1000.0;
constexpr double tick_wrap = 4294967296.0;

bool fixed_ticks;
// Ticks per transfer as an exact fraction: both whole numbers below 2^53.
double fixed_numerator;
double fixed_denominator = 1.0;

// floor(value) mod 2^32 of a non-negative finite value, as the 32-bit BIOS count wraps.
uint32_t wrap_ticks(double value)
{
    if (!(value >= 0.0) || !std::isfinite(value))
        return 0;
    return static_cast<uint32_t>(std::fmod(std::floor(value), tick_wrap));
}

} // namespace

uint32_t platform_ticks()
{
    if (!fixed_ticks)
        return wrap_ticks(emscripten_get_now() * ticks_per_millisecond);
    // k × numerator can pass 2^53 in a long run and round; the quotient's floor then stays
    // within a tick of floor(k × T), which only the report ever reads.
    const double product = static_cast<double>(web_frames_presented) * fixed_numerator;
    return wrap_ticks(std::floor(product / fixed_denominator));
}

int32_t web_fix_ticks(double numerator, double denominator)
{
    if (!(denominator >= 1.0) || !(numerator >= 0.0) || numerator > 9007199254740992.0 ||
        denominator > 9007199254740992.0)
        return 0;
    fixed_ticks = true;
    fixed_numerator = std::floor(numerator);
    fixed_denominator = std::floor(denominator);
    return 1;
}
