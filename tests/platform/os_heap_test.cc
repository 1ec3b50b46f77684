#include "platform/os_heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// After the reserve the heap keeps growing as the program allocates: blocks
// that reach into heap mapped ahead, new or reused, hold what is written.
TEST(OsHeapTest, BlocksAfterTheReserveHoldWhatIsWritten) {
  OsReserveHeap(384 * 1024);
  std::vector<char*> blocks;
  for (int i = 0; i < 4000; ++i) {
    std::size_t size = 64 + static_cast<std::size_t>(i % 97) * 40;
    char* block = new char[size];
    memset(block, i & 0x7F, size);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::size_t size = 64 + (i % 97) * 40;
    EXPECT_EQ(blocks[i][0], static_cast<char>(i & 0x7F));
    EXPECT_EQ(blocks[i][size - 1], static_cast<char>(i & 0x7F));
  }
  for (char* block : blocks) delete[] block;
}

}  // namespace
