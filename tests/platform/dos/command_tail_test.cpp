/*
 * Checks the byte layout EncodeCommandTail gives for a command tail (a count byte, the characters,
 * then kCommandTailEnd) and which inputs give no value.
 */
#include "platform/dos/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotrace::platform {
namespace {

TEST(CommandTail, LengthCharactersAndCarriageReturn) {
  const auto bytes = EncodeCommandTail(" /i /a");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((*bytes)[0], 6);
  EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 7), " /i /a");
  EXPECT_EQ((*bytes)[7], kCommandTailEnd);
  EXPECT_EQ((*bytes)[8], 0);
}

TEST(CommandTail, EmptyAndLongestTails) {
  const auto empty = EncodeCommandTail("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*empty)[0], 0);
  EXPECT_EQ((*empty)[1], kCommandTailEnd);
  // With 126 characters the count is at index 0, the text at 1 to 126 and the end byte at 127; one
  // character more is refused.
  const auto longest = EncodeCommandTail(std::string(126, 'x'));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ((*longest)[0], 126);
  EXPECT_EQ((*longest)[127], kCommandTailEnd);
  EXPECT_FALSE(EncodeCommandTail(std::string(127, 'x')).has_value());
  EXPECT_FALSE(EncodeCommandTail(" /i\r/a").has_value());
}

}  // namespace
}  // namespace sonotrace::platform
