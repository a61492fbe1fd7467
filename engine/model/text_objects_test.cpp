// ReadTextObject without a SUPPORT bank: the key itself or nothing, cut to the length asked.
// The text read from the bank is shown by MATRIX's REPEAT word in its sessions.
#include "model/text_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/command_state.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

TEST(TextObjects, WithoutTheObjectTheKeyOrNothing) {
    fixture::StartKernelUnits();
    fixture::ReadyForCommand();
    struct text_case {
        const char* key;
        std::int32_t max_length;
        bool fallback;
        const char* expected;
    };
    const text_case cases[] = {
        {"REPEAT", 80, true, "REPEAT"},     {"REPEAT", 3, true, "REP"}, {"REPEAT", 80, false, ""},
        {"ABCDEFGH", 80, true, "ABCDEFGH"}, {"X", 0, true, ""},
    };
    for (const text_case& c : cases) {
        std::string text = "old";
        ReadTextObject(MakeKey8(c.key), c.max_length, c.fallback, text);
        EXPECT_EQ(text, c.expected) << c.key << " " << c.max_length;
        EXPECT_EQ(CommandStatus, 1);
    }
}

}  // namespace
}  // namespace quorin
