// dostest_expect: what DOSTEST.EXE must print for "formats" and "math", from glibc's printf and
// the runtime's sin, cos and atan2 compiled for Linux.
#include <cstdio>
#include <cstring>

#include "platform/runtime/runtime.h"
#include "runtime_cases.h"

int main(int argc, char** argv)
{
    const auto print = [](const char* format, auto... values) { std::printf(format, values...); };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "formats") == 0)
            runtime_print_formats(print);
        else if (std::strcmp(argv[i], "math") == 0)
            runtime_print_math(print, rt_sin, rt_cos, rt_atan2);
    }
    return 0;
}
