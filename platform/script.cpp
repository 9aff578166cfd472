// The input script: its parser and the delivery of its events to the emulated mouse and
// keyboard. No C++ library: events live in a malloc'd array, text is handled as bytes with
// lengths. It never prints, never exits and never writes past the records it owns.
#include "platform/script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Turns script text into an array of events, sorts it by frame, and hands the events to the
// platform_input functions as the frame counter reaches them. The calls go in order:
// platform_script_init, then load or parse, then platform_script_finish, then
// platform_script_deliver with rising frames, and platform_script_free at the end. The
// PlatformScript passed to each of them holds all the state: the array, the delivery position and
// the error text. A refusal writes its message there and travels up as false; events added from
// earlier lines stay in the array until it is freed.
constexpr uint8_t key_escape = 27;

// The white space a word of the script ends at.
bool script_is_space(char c)
{
    // The carriage return matters for lines ending in CR LF: lines are cut at the feed alone, so
    // the return is left on the end of the line.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A word of a line: length bytes from text, which need not end in a zero byte.
struct Word {
    // Points into the script text itself, so a word is usable only while that text is in memory.
    const char* text;
    size_t length;
};

bool word_is(const Word& word, const char* name)
{
    // The lengths are compared first, so memcmp stays inside the word and a mere beginning such as
    // "mov" does not match "move".
    return word.length == std::strlen(name) && std::memcmp(word.text, name, word.length) == 0;
}

// The words of one line up to a comment; at most `room` are kept, the rest only counted.
size_t script_split_words(const char* line, size_t length, Word* words, size_t room)
{
    size_t count = 0;
    size_t at = 0;
    for (;;) {
        while (at < length && script_is_space(line[at]))
            ++at;
        if (at == length)
            break;
        const size_t start = at;
        while (at < length && !script_is_space(line[at]))
            ++at;
        // A # opens a comment only at the start of a word: "5 key 65 # A" has three words, while
        // "5 type a#b" keeps a#b whole.
        if (line[start] == '#')
            break;
        // Counting goes on past room, so a surplus word shows up in the result; the caller may
        // read only the words below room.
        if (count < room)
            words[count] = Word{line + start, at - start};
        ++count;
    }
    return count;
}

// False when memory runs out or the script has as many events as it may.
bool script_add(PlatformScript& script, int64_t frame, PlatformScriptEventKind kind, int32_t x,
                int32_t y)
{
    // Tested before any allocation, so a caller that gets false can tell this case from lack of
    // memory by looking at count.
    if (script.count == platform_script_largest_count)
        return false;
    if (script.count == script.capacity) {
        // Capacities run 64, 128, 256 and so on, so the copying stays small against the number of
        // events added.
        const uint32_t capacity = script.capacity == 0 ? 64 : 2 * script.capacity;
        auto* events = static_cast<PlatformScriptEvent*>(
            std::malloc(static_cast<size_t>(capacity) * sizeof(PlatformScriptEvent)));
        if (events == nullptr)
            return false;
        // The first allocation has no old array to copy, and memcpy must not be given a null
        // pointer.
        if (script.count > 0)
            std::memcpy(events, script.events, script.count * sizeof(PlatformScriptEvent));
        // Released only after the new block exists and is filled; when malloc fails, the old array
        // and its count are still whole.
        std::free(script.events);
        script.events = events;
        script.capacity = capacity;
    }
    // The count before the increment becomes the event's order, which later settles the sequence
    // of events on the same frame.
    script.events[script.count] = PlatformScriptEvent{frame, script.count, kind, x, y};
    ++script.count;
    return true;
}

// The refusal of line `line_number`: "NAME:LINE: " and the text after it.
bool script_refuse(PlatformScript& script, const char* name, int64_t line_number, const char* text)
{
    // snprintf cuts a message that is too long for the error field and still ends it with a zero
    // byte. A result reads like "demo.txt:3: ...".
    std::snprintf(script.error, sizeof script.error, "%s:%lld: %s", name,
                  static_cast<long long>(line_number), text);
    return false;
}

bool script_out_of_memory(PlatformScript& script, const char* name)
{
    std::snprintf(script.error, sizeof script.error,
                  "cannot read the input script '%s': out of memory", name);
    return false;
}

bool script_too_many_events(PlatformScript& script, const char* name, int64_t line_number)
{
    char text[128];
    std::snprintf(text, sizeof text, "the script has more than %u events, the most it may have",
                  static_cast<unsigned>(platform_script_largest_count));
    return script_refuse(script, name, line_number, text);
}

// The words a line must have after the frame number and verb; shape says what they are.
bool script_check_arguments(PlatformScript& script, const char* name, int64_t line_number,
                            size_t words, size_t wanted, const char* shape)
{
    // words includes the frame number and the verb: move wants 2 arguments, so 4 words pass, and
    // both 3 and 5 are refused.
    if (words == wanted + 2)
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "expected \"F %s\"", shape);
    return script_refuse(script, name, line_number, text);
}

bool script_parse_line(PlatformScript& script, const char* name, int64_t line_number,
                       const char* line, size_t length)
{
    // Four words make the longest valid line: frame, move, DX and DY.
    Word words[4];
    const size_t count = script_split_words(line, length, words, 4);
    // A blank line or one holding only a comment is accepted and adds nothing.
    if (count == 0)
        return true;
    char quote[platform_quote_capacity];
    char text[platform_quote_capacity + 128];
    int64_t frame = 0;
    if (!platform_parse_integer(words[0].text, words[0].length, 1, platform_script_largest_frame,
                                frame)) {
        platform_quote(words[0].text, words[0].length, quote);
        std::snprintf(text, sizeof text,
                      "'%s' is not a frame number (a whole number from 1 to %lld)", quote,
                      static_cast<long long>(platform_script_largest_frame));
        return script_refuse(script, name, line_number, text);
    }
    // Must come before words[1] is read, since the splitter fills only the words it found.
    if (count < 2)
        return script_refuse(script, name, line_number,
                             "an event (move, buttons, key or type) must follow the frame number");
    const Word& verb = words[1];
    bool added = true;
    if (word_is(verb, "move")) {
        if (!script_check_arguments(script, name, line_number, count, 2, "move DX DY"))
            return false;
        int64_t dx = 0;
        int64_t dy = 0;
        // The 32-bit bounds given here are what make the narrowing casts below keep the value.
        if (!platform_parse_integer(words[2].text, words[2].length, INT32_MIN, INT32_MAX, dx) ||
            !platform_parse_integer(words[3].text, words[3].length, INT32_MIN, INT32_MAX, dy))
            return script_refuse(script, name, line_number,
                                 "move takes two whole numbers of mickeys");
        added = script_add(script, frame, PlatformScriptEventKind::move, static_cast<int32_t>(dx),
                           static_cast<int32_t>(dy));
    } else if (word_is(verb, "buttons")) {
        if (!script_check_arguments(script, name, line_number, count, 1, "buttons B"))
            return false;
        int64_t word = 0;
        if (!platform_parse_integer(words[2].text, words[2].length, 0, 65535, word))
            return script_refuse(script, name, line_number,
                                 "buttons takes a button word from 0 to 65535 (left 1, right 2, "
                                 "middle 4)");
        added = script_add(script, frame, PlatformScriptEventKind::buttons,
                           static_cast<int32_t>(word), 0);
    } else if (word_is(verb, "key")) {
        if (!script_check_arguments(script, name, line_number, count, 1, "key CODE"))
            return false;
        int64_t code = 0;
        if (!platform_parse_integer(words[2].text, words[2].length, 0, 255, code))
            return script_refuse(script, name, line_number,
                                 "key takes a character code from 0 to 255");
        added =
            script_add(script, frame, PlatformScriptEventKind::key, static_cast<int32_t>(code), 0);
    } else if (word_is(verb, "type")) {
        if (!script_check_arguments(script, name, line_number, count, 1,
                                    "type TEXT (one word, no spaces)"))
            return false;
        // Each byte becomes its own key event on the same frame: "10 type ab" adds 97 and then 98
        // at frame 10, and their order numbers keep them in sequence. The cast to uint8_t keeps
        // bytes above 127 from turning negative. The loop stops at the first event that cannot be
        // added.
        for (size_t i = 0; added && i < words[2].length; ++i)
            added = script_add(script, frame, PlatformScriptEventKind::key,
                               static_cast<uint8_t>(words[2].text[i]), 0);
    } else {
        platform_quote(verb.text, verb.length, quote);
        std::snprintf(text, sizeof text, "unknown event '%s' (expected move, buttons, key or type)",
                      quote);
        return script_refuse(script, name, line_number, text);
    }
    if (added)
        return true;
    // script_add gives the same false for both failures. It leaves count alone when memory runs
    // out, so a count at the limit means the limit was the cause.
    if (script.count == platform_script_largest_count)
        return script_too_many_events(script, name, line_number);
    return script_out_of_memory(script, name);
}

// qsort does not promise to keep equal elements in place, so order breaks ties and events of one
// frame stay as the script gave them. The fields are compared rather than subtracted because a
// 64-bit difference may not fit the int result.
int script_compare_events(const void* a, const void* b)
{
    const auto* x = static_cast<const PlatformScriptEvent*>(a);
    const auto* y = static_cast<const PlatformScriptEvent*>(b);
    if (x->frame != y->frame)
        return x->frame < y->frame ? -1 : 1;
    if (x->order != y->order)
        return x->order < y->order ? -1 : 1;
    return 0;
}

// Takes the error number as an argument because errno may have changed by the time the message is
// formed.
bool script_cannot_read(PlatformScript& script, const char* path, int error_number)
{
    std::snprintf(script.error, sizeof script.error, "cannot read the input script '%s': %s", path,
                  std::strerror(error_number));
    return false;
}

} // namespace

// Makes script bytes printable for a message: a tab comes out as \x09, while a backslash in the
// text is copied as it is. The limit counts input bytes, and each can grow to four characters, so
// out needs room for 4 × platform_quote_limit characters, the three dots and the zero byte.
void platform_quote(const char* text, size_t length, char* out)
{
    static const char digits[] = "0123456789ABCDEF";
    const size_t shown = length < platform_quote_limit ? length : platform_quote_limit;
    size_t used = 0;
    for (size_t i = 0; i < shown; ++i) {
        // Through a signed char, a byte above 127 would be negative and c >> 4 would index before
        // the digits.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out[used++] = static_cast<char>(c);
            continue;
        }
        out[used++] = '\\';
        out[used++] = 'x';
        out[used++] = digits[c >> 4];
        out[used++] = digits[c & 0xF];
    }
    if (shown < length) {
        std::memcpy(out + used, "...", 3);
        used += 3;
    }
    out[used] = '\0';
}

// Accepts an optional sign and then decimal digits to the very end of the text; a space or any
// other character refuses it. "-42" builds the magnitude 4, then 42, and is negated last. Use
// value only when the result is true: malformed text leaves it untouched, but a number outside low
// to high has already been stored.
bool platform_parse_integer(const char* text, size_t length, int64_t low, int64_t high,
                            int64_t& value)
{
    if (length == 0)
        return false;
    size_t position = 0;
    if (text[0] == '-' || text[0] == '+')
        position = 1;
    // A sign with no digit after it is not a number.
    if (position == length)
        return false;
    int64_t magnitude = 0;
    for (; position < length; ++position) {
        const char c = text[position];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Past every accepted bound already; stopping here keeps the sum from overflowing.
        if (magnitude > (int64_t{1} << 40))
            return false;
    }
    value = text[0] == '-' ? -magnitude : magnitude;
    return value >= low && value <= high;
}

// Overwrites the events pointer without releasing it, so a script that owns an array must go
// through platform_script_free instead.
void platform_script_init(PlatformScript& script)
{
    script.events = nullptr;
    script.count = 0;
    script.capacity = 0;
    // Stays in force when the script has no events and platform_script_finish is given 0 frames:
    // Escape is then typed at frame 1.
    script.escape_frame = 1;
    script.next_event = 0;
    script.escape_typed = false;
    script.error[0] = '\0';
}

// Ends in the initial state, so a second call does no harm and the script can be filled again; the
// error text is cleared too.
void platform_script_free(PlatformScript& script)
{
    std::free(script.events);
    platform_script_init(script);
}

// Appends to the events already there and stops at the first line refused.
bool platform_script_parse(PlatformScript& script, const char* name, const char* text,
                           size_t length)
{
    // Lines end at a line feed; a last line without one still counts, an empty rest does not.
    int64_t line_number = 0;
    size_t at = 0;
    while (at < length) {
        const char* line = text + at;
        // memchr works by length, so the text needs no closing zero byte and may contain zero
        // bytes.
        const void* feed = std::memchr(line, '\n', length - at);
        const size_t line_length = feed != nullptr
                                       ? static_cast<size_t>(static_cast<const char*>(feed) - line)
                                       : length - at;
        ++line_number;
        if (!script_parse_line(script, name, line_number, line, line_length))
            return false;
        at += line_length + (feed != nullptr ? 1 : 0);
    }
    return true;
}

bool platform_script_load(PlatformScript& script, const char* path)
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return script_cannot_read(script, path, errno);
    // The whole text in one block, which doubles as it fills, up to one byte past the largest
    // script, which tells a script that is too long from one that just fits.
    size_t capacity = 1 << 12;
    size_t length = 0;
    auto* text = static_cast<char*>(std::malloc(capacity));
    bool read = text != nullptr;
    while (read && length <= platform_script_largest_text) {
        if (length == capacity) {
            // The last step is clipped to one byte past the limit. Once a block of that size is
            // full, the loop condition fails, so it is not grown again.
            const size_t most = platform_script_largest_text + 1;
            const size_t larger = 2 * capacity < most ? 2 * capacity : most;
            auto* grown = static_cast<char*>(std::malloc(larger));
            if (grown == nullptr) {
                read = false;
                break;
            }
            std::memcpy(grown, text, length);
            std::free(text);
            text = grown;
            capacity = larger;
        }
        // A short read is simply continued; only a read of 0 bytes ends the loop, at the end of
        // the file or on an error, and ferror tells which.
        const size_t got = std::fread(text + length, 1, capacity - length, file);
        length += got;
        if (got == 0)
            break;
    }
    // The stream's error flag and errno are both taken before fclose, which ends the stream and
    // may set errno itself.
    const bool failed = std::ferror(file) != 0;
    const int error_number = errno;
    std::fclose(file);
    bool parsed = false;
    if (!read)
        script_out_of_memory(script, path);
    else if (length > platform_script_largest_text)
        std::snprintf(script.error, sizeof script.error,
                      "cannot read the input script '%s': it is longer than %zu bytes, the most "
                      "a script may be",
                      path, platform_script_largest_text);
    else if (failed)
        script_cannot_read(script, path, error_number);
    else
        parsed = platform_script_parse(script, path, text, length);
    // The events hold numbers, not pointers into the text, so the block can go as soon as parsing
    // is over.
    std::free(text);
    return parsed;
}

// Call it after the last event is added and before the first delivery, which stops at the first
// event of a later frame and so relies on the sorted order.
void platform_script_finish(PlatformScript& script, int64_t frames)
{
    if (script.count > 1)
        std::qsort(script.events, script.count, sizeof(PlatformScriptEvent), script_compare_events);
    // With events at frames 5 and 20, frames = 0 puts Escape at 20, the last event after sorting,
    // while frames = 12 puts it at 12.
    if (frames != 0)
        script.escape_frame = frames;
    else if (script.count > 0)
        script.escape_frame = script.events[script.count - 1].frame;
    // Going back to the first event also lets the same script be delivered again from the start.
    script.next_event = 0;
    script.escape_typed = false;
}

void platform_script_deliver(PlatformScript& script, int64_t frame)
{
    // Taking every event up to frame, not just those equal to it, means a skipped frame loses
    // nothing: events at 3 and 5 both go out on a call with 6. next_event persists between calls,
    // so none is delivered twice.
    for (; script.next_event < script.count && script.events[script.next_event].frame <= frame;
         ++script.next_event) {
        const PlatformScriptEvent& event = script.events[script.next_event];
        switch (event.kind) {
        case PlatformScriptEventKind::move:
            platform_input_move(event.x, event.y);
            break;
        case PlatformScriptEventKind::buttons:
            // The parser admitted only 0 to 65535 here and 0 to 255 for keys, so these casts drop
            // no bits.
            platform_input_set_buttons(static_cast<uint16_t>(event.x));
            break;
        case PlatformScriptEventKind::key:
            platform_input_type(static_cast<uint8_t>(event.x));
            break;
        }
    }
    // Escape goes behind the keys of its own frame and of every earlier one.
    if (!script.escape_typed && script.escape_frame <= frame) {
        platform_input_type(key_escape);
        // Later frames also satisfy the test above, so this flag keeps Escape to a single press
        // until platform_script_finish resets it.
        script.escape_typed = true;
    }
}
