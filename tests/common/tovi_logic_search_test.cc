// Stored searches of the product logic base: a new search under the next
// serial, stored pages read back without running, further pages run with
// the stored criteria, and the criteria restored by serial.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "db/search.h"
#include "db/stored_list.h"
#include "framework/app_search.h"
#include "tests/common/applogic_test_support.h"

namespace applogic_test {
namespace {

constexpr int kRecord = 2;
constexpr int kMap = 12;  // long keys, equal keys allowed, owns records
// Keys 0 to 19 give ten red items (even keys) and ten blue ones, enough for several red pages of
// three.
constexpr int kCount = 20;

// A search over the map "Items" of the database "app", keyed by "Key";
// counts its runs.
class ItemSearch : public CQAppSearch {
 public:
  explicit ItemSearch(CQLogicBase* logic) : logic_(logic) {}

  // The count tells a page that was searched for from one read back out of the stored results,
  // which otherwise look the same to the caller.
  CQObject* Execute() override {
    ++runs;
    return CQAppSearch::Execute();
  }
  // Returns 0 and leaves out unset for id 0 or a record that is gone. The key is read from the
  // record's "Key" property, so it must equal the key under which AddItem put the record into the
  // map.
  int GetKeyOfID(DWORD id, CQValue& out) override {
    if (id == 0) return 0;
    CQObject* record = logic_->GetObjectByID(GetTargetMap(), id);
    if (record == nullptr) return 0;
    out.SetLong(logic_->GetLongProperty(record, "Key", 0));
    return 1;
  }
  CQObject* GetTargetMap() override {
    // The map is opened again on each call instead of being kept, so no pointer from a finished
    // run is used.
    return logic_->OpenLinked(nullptr, "app", "Items", 0, -1, 0,
                              kLogicUnitSize);
  }

  int runs = 0;

 private:
  // Not owned; the logic must outlive the search.
  CQLogicBase* logic_;
};

class SearchTest : public AppLogicTest {
 protected:
  SearchTest() {
    // The searcher is logged in because the search record belongs to a user. Red ids are collected
    // in key order, so red_[i] is the item with key 2 * i, for example red_[3] has key 6. Ending
    // the run lets each test begin with stored items.
    uid_ = AddUser("Searcher", "s@mail.test");
    users().SetLoginUserID(uid_);
    for (int key = 0; key < kCount; ++key) {
      DWORD id = AddItem(key, key % 2 == 0 ? "red" : "blue");
      if (key % 2 == 0) red_.push_back(id);
    }
    system_.EndRun();
  }

  // The key is written twice, as the "Key" property and as the map key, and the two must agree for
  // paging to find an item's place. The map is created on the first call and reused later.
  DWORD AddItem(int key, const char* color) {
    CQObject* map = project().OpenLinked(nullptr, "app", "Items", 1, kMap, 1,
                                         kLogicUnitSize);
    CQObject* record = project().CreateObject(map, kRecord);
    project().SetStringProperty(record, "Color", color);
    project().SetLongProperty(record, "Key", key);
    CQValue value;
    value.SetLong(key);
    EXPECT_EQ(1, project().ToMap(map)->Add(value, record));
    return project().GetObjectID(record);
  }

  // A search for red items, three to a page.
  void AskRed(ItemSearch& search) {
    search.SetCondition("red", "Color", kSearchContains, 0);
    search.SetPageSize(3);
  }

  static std::vector<DWORD> Ids(CQAppSearch& search) {
    std::vector<DWORD> ids;
    CQDWordArray& array = search.GetResultIDs();
    for (int i = 0; i < array.GetCount(); ++i) ids.push_back(array.GetAt(i));
    return ids;
  }
  // from + count must not exceed the ten red items, since the range is not checked.
  std::vector<DWORD> Red(int from, int count) {
    return std::vector<DWORD>(red_.begin() + from, red_.begin() + from + count);
  }
  // The number of stored result pages.
  int StoredPages() {
    // A record without "Results" counts as zero pages.
    CQObject* record = project().GetSearchRecord(0);
    CQObject* results = project().GetLinked(record, "Results", -1);
    return results == nullptr ? 0 : project().ToList(results)->GetCount();
  }

  DWORD uid_;
  std::vector<DWORD> red_;
};

TEST_F(SearchTest, SerialZeroStartsANewSearchOnPageZero) {
  ItemSearch first(&project());
  AskRed(first);
  // Page 4 is asked for on purpose: with serial 0 the request is for a new search, so the page
  // number is set back to 0.
  first.SetPageNumber(4);
  EXPECT_EQ(1, project().ExecuteSearch(&first, uid_));
  EXPECT_EQ(1u, first.GetSerial());
  EXPECT_EQ(0, first.GetPageNumber());
  EXPECT_EQ(1, first.runs);
  // Page 0 holds keys 0, 2 and 4. The next id is the first item of the following page, key 6, and
  // a previous id of 0 means that there is no page before.
  EXPECT_EQ(Red(0, 3), Ids(first));
  EXPECT_EQ(0u, first.GetPrevID());
  EXPECT_EQ(red_[3], first.GetNextID());
  system_.EndRun();

  CQObject* record = project().GetSearchRecord(0);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(1u, project().GetDWordProperty(record, "SNo", 0));
  EXPECT_STREQ("red", project().GetStringProperty(record, "Text"));
  EXPECT_STREQ("Color", project().GetStringProperty(record, "Item"));
  EXPECT_EQ(kSearchContains, project().GetLongProperty(record, "Operator", 0));
  EXPECT_EQ(1, StoredPages());

  // Serial 0 again: the next serial, and the old pages are gone.
  ItemSearch second(&project());
  // The last argument, 1 here and 0 in AskRed, is what ends up in the record as "OR".
  second.SetCondition("blue", "Color", kSearchContains, 1);
  second.SetPageSize(2);
  EXPECT_EQ(1, project().ExecuteSearch(&second, uid_));
  EXPECT_EQ(2u, second.GetSerial());
  EXPECT_EQ(1, second.runs);
  // Still one page, so the page of the first search was dropped and not added to.
  EXPECT_EQ(1, StoredPages());
  EXPECT_EQ(1,
            project().GetLongProperty(project().GetSearchRecord(0), "OR", 0));
}

TEST_F(SearchTest, StoredPageComesBackWithoutRunning) {
  ItemSearch first(&project());
  AskRed(first);
  project().ExecuteSearch(&first, uid_);
  system_.EndRun();

  // A red item that a new run would show first.
  AddItem(-1, "red");
  system_.EndRun();

  // No condition is set on this object. The criteria text it has afterwards comes from the search
  // record.
  ItemSearch again(&project());
  again.SetSerial(first.GetSerial());
  again.SetPageNumber(0);
  EXPECT_EQ(1, project().ExecuteSearch(&again, uid_));
  EXPECT_EQ(0, again.runs);
  // The new item has key -1 and would lead a fresh result. Its absence, together with zero runs,
  // shows that the page is the stored one and may be older than the data.
  EXPECT_EQ(Red(0, 3), Ids(again));
  EXPECT_EQ(red_[3], again.GetNextID());
  EXPECT_STREQ("red", again.GetCriteriaText());
  EXPECT_EQ(1, StoredPages());
}

TEST_F(SearchTest, NextPageRunsWithTheStoredCriteriaOnce) {
  ItemSearch first(&project());
  AskRed(first);
  project().ExecuteSearch(&first, uid_);
  system_.EndRun();

  // The first pass has to run the search and store page 1; the second asks for the same page and
  // must get it from the store.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ItemSearch next(&project());
    next.SetSerial(first.GetSerial());
    next.SetPageNumber(1);
    // The head id tells the run where the page begins. Here it is red_[3], so the page holds keys
    // 6, 8 and 10, and the previous id is red_[2], key 4.
    next.SetHeadID(first.GetNextID());
    next.SetPageSize(3);
    EXPECT_EQ(1, project().ExecuteSearch(&next, uid_));
    EXPECT_EQ(attempt == 0 ? 1 : 0, next.runs) << attempt;
    EXPECT_EQ(Red(3, 3), Ids(next)) << attempt;
    EXPECT_EQ(red_[2], next.GetPrevID());
    EXPECT_EQ(1u, next.GetSerial());
    // The count is 2 after both passes: page 1 joins page 0, and the repeat does not store it
    // again.
    EXPECT_EQ(2, StoredPages());
    system_.EndRun();
  }
}

TEST_F(SearchTest, AForeignOrReplacedSerialStartsANewSearch) {
  ItemSearch first(&project());
  AskRed(first);
  project().ExecuteSearch(&first, uid_);

  struct Case {
    DWORD serial;
    DWORD uid;
  } cases[] = {{7, uid_}, {first.GetSerial() + 1, uid_ + 1}};
  DWORD want = first.GetSerial();
  for (const Case& c : cases) {
    ItemSearch search(&project());
    // The criteria are set here because a rejected serial leads to a new search, which cannot take
    // them from the record.
    AskRed(search);
    search.SetSerial(c.serial);
    search.SetPageNumber(2);
    project().ExecuteSearch(&search, c.uid);
    EXPECT_EQ(++want, search.GetSerial()) << c.serial;
    EXPECT_EQ(0, search.GetPageNumber());
    EXPECT_EQ(1, search.runs);
    EXPECT_EQ(1, StoredPages());
  }
}

TEST_F(SearchTest, WithoutALoginThereIsNoSearchRecord) {
  users().Logout();
  ItemSearch search(&project());
  AskRed(search);
  EXPECT_EQ(7, ErrorOf([&] { project().ExecuteSearch(&search, 0); }));
  // RunSearch alone stores nothing and needs nobody.
  project().RunSearch(&search);
  // The same first page as with a login, since finding the items does not depend on the search
  // record.
  EXPECT_EQ(Red(0, 3), Ids(search));
}

TEST_F(SearchTest, RestoreAndFindByStoredSerial) {
  ItemSearch first(&project());
  AskRed(first);
  first.SetReverse(1);
  project().ExecuteSearch(&first, uid_);
  system_.EndRun();

  ItemSearch restored(&project());
  restored.SetSerial(first.GetSerial());
  EXPECT_EQ(1, project().RestoreSearchArguments(&restored, uid_));
  EXPECT_STREQ("red", restored.GetCriteriaText());
  EXPECT_STREQ("Color", restored.GetItemName());
  EXPECT_EQ(1, restored.GetReverse());
  EXPECT_EQ(0, restored.runs);

  ItemSearch stale(&project());
  // One past the current serial matches nothing, so the call returns 0 and leaves the criteria
  // empty.
  stale.SetSerial(first.GetSerial() + 1);
  EXPECT_EQ(0, project().RestoreSearchArguments(&stale, uid_));
  EXPECT_STREQ("", stale.GetCriteriaText());

  // Just page 0 was stored. Page 1, serial 0 and another user's id each fail on their own, with
  // the other arguments left valid.
  EXPECT_TRUE(project().FindSearchResult(uid_, first.GetSerial(), 0, 0));
  EXPECT_FALSE(project().FindSearchResult(uid_, first.GetSerial(), 1, 0));
  EXPECT_FALSE(project().FindSearchResult(uid_, 0, 0, 0));
  EXPECT_FALSE(project().FindSearchResult(uid_ + 1, first.GetSerial(), 0, 0));
}

TEST_F(SearchTest, APageIsNotStoredWhereResultsCannotBeMade) {
  // The argument 1 creates the record, while the later call with 0 only fetches it. The run ends
  // in between so that the record is stored and then opened for reading.
  project().GetSearchRecord(1);
  system_.EndRun();
  // Read-only: the record has no "Results" and none can be made.
  CQObject* record = project().GetSearchRecord(0);
  ASSERT_NE(nullptr, record);
  ItemSearch search(&project());
  // Storing a page needs "Results", so the missing list raises 7 instead of the page being dropped
  // silently.
  EXPECT_EQ(7, ErrorOf([&] { project().SaveSearchPage(&search, record); }));
}

}  // namespace
}  // namespace applogic_test
