// The blocks of the emulated machine's heap. The heap owns its memory, as a
// DOS program's heap does: every block given out stays on the heap's list
// until it is given back, so a block that the program keeps to its end (a
// dialog's record) is never a leak of the host process.
#pragma once

#include <cstddef>

struct heap_block {
    heap_block* previous;
    heap_block* next;
};

// The header before each block, padded so that what follows is aligned for
// any type.
constexpr std::size_t HEAP_BLOCK_HEADER_BYTES =
    (sizeof(heap_block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// The blocks given out, newest first.
extern heap_block* heap_blocks_head;

// A block of size_bytes (at least one) on the list, or null.
void* heap_blocks_take(std::size_t size_bytes);

// Gives a block from heap_blocks_take back; null does nothing.
void heap_blocks_give(void* block);
