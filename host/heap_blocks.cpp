/*
 * Hands out malloc memory behind a header that links each block into a doubly linked list, newest
 * first, from heap_blocks_head. Giving a block back unlinks and frees it.
 */
#include "heap_blocks.h"

#include <cstdlib>

heap_block* heap_blocks_head = nullptr;

void* heap_blocks_take(std::size_t size_bytes) {
    // Without this, adding the header could wrap to a tiny allocation.
    if (size_bytes > static_cast<std::size_t>(-1) - HEAP_BLOCK_HEADER_BYTES) return nullptr;
    auto* block = static_cast<heap_block*>(std::malloc(HEAP_BLOCK_HEADER_BYTES + (size_bytes > 0 ? size_bytes : 1)));
    if (block == nullptr) return nullptr;
    block->previous = nullptr;
    block->next = heap_blocks_head;
    if (heap_blocks_head != nullptr) heap_blocks_head->previous = block;
    heap_blocks_head = block;
    return reinterpret_cast<unsigned char*>(block) + HEAP_BLOCK_HEADER_BYTES;
}

void heap_blocks_give(void* memory) {
    if (memory == nullptr) return;
    // Must be a pointer from heap_blocks_take, not yet given back.
    auto* block = reinterpret_cast<heap_block*>(static_cast<unsigned char*>(memory) - HEAP_BLOCK_HEADER_BYTES);
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        heap_blocks_head = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
    std::free(block);
}
