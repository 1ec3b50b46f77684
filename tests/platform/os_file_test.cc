/*
 * Checks opening, locking, reading, writing and listing of files against a real temporary
 * directory. The calls return 0 or an errno value and hand their results back through pointers. A
 * lock lasts as long as the descriptor that took it, so the tests close one descriptor before they
 * expect a conflicting open to succeed. Start files are written through the same calls that are
 * under test.
 */
#include "platform/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/child_process.h"
#include "tests/temp_dir.h"

namespace {

class OsFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.Path(name); }

  // Closes the file again so that its exclusive lock is gone when the test opens the path. The
  // ASSERT macros need a void function, and a failure here leaves this helper but not the calling
  // test.
  void WriteText(const std::string& path, const std::string& text) {
    int fd;
    ASSERT_EQ(OsOpenFile(path.c_str(), kOsWrite, kOsLockExclusive,
                         kOsCreateOrTruncate, &fd),
              0);
    size_t done;
    ASSERT_EQ(OsWriteFile(fd, text.data(), text.size(), &done), 0);
    ASSERT_EQ(OsCloseFile(fd), 0);
  }

  TempDir dir_{"osf"};
};

// The locks must conflict between two opens of one process, which POSIX
// record locks would not do.
TEST_F(OsFileTest, LocksOfTwoOpensInOneProcessConflict) {
  std::string path = Path("f");
  WriteText(path, "x");
  struct Case {
    OsFileLock first, second;
    int expect;
  } cases[] = {
      {kOsLockShared, kOsLockShared, 0},
      {kOsLockShared, kOsLockExclusive, EWOULDBLOCK},
      {kOsLockExclusive, kOsLockShared, EWOULDBLOCK},
      {kOsLockExclusive, kOsLockExclusive, EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    int a, b;
    ASSERT_EQ(OsOpenFile(path.c_str(), kOsRead, c.first, kOsOpenExisting, &a),
              0);
    // The refusal must come at once: a call that waited for the lock would hang, as the same
    // thread holds it in `a`.
    EXPECT_EQ(OsOpenFile(path.c_str(), kOsRead, c.second, kOsOpenExisting, &b),
              c.expect)
        << c.first << " then " << c.second;
    if (c.expect == 0) {
      OsCloseFile(b);
    } else {
      // A refused open must set the descriptor to -1, not leave it as it was.
      EXPECT_EQ(b, -1);
    }
    OsCloseFile(a);
  }
}

// A process loses its POSIX record locks on a file when it closes any descriptor of that file.
// Here a plain open and close must not free the holder's lock; closing the holder must.
TEST_F(OsFileTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  std::string path = Path("f");
  WriteText(path, "x");
  int holder;
  ASSERT_EQ(OsOpenFile(path.c_str(), kOsReadWrite, kOsLockExclusive,
                       kOsOpenExisting, &holder),
            0);
  int plain = open(path.c_str(), O_RDONLY);
  ASSERT_GE(plain, 0);
  close(plain);
  int other;
  EXPECT_EQ(
      OsOpenFile(path.c_str(), kOsRead, kOsLockShared, kOsOpenExisting, &other),
      EWOULDBLOCK);
  OsCloseFile(holder);
  EXPECT_EQ(
      OsOpenFile(path.c_str(), kOsRead, kOsLockShared, kOsOpenExisting, &other),
      0);
  OsCloseFile(other);
}

// The file may be cut to zero only after the lock is granted. Truncating as part of the open
// itself would empty the file under the reader even though the call then fails.
TEST_F(OsFileTest, RefusedCreateOrTruncateLeavesTheContent) {
  std::string path = Path("f");
  WriteText(path, "keep me");
  int reader, writer;
  ASSERT_EQ(OsOpenFile(path.c_str(), kOsRead, kOsLockShared, kOsOpenExisting,
                       &reader),
            0);
  EXPECT_EQ(OsOpenFile(path.c_str(), kOsReadWrite, kOsLockExclusive,
                       kOsCreateOrTruncate, &writer),
            EWOULDBLOCK);
  char buffer[16];
  size_t done;
  ASSERT_EQ(OsReadFile(reader, buffer, sizeof(buffer), &done), 0);
  EXPECT_EQ(std::string(buffer, done), "keep me");
  OsCloseFile(reader);
}

TEST_F(OsFileTest, CreateModes) {
  std::string path = Path("f");
  int fd;
  EXPECT_EQ(
      OsOpenFile(path.c_str(), kOsRead, kOsLockShared, kOsOpenExisting, &fd),
      ENOENT);
  WriteText(path, "abc");
  ASSERT_EQ(OsOpenFile(path.c_str(), kOsReadWrite, kOsLockExclusive,
                       kOsOpenOrCreate, &fd),
            0);
  int64_t end;
  // Origin 2 is the end of the file, so offset 0 gives the size: 3 shows that open-or-create kept
  // "abc", and the 0 further down that create-or-truncate dropped it.
  ASSERT_EQ(OsSeekFile(fd, 0, 2, &end), 0);
  EXPECT_EQ(end, 3);
  // Without this flag a program started by exec would inherit the descriptor and hold the lock
  // open.
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  OsCloseFile(fd);
  ASSERT_EQ(OsOpenFile(path.c_str(), kOsReadWrite, kOsLockExclusive,
                       kOsCreateOrTruncate, &fd),
            0);
  ASSERT_EQ(OsSeekFile(fd, 0, 2, &end), 0);
  EXPECT_EQ(end, 0);
  OsCloseFile(fd);
  // POSIX lets a directory be opened for reading, so the refusal has to come from the call's own
  // check.
  EXPECT_EQ(OsOpenFile(dir_.path().c_str(), kOsRead, kOsLockShared,
                       kOsOpenExisting, &fd),
            EACCES);
}

TEST_F(OsFileTest, WriteToAFullDeviceIsNoRoom) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  // Starts at 1 so that the 0 below proves the call has set it.
  size_t done = 1;
  EXPECT_EQ(OsWriteFile(fd, "abc", 3, &done), ENOSPC);
  EXPECT_EQ(done, 0u);
  close(fd);
}

// A file size limit makes the kernel store only part of a write; the rest
// must be reported as no room, with the stored count.
TEST_F(OsFileTest, ShortWriteIsNoRoom) {
  std::string path = Path("f");
  // The size limit and the ignored signal apply to the whole process, so they are set in a child.
  // Its exit codes 10, 11 and 12 tell which step failed.
  EXPECT_EQ(RunInChild([&] {
              // By default this signal ends a process that writes past its size limit; ignored,
              // the write returns an error instead.
              signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {100, 100};
              if (setrlimit(RLIMIT_FSIZE, &limit) < 0) return 10;
              int fd;
              if (OsOpenFile(path.c_str(), kOsWrite, kOsLockExclusive,
                             kOsCreateOrTruncate, &fd) != 0) {
                return 11;
              }
              // Of the 250 bytes 100 fit under the limit, so `done` must be 100 and the other 150
              // are reported as ENOSPC.
              std::string data(250, 'x');
              size_t done = 0;
              int error = OsWriteFile(fd, data.data(), data.size(), &done);
              return error == ENOSPC && done == 100 ? 0 : 12;
            }),
            0);
}

TEST_F(OsFileTest, ListDirectoryGivesEntriesWithoutDots) {
  WriteText(Path("a.txt"), "12345");
  ASSERT_EQ(OsMakeDirectory(Path("sub").c_str()), 0);
  EXPECT_EQ(OsMakeDirectory(Path("sub").c_str()), EEXIST);
  std::vector<OsDirectoryEntry> entries;
  ASSERT_EQ(OsListDirectory(dir_.path().c_str(), &entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  // The system lists entries in no fixed order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].is_directory);
  // The vector still holds two entries here, so a failed listing must also clear it.
  EXPECT_EQ(OsListDirectory(Path("none").c_str(), &entries), ENOENT);
  EXPECT_TRUE(entries.empty());
}

TEST_F(OsFileTest, FreeDiskBytes) {
  EXPECT_GT(OsFreeDiskBytes(dir_.path().c_str()), 0u);
  // There is no error code in this interface; a path that cannot be queried counts as having no
  // space.
  EXPECT_EQ(OsFreeDiskBytes(Path("none").c_str()), 0u);
}

}  // namespace
