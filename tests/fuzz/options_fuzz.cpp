// The headless harness's command line on any arguments (the fuzzer's bytes cut at zero bytes),
// read as rad-headless reads it, with the options it shares with rad: it is read or refused
// with a message that shows no byte a terminal would act on, and an accepted one holds only
// values its options allow. Reading it touches no file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"rad-headless"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty())
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    HeadlessOptions options;
    DesktopCommand command;
    std::string message;
    const DesktopRead read = desktop_read_command(static_cast<int>(words.size()), argv.data(),
                                                  headless_program, &options, command, message);
    if (read == DesktopRead::bad) {
        FUZZ_CHECK(!message.empty());
        for (const char c : message)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 &&
                       static_cast<unsigned char>(c) < 0x7f);
        return 0;
    }
    if (read != DesktopRead::run)
        return 0;
    FUZZ_CHECK(options.frames >= 0 && options.frames <= platform_script_largest_frame);
    FUZZ_CHECK(options.dump_every >= 1 && options.dump_every <= platform_script_largest_frame);
    FUZZ_CHECK(options.ticks_denominator >= 1);
    FUZZ_CHECK(!options.fixed_ticks || options.ticks_numerator < 1000000000000000000ull);
    return 0;
}
