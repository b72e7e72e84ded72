// The heap and its failure seam.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/memory.h"
#include "heap_control.h"
#include "machine.h"

namespace {

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(); }
    // Frees the blocks of the whole test, including those taken before a machine_reset() inside
    // it: the reset sets the count to 0, but the blocks still belong to the test. Failures are
    // then switched off for the next user of the heap.
    void TearDown() override {
        for (void* block : blocks) heap_free(block);
        heap_fail_after(-1);
    }
    // Only successful allocations are recorded, so blocks holds each one once and TearDown frees
    // nothing twice.
    void* take(std::size_t size_bytes) {
        void* block = heap_alloc(size_bytes);
        if (block != nullptr) blocks.push_back(block);
        return block;
    }
    std::vector<void*> blocks;
};

TEST_F(HeapTest, BlocksAreUsableAndDistinct) {
    auto* first = static_cast<unsigned char*>(take(100));
    auto* second = static_cast<unsigned char*>(take(100));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0xAA, 100);
    std::memset(second, 0x55, 100);
    // The last byte of one block and the first of the other would show the wrong pattern if the
    // two overlapped there.
    EXPECT_EQ(first[99], 0xAA);
    EXPECT_EQ(second[0], 0x55);
    EXPECT_EQ(heap_allocation_count(), 2);
}

TEST_F(HeapTest, ZeroBytesGiveABlockNotAFailure) {
    void* first = take(0);
    void* second = take(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

TEST_F(HeapTest, FailAfterLetsThatManySucceed) {
    struct fail_case {
        int successes;
        int attempts;
        int expected_successes;
    };
    // With 5 successes and 8 attempts, the first five calls succeed and the last three fail; -1
    // sets no limit.
    const fail_case cases[] = {{0, 3, 0}, {1, 3, 1}, {5, 8, 5}, {-1, 8, 8}};
    for (const fail_case& c : cases) {
        machine_reset();
        heap_fail_after(c.successes);
        int succeeded = 0;
        bool failed_once = false;
        for (int i = 0; i < c.attempts; ++i) {
            const bool ok = take(16) != nullptr;
            // Once the limit is reached, failures must continue rather than hit a single call.
            EXPECT_FALSE(ok && failed_once) << "successes " << c.successes << ": a success after a failure";
            failed_once = failed_once || !ok;
            succeeded += ok;
        }
        EXPECT_EQ(succeeded, c.expected_successes) << "successes " << c.successes;
        EXPECT_EQ(heap_allocation_count(), c.expected_successes) << "successes " << c.successes;
    }
}

TEST_F(HeapTest, MinusOneAndMachineResetEndFailures) {
    heap_fail_after(0);
    EXPECT_EQ(take(8), nullptr);
    heap_fail_after(-1);
    EXPECT_NE(take(8), nullptr);
    heap_fail_after(0);
    machine_reset();
    EXPECT_EQ(heap_allocation_count(), 0);
    EXPECT_NE(take(8), nullptr);
}

TEST_F(HeapTest, FreeingNullIsIgnored) {
    heap_free(nullptr);
    EXPECT_EQ(heap_allocation_count(), 0);
}

}  // namespace
