// qsort, sin, cos and atan2 under their C names, over the runtime's merge sort and correctly
// rounded functions: the DOS program's C library has them from here, and the page takes them in
// place of the browser C library's, so that both sort and round as the Linux program does.
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/runtime.h"

namespace {

// Kept and grown, so sorting the same list again allocates only when it is longer.
void* sort_scratch = nullptr;
size_t sort_scratch_size = 0;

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
            std::fputs("out of memory in qsort\n", stdout);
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
