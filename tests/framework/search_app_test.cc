// Application searches over a stored map of 10,000 records: key ranges,
// keyword filters, pages forwards and backwards by their neighbour ids,
// and stored criteria that a later run restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/stored_record.h"
#include "framework/app_search.h"
#include "tests/framework/logic_support.h"

namespace {

using tovi_test::LogicSystem;
using tovi_test::ScratchDir;

constexpr int kRecord = 2;
constexpr int kMap = 12;  // a map that allows equal keys and owns records
constexpr int kCount = 10000;

// Key of record number i: three records share a key, and the map order
// runs against the creation order.
int KeyOf(int i) { return (kCount - 1 - i) / 3; }

// The search of the test application: the map "Items" of the database
// "app", keys from the records' "Key", the key range kept as extra
// criteria "MinKey" and "MaxKey".
class ItemSearch : public CQAppSearch {
 public:
  explicit ItemSearch(CQLogicBase* logic) : logic_(logic) {}

  void LoadArguments(CQObject* record) override {
    has_min_ = logic_->GetProperty(record, "MinKey") != nullptr;
    has_max_ = logic_->GetProperty(record, "MaxKey") != nullptr;
    min_ = logic_->GetLongProperty(record, "MinKey", 0);
    max_ = logic_->GetLongProperty(record, "MaxKey", 0);
  }
  void SaveArguments(CQObject* record) override {
    CQValue value;
    value.SetLong(min_);
    logic_->SetOrDeleteProperty(record, "MinKey", has_min_ ? &value : nullptr);
    value.SetLong(max_);
    logic_->SetOrDeleteProperty(record, "MaxKey", has_max_ ? &value : nullptr);
  }
  int GetKeyOfID(DWORD id, CQValue& out) override {
    if (id == 0) return 0;
    CQObject* record = logic_->GetObjectByID(Map(), id);
    if (record == nullptr) return 0;
    out.SetLong(logic_->GetLongProperty(record, "Key", 0));
    return 1;
  }
  int GetMinKey(CQValue& out) override {
    if (has_min_) out.SetLong(min_);
    return has_min_;
  }
  int GetMaxKey(CQValue& out) override {
    if (has_max_) out.SetLong(max_);
    return has_max_;
  }
  CQObject* GetTargetMap() override { return no_map_ ? nullptr : Map(); }

  void SetRange(int min, int max) {
    has_min_ = has_max_ = 1;
    min_ = min;
    max_ = max;
  }
  int no_map_ = 0;

 private:
  CQObject* Map() {
    return logic_->OpenLinked(nullptr, "app", "Items", 0, -1, 0,
                              kLogicUnitSize);
  }

  CQLogicBase* logic_;
  int has_min_ = 0, has_max_ = 0, min_ = 0, max_ = 0;
};

// One page as the product's logic reads it: the ids in order and the
// neighbours.
struct Page {
  std::vector<DWORD> ids;
  DWORD prev = 0, next = 0;
};

class SearchAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    LogicSystem system(dir_->path());
    CQLogicBase logic(&system);
    CQObject* map =
        logic.OpenLinked(nullptr, "app", "Items", 1, kMap, 1, kLogicUnitSize);
    ASSERT_NE(map, nullptr);
    entries_ = new std::vector<Entry>;
    for (int i = 0; i < kCount; ++i) {
      CQObject* record = logic.CreateObject(map, kRecord);
      char name[32];
      snprintf(name, sizeof(name), "item %05d", i);
      logic.SetStringProperty(record, "Name", name);
      logic.SetLongProperty(record, "Key", KeyOf(i));
      CQValue key;
      key.SetLong(KeyOf(i));
      ASSERT_EQ(logic.ToMap(map)->Add(key, record), 1);
      entries_->push_back({KeyOf(i), logic.GetObjectID(record), name});
    }
    system.EndRun();
    std::sort(entries_->begin(), entries_->end());
  }
  static void TearDownTestSuite() {
    delete entries_;
    delete dir_;
  }

  SearchAppTest() : system_(dir_->path()), logic_(&system_), search_(&logic_) {}

  // Runs the search's page the way a list page does.
  Page Run(CQAppSearch& search) {
    Page page;
    CQObject* view = search.Execute();
    if (view == nullptr) return page;
    CQIFIterator* it = logic_.GetIterator(view);
    for (CQObject* o = it->GetNext(); o != nullptr; o = it->GetNext()) {
      page.ids.push_back(logic_.GetObjectID(o));
    }
    page.prev = logic_.ToDBSubSet(view)->GetPrevPageID();
    page.next = logic_.ToDBSubSet(view)->GetNextPageID();
    return page;
  }

  // The ids of the entries with `accept`, in map order.
  template <typename F>
  static std::vector<DWORD> Expected(F accept) {
    std::vector<DWORD> ids;
    for (const Entry& e : *entries_) {
      if (accept(e)) ids.push_back(e.id);
    }
    return ids;
  }

  struct Entry {
    int key;
    DWORD id;
    std::string name;
    bool operator<(const Entry& o) const {
      return std::make_pair(key, id) < std::make_pair(o.key, o.id);
    }
  };

  static ScratchDir* dir_;
  static std::vector<Entry>* entries_;
  LogicSystem system_;
  CQLogicBase logic_;
  ItemSearch search_;
};

ScratchDir* SearchAppTest::dir_ = nullptr;
std::vector<SearchAppTest::Entry>* SearchAppTest::entries_ = nullptr;

TEST_F(SearchAppTest, ConstructedEmpty) {
  EXPECT_EQ(search_.GetPageSize(), -1);
  EXPECT_EQ(search_.GetPageNumber(), -1);
  EXPECT_EQ(search_.GetSerial(), 0u);
  EXPECT_EQ(search_.GetNormalize(), 1);
  EXPECT_EQ(search_.GetMatchAny(), 0);
  EXPECT_EQ(search_.GetOption(), -1);
  search_.SetCondition("7  \x81\x40 3", "Name", kSearchContains, 1);
  EXPECT_STREQ(search_.GetCriteriaText(), "7  \x81\x40 3");
  EXPECT_STREQ(search_.GetItemName(), "Name");
  EXPECT_EQ(search_.GetOperator(), kSearchContains);
  EXPECT_EQ(search_.GetMatchAny(), 1);
  EXPECT_EQ(search_.GetConditions().GetCount(), 2);
}

TEST_F(SearchAppTest, NoMapGivesNoPage) {
  search_.no_map_ = 1;
  EXPECT_EQ(search_.Execute(), nullptr);
  CQAppSearch plain;
  EXPECT_EQ(plain.Execute(), nullptr);
  // A target that is a record, not a stored map.
  class RecordTarget : public CQAppSearch {
   public:
    explicit RecordTarget(CQObject* record) : record_(record) {}
    CQObject* GetTargetMap() override { return record_; }
    CQObject* record_;
  } record_target(logic_.OpenDatabase(nullptr, "app", 0, 0, kLogicUnitSize));
  EXPECT_EQ(record_target.Execute(), nullptr);
}

TEST_F(SearchAppTest, PagesForwardsThenBackwardsOverEveryEntry) {
  search_.SetPageSize(100);
  std::vector<Page> pages;
  std::vector<DWORD> seen;
  for (;;) {
    Page page = Run(search_);
    ASSERT_FALSE(page.ids.empty());
    ASSERT_LE(page.ids.size(), 100u);
    seen.insert(seen.end(), page.ids.begin(), page.ids.end());
    pages.push_back(page);
    if (page.next == 0) break;
    search_.SetHeadID(page.next);
    ASSERT_LT(pages.size(), 200u);
  }
  EXPECT_EQ(seen, Expected([](const Entry&) { return true; }));
  EXPECT_EQ(pages.size(), 100u);
  EXPECT_EQ(pages.front().prev, 0u);
  // Every page's neighbours are the entries just outside it.
  for (size_t p = 1; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p].prev, pages[p - 1].ids.back()) << p;
    EXPECT_EQ(pages[p - 1].next, pages[p].ids.front()) << p;
  }

  // Backwards from the last page: each page ends at the previous id, and
  // the pages come back exactly; a tail id wins over a head id.
  search_.SetHeadID(pages.back().ids.front());
  for (size_t p = pages.size() - 1; p > 0; --p) {
    search_.SetTailID(pages[p].prev);
    Page page = Run(search_);
    ASSERT_EQ(page.ids, pages[p - 1].ids) << p;
    EXPECT_EQ(page.next, pages[p].ids.front()) << p;
  }
}

TEST_F(SearchAppTest, KeyRangeFilterAndReverse) {
  // Keys 1000 to 1010 (33 entries), names holding a 7, newest key first.
  search_.SetRange(1000, 1010);
  search_.SetCondition("7", "Name", kSearchContains, 0);
  search_.SetReverse(1);
  search_.SetPageSize(5);
  std::vector<DWORD> want = Expected([](const Entry& e) {
    return e.key >= 1000 && e.key <= 1010 &&
           e.name.find('7') != std::string::npos;
  });
  std::reverse(want.begin(), want.end());
  ASSERT_GT(want.size(), 5u);

  std::vector<DWORD> seen;
  Page page;
  do {
    page = Run(search_);
    seen.insert(seen.end(), page.ids.begin(), page.ids.end());
    search_.SetHeadID(page.next);
  } while (page.next != 0);
  EXPECT_EQ(seen, want);

  // Head and tail 0: the first page of the range, from its start.
  search_.SetHeadID(0);
  Page first = Run(search_);
  EXPECT_EQ(first.ids, std::vector<DWORD>(want.begin(), want.begin() + 5));
  EXPECT_EQ(first.prev, 0u);
  EXPECT_EQ(first.next, want[5]);
}

TEST_F(SearchAppTest, StoredCriteriaCarryThePagingIntoTheNextRun) {
  std::vector<DWORD> want = Expected([](const Entry& e) {
    return e.key >= 200 && e.key <= 900 &&
           e.name.find('3') != std::string::npos;
  });
  DWORD next = 0;
  {
    // First run: the criteria are stored with the page's neighbours, as
    // the product logic does in the user's personal database.
    LogicSystem system(dir_->path());
    CQLogicBase logic(&system);
    ItemSearch search(&logic);
    search.SetSerial(1);
    search.SetCondition("3", "Name", kSearchContains, 0);
    search.SetRange(200, 900);
    search.SetPageSize(50);
    search.SetPageNumber(0);
    CQObject* stored = logic.OpenLinked(nullptr, "personal", "Search", 1,
                                        kRecord, 1, kLogicUnitSize);
    logic.SetDWordProperty(stored, "SNo", search.GetSerial());
    logic.SetStringProperty(stored, "Text", search.GetCriteriaText());
    logic.SetStringProperty(stored, "Item", search.GetItemName());
    logic.SetLongProperty(stored, "Operator", search.GetOperator());
    logic.SetLongProperty(stored, "OR", search.GetMatchAny());
    logic.SetLongProperty(stored, "Rev", search.GetReverse());
    search.SaveArguments(stored);
    CQObject* view = search.Execute();
    ASSERT_NE(view, nullptr);
    next = logic.ToDBSubSet(view)->GetNextPageID();
    logic.SetDWordProperty(stored, "NextID", next);
    EXPECT_EQ(logic.ToList(view)->GetCount(), 50);
    system.EndRun();
  }
  ASSERT_EQ(next, want[50]);

  // Second run, a new process in effect: the criteria come back from the
  // record and the page goes on where the first one stopped.
  ItemSearch search(&logic_);
  CQObject* stored = logic_.OpenLinked(nullptr, "personal", "Search", 0, -1, 0,
                                       kLogicUnitSize);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(logic_.GetDWordProperty(stored, "SNo", 0), 1u);
  search.SetCondition(logic_.GetStringProperty(stored, "Text"),
                      logic_.GetStringProperty(stored, "Item"),
                      logic_.GetLongProperty(stored, "Operator", 0),
                      logic_.GetLongProperty(stored, "OR", 0));
  search.SetReverse(logic_.GetLongProperty(stored, "Rev", 0));
  search.LoadArguments(stored);
  search.SetPageSize(50);
  search.SetHeadID(logic_.GetDWordProperty(stored, "NextID", 0));
  Page second = Run(search);
  EXPECT_EQ(second.ids,
            std::vector<DWORD>(want.begin() + 50, want.begin() + 100));
  EXPECT_EQ(second.prev, want[49]);
}

}  // namespace
