// Console input: the key test never waits, and every character typed is
// read once, in order.
#include <gtest/gtest.h>

#include <vector>

#include "machine/console.h"
#include "input.h"
#include "machine.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // Reset before each test, so characters left unread by an earlier test cannot reach the next
    // one.
    void SetUp() override { machine_reset(); }
};

TEST_F(ConsoleTest, KeyWaitingNeverWaits) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(key_waiting(), 0);
}

TEST_F(ConsoleTest, CharactersArriveOnceEachInOrder) {
    struct typing_case {
        const char* name;
        std::vector<int> typed;
    };
    // An extended key is typed as two characters, 0 and then its code 72, and must come back as
    // two reads; the 0 must not be taken for an empty keyboard. The high bytes must come back as
    // 131, 74 and 255, not as negative numbers.
    const typing_case cases[] = {
        {"plain text", {'a', 'b', 'c'}},
        {"the same character twice", {'x', 'x'}},
        {"an extended key between characters", {'1', 0, 72, '2'}},
        {"Esc, Enter, Backspace, Ctrl+C", {27, 13, 8, 3}},
        {"high bytes", {0x83, 0x4A, 255}},
    };
    for (const typing_case& c : cases) {
        machine_reset();
        for (int character : c.typed) input_push_key(character);
        // Reading goes on until key_waiting() gives 0, so a lost or repeated character changes the
        // length of this vector and fails the comparison below.
        std::vector<int> read;
        while (key_waiting()) read.push_back(read_key());
        EXPECT_EQ(read, c.typed) << c.name;
        EXPECT_EQ(key_waiting(), 0) << c.name << ": nothing is delivered twice";
    }
}

TEST_F(ConsoleTest, ReadKeyWithoutAskingFirstTakesTheNextCharacter) {
    input_push_key('p');
    input_push_key('q');
    EXPECT_EQ(read_key(), 'p');
    EXPECT_EQ(read_key(), 'q');
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(ConsoleTest, AskingRepeatedlyDoesNotConsume) {
    input_push_key('z');
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 'z');
}

TEST_F(ConsoleTest, MachineResetEmptiesTheKeyboard) {
    input_push_key('a');
    ASSERT_EQ(key_waiting(), 1);
    machine_reset();
    EXPECT_EQ(key_waiting(), 0);
}

}  // namespace
