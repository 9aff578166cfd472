// The shared input script and the emulated mouse and keyboard it feeds: what each line becomes,
// the order of delivery, the Escape behind every earlier key, and every refusal with its text.
// Scripts are parsed from memory; no file is read except in the load cases, which write their
// own into a scratch directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/script.h"
#include "support/test_support.h"

namespace {

// What the emulated devices hold after a delivery.
struct Delivered {
    int16_t dx = 0;
    int16_t dy = 0;
    uint16_t buttons = 0;
    // Bytes widen to int here, so 0xC3 is held as 195 and can be compared with plain numbers and
    // character literals in one list.
    std::vector<int> keys;
};

// Motion and keys are used up by the reading, while the button word is only looked at. After a
// first take of (1, 1), a move of 5 -7 reads as (5, -7) and not (6, -6), but buttons set to 1
// still read 1 on the next take.
Delivered take_delivered()
{
    Delivered delivered;
    platform_input_take_motion(&delivered.dx, &delivered.dy);
    delivered.buttons = platform_input_buttons();
    uint8_t key = 0;
    // Runs until the queue reports empty, so no key from this delivery can show up in the next
    // one's list.
    while (platform_input_take_key(&key))
        delivered.keys.push_back(key);
    return delivered;
}

// Each test gets its own script, but the emulated devices are reached without a handle and outlive
// the fixture, so they are reset on both sides of a test.
class Script : public ::testing::Test {
  protected:
    void SetUp() override
    {
        platform_input_reset();
        platform_script_init(script);
    }
    void TearDown() override
    {
        // Some tests free the script midway and go on using it, so freeing must leave it fit for
        // another parse, load or free.
        platform_script_free(script);
        platform_input_reset();
    }
    // The name only labels error messages. The length is passed separately, so a zero byte does
    // not end the text. Calling this twice without a free adds to the events already held.
    bool parse(const std::string& text)
    {
        return platform_script_parse(script, "s.txt", text.data(), text.size());
    }
    PlatformScript script;
};

TEST_F(Script, EventsArriveBeforeTheirFrameInScriptOrderWithEscapeBehindTheKeys)
{
    ASSERT_TRUE(parse("3 key 49\n1 key 50\n# a comment line\n\n3 type ab # typed\n"
                      "2 move 5 -7\n2 buttons 1\n1 move 1 1\n1 key 53"));
    // A count of 0 leaves the choice to the script: its highest event frame is 3, so Escape is due
    // there.
    platform_script_finish(script, 0);
    EXPECT_EQ(script.escape_frame, 3);

    platform_script_deliver(script, 1);
    Delivered d = take_delivered();
    EXPECT_EQ(d.dx, 1);
    EXPECT_EQ(d.dy, 1);
    EXPECT_EQ(d.keys, (std::vector<int>{50, 53}));

    platform_script_deliver(script, 2);
    platform_script_deliver(script, 2); // a second call delivers nothing new
    d = take_delivered();
    EXPECT_EQ(d.dx, 5);
    EXPECT_EQ(d.dy, -7);
    EXPECT_EQ(d.buttons, 1);
    EXPECT_TRUE(d.keys.empty());

    platform_script_deliver(script, 3);
    d = take_delivered();
    // 49 comes from the first line and the letters from the fifth, so script order holds within a
    // frame. The closing 27 is the Escape, which the script itself never names.
    EXPECT_EQ(d.keys, (std::vector<int>{49, 'a', 'b', 27}));
    EXPECT_EQ(d.buttons, 1); // the word stays until the script changes it
    // Frame 9 is well past the Escape frame, yet no second 27 comes: Escape is sent once.
    platform_script_deliver(script, 9);
    EXPECT_TRUE(take_delivered().keys.empty());
}

TEST_F(Script, EscapeFrameComesFromTheCountOrTheLastEventOrIsTheFirst)
{
    platform_script_finish(script, 0);
    EXPECT_EQ(script.escape_frame, 1);
    ASSERT_TRUE(parse("7 key 1\n4 key 2\n"));
    platform_script_finish(script, 0);
    // The highest frame counts, not that of the last line: 7 wins although the line for frame 4
    // follows it.
    EXPECT_EQ(script.escape_frame, 7);
    // A count other than 0 overrides the events, even one that lies before all of them.
    platform_script_finish(script, 2);
    EXPECT_EQ(script.escape_frame, 2);
    // Escape goes behind every key typed up to its frame, including later-named ones due then.
    platform_script_deliver(script, 5);
    // Delivery jumps straight to frame 5, so key 2 from frame 4 goes ahead of the Escape that was
    // due at frame 2. Key 1 waits for frame 7 and is not delivered.
    EXPECT_EQ(take_delivered().keys, (std::vector<int>{2, 27}));
}

TEST_F(Script, MotionWrapsAsSixteenBitCounts)
{
    ASSERT_TRUE(parse("1 move 40000 -40000\n1 move 30000 30000\n"));
    platform_script_finish(script, 0);
    platform_script_deliver(script, 1);
    const Delivered d = take_delivered();
    // 40000 + 30000 = 70000, and 70000 - 65536 leaves 4464.
    EXPECT_EQ(d.dx, static_cast<int16_t>(static_cast<uint16_t>(70000)));
    // The sum -40000 + 30000 = -10000 fits in sixteen bits, though -40000 alone does not.
    EXPECT_EQ(d.dy, static_cast<int16_t>(static_cast<uint16_t>(-10000)));
}

TEST_F(Script, TypedBytesAndHashesInsideAWordAreKept)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it; a plain literal converted to a string
    // would stop there.
    const std::string text = "1 type a#\xc3\xa9\n1 key 35\n1 type \0z\n"s;
    ASSERT_TRUE(platform_script_parse(script, "s.txt", text.data(), text.size()));
    platform_script_finish(script, 0);
    platform_script_deliver(script, 1);
    EXPECT_EQ(take_delivered().keys, (std::vector<int>{'a', '#', 0xC3, 0xA9, 35, 0, 'z', 27}));
}

// The text is a std::string and not a char pointer, so a case can carry a zero byte.
struct Refusal {
    std::string text;
    std::string message;
};

TEST_F(Script, MalformedLinesAreRefusedWithFileLineAndReason)
{
    const Refusal cases[] = {
        {"x move 1 2", "s.txt:1: 'x' is not a frame number (a whole number from 1 to 2147483647)"},
        {"\n0 key 1", "s.txt:2: '0' is not a frame number (a whole number from 1 to 2147483647)"},
        {"2147483648 key 1",
         "s.txt:1: '2147483648' is not a frame number (a whole number from 1 to 2147483647)"},
        {"1", "s.txt:1: an event (move, buttons, key or type) must follow the frame number"},
        {"1 jump 1 2", "s.txt:1: unknown event 'jump' (expected move, buttons, key or type)"},
        {"1 move 1", "s.txt:1: expected \"F move DX DY\""},
        {"1 move 1 2 3", "s.txt:1: expected \"F move DX DY\""},
        {"1 move 99999999999 1", "s.txt:1: move takes two whole numbers of mickeys"},
        {"1 move 1 2x", "s.txt:1: move takes two whole numbers of mickeys"},
        {"1 buttons", "s.txt:1: expected \"F buttons B\""},
        {"1 buttons 65536",
         "s.txt:1: buttons takes a button word from 0 to 65535 (left 1, right 2, middle 4)"},
        {"1 key 256", "s.txt:1: key takes a character code from 0 to 255"},
        {"1 key -1", "s.txt:1: key takes a character code from 0 to 255"},
        {"1 key 1 2", "s.txt:1: expected \"F key CODE\""},
        {"1 type a b", "s.txt:1: expected \"F type TEXT (one word, no spaces)\""},
        {"1 type", "s.txt:1: expected \"F type TEXT (one word, no spaces)\""},
        // A quoted word shows every byte outside printable ASCII as \xNN, so no script can
        // send a control sequence to the terminal, and stops after 64 bytes.
        {"\x1b[2J\x1b]0;owned\x07 key 1",
         "s.txt:1: '\\x1B[2J\\x1B]0;owned\\x07' is not a frame number (a whole number from 1 to "
         "2147483647)"},
        {"1 \x9b"
         "31m\xc3\xa9 1",
         "s.txt:1: unknown event '\\x9B31m\\xC3\\xA9' (expected move, buttons, key or type)"},
        {"1 " + std::string(64, 'j') + " 1", "s.txt:1: unknown event '" + std::string(64, 'j') +
                                                 "' (expected move, buttons, key or type)"},
        {std::string(65, '9') + "x key 1",
         "s.txt:1: '" + std::string(64, '9') +
             "...' is not a frame number (a whole number from 1 to 2147483647)"},
        {std::string("1 ju\0mp 1", 9),
         "s.txt:1: unknown event 'ju\\x00mp' (expected move, buttons, key or type)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts each case from an empty script, so nothing left by the case before can affect it.
        platform_script_free(script);
        EXPECT_FALSE(parse(c.text));
        EXPECT_EQ(std::string(script.error), c.message);
    }
}

TEST_F(Script, NumbersTakeOneSignAndDecimalDigitsOnly)
{
    // The full 64-bit range is passed in, yet 1099511627776 (2 to the 40th) is accepted and one
    // more is refused, so the parser has a ceiling of its own besides the caller's range.
    const struct {
        const char* text;
        bool accepted;
        int64_t value;
    } cases[] = {{"0", true, 0},
                 {"+7", true, 7},
                 {"-0", true, 0},
                 {"00012", true, 12},
                 {"", false, 0},
                 {"-", false, 0},
                 {"+-1", false, 0},
                 {"1.0", false, 0},
                 {"0x10", false, 0},
                 {" 1", false, 0},
                 {"1 ", false, 0},
                 {"1099511627776", true, 1099511627776},
                 {"1099511627777", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -99, so a parser that returned true without storing a value would be
        // caught.
        int64_t value = -99;
        const std::string text = c.text;
        EXPECT_EQ(platform_parse_integer(text.data(), text.size(), INT64_MIN, INT64_MAX, value),
                  c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
        }
    }
    int64_t value = 0;
    // Both ends of the range are included: 5 fails against 6 to 9 but passes against 5 to 5.
    EXPECT_FALSE(platform_parse_integer("5", 1, 6, 9, value));
    EXPECT_TRUE(platform_parse_integer("5", 1, 5, 5, value));
}

TEST_F(Script, LoadReadsTheFileOrSaysWhyNot)
{
    TestScratch scratch("script");
    const std::string path = scratch.write("keys.txt", "1 type qw\n");
    ASSERT_TRUE(platform_script_load(script, path.c_str())) << script.error;
    platform_script_finish(script, 0);
    platform_script_deliver(script, 1);
    EXPECT_EQ(take_delivered().keys, (std::vector<int>{'q', 'w', 27}));

    const std::string missing = scratch.file("missing.txt");
    EXPECT_FALSE(platform_script_load(script, missing.c_str()));
    // The ending is the system's own error text, so this check depends on the C library's wording.
    EXPECT_EQ(std::string(script.error),
              "cannot read the input script '" + missing + "': No such file or directory");
    EXPECT_FALSE(platform_script_load(script, scratch.path().c_str()));
    EXPECT_EQ(std::string(script.error),
              "cannot read the input script '" + scratch.path() + "': Is a directory");
    const std::string bad = scratch.write("bad.txt", "1 key 1\n\n1 wait\n");
    EXPECT_FALSE(platform_script_load(script, bad.c_str()));
    EXPECT_EQ(std::string(script.error),
              bad + ":3: unknown event 'wait' (expected move, buttons, key or type)");
}

TEST_F(Script, ScriptsAreBoundedInLengthAndInEvents)
{
    // One byte past the largest script is refused before a line is parsed; the largest loads.
    TestScratch scratch("script");
    // Filling with newlines reaches the size limit without adding events, so the limit on events
    // cannot interfere. The replacement below is exactly 8 bytes long and keeps the length
    // unchanged.
    std::string text(platform_script_largest_text, '\n');
    text.replace(0, 8, "1 key 1\n");
    const std::string largest = scratch.write("largest.txt", text);
    ASSERT_TRUE(platform_script_load(script, largest.c_str())) << script.error;
    EXPECT_EQ(script.count, 1u);
    platform_script_free(script);
    const std::string longer = scratch.write("longer.txt", text + "\n");
    EXPECT_FALSE(platform_script_load(script, longer.c_str()));
    EXPECT_EQ(std::string(script.error), "cannot read the input script '" + longer +
                                             "': it is longer than 16777216 bytes, the most a "
                                             "script may be");
    // Empties the script, so the event count below starts from zero.
    platform_script_free(script);

    // Every typed byte is an event: one word can make as many as the script may hold, not one
    // more, and the line that goes past is named.
    const std::string word(platform_script_largest_count - 1, 'a');
    // One key plus 4194303 typed bytes makes exactly 4194304 events.
    EXPECT_TRUE(parse("1 key 1\n2 type " + word + "\n"));
    EXPECT_EQ(script.count, platform_script_largest_count);
    EXPECT_FALSE(parse("3 key 2\n"));
    EXPECT_EQ(std::string(script.error),
              "s.txt:1: the script has more than 4194304 events, the most it may have");
}

// Uses no script and so no fixture, which is why it resets the devices itself at both ends.
TEST(PlatformInput, KeysQueueInOrderPastAnyLength)
{
    platform_input_reset();
    for (int i = 0; i < 1000; ++i)
        platform_input_type(static_cast<uint8_t>(i));
    uint8_t key = 0;
    for (int i = 0; i < 1000; ++i) {
        // Asking whether a key waits must not consume it, since the take that follows expects the
        // same key.
        ASSERT_TRUE(platform_input_key_waiting());
        ASSERT_TRUE(platform_input_take_key(&key));
        ASSERT_EQ(key, static_cast<uint8_t>(i));
        // Interleaved typing keeps the order across the ring's wrap.
        if (i % 3 == 0)
            platform_input_type(static_cast<uint8_t>(i));
    }
    // What remains are the 334 keys typed during the loop above, for i = 0, 3, 6 up to 999, queued
    // behind the first thousand.
    for (int i = 0; i < 1000; i += 3) {
        ASSERT_TRUE(platform_input_take_key(&key));
        ASSERT_EQ(key, static_cast<uint8_t>(i));
    }
    EXPECT_FALSE(platform_input_key_waiting());
    // Taking from an empty queue returns false, which is what ends the loop in take_delivered.
    EXPECT_FALSE(platform_input_take_key(&key));
    platform_input_reset();
}

} // namespace
