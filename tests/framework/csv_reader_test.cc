#include "framework/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app_csv.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

// The engine with hooks that store nothing: the readers under test.
class ReaderOnly : public CQAppCSV {
 public:
  int ImportRecord(CQStringList&, CQString&) override { return 0; }
  void GetImportDirectory(CQString& out) override { out = ""; }
  void GetImportFileName(CQString& out) override { out = ""; }
};

std::vector<std::string> Texts(const CQStringList& fields) {
  std::vector<std::string> texts;
  for (CQPosition pos = fields.GetHeadPosition(); pos != nullptr;) {
    texts.push_back(fields.GetNext(pos)->GetString());
  }
  return texts;
}

struct RecordCase {
  std::string text;
  std::vector<std::string> fields;
  int status;
  int consumed;
};

TEST(CSVReaderTest, ReadsOneRecordFromText) {
  const std::string max(4096, 'm');
  const std::string over(4097, 'o');
  const RecordCase cases[] = {
      // Blanks around quoted fields are ignored; "" inside quotes is '"'.
      {"a, \"b,c\" ,\"say \"\"hi\"\"\"\r\nnext",
       {"a", "b,c", "say \"hi\""},
       0,
       24},
      // A line break inside quotes is kept as CR LF, whatever the file had.
      {"\"x\ny\",z\nnext", {"x\r\ny", "z"}, 0, 8},
      {"\"x\r\ny\",z", {"x\r\ny", "z"}, 0, 8},
      {"\n", {""}, 0, 1},
      {"a,,b\n", {"a", "", "b"}, 0, 5},
      {"a,\n", {"a", ""}, 0, 3},
      {"a,", {"a", ""}, 0, 2},
      // Trailing blanks go when a ',' or a line end ends the field, not at
      // the end of the data; tabs are no blanks there.
      {"a  ,b  \r\n", {"a", "b"}, 0, 9},
      {"a,b  ", {"a", "b  "}, 0, 5},
      {"\t a,b\t,c", {"a", "b\t", "c"}, 0, 8},
      // A lone CR ends a record; CR LF is one line end.
      {"a\rb", {"a"}, 0, 2},
      {"a\r\n\r\n", {"a"}, 0, 3},
      {"\"\"", {""}, 0, 2},
      {"\"q\"", {"q"}, 0, 3},
      // Bytes after a closing quote, and a quote never closed.
      {"\"a\"x,b\nc", {"a", "b"}, 502, 7},
      {"a,\"open", {"a"}, 502, 7},
      // Field length: 4096 bytes pass, 4097 are dropped with 406.
      {max + ",x", {max, "x"}, 0, 4098},
      {"a," + over + ",b\n", {"a", "b"}, 406, 4102},
      // Shift_JIS text passes unchanged (0x5C and 0x7C as trail bytes).
      {"\x95\x5c,\x83\x7c\n", {"\x95\x5c", "\x83\x7c"}, 0, 6},
  };
  ReaderOnly reader;
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    CQStringList fields;
    fields.AddTail("stale");
    int status = -1;
    EXPECT_EQ(reader.ReadRecordFromText(c.text.c_str(), fields, status),
              c.consumed);
    EXPECT_EQ(Texts(fields), c.fields);
    EXPECT_EQ(status, c.status);
  }
}

TEST(CSVReaderTest, EmptyOrNullTextReadsNothing) {
  ReaderOnly reader;
  CQStringList fields;
  int status = -1;
  EXPECT_EQ(reader.ReadRecordFromText(nullptr, fields, status), 0);
  EXPECT_EQ(reader.ReadRecordFromText("", fields, status), 0);
  EXPECT_TRUE(fields.IsEmpty());
}

class CSVFileTest : public ::testing::Test {
 protected:
  void Put(const std::string& bytes) { WriteFileBytes(path_, bytes); }
  // Every record ReadRecord gives, as the fields joined by '|'.
  std::vector<std::string> Records() {
    ReaderOnly reader;
    CQFile file;
    EXPECT_EQ(file.Open(path_.c_str(), CQFile::modeRead | CQFile::typeBinary),
              1);
    std::vector<std::string> records;
    CQStringList fields;
    int status = 0;
    while (reader.ReadRecord(&file, fields, status)) {
      std::string joined;
      for (const std::string& f : Texts(fields)) {
        joined += (joined.empty() ? "" : "|") + f;
      }
      records.push_back(joined);
    }
    return records;
  }

  TempDir dir_{"csv"};
  std::string path_ = dir_.Path("data.csv");
};

TEST_F(CSVFileTest, LastLineWithoutBreakAndLFFileDeliverEveryRecord) {
  Put("a,b\nc,d\ne,f");
  EXPECT_EQ(Records(), (std::vector<std::string>{"a|b", "c|d", "e|f"}));
  Put("a,b\r\nc,d\r\n");
  EXPECT_EQ(Records(), (std::vector<std::string>{"a|b", "c|d"}));
  Put("");
  EXPECT_TRUE(Records().empty());
}

TEST_F(CSVFileTest, RecordsAcrossReadBlocksKeepTheirBoundaries) {
  // Records of odd sizes put line ends, CR LF pairs, quotes and doubled
  // quotes at every offset of the reader's blocks.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    std::string text(static_cast<size_t>(i * 7 % 97), 'a' + i % 26);
    bytes += std::to_string(i) + ",\"" + text + "\"\"q\"\"\"," + text + "\r\n";
    expected.push_back(std::to_string(i) + "|" + text + "\"q\"|" + text);
  }
  bytes += "\"" + std::string(5000, 'z') + "\",end";
  // The 5000-byte quoted field is refused; the rest of its record stays.
  expected.push_back("end");
  Put(bytes);
  EXPECT_EQ(Records(), expected);
}

}  // namespace
