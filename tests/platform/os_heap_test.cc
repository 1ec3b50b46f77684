#include "platform/os_heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Made before any reserve, by the system's allocator.
char* g_BeforeReserve = new char[48];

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

// Blocks of every class, made, freed and made again in mixed order,
// are aligned for any object, never overlap a live block and keep what is
// written in them; blocks from before the reserve and large ones are given
// back to the system's allocator.
TEST(OsHeapTest, BlocksOfEveryClassKeepTheirBytesThroughReuse) {
  OsReserveHeap(384 * 1024);
  delete[] g_BeforeReserve;
  struct Block {
    char* bytes;
    std::size_t size;
    char fill;
  };
  std::vector<Block> live;
  int made = 0;
  auto make = [&](std::size_t size) {
    char fill = static_cast<char>(++made % 251);
    char* bytes = new char[size];
    memset(bytes, fill, size);
    live.push_back({bytes, size, fill});
  };
  auto intact = [&] {
    for (const Block& block : live) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 16, 0u);
      for (std::size_t i = 0; i < block.size; ++i) {
        if (block.bytes[i] != block.fill) {
          ADD_FAILURE() << "block of " << block.size << " changed at " << i;
          return;
        }
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size = 1; size <= 1024 + 64; size += 7) {
      make(size);
      make(size);
    }
    // The larger classes, at each of their edges.
    for (std::size_t edge = 2048; edge <= kOsRegionBlock + 4096; edge += 1024) {
      for (std::size_t size : {edge - 1, edge, edge + 1}) make(size);
    }
    make(256 * 1024);
    intact();
    // Every other block goes back; the next round takes their places.
    std::vector<Block> kept;
    for (std::size_t i = 0; i < live.size(); ++i) {
      if (i % 2 == (round & 1)) {
        delete[] live[i].bytes;
      } else {
        kept.push_back(live[i]);
      }
    }
    live.swap(kept);
  }
  intact();
  for (const Block& block : live) delete[] block.bytes;
}

// A program that allocates more small blocks than the region holds goes on
// with the system's allocator; blocks of both kinds keep their bytes and go
// back to where they came from.
TEST(OsHeapTest, SmallBlocksBeyondTheRegionComeFromTheSystem) {
  OsReserveHeap(384 * 1024);
  std::vector<char*> blocks;
  constexpr std::size_t kSize = 1000;
  constexpr int kCount = 24 * 1024;  // 24 MB of 1000-byte blocks
  for (int i = 0; i < kCount; ++i) {
    blocks.push_back(new char[kSize]);
    memset(blocks.back(), i & 0x7F, kSize);
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(blocks[i][0], static_cast<char>(i & 0x7F)) << i;
    ASSERT_EQ(blocks[i][kSize - 1], static_cast<char>(i & 0x7F)) << i;
  }
  for (char* block : blocks) delete[] block;
  char* again = new char[kSize];
  memset(again, 1, kSize);
  delete[] again;
}

}  // namespace
