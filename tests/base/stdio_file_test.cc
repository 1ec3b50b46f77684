#include "base/stdio_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

class StdioFileTest : public ::testing::Test {
 protected:
  void Put(const std::string& bytes) {
    CQFile file;
    ASSERT_EQ(file.Open(path_.c_str(), 0x9012), 1);
    file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  std::string Get() {
    CQFile file;
    if (!file.Open(path_.c_str(), 0x8020)) return "<unreadable>";
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    bytes.resize(file.Read(bytes.data(), static_cast<DWORD>(bytes.size())));
    return bytes;
  }
  // Every line ReadString gives until it answers 0.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    CQStdioFile file;
    if (!file.Open(path_.c_str(), 0x4020)) return {"<unreadable>"};
    CQString line("stale");
    while (file.ReadString(line)) lines.push_back(line.GetString());
    EXPECT_EQ(line.GetLength(), 0);
    return lines;
  }

  TempDir dir_{"qs"};
  std::string path_ = dir_.Path("text.txt");
};

TEST_F(StdioFileTest, ReadStringSplitsAtLineEnds) {
  const std::string x255(255, 'x');
  const std::string y300(300, 'y');
  const std::string x4095(CQStdioFile::kReadAheadSize - 1, 'x');
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\r\n\r\nc", {"ab", "", "c"}},
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r\n", {"a\rb"}},  // a CR inside a line stays
      // The CR is the last byte of the first 256-byte chunk, the LF the
      // first byte of the next.
      {x255 + "\r\nz", {x255, "z"}},
      {x255 + "\n\r\nz", {x255, "", "z"}},
      {y300 + "\r\n" + y300, {y300, y300}},
      // Trail bytes equal to '\', '|' and 'a' are not special.
      {"\x95\x5C|\x82\x61\r\nq", {"\x95\x5C|\x82\x61", "q"}},
      // A lone lead byte never swallows the line end or the end of file.
      {"\x82\nab", {"\x82", "ab"}},
      {"\x82\r\nab", {"\x82", "ab"}},
      {"ab\x82", {"ab\x82"}},
      {x255 + "\x82\nz", {x255 + "\x82", "z"}},
      // The same at the end of the first read-ahead chunk.
      {x4095 + "\r\nz", {x4095, "z"}},
      {x4095 + "\n\r\nz", {x4095, "", "z"}},
      {x4095 + "\x82\nz", {x4095 + "\x82", "z"}},
      {x4095 + y300 + "\r\n" + y300, {x4095 + y300, y300}},
  };
  for (const auto& c : cases) {
    Put(c.bytes);
    EXPECT_EQ(Lines(), c.lines) << c.bytes;
  }
}

// Whatever follows a ReadString sees the file position just after the
// line, not after the bytes read ahead.
TEST_F(StdioFileTest, ReadStringLeavesThePositionAfterTheLineEnd) {
  Put("first\r\nsecond\r\n");
  {
    CQStdioFile file;
    ASSERT_EQ(file.Open(path_.c_str(), 0x4020), 1);
    CQString line;
    ASSERT_EQ(file.ReadString(line), 1);
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_EQ(file.GetLength(), 15u);
    char rest[6];
    ASSERT_EQ(file.Read(rest, 6), 6u);
    EXPECT_EQ(std::string(rest, 6), "second");
    ASSERT_EQ(file.ReadString(line), 1);
    EXPECT_STREQ(line.GetString(), "");
    EXPECT_EQ(file.ReadString(line), 0);
  }
  {
    CQStdioFile file;
    ASSERT_EQ(file.Open(path_.c_str(), 0x4012), 1);
    CQString line;
    ASSERT_EQ(file.ReadString(line), 1);
    file.Write("S", 1);
    ASSERT_EQ(file.ReadString(line), 1);
    EXPECT_STREQ(line.GetString(), "econd");
    file.SeekToBegin();
    ASSERT_EQ(file.ReadString(line), 1);
    file.SetLength(file.GetPosition());
  }
  EXPECT_EQ(Get(), "first\r\n");
}

TEST_F(StdioFileTest, WriteStringEndsLinesWithCrLf) {
  struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"a\n\nb", "a\r\n\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"\n", "\r\n"},
      {"\r\n\n", "\r\n\r\n"},
      {"\x82\n", "\x82\r\n"},
      {"\x95\x5C\n", "\x95\x5C\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    {
      CQStdioFile file;
      ASSERT_EQ(file.Open(path_.c_str(), 0x5012), 1);
      EXPECT_EQ(file.WriteString(c.text), 1);
    }
    EXPECT_EQ(Get(), c.bytes) << c.text;
  }
  CQStdioFile file;
  ASSERT_EQ(file.Open(path_.c_str(), 0x5012), 1);
  EXPECT_EQ(file.WriteString(nullptr), 0);
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST_F(StdioFileTest, AppendedLogLinesReadBack) {
  for (const char* text : {"one\n", "two\n"}) {
    CQStdioFile file;
    ASSERT_EQ(file.Open(path_.c_str(), 0x7012), 1);
    file.SeekToEnd();
    file.WriteString(text);
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
