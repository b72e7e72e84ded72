// The heap.
#pragma once

#include <cstddef>

// A block of size_bytes, or null when the heap has no room.
void* heap_alloc(std::size_t size_bytes);

// Gives a block from heap_alloc back; null is ignored.
void heap_free(void* block);
