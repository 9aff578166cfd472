// The array sort of the freestanding builds: glibc's merge sort step for step (halves split
// n / 2 first, the left element taken while it compares <= 0), so equal keys keep their order
// and even an inconsistent comparison gives the same result as on Linux.
#include "platform/runtime/runtime.h"

namespace {

struct SortJob {
    size_t size;
    int (*compare)(const void*, const void*);
    char* scratch;
};

void copy_bytes(char* to, const char* from, size_t count)
{
    __builtin_memcpy(to, from, count);
}

void merge_sort(const SortJob& job, char* base, size_t count)
{
    if (count <= 1)
        return;
    size_t n1 = count / 2;
    size_t n2 = count - n1;
    char* b1 = base;
    char* b2 = base + n1 * job.size;
    merge_sort(job, b1, n1);
    merge_sort(job, b2, n2);
    char* out = job.scratch;
    while (n1 > 0 && n2 > 0) {
        if (job.compare(b1, b2) <= 0) {
            copy_bytes(out, b1, job.size);
            b1 += job.size;
            --n1;
        } else {
            copy_bytes(out, b2, job.size);
            b2 += job.size;
            --n2;
        }
        out += job.size;
    }
    if (n1 > 0)
        copy_bytes(out, b1, n1 * job.size);
    copy_bytes(base, job.scratch, (count - n2) * job.size);
}

} // namespace

void rt_merge_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*),
                   void* scratch)
{
    const SortJob job{size, compare, static_cast<char*>(scratch)};
    merge_sort(job, static_cast<char*>(base), count);
}
