// Where the browser's C library would make the page's frames differ from the Linux program's:
// its qsort orders equal keys its own way (the depth sort has ties), and its sin, cos and
// atan2 round differently in the last bit. These definitions take the place of the library's
// with the shared runtime's, glibc's merge sort step for step and the correctly rounded
// functions that the DOS program uses too. Nothing else of the library is replaced.
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/runtime.h"

namespace {

// Kept and grown, so sorting the face list every frame allocates only when it gets longer.
void* sort_scratch;
size_t sort_scratch_size;

} // namespace

extern "C" {

void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    if (count <= 1 || size == 0)
        return;
    const size_t bytes = count * size;
    if (bytes > sort_scratch_size) {
        void* bigger = std::malloc(bytes);
        if (bigger == nullptr) {
            std::fputs("rad: out of memory in qsort\n", stdout);
            std::exit(1);
        }
        std::free(sort_scratch);
        sort_scratch = bigger;
        sort_scratch_size = bytes;
    }
    rt_merge_sort(base, count, size, compare, sort_scratch);
}

double sin(double x)
{
    return rt_sin(x);
}

double cos(double x)
{
    return rt_cos(x);
}

double atan2(double y, double x)
{
    return rt_atan2(y, x);
}
}
