// Allocation failure inside object_load: the global allocation operator of this test program can
// be told to fail once at the n-th allocation from now. Every n from the first allocation to the
// last must give an ObjectLoadError, an empty record and no leak (the sanitizer build checks).
#include "load_support.h"

#include <cstdlib>
#include <new>

namespace {

// -1: never fail; n >= 0: the allocation after n more succeed throws std::bad_alloc.
long allocations_before_failure = -1;

void* allocate_or_fail(std::size_t size)
{
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate_or_fail(size);
}

void* operator new[](std::size_t size)
{
    return allocate_or_fail(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

TEST(ObjectLoadAllocation, EveryFailingAllocationIsReportedAndReleased)
{
    const std::string path = fixture_path("normals.3d");
    int failures = 0;
    for (long n = 0; n < 1000; ++n) {
        ObjectHolder holder;
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        bool loaded = false;
        std::string error;
        allocations_before_failure = n;
        try {
            object_load(&holder.object, path.c_str());
            loaded = true;
        } catch (const ObjectLoadError& caught) {
            allocations_before_failure = -1;
            error = caught.what();
        }
        const bool armed = allocations_before_failure >= 0;
        allocations_before_failure = -1;
        testing::internal::GetCapturedStdout();
        if (loaded) {
            // The n-th allocation lies past the load's last one: nothing failed.
            EXPECT_TRUE(armed);
            break;
        }
        ++failures;
        EXPECT_EQ(error.rfind(path + ": out of memory", 0), 0u)
            << "allocation " << n << ": " << error;
        EXPECT_TRUE(object_is_empty(holder.object)) << "allocation " << n;
    }
    // At least the ten arrays were each made to fail.
    EXPECT_GE(failures, 10);
}

} // namespace
