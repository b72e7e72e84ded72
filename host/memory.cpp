// The heap: the C library's. The tests' machine can make an allocation fail
// (see the test port in machine_parts.h).
#include "machine/memory.h"

#include <cstdlib>

#include "machine_parts.h"

void* heap_alloc(std::size_t size_bytes) {
    if (!test_port_may_allocate()) return nullptr;
    void* block = std::malloc(size_bytes > 0 ? size_bytes : 1);
    if (block == nullptr) return nullptr;
    test_port_allocated();
    return block;
}

void heap_free(void* block) {
    std::free(block);
}
