#include "framework/safe_path.h"

#include <gtest/gtest.h>

namespace {

// A Shift_JIS trail byte that equals '\' belongs to its character, but a
// lead byte before '/', '\' or ".." hides nothing: the file system knows
// no Shift_JIS.
TEST(SafePathTest, LeadBytesHideNoSeparator) {
  struct Case {
    const char* text;
    int name;
    int relative;
  } cases[] = {
      {"report", 1, 1},   {"\x95\x5C", 1, 1}, {"..", 0, 0},
      {"a/b", 0, 1},      {"\x81/..", 0, 0},  {"a/\xE0/../x", 0, 0},
      {"\x81\\..", 1, 1},  // 0x81 0x5C is one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, IsSafeName(c.text)) << c.text;
    EXPECT_EQ(c.relative, IsSafeRelativePath(c.text)) << c.text;
  }
}

}  // namespace
