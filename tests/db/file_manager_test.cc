/*
 * Checks a queue of file operations that notes saves, deletes, moves and copies first and carries
 * them out later, here in a scratch directory. Tests queue items, run them, and compare the
 * result, 1 for success and 0 when an item failed, with what is then on disk. The plain path is a
 * call of ExecuteAll. Around a commit, PrepareAll first writes what can be taken back; then
 * MarkCommitted and ExecuteAll finish the work, or Clear removes the prepared files. The fixture
 * gives every test a new directory and queue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/file_queue.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FileManagerTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Path(name), bytes);
  }
  // An absent file gives a marker instead of "", because ReadFileBytes answers "" both for an
  // empty file and for one it cannot read. The empty.bin case of SaveCases depends on telling
  // these apart.
  std::string Get(const std::string& name) {
    return fs::exists(Path(name)) ? ReadFileBytes(Path(name)) : "<missing>";
  }

  TempDir dir_{"qfm"};
  CQFileManager queue_;
};

TEST_F(FileManagerTest, NothingTouchesTheDiskBeforeTheRun) {
  Put("old.txt", "old");
  static const char kData[] = "new";
  queue_.AddSaveFile(Path("new.txt").c_str(), kData, 3, 0);
  queue_.AddDeleteFile(Path("old.txt").c_str());
  EXPECT_EQ(Get("new.txt"), "<missing>");
  EXPECT_EQ(Get("old.txt"), "old");
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("new.txt"), "new");
  EXPECT_EQ(Get("old.txt"), "<missing>");
}

TEST_F(FileManagerTest, EmptyQueueSucceeds) {
  EXPECT_EQ(queue_.ExecuteAll(), 1);
}

// All cases go through the one queue_, so the run after a refused save also shows that the failed
// item is not tried again: replaced.bin must answer 1 right after kept.bin answered 0. Null data
// is valid with size 0 and makes an empty file, while null data with size 5 fails and leaves no
// file behind.
TEST_F(FileManagerTest, SaveCases) {
  static const char kData[] = "payload";
  struct Case {
    const char* name;      // target under the test directory; "" = empty path
    const char* existing;  // content put there first, or null
    const void* data;
    DWORD size;
    int no_overwrite;
    int result;
    const char* content;  // content afterwards ("<missing>" for none)
  } cases[] = {
      {"a/b/c/deep.bin", nullptr, kData, 7, 0, 1, "payload"},
      {"empty.bin", nullptr, nullptr, 0, 0, 1, ""},
      {"kept.bin", "keep", kData, 7, 1, 0, "keep"},
      {"replaced.bin", "keep", kData, 7, 0, 1, "payload"},
      {"nodata.bin", nullptr, nullptr, 5, 0, 0, "<missing>"},
      {"", nullptr, kData, 7, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing != nullptr) Put(c.name, c.existing);
    // The empty name must reach the queue as an empty path. That case has null content, since
    // there is no file to look at afterwards.
    std::string path = *c.name ? Path(c.name) : "";
    queue_.AddSaveFile(path.c_str(), c.data, c.size, c.no_overwrite);
    EXPECT_EQ(queue_.ExecuteAll(), c.result);
    if (c.content != nullptr) {
      EXPECT_EQ(Get(c.name), c.content);
    }
  }
}

TEST_F(FileManagerTest, FailedItemDoesNotStopTheRun) {
  Put("kept.txt", "keep");
  Put("gone.txt", "x");
  static const char kData[] = "new";
  // The refused save stands first, so the delete and the copy after it show that the run goes on.
  // The result is still 0 for the whole run, and copy.txt gets "keep" because the save left
  // kept.txt alone.
  queue_.AddSaveFile(Path("kept.txt").c_str(), kData, 3, 1);
  queue_.AddDeleteFile(Path("gone.txt").c_str());
  queue_.AddCopyFile(Path("kept.txt").c_str(), Path("copy.txt").c_str(), 0);
  EXPECT_EQ(queue_.ExecuteAll(), 0);
  EXPECT_EQ(Get("kept.txt"), "keep");
  EXPECT_EQ(Get("gone.txt"), "<missing>");
  EXPECT_EQ(Get("copy.txt"), "keep");
}

// A missing file and an empty path count as success here, unlike an empty target in a save or a
// copy, which fails the run.
TEST_F(FileManagerTest, DeleteCases) {
  Put("there.txt", "x");
  fs::create_directory(Path("dir"));
  queue_.AddDeleteFile(Path("there.txt").c_str());
  queue_.AddDeleteFile(Path("missing.txt").c_str());
  queue_.AddDeleteFile("");
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("there.txt"), "<missing>");
  // A directory is not a regular file: nothing to delete.
  queue_.AddDeleteFile(Path("dir").c_str());
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

TEST_F(FileManagerTest, MoveCases) {
  struct Case {
    const char* source_content;  // null: no source file
    const char* target_content;  // null: no target file
    int no_overwrite;
    int result;
    const char* source_after;
    const char* target_after;
  } cases[] = {
      {"s", nullptr, 0, 1, "<missing>", "s"},
      {"s", "t", 0, 1, "<missing>", "s"},
      {"s", "t", 1, 0, "s", "t"},
      {nullptr, "t", 0, 0, "<missing>", "t"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::string source = "src" + std::to_string(n) + ".txt";
    std::string target = "sub" + std::to_string(n) + "/dst.txt";
    ++n;
    // Cuts the path at its last slash, so ".../sub0/dst.txt" gives ".../sub0", and makes that
    // directory first. The outcome then depends on the files and the switch alone; the next test
    // covers missing directories.
    fs::create_directories(Path(target).substr(0, Path(target).rfind('/')));
    if (c.source_content) Put(source, c.source_content);
    if (c.target_content) Put(target, c.target_content);
    queue_.AddMoveFile(Path(source).c_str(), Path(target).c_str(),
                       c.no_overwrite);
    EXPECT_EQ(queue_.ExecuteAll(), c.result);
    EXPECT_EQ(Get(source), c.source_after);
    EXPECT_EQ(Get(target), c.target_after);
  }
  queue_.AddMoveFile("", Path("x").c_str(), 0);
  EXPECT_EQ(queue_.ExecuteAll(), 0);
}

TEST_F(FileManagerTest, MoveCreatesTheDestinationDirectories) {
  Put("a.txt", "a");
  queue_.AddMoveFile(Path("a.txt").c_str(), Path("x/y/a.txt").c_str(), 1);
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("x/y/a.txt"), "a");
}

TEST_F(FileManagerTest, CopyCases) {
  Put("a.txt", "abc");
  Put("b.txt", "old");
  queue_.AddCopyFile(Path("a.txt").c_str(), Path("n/a.txt").c_str(), 1);
  queue_.AddCopyFile(Path("a.txt").c_str(), Path("b.txt").c_str(), 0);
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("n/a.txt"), "abc");
  EXPECT_EQ(Get("b.txt"), "abc");
  Put("c.txt", "keep");
  queue_.AddCopyFile(Path("a.txt").c_str(), Path("c.txt").c_str(), 1);
  EXPECT_EQ(queue_.ExecuteAll(), 0);
  EXPECT_EQ(Get("c.txt"), "keep");
  queue_.AddCopyFile(Path("a.txt").c_str(), "", 0);
  EXPECT_EQ(queue_.ExecuteAll(), 0);
  // A file left under a new record's name is replaced before the commit.
  Put("d.txt", "stale");
  // kSaveNewRecord is passed in place of the overwrite switch. Unlike 1, which refused c.txt
  // above, it lets an existing file be replaced, and PrepareAll already does so. The ExecuteAll
  // that follows must not fail on the copy that now exists.
  queue_.AddCopyFile(Path("a.txt").c_str(), Path("d.txt").c_str(),
                     kSaveNewRecord);
  EXPECT_EQ(queue_.PrepareAll(), 1);
  EXPECT_EQ(Get("d.txt"), "abc");
  EXPECT_EQ(queue_.ExecuteAll(), 1);
}

// The queue runs before a mail session and again at the end of the request:
// the second run must not repeat what the first one did.
TEST_F(FileManagerTest, EachItemIsCarriedOutOnce) {
  Put("upload.tmp", "data");
  static const char kData[] = "v1";
  // With the switch at 1 a repeated move would fail, as upload.tmp is gone and store/a.dat exists,
  // so the second result of 1 shows that nothing was repeated.
  queue_.AddMoveFile(Path("upload.tmp").c_str(), Path("store/a.dat").c_str(),
                     1);
  queue_.AddSaveFile(Path("store/b.dat").c_str(), kData, 2, 1);
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("store/a.dat"), "data");
  EXPECT_EQ(Get("store/b.dat"), "v1");

  // Items queued after a run wait for the next run, and only they run.
  Put("store/b.dat", "changed");
  queue_.AddDeleteFile(Path("store/a.dat").c_str());
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("store/a.dat"), "<missing>");
  EXPECT_EQ(Get("store/b.dat"), "changed");
}

TEST_F(FileManagerTest, ClearDropsTheQueueUnrun) {
  Put("a.txt", "a");
  queue_.AddDeleteFile(Path("a.txt").c_str());
  queue_.Clear();
  EXPECT_EQ(queue_.ExecuteAll(), 1);
  EXPECT_EQ(Get("a.txt"), "a");
}

TEST_F(FileManagerTest, DestroyingTheQueueRunsNothing) {
  Put("a.txt", "a");
  {
    CQFileManager queue;
    queue.AddDeleteFile(Path("a.txt").c_str());
  }
  EXPECT_EQ(Get("a.txt"), "a");
}

}  // namespace

// Before the commit only what lands where no file is gets written, or where
// only a file left by a run that never committed is (the path of a new
// record); a run that fails takes that back, one whose commit began keeps
// it.
TEST_F(FileManagerTest, PreparedBeforeTheCommitAndTakenBackUnlessCommitted) {
  static const char kData[] = "new";
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "failed");
    // Each round needs its own directory and queue because the two endings leave different files.
    TempDir dir("qfp");
    auto at = [&](const char* name) { return dir.Path(name); };
    WriteFileBytes(at("old.txt"), "old");
    WriteFileBytes(at("source.txt"), "source");
    WriteFileBytes(at("gone.txt"), "gone");
    WriteFileBytes(at("left.txt"), "left by a killed run");
    WriteFileBytes(at("left.txt.new"), "torn");
    WriteFileBytes(at("draft.txt"), "draft");
    WriteFileBytes(at("left_moved.txt"), "left by a killed run");
    CQFileManager queue;
    queue.AddSaveFile(at("fresh.txt").c_str(), kData, 3, 0);
    // old.txt exists and is not marked as a new record's file, so this save waits for ExecuteAll.
    queue.AddSaveFile(at("old.txt").c_str(), kData, 3, 0);
    queue.AddSaveFile(at("left.txt").c_str(), kData, 3, kSaveNewRecord);
    queue.AddMoveFile(at("draft.txt").c_str(), at("left_moved.txt").c_str(),
                      kSaveNewRecord);
    // Move and copy share source.txt. Preparing puts the content at moved.txt but leaves the
    // source in place until after the commit, so the copy queued later still finds it and a failed
    // run can keep it.
    queue.AddMoveFile(at("source.txt").c_str(), at("moved.txt").c_str(), 0);
    queue.AddCopyFile(at("source.txt").c_str(), at("copy.txt").c_str(), 1);
    queue.AddDeleteFile(at("gone.txt").c_str());
    ASSERT_EQ(queue.PrepareAll(), 1);
    struct After {
      const char* name;
      const char* prepared;  // after PrepareAll
      const char* end;       // after the run ends
    } files[] = {
        {"fresh.txt", "new", committed ? "new" : "<missing>"},
        {"old.txt", "old", committed ? "new" : "old"},
        {"left.txt", "new", committed ? "new" : "<missing>"},
        {"left.txt.new", "<missing>", "<missing>"},
        {"left_moved.txt", "draft", committed ? "draft" : "<missing>"},
        {"draft.txt", "draft", committed ? "<missing>" : "draft"},
        {"moved.txt", "source", committed ? "source" : "<missing>"},
        {"copy.txt", "source", committed ? "source" : "<missing>"},
        {"source.txt", "source", committed ? "<missing>" : "source"},
        {"gone.txt", "gone", committed ? "<missing>" : "gone"},
    };
    auto content = [&](const char* name) -> std::string {
      return fs::exists(at(name)) ? ReadFileBytes(at(name)) : "<missing>";
    };
    for (const After& f : files)
      EXPECT_EQ(content(f.name), f.prepared) << f.name;
    if (committed) {
      // The mark comes before ExecuteAll, which then does the part held back: old.txt is replaced,
      // and draft.txt, source.txt and gone.txt disappear.
      queue.MarkCommitted();
      EXPECT_EQ(queue.ExecuteAll(), 1);
    } else {
      // Without the mark, Clear removes the prepared files. left.txt ends up missing, not back at
      // its former text, since that was itself a leftover.
      queue.Clear();
    }
    for (const After& f : files) EXPECT_EQ(content(f.name), f.end) << f.name;
    EXPECT_FALSE(fs::exists(at("old.txt.new")));
  }
}

// A commit that failed after the files were prepared keeps them: some
// database may hold records that name them.
TEST_F(FileManagerTest, ClearAfterMarkCommittedKeepsThePreparedFiles) {
  static const char kData[] = "new";
  queue_.AddSaveFile(Path("fresh.txt").c_str(), kData, 3, 0);
  ASSERT_EQ(queue_.PrepareAll(), 1);
  queue_.MarkCommitted();
  // In the failed round above this same call removed the prepared files; the mark set before it is
  // what keeps fresh.txt.
  queue_.Clear();
  EXPECT_EQ(Get("fresh.txt"), "new");
}
