// Model-based random runs of every stored tree kind against std::map and
// std::multimap: unique and multi-key maps, owning and relation, tables and
// indexes. Each run commits and reopens the database every 1,000
// operations and then checks the whole tree read back from the files:
// node sizes, separators, stored parent ids, count, the entries against the
// model, and (relation maps) the back references in the records both ways.
//
// TOVI_BTREE_OPS sets the number of operations per kind (default 200,000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/btree_map.h"
#include "db/btree_table.h"
#include "db/btree_typed.h"
#include "tests/db/btree_check.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::BackReferences;
using btree_test::CheckBTree;
using btree_test::IdOf;
using btree_test::Store;

typedef std::vector<std::pair<int, long>> Entries;

int OperationCount() {
  const char* text = getenv("TOVI_BTREE_OPS");
  return text != nullptr ? atoi(text) : 200000;
}

// Key range and insert share drift in phases, so that every tree grows to
// three levels and shrinks to a single leaf again.
struct Phase {
  int keys;
  int insert_percent;
};

Phase PhaseOf(int op) {
  static const Phase phases[] = {
      {8000, 85}, {8000, 10}, {300, 35}, {3000, 65}, {3000, 5}};
  return phases[(op / 8000) % 5];
}

// One tree kind: the tree under root link "T", its key type and its model.
class ModelRun {
 public:
  explicit ModelRun(DWORD class_code) : class_code_(class_code), rng_(146) {}
  virtual ~ModelRun() {}

  void Run() {
    store_.NewLinked("T", class_code_);
    Setup();
    const int ops = OperationCount();
    for (op_ = 0; op_ < ops; ++op_) {
      Step(PhaseOf(op_));
      if (::testing::Test::HasFatalFailure()) return;
      if (op_ % 1000 == 999 || op_ == ops - 1) {
        store_.Reopen();
        Verify();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }

 protected:
  virtual void Setup() {}
  virtual void Step(const Phase& phase) = 0;
  // The model's entries, in tree order.
  virtual Entries Expected() = 0;
  virtual long PayloadOf(CQBTreeItem* item) {
    return item->GetIFDBObject()->GetID();
  }
  virtual CQValue Key(int k) {
    CQValue value;
    value.SetLong(k);
    return value;
  }
  virtual int KeyNumber(const CQValue& key) { return key.GetLong(); }
  // Further checks after the tree check.
  virtual void VerifyMore() {}

  CQBTree* Tree() { return dynamic_cast<CQBTree*>(store_.Linked("T")); }
  // For removals and key changes: mostly a key the model holds (the first
  // at or after `key`), sometimes `key` itself, held or not.
  template <typename Model>
  int PresentBiased(const Model& model, int key, bool biased) {
    if (!biased || model.empty() || Random(10) < 3) return key;
    auto it = model.lower_bound(key);
    return it != model.end() ? it->first : model.begin()->first;
  }
  // Multi-key kinds insert less often: their removals always hit.
  bool Inserts(const Phase& phase) {
    return Random(100) < phase.insert_percent * 3 / 4;
  }
  CQIFDBMap* Map() { return store_.Linked("T")->GetIFDBMap(); }
  int Random(int n) { return static_cast<int>(rng_() % n); }
  int RandomKey(const Phase& phase) { return Random(phase.keys); }

  void Verify() {
    CQBTree* tree = Tree();
    ASSERT_NE(tree, nullptr);
    Entries entries;
    std::string fault = CheckBTree(tree, [&](CQBTreeItem* item) {
      entries.emplace_back(KeyNumber(*item->GetKey()), PayloadOf(item));
    });
    ASSERT_EQ(fault, "") << "op " << op_;
    ASSERT_EQ(entries, Expected()) << "op " << op_;
    VerifyMore();
  }

  Store store_;
  DWORD class_code_;
  std::mt19937 rng_;
  int op_ = 0;
};

// ---------------------------------------------------------------------------
// Unique maps: std::map key -> record id. Owning or relation.

class UniqueMapRun : public ModelRun {
 public:
  UniqueMapRun(DWORD class_code, bool relation)
      : ModelRun(class_code), relation_(relation) {}

 protected:
  CQValue Key(int k) override {
    CQValue value;
    if (relation_) {
      value.SetDWord(static_cast<DWORD>(k));
      return value;
    }
    char text[16];
    snprintf(text, sizeof(text), "k%05d", k);
    value.SetString(text);
    return value;
  }
  int KeyNumber(const CQValue& key) override {
    return relation_ ? key.GetLong() : atoi(key.GetString() + 1);
  }

  void Setup() override {
    if (!relation_) return;
    for (int i = 0; i < 200; ++i)
      pool_.push_back(IdOf(store_.db()->NewObject(2)));
  }

  DWORD NewRecord() {
    if (relation_) return pool_[Random(static_cast<int>(pool_.size()))];
    return IdOf(store_.db()->NewObject(2));
  }

  void Step(const Phase& phase) override {
    CQIFDBMap* map = Map();
    int roll = Random(100);
    int rest = Random(10);
    int key =
        PresentBiased(model_, RandomKey(phase), roll >= phase.insert_percent);
    auto it = model_.find(key);
    bool present = it != model_.end();
    if (roll < phase.insert_percent) {
      if (present) {
        // A taken key is refused and nothing changes.
        ASSERT_EQ(map->Add(Key(key), store_.db()->GetRootObject()), 0);
        return;
      }
      DWORD id = NewRecord();
      ASSERT_EQ(map->Add(Key(key), store_.db()->GetObject(id)), 1);
      model_[key] = id;
    } else if (rest < 4) {
      ASSERT_EQ(map->Delete(Key(key)), present ? 1 : 0) << "op " << op_;
      if (!present) return;
      // An owning map deletes the record; a relation map keeps it.
      EXPECT_EQ(store_.db()->GetObject(it->second) != nullptr, relation_);
      model_.erase(it);
    } else if (rest < 6) {
      CQObject* record = map->Remove(Key(key));
      ASSERT_EQ(IdOf(record), present ? it->second : 0) << "op " << op_;
      if (!present) return;
      if (!relation_) store_.db()->DeleteObject(it->second);
      model_.erase(it);
    } else if (rest < 9) {
      int to = std::max(0, key + Random(9) - 4);
      bool taken = to != key && model_.count(to) == 1;
      int expected = present && !taken;
      ASSERT_EQ(map->ChangeKey(Key(key), Key(to)), expected) << "op " << op_;
      if (expected) {
        DWORD id = it->second;
        model_.erase(it);
        model_[to] = id;
      }
    } else {
      ASSERT_EQ(IdOf(map->Find(Key(key))), present ? it->second : 0)
          << "op " << op_;
    }
  }

  Entries Expected() override {
    Entries entries;
    for (const auto& entry : model_)
      entries.emplace_back(entry.first, entry.second);
    if (!relation_) {
      // String keys order as text: "k00010" after "k00009" as numbers do.
      std::sort(entries.begin(), entries.end());
    }
    return entries;
  }

  void VerifyMore() override {
    if (relation_) VerifyBackReferences(store_, pool_, model_);
  }

 public:
  // Every pool record holds exactly the (key, map) pairs of the entries
  // that refer to it.
  template <typename Model>
  void VerifyBackReferences(Store& store, const std::vector<DWORD>& pool,
                            const Model& model) {
    DWORD map_id = IdOf(store.Linked("T"));
    std::map<DWORD, std::vector<int>> expected;
    for (const auto& entry : model)
      expected[entry.second].push_back(entry.first);
    for (DWORD id : pool) {
      CQObject* record = store.db()->GetObject(id);
      ASSERT_NE(record, nullptr) << id;
      std::vector<int> keys;
      for (const auto& ref : BackReferences(record)) {
        if (ref.first == map_id) keys.push_back(KeyNumber(ref.second));
      }
      std::vector<int> want = expected[id];
      std::sort(keys.begin(), keys.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(keys, want) << "record " << id << " op " << op_;
    }
  }

 protected:
  bool relation_;
  std::map<int, DWORD> model_;
  std::vector<DWORD> pool_;
};

// ---------------------------------------------------------------------------
// Multi-key maps: std::multimap key -> record id. Owning or relation.

class MultiMapRun : public UniqueMapRun {
 public:
  using UniqueMapRun::UniqueMapRun;

 protected:
  CQValue Key(int k) override {
    CQValue value;
    if (relation_) {
      CQDate date;
      date.year = 2000 + k / 300;
      date.month = 1 + (k / 25) % 12;
      date.day = 1 + k % 25;
      value.SetDate(date);
    } else {
      value.SetLong(k - 50);
    }
    return value;
  }
  int KeyNumber(const CQValue& key) override {
    if (!relation_) return key.GetLong() + 50;
    const CQDate* date = key.GetDate();
    return (date->year - 2000) * 300 + ((date->month - 1) * 25) +
           (date->day - 1);
  }

  // Keys that stay few, so equal keys span several leaves.
  int FewKeys(const Phase& phase) { return Random(phase.keys / 40 + 30); }

  // An entry of the model at or after `key`, or end.
  std::multimap<int, DWORD>::iterator Pick(int key) {
    auto it = model_.lower_bound(key);
    if (it == model_.end()) it = model_.begin();
    for (int steps = Random(3); steps > 0 && it != model_.end(); --steps) {
      auto next = std::next(it);
      if (next == model_.end() || next->first != it->first) break;
      it = next;
    }
    return it;
  }

  bool Holds(int key, DWORD id) {
    auto range = model_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == id) return true;
    }
    return false;
  }

  DWORD Lowest(int key) {
    auto range = model_.equal_range(key);
    DWORD lowest = 0;
    for (auto it = range.first; it != range.second; ++it) {
      if (lowest == 0 || it->second < lowest) lowest = it->second;
    }
    return lowest;
  }

  void Step(const Phase& phase) override {
    CQIFDBMap* map = Map();
    int key = FewKeys(phase);
    int rest = Random(10);
    if (Inserts(phase) || model_.empty()) {
      DWORD id = NewRecord();
      // A relation record is registered once per (key, map): the same pair
      // is not added twice.
      if (relation_ && Holds(key, id)) return;
      ASSERT_EQ(map->Add(Key(key), store_.db()->GetObject(id)), 1);
      model_.emplace(key, id);
      return;
    }
    auto it = Pick(key);
    int at = it->first;
    DWORD id = it->second;
    if (rest < 3) {
      ASSERT_EQ(map->DeleteEntry(Key(at), id), 1) << "op " << op_;
      EXPECT_EQ(store_.db()->GetObject(id) != nullptr, relation_);
      model_.erase(it);
    } else if (rest < 5) {
      // By key alone: the entry with the lowest id goes.
      DWORD lowest = Lowest(at);
      ASSERT_EQ(IdOf(map->RemoveEntry(Key(at), 0)), lowest) << "op " << op_;
      for (auto low = model_.lower_bound(at); low->first == at; ++low) {
        if (low->second == lowest) {
          model_.erase(low);
          break;
        }
      }
      if (!relation_) store_.db()->DeleteObject(lowest);
    } else if (rest < 8) {
      int to = FewKeys(phase);
      if (relation_ && to != at && Holds(to, id)) return;
      ASSERT_EQ(map->ChangeEntryKey(Key(at), Key(to), id), 1) << "op " << op_;
      model_.erase(it);
      model_.emplace(to, id);
    } else {
      // Find: a view of the key's records in ascending id order.
      CQObject* view = map->Find(Key(key));
      std::vector<DWORD> want;
      auto range = model_.equal_range(key);
      for (auto e = range.first; e != range.second; ++e)
        want.push_back(e->second);
      std::sort(want.begin(), want.end());
      // The view's entries by record id (loading every record would only
      // measure the disk).
      std::vector<DWORD> got;
      if (view != nullptr) {
        CQPtrList<CQBTreeItem>& page =
            dynamic_cast<CQBTreeSubSet*>(view)->GetPage();
        for (CQPosition pos = page.GetHeadPosition(); pos != nullptr;) {
          got.push_back(page.GetNext(pos)->GetIFDBObject()->GetID());
        }
        ASSERT_EQ(view->GetIFDBList()->GetCount(),
                  static_cast<int>(got.size()));
      }
      ASSERT_EQ(got, want) << "op " << op_;
      ASSERT_EQ(IdOf(map->FindEntry(Key(key), 0)), Lowest(key));
    }
  }

  Entries Expected() override {
    Entries entries;
    for (const auto& entry : model_)
      entries.emplace_back(entry.first, entry.second);
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  void VerifyMore() override {
    if (relation_) VerifyBackReferences(store_, pool_, model_);
  }

  std::multimap<int, DWORD> model_;
};

// ---------------------------------------------------------------------------
// Table: std::map DWORD key -> long value.

class TableRun : public ModelRun {
 public:
  TableRun() : ModelRun(95) {}

 protected:
  CQValue Key(int k) override {
    CQValue value;
    value.SetDWord(static_cast<DWORD>(k) * 2654435761u);
    return value;
  }
  int KeyNumber(const CQValue& key) override {
    return static_cast<int>(key.GetDWord() * 244002641u);  // inverse
  }
  long PayloadOf(CQBTreeItem* item) override {
    return item->GetIFValue()->GetValue()->GetLong();
  }

  void Step(const Phase& phase) override {
    CQIFTable* table = store_.Linked("T")->GetIFTable();
    int roll = Random(100);
    int rest = Random(10);
    int key =
        PresentBiased(model_, RandomKey(phase), roll >= phase.insert_percent);
    auto it = model_.find(key);
    bool present = it != model_.end();
    if (roll < phase.insert_percent) {
      int value = Random(1000000) - 500000;
      ASSERT_EQ(table->SetAt(Key(key), btree_test::Long(value)), 1);
      model_[key] = value;
    } else if (rest < 6) {
      ASSERT_EQ(table->Remove(Key(key)), present ? 1 : 0) << "op " << op_;
      model_.erase(key);
    } else if (rest < 8) {
      int to = std::max(0, key + Random(9) - 4);
      ASSERT_EQ(table->ChangeKey(Key(key), Key(to)), present ? 1 : 0);
      if (present) {
        long value = it->second;
        model_.erase(it);
        model_[to] = value;
      }
    } else {
      CQValue* value = table->Find(Key(key));
      ASSERT_EQ(value != nullptr, present) << "op " << op_;
      if (present) {
        ASSERT_EQ(value->GetLong(), it->second);
      }
    }
  }

  Entries Expected() override {
    Entries entries;
    for (const auto& entry : model_) {
      entries.emplace_back(entry.first, entry.second);
    }
    // Tree order is the order of the stored DWORD keys.
    std::sort(entries.begin(), entries.end(),
              [this](const auto& a, const auto& b) {
                return Key(a.first).GetDWord() < Key(b.first).GetDWord();
              });
    return entries;
  }

  std::map<int, long> model_;
};

// ---------------------------------------------------------------------------
// Index: std::multimap long key -> DWORD value, each pair once.

class IndexRun : public ModelRun {
 public:
  IndexRun() : ModelRun(36) {}

 protected:
  long PayloadOf(CQBTreeItem* item) override {
    return static_cast<long>(item->GetIFValue()->GetValue()->GetDWord());
  }

  bool Holds(int key, long value) {
    auto range = model_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == value) return true;
    }
    return false;
  }

  void Step(const Phase& phase) override {
    CQIFIndex* index = store_.Linked("T")->GetIFIndex();
    int key = Random(phase.keys / 40 + 30);
    long value = Random(phase.keys * 4);
    int rest = Random(10);
    bool held = Holds(key, value);
    if (Inserts(phase) || model_.empty()) {
      ASSERT_EQ(index->Add(btree_test::Long(key), btree_test::DWord(value)),
                held ? 0 : 1);
      if (!held) model_.emplace(key, value);
      return;
    }
    auto it = model_.lower_bound(key);
    if (it == model_.end()) it = model_.begin();
    int at = it->first;
    long stored = it->second;
    if (rest < 5) {
      ASSERT_EQ(index->Remove(btree_test::Long(at), btree_test::DWord(stored)),
                1);
      model_.erase(it);
    } else if (rest < 7) {
      if (Holds(key, stored)) return;
      ASSERT_EQ(index->ChangeKey(btree_test::Long(at), btree_test::Long(key),
                                 btree_test::DWord(stored)),
                1);
      model_.erase(it);
      model_.emplace(key, stored);
    } else {
      ASSERT_EQ(
          index->Contains(btree_test::Long(key), btree_test::DWord(value)),
          held ? 1 : 0);
      CQObject* view = index->Find(btree_test::Long(key));
      std::vector<long> got;
      if (view != nullptr) {
        CQIFValues* values = view->GetIFValues();
        for (int i = 0; i < values->GetCount(); ++i) {
          got.push_back(values->GetAt(i)->GetDWord());
        }
      }
      std::vector<long> want;
      auto range = model_.equal_range(key);
      for (auto e = range.first; e != range.second; ++e)
        want.push_back(e->second);
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got, want) << "op " << op_;
    }
  }

  Entries Expected() override {
    Entries entries(model_.begin(), model_.end());
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  std::multimap<int, long> model_;
};

TEST(BTreeModelTest, UniqueOwningStringMap) { UniqueMapRun(42, false).Run(); }

TEST(BTreeModelTest, UniqueRelationDWORDMap) { UniqueMapRun(94, true).Run(); }

TEST(BTreeModelTest, MultiKeyOwningLongMap) { MultiMapRun(31, false).Run(); }

TEST(BTreeModelTest, MultiKeyRelationDateMap) { MultiMapRun(53, true).Run(); }

TEST(BTreeModelTest, DWORDTable) { TableRun().Run(); }

TEST(BTreeModelTest, LongIndex) { IndexRun().Run(); }

}  // namespace
