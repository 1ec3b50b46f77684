#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "framework/app_csv.h"
#include "tests/error_of.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

// An importing logic: stores the first field of every record; a record
// whose second field is "bad" is refused with code 77.
class NumberImport : public CQAppCSV {
 public:
  int ImportRecord(CQStringList& fields, CQString& message) override {
    CQPosition pos = fields.GetHeadPosition();
    std::string first = fields.GetNext(pos)->GetString();
    if (pos != nullptr && fields.GetAt(pos) == std::string("bad")) {
      message.Format("refused %s", first.c_str());
      return 77;
    }
    stored.push_back(first);
    return 0;
  }
  void GetImportDirectory(CQString& out) override { out = directory.c_str(); }
  void GetImportFileName(CQString& out) override { out = "import.csv"; }
  INT64 GetImportDeadline() override {
    return deadline_passed ? 0 : CQAppCSV::GetImportDeadline();
  }

  std::vector<std::string> stored;
  std::string directory;
  int deadline_passed = 0;
};

// The record number, code and text of every collected error.
std::vector<std::string> Errors(NumberImport& import) {
  std::vector<std::string> list;
  CQPtrList<CQCSVError>& errors = import.GetErrors();
  for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
    CQCSVError* error = errors.GetNext(pos);
    list.push_back(std::to_string(error->GetLine()) + " " +
                   std::to_string(error->GetCode()) + " " + error->GetText());
  }
  return list;
}

class CSVImportTest : public ::testing::Test {
 protected:
  void SetUp() override { import_.directory = dir_.path(); }
  void Put(const std::string& bytes) { WriteFileBytes(path_, bytes); }
  // `count` records "n,ok" (n from 1), "bad" in the listed ones.
  void PutNumbered(int count, std::vector<int> bad) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
      bool refused = false;
      for (int b : bad) refused = refused || b == n;
      bytes += std::to_string(n) + (refused ? ",bad\r\n" : ",ok\r\n");
    }
    Put(bytes);
  }

  TempDir dir_{"csv"};
  NumberImport import_;
  std::string path_ = dir_.Path("import.csv");
};

TEST_F(CSVImportTest, StoredFileImportsInChunksOfAThousand) {
  PutNumbered(2500, {});
  const struct {
    int first;
    int result;
    int count;
    size_t stored;
  } chunks[] = {
      {1, 0, 1000, 1000}, {1001, 0, 2000, 2000}, {2001, 1, 2500, 2500}};
  for (const auto& chunk : chunks) {
    SCOPED_TRACE(chunk.first);
    EXPECT_EQ(import_.ImportStoredFile(chunk.first, 1), chunk.result);
    EXPECT_EQ(import_.GetRecordCount(), chunk.count);
    EXPECT_EQ(import_.stored.size(), chunk.stored);
  }
  // Every record once, in order: no record lost or repeated at the seams.
  for (size_t i = 0; i < import_.stored.size(); ++i) {
    ASSERT_EQ(import_.stored[i], std::to_string(i + 1));
  }
  // Unlimited, the whole file in one call.
  import_.stored.clear();
  EXPECT_EQ(import_.ImportStoredFile(1, 0), 1);
  EXPECT_EQ(import_.stored.size(), 2500u);
}

TEST_F(CSVImportTest, FailedChunkListsItsErrorsAndRaisesTheLogicCode) {
  PutNumbered(2500, {1234, 1789});
  EXPECT_EQ(import_.ImportStoredFile(1, 1), 0);
  EXPECT_TRUE(Errors(import_).empty());
  g_Error.SetMessage("older text");
  EXPECT_EQ(ErrorOf([&] { import_.ImportStoredFile(1001, 1); }), 501);
  // The two bad records do not stop the chunk, and the page reads the
  // list, not the error text.
  EXPECT_EQ(Errors(import_),
            (std::vector<std::string>{"1234 77 refused 1234",
                                      "1789 77 refused 1789"}));
  EXPECT_EQ(import_.GetRecordCount(), 2000);
  EXPECT_EQ(import_.stored.size(), 1998u);
  EXPECT_STREQ(g_Error.GetMessage().GetString(), "older text");
  // The next import starts with an empty list.
  EXPECT_EQ(import_.ImportStoredFile(2001, 1), 1);
  EXPECT_TRUE(Errors(import_).empty());
}

TEST_F(CSVImportTest, ChunkEndsAfterTheRecordInHandOnceTheDeadlinePassed) {
  PutNumbered(5, {});
  import_.deadline_passed = 1;
  EXPECT_EQ(import_.ImportStoredFile(1, 1), 0);
  EXPECT_EQ(import_.GetRecordCount(), 1);
  EXPECT_EQ(import_.ImportStoredFile(2, 1), 0);
  EXPECT_EQ(import_.GetRecordCount(), 2);
  EXPECT_EQ(import_.stored, (std::vector<std::string>{"1", "2"}));
}

TEST_F(CSVImportTest, ImportFileReportsEveryBadRecordWithItsPath) {
  // Record 3 is refused by the logic, record 5 has bytes after a quote,
  // record 7 a field over 4096 bytes: only the good ones reach the logic.
  Put("1,ok\n2,ok\n3,bad\n4,ok\n\"5\"x,ok\n6,ok\n7," + std::string(4097, 'x') +
      "\n8,ok");
  EXPECT_EQ(ErrorOf([&] { import_.ImportFile(path_.c_str()); }), 501);
  EXPECT_EQ(g_Error.GetMessage().GetString(), path_ + "(3) 77 refused 3\r\n" +
                                                  path_ + "(5) 502 \r\n" +
                                                  path_ + "(7) 406 \r\n");
  EXPECT_EQ(import_.stored,
            (std::vector<std::string>{"1", "2", "4", "6", "8"}));
}

TEST_F(CSVImportTest, ImportTextReportsRecordNumbers) {
  EXPECT_EQ(ErrorOf([&] { import_.ImportText("1,ok\r\n2,bad\r\n3,ok"); }), 501);
  EXPECT_STREQ(g_Error.GetMessage().GetString(), "(2) 77 refused 2\r\n");
  EXPECT_EQ(import_.stored, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(import_.ImportText("4,ok"), 1);
}

TEST_F(CSVImportTest, MissingSourcesRaiseTheirCodes) {
  EXPECT_EQ(ErrorOf([&] { import_.ImportFile(path_.c_str()); }), 3);
  EXPECT_EQ(g_Error.GetMessage().GetString(), path_);
  EXPECT_EQ(ErrorOf([&] { import_.ImportFile(import_.directory.c_str()); }), 3);
  EXPECT_EQ(ErrorOf([&] { import_.ImportStoredFile(1, 1); }), 3);
  EXPECT_EQ(g_Error.GetMessage().GetString(), path_);
  EXPECT_EQ(ErrorOf([&] { import_.ImportText(nullptr); }), 7);
  EXPECT_EQ(import_.ImportText(""), 1);
}

}  // namespace
