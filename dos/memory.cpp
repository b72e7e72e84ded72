// The heap: the part of the program's segment between its zeroed data and
// its stack (symbols of the linker script, both 4-byte aligned), handed out
// first fit. Every
// block has a 4-byte header in front of it: its whole size and whether it is
// in use. Free neighbours are joined as the search passes them. The search
// starts at the first block that may be free: every block before it is in
// use, so starting there finds what a walk from the first block would.
#include "machine/memory.h"

#include <cstdint>

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace {

struct block_header {
    std::uint16_t size_bytes;  // header included; the next header follows
    std::uint16_t in_use;
};

constexpr std::size_t HEADER_BYTES = sizeof(block_header);
constexpr std::size_t ALIGN_BYTES = 4;

bool heap_ready = false;
std::size_t heap_bytes = 0;
std::size_t first_maybe_free = 0;  // every block before this offset is in use

block_header* header_at(std::size_t offset) {
    return reinterpret_cast<block_header*>(__heap_start + offset);
}

void heap_start() {
    heap_bytes = static_cast<std::size_t>(__heap_end - __heap_start) & ~(ALIGN_BYTES - 1);
    header_at(0)->size_bytes = static_cast<std::uint16_t>(heap_bytes);
    header_at(0)->in_use = 0;
    heap_ready = true;
}

}  // namespace

void* heap_alloc(std::size_t size_bytes) {
    if (!heap_ready) heap_start();
    if (size_bytes == 0) size_bytes = 1;
    if (size_bytes > heap_bytes) return nullptr;
    const std::size_t wanted = (size_bytes + HEADER_BYTES + ALIGN_BYTES - 1) & ~(ALIGN_BYTES - 1);
    for (std::size_t at = first_maybe_free; at < heap_bytes;) {
        block_header* block = header_at(at);
        if (block->in_use == 0) {
            while (at + block->size_bytes < heap_bytes && header_at(at + block->size_bytes)->in_use == 0)
                block->size_bytes = static_cast<std::uint16_t>(block->size_bytes +
                                                               header_at(at + block->size_bytes)->size_bytes);
            if (block->size_bytes >= wanted) {
                const std::size_t rest = block->size_bytes - wanted;
                if (rest >= HEADER_BYTES + ALIGN_BYTES) {
                    block->size_bytes = static_cast<std::uint16_t>(wanted);
                    header_at(at + wanted)->size_bytes = static_cast<std::uint16_t>(rest);
                    header_at(at + wanted)->in_use = 0;
                }
                block->in_use = 1;
                if (at == first_maybe_free) first_maybe_free = at + block->size_bytes;
                return reinterpret_cast<char*>(block) + HEADER_BYTES;
            }
        }
        at += block->size_bytes;
    }
    return nullptr;
}

void heap_free(void* block) {
    if (block == nullptr) return;
    auto* header = reinterpret_cast<block_header*>(static_cast<char*>(block) - HEADER_BYTES);
    header->in_use = 0;
    const auto at = static_cast<std::size_t>(reinterpret_cast<char*>(header) - __heap_start);
    if (at < first_maybe_free) first_maybe_free = at;
}
