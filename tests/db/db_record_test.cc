/*
 * Checks how a record keeps named values and links to other objects, and how deleting, unloading
 * and reloading records affects the lists and maps that refer to them. The fixture opens a
 * writable database and holds its root record, on which the tests build. What reaches the files is
 * checked either by reopening the database through the fixture or by opening it afresh inside
 * InChild, whose check returns true for success. Record pointers end with their database object,
 * so tests carry IDs across a reopen and fetch the records again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/date.h"
#include "db/btree_interfaces.h"
#include "db/stored_record.h"
#include "tests/db/db_test_util.h"

namespace {

using dbtest::DBTest;
using dbtest::InChild;

// db_ owns the database and root_ only points into it, so root_ is good until db_ is reset. Reopen
// renews both together; any other record pointer a test holds is dangling after it.
class DBRecordTest : public DBTest {
 protected:
  void SetUp() override {
    DBTest::SetUp();
    db_ = Open(kDBWrite);
    root_ = Record(db_->GetRootObject());
    // A fatal failure in SetUp keeps the test body from running, so tests can use root_ without
    // checking it.
    ASSERT_NE(root_, nullptr);
  }

  // Closes the database (every object of it goes) and opens it again.
  void Reopen(int mode) {
    // The old database has to go first. A plain assignment would call Open while the old object
    // still exists and holds the files.
    db_.reset();
    db_ = Open(mode);
    root_ = Record(db_->GetRootObject());
  }

  std::unique_ptr<CQDatabase> db_;
  CQDBStdObject* root_ = nullptr;
};

// Every kind of value a record stores, and what it reads back as.
struct StoredValue {
  const char* name;
  CQValue value;
};

// Gives nine named samples, one for each kind of value, chosen near the limits of their types.
// Both the round trip and the truncation test use them, so a new kind added here is covered by
// both.
std::vector<StoredValue> AllValues() {
  std::vector<StoredValue> values(9);
  values[0].name = "long";
  values[0].value.SetLong(-7);
  values[1].name = "text";
  // Bytes above 0x7F have to come back unchanged. The space after \xf1 also ends the hex escape.
  values[1].value.SetString("\x93\xfa\x95\xf1 report");  // Shift_JIS
  values[2].name = "empty";
  values[2].value.SetString("");
  CQDate date;
  date.year = 2024;
  date.month = 2;
  // 29 February exists only because 2024 is a leap year.
  date.day = 29;
  values[3].name = "date";
  values[3].value.SetDate(date);
  CQTime time;
  time.hour = 23;
  time.minute = 59;
  time.second = 1;
  values[4].name = "time";
  values[4].value.SetTime(time);
  CQDateTime stamp;
  stamp.year = 2025;
  stamp.month = 1;
  stamp.day = 31;
  stamp.hour = 8;
  stamp.minute = 30;
  stamp.second = 0;
  values[5].name = "stamp";
  values[5].value.SetDateTime(stamp);
  values[6].name = "big";
  // This is -1099511627779, which does not fit in 32 bits, so a value cut to its lower half would
  // not compare equal.
  values[6].value.SetInt64(-(INT64{1} << 40) - 3);
  values[7].name = "dword";
  // The same bits read as a signed 32-bit number are -1, so the type has to be stored along with
  // them.
  values[7].value.SetDWord(0xFFFFFFFF);
  // No value is set here: a name whose value is still in its default state has to be stored and
  // found too.
  values[8].name = "none";
  return values;
}

TEST_F(DBRecordTest, EmptyRecordHasFourZeroCounts) {
  CQDBStdObject record(db_.get());
  // Four counts of 4 bytes each make the 16 bytes; nothing else is written for an empty record.
  ASSERT_EQ(record.GetSerialSize(), 16u);
  BYTE body[16];
  // Filled with a pattern other than zero, so the zeros checked below can only come from
  // WriteBody.
  memset(body, 0xAA, sizeof(body));
  EXPECT_EQ(record.WriteBody(body), 16u);
  for (BYTE b : body) EXPECT_EQ(b, 0);
}

TEST_F(DBRecordTest, ValuesLinksAndListsSurviveCommitAndReopenElsewhere) {
  std::vector<StoredValue> values = AllValues();
  CQDBStdObject* child = NewRecord(*db_);
  for (const StoredValue& v : values) {
    ASSERT_EQ(child->SetValue(v.name, v.value), 1);
  }
  // The names are given here as Child, Members and Ids but looked up later as child, MEMBERS and
  // ids, so the stored form must also allow lookups in any letter case.
  ASSERT_EQ(root_->SetObject("Child", child), 1);
  // Creates the list and links it to the root in one step.
  CQObject* list = root_->GetOrCreateObject("Members", kDBListClassCode);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; ++i) {
    CQDBStdObject* member = NewRecord(*db_);
    member->SetValue("n", Long(i));
    ASSERT_EQ(list->GetIFDBList()->AddTail(member), 1);
  }
  CQObject* ids = root_->GetOrCreateObject("Ids", kDBValuesClassCode);
  ids->GetIFValues()->Add(Long(42));
  ids->GetIFValues()->Add(Text("x"));
  // The ID is taken while the record is still in memory; after Close it is the means to recognise
  // the same record.
  DWORD child_id = IdOf(child);
  ASSERT_EQ(db_->Commit(), 1);
  db_->Close();

  // A record with a body that gives every size of the stored form.
  EXPECT_EQ(InChild([&] {
              // A database object of its own, so each value compared below was read from the
              // files.
              auto db = Open(kDBRead);
              CQDBStdObject* root = Record(db->GetRootObject());
              CQDBStdObject* child = Record(root->GetObject("child"));
              if (child == nullptr || IdOf(child) != child_id) return false;
              for (const StoredValue& v : values) {
                CQValue* got = child->GetValue(v.name);
                // The type is compared as well as the content, so a value that comes back as
                // another type counts as lost.
                if (got == nullptr || got->GetType() != v.value.GetType() ||
                    got->Compare(v.value) != 0) {
                  ADD_FAILURE() << v.name;
                  return false;
                }
              }
              CQIFDBList* members = root->GetObject("MEMBERS")->GetIFDBList();
              if (members->GetCount() != 3) return false;
              for (int i = 0; i < 3; ++i) {
                CQValue* n = Record(members->GetAt(i))->GetValue("n");
                if (n == nullptr || n->GetLong() != i) return false;
              }
              CQIFValues* stored = root->GetObject("ids")->GetIFValues();
              return stored->GetCount() == 2 &&
                     stored->GetAt(0)->GetLong() == 42 &&
                     strcmp(stored->GetAt(1)->GetString(), "x") == 0;
            }),
            0);
}

TEST_F(DBRecordTest, NamesAreLinksOrValues) {
  CQDBStdObject* child = NewRecord(*db_);
  ASSERT_EQ(root_->SetValue("Title", Text("t")), 1);
  // SetObject refuses a name that a value already uses, in any letter case.
  EXPECT_EQ(root_->SetObject("title", child), 0);
  EXPECT_EQ(root_->GetObject("Title"), nullptr);
  ASSERT_EQ(root_->SetObject("Link", child), 1);
  // An existing link is not replaced, not even by the same object.
  EXPECT_EQ(root_->SetObject("LINK", child), 0);
  // SetValue does not look at the links.
  EXPECT_EQ(root_->SetValue("link", Long(1)), 1);
  // The name now stands for a value and a link at once. GetValue and GetObject each look in their
  // own set, so both are found.
  EXPECT_EQ(root_->GetValue("LINK")->GetLong(), 1);
  EXPECT_EQ(root_->GetObject("link"), child);
  // Null and empty names are refused without error.
  EXPECT_EQ(root_->GetObject(nullptr), nullptr);
  EXPECT_EQ(root_->SetValue("", Long(1)), 0);
  EXPECT_EQ(root_->GetOrCreateObject(nullptr, 2), nullptr);
  EXPECT_EQ(root_->DeleteObject(""), 0);
}

TEST_F(DBRecordTest, SetObjectRefusesWhatCannotBeLinked) {
  // Built directly and not through NewRecord, so it knows the database but was never registered in
  // it.
  CQDBStdObject unregistered(db_.get());
  EXPECT_EQ(root_->SetObject("a", &unregistered), 0);
  CQValues not_stored;
  EXPECT_EQ(root_->SetObject("b", &not_stored), 0);
  // A link is kept only within one database, so the root of a second one is refused.
  auto other = Open(kDBWrite, "other");
  EXPECT_EQ(root_->SetObject("c", other->GetRootObject()), 0);
  // None of the three refusals may leave a half-made link behind.
  EXPECT_EQ(root_->GetFirstObjectPosition(), nullptr);
}

TEST_F(DBRecordTest, GetOrCreateObject) {
  CQObject* config = root_->GetOrCreateObject("config", 2);
  ASSERT_NE(config, nullptr);
  // Name and class code both match, so the existing object comes back and no second one is made.
  EXPECT_EQ(root_->GetOrCreateObject("Config", 2), config);
  // Another class code under the same name is refused.
  EXPECT_EQ(root_->GetOrCreateObject("CONFIG", kDBListClassCode), nullptr);
  // A name used by a value: the new object stays registered, unlinked.
  root_->SetValue("v", Long(1));
  DWORD before = db_->GetLastID();
  EXPECT_EQ(root_->GetOrCreateObject("v", 2), nullptr);
  // The last ID went up by one although the call returned null: the object is created first and
  // the name is refused only when it is to be linked.
  EXPECT_EQ(db_->GetLastID(), before + 1);
  // A class code that cannot be built raises an exception with error 102, whereas a clash of names
  // or codes just returns null.
  EXPECT_THROW(root_->GetOrCreateObject("w", 99), CQException);
  EXPECT_EQ(g_Error.GetCode(), 102);
}

TEST_F(DBRecordTest, LinkToDeletedObjectAnswersNull) {
  CQDBStdObject* child = NewRecord(*db_);
  root_->SetObject("child", child);
  // Deletes by ID through the database and not through the root, where the link was made.
  ASSERT_EQ(db_->DeleteObject(IdOf(child)), 1);
  EXPECT_EQ(root_->GetObject("child"), nullptr);
  CQPosition pos = root_->GetFirstObjectPosition();
  // A walk has to test the position for its end and be ready for a null object.
  EXPECT_EQ(root_->GetNextObject(pos), nullptr);
  EXPECT_EQ(pos, nullptr);
}

TEST_F(DBRecordTest, DetachKeepsTheObjectDeleteRemovesIt) {
  CQDBStdObject* a = NewRecord(*db_);
  CQDBStdObject* b = NewRecord(*db_);
  root_->SetObject("a", a);
  root_->SetObject("b", b);
  DWORD a_id = IdOf(a);
  DWORD b_id = IdOf(b);
  // Detaching takes away only the link and hands the object back; the database still finds it by
  // its ID.
  EXPECT_EQ(root_->DetachObject("A"), a);
  EXPECT_EQ(root_->GetObject("a"), nullptr);
  EXPECT_EQ(db_->GetObject(a_id), a);
  EXPECT_EQ(root_->DeleteObject("B"), 1);
  EXPECT_EQ(root_->DeleteObject("b"), 0);
  EXPECT_EQ(db_->GetObject(b_id), nullptr);
  ASSERT_EQ(db_->Commit(), 1);
  Reopen(kDBRead);
  // The detached record was committed and loads by ID, although nothing links to it.
  EXPECT_NE(db_->GetObject(a_id), nullptr);
  EXPECT_EQ(db_->GetObject(b_id), nullptr);
  EXPECT_EQ(Record(db_->GetRootObject())->GetFirstObjectPosition(), nullptr);
}

TEST_F(DBRecordTest, ValueWalkAndRemove) {
  root_->SetValue("a", Long(1));
  root_->SetValue("b", Long(2));
  root_->SetValue("A", Long(3));  // assigns to "a"
  std::vector<int> seen;
  for (CQPosition pos = root_->GetFirstValuePosition(); pos != nullptr;) {
    // GetNextValue returns the value at pos and moves pos on, to null after the last one.
    seen.push_back(root_->GetNextValue(pos)->GetLong());
  }
  // Assigning under the name "A" changed the existing entry in its place, so 3 comes first, before
  // the 2 of "b".
  EXPECT_EQ(seen, (std::vector<int>{3, 2}));
  seen.clear();
  for (CQPosition pos = root_->GetLastValuePosition(); pos != nullptr;) {
    seen.push_back(root_->GetPrevValue(pos)->GetLong());
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  EXPECT_EQ(root_->RemoveValue("B"), 1);
  EXPECT_EQ(root_->RemoveValue("b"), 0);
  EXPECT_EQ(root_->GetValue("b"), nullptr);
}

// Deleting a record deletes its linked subtree, leaves the relation lists
// that held it and is final after commit and reopen.
TEST_F(DBRecordTest, CascadingDelete) {
  CQDBStdObject* parent = NewRecord(*db_);
  root_->SetObject("parent", parent);
  CQDBStdObject* child = NewRecord(*db_);
  parent->SetObject("child", child);
  CQDBStdObject* grandchild = NewRecord(*db_);
  child->SetObject("grandchild", grandchild);
  // The plain list owns its member, which is deleted along with it. The relation lists below only
  // refer to their records, so other must outlive the deletion.
  CQObject* owned = parent->GetOrCreateObject("owned", kDBListClassCode);
  CQDBStdObject* member = NewRecord(*db_);
  owned->GetIFDBList()->AddTail(member);
  CQObject* index1 =
      root_->GetOrCreateObject("index1", kDBRelationListClassCode);
  CQObject* index2 =
      root_->GetOrCreateObject("index2", kDBRelationListClassCode);
  CQDBStdObject* other = NewRecord(*db_);
  for (CQObject* index : {index1, index2}) {
    index->GetIFDBList()->AddTail(other);
    index->GetIFDBList()->AddTail(parent);
    index->GetIFDBList()->AddTail(child);
  }
  // Taken before Reopen, which destroys the objects behind these pointers. The links lead to the
  // first four, and the member is reached through the list.
  std::vector<DWORD> gone = {IdOf(parent), IdOf(child), IdOf(grandchild),
                             IdOf(owned), IdOf(member)};
  DWORD other_id = IdOf(other);
  ASSERT_EQ(db_->Commit(), 1);

  // Loaded afresh: the relation lists are not in memory when the record
  // unhooks itself.
  Reopen(kDBWrite);
  ASSERT_EQ(root_->DeleteObject("parent"), 1);
  for (DWORD id : gone) EXPECT_EQ(db_->GetObject(id), nullptr) << id;
  for (const char* name : {"index1", "index2"}) {
    CQObject* index = root_->GetObject(name);
    // The list must be marked as changed. Otherwise the removal would happen in memory only, and
    // the stored list would still name the deleted records.
    EXPECT_NE(index->GetIFDBData()->GetUpdateItem(), nullptr) << name;
    // Each list held other, parent and child; the cascade removes the last two, so 3 - 2 = 1 is
    // left.
    ASSERT_EQ(index->GetIFDBList()->GetCount(), 1) << name;
    EXPECT_EQ(IdOf(index->GetIFDBList()->GetAt(0)), other_id);
  }
  ASSERT_EQ(db_->Commit(), 1);
  db_->Close();

  // Repeats the check on the stored files, since the results above came from objects in memory.
  EXPECT_EQ(InChild([&] {
              auto db = Open(kDBRead);
              for (DWORD id : gone) {
                if (db->GetObject(id) != nullptr) return false;
              }
              CQDBStdObject* root = Record(db->GetRootObject());
              CQIFDBList* index = root->GetObject("index2")->GetIFDBList();
              return root->GetObject("parent") == nullptr &&
                     index->GetCount() == 1 &&
                     IdOf(index->GetAt(0)) == other_id &&
                     db->GetObject(other_id) != nullptr;
            }),
            0);
}

// A relation list that is gone, or that no longer holds the record, does
// not stop the record from leaving the lists after it.
TEST_F(DBRecordTest, DeleteLeavesEveryRelationListEvenAfterAMissingOne) {
  CQObject* first = root_->GetOrCreateObject("first", kDBRelationListClassCode);
  CQObject* second =
      root_->GetOrCreateObject("second", kDBRelationListClassCode);
  CQDBStdObject* record = NewRecord(*db_);
  first->GetIFDBList()->AddTail(record);
  second->GetIFDBList()->AddTail(record);
  root_->DeleteObject("first");  // the list goes, the record still names it
  // The record leaves its lists by the IDs it keeps. The ID of the first list no longer leads to
  // an object, and the second must still be reached.
  ASSERT_EQ(db_->DeleteObject(IdOf(record)), 1);
  EXPECT_EQ(root_->GetObject("second")->GetIFDBList()->GetCount(), 0);
}

// Deleting a record takes its entries out of every relation map that
// indexes it; the maps' other entries stay.
TEST_F(DBRecordTest, DeleteLeavesEveryRelationMap) {
  // Class code 14 gives an object with a map interface.
  CQIFDBMap* by_name = root_->GetOrCreateObject("byName", 14)->GetIFDBMap();
  CQIFDBMap* by_number = root_->GetOrCreateObject("byNumber", 14)->GetIFDBMap();
  ASSERT_NE(by_name, nullptr);
  CQDBStdObject* record = NewRecord(*db_);
  CQDBStdObject* other = NewRecord(*db_);
  ASSERT_EQ(by_name->Add(Text("a"), record), 1);
  // The same record stands under two keys, and the key "a" is shared with another record. So an
  // entry is known by its key and object ID together, and neither is enough alone.
  ASSERT_EQ(by_name->Add(Text("b"), record), 1);
  ASSERT_EQ(by_name->Add(Text("a"), other), 1);
  ASSERT_EQ(by_number->Add(Long(1), record), 1);
  DWORD id = IdOf(record);
  DWORD other_id = IdOf(other);
  ASSERT_EQ(db_->Commit(), 1);
  Reopen(kDBWrite);
  ASSERT_EQ(db_->DeleteObject(id), 1);
  // The earlier map pointers ended with the database in Reopen, so both maps are fetched again.
  by_name = root_->GetObject("byName")->GetIFDBMap();
  by_number = root_->GetObject("byNumber")->GetIFDBMap();
  // Of the three entries, "a" and "b" of the deleted record go and only "a" of the other one
  // stays.
  EXPECT_EQ(by_name->GetCount(), 1);
  EXPECT_NE(by_name->FindEntry(Text("a"), other_id), nullptr);
  EXPECT_EQ(by_name->FindEntry(Text("a"), id), nullptr);
  EXPECT_EQ(by_name->FindEntry(Text("b"), id), nullptr);
  EXPECT_EQ(by_number->GetCount(), 0);
  ASSERT_EQ(db_->Commit(), 1);
}

TEST_F(DBRecordTest, BackReferencesSurviveAndAreKeptOnce) {
  CQDBStdObject* record = NewRecord(*db_);
  // The record just notes the number: it is not checked that a list with ID 7 exists. The same
  // goes for map ID 9 below.
  EXPECT_EQ(record->AddRelationListID(7), 1);
  EXPECT_EQ(record->AddRelationListID(7), 0);
  EXPECT_EQ(record->AddRelationMapEntry(Text("k"), 9), 1);
  EXPECT_EQ(record->AddRelationMapEntry(Text("k"), 9), 0);
  // Another key with the same map ID is an entry of its own, so the two are removed one by one
  // below.
  EXPECT_EQ(record->AddRelationMapEntry(Long(1), 9), 1);
  root_->SetObject("r", record);
  DWORD id = IdOf(record);
  ASSERT_EQ(db_->Commit(), 1);
  Reopen(kDBWrite);
  record = Record(db_->GetObject(id));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->RemoveRelationListID(7), 1);
  // The ID was kept only once, so a single removal is enough and the second finds nothing.
  EXPECT_EQ(record->RemoveRelationListID(7), 0);
  EXPECT_EQ(record->RemoveRelationMapEntry(Text("k"), 9), 1);
  EXPECT_EQ(record->RemoveRelationMapEntry(Text("k"), 9), 0);
  EXPECT_EQ(record->RemoveRelationMapEntry(Long(1), 9), 1);
}

// Every prefix of a valid body is a damaged body: refused, never read past.
TEST_F(DBRecordTest, TruncatedBodiesAreDamage) {
  CQDBStdObject* record = NewRecord(*db_);
  for (const StoredValue& v : AllValues()) record->SetValue(v.name, v.value);
  // Together with the values, the map entry and the list ID, this gives the body all four parts,
  // so the cuts below fall inside each of them.
  record->SetObject("self", root_);
  record->AddRelationMapEntry(Text("key"), 3);
  record->AddRelationListID(5);
  std::vector<BYTE> body(record->GetSerialSize());
  // WriteBody has to fill exactly the size that GetSerialSize announced, since the buffer is no
  // larger.
  ASSERT_EQ(record->WriteBody(body.data()), body.size());
  CQDBStdObject copy(db_.get());
  // ReadBody returns the number of bytes it used, or -1 for a damaged body.
  ASSERT_EQ(copy.ReadBody(body.data(), static_cast<DWORD>(body.size())),
            static_cast<int>(body.size()));
  // Runs from 0 to one byte short of the full size; the full body is valid and was read above.
  for (size_t n = 0; n < body.size(); ++n) {
    // A fresh buffer of exactly n bytes, so that ASan sees any overread.
    std::vector<BYTE> cut(body.begin(), body.begin() + n);
    CQDBStdObject damaged(db_.get());
    EXPECT_EQ(damaged.ReadBody(cut.data(), static_cast<DWORD>(n)), -1) << n;
  }
  // Counts and lengths far past the end.
  BYTE huge[16] = {0xFF, 0xFF, 0xFF, 0x7F};
  // The first count is 0x7FFFFFFF in little-endian order, while only 12 bytes follow it.
  EXPECT_EQ(copy.ReadBody(huge, sizeof(huge)), -1);
  // One entry whose name claims 0xFFFFFFF0 bytes, with a single byte behind it. Read as a signed
  // number the length would be -16, so it must not pass as a small one.
  BYTE long_name[] = {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 'a'};
  EXPECT_EQ(copy.ReadBody(long_name, sizeof(long_name)), -1);
}

// A child with a pending change stays loaded when its parent is unloaded,
// and its change reaches the files.
TEST_F(DBRecordTest, PendingChangeSurvivesUnloadOfTheParent) {
  CQDBStdObject* parent = NewRecord(*db_);
  root_->SetObject("parent", parent);
  parent->SetObject("child", NewRecord(*db_));
  DWORD parent_id = IdOf(parent);
  ASSERT_EQ(db_->Commit(), 1);
  Reopen(kDBWrite);
  parent = Record(db_->GetObject(parent_id));
  CQDBStdObject* child = Record(parent->GetObject("child"));
  DWORD child_id = IdOf(child);
  // The change is pending and exists only in this object in memory.
  child->SetValue("changed", Long(5));
  // From here on the parent pointer must not be used.
  EXPECT_EQ(db_->UnloadObject(parent_id), 1);
  // The same pointer shows that the child was kept. Had it been loaded again from the files, the 5
  // would be lost.
  EXPECT_EQ(db_->GetObject(child_id), child);
  ASSERT_EQ(db_->Commit(), 1);
  db_->Close();
  EXPECT_EQ(InChild([&] {
              auto db = Open(kDBRead);
              CQValue* v = Record(db->GetObject(child_id))->GetValue("changed");
              return v != nullptr && v->GetLong() == 5;
            }),
            0);
}

// Changing a record again after a commit writes the new change too.
TEST_F(DBRecordTest, ChangesAfterACommitAreCommittedToo) {
  CQDBStdObject* record = NewRecord(*db_);
  root_->SetObject("r", record);
  record->SetValue("v", Long(1));
  ASSERT_EQ(db_->Commit(), 1);
  // The first commit has dealt with the earlier change, so this one has to mark the record as
  // changed again; otherwise the files would keep 1.
  record->SetValue("v", Long(2));
  ASSERT_EQ(db_->Commit(), 1);
  DWORD id = IdOf(record);
  db_->Close();
  EXPECT_EQ(InChild([&] {
              auto db = Open(kDBRead);
              return Record(db->GetObject(id))->GetValue("v")->GetLong() == 2;
            }),
            0);
}

}  // namespace
