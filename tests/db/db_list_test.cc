/*
 * Exercises stored lists and stored value arrays: the order of entries, what becomes of members on
 * removal, cursors, and how a serialized body is written, read back or refused. Removing an entry
 * from a plain list deletes the member object, while a relation list only unhooks it and takes its
 * own id off the member. The tests build collections under the root object and commit before the
 * calls that must leave no update pending. Two of them close the database and compare what InChild
 * reads from a fresh open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/stored_list.h"
#include "db/stored_value_array.h"
#include "tests/db/db_test_util.h"

namespace {

using dbtest::DBTest;
using dbtest::InChild;

class DBListTest : public DBTest {
 protected:
  // The base SetUp runs first, ahead of the Open call. root_ is borrowed from db_, so a test that
  // resets db_ must not use root_ afterwards.
  void SetUp() override {
    DBTest::SetUp();
    db_ = Open(kDBWrite);
    root_ = Record(db_->GetRootObject());
  }

  // A list of `class_code` linked under `name`, holding `count` new records
  // whose value "n" is 0, 1, 2 ...
  CQDBList* MakeList(const char* name, DWORD class_code, int count) {
    // `class_code` has to name a list class. For another class the cast below gives null, and the
    // first AddTail would go through it.
    CQObject* object = root_->GetOrCreateObject(name, class_code);
    CQDBList* list = dynamic_cast<CQDBList*>(object);
    for (int i = 0; i < count; ++i) {
      // The member must already be registered with db_ when it is added, since AddTail answers 0
      // for an unregistered object.
      CQDBStdObject* member = NewRecord(*db_);
      member->SetValue("n", Long(i));
      EXPECT_EQ(list->AddTail(member), 1);
    }
    return list;
  }
  // The "n" values of the members, in list order.
  static std::vector<int> Order(CQIFList* list) {
    // A member that reads as null becomes -1, which keeps its position in the result. The values
    // start at 0, so -1 cannot be mistaken for a real member.
    std::vector<int> order;
    for (int i = 0; i < list->GetCount(); ++i) {
      CQObject* member = list->GetAt(i);
      order.push_back(member ? Record(member)->GetValue("n")->GetLong() : -1);
    }
    return order;
  }
  // Commits, so that every pending change is written and ended.
  void Settle() { ASSERT_EQ(db_->Commit(), 1); }
  // True while the object has an update item, that is, a change not yet committed. It tells a call
  // that altered nothing from one that did, but only after Settle has ended the earlier changes.
  static int Pending(CQObject* object) {
    return object->GetIFDBData()->GetUpdateItem() != nullptr;
  }

  std::unique_ptr<CQDatabase> db_;
  CQDBStdObject* root_ = nullptr;
};

TEST_F(DBListTest, EmptyListBodyIsACountOfZero) {
  CQDBList list(db_.get());
  // Filled with nines so that the zeros compared below can only come from WriteBody.
  BYTE body[4] = {9, 9, 9, 9};
  ASSERT_EQ(list.GetSerialSize(), 4u);
  EXPECT_EQ(list.WriteBody(body), 4u);
  EXPECT_EQ(memcmp(body, "\0\0\0\0", 4), 0);
}

// On empty collections the two kinds answer differently, 1 for the list and 0 for the value array,
// yet neither may register an update.
TEST_F(DBListTest, RemoveAllOnEmptyCollections) {
  CQDBList* list = MakeList("l", kDBListClassCode, 0);
  CQObject* values = root_->GetOrCreateObject("v", kDBValuesClassCode);
  Settle();
  EXPECT_EQ(list->RemoveAll(), 1);
  EXPECT_EQ(values->GetIFValues()->RemoveAll(), 0);
  EXPECT_FALSE(Pending(list));
  EXPECT_FALSE(Pending(values));
}

TEST_F(DBListTest, RemovingAMemberOfAPlainListDeletesIt) {
  CQDBList* list = MakeList("l", kDBListClassCode, 2);
  DWORD first = IdOf(list->GetAt(0));
  EXPECT_EQ(list->RemoveAt(0), 1);
  EXPECT_EQ(db_->GetObject(first), nullptr);
  EXPECT_EQ(Order(list), (std::vector<int>{1}));
  EXPECT_EQ(list->RemoveAt(5), 0);
}

TEST_F(DBListTest, RemovingAMemberOfARelationListOnlyUnhooksIt) {
  CQDBList* list = MakeList("r", kDBRelationListClassCode, 2);
  CQDBStdObject* first = Record(list->GetAt(0));
  // Answers 0 because AddTail already recorded the list's id on the member. The same 0 from
  // RemoveRelationListID further down means that the id is gone.
  DWORD first_id = IdOf(first);
  // The member knows the list it is in.
  EXPECT_EQ(first->AddRelationListID(IdOf(list)), 0);
  EXPECT_EQ(list->RemoveAt(0), 1);
  EXPECT_EQ(db_->GetObject(first_id), first);
  EXPECT_EQ(first->RemoveRelationListID(IdOf(list)), 0);
  // Detach hands the member back and unhooks it as well.
  CQObject* second = list->Detach(IdOf(list->GetAt(0)));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Record(second)->RemoveRelationListID(IdOf(list)), 0);
  EXPECT_TRUE(list->IsEmpty());
}

TEST_F(DBListTest, Moves) {
  CQDBList* list = MakeList("l", kDBListClassCode, 4);
  DWORD id[4];
  for (int i = 0; i < 4; ++i) id[i] = IdOf(list->GetAt(i));
  Settle();
  // Moving the first entry up, the last one down or an unknown id answers 0 and leaves the list
  // unchanged. MoveToHead below differs: it answers 1 and registers an update even for the entry
  // that is already first.
  EXPECT_EQ(list->MoveUp(id[0]), 0);
  EXPECT_EQ(list->MoveDown(id[3]), 0);
  EXPECT_EQ(list->MoveUp(999), 0);
  EXPECT_FALSE(Pending(list));
  EXPECT_EQ(list->MoveToHead(id[0]), 1);
  EXPECT_TRUE(Pending(list));
  EXPECT_EQ(list->MoveUp(id[2]), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(list->MoveDown(id[0]), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{2, 0, 1, 3}));
  EXPECT_EQ(list->MoveToTail(id[2]), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 1, 3, 2}));
  EXPECT_EQ(list->MoveToHead(id[3]), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(list->MoveToTail(999), 0);
}

TEST_F(DBListTest, SameIdTwice) {
  CQDBList* list = MakeList("r", kDBRelationListClassCode, 2);
  CQObject* a = list->GetAt(0);
  ASSERT_EQ(list->AddTail(a), 1);  // a, b, a
  EXPECT_EQ(list->FindIndex(IdOf(a)), 0);
  // MoveUp takes the later one, Remove the earlier one.
  EXPECT_EQ(list->MoveUp(IdOf(a)), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(list->Remove(IdOf(a)), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 1}));
}

TEST_F(DBListTest, Insertions) {
  CQDBList* list = MakeList("l", kDBListClassCode, 3);
  CQDBStdObject* extra = NewRecord(*db_);
  extra->SetValue("n", Long(9));
  // An index past the end appends: 5 in a list of three puts the new member at index 3.
  EXPECT_EQ(list->InsertAt(5, extra), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{0, 1, 2, 9}));
  CQDBStdObject* front = NewRecord(*db_);
  front->SetValue("n", Long(7));
  EXPECT_EQ(list->InsertAt(1, front), 1);
  // `extra` is now listed twice, at both ends, so GetFirst and GetLast must give the same id.
  EXPECT_EQ(list->AddHead(extra), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{9, 0, 7, 1, 2, 9}));
  EXPECT_EQ(IdOf(list->GetFirst()), IdOf(extra));
  EXPECT_EQ(IdOf(list->GetLast()), IdOf(extra));
  EXPECT_EQ(list->GetAt(-1), nullptr);
  EXPECT_EQ(list->GetAt(6), nullptr);

  // Only registered stored objects of this database become entries.
  CQDBStdObject unregistered(db_.get());
  CQValues plain;
  auto other = Open(kDBWrite, "other");
  // The insertions above left an update pending. Without this commit the last check could not show
  // that the refused calls add none.
  Settle();
  EXPECT_EQ(list->AddTail(&unregistered), 0);
  EXPECT_EQ(list->AddTail(&plain), 0);
  EXPECT_EQ(list->AddTail(other->GetRootObject()), 0);
  EXPECT_EQ(list->AddTail(nullptr), 0);
  EXPECT_EQ(list->GetCount(), 6);
  EXPECT_FALSE(Pending(list));
}

TEST_F(DBListTest, CursorsWalkBothWaysAndSurviveRemovals) {
  CQDBList* list = MakeList("l", kDBListClassCode, 3);
  CQIFIterator* cursor = list->CreateIterator();
  std::vector<int> seen;
  // A new cursor already stands on the first entry, so no MoveFirst is needed. Running off the end
  // leaves it without a place until MoveLast sets one.
  while (CQObject* member = cursor->GetNext()) {
    seen.push_back(Record(member)->GetValue("n")->GetLong());
  }
  cursor->MoveLast();
  while (CQObject* member = cursor->GetPrev()) {
    seen.push_back(Record(member)->GetValue("n")->GetLong());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2, 1, 0}));
  // A cursor standing on a removed entry loses its place instead of
  // reading a freed one.
  cursor->MoveFirst();
  // Both cursors stand on the head when it is removed, so both must lose their place, not just the
  // one used before.
  CQIFIterator* other = list->CreateIterator();
  EXPECT_EQ(list->RemoveHead(), 1);
  EXPECT_EQ(cursor->GetNext(), nullptr);
  EXPECT_EQ(other->GetNext(), nullptr);
  cursor->MoveFirst();
  EXPECT_EQ(Record(cursor->GetNext())->GetValue("n")->GetLong(), 1);
  EXPECT_EQ(list->RemoveTail(), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{1}));
}

// A member deleted from the database elsewhere reads as null.
TEST_F(DBListTest, DeletedMemberReadsAsNull) {
  CQDBList* list = MakeList("r", kDBRelationListClassCode, 2);
  DWORD first = IdOf(list->GetAt(0));
  // Without the back reference (as a damaged record would be) the id stays
  // listed; the list must still cope.
  Record(db_->GetObject(first))->RemoveRelationListID(IdOf(list));
  ASSERT_EQ(db_->DeleteObject(first), 1);
  EXPECT_EQ(list->GetAt(0), nullptr);
  EXPECT_EQ(list->Find(first), nullptr);
  // Remove works on the listed id alone, so it succeeds although the object can no longer be
  // fetched.
  EXPECT_EQ(list->Remove(first), 1);
  EXPECT_EQ(Order(list), (std::vector<int>{1}));
}

TEST_F(DBListTest, DeletingAListDeletesOrUnhooksItsMembers) {
  CQDBList* owned = MakeList("owned", kDBListClassCode, 2);
  CQDBList* related = MakeList("related", kDBRelationListClassCode, 0);
  std::vector<DWORD> owned_ids = {IdOf(owned->GetAt(0)), IdOf(owned->GetAt(1))};
  // The owned members now sit in both lists. The relation list is deleted first, to show that they
  // survive it and go only with the plain list.
  for (DWORD id : owned_ids) related->AddTail(db_->GetObject(id));
  CQDBStdObject* kept = NewRecord(*db_);
  related->AddTail(kept);
  DWORD related_id = IdOf(related);
  EXPECT_EQ(root_->DeleteObject("related"), 1);
  EXPECT_EQ(kept->RemoveRelationListID(related_id), 0);
  EXPECT_NE(db_->GetObject(owned_ids[0]), nullptr);
  EXPECT_EQ(root_->DeleteObject("owned"), 1);
  for (DWORD id : owned_ids) EXPECT_EQ(db_->GetObject(id), nullptr);
}

TEST_F(DBListTest, ReleaseChildrenKeepsChangedMembers) {
  CQDBList* list = MakeList("l", kDBListClassCode, 2);
  DWORD list_id = IdOf(list);
  Settle();
  // The old database has to go before the new open. A plain assignment would call Open while the
  // first writer still holds the files, and writers exclude each other.
  db_.reset();
  db_ = Open(kDBWrite);
  list = dynamic_cast<CQDBList*>(db_->GetObject(list_id));
  CQDBStdObject* changed = Record(list->GetAt(0));
  // Fetches the second member too, so that the unload meets one changed and one unchanged member.
  ASSERT_NE(list->GetAt(1), nullptr);
  DWORD changed_id = IdOf(changed);
  changed->SetValue("n", Long(10));
  EXPECT_EQ(db_->UnloadObject(list_id), 1);
  // The same pointer must come back: the changed member stays in memory with its pending value 10,
  // which the commit below then writes.
  EXPECT_EQ(db_->GetObject(changed_id), changed);
  Settle();
  db_.reset();
  EXPECT_EQ(InChild([&] {
              auto db = Open(kDBRead);
              CQIFList* list = db->GetObject(list_id)->GetIFList();
              return Order(list) == std::vector<int>{10, 1};
            }),
            0);
}

TEST_F(DBListTest, ListsAndValueArraysSurviveReopenInAnotherProcess) {
  CQDBList* list = MakeList("l", kDBListClassCode, 5);
  // From 0, 1, 2, 3, 4 the move gives 3, 0, 1, 2, 4, and removing index 1 drops value 0, leaving
  // 3, 1, 2, 4.
  list->MoveToHead(IdOf(list->GetAt(3)));
  list->RemoveAt(1);
  CQDBList* related = MakeList("r", kDBRelationListClassCode, 0);
  related->AddTail(list->GetAt(0));
  CQIFValues* values =
      root_->GetOrCreateObject("v", kDBValuesClassCode)->GetIFValues();
  // The array grows to "first", 7, 3, 3, 4. Remove takes out every equal value in one call, which
  // leaves "first", 7, 4 for the reader.
  values->Add(Long(3));
  values->AddHead(Text("first"));
  CQValue dword;
  dword.SetDWord(7);
  values->InsertAt(1, dword);
  values->Add(Long(3));
  values->Add(Long(4));
  EXPECT_EQ(values->Remove(Long(3)), 1);  // both
  EXPECT_EQ(values->Remove(Long(3)), 0);
  EXPECT_EQ(values->RemoveAt(9), 0);
  Settle();
  db_.reset();
  EXPECT_EQ(InChild([&] {
              auto db = Open(kDBRead);
              CQDBStdObject* root = Record(db->GetRootObject());
              CQIFDBList* list = root->GetObject("l")->GetIFDBList();
              CQIFDBList* related = root->GetObject("r")->GetIFDBList();
              CQIFValues* values = root->GetObject("v")->GetIFValues();
              return Order(list) == std::vector<int>{3, 1, 2, 4} &&
                     related->GetCount() == 1 &&
                     related->GetAt(0) == list->GetAt(0) &&
                     values->GetCount() == 3 &&
                     strcmp(values->GetAt(0)->GetString(), "first") == 0 &&
                     values->GetAt(1)->GetType() == CQValue::kDWord &&
                     values->GetAt(2)->GetLong() == 4;
            }),
            0);
}

TEST_F(DBListTest, DamagedBodiesAreRefused) {
  CQDBList list(db_.get());
  BYTE short_count[2] = {0, 0};
  EXPECT_EQ(list.ReadBody(short_count, 2), -1);
  // The count claims two ids, which takes 4 + 2 * 4 = 12 bytes, but only 8 are given.
  BYTE past_end[8] = {2, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(list.ReadBody(past_end, 8), -1);
  // In 32 bits, 4 + 0xFFFFFFFF * 4 wraps round to 0, so a size test done that way would let this
  // count through.
  BYTE huge[8] = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0};
  EXPECT_EQ(list.ReadBody(huge, 8), -1);
  BYTE good[12] = {2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_EQ(list.ReadBody(good, 12), 12);
  EXPECT_EQ(list.FindIndex(6), 1);

  CQDBValues values(db_.get());
  values.Add(Text("abc"));
  values.Add(Long(1));
  std::vector<BYTE> body(values.GetSerialSize());
  values.WriteBody(body.data());
  // Each proper prefix must fail, from no bytes at all up to one byte short, so a cut within the
  // count, a value's header or its data is noticed.
  for (size_t n = 0; n < body.size(); ++n) {
    std::vector<BYTE> cut(body.begin(), body.begin() + n);
    CQDBValues damaged(db_.get());
    EXPECT_EQ(damaged.ReadBody(cut.data(), static_cast<DWORD>(n)), -1) << n;
  }
  BYTE many[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(values.ReadBody(many, 8), -1);
}

}  // namespace
