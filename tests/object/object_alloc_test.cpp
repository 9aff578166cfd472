// Allocation failure inside object_load: the global allocation operators of this test program
// can be told to fail once at the n-th allocation from now. Every n from the first allocation to
// the last must give an out-of-memory result, an empty record and no leak (the sanitizer build
// checks).
#include "load_support.h"

#include <cstdlib>
#include <new>

namespace {

// -1: never fail; n >= 0: the allocation after n more succeed fails.
long allocations_before_failure = -1;

void* allocate_or_null(std::size_t size)
{
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_fail(std::size_t size)
{
    if (void* block = allocate_or_null(size))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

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
        static ObjectLoadResult result;
        allocations_before_failure = n;
        const bool loaded = object_load(&holder.object, path.c_str(), {}, result) != nullptr;
        const bool armed = allocations_before_failure >= 0;
        allocations_before_failure = -1;
        const std::string error = result.text;
        if (loaded) {
            // The n-th allocation lies past the load's last one: nothing failed.
            EXPECT_TRUE(armed);
            break;
        }
        ++failures;
        EXPECT_EQ(result.failure, ObjectLoadFailure::out_of_memory) << "allocation " << n;
        EXPECT_EQ(error.rfind(path + ": out of memory", 0), 0u)
            << "allocation " << n << ": " << error;
        EXPECT_TRUE(object_is_empty(holder.object)) << "allocation " << n;
    }
    // At least the ten arrays were each made to fail.
    EXPECT_GE(failures, 10);
}

} // namespace
