// The heap: the C library's, with a seam through which tests make it fail.
#include "machine/memory.h"

#include <cstdlib>

#include "heap_control.h"
#include "machine_parts.h"

namespace {

int successes_left = -1;  // -1: no failure planned
int allocation_count = 0;

}  // namespace

void* heap_alloc(std::size_t size_bytes) {
    if (successes_left == 0) return nullptr;
    void* block = std::malloc(size_bytes > 0 ? size_bytes : 1);
    if (block == nullptr) return nullptr;
    if (successes_left > 0) --successes_left;
    ++allocation_count;
    return block;
}

void heap_free(void* block) {
    std::free(block);
}

void heap_fail_after(int successes) {
    successes_left = successes < 0 ? -1 : successes;
}

int heap_allocation_count() {
    return allocation_count;
}

void heap_reset() {
    successes_left = -1;
    allocation_count = 0;
}
