/*
 * Exercises file and directory operations on a real disk, then path splitting on plain strings.
 * The fixture's TempDir gives each test its own place to work in; Put(), Dir() and Tree() lay out
 * the starting state, and Get() and Names() read back what an operation left behind. Checks look
 * at the disk as well as the return value, because a refused copy or move must also leave the
 * existing data as it was. Paths may use either slash, and the bytes of a two-byte character must
 * not be taken for a separator.
 */
#include "base/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "base/file.h"
#include "tests/temp_dir.h"

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // A failed ASSERT leaves this helper but not the test that called it.
  void Put(const std::string& name, const std::string& bytes) {
    CQFile file;
    ASSERT_EQ(file.Open(Path(name).c_str(), 0x9012), 1) << name;
    file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  // Returns a marker instead of asserting, because ASSERT macros need a void function. The marker
  // matches no content used here, so the caller's comparison fails and shows it.
  std::string Get(const std::string& name) {
    CQFile file;
    if (!file.Open(Path(name).c_str(), 0x8020)) return "<unreadable>";
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    // Cut to the count that Read() returns, so a short read shows up as a shorter string.
    bytes.resize(file.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
    return bytes;
  }
  // Makes the directory unless it exists.
  void Dir(const std::string& name) {
    ASSERT_TRUE(mkdir(Path(name).c_str(), 0777) == 0 || errno == EEXIST)
        << name;
  }
  // A small tree: t/a.txt (3 bytes), t/s/b.txt (5), t/s/u/c.txt (7).
  void Tree() {
    // Parents come first, since mkdir() makes a single level.
    Dir("t");
    Dir("t/s");
    Dir("t/s/u");
    Put("t/a.txt", "aaa");
    Put("t/s/b.txt", "bbbbb");
    Put("t/s/u/c.txt", "ccccccc");
  }

  // gtest builds a new fixture object for each test, so tests do not share this directory.
  TempDir dir_{"qd"};
};

// Gathers the names in a set because a directory listing comes in no fixed order. GetNext() moves
// pos on, which is what ends the loop.
std::set<std::string> Names(const CQStringList& list) {
  std::set<std::string> names;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    names.insert(list.GetNext(pos)->GetString());
  }
  return names;
}

TEST_F(FileSystemTest, TestsAndSizes) {
  Put("f", "12345");
  Dir("d");
  EXPECT_EQ(IsFile(Path("f").c_str()), 1);
  EXPECT_EQ(IsFile(Path("d").c_str()), 0);
  EXPECT_EQ(IsFile(Path("none").c_str()), 0);
  EXPECT_EQ(IsDirectory(Path("d").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("f").c_str()), 0);
  EXPECT_EQ(IsDirectory(nullptr), 0);
  EXPECT_EQ(GetFileLength(Path("f").c_str()), 5u);
  // A size of 0 is also the answer for directories and missing paths, so it does not prove that an
  // empty file exists.
  EXPECT_EQ(GetFileLength(Path("d").c_str()), 0u);
  EXPECT_EQ(GetFileLength(Path("none").c_str()), 0u);
  EXPECT_EQ(IsFile((dir_.path() + "\\f").c_str()), 1);
}

TEST_F(FileSystemTest, ModifiedTime) {
  Put("f", "x");
  Dir("d");
  // The first entry is the access time and the second the modification time; they differ so that a
  // mix-up would show.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), times, 0), 0);
  INT64 seconds = 7;
  EXPECT_EQ(GetFileModifiedTime(Path("f").c_str(), &seconds), 1);
  EXPECT_EQ(seconds, 1234567890);
  // Set to 7 again so that the check at the end proves failed calls do not write to it.
  seconds = 7;
  EXPECT_EQ(GetFileModifiedTime(Path("d").c_str(), &seconds), 0);
  EXPECT_EQ(GetFileModifiedTime(Path("none").c_str(), &seconds), 0);
  EXPECT_EQ(seconds, 7);
}

TEST_F(FileSystemTest, MakeDirectory) {
  EXPECT_EQ(MakeDirectory(Path("d").c_str()), 1);
  EXPECT_EQ(MakeDirectory(Path("d").c_str()), 1);  // exists already
  Put("f", "");
  // An existing directory counts as success, but a file of that name does not. The next call fails
  // because one level is made at a time and x is missing.
  EXPECT_EQ(MakeDirectory(Path("f").c_str()), 0);
  EXPECT_EQ(MakeDirectory(Path("x/y").c_str()), 0);
  EXPECT_EQ(MakeDirectory(""), 0);
}

TEST_F(FileSystemTest, MakeDirectoriesCreatesEveryParent) {
  // With 1 as the last argument the final part is taken as a file name and not created; with 0, as
  // for p/q/r below, it becomes a directory too.
  EXPECT_EQ(MakeDirectories((dir_.path() + "\\x\\y\\file.txt").c_str(), 1), 1);
  EXPECT_EQ(IsDirectory(Path("x").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("x/y").c_str()), 1);
  EXPECT_EQ(IsFile(Path("x/y/file.txt").c_str()), 0);
  EXPECT_EQ(IsDirectory(Path("x/y/file.txt").c_str()), 0);

  EXPECT_EQ(MakeDirectories(Path("p/q/r").c_str(), 0), 1);
  EXPECT_EQ(IsDirectory(Path("p/q/r").c_str()), 1);
  EXPECT_EQ(MakeDirectories(Path("p/q/r").c_str(), 0), 1);

  // 0x95 0x5C is one character: no directory is cut at its trail byte.
  EXPECT_EQ(MakeDirectories(Path("\x95\x5C"
                                 "d/f")
                                .c_str(),
                            1),
            1);
  EXPECT_EQ(IsDirectory(Path("\x95\x5C"
                             "d")
                            .c_str()),
            1);
  // A cut at the byte 0x5C would have left a directory named by the lead byte alone.
  EXPECT_EQ(IsDirectory(Path("\x95").c_str()), 0);
}

TEST_F(FileSystemTest, MakeDirectoriesRefusals) {
  Put("file", "");
  // With 1 given, the whole text is a file name, which leaves no directory to make.
  EXPECT_EQ(MakeDirectories("abc", 1), 0);
  EXPECT_EQ(MakeDirectories(nullptr, 1), 0);
  EXPECT_EQ(MakeDirectories(Path("file/sub/x").c_str(), 1),
            0);  // a file in the way
  // The name ends in a lead byte without its trail byte. The call fails, yet "lone" has been
  // created by then, so a failure can leave parents behind.
  EXPECT_EQ(MakeDirectories(Path("lone/\x82").c_str(), 1), 0);
  EXPECT_EQ(IsDirectory(Path("lone").c_str()), 1);
}

TEST_F(FileSystemTest, RemoveFile) {
  Put("f", "x");
  Dir("d");
  EXPECT_EQ(RemoveFile(Path("f").c_str()), 1);
  EXPECT_EQ(IsFile(Path("f").c_str()), 0);
  // Success means that no file is left under the name, so removing twice is fine. A directory is
  // refused and stays.
  EXPECT_EQ(RemoveFile(Path("f").c_str()), 1);  // already gone
  EXPECT_EQ(RemoveFile(Path("d").c_str()), 0);
  EXPECT_EQ(IsDirectory(Path("d").c_str()), 1);
  EXPECT_EQ(RemoveFile(""), 0);
  EXPECT_EQ(RemoveFile(nullptr), 0);
}

TEST_F(FileSystemTest, ListDirectoryAndSizes) {
  Tree();
  CQStringList files, directories;
  // Both lists are emptied before they are filled; this entry must not turn up in the result.
  files.AddTail("stale");
  // The result is the size in bytes of the files directly inside, here the 3 of a.txt, and not a
  // number of entries.
  EXPECT_EQ(ListDirectory(Path("t").c_str(), files, directories), 3u);
  EXPECT_EQ(Names(files), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(Names(directories), (std::set<std::string>{"s"}));
  // The whole tree counts here, 3 + 5 + 7 = 15. The next line takes the listed subdirectories
  // without a.txt, 5 + 7 = 12.
  EXPECT_EQ(GetDirectorySize(Path("t").c_str()), 15u);
  EXPECT_EQ(SumSubdirectorySizes(directories, Path("t").c_str()), 12u);
  // A path that is no directory gives 0 and still empties both lists.
  EXPECT_EQ(ListDirectory(Path("t/a.txt").c_str(), files, directories), 0u);
  EXPECT_EQ(files.GetCount(), 0);
  EXPECT_EQ(directories.GetCount(), 0);
}

TEST_F(FileSystemTest, RemovingTrees) {
  Tree();
  Dir("t/empty");
  // Everything inside goes, the empty directory included, but t itself stays.
  EXPECT_EQ(ClearDirectory(Path("t").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("t").c_str()), 1);
  EXPECT_EQ(GetDirectorySize(Path("t").c_str()), 0u);
  CQStringList files, directories;
  ListDirectory(Path("t").c_str(), files, directories);
  EXPECT_EQ(files.GetCount() + directories.GetCount(), 0);
  EXPECT_EQ(ClearDirectory(Path("none").c_str()), 0);

  // Works on the emptied t because Dir() accepts a directory that exists.
  Tree();
  CQStringList names;
  names.AddTail("s");
  // The names are relative to the second argument, and files next to the named directories are
  // left alone.
  EXPECT_EQ(RemoveSubdirectories(names, Path("t").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("t/s").c_str()), 0);
  EXPECT_EQ(IsFile(Path("t/a.txt").c_str()), 1);
  EXPECT_EQ(RemoveDirectoryTree(Path("t").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("t").c_str()), 0);
  // A missing tree is a failure, whereas RemoveFile() reports success for a missing file.
  EXPECT_EQ(RemoveDirectoryTree(Path("t").c_str()), 0);
}

// A link inside a tree to a directory outside it is removed as a link; what
// it points to survives.
TEST_F(FileSystemTest, RemovingATreeDoesNotFollowLinks) {
  Tree();
  Dir("outside");
  Put("outside/keep.txt", "keep");
  // The link sits one level down, so the removal meets it while it walks the tree.
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("t/s/link").c_str()), 0);
  EXPECT_EQ(RemoveDirectoryTree(Path("t").c_str()), 1);
  EXPECT_EQ(IsDirectory(Path("t").c_str()), 0);
  EXPECT_EQ(Get("outside/keep.txt"), "keep");
}

TEST_F(FileSystemTest, CopyFileTo) {
  std::string big(200000, '\0');
  // As 7 is odd, the pattern runs through all 256 byte values, NUL and line ends among them, so a
  // copy that treats the data as text would be caught.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  struct {
    const char* name;
    std::string content;
  } cases[] = {{"empty", ""}, {"small", "abc"}, {"big", big}};
  for (const auto& c : cases) {
    Put(c.name, c.content);
    // The directories copy/of do not exist at first, so the copy has to make them.
    std::string to = std::string("copy/of/") + c.name;
    EXPECT_EQ(CopyFileTo(Path(c.name).c_str(), Path(to).c_str(), 1), 1)
        << c.name;
    EXPECT_EQ(Get(to), c.content) << c.name;
  }
  // With 1 as the last argument an existing target is refused and kept; with 0 it is replaced, and
  // the 200000 bytes must shrink to the 3 new ones.
  EXPECT_EQ(CopyFileTo(Path("small").c_str(), Path("copy/of/big").c_str(), 1),
            0);
  EXPECT_EQ(Get("copy/of/big"), big);
  EXPECT_EQ(CopyFileTo(Path("small").c_str(), Path("copy/of/big").c_str(), 0),
            1);
  EXPECT_EQ(Get("copy/of/big"), "abc");
  EXPECT_EQ(CopyFileTo(Path("none").c_str(), Path("x").c_str(), 0), 0);
  // A failed copy must not leave an empty target behind.
  EXPECT_EQ(IsFile(Path("x").c_str()), 0);
}

TEST_F(FileSystemTest, CopyFileToRefusesHeldFilesWithoutDamage) {
  Put("src", "source");
  Put("dst", "destination");
  {
    CQFile writer;
    ASSERT_EQ(writer.Open(Path("src").c_str(), 0x8012), 1);
    EXPECT_EQ(CopyFileTo(Path("src").c_str(), Path("x").c_str(), 0), 0);
  }
  {
    CQFile reader;
    ASSERT_EQ(reader.Open(Path("dst").c_str(), 0x8020), 1);
    // The refusal has to come before the target is cut, or its old content would be lost; the
    // check after this block looks for that.
    EXPECT_EQ(CopyFileTo(Path("src").c_str(), Path("dst").c_str(), 0), 0);
  }
  EXPECT_EQ(Get("dst"), "destination");
  // Opening the same file as an emptied target would destroy the source before it is read.
  EXPECT_EQ(CopyFileTo(Path("src").c_str(), Path("src").c_str(), 0),
            0);  // onto itself
  EXPECT_EQ(Get("src"), "source");
}

TEST_F(FileSystemTest, MoveFileTo) {
  Put("a", "aaa");
  Tree();
  // With 1 given, whatever holds the target name blocks the move, even a directory, and the tree
  // below it stays whole.
  EXPECT_EQ(MoveFileTo(Path("a").c_str(), Path("t").c_str(), 1), 0);
  EXPECT_EQ(IsDirectory(Path("t/s/u").c_str()), 1);
  EXPECT_EQ(MoveFileTo(Path("a").c_str(), Path("t").c_str(), 0),
            1);  // the tree goes first
  EXPECT_EQ(Get("t"), "aaa");
  EXPECT_EQ(IsFile(Path("a").c_str()), 0);
  EXPECT_EQ(MoveFileTo(Path("a").c_str(), Path("b").c_str(), 0),
            0);  // no source

  Put("b", "bbb");
  EXPECT_EQ(MoveFileTo(Path("t").c_str(), Path("b").c_str(), 0), 1);
  EXPECT_EQ(Get("b"), "aaa");
  // Another spelling of the same path must be recognised as the same file; removing the target
  // first would delete the source.
  EXPECT_EQ(MoveFileTo(Path("b").c_str(), (dir_.path() + "/./b").c_str(), 0),
            1);  // itself
  EXPECT_EQ(Get("b"), "aaa");
}

// A rename cannot cross volumes; a file is copied and removed instead, a
// directory stays where it is.
TEST_F(FileSystemTest, MoveFileToAnotherVolume) {
  struct stat here, there;
  // Different device numbers mean that rename() cannot work between the two places. The test is
  // skipped where /dev/shm is missing or lies on the same device.
  if (stat(dir_.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second volume";
  }
  std::string other = "/dev/shm/qmXXXXXX";
  // mkdtemp() writes the chosen name over the X characters in place, so it needs the string's own
  // buffer.
  ASSERT_NE(mkdtemp(other.data()), nullptr);
  std::string file = other + "/f";
  {
    CQFile out;
    ASSERT_EQ(out.Open(file.c_str(), 0x9012), 1);
    out.Write("moved", 5);
  }
  EXPECT_EQ(MoveFileTo(file.c_str(), Path("f").c_str(), 0), 1);
  EXPECT_EQ(Get("f"), "moved");
  EXPECT_EQ(IsFile(file.c_str()), 0);
  EXPECT_EQ(MoveFileTo(other.c_str(), Path("d").c_str(), 0), 0);
  EXPECT_EQ(IsDirectory(other.c_str()), 1);
  // This directory lies outside dir_, so the test has to remove it itself.
  EXPECT_EQ(RemoveDirectoryTree(other.c_str()), 1);
}

TEST_F(FileSystemTest, DiskFreeBytes) {
  Put("f", "");
  char before[4096];
  // The working directory belongs to the whole process, so asking for free space must not change
  // it.
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  EXPECT_GT(GetDiskFreeBytes(dir_.path().c_str()), 0u);
  EXPECT_EQ(GetDiskFreeBytes(Path("none").c_str()), 0u);
  EXPECT_EQ(GetDiskFreeBytes(Path("f").c_str()), 0u);
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(PathTest, SplitPath) {
  // The cut falls at the last separator, which goes to neither side. The extension follows the
  // last dot of the name and also stays in the name, so the dot in a.b\c does not count. When the
  // path ends in a separator, a colon or a dot, all of it goes to the directory.
  struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"dir\\name.txt", "dir", "name.txt", "txt"},
      {"a.b\\c", "a.b", "c", ""},
      {"a/b/c.tar.gz", "a/b", "c.tar.gz", "gz"},
      {"name.txt", "", "name.txt", "txt"},
      {"name", "", "name", ""},
      {"dir/", "dir/", "", ""},
      {"dir\\", "dir\\", "", ""},
      {"C:", "C:", "", ""},
      {"a.", "a.", "", ""},
      {"", "", "", ""},
      // Trail bytes equal to '\' are no separators, neither inside nor last.
      {"d\x95\x5C\\f.t", "d\x95\x5C", "f.t", "t"},
      {"dir\\\x95\x5C", "dir", "\x95\x5C", ""},
  };
  for (const auto& c : cases) {
    // The filler text shows that all three outputs are written, even when the result is empty.
    CQString directory("x"), name("x"), extension("x");
    SplitPath(c.path, directory, name, extension);
    EXPECT_STREQ(directory.GetString(), c.directory) << c.path;
    EXPECT_STREQ(name.GetString(), c.name) << c.path;
    EXPECT_STREQ(extension.GetString(), c.extension) << c.path;
  }
}

TEST(PathTest, StripDirectory) {
  // Whichever slash comes last ends the directory part, and the 0x5C inside a two-byte character
  // does not count. A path ending in a slash leaves nothing, while SplitPath() puts such a path
  // into the directory.
  struct {
    const char* path;
    const char* stripped;
  } cases[] = {
      {"a/b\\c.txt", "c.txt"},
      {"a\\b/c.txt", "c.txt"},
      {"plain", "plain"},
      {"dir\\\x95\x5C", "\x95\x5C"},
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    CQString path(c.path);
    StripDirectory(path);
    EXPECT_STREQ(path.GetString(), c.stripped) << c.path;
  }
}

TEST(PathTest, NoWindowsFolderHere) {
  CQString out("x");
  // The call reports failure and also empties the output, so the old "x" cannot pass for a folder.
  EXPECT_EQ(GetWindowsFolder(out), 0);
  EXPECT_EQ(out.GetLength(), 0);
  EXPECT_EQ(SleepMilliseconds(1), 1);
}

}  // namespace
