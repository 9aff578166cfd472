// 64-bit division for 32-bit targets: the helpers the compiler calls for / and % on 64-bit
// integers. Shift and subtract only, so nothing here calls back into them.
#include <stdint.h>

namespace {

uint64_t divide(uint64_t n, uint64_t d, uint64_t* remainder)
{
    if (d == 0) {
        // Division by zero is a bug in the caller; trap as the hardware would.
        __builtin_trap();
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= static_cast<uint64_t>(1) << bit;
        }
    }
    if (remainder != nullptr)
        *remainder = r;
    return q;
}

} // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d)
{
    return divide(n, d, nullptr);
}

uint64_t __umoddi3(uint64_t n, uint64_t d)
{
    uint64_t r;
    divide(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d)
{
    const bool negative = (n < 0) != (d < 0);
    const uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
    const uint64_t q = divide(un, ud, nullptr);
    return static_cast<int64_t>(negative ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d)
{
    const uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
    uint64_t r;
    divide(un, ud, &r);
    return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder)
{
    return divide(n, d, remainder);
}

} // extern "C"
