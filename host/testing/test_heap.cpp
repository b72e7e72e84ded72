// The tests' heap: the machine's, with planned failures, a count, and a way
// to give back every block at once between test cases.
#include "heap_control.h"
#include "headless_clock.h"
#include "heap_blocks.h"
#include "machine/memory.h"

namespace {

int successes_left = -1;  // -1: no failure planned
int allocation_count = 0;

}  // namespace

void* heap_alloc(std::size_t size_bytes) {
    if (successes_left == 0) return nullptr;
    if (successes_left > 0) --successes_left;
    void* block = heap_blocks_take(size_bytes);
    if (block != nullptr) ++allocation_count;
    return block;
}

void heap_free(void* block) {
    heap_blocks_give(block);
}

void heap_fail_after(int successes) {
    successes_left = successes < 0 ? -1 : successes;
}

int heap_allocation_count() {
    return allocation_count;
}

int heap_blocks_in_use() {
    int count = 0;
    for (const heap_block* b = heap_blocks_head; b != nullptr; b = b->next) ++count;
    return count;
}

void heap_give_back_everything() {
    while (heap_blocks_head != nullptr) {
        heap_blocks_give(reinterpret_cast<unsigned char*>(heap_blocks_head) + HEAP_BLOCK_HEADER_BYTES);
    }
}

void headless_heap_reset() {
    successes_left = -1;
    allocation_count = 0;
}
