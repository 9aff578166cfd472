// DOSTEST.EXE: the DOS runtime and start-up on their own, without the renderer. Each word of the
// command line names a check; the DOS tests run it in DOSBox and compare what it prints with
// dostest_expect's output on Linux, or look for the stub's message after a CPU exception.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime_cases.h"

int main(int argc, char** argv)
{
    const auto print = [](const char* format, auto... values) { std::printf(format, values...); };
    for (int i = 1; i < argc; ++i) {
        const char* what = argv[i];
        if (std::strcmp(what, "formats") == 0) {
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
