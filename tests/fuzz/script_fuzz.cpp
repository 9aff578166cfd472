// The input script's parser and delivery on any bytes: a script is either refused with one
// line naming the script and the line, showing no byte a terminal would act on, or its events
// come out in frame order, each in the frame it names, with Escape last.
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace {

void check_message(const char* text)
{
    FUZZ_CHECK(std::strncmp(text, "fuzz.txt:", 9) == 0);
    for (const char* c = text; *c != '\0'; ++c)
        FUZZ_CHECK(static_cast<unsigned char>(*c) >= 0x20 && static_cast<unsigned char>(*c) < 0x7f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PlatformScript script;
    platform_script_init(script);
    platform_input_reset();
    const bool parsed =
        platform_script_parse(script, "fuzz.txt", reinterpret_cast<const char*>(data), size);
    if (!parsed) {
        check_message(script.error);
        platform_script_free(script);
        return 0;
    }
    // The last line's frame count, when there is room: as --frames would give it.
    platform_script_finish(script, size > 0 ? data[0] % 4 : 0);
    for (uint32_t i = 1; i < script.count; ++i) {
        const PlatformScriptEvent& a = script.events[i - 1];
        const PlatformScriptEvent& b = script.events[i];
        FUZZ_CHECK(a.frame < b.frame || (a.frame == b.frame && a.order < b.order));
    }
    // Escape goes behind every key of its frame and of every earlier one, before later ones.
    uint32_t key_events = 0;
    uint32_t keys_before_escape = 0;
    for (uint32_t i = 0; i < script.count; ++i) {
        if (script.events[i].kind != PlatformScriptEventKind::key)
            continue;
        ++key_events;
        keys_before_escape += script.events[i].frame <= script.escape_frame;
    }
    // Delivered at the frames that events name and at the Escape frame, in order, as the frame
    // loop would reach them: only those frames matter.
    uint32_t keys = 0;
    int64_t latest = 0;
    const auto deliver_at = [&](int64_t frame) {
        platform_script_deliver(script, frame);
        latest = frame > latest ? frame : latest;
        FUZZ_CHECK(script.next_event <= script.count);
        for (uint32_t k = 0; k < script.next_event; ++k)
            FUZZ_CHECK(script.events[k].frame <= latest);
        uint8_t key = 0;
        while (platform_input_take_key(&key)) {
            if (keys == keys_before_escape)
                FUZZ_CHECK(key == 27);
            ++keys;
        }
    };
    for (uint32_t i = 0; i < script.count; ++i) {
        if (script.escape_frame < script.events[i].frame)
            deliver_at(script.escape_frame);
        deliver_at(script.events[i].frame);
    }
    deliver_at(script.escape_frame);
    deliver_at(platform_script_largest_frame);
    FUZZ_CHECK(keys == key_events + 1);
    FUZZ_CHECK(script.escape_typed);
    platform_script_free(script);
    platform_input_reset();
    return 0;
}
