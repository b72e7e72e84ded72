// The heap of the deliverables' machine.
#include "machine/memory.h"

#include "heap_blocks.h"

void* heap_alloc(std::size_t size_bytes) {
    return heap_blocks_take(size_bytes);
}

void heap_free(void* block) {
    heap_blocks_give(block);
}
