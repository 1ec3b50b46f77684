/*
 * Exercises CQFile on real files in a temporary directory: sharing between holders, creation,
 * positions, raised errors and path handling. Most tests prepare content with Put, act through a
 * CQFile of their own, then read the result back with Get. The sharing tests run one table of mode
 * pairs twice, once against a forked process and once against a second object in the same process.
 * Failures show up in two ways, as a 0 from Open with an optional filled-in exception object, or
 * as a thrown CQFileException pointer that the catcher must delete.
 */
#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/child_process.h"
#include "tests/temp_dir.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.Path(name); }

  static void Put(const std::string& path, const std::string& bytes) {
    CQFile file;
    // A failed ASSERT leaves only this helper, so the calling test carries on.
    ASSERT_TRUE(file.Open(path.c_str(), 0x9012));
    file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    file.Close();
  }
  static std::string Get(const std::string& path) {
    CQFile file;
    // A file still held by a writer also ends up here, so callers release the holder before
    // calling Get.
    if (!file.Open(path.c_str(), 0x8020)) return "<unreadable>";
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    // Trims the string to the count Read returned, so a short read leaves no trailing zero bytes.
    bytes.resize(file.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
    return bytes;
  }

  TempDir dir_{"qf"};
};

// The cause of the CQFileException* that `action` raises (deleting it), or
// -1 when it raises none.
template <typename Action>
int CauseRaisedBy(Action action) {
  try {
    action();
  } catch (CQFileException* e) {
    int cause = e->GetCause();
    delete e;
    return cause;
  }
  return -1;
}

// A file held open with some mode by another process until released.
class OtherProcessHolder {
 public:
  // Two pipes order the processes: the child sends one byte on `status` once it has tried to open
  // the file, then blocks on `release` until the parent closes its end.
  OtherProcessHolder(const std::string& path, int mode) {
    int status[2], release[2];
    if (pipe(status) < 0 || pipe(release) < 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(status[0]);
      // While the child kept its own copy of this write end, its read below would never see end of
      // file and the destructor would wait forever.
      close(release[1]);
      CQFile file;
      char opened = static_cast<char>(file.Open(path.c_str(), mode));
      if (write(status[1], &opened, 1) != 1) _exit(1);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      // Unlike exit or a return, this runs no destructors or atexit handlers of the copied test
      // process.
      _exit(0);  // the exit releases the file
    }
    // With the parent's copy closed, a child that dies before writing makes the read below return
    // 0, which leaves held_ false instead of blocking.
    close(status[1]);
    close(release[0]);
    release_ = release[1];
    char opened = 0;
    held_ = read(status[0], &opened, 1) == 1 && opened == 1;
    close(status[0]);
  }
  ~OtherProcessHolder() {
    // Must come before waitpid, since the child exits only when this end closes.
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  // Stays -1 if a pipe or the fork fails; the destructor then skips waitpid, which would take -1
  // to mean any child.
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Who may open a file while somebody else holds it, with the modes the
// system uses: readers (0x8020, 0x4020) share; writers (0x8012, 0x7012),
// exclusive readers (0x8000) and creators (0x5012, 0x9012, 0x9002) need the
// file alone, and a refused creator must not have emptied it.
struct ModeCase {
  int holder;
  int opener;
  bool allowed;
};

const ModeCase kModeCases[] =
    {
        {0x8020, 0x8020, true},  // reader vs reader
        {0x8020, 0x4020, true},
        {0x8020, 0x8012, false},  // reader vs writer
        {0x8012, 0x8020, false},  // writer vs reader
        {0x8012, 0x8012, false},  // writer vs writer
        {0x7012, 0x7012, false},
        {0x8000, 0x8020, false},  // exclusive reader vs reader
        {0x8020, 0x8000, false},
        {0x8020, 0x5012, false},  // create-or-truncate vs holder
        {0x8012, 0x9012, false},
        {0x8020, 0x9002, false},
        {0x8000, 0x9002, false},
};

void ExpectOpen(const std::string& path, const ModeCase& c) {
  CQFile file;
  // Starts with cause 0, so the check for 11 passes only if Open filled the object in.
  CQFileException error(0, "");
  EXPECT_EQ(file.Open(path.c_str(), c.opener, &error), c.allowed ? 1 : 0)
      << std::hex << c.holder << " held, open " << c.opener;
  if (!c.allowed) {
    EXPECT_EQ(error.GetCause(), 11);
    EXPECT_STREQ(error.GetPath().GetString(), path.c_str());
  }
}

TEST_F(FileTest, OpenModesAgainstAHolderInAnotherProcess) {
  std::string path = Path("shared.dat");
  for (const ModeCase& c : kModeCases) {
    // Rewritten for each row because the last open of the previous one may have emptied the file,
    // as 0x5012 does.
    Put(path, "content");
    {
      OtherProcessHolder holder(path, c.holder);
      ASSERT_TRUE(holder.held()) << std::hex << c.holder;
      ExpectOpen(path, c);
    }
    // Checked after the holder is gone and before the opener succeeds: a 0x8012 holder would
    // refuse Get, and a creating opener would erase the evidence.
    EXPECT_EQ(Get(path), "content") << std::hex << c.opener;
    // Once the holder is gone the open succeeds.
    CQFile file;
    EXPECT_EQ(file.Open(path.c_str(), c.opener), 1);
  }
}

TEST_F(FileTest, OpenModesAgainstAHolderInThisProcess) {
  std::string path = Path("shared.dat");
  for (const ModeCase& c : kModeCases) {
    Put(path, "content");
    {
      // Traditional POSIX record locks never conflict within one process, so sharing rules built
      // on them alone would pass the test above and fail here.
      CQFile holder;
      ASSERT_EQ(holder.Open(path.c_str(), c.holder), 1);
      ExpectOpen(path, c);
    }
    EXPECT_EQ(Get(path), "content") << std::hex << c.opener;
  }
}

TEST_F(FileTest, CreateFlags) {
  std::string path = Path("f.txt");
  CQFile file;
  CQFileException error(0, "");
  EXPECT_EQ(file.Open(path.c_str(), 0x8020, &error), 0);
  EXPECT_EQ(error.GetCause(), 2);
  EXPECT_STREQ(error.GetPath().GetString(), path.c_str());
  EXPECT_EQ(file.GetFilePath().GetLength(), 0);

  Put(path, "old text");
  ASSERT_EQ(file.Open(path.c_str(), 0x7012), 1);  // keeps the content
  EXPECT_EQ(file.SeekToEnd(), 8u);
  file.Write("!", 1);
  file.Close();
  EXPECT_EQ(Get(path), "old text!");
  ASSERT_EQ(file.Open(path.c_str(), 0x5012), 1);  // empties it
  EXPECT_EQ(file.GetLength(), 0u);
  file.Close();
  // POSIX open accepts a directory for reading, so success of the system call alone is not enough
  // for Open to return 1.
  EXPECT_EQ(file.Open(dir_.path().c_str(), 0x8020), 0);
}

// A new private file: made only where nothing is yet (a planted link
// never redirects it), and readable by its owner alone.
TEST_F(FileTest, CreateNewMakesOnlyNewPrivateFiles) {
  const int flags = CQFile::modeReadWrite | CQFile::modeCreateNew;
  std::string path = Path("new");
  CQFile file;
  ASSERT_EQ(file.Open(path.c_str(), flags), 1);
  file.Write("x", 1);
  file.Close();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  CQFileException error(0, "");
  // Adding modeCreate must not turn the refusal into a truncation; the file keeps its "x".
  EXPECT_EQ(file.Open(path.c_str(), flags | CQFile::modeCreate, &error), 0);
  EXPECT_EQ(Get(path), "x");
  ASSERT_EQ(symlink(path.c_str(), Path("link").c_str()), 0);
  EXPECT_EQ(file.Open(Path("link").c_str(), flags), 0);
  // The link's target does not exist, so a create that followed the link would make "nowhere"; the
  // final stat shows it did not.
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  EXPECT_EQ(file.Open(Path("dangling").c_str(), flags), 0);
  struct stat nowhere;
  EXPECT_NE(stat(Path("nowhere").c_str(), &nowhere), 0);
}

TEST_F(FileTest, SecondOpenKeepsTheFirstFile) {
  Put(Path("a"), "aaa");
  Put(Path("b"), "bb");
  CQFile file;
  ASSERT_EQ(file.Open(Path("a").c_str(), 0x8020), 1);
  // Returns 1 although the object stays on "a", as the length of 3 rather than 2 confirms.
  EXPECT_EQ(file.Open(Path("b").c_str(), 0x8020), 1);
  EXPECT_EQ(std::string(file.GetFilePath().GetString()), Path("a"));
  EXPECT_EQ(file.GetLength(), 3u);
}

TEST_F(FileTest, PositionsAndLength) {
  CQFile file;
  ASSERT_EQ(file.Open(Path("f").c_str(), 0x9012), 1);
  file.Write("0123456789", 10);
  // A null buffer writes nothing, whatever the count: the position stays at 10.
  file.Write(nullptr, 5);
  EXPECT_EQ(file.GetPosition(), 10u);
  // 10 - 4 = 6, leaving four bytes for the read of eight; the zeroed buffer terminates them.
  EXPECT_EQ(file.Seek(-4, CQFile::end), 6u);
  char buffer[8] = {0};
  EXPECT_EQ(file.Read(buffer, 8), 4u);
  EXPECT_STREQ(buffer, "6789");
  EXPECT_EQ(file.Read(buffer, 8), 0u);
  file.SeekToBegin();
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.GetPosition(), 0u);
  file.SetLength(3);
  // SetLength moved the position from 0 to the new end, whereas GetLength above left it alone.
  EXPECT_EQ(file.GetPosition(), 3u);
  EXPECT_EQ(file.GetLength(), 3u);
  // 64-bit positions: a sparse file past 4 GiB.
  const UINT64 far = (UINT64{1} << 32) + 5;
  // The offset is 4294967301, which would shrink to 5 if any step kept only 32 bits.
  EXPECT_EQ(file.Seek(static_cast<INT64>(far), CQFile::begin), far);
  file.Write("x", 1);
  EXPECT_EQ(file.GetLength(), far + 1);
  file.SetLength(0);
  file.Flush();
}

TEST_F(FileTest, FailuresRaiseFileExceptions) {
  CQFile file;
  ASSERT_EQ(file.Open(Path("f").c_str(), 0x9012), 1);
  // Written out because CauseRaisedBy returns only the cause and the path is checked too.
  try {
    file.Seek(-1, CQFile::begin);
    FAIL() << "no exception";
  } catch (CQFileException* e) {
    EXPECT_EQ(e->GetCause(), 9);
    EXPECT_EQ(std::string(e->GetPath().GetString()), Path("f"));
    delete e;
  }
  file.Close();
  char buffer[4];
  // On a closed file a null buffer still gives 0, while a real buffer raises.
  EXPECT_EQ(file.Read(nullptr, 4), 0u);
  EXPECT_NE(CauseRaisedBy([&] { file.Read(buffer, 4); }), -1);
  file.Close();  // closing a closed file is harmless
}

TEST_F(FileTest, WriteWithoutRoomIsDiskFull) {
  CQFile file;
  if (!file.Open("/dev/full", CQFile::modeWrite)) GTEST_SKIP();
  EXPECT_EQ(CauseRaisedBy([&] { file.Write("abc", 3); }), 13);
}

// The kernel stores only part of a write beyond the file size limit.
TEST_F(FileTest, ShortWriteIsDiskFull) {
  std::string path = Path("limited");
  // The limit applies to a whole process and an unprivileged one cannot raise its hard limit
  // again, so it is set in a child. Results 10, 11 and 12 tell which step failed.
  EXPECT_EQ(RunInChild([&] {
              // By default this signal kills the process; ignored, it lets the write fail with an
              // error that can become an exception.
              signal(SIGXFSZ, SIG_IGN);
              struct rlimit limit = {1000, 1000};
              if (setrlimit(RLIMIT_FSIZE, &limit) < 0) return 10;
              CQFile file;
              if (!file.Open(path.c_str(), 0x9012)) return 11;
              // 1500 bytes against a limit of 1000: the first 1000 fit and the other 500 cannot be
              // stored.
              std::string data(1500, 'x');
              int cause = CauseRaisedBy([&] {
                file.Write(data.data(), static_cast<DWORD>(data.size()));
              });
              return cause == 13 ? 0 : 12;
            }),
            0);
}

TEST_F(FileTest, BackslashSeparatorsReachTheFile) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
  Put(Path("sub/f.txt"), "x");
  CQFile file;
  std::string windows_style = dir_.path() + "\\sub\\f.txt";
  ASSERT_EQ(file.Open(windows_style.c_str(), 0x8020), 1);
  EXPECT_STREQ(file.GetFileName().GetString(), "f.txt");
  // The path is reported as the caller gave it, backslashes included, even though the file was
  // found under slashes.
  EXPECT_EQ(std::string(file.GetFilePath().GetString()), windows_style);
}

TEST_F(FileTest, FileNameIsThePartAfterTheLastSeparator) {
  ASSERT_EQ(mkdir(Path("a").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Path("a/b").c_str(), 0777), 0);
  Put(Path("a/b/c.txt"), "");
  Put(Path("plain"), "");
  // 0x95 0x5C is one character whose trail byte equals '\'.
  Put(Path("a/\x95\x5C.txt"), "");
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"a/b/c.txt", "c.txt"},
      {"a\\b/c.txt", "c.txt"},
      {"a/b\\c.txt", "c.txt"},
      {"a\\\x95\x5C.txt", "\x95\x5C.txt"},
  };
  // The last separator of either kind decides, so both mixed spellings give "c.txt", and the 0x5C
  // inside the two-byte character must not cut the name.
  for (const auto& c : cases) {
    CQFile file;
    ASSERT_EQ(file.Open((dir_.path() + "/" + c.path).c_str(), 0x8020), 1)
        << c.path;
    EXPECT_STREQ(file.GetFileName().GetString(), c.name);
  }
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  CQFile file;
  // EXPECT rather than ASSERT from here on, so that a failure still reaches the chdir that
  // restores the directory for later tests.
  EXPECT_EQ(file.Open("plain", 0x8020), 1);
  EXPECT_STREQ(file.GetFileName().GetString(), "plain");
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
}

TEST(SystemPathTest, TurnsOnlyRealBackslashesIntoSlashes) {
  // The first two backslashes change, but the 0x5C after 0x95 stays, so the scan has to step over
  // whole characters.
  EXPECT_STREQ(ToSystemPath("a\\b\\\x95\x5C").GetString(), "a/b/\x95\x5C");
  EXPECT_STREQ(ToSystemPath("/x/y").GetString(), "/x/y");
  EXPECT_STREQ(ToSystemPath(nullptr).GetString(), "");
}

}  // namespace
