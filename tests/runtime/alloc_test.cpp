// The runtime's allocator over one arena: aligned blocks that never overlap and keep their
// contents, a null result when the arena is used up, and every byte back once all is released.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

struct Block {
    unsigned char* at;
    size_t size;
    unsigned char fill;
};

TEST(RuntimeAlloc, RandomAllocationsStayApartAlignedAndIntact)
{
    std::vector<unsigned char> arena(1 << 20);
    rt_heap_init(arena.data() + 3, arena.size() - 3);
    const size_t free_at_start = rt_heap_free_bytes();
    std::mt19937 random(7);
    std::vector<Block> live;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const size_t size = random() % 5000;
            auto* p = static_cast<unsigned char*>(rt_malloc(size));
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_GE(p, arena.data());
            ASSERT_LE(p + size, arena.data() + arena.size());
            const auto fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            const size_t i = random() % live.size();
            for (size_t k = 0; k < live[i].size; ++k)
                ASSERT_EQ(live[i].at[k], live[i].fill) << "block overwritten";
            rt_free(live[i].at);
            live.erase(live.begin() + static_cast<long>(i));
        }
    }
    for (const Block& b : live) {
        for (size_t k = 0; k < b.size; ++k)
            ASSERT_EQ(b.at[k], b.fill);
        rt_free(b.at);
    }
    EXPECT_EQ(rt_heap_free_bytes(), free_at_start);
}

TEST(RuntimeAlloc, FullArenaGivesNullAndRecovers)
{
    std::vector<unsigned char> arena(64 * 1024);
    rt_heap_init(arena.data(), arena.size());
    std::vector<void*> blocks;
    for (void* p = rt_malloc(1000); p != nullptr; p = rt_malloc(1000))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 50u);
    EXPECT_EQ(rt_malloc(static_cast<size_t>(-1)), nullptr);
    for (void* p : blocks)
        rt_free(p);
    // Merged again into one block: a single large allocation fits.
    EXPECT_NE(rt_malloc(60 * 1024), nullptr);
}

} // namespace
