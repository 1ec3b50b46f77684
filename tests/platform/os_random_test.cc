#include "platform/os_random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Each read fills the whole buffer, and reads do not repeat one another.
TEST(OsRandomTest, FillsWholeBuffersThatDiffer) {
  std::set<std::string> seen;
  for (size_t size : {1u, 16u, 300u, 70000u}) {
    std::string bytes(size, '\0');
    ASSERT_EQ(OsReadRandom(bytes.data(), bytes.size()), 0);
    if (size >= 16) {
      EXPECT_TRUE(seen.insert(bytes.substr(0, 16)).second);
      // 300 zero bytes left unwritten would show as a long run of zeros.
      EXPECT_NE(bytes.find_first_not_of('\0', size - 16), std::string::npos);
    }
  }
  EXPECT_EQ(OsReadRandom(nullptr, 0), 0);
}

}  // namespace
