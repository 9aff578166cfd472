// The runtime's array sort against glibc's qsort (a merge sort on Debian's glibc): the same
// arrangement for keys with many ties, where only a stable sort keeps the order, and even for a
// comparison that is not a consistent order, where only the same steps give the same result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

struct Item {
    int32_t key;
    int32_t place; // position before sorting
};

int compare_keys(const void* a, const void* b)
{
    const int32_t x = static_cast<const Item*>(a)->key;
    const int32_t y = static_cast<const Item*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Not an order: a < b depends on both keys' sum, so the outcome depends on which pairs meet.
int compare_inconsistent(const void* a, const void* b)
{
    const int32_t x = static_cast<const Item*>(a)->key;
    const int32_t y = static_cast<const Item*>(b)->key;
    return ((x + y) % 3) - 1;
}

void expect_same_as_qsort(std::vector<Item> items, int (*compare)(const void*, const void*))
{
    std::vector<Item> ours = items;
    std::vector<Item> scratch(items.size() + 1);
    rt_merge_sort(ours.data(), ours.size(), sizeof(Item), compare, scratch.data());
    std::qsort(items.data(), items.size(), sizeof(Item), compare);
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(ours[i].key, items[i].key) << "at " << i << " of " << items.size();
        ASSERT_EQ(ours[i].place, items[i].place) << "at " << i << " of " << items.size();
    }
}

TEST(RuntimeSort, SameArrangementAsGlibcQsort)
{
    std::mt19937 random(3);
    for (const int32_t spread : {1, 4, 100, 1 << 30}) {
        // From one element: glibc's qsort must not be given the null data of an empty vector.
        for (size_t n = 1; n < 300; n += 1 + n / 8) {
            std::vector<Item> items(n);
            for (size_t i = 0; i < n; ++i)
                items[i] = {static_cast<int32_t>(random() % static_cast<uint32_t>(spread)),
                            static_cast<int32_t>(i)};
            SCOPED_TRACE(n);
            expect_same_as_qsort(items, compare_keys);
            expect_same_as_qsort(items, compare_inconsistent);
        }
    }
}

TEST(RuntimeSort, EqualKeysKeepTheirOrder)
{
    std::vector<Item> items;
    for (int32_t i = 0; i < 8192; ++i)
        items.push_back({i % 7 == 0 ? 5 : i % 3, i});
    std::vector<Item> scratch(items.size());
    rt_merge_sort(items.data(), items.size(), sizeof(Item), compare_keys, scratch.data());
    for (size_t i = 1; i < items.size(); ++i) {
        ASSERT_LE(items[i - 1].key, items[i].key);
        if (items[i - 1].key == items[i].key) {
            ASSERT_LT(items[i - 1].place, items[i].place);
        }
    }
}

} // namespace
