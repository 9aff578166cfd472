// Tests of text_to_float, bit for bit against the C library's strtof in the "C" locale, on the
// texts where a conversion goes wrong: long mantissas, exact halfway points written out in full
// and one unit either side of them, the overflow and underflow edges, huge exponents and digit
// runs, hexadecimal forms; and its refusal of anything that is not a number item.
#include "object/text_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <locale.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The random tests run a quarter of their cases under the sanitizers, to stay quick there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int case_divisor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int case_divisor = 4;
#else
constexpr int case_divisor = 1;
#endif
#else
constexpr int case_divisor = 1;
#endif

int cases(int release_count)
{
    return release_count / case_divisor;
}

uint32_t bits_of(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float float_of(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// strtof in the "C" locale, whatever locale the process is in.
uint32_t strtof_bits(const std::string& text)
{
    char* end = nullptr;
    const float value = strtof_l(text.c_str(), &end, c_locale());
    EXPECT_EQ(end, text.c_str() + text.size()) << "strtof stopped early in " << text;
    return bits_of(value);
}

double strtod_rounding(const std::string& text, int mode)
{
    const int saved = std::fegetround();
    std::fesetround(mode);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c_locale());
    std::fesetround(saved);
    EXPECT_EQ(end, text.c_str() + text.size()) << "strtod stopped early in " << text;
    return value;
}

// The correctly rounded float of a hexadecimal text, for a positive text. glibc's strtof (2.36)
// loses the bits of a hexadecimal subnormal far past its rounding bit (0x1.000001p-150 gives 0,
// not 2^-149), so these texts are checked against strtod instead, which is exact on normal
// doubles: rounded to odd (toward zero, the last bit set when inexact) it keeps 53 bits, more
// than the 24 + 2 that make one more rounding, to float, give the float nearest the text.
uint32_t hex_reference_bits(const std::string& text)
{
    const double down = strtod_rounding(text, FE_TOWARDZERO);
    const double up = strtod_rounding(text, FE_UPWARD);
    uint64_t bits;
    std::memcpy(&bits, &down, sizeof bits);
    if (down != up)
        bits |= 1;
    // Through a volatile, so that the conversion happens in the restored rounding mode.
    volatile double odd;
    std::memcpy(const_cast<double*>(&odd), &bits, sizeof bits);
    return bits_of(static_cast<float>(odd));
}

bool is_hex_text(const std::string& text)
{
    const size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0;
}

// What a text must give: strtof's bits for a decimal text, the rounded-to-odd strtod's for a
// hexadecimal one.
uint32_t reference_bits(const std::string& text)
{
    if (!is_hex_text(text))
        return strtof_bits(text);
    const bool negative = text[0] == '-';
    const uint32_t magnitude =
        hex_reference_bits(negative || text[0] == '+' ? text.substr(1) : text);
    return negative ? magnitude | 0x80000000u : magnitude;
}

struct Conversion {
    bool accepted;
    uint32_t bits;
};

constexpr float untouched = 12345.0f;

// The text as the loader's scanner hands it over: the sign and any 0x prefix split off, and the
// item alone in a block of its exact size, so that a read past its end is caught.
Conversion convert(const std::string& text)
{
    size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    const bool hex = is_hex_text(text);
    if (hex)
        at += 2;
    const size_t length = text.size() - at;
    std::unique_ptr<char[]> item(new char[length]);
    std::memcpy(item.get(), text.data() + at, length);
    float value = untouched;
    const bool accepted = text_to_float(item.get(), item.get() + length, hex, value);
    return {accepted, bits_of(negative ? -value : value)};
}

std::string shortened(const std::string& text)
{
    if (text.size() <= 160)
        return text;
    return text.substr(0, 80) + "...(" + std::to_string(text.size()) + " bytes)..." +
           text.substr(text.size() - 60);
}

std::string hex_bits(uint32_t bits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

// Compares texts one by one with their reference, reporting the first few that differ and a count.
class ReferenceCheck {
  public:
    void check(const std::string& text)
    {
        ++checked_;
        const Conversion got = convert(text);
        const uint32_t want = reference_bits(text);
        if (got.accepted && got.bits == want)
            return;
        if (++failures_ <= 10)
            ADD_FAILURE() << shortened(text) << (got.accepted ? "" : " refused") << ": got "
                          << hex_bits(got.bits) << ", reference " << hex_bits(want);
    }
    ~ReferenceCheck()
    {
        EXPECT_EQ(failures_, 0) << failures_ << " of " << checked_
                                << " texts differ from their reference";
    }

  private:
    int checked_ = 0;
    int failures_ = 0;
};

std::string format(const char* pattern, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

TEST(TextToFloat, PrintedFloatsAndDoublesEqualStrtof)
{
    std::mt19937_64 random(1);
    ReferenceCheck agreement;
    // Every float bit pattern is equally likely, so every binade and the subnormals are covered.
    std::uniform_int_distribution<uint32_t> float_bits(0, 0xff7fffff);
    for (int i = 0; i < cases(60000); ++i) {
        uint32_t bits = float_bits(random);
        if ((bits & 0x7f800000) == 0x7f800000)
            bits &= 0x807fffff; // a finite value instead of infinity or NaN
        const double value = static_cast<double>(float_of(bits));
        agreement.check(format("%.9g", value));
        agreement.check(format("%.17g", value));
        agreement.check(format("%.6e", value));
        agreement.check(format("%a", value));
    }
    // Doubles between 2^-160 and 2^130 carry more bits than a float: printed exactly in hex and
    // to 17 or 40 digits, each needs rounding.
    std::uniform_int_distribution<uint64_t> mantissa(0, (uint64_t{1} << 52) - 1);
    std::uniform_int_distribution<int> exponent(1023 - 160, 1023 + 130), sign(0, 1);
    for (int i = 0; i < cases(40000); ++i) {
        const uint64_t bits = static_cast<uint64_t>(sign(random)) << 63 |
                              static_cast<uint64_t>(exponent(random)) << 52 | mantissa(random);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        agreement.check(format("%.17g", value));
        agreement.check(format("%.40e", value));
        agreement.check(format("%a", value));
        agreement.check(format("%A", value));
    }
}

// A decimal value as a digit string times a power of ten.
struct DecimalText {
    std::string digits;
    int exponent;
};

// The number written in one of the ways a model file may hold it: digits with an exponent,
// scientific, or plain positional with leading or trailing zeros.
std::string decimal_form(const DecimalText& d, int form)
{
    const int length = static_cast<int>(d.digits.size());
    switch (form) {
    case 0:
        return d.digits + "e" + std::to_string(d.exponent);
    case 1: {
        const int lead = d.exponent + length - 1;
        return d.digits.substr(0, 1) + "." + d.digits.substr(1) + "E" + (lead >= 0 ? "+" : "") +
               std::to_string(lead);
    }
    default:
        if (d.exponent >= 0)
            return d.digits + std::string(static_cast<size_t>(d.exponent), '0');
        if (length + d.exponent > 0) {
            const size_t point = static_cast<size_t>(length + d.exponent);
            return d.digits.substr(0, point) + "." + d.digits.substr(point);
        }
        return "0." + std::string(static_cast<size_t>(-(length + d.exponent)), '0') + d.digits;
    }
}

// Random digit strings of 1 to 40 digits, the leading one at a random decimal place from 10^-50
// to 10^42, often right at the edges: the largest float, the smallest normal, the smallest
// subnormal and half of it.
TEST(TextToFloat, RandomDigitStringsAcrossTheRangeEqualStrtof)
{
    std::mt19937_64 random(2);
    ReferenceCheck agreement;
    std::uniform_int_distribution<int> digit(0, 9), nonzero(1, 9), length(1, 40), form(0, 2),
        place(-50, 42), coin(0, 1), zeros(0, 5);
    const int edges[] = {-47, -46, -45, -44, -39, -38, -37, 37, 38, 39};
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
    for (int i = 0; i < cases(100000); ++i) {
        DecimalText d;
        d.digits = std::string(1, static_cast<char>('0' + nonzero(random)));
        const int n = length(random);
        for (int k = 1; k < n; ++k)
            d.digits += static_cast<char>('0' + digit(random));
        const int lead = coin(random) ? place(random) : edges[edge(random)];
        d.exponent = lead - (n - 1);
        std::string text =
            std::string(static_cast<size_t>(zeros(random)), '0') + decimal_form(d, form(random));
        agreement.check(text);
    }
    // The leading digits of the exact edges, then a random continuation.
    const char* const boundaries[] = {
        "340282356779733661637539395458142568448", // halfway from the largest float to 2^128
        "340282346638528859811704183484516925440", // the largest float
        "1."
        "1754943508222875079687365372222456778186655567720875215087517062784172594547271728515625e-"
        "38",
        "7."
        "006492321624085354618647916449580656401309709382578858785341419448955413429303007433190941"
        "81060791015625e-46",
        "1."
        "401298464324817070923729583289916131280261941876515771757068283889791082685860601486638188"
        "36212158203125e-45",
    };
    for (const char* boundary : boundaries) {
        const std::string exact = boundary;
        const size_t e = exact.find('e');
        const bool scientific = e != std::string::npos;
        const std::string mantissa = exact.substr(0, e);
        // A scientific edge keeps at least "d.", so that its random tail stays in the decade.
        std::uniform_int_distribution<size_t> keep(scientific ? 2 : 1, mantissa.size());
        for (int i = 0; i < cases(4000); ++i) {
            std::string text = mantissa.substr(0, keep(random));
            if (scientific) {
                for (int k = length(random); k > 0; --k)
                    text += static_cast<char>('0' + digit(random));
                text += exact.substr(e);
            } else {
                while (text.size() < mantissa.size())
                    text += static_cast<char>('0' + digit(random));
                if (coin(random)) {
                    text += '.';
                    for (int k = length(random); k > 0; --k)
                        text += static_cast<char>('0' + digit(random));
                }
            }
            agreement.check(text);
        }
    }
}

// The exact decimal value of a double (glibc prints every digit), trailing zeros dropped.
DecimalText exact_decimal(double value)
{
    char text[256];
    std::snprintf(text, sizeof text, "%.150e", value);
    const std::string printed = text;
    const size_t e = printed.find('e');
    DecimalText d{printed.substr(0, 1) + printed.substr(2, e - 2),
                  std::stoi(printed.substr(e + 1)) - 150};
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    return d;
}

// One less in the last digit of a digit string, borrowing as needed.
std::string decremented(std::string digits, char top_digit)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.')
            continue;
        if (digits[i] != '0') {
            digits[i] =
                digits[i] == 'a' || digits[i] == 'A' ? '9' : static_cast<char>(digits[i] - 1);
            return digits;
        }
        digits[i] = top_digit;
    }
    ADD_FAILURE() << "cannot decrement zero";
    return digits;
}

// The midpoint between a positive float and the next one up (2^128 above the largest float), as
// a double, where it is exact.
double midpoint_above(uint32_t bits)
{
    const double low = static_cast<double>(float_of(bits));
    const double high =
        bits == 0x7f7fffff ? std::ldexp(1.0, 128) : static_cast<double>(float_of(bits + 1));
    return (low + high) / 2;
}

// Random positive floats, with many subnormals and the two ends of the range.
uint32_t random_float_bits(std::mt19937_64& random)
{
    std::uniform_int_distribution<uint32_t> any(0, 0x7f7fffff), subnormal(0, 0x007fffff);
    std::uniform_int_distribution<int> kind(0, 9);
    switch (kind(random)) {
    case 0:
        return subnormal(random);
    case 1:
        return std::uniform_int_distribution<uint32_t>(0, 3)(random); // zero and the smallest
    case 2:
        return std::uniform_int_distribution<uint32_t>(0x7f7ffffc, 0x7f7fffff)(random);
    case 3:
        return std::uniform_int_distribution<uint32_t>(0x007ffffc, 0x00800003)(random);
    default:
        return any(random);
    }
}

// Exact halfway points between neighbouring floats, up to 113 significant digits, written out
// whole (a tie, to the even neighbour), with extra zeros (still a tie), and one unit above or
// below in a last digit far past the ninth.
TEST(TextToFloat, HalfwayPointsAndTheirNeighboursEqualStrtof)
{
    std::mt19937_64 random(3);
    ReferenceCheck agreement;
    std::uniform_int_distribution<int> form(0, 2), extra(0, 60), rare(0, 49);
    for (int i = 0; i < cases(20000); ++i) {
        const uint32_t low = random_float_bits(random);
        const DecimalText middle = exact_decimal(midpoint_above(low));
        const size_t k = static_cast<size_t>(rare(random) == 0 ? 2000 : extra(random));
        const int shift = static_cast<int>(k);
        const DecimalText padded{middle.digits + std::string(k, '0'), middle.exponent - shift};
        const DecimalText above{middle.digits + std::string(k, '0') + "1",
                                middle.exponent - shift - 1};
        const DecimalText below{decremented(middle.digits, '9') + std::string(k, '9'),
                                middle.exponent - shift};
        // The two sides round to neighbours and the tie to the even one: this is a true midpoint.
        ASSERT_EQ(strtof_bits(decimal_form(above, 0)), strtof_bits(decimal_form(below, 0)) + 1)
            << decimal_form(middle, 0);
        ASSERT_EQ(strtof_bits(decimal_form(middle, 0)) & 1, 0u) << decimal_form(middle, 0);
        for (const DecimalText& d : {middle, padded, above, below})
            agreement.check(decimal_form(d, form(random)));
    }
}

// Hexadecimal mantissas of 1 to 30 digits at binary places from 2^-160 to 2^130, and the exact
// midpoints in hexadecimal with a last digit one above or below, far past the 24th bit.
TEST(TextToFloat, HexadecimalFormsAreCorrectlyRounded)
{
    std::mt19937_64 random(4);
    ReferenceCheck agreement;
    const char* const digits = "0123456789abcdefABCDEF";
    std::uniform_int_distribution<int> digit(0, 21), length(1, 30), place(-160, 130), coin(0, 1),
        extra(0, 40);
    for (int i = 0; i < cases(60000); ++i) {
        const int n = length(random);
        const int point = std::uniform_int_distribution<int>(0, n)(random);
        std::string mantissa;
        for (int k = 0; k < n; ++k) {
            if (k == point && point != n)
                mantissa += '.';
            mantissa += digits[digit(random)];
        }
        // With a leading digit other than zero the value is near 2^place.
        const int exponent = place(random) - 4 * point;
        std::string text = (coin(random) ? "0x" : "0X") + mantissa;
        if (coin(random) || exponent != 0) {
            text += coin(random) ? 'p' : 'P';
            text += std::to_string(exponent);
        }
        agreement.check(text);
    }
    for (int i = 0; i < cases(20000); ++i) {
        const std::string middle = format("%a", midpoint_above(random_float_bits(random)));
        const size_t p = middle.find('p');
        std::string mantissa = middle.substr(2, p - 2);
        const std::string exponent = middle.substr(p);
        if (mantissa.find('.') == std::string::npos)
            mantissa += '.';
        const size_t k = static_cast<size_t>(extra(random));
        agreement.check("0x" + mantissa + std::string(k, '0') + exponent);
        agreement.check("0x" + mantissa + std::string(k, '0') + "1" + exponent);
        agreement.check("0x" + decremented(mantissa, 'f') + std::string(k, 'f') + exponent);
    }
}

// Items about the size of a machine word (digits near 2^64, ten to the -16th and -17th) and
// ties among them, where short and long items meet.
TEST(TextToFloat, ItemsAtTheLimitsOfAWordEqualStrtof)
{
    ReferenceCheck agreement;
    for (const char* text : {"18446744073709551615",
                             "18446744073709551616",
                             "18446744073709551617",
                             "1844674407370955161.5",
                             "18446744073709551615e-16",
                             "18446744073709551615e-17",
                             "18446744073709551616e-16",
                             "98765432109876543210e-16",
                             "12345678901234567890e-16",
                             "9999999999999999999e-16",
                             "0.0000000000000001",
                             "0.00000000000000001",
                             "1e19",
                             "1e20",
                             "16777217e-16",
                             "1677721700000000000e-11",
                             "1677721700000000001e-11",
                             "1677721699999999999e-11",
                             "0.0000000000000016777217",
                             "3355443300000000000e-18",
                             "33554431e-17",
                             "5e-16",
                             "5e-17"})
        agreement.check(text);
}

// Thousands of digits and exponents of any length: the results are known, and the reference
// agrees.
TEST(TextToFloat, ExtremeLengthsAndExponents)
{
    const std::string zeros(5000, '0');
    const std::string nines(3000, '9');
    const struct {
        std::string text;
        float expected;
    } table[] = {
        {"0e99999999999", 0.0f},
        {"0.000e-99999999999", 0.0f},
        {zeros + "." + zeros + "e+999999999999999999999999999999", 0.0f},
        {"1e-99999999999", 0.0f},
        {"1e99999999999", INFINITY},
        {"1e-9999999999999999999999999999999999999999", 0.0f},
        {"1e+9999999999999999999999999999999999999999", INFINITY},
        {"1e+00000000000000000000000000000000000038", 1e38f},
        {"1e-000000000000000000000000000000000000045", 1e-45f},
        {zeros + "1.5", 1.5f},
        {"1" + zeros + "e-5000", 1.0f},
        {"0." + zeros + "15e5001", 1.5f},
        {"0." + zeros + "1e-99999999999999999", 0.0f},
        {"0." + zeros + "1e99999999999999999", INFINITY},
        {"1" + zeros, INFINITY},
        {"1" + zeros + "e-99999999999999999999", 0.0f},
        {"1" + zeros + "e-4962", 1e38f},
        {"1." + zeros + "1", 1.0f},
        // 16777217 = 2^24 + 1 is halfway between 2^24 and 2^24 + 2.
        {"16777217" + zeros + "e-5000", 16777216.0f},
        {"16777217." + zeros + "1", 16777218.0f},
        {"16777216." + nines, 16777216.0f},
        {"16777218." + zeros + "1", 16777218.0f},
        {"16777219", 16777220.0f},
        // Halfway between the largest float and 2^128 ties to the even one, which overflows.
        {"340282356779733661637539395458142568448", INFINITY},
        {"340282356779733661637539395458142568447." + nines, FLT_MAX},
        {"3.40282356779733661637539395458142568448" + zeros + "1e38", INFINITY},
        // 2^-150, half the smallest subnormal, ties to zero; anything above rounds up.
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "094181060791015625e-46",
         0.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "094181060791015625" +
             zeros + "1e-46",
         float_of(1)},
        {"0." + std::string(45, '0') +
             "70064923216240853546186479164495806564013097093825788587853414194489554134293030074"
             "33190941810607910156249" +
             nines,
         0.0f},
        {"1e-46", 0.0f},
        {"8e-46", float_of(1)},
        {"0x1p-150", 0.0f},
        {"0x1.000001p-150", float_of(1)},
        {"0x1p-149", float_of(1)},
        {"0x1p128", INFINITY},
        {"0x1.fffffep127", FLT_MAX},
        {"0x1.ffffffp127", INFINITY},
        {"0x1.fffffefffffffffffffffffffp127", FLT_MAX},
        {"0x1e", 30.0f},
        {"0X1E5", 485.0f},
        {"0x" + zeros + "1p-4", 0.0625f},
        {"0x1" + zeros + "p-20000", 1.0f},
        {"0x." + zeros + "1p+20004", 1.0f},
        {"0x1.000001" + zeros + "p0", 1.0f},
        {"0x1.000001" + zeros + "1p0", 1.0000001f},
        {"0x1p99999999999999999999999", INFINITY},
        {"0x1p-99999999999999999999", 0.0f},
        {"0x0p99999999999999999999", 0.0f},
    };
    for (const auto& row : table) {
        const Conversion got = convert(row.text);
        EXPECT_TRUE(got.accepted) << shortened(row.text);
        EXPECT_EQ(hex_bits(got.bits), hex_bits(bits_of(row.expected))) << shortened(row.text);
        EXPECT_EQ(hex_bits(reference_bits(row.text)), hex_bits(bits_of(row.expected)))
            << "the reference disagrees on " << shortened(row.text);
    }
}

// Hexadecimal subnormals round on every bit, however far past the rounding bit: the same values
// written out in decimal (exactly, from the double that holds them) convert alike.
TEST(TextToFloat, HexadecimalSubnormalsRoundOnAllTheirBits)
{
    const struct {
        const char* text;
        uint32_t expected;
    } table[] = {
        {"0x1.000001p-150", 1},          // just above half the smallest subnormal
        {"0x1p-150", 0},                 // exactly half: ties to zero
        {"0x1.400001p-148", 3},          // 2.5 smallest subnormals and a little more
        {"0x1.4p-148", 2},               // 2.5 exactly: ties to 2
        {"0x1.c00001p-148", 4},          // 3.5 and a little more
        {"0x1.fffff8p-128", 0x003fffff}, // exact
        {"0x1.fffffcp-128", 0x00400000}, // 2^22 - 0.5 units: ties to 2^22
        {"0x1.fffff4p-128", 0x003ffffe}, // 2^22 - 1.5 units: ties to 2^22 - 2
        {"0x1.fffff4000001p-128", 0x003fffff},
        {"0x1.fffffep-127", 0x00800000}, // ties up into the smallest normal
        {"0x1.fffffd000001p-127", 0x007fffff},
    };
    for (const auto& row : table) {
        const Conversion got = convert(row.text);
        EXPECT_TRUE(got.accepted) << row.text;
        EXPECT_EQ(hex_bits(got.bits), hex_bits(row.expected)) << row.text;
        const double exact = std::strtod(row.text, nullptr);
        EXPECT_EQ(hex_bits(strtof_bits(format("%.400e", exact))), hex_bits(row.expected))
            << row.text << " in decimal";
    }
}

TEST(TextToFloat, RefusesWhatIsNotANumberItemAndLeavesTheValue)
{
    const struct {
        std::string item;
        bool hex;
    } table[] = {
        {"", false},
        {".", false},
        {"e5", false},
        {".e5", false},
        {"1e", false},
        {"1e+", false},
        {"1e-", false},
        {"1.2.3", false},
        {"1..2", false},
        {"1x", false},
        {"+1", false},
        {"-1", false},
        {" 1", false},
        {"1 ", false},
        {"1e5 ", false},
        {"1e+-5", false},
        {"1e5.0", false},
        {"0x1", false},
        {"1f", false},
        {"1p3", false},
        {"inf", false},
        {"nan", false},
        {"1,5", false},
        {std::string("1\0", 2), false},
        {"", true},
        {".", true},
        {"p1", true},
        {".p1", true},
        {"1p", true},
        {"1p+", true},
        {"g", true},
        {"1.8p", true},
        {"1p1.5", true},
        {"1.8.8", true},
        {"x1", true},
        {"0x1", true},
        {"1q", true},
        {"1 ", true},
        {"-1p3", true},
        {"1p3e", true},
        {"1e3p", true},
        {"1pf", true},
        {std::string("1\0", 2), true},
    };
    for (const auto& row : table) {
        float value = untouched;
        const char* first = row.item.data();
        EXPECT_FALSE(text_to_float(first, first + row.item.size(), row.hex, value))
            << '"' << row.item << '"' << (row.hex ? " as hexadecimal" : "");
        EXPECT_EQ(bits_of(value), bits_of(untouched)) << '"' << row.item << '"';
    }
}

} // namespace
