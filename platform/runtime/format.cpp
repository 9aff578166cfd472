// Formatted printing for the freestanding builds, producing glibc's bytes. Floating-point values
// are expanded to their exact decimal digits with a small big-integer and rounded to nearest,
// ties to even, on that exact expansion. Uses no host service and no C library function.
#include "platform/runtime/runtime.h"

namespace {

// ---- output with counting ---------------------------------------------------------------------

struct Out {
    RtSink sink;
    void* context;
    int count;
};

void out_text(Out& out, const char* text, size_t length)
{
    if (length == 0)
        return;
    out.sink(out.context, text, length);
    out.count += static_cast<int>(length);
}

void out_repeat(Out& out, char c, int times)
{
    char block[32];
    for (char& b : block)
        b = c;
    while (times > 0) {
        const int n = times < 32 ? times : 32;
        out_text(out, block, static_cast<size_t>(n));
        times -= n;
    }
}

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
};

// Lays out prefix (sign, 0x), then body, padded to the width: zeros go between prefix and body.
void out_field(Out& out, const Directive& directive, const char* prefix, size_t prefix_length,
               const char* body, size_t body_length, int zeros_inside, bool zero_pad)
{
    const int used = static_cast<int>(prefix_length + body_length) + zeros_inside;
    const int pad = directive.width > used ? directive.width - used : 0;
    if (!directive.left && !zero_pad)
        out_repeat(out, ' ', pad);
    out_text(out, prefix, prefix_length);
    if (!directive.left && zero_pad)
        out_repeat(out, '0', pad);
    out_repeat(out, '0', zeros_inside);
    out_text(out, body, body_length);
    if (directive.left)
        out_repeat(out, ' ', pad);
}

// ---- integers ----------------------------------------------------------------------------------

// The sign in front of a number: '-' for a negative one, else '+' or ' ' as the flags ask, or
// none. Writes it to prefix and returns its length, 0 or 1.
size_t sign_prefix(const Directive& directive, bool negative, char* prefix)
{
    if (negative)
        prefix[0] = '-';
    else if (directive.plus)
        prefix[0] = '+';
    else if (directive.space)
        prefix[0] = ' ';
    else
        return 0;
    return 1;
}

void out_integer(Out& out, const Directive& directive, uint64_t magnitude, bool negative,
                 unsigned base, bool upper, char conversion)
{
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    uint64_t v = magnitude;
    while (v != 0) {
        // 64-bit division by a small base, written as 32-bit steps.
        uint32_t high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
        const uint32_t q_high = high / base;
        const uint64_t rest = (static_cast<uint64_t>(high % base) << 32) | low;
        // rest < base * 2^32: split again so no 64-by-32 division is needed.
        const uint32_t r_high = static_cast<uint32_t>(rest >> 16);
        const uint32_t q_mid = r_high / base;
        const uint32_t r_low = ((r_high % base) << 16) | (low & 0xFFFFu);
        const uint32_t q_low = r_low / base;
        digits[n++] = set[r_low % base];
        v = (static_cast<uint64_t>(q_high) << 32) | (static_cast<uint64_t>(q_mid) << 16) | q_low;
    }
    int zeros = 0;
    if (directive.precision >= 0) {
        if (directive.precision > n)
            zeros = directive.precision - n;
    } else if (n == 0) {
        zeros = 1;
    }
    if (conversion == 'o' && directive.alternate && zeros == 0 && (n == 0 || digits[n - 1] != '0'))
        zeros = 1;
    // Only the signed conversions have a sign; an unsigned value is never negative.
    char prefix[3];
    size_t prefix_length =
        conversion == 'd' || conversion == 'i' ? sign_prefix(directive, negative, prefix) : 0;
    if ((conversion == 'x' || conversion == 'X') && directive.alternate && magnitude != 0) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = conversion;
    }
    char body[24];
    for (int i = 0; i < n; ++i)
        body[i] = digits[n - 1 - i];
    out_field(out, directive, prefix, prefix_length, body, static_cast<size_t>(n), zeros,
              directive.zero && directive.precision < 0);
}

// ---- exact decimal expansion of a double -------------------------------------------------------

// Little-endian 32-bit words; 2^1024 needs 33 words, the fraction 2^1074 a few more.
struct Big {
    uint32_t word[40];
    int used;
};

// Drops the zero words at the top, so used counts the significant ones.
void big_trim(Big& b)
{
    while (b.used > 0 && b.word[b.used - 1] == 0)
        --b.used;
}

void big_set(Big& b, uint64_t v)
{
    b.word[0] = static_cast<uint32_t>(v);
    b.word[1] = static_cast<uint32_t>(v >> 32);
    b.used = 2;
    big_trim(b);
}

void big_shift_left(Big& b, int bits)
{
    const int words = bits / 32, rest = bits % 32;
    const int old = b.used;
    int top = old + words + 1;
    for (int i = top - 1; i >= 0; --i) {
        const int from = i - words;
        uint32_t w = 0;
        if (from >= 0 && from < old)
            w = rest == 0 ? b.word[from] : b.word[from] << rest;
        if (rest != 0 && from - 1 >= 0 && from - 1 < old)
            w |= b.word[from - 1] >> (32 - rest);
        b.word[i] = w;
    }
    b.used = top;
    big_trim(b);
}

// b = b × m + add; returns nothing: the caller keeps b within its words.
void big_mul_add(Big& b, uint32_t m, uint32_t add)
{
    uint64_t carry = add;
    for (int i = 0; i < b.used; ++i) {
        const uint64_t p = static_cast<uint64_t>(b.word[i]) * m + carry;
        b.word[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry != 0)
        b.word[b.used++] = static_cast<uint32_t>(carry);
}

// b = b / d for d < 2^16, returns the remainder.
uint32_t big_div_small(Big& b, uint32_t d)
{
    uint64_t rest = 0;
    for (int i = b.used - 1; i >= 0; --i) {
        const uint64_t cur = (rest << 32) | b.word[i];
        // cur < d × 2^32 with d < 2^16: two 32-by-32 divisions of 16 bits each.
        const uint32_t hi = static_cast<uint32_t>(cur >> 16);
        const uint32_t q_hi = hi / d;
        const uint32_t lo = ((hi % d) << 16) | static_cast<uint32_t>(cur & 0xFFFFu);
        const uint32_t q_lo = lo / d;
        b.word[i] = (q_hi << 16) | q_lo;
        rest = lo % d;
    }
    big_trim(b);
    return static_cast<uint32_t>(rest);
}

// The digits of a finite non-negative double: its integer part (no leading zeros, "" for 0),
// then every digit of its fraction up to the last non-zero one.
struct Digits {
    char integer[320];
    int integer_count;
    char fraction[1080];
    int fraction_count;
};

void expand(double value, Digits& d)
{
    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((static_cast<uint64_t>(1) << 52) - 1);
    int exponent;
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= static_cast<uint64_t>(1) << 52;
        exponent = biased - 1075;
    }
    // value = mantissa × 2^exponent
    Big integer, fraction;
    int fraction_bits = 0;
    if (exponent >= 0) {
        big_set(integer, mantissa);
        big_shift_left(integer, exponent);
        fraction.used = 0;
    } else {
        fraction_bits = -exponent;
        if (fraction_bits >= 64) {
            big_set(integer, 0);
            big_set(fraction, mantissa);
        } else {
            big_set(integer, mantissa >> fraction_bits);
            big_set(fraction, mantissa & ((static_cast<uint64_t>(1) << fraction_bits) - 1));
        }
    }
    char reversed[320];
    int n = 0;
    while (integer.used > 0) {
        uint32_t chunk = big_div_small(integer, 10000u);
        const bool last = integer.used == 0;
        for (int i = 0; i < 4 && (!last || chunk != 0); ++i) {
            reversed[n++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    d.integer_count = n;
    for (int i = 0; i < n; ++i)
        d.integer[i] = reversed[n - 1 - i];

    // Each step: fraction × 10, the bits above fraction_bits are the next digit.
    d.fraction_count = 0;
    const int top_word = fraction_bits / 32, top_bit = fraction_bits % 32;
    while (fraction.used > 0) {
        big_mul_add(fraction, 10, 0);
        uint32_t digit = 0;
        if (top_word < fraction.used) {
            digit = fraction.word[top_word] >> top_bit;
            if (top_bit != 0 && top_word + 1 < fraction.used)
                digit |= fraction.word[top_word + 1] << (32 - top_bit);
            fraction.word[top_word] &= (static_cast<uint32_t>(1) << top_bit) - 1;
            for (int i = top_word + 1; i < fraction.used; ++i)
                fraction.word[i] = 0;
            fraction.used = top_word + 1;
            big_trim(fraction);
        }
        d.fraction[d.fraction_count++] = static_cast<char>('0' + digit);
    }
}

// A digit string of a value rounded at a position: digits[0..count) with a decimal point after
// point digits (point may be <= 0 or > count for leading or trailing zeros).
struct Rounded {
    char digit[1400];
    int count;
    int point;
};

// Rounds the exact expansion to keep_fraction digits after the decimal point (to nearest, ties to
// even on the exact value); leading zeros are stripped so digit[0] is non-zero unless all zero.
void round_at(const Digits& d, int keep_fraction, Rounded& r)
{
    // All digits in one string: integer then fraction; point sits after integer_count.
    int total = d.integer_count + d.fraction_count;
    char* all = r.digit;
    int n = 0;
    for (int i = 0; i < d.integer_count; ++i)
        all[n++] = d.integer[i];
    for (int i = 0; i < d.fraction_count; ++i)
        all[n++] = d.fraction[i];
    int point = d.integer_count;
    int keep = point + keep_fraction; // digits kept from the start of all
    if (keep < 0) {
        // Even the first digit is far below the rounding point: the value rounds to zero.
        r.count = 0;
        r.point = point;
        return;
    }
    if (keep < total) {
        bool up;
        const char next = all[keep];
        if (next > '5') {
            up = true;
        } else if (next < '5') {
            up = false;
        } else {
            bool rest_zero = true;
            for (int i = keep + 1; i < total; ++i)
                if (all[i] != '0') {
                    rest_zero = false;
                    break;
                }
            if (!rest_zero)
                up = true;
            else
                up = keep > 0 ? ((all[keep - 1] - '0') & 1) != 0 : false;
        }
        total = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && all[i] == '9') {
                all[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++all[i];
            } else {
                for (int j = total; j > 0; --j)
                    all[j] = all[j - 1];
                all[0] = '1';
                ++total;
                ++point;
            }
        }
    }
    // Strip leading zeros, moving the point with them.
    int lead = 0;
    while (lead < total && all[lead] == '0')
        ++lead;
    for (int i = lead; i < total; ++i)
        all[i - lead] = all[i];
    r.count = total - lead;
    r.point = point - lead;
}

// The place of the decimal point in the exact expansion, counted in digits from its first
// non-zero one (3 for 123.4, -2 for 0.0012, 1 for zero): the exponent of %e and %g plus one.
int first_digit_point(const Digits& d)
{
    Rounded probe;
    round_at(d, 1100, probe);
    return probe.count == 0 ? 1 : probe.point;
}

// The digit of r at position p (0 = first digit after... counted from the point: p < point is
// the integer part), zero outside the stored digits.
char digit_at(const Rounded& r, int index)
{
    return index >= 0 && index < r.count ? r.digit[index] : '0';
}

void out_special(Out& out, const Directive& directive, bool negative, bool upper, bool nan)
{
    const char* text = nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    char prefix[1];
    const size_t prefix_length = sign_prefix(directive, negative, prefix);
    out_field(out, directive, prefix, prefix_length, text, 3, 0, false);
}

// The body of %f: digits of r with precision fraction digits, for value r (already rounded there).
int form_fixed(const Rounded& r, int precision, bool alternate, char* body)
{
    int n = 0;
    if (r.point <= 0) {
        body[n++] = '0';
    } else {
        for (int i = 0; i < r.point; ++i)
            body[n++] = digit_at(r, i);
    }
    if (precision > 0 || alternate)
        body[n++] = '.';
    for (int i = 0; i < precision; ++i)
        body[n++] = digit_at(r, r.point + i);
    return n;
}

int form_exponent(const Rounded& r, int precision, bool alternate, bool upper, char* body)
{
    int n = 0;
    const bool zero = r.count == 0;
    body[n++] = zero ? '0' : r.digit[0];
    if (precision > 0 || alternate)
        body[n++] = '.';
    for (int i = 0; i < precision; ++i)
        body[n++] = digit_at(r, 1 + i);
    int e = zero ? 0 : r.point - 1;
    body[n++] = upper ? 'E' : 'e';
    body[n++] = e < 0 ? '-' : '+';
    if (e < 0)
        e = -e;
    char ed[6];
    int en = 0;
    do {
        ed[en++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e != 0);
    if (en < 2)
        ed[en++] = '0';
    while (en > 0)
        body[n++] = ed[--en];
    return n;
}

void out_double(Out& out, const Directive& directive_in, double value, char conversion)
{
    Directive directive = directive_in;
    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        out_special(out, directive, negative, upper,
                    (bits & ((static_cast<uint64_t>(1) << 52) - 1)) != 0);
        return;
    }
    const double magnitude = negative ? -value : value;
    static Digits digits;
    static Rounded rounded;
    static char body[1500];
    expand(magnitude, digits);
    int precision = directive.precision < 0 ? 6 : directive.precision;
    int length = 0;
    const char kind = conversion | 0x20;
    if (kind == 'f') {
        round_at(digits, precision, rounded);
        length = form_fixed(rounded, precision, directive.alternate, body);
    } else if (kind == 'e') {
        // Significant digits: round so precision + 1 digits remain from the first non-zero one.
        round_at(digits, precision + 1 - first_digit_point(digits), rounded);
        length = form_exponent(rounded, precision, directive.alternate, upper, body);
    } else {
        if (precision == 0)
            precision = 1;
        round_at(digits, precision - first_digit_point(digits), rounded);
        const int x = rounded.count == 0 ? 0 : rounded.point - 1;
        if (precision > x && x >= -4) {
            const int p = precision - 1 - x;
            length = form_fixed(rounded, p, directive.alternate, body);
        } else {
            length = form_exponent(rounded, precision - 1, directive.alternate, upper, body);
        }
        if (!directive.alternate) {
            // Trailing zeros of the fraction go, and the point with them.
            int mantissa_end = length;
            for (int i = 0; i < length; ++i)
                if (body[i] == 'e' || body[i] == 'E') {
                    mantissa_end = i;
                    break;
                }
            bool has_point = false;
            for (int i = 0; i < mantissa_end; ++i)
                if (body[i] == '.')
                    has_point = true;
            if (has_point) {
                int end = mantissa_end;
                while (body[end - 1] == '0')
                    --end;
                if (body[end - 1] == '.')
                    --end;
                const int removed = mantissa_end - end;
                for (int i = mantissa_end; i < length; ++i)
                    body[i - removed] = body[i];
                length -= removed;
            }
        }
    }
    char prefix[1];
    const size_t prefix_length = sign_prefix(directive, negative, prefix);
    out_field(out, directive, prefix, prefix_length, body, static_cast<size_t>(length), 0,
              directive.zero && !directive.left);
}

enum class Size { none, hh, h, l, ll, z, j, t };

} // namespace

int rt_vformat(RtSink sink, void* context, const char* format, va_list arguments)
{
    // The argument of an integer conversion, of the type its size names (the signed one for d
    // and i), as 64 bits: a signed value sign-extended, an unsigned one zero-extended.
    const auto integer_argument = [&arguments](bool is_signed, Size size) -> uint64_t {
        switch (size) {
        case Size::ll:
        case Size::j:
            return is_signed ? static_cast<uint64_t>(va_arg(arguments, long long))
                             : va_arg(arguments, unsigned long long);
        case Size::l:
            return is_signed ? static_cast<uint64_t>(va_arg(arguments, long))
                             : va_arg(arguments, unsigned long);
        case Size::z:
        case Size::t:
            return is_signed ? static_cast<uint64_t>(va_arg(arguments, ptrdiff_t))
                             : va_arg(arguments, size_t);
        default:
            break;
        }
        // The narrow sizes arrive promoted to int and are cut back to their own width.
        if (is_signed) {
            const int v = va_arg(arguments, int);
            const int64_t narrowed = size == Size::hh  ? static_cast<signed char>(v)
                                     : size == Size::h ? static_cast<short>(v)
                                                       : v;
            return static_cast<uint64_t>(narrowed);
        }
        const unsigned v = va_arg(arguments, unsigned);
        return size == Size::hh  ? static_cast<unsigned char>(v)
               : size == Size::h ? static_cast<unsigned short>(v)
                                 : v;
    };
    Out out{sink, context, 0};
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* start = p;
            while (*p != '\0' && *p != '%')
                ++p;
            out_text(out, start, static_cast<size_t>(p - start));
            continue;
        }
        ++p;
        Directive directive;
        for (;; ++p) {
            if (*p == '-')
                directive.left = true;
            else if (*p == '+')
                directive.plus = true;
            else if (*p == ' ')
                directive.space = true;
            else if (*p == '#')
                directive.alternate = true;
            else if (*p == '0')
                directive.zero = true;
            else
                break;
        }
        if (*p == '*') {
            directive.width = va_arg(arguments, int);
            if (directive.width < 0) {
                directive.left = true;
                directive.width = -directive.width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                directive.width = directive.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            directive.precision = 0;
            if (*p == '*') {
                directive.precision = va_arg(arguments, int);
                if (directive.precision < 0)
                    directive.precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    directive.precision = directive.precision * 10 + (*p++ - '0');
            }
        }
        Size size = Size::none;
        if (*p == 'h') {
            ++p;
            size = Size::h;
            if (*p == 'h') {
                ++p;
                size = Size::hh;
            }
        } else if (*p == 'l') {
            ++p;
            size = Size::l;
            if (*p == 'l') {
                ++p;
                size = Size::ll;
            }
        } else if (*p == 'z') {
            ++p;
            size = Size::z;
        } else if (*p == 'j') {
            ++p;
            size = Size::j;
        } else if (*p == 't') {
            ++p;
            size = Size::t;
        } else if (*p == 'L') {
            ++p;
        }
        const char conversion = *p;
        if (conversion == '\0')
            break;
        ++p;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const bool is_signed = conversion == 'd' || conversion == 'i';
            const uint64_t bits = integer_argument(is_signed, size);
            const bool negative = is_signed && (bits >> 63) != 0;
            const uint64_t magnitude = negative ? static_cast<uint64_t>(0) - bits : bits;
            const unsigned base = is_signed || conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
            out_integer(out, directive, magnitude, negative, base, conversion == 'X', conversion);
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(arguments, int));
            out_field(out, directive, "", 0, &c, 1, 0, false);
            break;
        }
        case 's': {
            const char* s = va_arg(arguments, const char*);
            if (s == nullptr)
                s = directive.precision < 0 || directive.precision >= 6 ? "(null)" : "";
            size_t n = 0;
            while (s[n] != '\0' &&
                   (directive.precision < 0 || n < static_cast<size_t>(directive.precision)))
                ++n;
            out_field(out, directive, "", 0, s, n, 0, false);
            break;
        }
        case 'p': {
            const void* v = va_arg(arguments, const void*);
            if (v == nullptr) {
                out_field(out, directive, "", 0, "(nil)", 5, 0, false);
            } else {
                Directive hex = directive;
                hex.alternate = true;
                out_integer(out, hex, reinterpret_cast<uintptr_t>(v), false, 16, false, 'x');
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            out_double(out, directive, va_arg(arguments, double), conversion);
            break;
        case '%':
            out_text(out, "%", 1);
            break;
        default:
            // Unknown conversions are printed as written, as glibc does.
            out_text(out, "%", 1);
            out_text(out, &conversion, 1);
        }
    }
    return out.count;
}

namespace {

struct BufferSink {
    char* buffer;
    size_t size;
    size_t used;
};

void buffer_put(void* context, const char* text, size_t length)
{
    BufferSink& b = *static_cast<BufferSink*>(context);
    for (size_t i = 0; i < length; ++i) {
        if (b.used + 1 < b.size)
            b.buffer[b.used] = text[i];
        ++b.used;
    }
}

} // namespace

int rt_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
{
    BufferSink b{buffer, size, 0};
    const int n = rt_vformat(buffer_put, &b, format, arguments);
    if (size > 0)
        buffer[b.used < size ? b.used : size - 1] = '\0';
    return n;
}

int rt_snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = rt_vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return n;
}
