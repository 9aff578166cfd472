// Allocation inside object_load: the global allocation operators of this test program count
// the bytes live and the most ever live, and can be told to fail once at the n-th allocation
// from now. Every n from the first allocation to the last must give an out-of-memory result, an
// empty record and no leak (the sanitizer build checks); and a load may take memory only for
// the records the file really holds.
#include "load_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// -1: never fail; n >= 0: the allocation after n more succeed fails.
long allocations_before_failure = -1;

std::size_t live_bytes;
std::size_t peak_bytes;

// Each block starts with its size, so a release knows what it gives back.
constexpr std::size_t block_header = alignof(std::max_align_t);

void* allocate_or_null(std::size_t size)
{
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0)
        return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(block_header + size));
    if (base == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*>(base) = size;
    live_bytes += size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    return base + block_header;
}

void* allocate_or_fail(std::size_t size)
{
    if (void* block = allocate_or_null(size))
        return block;
    throw std::bad_alloc();
}

void release(void* block)
{
    if (block == nullptr)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - block_header;
    live_bytes -= *reinterpret_cast<std::size_t*>(base);
    std::free(base);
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
    release(block);
}

void operator delete[](void* block) noexcept
{
    release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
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

namespace {

// What a load took beyond what was live before it: the most at any moment, and what it kept.
// The messages are dropped, so that only the loader's own memory is counted.
struct LoadMemory {
    bool loaded = false;
    std::string error;
    std::size_t peak = 0;
    std::size_t kept = 0;
};

LoadMemory load_measuring(ObjectHolder& holder, const std::string& path)
{
    static ObjectLoadResult result;
    LoadMemory memory;
    const std::size_t before = live_bytes;
    peak_bytes = live_bytes;
    memory.loaded = object_load(&holder.object, path.c_str(), {}, result) != nullptr;
    memory.peak = peak_bytes - before;
    memory.kept = live_bytes - before;
    memory.error = result.text;
    return memory;
}

// The ten arrays of a loaded record, in bytes.
std::size_t array_bytes(std::size_t vertices, std::size_t faces)
{
    const std::size_t per_vertex = 3 * sizeof(Vector3) + 2 * sizeof(int32_t) + sizeof(int32_t) + 1;
    const std::size_t per_face = sizeof(Face) + sizeof(Vector3) + sizeof(float);
    return vertices * per_vertex + faces * per_face;
}

// The scanner's read buffer and its small allocations, on top of the arrays.
constexpr std::size_t scanner_bytes = 128 * 1024;

TEST(ObjectLoadMemory, SparseFileTakesNoMemoryForCountsItDoesNotHold)
{
    // Ten million vertices in the header, and 64 MiB of file to satisfy the byte count, all of
    // it a hole that reads as zero bytes: the first record already fails.
    ScratchDirectory scratch;
    const std::string path = scratch.write("sparse.3d", "10000000 0\n");
    ASSERT_EQ(truncate(path.c_str(), 64 << 20), 0);
    ObjectHolder holder;
    const LoadMemory memory = load_measuring(holder, path);
    EXPECT_FALSE(memory.loaded);
    EXPECT_EQ(memory.error,
              path + ": vertex 0: x: expected a number, found "
                     "\"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                     "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00...\"");
    EXPECT_LT(memory.peak, scanner_bytes + array_bytes(4096, 0));
    EXPECT_EQ(memory.kept, 0u);
}

TEST(ObjectLoadMemory, ShortFileTakesMemoryInProportionToTheRecordsRead)
{
    // A million vertices promised, ten thousand there, blanks to the length the header needs.
    ScratchDirectory scratch;
    std::string text = "1000000 0\n";
    for (int i = 0; i < 10000; ++i)
        text += "1 2 3 0 0\n";
    text.append(5000000 - text.size() + 16, ' ');
    const std::string path = scratch.write("short.3d", text);
    ObjectHolder holder;
    const LoadMemory memory = load_measuring(holder, path);
    EXPECT_EQ(memory.error, path + ": vertex 10000: x: unexpected end of file");
    // The arrays a vertex record fills, 20 bytes a vertex, at most doubled, and the copy made
    // while they grow.
    EXPECT_LT(memory.peak, scanner_bytes + 3 * 2 * 10000 * 20);
    EXPECT_EQ(memory.kept, 0u);
}

TEST(ObjectLoadMemory, CompleteFileKeepsArraysOfExactlyItsCounts)
{
    // A strip of triangles over every vertex: 20000 vertices, 19998 faces.
    constexpr int vertices = 20000;
    constexpr int faces = vertices - 2;
    std::string text = std::to_string(vertices) + " " + std::to_string(faces) + "\n";
    for (int i = 0; i < vertices; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 2) + " " + std::to_string(i % 3) +
                " 0 0\n";
    for (int i = 0; i < faces; ++i)
        text +=
            std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    ScratchDirectory scratch;
    const std::string path = scratch.write("strip.3d", text);
    ObjectHolder holder;
    const LoadMemory memory = load_measuring(holder, path);
    ASSERT_TRUE(memory.loaded) << memory.error;
    EXPECT_EQ(memory.kept, array_bytes(vertices, faces));
    // Growing never holds more than the finished arrays, whose derived half comes last.
    EXPECT_LE(memory.peak, array_bytes(vertices, faces) + scanner_bytes);
}

} // namespace
