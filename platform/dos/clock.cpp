// The tick count: the BIOS count at 0040:006Ch in the interactive program; in the test mode with
// /TICKS:T, floor(k × T) after k frames, so the report is the same on every machine.
#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t bios_tick_count_linear = 0x46C;

} // namespace

uint32_t platform_ticks()
{
    const DosSettings& settings = dos_settings;
    if (!settings.fixed_ticks)
        return *dos_linear<volatile uint32_t>(bios_tick_count_linear);
    // k < 2^31 and the numerator < 10^18 < 2^60: the product needs three 32-bit words, divided
    // word by word by the denominator (< 2^30), of which the lowest quotient word is the count.
    const uint64_t k = static_cast<uint64_t>(dos_frames_presented);
    const uint64_t low_product = k * (settings.ticks_numerator & 0xFFFFFFFFu);
    const uint64_t high_product = k * (settings.ticks_numerator >> 32) + (low_product >> 32);
    const uint32_t word[3] = {static_cast<uint32_t>(high_product >> 32),
                              static_cast<uint32_t>(high_product),
                              static_cast<uint32_t>(low_product)};
    uint64_t rest = 0;
    uint32_t quotient = 0;
    for (const uint32_t w : word) {
        const uint64_t dividend = (rest << 32) | w;
        quotient = static_cast<uint32_t>(dividend / settings.ticks_denominator);
        rest = dividend % settings.ticks_denominator;
    }
    return quotient;
}
