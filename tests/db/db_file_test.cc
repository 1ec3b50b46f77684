// The database file set: layout of a new database, open and its checks of
// header and mirror, growth and allocation, check, restore and delete.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>

#include "db/database_file.h"
#include "db/database_manager.h"
#include "tests/db/db_test_support.h"

namespace {

using db_test::ErrorOf;
using db_test::PutWordAt;
using db_test::TempDir;
using db_test::TestCreator;
using db_test::WordAt;

std::string Words(std::initializer_list<DWORD> words) {
  std::string out;
  for (DWORD w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// A file of `length` zero bytes with `parts` laid in at their offsets.
std::string Image(size_t length,
                  std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string out(length, '\0');
  for (const auto& [offset, bytes] : parts)
    out.replace(offset, bytes.size(), bytes);
  return out;
}

TEST(DBFileTest, NewDatabaseIsByteForByteTheDefinedLayout) {
  TempDir dir;
  TestCreator creator;
  CQDatabase database(dir.path(), "Notes", &creator);
  ASSERT_EQ(database.Create(), 1);

  std::string main_file = Image(
      0x40000, {{0, Words({0, 0x40000, 128, 64 + 4112, 1024, 100000, 1, 64})},
                {64, Words({0, 4112, 0, 1, 64})}});
  std::string part_file = Image(
      0x40000,
      {{0, Words({0, 0x40000, 128, 64 + 128})}, {64, Words({0, 128, 1, 2})}});
  EXPECT_TRUE(ReadFileBytes(dir.File("notes.dbf")) == main_file);
  EXPECT_TRUE(ReadFileBytes(dir.File("notes_1.dbf")) == part_file);
  // Creation writes the part's mirror side too; the main file's mirror is
  // made by the first open for writing.
  EXPECT_TRUE(ReadFileBytes(dir.File("notes_1.dbb")) == part_file);
  EXPECT_FALSE(IsFile(dir.File("notes.dbb").c_str()));
  EXPECT_EQ(database.Create(), 0);

  ASSERT_EQ(database.Open(kDBWrite), 1);
  EXPECT_TRUE(ReadFileBytes(dir.File("notes.dbb")) == main_file);
  database.Close();
}

TEST(DBFileTest, OpeningAMissingDatabaseCreatesIt) {
  for (int mode : {kDBRead, kDBWrite}) {
    TempDir dir;
    TestCreator creator;
    CQDatabase database(dir.path(), "x", &creator);
    ASSERT_EQ(database.Open(mode), 1);
    EXPECT_EQ(database.GetLastID(), 1u);
    EXPECT_NE(database.GetRootObject(), nullptr);
    EXPECT_EQ(IsFile(dir.File("x.dbb").c_str()), mode == kDBWrite ? 1 : 0);
    database.Close();
  }
}

// A mirror that does not match the main file stops a write open (118) and
// fails the mirror check with status 4; a read open does not look at it.
TEST(DBFileTest, MismatchedMirrorIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
  };
  const Case cases[] = {
      {"one byte short",
       [](const std::string& mirror) {
         std::string data = ReadFileBytes(mirror);
         data.pop_back();
         WriteFileBytes(mirror, data);
       }},
      {"commit flag set",
       [](const std::string& mirror) { PutWordAt(mirror, 0, 1); }},
      {"stale commit count",
       [](const std::string& mirror) { PutWordAt(mirror, 32, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestCreator creator;
    CQDatabase database(dir.path(), "m", &creator);
    ASSERT_EQ(database.Open(kDBWrite), 1);
    database.Close();
    c.spoil(dir.File("m.dbb"));

    EXPECT_EQ(ErrorOf([&] { database.Open(kDBWrite); }), 118);
    EXPECT_FALSE(database.IsOpen());
    CQDBFile pair(dir.path(), "m");
    EXPECT_EQ(pair.Check(1), 0);
    if (c.what[0] != 'o') {
      EXPECT_EQ(pair.GetStatus(), 4u);
    }
    EXPECT_EQ(pair.Check(0), 1);
    ASSERT_EQ(database.Open(kDBRead), 1);
    database.Close();
  }
}

TEST(DBFileTest, MainFileWithCommitFlagIsDamaged) {
  TempDir dir;
  TestCreator creator;
  CQDatabase database(dir.path(), "d", &creator);
  ASSERT_EQ(database.Open(kDBWrite), 1);
  database.Close();
  PutWordAt(dir.File("d.dbf"), 0, 1);
  std::string main_before = ReadFileBytes(dir.File("d.dbf"));
  std::string mirror_before = ReadFileBytes(dir.File("d.dbb"));

  EXPECT_EQ(ErrorOf([&] { database.Open(kDBRead); }), 109);
  CQDBFile pair(dir.path(), "d");
  EXPECT_EQ(pair.Check(0), 0);
  EXPECT_EQ(pair.GetStatus(), 4u);
  // The mirror is not measured against a main file that stopped mid-commit.
  PutWordAt(dir.File("d.dbf"), 32, 9);
  EXPECT_EQ(pair.Check(1), 1);
  PutWordAt(dir.File("d.dbf"), 32, 0);
  // The main file cannot serve as the good side of a restore.
  EXPECT_EQ(ErrorOf([&] { pair.Restore(1); }), 109);
  EXPECT_TRUE(ReadFileBytes(dir.File("d.dbf")) == main_before);
  EXPECT_TRUE(ReadFileBytes(dir.File("d.dbb")) == mirror_before);
  // The other way round it works and sets the damaged file aside.
  pair.Restore(0);
  EXPECT_TRUE(ReadFileBytes(dir.File("d.dbc")) == main_before);
  EXPECT_TRUE(ReadFileBytes(dir.File("d.dbf")) == mirror_before);
}

// Flag 2 in the main file: a commit stopped after its main side was
// complete, while it wrote the mirror side.
TEST(DBFileTest, MainFileWithFlag2IsCompleteAndItsMirrorStale) {
  TempDir dir;
  TestCreator creator;
  CQDatabase database(dir.path(), "f", &creator);
  ASSERT_EQ(database.Open(kDBWrite), 1);
  db_test::AsRecord(database.NewObject(2))->Set("after");
  ASSERT_EQ(database.Commit(), 1);
  database.Close();
  // The mirror side got only part of the commit: its index page still says
  // the record is not there.
  std::string main_after = ReadFileBytes(dir.File("f.dbf"));
  PutWordAt(dir.File("f.dbb"), 64 + 16 + 4, 0);
  PutWordAt(dir.File("f.dbf"), 0, 2);
  std::string mirror_torn = ReadFileBytes(dir.File("f.dbb"));

  ASSERT_EQ(database.Open(kDBRead), 1);
  auto* record = db_test::AsRecord(database.GetObject(2));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->payload(), "after");
  database.Close();
  EXPECT_EQ(ErrorOf([&] { database.Open(kDBWrite); }), 118);
  EXPECT_EQ(database.Check(0), 1);
  EXPECT_EQ(database.Check(1), 0);
  EXPECT_EQ(database.GetStatus(), 4u);
  // The mirror is the stale side: it never replaces the main file.
  EXPECT_EQ(ErrorOf([&] { database.Restore(0); }), 109);
  EXPECT_TRUE(ReadFileBytes(dir.File("f.dbb")) == mirror_torn);

  database.Restore(1);
  EXPECT_TRUE(ReadFileBytes(dir.File("f.dbf")) == main_after);
  EXPECT_TRUE(ReadFileBytes(dir.File("f.dbb")) == main_after);
  ASSERT_EQ(database.Open(kDBWrite), 1);
  record = db_test::AsRecord(database.GetObject(2));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->payload(), "after");
}

TEST(DBFileTest, HeaderChecksGiveTheirStatus) {
  struct Case {
    size_t offset;
    DWORD value;
    DWORD status;
  };
  const Case cases[] = {
      {4, 63, 5}, {4, 0x80000, 5}, {8, 15, 6}, {12, 63, 7}, {12, 0x40001, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TempDir dir;
    CQDBFile file(dir.path(), "h");
    ASSERT_EQ(file.Create(), 1);
    PutWordAt(dir.File("h.dbf"), c.offset, c.value);
    EXPECT_EQ(file.Check(0), 0);
    EXPECT_EQ(file.GetStatus(), c.status);
    EXPECT_EQ(ErrorOf([&] { file.Open(kDBRead); }), 109);
  }
}

TEST(DBFileTest, GrowthAndAllocation) {
  TempDir dir;
  CQDBFile file(dir.path(), "g");
  ASSERT_EQ(file.Open(kDBWrite), 1);
  EXPECT_EQ(file.RoundToBlock(128), 256u);
  EXPECT_EQ(file.RoundToBlock(0), 128u);
  EXPECT_EQ(file.RoundToBlock(127), 128u);
  // Exactly the free space: grows first, by one unit.
  DWORD free_bytes = 0x40000 - 64;
  EXPECT_EQ(file.Allocate(free_bytes), 64u);
  EXPECT_EQ(file.GetFileLength(), 0x80000u);
  // A request of exactly one unit adds two.
  file.Grow(0x40000);
  EXPECT_EQ(file.GetFileLength(), 0x80000u + 0x80000u);
  EXPECT_EQ(file.Commit(), 1);
  file.Close();
  EXPECT_EQ(GetFileLength(dir.File("g.dbf").c_str()), 0x100000u);
  EXPECT_EQ(WordAt(ReadFileBytes(dir.File("g.dbb")), 12), 64 + free_bytes);
}

TEST(DBFileTest, DeleteNeedsTheMainFile) {
  TempDir dir;
  CQDBFile file(dir.path(), "del");
  WriteFileBytes(dir.File("del.dbb"), "mirror");
  EXPECT_EQ(file.Delete(), 0);
  EXPECT_TRUE(IsFile(dir.File("del.dbb").c_str()));
  RemoveFile(dir.File("del.dbb").c_str());
  ASSERT_EQ(file.Open(kDBWrite), 1);
  EXPECT_EQ(file.Delete(), 1);
  EXPECT_FALSE(IsFile(dir.File("del.dbf").c_str()));
  EXPECT_FALSE(IsFile(dir.File("del.dbb").c_str()));
}

TEST(DBFileTest, ReaderKeepsWriterOutAndWritersExcludeEachOther) {
  TempDir dir;
  CQDBFile reader(dir.path(), "lock");
  CQDBFile writer(dir.path(), "lock");
  CQDBFile second_reader(dir.path(), "lock");
  ASSERT_EQ(reader.Open(kDBRead), 1);
  EXPECT_EQ(second_reader.Open(kDBRead), 1);
  EXPECT_EQ(writer.Open(kDBWrite), 0);
  reader.Close();
  second_reader.Close();
  ASSERT_EQ(writer.Open(kDBWrite), 1);
  EXPECT_EQ(reader.Open(kDBRead), 0);
  // A mirror held by a check is busy too, not an error.
  writer.Close();
  CQFile held;
  ASSERT_EQ(held.Open(dir.File("lock.dbb").c_str(),
                      CQFile::typeBinary | CQFile::shareDenyWrite),
            1);
  EXPECT_EQ(writer.Open(kDBWrite), 0);
  EXPECT_FALSE(writer.IsOpen());
}

// Processes that open one missing database at the same moment all end up
// with the same database; none wipes what another created or wrote.
TEST(DBFileTest, ConcurrentCreationKeepsEveryWrite) {
  TempDir dir;
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 1;
      try {
        CQDBManager manager(new TestCreator);
        int mode = i % 2 == 0 ? kDBWrite : kDBRead;
        manager.OpenRoot(dir.path(), "race", mode, 0x40000);
        manager.OpenRoot(dir.path(), "race", kDBWrite, 0x40000);
        CQDatabase* database = manager.FindDatabase(dir.path(), "race");
        db_test::AsRecord(database->NewObject(2))->Set(std::to_string(i));
        manager.CommitAll();
        manager.CloseAll(1);
        code = 0;
      } catch (...) {
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TestCreator creator;
  CQDatabase database(dir.path(), "race", &creator);
  ASSERT_EQ(database.Open(kDBWrite), 1);
  ASSERT_EQ(database.GetLastID(), 1u + kProcesses);
  std::set<std::string> seen;
  for (DWORD id = 2; id <= database.GetLastID(); ++id) {
    auto* record = db_test::AsRecord(database.GetObject(id));
    ASSERT_NE(record, nullptr);
    seen.insert(record->payload());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses));
}

// Reads through a database file's handle answer the file's bytes (zero past
// its end) whether they come from the read-ahead buffer or the file: runs
// of reads that fill it, cross its end and let it grow, reads elsewhere,
// and reads after writes and length changes through the same handle.
TEST(DBFileTest, ReadsAnswerTheFileThroughReadAheadWritesAndLengthChanges) {
  TempDir dir;
  const std::string path = dir.File("ahead.dbf");
  std::string model(300000, '\0');
  for (size_t i = 0; i < model.size(); ++i) model[i] = char(i * 7 + i / 251);
  WriteFileBytes(path, model);
  CQDBDiskFile file;
  ASSERT_EQ(
      file.Open(path.c_str(), CQFile::typeBinary | CQFile::shareExclusive |
                                  CQFile::modeReadWrite),
      1);
  ASSERT_GE(file.GetSyncHandle(), 0);
  struct Step {
    char op;  // 'r' reads, 'w' a write, 'l' a new length (at `offset`)
    UINT64 offset;
    DWORD size;    // of each read, or of the write
    int count;     // reads in the run
    DWORD stride;  // from one read's start to the next's
  };
  const Step steps[] = {
      {'r', 1000, 16, 1, 0},        // alone
      {'r', 5000, 512, 40, 300},    // overlapping records: fills, crosses
      {'r', 20000, 200, 200, 700},  // gaps: the buffer grows to its most
      {'r', 20000 + 150 * 700, 4096, 3, 4096},  // long reads
      {'w', 20000 + 190 * 700, 900, 1, 0},      // inside the buffer
      {'r', 20000 + 185 * 700, 512, 20, 256},
      {'r', 3000, 512, 3, 512},     // back again
      {'r', 295000, 512, 30, 400},  // over the end: zero past it
      {'l', 299000, 0, 0, 0},       // shortened
      {'r', 297000, 512, 10, 300},
      {'l', 310000, 0, 0, 0},  // lengthened with zeros
      {'r', 298000, 512, 30, 512},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    if (step.op == 'w') {
      std::string bytes(step.size, 'W');
      file.Seek(static_cast<INT64>(step.offset), CQFile::begin);
      file.Write(bytes.data(), step.size);
      model.replace(step.offset, step.size, bytes);
      continue;
    }
    if (step.op == 'l') {
      file.SetLength(step.offset);
      model.resize(step.offset, '\0');
      continue;
    }
    for (int i = 0; i < step.count; ++i) {
      const UINT64 offset = step.offset + UINT64(i) * step.stride;
      std::string got(step.size, 'x');
      file.ReadAt(offset, got.data(), step.size);
      std::string want(step.size, '\0');
      if (offset < model.size()) {
        want.replace(0, std::min<size_t>(step.size, model.size() - offset),
                     model.substr(offset, step.size));
      }
      ASSERT_TRUE(got == want) << "read " << i;
    }
  }
}

}  // namespace
