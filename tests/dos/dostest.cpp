// DOSTEST.EXE: the DOS runtime and stub on their own, without the renderer. Each command-line
// word names a check; the DOS tests run it in DOSBox and compare what it prints with glibc's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* what = argv[i];
        if (std::strcmp(what, "hello") == 0) {
            std::printf("hello %d %s %f %.9g %3.2f%%\n", 42, "dos", 3.14159, 0.1, 47.891);
        } else if (std::strcmp(what, "divide") == 0) {
            volatile int zero = 0;
            volatile int seven = 7;
            std::printf("%d\n", seven / zero);
        } else if (std::strcmp(what, "selector") == 0) {
            asm volatile("movw $0x99, %%ax\n\tmovw %%ax, %%fs" : : : "eax");
        } else if (std::strcmp(what, "sin") == 0) {
            std::printf("%.17g %.17g %.17g\n", std::sin(1.0), std::cos(2.0), std::atan2(1.0, 3.0));
        }
    }
    return 0;
}
