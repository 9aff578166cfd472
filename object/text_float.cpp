// Text to float: reduces the item to an integer times a power of two or ten, then builds the
// float's bits from exact integer arithmetic. It never computes with float or double (whose
// rounding differs between hosts, as on the x87), allocates nothing, and reads only the item.
#include "object/text_float.h"

#include <cstdint>
#include <cstring>

namespace {

static_assert(sizeof(float) == sizeof(uint32_t), "a float is an IEEE single, 32 bits");

// The layout of an IEEE single: 23 stored significand bits under a hidden one, an 8-bit
// exponent biased by 127. A normal float is sig * 2^(exp - 150) with sig in [2^23, 2^24) and
// exp = 1..254 the stored exponent; a subnormal is sig * 2^-149 with sig below 2^23.
constexpr int significand_bits = 24; // with the hidden bit
constexpr int64_t subnormal_lsb = -149;
constexpr int64_t exponent_bias_lsb = 150; // stored exponent = weight of the lowest bit + 150
constexpr uint32_t stored_significand_mask = 0x007fffff;
constexpr uint32_t infinity_bits = 0x7f800000;

// Exponents, decimal and binary, are held within +-2^60, where adding two never overflows.
// Every value the conversion can tell apart lies between 2^-151 and 2^128, so an exponent at
// the limit decides the result as its true value would, for any item shorter than 2^57 bytes
// (whose digits move the point by less than 2^59 places): far more than any memory holds.
constexpr int64_t exponent_limit = int64_t{1} << 60;

int64_t exponent_clamp(int64_t exponent)
{
    if (exponent > exponent_limit)
        return exponent_limit;
    if (exponent < -exponent_limit)
        return -exponent_limit;
    return exponent;
}

// Both arguments within the limit, so the sum cannot overflow before it is clamped.
int64_t exponent_add(int64_t a, int64_t b)
{
    return exponent_clamp(a + b);
}

int bit_length(uint64_t value)
{
    int length = 0;
    for (int step = 32; step > 0; step /= 2) {
        if (value >> step != 0) {
            value >>= step;
            length += step;
        }
    }
    return length + static_cast<int>(value);
}

// The bits of the float nearest to (m + s) * 2^e, where m > 0 and s = 0 when sticky is false,
// otherwise some value strictly between 0 and 1. With sticky set m must be at least 2^24: then
// s lies below the rounding position and only says "more than these bits".
uint32_t binary_to_bits(uint64_t m, int64_t e, bool sticky)
{
    // Top bit of m moved to bit 63. The significand keeps at most 24 of those 64 bits, so at
    // least 40 are dropped, and the zeros shifted in (at most 39 when sticky) stay among them.
    const int unused = 64 - bit_length(m);
    m <<= unused;
    e -= unused;
    const int64_t top = e + 63; // the value lies in [2^top, 2^(top+1))
    if (top >= 128)
        return infinity_bits;
    if (top < -150)
        return 0; // below 2^-150, half the smallest subnormal
    // The weight of the significand's lowest bit: 24 bits below the top, but never below the
    // subnormals' 2^-149. From here top is in [-150, 127], so drop is 40..64.
    const int64_t lsb =
        top - (significand_bits - 1) > subnormal_lsb ? top - (significand_bits - 1) : subnormal_lsb;
    const int drop = static_cast<int>(lsb - e);
    uint64_t significand = drop == 64 ? 0 : m >> drop;
    const bool half = (m >> (drop - 1) & 1) != 0;
    const bool beyond_half = sticky || (m & ((uint64_t{1} << (drop - 1)) - 1)) != 0;
    if (half && (beyond_half || (significand & 1) != 0))
        ++significand;
    int64_t exponent = lsb;
    if (significand == uint64_t{1} << significand_bits) {
        // Rounded up into the next binade.
        significand >>= 1;
        ++exponent;
    }
    if (significand < uint64_t{1} << (significand_bits - 1))
        return static_cast<uint32_t>(significand); // subnormal or zero: exponent is -149
    const int64_t stored_exponent = exponent + exponent_bias_lsb;
    if (stored_exponent >= 255)
        return infinity_bits;
    return static_cast<uint32_t>(stored_exponent) << (significand_bits - 1) |
           (static_cast<uint32_t>(significand) & stored_significand_mask);
}

// An unsigned integer in fixed storage: 32-bit limbs, least significant first. The decimal
// conversion needs fewer than 580 bits (see decimal_to_bits), well inside the capacity; an
// operation whose result would not fit sets overflow instead of writing past the limbs.
constexpr int bignum_limbs = 24;

struct Bignum {
    uint32_t limb[bignum_limbs];
    int size;      // limbs in use; limb[size - 1] is non-zero, and size is 0 for zero
    bool overflow; // a result did not fit; the value is then meaningless
};

void bignum_set(Bignum& a, uint32_t value)
{
    a.limb[0] = value;
    a.size = value != 0 ? 1 : 0;
    a.overflow = false;
}

// Only the limbs in use are copied: the others have never been written.
void bignum_copy(Bignum& to, const Bignum& from)
{
    std::memcpy(to.limb, from.limb, static_cast<size_t>(from.size) * sizeof from.limb[0]);
    to.size = from.size;
    to.overflow = from.overflow;
}

// a = a * factor + addend.
void bignum_multiply_add(Bignum& a, uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    for (int i = 0; i < a.size; ++i) {
        // At most (2^32 - 1)^2 + 2^32 - 1 < 2^64.
        const uint64_t product = static_cast<uint64_t>(a.limb[i]) * factor + carry;
        a.limb[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        if (a.size == bignum_limbs) {
            a.overflow = true;
            return;
        }
        a.limb[a.size++] = static_cast<uint32_t>(carry);
    }
}

constexpr uint32_t powers_of_ten[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

void bignum_multiply_power_of_ten(Bignum& a, int power)
{
    for (; power >= 9; power -= 9)
        bignum_multiply_add(a, powers_of_ten[9], 0);
    bignum_multiply_add(a, powers_of_ten[power], 0);
}

void bignum_shift_left(Bignum& a, int bits)
{
    if (a.size == 0)
        return;
    const int limbs = bits / 32;
    const int rest = bits % 32;
    const int top = static_cast<int>(a.limb[a.size - 1] >> (31 - rest) >> 1); // bits pushed out
    const int size = a.size + limbs + (top != 0 ? 1 : 0);
    if (size > bignum_limbs) {
        a.overflow = true;
        return;
    }
    if (top != 0)
        a.limb[size - 1] = static_cast<uint32_t>(top);
    // From the top down, so no limb is overwritten before it is read.
    for (int i = a.size - 1; i >= 0; --i) {
        const uint32_t below = i > 0 && rest != 0 ? a.limb[i - 1] >> (32 - rest) : 0;
        a.limb[i + limbs] = a.limb[i] << rest | below;
    }
    for (int i = 0; i < limbs; ++i)
        a.limb[i] = 0;
    a.size = size;
}

int bignum_compare(const Bignum& a, const Bignum& b)
{
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// a = a - b, for a >= b.
void bignum_subtract(Bignum& a, const Bignum& b)
{
    uint32_t borrow = 0;
    for (int i = 0; i < a.size; ++i) {
        const uint64_t subtrahend = static_cast<uint64_t>(i < b.size ? b.limb[i] : 0) + borrow;
        const uint64_t minuend = a.limb[i];
        borrow = minuend < subtrahend ? 1 : 0;
        a.limb[i] =
            static_cast<uint32_t>(minuend + (static_cast<uint64_t>(borrow) << 32) - subtrahend);
    }
    while (a.size > 0 && a.limb[a.size - 1] == 0)
        --a.size;
}

int bignum_bit_length(const Bignum& a)
{
    if (a.size == 0)
        return 0;
    return 32 * (a.size - 1) + bit_length(a.limb[a.size - 1]);
}

// floor(a / 2^shift), for a quotient known to fit 64 bits.
uint64_t bignum_bits_from(const Bignum& a, int shift)
{
    const int i = shift / 32;
    const int offset = shift % 32;
    const auto limb = [&a](int k) -> uint64_t { return k < a.size ? a.limb[k] : 0; };
    const uint64_t low = limb(i) | limb(i + 1) << 32;
    const uint64_t high = limb(i + 2);
    return offset == 0 ? low : low >> offset | high << (64 - offset);
}

// floor(num / den) for a quotient known to lie in [2^24, 2^26); num keeps the remainder.
uint32_t bignum_divide(Bignum& num, const Bignum& den)
{
    // An estimate from the leading bits. When den is longer than 32 bits, s is chosen so that
    // d = floor(den / 2^s) has 32; n = floor(num / 2^s) stays below 2^58, and num / den lies
    // strictly between n / (d + 1) and (n + 1) / d, both within 2^26 / 2^31 of n / d: the true
    // quotient is the estimate floor(n / d) or one of its neighbours. Otherwise s = 0 and the
    // estimate is exact.
    const int length = bignum_bit_length(den);
    const int shift = length > 32 ? length - 32 : 0;
    const uint64_t n = bignum_bits_from(num, shift);
    const uint64_t d = bignum_bits_from(den, shift);
    uint32_t quotient = static_cast<uint32_t>(n / d); // a runtime helper call on the 486
    // Settled exactly: quotient * den <= num < (quotient + 1) * den.
    Bignum product;
    bignum_copy(product, den);
    bignum_multiply_add(product, quotient, 0);
    while (bignum_compare(product, num) > 0) {
        --quotient;
        bignum_subtract(product, den);
    }
    bignum_subtract(num, product);
    while (bignum_compare(num, den) >= 0) {
        ++quotient;
        bignum_subtract(num, den);
    }
    return quotient;
}

bool is_decimal_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The digit's value in the item's base, or -1 for any other byte.
int digit_value(char c, bool hex)
{
    if (is_decimal_digit(c))
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Walks the mantissa from p: digits, then optionally a point and digits, handing each digit to
// take(digit, after_point). Returns where the mantissa ends, or nullptr when it has no digit.
template <typename Take>
const char* scan_mantissa(const char* p, const char* last, bool hex, Take take)
{
    bool any = false;
    bool after_point = false;
    for (; p != last; ++p) {
        const int digit = digit_value(*p, hex);
        if (digit >= 0) {
            take(digit, after_point);
            any = true;
        } else if (*p == '.' && !after_point) {
            after_point = true;
        } else {
            break;
        }
    }
    return any ? p : nullptr;
}

// What follows the mantissa, to the end of the item: nothing, or the marker (e for decimal, p
// for hexadecimal, either case), an optional sign and decimal digits. The exponent is
// saturated at the limit, however many digits it has.
bool scan_exponent(const char* p, const char* last, char marker, int64_t& exponent)
{
    exponent = 0;
    if (p == last)
        return true;
    if (*p != marker && *p != marker - ('a' - 'A'))
        return false;
    ++p;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last)
        return false;
    for (; p != last; ++p) {
        if (!is_decimal_digit(*p))
            return false;
        const int64_t digit = *p - '0';
        exponent =
            exponent > exponent_limit / 10 ? exponent_limit : exponent_clamp(exponent * 10 + digit);
    }
    if (negative)
        exponent = -exponent;
    return true;
}

// Every number exactly halfway between two neighbouring floats (these, with ties, decide all
// rounding) is j * 2^g with j odd, j < 2^25 and -150 <= g <= 103. For g >= 0 it is an integer
// of at most 39 digits; for g < 0 it is j * 5^-g / 10^-g, whose significant digits are those of
// j * 5^-g (odd, so no trailing zero): at most those of (2^25 - 1) * 5^150, 113 digits.
// Keep the first K >= 113 significant digits of an item, T, and let u be the weight of the last
// kept one: the item lies in [T, T + u), where every number has its leading digit in T's place,
// and every halfway point with its leading digit there is a whole multiple of u, so none lies
// strictly inside. Rounding the item therefore gives the same float as rounding T when the
// dropped digits are all zero, and as rounding T plus any tiny positive amount (a sticky bit)
// when they are not.
constexpr int kept_digits = 120;

// A decimal item as D * 10^scale with D its first significant digits (at most kept_digits),
// and truncated set when a dropped digit was not zero.
struct Decimal {
    Bignum digits;
    int count;        // digits in D; 0 while only zeros have been seen
    uint32_t pending; // the last pending_count digits, not yet in `digits`
    int pending_count;
    int64_t scale;
    bool truncated;
};

void decimal_take(Decimal& d, int digit, bool after_point)
{
    if (d.count == 0 && digit == 0) {
        // A leading zero holds a place only.
        if (after_point)
            d.scale = exponent_add(d.scale, -1);
        return;
    }
    if (d.count == kept_digits) {
        d.truncated = d.truncated || digit != 0;
        if (!after_point)
            d.scale = exponent_add(d.scale, 1);
        return;
    }
    // Nine digits at a time into the big number: 10^9 fits a limb.
    d.pending = d.pending * 10 + static_cast<uint32_t>(digit);
    if (++d.pending_count == 9) {
        bignum_multiply_add(d.digits, powers_of_ten[9], d.pending);
        d.pending = 0;
        d.pending_count = 0;
    }
    ++d.count;
    if (after_point)
        d.scale = exponent_add(d.scale, -1);
}

// The common short item, D * 10^scale with D below 2^64 and scale from -16 up, in machine
// words: D * 10^scale itself when it fits 64 bits, otherwise, as 10^-k = 5^-k * 2^-k, the
// quotient of D * 2^t by 5^k (below 2^38) with t chosen to give it 25 or 26 bits, and the
// remainder's sign. False when the item is not of that kind.
bool word_to_bits(uint64_t digits, int scale, uint32_t& bits)
{
    if (scale >= 0) {
        uint64_t m = digits;
        for (int i = 0; i < scale; ++i) {
            if (m > UINT64_MAX / 10)
                return false;
            m *= 10;
        }
        bits = binary_to_bits(m, 0, false);
        return true;
    }
    const int k = -scale;
    if (k > 16)
        return false;
    uint64_t five = 1;
    for (int i = 0; i < k; ++i)
        five *= 5;
    // 2^(L-1) < D / 5^k < 2^(L+1) for L the difference of the bit lengths, so D * 2^t / 5^k lies
    // in (2^24, 2^26) for t = 25 - L; D * 2^t then has the bit length of 5^k plus 25, at most 63.
    // For t < 0 the bits shifted out only add to the remainder: floor(floor(D / 2^-t) / 5^k)
    // is floor(D / (2^-t * 5^k)).
    const int t = 25 - (bit_length(digits) - bit_length(five));
    uint64_t n = digits;
    bool sticky = false;
    if (t >= 0) {
        n <<= t;
    } else {
        sticky = (n & ((uint64_t{1} << -t) - 1)) != 0;
        n >>= -t;
    }
    // A 64-bit divide, as in bignum_divide: on the 486 the compiler's runtime helper does it.
    const uint64_t quotient = n / five;
    sticky = sticky || n != quotient * five;
    bits = binary_to_bits(quotient, -t - k, sticky);
    return true;
}

bool decimal_to_bits(const char* first, const char* last, uint32_t& bits)
{
    Decimal d;
    bignum_set(d.digits, 0);
    d.count = 0;
    d.pending = 0;
    d.pending_count = 0;
    d.scale = 0;
    d.truncated = false;
    const char* end = scan_mantissa(first, last, false,
                                    [&d](int digit, bool after) { decimal_take(d, digit, after); });
    int64_t exponent = 0;
    if (end == nullptr || !scan_exponent(end, last, 'e', exponent))
        return false;
    bignum_multiply_add(d.digits, powers_of_ten[d.pending_count], d.pending);
    if (d.count == 0) {
        bits = 0;
        return true;
    }
    d.scale = exponent_add(d.scale, exponent);

    // The item lies in [10^lead, 10^(lead + 1)).
    const int64_t lead = exponent_add(d.scale, d.count - 1);
    if (lead >= 39) {
        bits = infinity_bits; // at least 10^39, past 2^128
        return true;
    }
    if (lead < -46) {
        bits = 0; // below 10^-46, under 2^-150, half the smallest subnormal
        return true;
    }
    // Now lead is in [-46, 38], and scale in [-46 - 119, 38].
    const int scale = static_cast<int>(d.scale);
    if (!d.truncated && d.digits.size <= 2) {
        const uint64_t digits =
            d.digits.limb[0] | (d.digits.size == 2 ? uint64_t{d.digits.limb[1]} << 32 : 0);
        if (word_to_bits(digits, scale, bits))
            return true;
    }

    // The item is num / den, and the quotient's 26 bits with the remainder's sign place it
    // exactly. The largest numbers built here: with scale >= 0, num = D * 10^scale < 10^39 <
    // 2^130 times at most 2^26; with scale < 0, num = D < 10^120 < 2^399 times at most 2^178
    // (for items down to 10^-46, about 2^-153), and den = 10^-scale where -scale <= 165
    // (10^165 < 2^549), or -scale <= 112 when den also takes 2^b < 2^106 (the item is then above
    // 2^24). The division's product of den and its quotient stays below num + den. All are
    // below 2^580.
    Bignum num;
    bignum_copy(num, d.digits);
    Bignum den;
    bignum_set(den, 1);
    if (scale >= 0)
        bignum_multiply_power_of_ten(num, scale);
    else
        bignum_multiply_power_of_ten(den, -scale);
    // With L the difference of the bit lengths, 2^(L-1) < num / den < 2^(L+1); scaling by 2^-b
    // for b = L - 25 brings the quotient into (2^24, 2^26).
    const int b = bignum_bit_length(num) - bignum_bit_length(den) - 25;
    if (b < 0)
        bignum_shift_left(num, -b);
    else
        bignum_shift_left(den, b);
    if (num.overflow || den.overflow)
        return false;
    const uint32_t quotient = bignum_divide(num, den);
    // The item is (quotient + s) * 2^b, s = 0 exactly when nothing is left over.
    const bool sticky = d.truncated || num.size != 0;
    bits = binary_to_bits(quotient, b, sticky);
    return true;
}

// A hexadecimal item keeps its first 16 significant digits, 61 to 64 bits, in one word: far
// more than the 25 that rounding looks at, so the rest only need to say whether they are zero.
bool hex_to_bits(const char* first, const char* last, uint32_t& bits)
{
    uint64_t m = 0;
    int count = 0;
    int64_t e = 0; // the item is (m + s) * 2^e
    bool truncated = false;
    const auto take = [&](int digit, bool after_point) {
        if (count == 0 && digit == 0) {
            if (after_point)
                e = exponent_add(e, -4);
            return;
        }
        if (count == 16) {
            truncated = truncated || digit != 0;
            if (!after_point)
                e = exponent_add(e, 4);
            return;
        }
        m = m << 4 | static_cast<uint64_t>(digit);
        ++count;
        if (after_point)
            e = exponent_add(e, -4);
    };
    const char* end = scan_mantissa(first, last, true, take);
    int64_t exponent = 0;
    if (end == nullptr || !scan_exponent(end, last, 'p', exponent))
        return false;
    bits = m == 0 ? 0 : binary_to_bits(m, exponent_add(e, exponent), truncated);
    return true;
}

} // namespace

bool text_to_float(const char* first, const char* last, bool hex, float& value)
{
    uint32_t bits = 0;
    if (first == nullptr || last == nullptr || last < first)
        return false;
    if (!(hex ? hex_to_bits(first, last, bits) : decimal_to_bits(first, last, bits)))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}
