// DOSTEST.EXE: the DOS runtime and start-up on their own, without the renderer. Each word of the
// command line names a check; the DOS tests run it in DOSBox and compare what it prints with
// dostest_expect's output on Linux, or look for the stub's message after a CPU exception.
// "screen FILE" writes what the text screen shows to FILE, for the messages that DOS puts on
// the screen only (COMMAND.COM cannot redirect standard error).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "runtime_cases.h"

namespace {

// The text screen's page on show, row by row as 80 (or however many) characters each, up to
// the last row that is not blank. The BIOS keeps the size and the page's place in its data area.
bool write_text_screen(const char* file_name)
{
    const uint32_t columns = *dos_linear<const volatile uint16_t>(0x44A);
    const uint32_t rows = static_cast<uint32_t>(*dos_linear<const volatile uint8_t>(0x484)) + 1;
    const uint32_t page_offset = *dos_linear<const volatile uint16_t>(0x44E);
    if (columns == 0 || columns > 132 || rows > 60)
        return false;
    // Character and attribute bytes alternate; a cell never written holds 0.
    const volatile uint8_t* cells = dos_linear<const volatile uint8_t>(0xB8000 + page_offset);
    const auto character = [cells, columns](uint32_t row, uint32_t column) {
        const uint8_t c = cells[(row * columns + column) * 2];
        return c == 0 ? ' ' : static_cast<char>(c);
    };
    uint32_t shown_rows = 0;
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            if (character(row, column) != ' ')
                shown_rows = row + 1;
    std::FILE* file = std::fopen(file_name, "w");
    if (file == nullptr)
        return false;
    char line[134];
    for (uint32_t row = 0; row < shown_rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column)
            line[column] = character(row, column);
        line[columns] = '\n';
        line[columns + 1] = '\0';
        std::fputs(line, file);
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto print = [](const char* format, auto... values) { std::printf(format, values...); };
    for (int i = 1; i < argc; ++i) {
        const char* what = argv[i];
        if (std::strcmp(what, "screen") == 0 && i + 1 < argc) {
            if (!write_text_screen(argv[++i])) {
                std::printf("DOSTEST.EXE: cannot write the text screen to %s\n", argv[i]);
                return 1;
            }
        } else if (std::strcmp(what, "formats") == 0) {
            runtime_print_formats(print);
        } else if (std::strcmp(what, "math") == 0) {
            runtime_print_math(
                print, [](double v) { return std::sin(v); }, [](double v) { return std::cos(v); },
                [](double a, double b) { return std::atan2(a, b); });
        } else if (std::strcmp(what, "divide") == 0) {
            // Divide error: vector 0.
            volatile int zero = 0;
            volatile int seven = 7;
            std::printf("%d\n", seven / zero);
        } else if (std::strcmp(what, "selector") == 0) {
            // Loading a selector beyond the table: general protection, vector 13 with an error
            // code, which the stub must tell from IRQ 5 on the same vector.
            asm volatile("movw $0x99, %%ax\n\tmovw %%ax, %%fs" : : : "eax");
        }
    }
    return 0;
}
