// Search conditions and searches: keyword splitting, normalised keyword
// matching, the operators, property and item conditions, match-any.
#include "db/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/btree_table.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::DWord;
using btree_test::Long;
using btree_test::Store;
using btree_test::Text;

// The list starts with one entry so that the results also show SplitKeywords replacing what was
// there instead of adding to it.
std::vector<std::string> Split(const char* text) {
  CQSearch search;
  CQStringList out;
  out.AddTail("stale");
  search.SplitKeywords(text, out);
  std::vector<std::string> words;
  for (CQPosition pos = out.GetHeadPosition(); pos != nullptr;) {
    words.push_back(out.GetNext(pos)->GetString());
  }
  return words;
}

TEST(SearchTest, SplitKeywordsAtAsciiAndFullWidthSpaces) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // The first literal is in two pieces because a hex escape takes in every hex digit that follows,
  // and "def" would be read as part of \x40. Empty text gives one empty word, text of spaces only
  // gives none, and a tab does not separate.
  const Case cases[] = {
      {"abc  \x81\x40"
       "def",
       {"abc", "def"}},
      // 0x81 0x40 across a character boundary: the trail of \x88\x81 and
      // an '@' are no full-width space.
      {"\x88\x81\x40x", {"\x88\x81\x40x"}},
      {"", {""}},
      {"   ", {}},
      {"a\tb c", {"a\tb", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.words) << c.text;
  EXPECT_TRUE(Split(nullptr).empty());
}

// A record whose values and table the conditions read.
class SearchRecordTest : public ::testing::Test {
 protected:
  // Record and table are separate objects, so record_ alone has values but no table. The item test
  // uses it for that case and joins the two through Both.
  void SetUp() override {
    record_ = store_.NewLinked("R", 2);
    table_ = store_.NewLinked("T", kDBBTreeTableCode)->GetIFTable();
  }
  CQIFObject* Values() { return record_->GetIFObject(); }

  // A record-like object with the record's values and the table.
  class Both : public CQObject {
   public:
    // Keeps plain pointers and deletes neither, so the record and the table must outlive this
    // object.
    Both(CQObject* record, CQIFTable* table) : record_(record), table_(table) {}
    CQIFObject* GetIFObject() override { return record_->GetIFObject(); }
    CQIFTable* GetIFTable() override { return table_; }

   private:
    CQObject* record_;
    CQIFTable* table_;
  };

  Store store_;
  CQObject* record_ = nullptr;
  CQIFTable* table_ = nullptr;
};

TEST_F(SearchRecordTest, KeywordsMatchWhateverTheWidthAndCase) {
  // Full-width katakana "テスト" and the capitals "ABC".
  Values()->SetValue("name", Text("\x83\x65\x83\x58\x83\x67 abcd"));
  CQSearch search;
  search.SetCondition("\xC3\xBD\xC4", "name", kSearchContains, 0);
  EXPECT_EQ(search.Match(record_), 1);
  search.SetCondition("ABC", "name", kSearchContains, 0);
  EXPECT_EQ(search.Match(record_), 1);
  search.SetCondition("ABC xyz", "name", kSearchContains, 0);
  EXPECT_EQ(search.Match(record_), 0);
  // The last argument decides how several keywords combine: with 0 each must be found, so the
  // missing xyz failed the match above; with 1 the found abc is enough.
  search.SetCondition("ABC xyz", "name", kSearchContains, 1);
  EXPECT_EQ(search.Match(record_), 1);
  search.SetCondition("ABC", "", kSearchContains, 0);  // any value
  EXPECT_EQ(search.Match(record_), 1);
  // SetCondition replaces what was set before, and a null keyword text adds nothing new, so the
  // list ends up empty. A search without conditions matches.
  search.SetCondition(nullptr, "name", kSearchContains, 0);
  EXPECT_EQ(search.GetConditions().GetCount(), 0);
  EXPECT_EQ(search.Match(record_), 1);
}

TEST_F(SearchRecordTest, Operators) {
  Values()->SetValue("n", Long(10));
  Values()->SetValue("s", Text("hello"));
  struct Case {
    const char* name;
    CQValue value;
    int op;
    int expected;
  };
  // A missing property fails Equal and Greater but passes NotEqual, and so does a value of another
  // type, even when both numbers are 10. An empty text counts as not contained. Operators 0 and 9
  // match although 99 is not 10.
  const Case cases[] = {
      {"n", Long(10), kSearchEqual, 1},
      {"n", DWord(10), kSearchEqual, 0},  // types differ
      {"n", DWord(10), kSearchNotEqual, 1},
      {"n", Long(5), kSearchGreater, 1},
      {"n", Long(10), kSearchGreaterEqual, 1},
      {"n", Long(10), kSearchLess, 0},
      {"n", Long(11), kSearchLessEqual, 1},
      {"n", DWord(5), kSearchGreater, 0},  // types differ
      {"s", Text("ell"), kSearchContains, 1},
      {"s", Text("xyz"), kSearchNotContains, 1},
      {"s", Text(""), kSearchContains, 0},
      {"s", Text(""), kSearchNotContains, 1},
      {"missing", Long(1), kSearchEqual, 0},
      {"missing", Long(1), kSearchNotEqual, 1},
      {"missing", Long(1), kSearchGreater, 0},
      {"n", Long(99), 0, 1},
      {"n", Long(99), 9, 1},
  };
  for (const Case& c : cases) {
    CQSearch search;
    search.SetNormalize(0);  // value conditions hold their text as given
    search.SetValueCondition(c.value, c.name, c.op, 0);
    EXPECT_EQ(search.Match(record_), c.expected) << c.name << " op " << c.op;
  }
}

TEST_F(SearchRecordTest, ItemConditionsReadTheTable) {
  table_->SetAt(DWord(3), DWord(20));
  table_->SetAt(DWord(4), Text("memo"));
  Both object(record_, table_);
  struct Case {
    DWORD key;
    CQValue value;
    int op;
    int expected;
  };
  // A missing entry differs from a missing property in Operators: here NotEqual and NotContains
  // fail too. Key 0 looks through the entries, so "mem" is found in entry 4, while 21 equals
  // neither the 20 nor the memo.
  const Case cases[] = {
      {3, Long(10), kSearchGreater, 0},  // a long never orders a DWORD
      {3, DWord(10), kSearchGreater, 1},
      {9, DWord(10), kSearchNotEqual, 0},  // no such entry: false for all
      {9, Text("x"), kSearchNotContains, 0},
      {0, Text("mem"), kSearchContains, 1},  // key 0: any entry
      {0, DWord(21), kSearchEqual, 0},
  };
  for (const Case& c : cases) {
    CQSearch search;
    search.SetNormalize(0);
    search.AddItemCondition(c.value, c.key, c.op);
    EXPECT_EQ(search.Match(&object), c.expected) << c.key << " op " << c.op;
  }
  CQSearch keywords;
  keywords.SetItemCondition("MEMO", 4, kSearchContains, 0);
  EXPECT_EQ(keywords.Match(&object), 1);
  // A record without a table fails every item condition.
  EXPECT_EQ(keywords.Match(record_), 0);
}

// Match-any with an empty condition list counts as a match, although no condition was met.
TEST_F(SearchRecordTest, MatchAnyWithoutConditionsMatches) {
  CQSearch search;
  search.SetMatchAny(1);
  EXPECT_EQ(search.Match(record_), 1);
  CQDateTime from;
  // The default start date has year -1 and the end is null, so the range has no bound on either
  // side. It matches even though the test gave the record no "d" value.
  CQSearchCondition* range =
      search.AddDateTimePropertyCondition(from, nullptr, "d", 0);
  EXPECT_EQ(range->GetFromDateTime()->year, -1);
  EXPECT_TRUE(range->GetValue()->IsNull());
  EXPECT_EQ(search.Match(record_), 1);
}

}  // namespace
