// The general allocator of the freestanding builds: one arena cut into blocks that carry their
// size and their neighbour's, first fit, a released block merged with free neighbours. Blocks
// are 16-byte aligned; nothing is ever asked of the host.
#include "platform/runtime/runtime.h"

namespace {

// Sizes include the header and are multiples of 16; bit 0 of size marks a block in use.
struct BlockHeader {
    uint32_t size;
    uint32_t previous_size; // 0 for the first block
    // Fills the header to 16 bytes, so a payload that starts right after an aligned header is
    // aligned too.
    uint32_t pad[2];
};

constexpr uint32_t in_use = 1;
constexpr uint32_t header_size = sizeof(BlockHeader);

char* arena_start = nullptr;
char* arena_end = nullptr;
// Where the first search pass starts. It must point at a real block header, so rt_free moves it
// back whenever a merge swallows the block it names.
char* first_free_hint = nullptr;

uint32_t block_size(const BlockHeader* b)
{
    return b->size & ~in_use;
}

BlockHeader* next_block(BlockHeader* b)
{
    char* next = reinterpret_cast<char*>(b) + block_size(b);
    return next < arena_end ? reinterpret_cast<BlockHeader*>(next) : nullptr;
}

BlockHeader* previous_block(BlockHeader* b)
{
    if (b->previous_size == 0)
        return nullptr;
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) - b->previous_size);
}

} // namespace

void rt_heap_init(void* arena, size_t size)
{
    // The start is rounded up and the end down to 16, so every block boundary falls on a multiple
    // of 16.
    uintptr_t start = (reinterpret_cast<uintptr_t>(arena) + 15) & ~static_cast<uintptr_t>(15);
    uintptr_t end = (reinterpret_cast<uintptr_t>(arena) + size) & ~static_cast<uintptr_t>(15);
    arena_start = reinterpret_cast<char*>(start);
    arena_end = reinterpret_cast<char*>(end);
    if (end - start < 2 * header_size) {
        // Equal ends mark a heap without blocks; rt_malloc and rt_heap_free_bytes test for that
        // before they read a header.
        arena_end = arena_start;
        return;
    }
    BlockHeader* b = reinterpret_cast<BlockHeader*>(arena_start);
    b->size = static_cast<uint32_t>(end - start);
    b->previous_size = 0;
    first_free_hint = arena_start;
}

void* rt_malloc(size_t size)
{
    // The limit keeps the rounding below from overflowing 32 bits.
    if (arena_start == arena_end || size > 0x7FFFFFF0u - header_size)
        return nullptr;
    // Header included, rounded up to 16: a request for 20 bytes takes 48, and one for 0 still gets
    // a block of 16.
    const uint32_t need = (static_cast<uint32_t>(size) + header_size + 15) & ~15u;
    // The second pass finds blocks below the hint that an earlier, larger request skipped.
    for (int pass = 0; pass < 2; ++pass) {
        char* from = pass == 0 ? first_free_hint : arena_start;
        for (BlockHeader* b = reinterpret_cast<BlockHeader*>(from); b != nullptr;
             b = next_block(b)) {
            if ((b->size & in_use) != 0 || block_size(b) < need)
                continue;
            const uint32_t rest = block_size(b) - need;
            // A remainder of 16 bytes could hold only a header, so it stays with the block handed
            // out.
            if (rest >= 2 * header_size) {
                b->size = need;
                BlockHeader* tail = next_block(b);
                tail->size = rest;
                tail->previous_size = need;
                // The block behind the tail must record the tail's size, or previous_block would
                // step back too far from it.
                BlockHeader* after = next_block(tail);
                if (after != nullptr)
                    after->previous_size = rest;
            }
            b->size |= in_use;
            first_free_hint = reinterpret_cast<char*>(b);
            return reinterpret_cast<char*>(b) + header_size;
        }
    }
    return nullptr;
}

void rt_free(void* block)
{
    if (block == nullptr)
        return;
    BlockHeader* b = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - header_size);
    b->size &= ~in_use;
    BlockHeader* next = next_block(b);
    if (next != nullptr && (next->size & in_use) == 0) {
        // Both in-use bits are clear here, so the sizes simply add. One merge each way is enough,
        // as two free blocks are never left side by side.
        b->size += next->size;
        BlockHeader* after = next_block(b);
        if (after != nullptr)
            after->previous_size = b->size;
    }
    BlockHeader* previous = previous_block(b);
    if (previous != nullptr && (previous->size & in_use) == 0) {
        previous->size += b->size;
        BlockHeader* after = next_block(previous);
        if (after != nullptr)
            after->previous_size = previous->size;
        b = previous;
    }
    if (reinterpret_cast<char*>(b) < first_free_hint)
        first_free_hint = reinterpret_cast<char*>(b);
}

size_t rt_heap_free_bytes()
{
    size_t total = 0;
    if (arena_start == arena_end)
        return 0;
    // Headers are not counted, and the total may be split over several blocks, so a single request
    // of that size can still fail.
    for (BlockHeader* b = reinterpret_cast<BlockHeader*>(arena_start); b != nullptr;
         b = next_block(b))
        if ((b->size & in_use) == 0)
            total += block_size(b) - header_size;
    return total;
}
