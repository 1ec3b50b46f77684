#include "platform/os_fault.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/os_file.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

class OsFaultTest : public ::testing::Test {
 protected:
  ~OsFaultTest() override { OsDisarmFault(); }

  // Opens `name` afresh for writing.
  int OpenNew(const char* name) {
    int fd = -1;
    EXPECT_EQ(OsOpenFile(dir_.Path(name).c_str(), kOsReadWrite,
                         kOsLockExclusive, kOsCreateOrTruncate, &fd),
              0);
    return fd;
  }
  int Write(int fd, const std::string& text) {
    size_t done = 0;
    return OsWriteFile(fd, text.data(), text.size(), &done);
  }

  TempDir dir_{"osfault"};
};

// Which of four counted calls fail, for the n-th call once or from it on.
TEST_F(OsFaultTest, TheNthCountedCallFailsOnceOrFromThereOn) {
  struct Case {
    long nth;
    bool sticky;
    std::string failing;  // per call: 'x' failed, '.' went ahead
  } cases[] = {
      {0, false, "...."}, {1, false, "x..."}, {3, false, "..x."},
      {2, true, ".xxx"},  {5, true, "...."},
  };
  for (const Case& k : cases) {
    int fd = OpenNew("f");
    OsArmFault({kOsIOWrite, k.nth, EIO, k.sticky});
    std::string seen;
    for (int i = 0; i < 4; ++i) seen += Write(fd, "ab") == 0 ? '.' : 'x';
    EXPECT_EQ(seen, k.failing) << k.nth << (k.sticky ? " sticky" : "");
    EXPECT_EQ(OsFaultCallCount(), 4);
    EXPECT_EQ(OsFaultFired() != 0, k.failing.find('x') != std::string::npos);
    OsDisarmFault();
    OsCloseFile(fd);
  }
}

// Each kind of call answers the armed errno, leaves the file as the
// failure leaves it, and only the armed kinds count.
TEST_F(OsFaultTest, EveryKindFailsWithItsEffectOnTheFile) {
  std::string path = dir_.Path("f");
  std::string moved = dir_.Path("g");
  int fd = OpenNew("f");
  ASSERT_EQ(Write(fd, "0123"), 0);

  OsArmFault({kOsIOWrite, 1, ENOSPC});
  EXPECT_EQ(Write(fd, "abcdef"), ENOSPC);
  EXPECT_EQ(ReadFileBytes(path), "0123abc");  // half of the write stored

  OsArmFault({kOsIOLength, 1, EIO});
  EXPECT_EQ(Write(fd, "x"), 0);  // not counted
  EXPECT_EQ(OsTruncateFile(fd, 2), EIO);
  EXPECT_EQ(ReadFileBytes(path), "0123abcx");

  OsArmFault({kOsIOSync, 1, EIO, true});
  EXPECT_EQ(OsSyncFile(fd), EIO);
  EXPECT_EQ(OsSyncFileData(fd), EIO);
  EXPECT_EQ(OsSyncDirectory(dir_.path().c_str()), EIO);

  OsArmFault({kOsIORename, 1, ENOSPC});
  EXPECT_EQ(OsRenamePath(path.c_str(), moved.c_str()), ENOSPC);
  EXPECT_EQ(ReadFileBytes(moved), "");
  EXPECT_EQ(OsRenamePath(path.c_str(), moved.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(moved), "0123abcx");
  OsCloseFile(fd);
}

TEST_F(OsFaultTest, FakeFreeSpaceOnlyWhileArmed) {
  const char* dir = dir_.path().c_str();
  OsArmFault({kOsIOAll, 0, 0, false, 4096});
  EXPECT_EQ(OsFreeDiskBytes(dir), 4096u);
  OsDisarmFault();
  EXPECT_NE(OsFreeDiskBytes(dir), 4096u);
  EXPECT_GT(OsFreeDiskBytes(dir), 0u);
}

}  // namespace
