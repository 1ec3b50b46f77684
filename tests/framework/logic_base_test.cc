// The logic base over real database files: opening and creating databases,
// links, typed properties, value arrays, lists, reordering, unloading,
// early close, and the date and time parsers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/value_collection.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"
#include "tests/error_of.h"
#include "tests/framework/logic_support.h"

namespace {

using tovi_test::LogicSystem;
using tovi_test::ScratchDir;

// Kind numbers go in where a call may have to create an object. The tests pass -1 in the same
// place to GetLinked when a missing link must stay missing.
constexpr int kRecord = 2;
constexpr int kValues = 3;
constexpr int kList = 4;
constexpr int kRelationList = 5;

// The tests share one pattern: write through logic_, end the run with system_.EndRun(), then open
// "app" again and read. EndRun flushes and closes the databases, so object pointers from before it
// are fetched anew and not reused. The second phase therefore checks what reached the file, not
// what was still in memory.
class LogicBaseTest : public ::testing::Test {
 protected:
  LogicBaseTest() : system_(dir_.path()), logic_(&system_) {}

  // The root of "app" opened for writing (made on first use).
  CQObject* WritableRoot() {
    // The two flags after the name ask for write access and for creation of a missing database.
    // With creation off, a missing database gives nullptr, as the first test checks.
    return logic_.OpenDatabase(nullptr, "app", 1, 1, kLogicUnitSize);
  }
  // Neither writes nor creates, so the database must already be on disk; the tests call this after
  // an EndRun.
  CQObject* ReadOnlyRoot() {
    return logic_.OpenDatabase(nullptr, "app", 0, 0, kLogicUnitSize);
  }
  // Collects ids in the order the iterator yields them, up to its closing nullptr. Comparing two
  // such vectors therefore checks both the membership and the order of a list.
  std::vector<DWORD> IdsOf(CQObject* list) {
    std::vector<DWORD> ids;
    CQIFIterator* it = logic_.GetIterator(list);
    for (CQObject* o = it->GetNext(); o != nullptr; o = it->GetNext()) {
      ids.push_back(logic_.GetObjectID(o));
    }
    return ids;
  }

  // The declaration order matters: members are constructed top down, system_ takes the path of
  // dir_, and logic_ takes the address of system_. Destruction runs the other way, so the
  // directory outlives both of its users.
  ScratchDir dir_;
  LogicSystem system_;
  CQLogicBase logic_;
};

TEST_F(LogicBaseTest, OpenDatabaseCreatesOnlyWhenAsked) {
  // Write access alone does not create anything: the fourth argument is 0, so the missing file
  // gives nullptr. The two calls below likewise answer 0 and nullptr instead of raising an error.
  EXPECT_EQ(logic_.OpenDatabase(nullptr, "app", 1, 0, kLogicUnitSize), nullptr);
  EXPECT_EQ(logic_.GetDatabaseLastID(nullptr, "app", 0, kLogicUnitSize), 0u);
  EXPECT_EQ(logic_.OpenObjectByID(nullptr, "app", 1, 0, kLogicUnitSize),
            nullptr);
  // A directory of the database's file name is no database.
  std::filesystem::create_directories(dir_.path() + "/dir.dbf");
  EXPECT_EQ(logic_.OpenDatabase(nullptr, "dir", 0, 0, kLogicUnitSize), nullptr);
  // LogicSystem notes each CreateDatabase call before passing it on, so an empty list shows that
  // the failed opens did not even attempt a creation.
  EXPECT_TRUE(system_.creations.empty());

  std::filesystem::create_directories(dir_.path() + "/sub");
  // The unit size asked for here is 0x10000 (65536), but the creation recorded below carries
  // 0x40000 (262144), so the argument does not reach CreateDatabase as given.
  CQObject* root = logic_.OpenDatabase("sub", "app", 1, 1, 0x10000);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(logic_.GetObjectID(root), 1u);
  EXPECT_TRUE(logic_.IsDatabaseWritable(root));
  ASSERT_EQ(system_.creations.size(), 1u);
  // A reference into the vector, good only until another creation makes it grow. The fields are
  // compared before the database is opened again.
  const LogicSystem::Creation& made = system_.creations[0];
  EXPECT_EQ(made.sub, "sub");
  EXPECT_EQ(made.name, "app");
  EXPECT_EQ(made.fail_if_exists, 1);
  EXPECT_EQ(made.unit_size, 0x40000u);
  EXPECT_EQ(made.block_size, 128u);
  EXPECT_EQ(made.index_unit_size, 1024u);
  EXPECT_EQ(made.part_unit_size, 100000u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() + "/sub/app.dbf"));
  CQString where;
  logic_.GetDatabaseDirectory("sub", where);
  EXPECT_EQ(std::string(where.GetString()), dir_.path() + "/sub");

  // Open again: no second creation, the same root.
  EXPECT_EQ(logic_.OpenDatabase("sub", "app", 1, 1, 0x10000), root);
  EXPECT_EQ(system_.creations.size(), 1u);
  // OpenLinked treats a missing database differently from OpenDatabase: it raises 401 where the
  // other answers nullptr.
  EXPECT_EQ(ErrorOf([&] {
              logic_.OpenLinked(nullptr, "nothing", "x", 0, kRecord, 0,
                                kLogicUnitSize);
            }),
            401);
}

// Writes one property of each type, commits, and reads them back through matching and non-matching
// getters. The getters differ in what they do with another type: some convert, some answer 0, some
// answer nullptr.
TEST_F(LogicBaseTest, PropertiesSurviveTheCommitWithTheirTypes) {
  CQObject* record = logic_.OpenLinked(nullptr, "app", "Settings", 1, kRecord,
                                       1, kLogicUnitSize);
  ASSERT_NE(record, nullptr);
  CQDate date;
  date.Set(2024, 2, 29);
  CQTime time;
  time.hour = 9;
  time.minute = 5;
  time.second = 0;
  CQDateTime stamp;
  stamp.Set(2023, 12, 31);
  stamp.hour = 23;
  stamp.minute = 59;
  stamp.second = 58;
  logic_.SetLongProperty(record, "Long", -5);
  // Above 2147483647, the largest signed 32-bit value, so reading it back as a long has to wrap.
  logic_.SetDWordProperty(record, "DWord", 4000000000u);
  logic_.SetInt64Property(record, "Big", 1LL << 42);
  logic_.SetStringProperty(record, "Text", "12abc");
  // The last byte is 0x5C, the same as an ASCII backslash. The text must come back byte for byte,
  // so storage must not take that byte for an escape.
  logic_.SetStringProperty(record, "Name", "\x93\xfa\x95\x5c");
  logic_.SetDateProperty(record, "Date", date);
  logic_.SetTimeProperty(record, "Time", time);
  logic_.SetDateTimeProperty(record, "Stamp", stamp);
  CQValue flag;
  flag.SetLong(1);
  logic_.SetOrDeleteProperty(record, "Flag", &flag);
  // Set and then deleted within the same run: passing nullptr as the value removes the property,
  // and the commit must not bring it back.
  logic_.SetOrDeleteProperty(record, "Gone", &flag);
  logic_.SetOrDeleteProperty(record, "Gone", nullptr);
  system_.EndRun();

  CQObject* again = logic_.OpenLinked(nullptr, "app", "Settings", 0, kRecord, 0,
                                      kLogicUnitSize);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(logic_.IsDatabaseWritable(again));
  EXPECT_EQ(logic_.GetLongProperty(again, "Long", 0), -5);
  // The same 32 bits read as unsigned: -5 becomes 4294967296 - 5 = 4294967291, which is
  // 0xFFFFFFFB. The next check goes the other way, where 4000000000 reads as -294967296.
  EXPECT_EQ(logic_.GetDWordProperty(again, "Long", 0), 0xFFFFFFFBu);
  EXPECT_EQ(logic_.GetLongProperty(again, "DWord", 0),
            static_cast<int>(4000000000u));
  EXPECT_EQ(logic_.GetInt64Property(again, "Big", 0), 1LL << 42);
  EXPECT_EQ(logic_.GetLongProperty(again, "Text", 7), 12);  // atol
  EXPECT_EQ(logic_.GetInt64Property(again, "Missing", -9), -9);
  // The default 7 is not used, because the property exists; a date read as a long gives 0. The
  // default applies to a missing property, as the line above shows with -9.
  EXPECT_EQ(logic_.GetLongProperty(again, "Date", 7), 0);  // another type
  EXPECT_STREQ(logic_.GetStringProperty(again, "Name"), "\x93\xfa\x95\x5c");
  // The string getter does not format numbers: a property holding a long gives nullptr, not "-5".
  EXPECT_EQ(logic_.GetStringProperty(again, "Long"), nullptr);
  EXPECT_EQ(logic_.GetDateProperty(again, "Date")->Compare(date), 0);
  EXPECT_EQ(logic_.GetTimeProperty(again, "Time")->Compare(time), 0);
  EXPECT_EQ(logic_.GetDateTimeProperty(again, "Stamp")->Compare(stamp), 0);
  // A date-time answers its date and its time parts too; a date has no
  // date-time.
  EXPECT_EQ(logic_.GetDateProperty(again, "Stamp")->Compare(stamp), 0);
  EXPECT_EQ(logic_.GetTimeProperty(again, "Stamp")->hour, 23);
  EXPECT_EQ(logic_.GetDateTimeProperty(again, "Date"), nullptr);
  EXPECT_EQ(logic_.GetTimeProperty(again, "Date"), nullptr);
  EXPECT_EQ(logic_.GetLongProperty(again, "Flag", 0), 1);
  EXPECT_EQ(logic_.GetProperty(again, "Gone"), nullptr);
}

TEST_F(LogicBaseTest, LinksAreCreatedOnlyWhereAllowed) {
  CQObject* root = WritableRoot();
  ASSERT_NE(root, nullptr);
  // Even in a writable database, kind -1 means look up only, so the missing link is not made.
  EXPECT_EQ(logic_.GetLinked(root, "never", -1), nullptr);
  CQObject* made = logic_.GetLinked(root, "made", kRecord);
  ASSERT_NE(made, nullptr);
  // The kind matters only while the link is missing. The second call finds the child and returns
  // the same pointer.
  EXPECT_EQ(logic_.GetLinked(root, "made", kRecord), made);
  // The create flag is not enough by itself: with kind 0 there is nothing to make and the answer
  // is nullptr. The next line gives a kind and succeeds.
  EXPECT_EQ(logic_.FindOrCreateLinked(root, "other", 1, 0), nullptr);
  EXPECT_NE(logic_.FindOrCreateLinked(root, "other", 1, kRecord), nullptr);
  system_.EndRun();

  CQObject* read_only = ReadOnlyRoot();
  ASSERT_NE(read_only, nullptr);
  // A read-only database never grows a link ...
  EXPECT_EQ(logic_.GetLinked(read_only, "new", kRecord), nullptr);
  EXPECT_EQ(logic_.GetLinkedValues(read_only, "new", kValues), nullptr);
  EXPECT_EQ(logic_.AddLinkedListItem(read_only, "list", read_only, kList, 1),
            0);
  EXPECT_NE(logic_.GetLinked(read_only, "made", kRecord), nullptr);
  // ... and asking to create raises 401 even when the child exists.
  EXPECT_EQ(ErrorOf([&] {
              logic_.FindOrCreateLinked(read_only, "made", 1, kRecord);
            }),
            401);
  EXPECT_NE(logic_.FindOrCreateLinked(read_only, "made", 0, kRecord), nullptr);
  // Creating an unlinked object in a read-only database raises 402, a different code from the 401
  // of FindOrCreateLinked.
  EXPECT_EQ(ErrorOf([&] { logic_.CreateObject(read_only, kRecord); }), 402);
}

TEST_F(LogicBaseTest, WrongKindsRaise401) {
  CQObject* root = WritableRoot();
  CQObject* values = logic_.GetLinked(root, "values", kValues);
  // A collection that lives only in memory. It belongs to no database, so asking for its id or for
  // a link from it raises 401.
  CQValues plain;
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // Each call is stored as a lambda and runs only in the loop below. The lambdas capture by
  // reference, so root, values and plain must live until the loop is done.
  const Case cases[] = {
      {"map of a record", [&] { logic_.ToMap(root); }},
      {"list of values", [&] { logic_.ToDBList(values); }},
      {"record of values", [&] { logic_.GetProperty(values, "x"); }},
      {"id of memory values", [&] { logic_.GetObjectID(&plain); }},
      {"database of null", [&] { logic_.GetObjectDatabase(nullptr); }},
      {"iterator of a record", [&] { logic_.GetIterator(root); }},
      {"value iterator of a record", [&] { logic_.GetValueIterator(root); }},
      {"link of memory values", [&] { logic_.GetLinked(&plain, "x", 2); }},
      {"table of null", [&] { logic_.ToTable(nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), 401) << c.what;
  // The second argument decides what a null pointer means: 1 raises error 1, 0 just answers 0. A
  // non-null pointer answers 1.
  EXPECT_EQ(ErrorOf([&] { logic_.CheckAllocation(nullptr, 1); }), 1);
  EXPECT_EQ(logic_.CheckAllocation(nullptr, 0), 0);
  EXPECT_EQ(logic_.CheckAllocation(root, 1), 1);
  // A logic object without a system can be constructed; the error, 7, comes when a call such as
  // GetNow needs the system.
  CQLogicBase orphan(nullptr);
  EXPECT_EQ(ErrorOf([&] { orphan.GetNow(); }), 7);
}

TEST_F(LogicBaseTest, ValueArrays) {
  CQObject* root = WritableRoot();
  CQObject* ids = logic_.GetLinked(root, "ids", kValues);
  CQDWordArray in;
  // Holds a zero, a duplicate and a value above the signed range, since the array must keep its
  // values, count and order unchanged.
  for (DWORD v : {7u, 0u, 4000000000u, 7u}) in.Add(v);
  logic_.SetDWordArray(ids, in);
  CQStringList texts;
  texts.AddTail("a");
  texts.AddTail("");
  texts.AddTail("\x82\xa0");
  CQObject* names = logic_.GetLinked(root, "names", kValues);
  // The last argument 1 leaves out empty texts, so three texts are stored as two. With 0, as for
  // "all" below, the empty one is kept and three come back.
  logic_.SetStringList(names, texts, 1);
  CQObject* all = logic_.GetLinked(root, "all", kValues);
  logic_.SetStringList(all, texts, 0);
  system_.EndRun();

  root = ReadOnlyRoot();
  CQDWordArray out;
  // A leftover entry put in on purpose: the count of 4 below, not 5, shows that GetDWordArray
  // empties its output before filling it.
  out.Add(1);
  logic_.GetDWordArray(logic_.GetLinked(root, "ids", -1), out);
  ASSERT_EQ(out.GetCount(), 4);
  EXPECT_EQ(out.GetAt(2), 4000000000u);
  EXPECT_EQ(out.GetAt(3), 7u);
  // A null source is accepted and still empties the output, so a caller can pass on the result of
  // a failed lookup without keeping old values.
  logic_.GetDWordArray(nullptr, out);
  EXPECT_EQ(out.GetCount(), 0);
  CQStringList got;
  logic_.GetStringList(logic_.GetLinked(root, "names", -1), got);
  ASSERT_EQ(got.GetCount(), 2);
  EXPECT_STREQ(got.GetTail(), "\x82\xa0");
  logic_.GetStringList(logic_.GetLinked(root, "all", -1), got);
  EXPECT_EQ(got.GetCount(), 3);
  logic_.GetStringList(nullptr, got);
  EXPECT_EQ(got.GetCount(), 0);
}

TEST_F(LogicBaseTest, ReorderListAndValues) {
  CQObject* root = WritableRoot();
  // Records 1, 3, 5 and 7 of eight new ones go into a relation list.
  std::vector<CQObject*> records;
  // More records are made than are listed, so the ids in the list are not neighbours and cannot be
  // mistaken for positions.
  for (int i = 0; i < 8; ++i) {
    records.push_back(logic_.CreateObject(root, kRecord));
  }
  std::vector<DWORD> four;
  for (int i : {1, 3, 5, 7}) {
    ASSERT_EQ(
        logic_.AddLinkedListItem(root, "list", records[i], kRelationList, 1),
        1);
    four.push_back(logic_.GetObjectID(records[i]));
  }
  CQObject* list = logic_.GetLinked(root, "list", -1);
  ASSERT_EQ(IdsOf(list), four);

  CQValues order;
  CQValue v;
  v.SetString(std::to_string(four[2]).c_str());  // ids arrive as texts
  order.Add(v);
  v.SetDWord(four[1]);
  order.Add(v);
  // Walked from the back, each named id goes to the front. With the list 0,1,2,3 and the order
  // 2,1, moving 1 gives 1,0,2,3 and moving 2 gives 2,1,0,3. Ids not named keep their relative
  // order behind.
  logic_.ReorderList(list, order);
  EXPECT_EQ(IdsOf(list),
            (std::vector<DWORD>{four[2], four[1], four[0], four[3]}));

  // An id that is not in the list: 403, and what came after it in the
  // order (walked from the back) has moved already.
  CQValues bad;
  v.SetDWord(99999);
  bad.Add(v);
  v.SetDWord(four[3]);
  bad.Add(v);
  // The order is 99999, four[3]. The last entry moves to the front first, then 99999 raises 403.
  // That move is not undone, so a caller that catches the error holds a partly reordered list.
  EXPECT_EQ(ErrorOf([&] { logic_.ReorderList(list, bad); }), 403);
  EXPECT_EQ(IdsOf(list),
            (std::vector<DWORD>{four[3], four[2], four[1], four[0]}));

  EXPECT_EQ(logic_.RemoveLinkedListItem(root, "list", four[3]), 1);
  // A second removal answers 0, as does a missing link below; neither raises an error.
  EXPECT_EQ(logic_.RemoveLinkedListItem(root, "list", four[3]), 0);
  EXPECT_EQ(logic_.RemoveLinkedListItem(root, "none", four[0]), 0);
  EXPECT_EQ(IdsOf(list), (std::vector<DWORD>{four[2], four[1], four[0]}));
  // A relation list only unhooks the record.
  EXPECT_NE(logic_.GetObjectByID(root, four[3]), nullptr);

  CQObject* values = logic_.GetLinked(root, "values", kValues);
  CQDWordArray array;
  for (DWORD x : {1u, 3u, 5u, 3u, 7u}) array.Add(x);
  logic_.SetDWordArray(values, array);
  CQValues value_order;
  for (DWORD x : {5u, 3u}) {
    v.SetDWord(x);
    value_order.Add(v);
  }
  // Reordering by value also merges duplicates of a named value: 1,3,5,3,7 with the order 5,3
  // becomes 5,3,1,7, so five values shrink to four.
  logic_.ReorderValues(values, value_order);
  CQDWordArray after;
  logic_.GetDWordArray(values, after);
  std::vector<DWORD> seen;
  for (int i = 0; i < after.GetCount(); ++i) seen.push_back(after.GetAt(i));
  EXPECT_EQ(seen, (std::vector<DWORD>{5, 3, 1, 7}));
  v.SetDWord(42);
  CQValues missing;
  missing.Add(v);
  EXPECT_EQ(ErrorOf([&] { logic_.ReorderValues(values, missing); }), 403);
}

TEST_F(LogicBaseTest, UnloadObjectReadsTheRecordAgain) {
  CQObject* record =
      logic_.OpenLinked(nullptr, "app", "r", 1, kRecord, 1, kLogicUnitSize);
  logic_.SetStringProperty(record, "k", "stored");
  // Taken before EndRun, because the id is what finds the record again once the database has been
  // closed.
  DWORD id = logic_.GetObjectID(record);
  // A pending change keeps the object in memory.
  EXPECT_EQ(logic_.UnloadObject(record), 0);
  EXPECT_STREQ(logic_.GetStringProperty(record, "k"), "stored");
  system_.EndRun();

  CQObject* root = ReadOnlyRoot();
  CQObject* loaded = logic_.GetObjectByID(root, id);
  ASSERT_NE(loaded, nullptr);
  // With nothing pending the unload succeeds and answers 1. The old pointer is not used from here
  // on; the record is fetched again by its id.
  EXPECT_EQ(logic_.UnloadObject(loaded), 1);
  CQObject* reloaded = logic_.GetObjectByID(root, id);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_STREQ(logic_.GetStringProperty(reloaded, "k"), "stored");
  // Opening by id reaches the object already in memory, so the pointers are equal, not just the
  // contents.
  EXPECT_EQ(logic_.OpenObjectByID(nullptr, "app", id, 0, kLogicUnitSize),
            reloaded);
  EXPECT_GE(logic_.GetDatabaseLastID(nullptr, "app", 0, kLogicUnitSize), id);
}

TEST_F(LogicBaseTest, EarlyCloseNeverLosesChanges) {
  CQObject* record =
      logic_.OpenLinked(nullptr, "app", "r", 1, kRecord, 1, kLogicUnitSize);
  logic_.SetLongProperty(record, "n", 1);
  system_.EndRun();

  // A read-only database is released at once ...
  record =
      logic_.OpenLinked(nullptr, "app", "r", 0, kRecord, 0, kLogicUnitSize);
  // Answers 1 when there was an open database to close; the repeat finds none and answers 0.
  EXPECT_EQ(logic_.CloseDatabase(nullptr, "app", 1), 1);
  EXPECT_EQ(logic_.CloseDatabase(nullptr, "app", 1), 0);
  // ... one written by this run stays open until the run commits.
  record =
      logic_.OpenLinked(nullptr, "app", "r", 1, kRecord, 0, kLogicUnitSize);
  logic_.SetLongProperty(record, "n", 2);
  // The answer is 1 here too, although the close is put off. The return value therefore does not
  // tell whether the database has been released, and record can still be read below.
  EXPECT_EQ(logic_.CloseDatabase(nullptr, "app", 1), 1);
  EXPECT_EQ(logic_.GetLongProperty(record, "n", 0), 2);
  system_.EndRun();
  // Opened read-only after the commit, so the 2 now comes from the file and shows that the early
  // close did not drop the change.
  record =
      logic_.OpenLinked(nullptr, "app", "r", 0, kRecord, 0, kLogicUnitSize);
  EXPECT_EQ(logic_.GetLongProperty(record, "n", 0), 2);
}

TEST_F(LogicBaseTest, ParseDateAndTime) {
  struct DateCase {
    const char* text;
    int ok, y, m, d;
  };
  // The expected fields are given for refused dates as well: once the text splits into three parts
  // they are stored, and only then checked. A caller must go by the return value, not by whether
  // the date was filled.
  const DateCase dates[] = {
      {"2024/2/29", 1, 2024, 2, 29},
      {"2024 / 2 / 30", 0, 2024, 2, 30},  // written, then judged
      {"2023/2/29", 0, 2023, 2, 29},
      {"2024/12/1/9", 1, 2024, 12, 1},  // the day is the rest: atol
      {"0/1/1", 1, 0, 1, 1},            // the year is not checked
      {"2024/13/1", 0, 2024, 13, 1},
  };
  for (const DateCase& c : dates) {
    CQDate date;
    EXPECT_EQ(logic_.ParseDate(c.text, date), c.ok) << c.text;
    EXPECT_EQ(date.year, c.y) << c.text;
    EXPECT_EQ(date.month, c.m) << c.text;
    EXPECT_EQ(date.day, c.d) << c.text;
  }
  CQDate untouched;
  // With only one slash the text does not split into three parts, so nothing is written and the
  // date stays null, unlike the refused dates above.
  EXPECT_EQ(logic_.ParseDate("2024/2", untouched), 0);
  EXPECT_EQ(logic_.ParseDate(nullptr, untouched), 0);
  EXPECT_TRUE(untouched.IsNull());

  struct TimeCase {
    const char* text;
    int ok, h, m, s;
  };
  // The seconds may be left out and then become 0, and spaces around the numbers are accepted.
  // Values out of range are refused but still stored, as with dates.
  const TimeCase times[] = {
      {"9:5", 1, 9, 5, 0},     {"23:59:59", 1, 23, 59, 59},
      {"24:00", 0, 24, 0, 0},  {" 7 : 08 : 09 ", 1, 7, 8, 9},
      {"12:60", 0, 12, 60, 0}, {"1:2:60", 0, 1, 2, 60},
  };
  for (const TimeCase& c : times) {
    CQTime time;
    EXPECT_EQ(logic_.ParseTime(c.text, time), c.ok) << c.text;
    // Packs the three fields into one number for a single comparison: 23:59:59 gives 235959, and
    // the refused 1:2:60 gives 10260.
    EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second,
              c.h * 10000 + c.m * 100 + c.s)
        << c.text;
  }
  CQTime none;
  EXPECT_EQ(logic_.ParseTime("12", none), 0);
  // -1 is the hour of a fresh CQTime, so a text without a colon has left it as it was.
  EXPECT_EQ(none.hour, -1);
}

TEST_F(LogicBaseTest, ParseDateTimeAndCompactDate) {
  CQDateTime stamp;
  EXPECT_EQ(logic_.ParseDateTime("2024/3/9   14:05", stamp), 1);
  // Compares the whole stamp as one time value. The expected one sets second to 0, so this also
  // checks that the missing seconds were filled in.
  EXPECT_EQ(stamp.ToTime64(), [] {
    CQDateTime want;
    want.Set(2024, 3, 9);
    want.hour = 14;
    want.minute = 5;
    want.second = 0;
    return want.ToTime64();
  }());
  EXPECT_EQ(logic_.ParseDateTime("2024/3/9 14:05:61", stamp), 0);
  EXPECT_EQ(stamp.second, 61);
  // Each text lacks something needed to split it: the time, the colon, the slashes, or the second
  // slash. None of the stamp is written then, whereas 14:05:61 above was stored and refused.
  for (const char* broken :
       {"2024/3/9", "2024/3/9 1405", "2024-3-9 14:05", "2024/3 14:05"}) {
    CQDateTime kept;
    EXPECT_EQ(logic_.ParseDateTime(broken, kept), 0) << broken;
    EXPECT_EQ(kept.year, -1) << broken;  // untouched
  }

  CQDateTime run;
  run.Set(2023, 6, 1);
  run.hour = 12;
  run.minute = run.second = 0;
  // A four-digit text names only month and day; the year comes from the start time of the run,
  // fixed here at 2023 to keep the results independent of the real clock.
  system_.SetStartTime(run.ToTime64());
  struct Case {
    const char* text;
    int ok, y, m, d;
  };
  // Eight characters are cut as 4, 2 and 2. So "+2024031" gives "+202", "40" and "31": year 202,
  // month 40, day 31, refused for its month.
  const Case cases[] = {
      {"20240229", 1, 2024, 2, 29},
      {"20230229", 0, 2023, 2, 29},
      {"0229", 0, 2023, 2, 29},  // the year of the run, not a leap year
      {"0315", 1, 2023, 3, 15},
      {"+2024031", 0, 202, 40, 31},  // read as it stands
  };
  for (const Case& c : cases) {
    CQDate date;
    EXPECT_EQ(logic_.ParseCompactDate(c.text, date), c.ok) << c.text;
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day,
              c.y * 10000 + c.m * 100 + c.d)
        << c.text;
  }
  // A wrong length or a character that does not belong is refused before anything is stored, so
  // the date stays null.
  for (const char* refused : {"", "2024-0315", "2024 315", ",0315", "03a5"}) {
    CQDate date;
    EXPECT_EQ(logic_.ParseCompactDate(refused, date), 0) << refused;
    EXPECT_TRUE(date.IsNull()) << refused;
  }
  CQDate leap_run;
  run.Set(2024, 1, 1);
  system_.SetStartTime(run.ToTime64());
  // The same "0229" was refused for 2023. It passes now because the start time is read at each
  // call and 2024 is a leap year.
  EXPECT_EQ(logic_.ParseCompactDate("0229", leap_run), 1);
  EXPECT_EQ(leap_run.year, 2024);
}

}  // namespace

namespace {

constexpr int kRelationMap = 14;  // equal keys, records stay stored
constexpr int kUniqueMap = 13;    // one record per key, owned
constexpr int kTable = 16;
constexpr int kIndex = 17;

CQValue Long(int n) {
  CQValue value;
  value.SetLong(n);
  return value;
}

TEST_F(LogicBaseTest, MapsTablesAndIndexesByLinkName) {
  CQObject* root = WritableRoot();
  CQObject* a = logic_.CreateObject(root, kRecord);
  CQObject* b = logic_.CreateObject(root, kRecord);
  CQObject* c = logic_.CreateObject(root, kRecord);
  DWORD id_a = logic_.GetObjectID(a), id_b = logic_.GetObjectID(b);

  // A unique map, made on first use; a missing map that may not be made
  // takes nothing.
  EXPECT_EQ(logic_.PutLinkedMapItem(root, "none", Long(1), a, -1), 0);
  // Key 2 goes in before key 1, yet the walk below yields id_b first: the map is ordered by key,
  // not by insertion.
  EXPECT_EQ(logic_.PutLinkedMapItem(root, "names", Long(2), a, kUniqueMap), 1);
  EXPECT_EQ(logic_.PutLinkedMapItem(root, "names", Long(1), b, kUniqueMap), 1);
  // Key 1 is taken, so the put answers 0 and the entry for b stays in place.
  EXPECT_EQ(logic_.PutLinkedMapItem(root, "names", Long(1), c, kUniqueMap), 0);
  std::vector<DWORD> in_order;
  CQIFIterator* it = logic_.GetIterator(logic_.GetLinked(root, "names", -1));
  for (CQObject* o = it->GetNext(); o != nullptr; o = it->GetNext()) {
    in_order.push_back(logic_.GetObjectID(o));
  }
  EXPECT_EQ(in_order, (std::vector<DWORD>{id_b, id_a}));
  // Removing from a map that does not exist counts as done and answers 1. Compare the repeated
  // removal from "dates" below, where the map exists but the entry does not, and the answer is 0.
  EXPECT_EQ(logic_.RemoveLinkedMapItem(root, "absent", Long(1)), 1);

  // A relation map with equal keys, by (key, id).
  EXPECT_EQ(logic_.PutLinkedDBMapItem(root, "dates", Long(5), a, kRelationMap),
            1);
  EXPECT_EQ(logic_.PutLinkedDBMapItem(root, "dates", Long(5), b, kRelationMap),
            1);
  // Both records sit under key 5, so the id says which entry moves. Only b goes to key 7; a stays
  // under 5 until it is removed below.
  EXPECT_EQ(logic_.ChangeLinkedDBMapItem(root, "dates", Long(5), Long(7), id_b),
            1);
  EXPECT_EQ(
      logic_.ChangeLinkedDBMapItem(root, "absent", Long(5), Long(7), id_b), 0);
  CQIFDBMap* dates = logic_.GetLinkedDBMap(root, "dates", -1);
  EXPECT_EQ(dates->FindEntry(Long(7), id_b), b);
  EXPECT_EQ(logic_.RemoveLinkedDBMapItem(root, "absent", Long(5), id_a), 1);
  EXPECT_EQ(logic_.RemoveLinkedDBMapItem(root, "dates", Long(5), id_a), 1);
  EXPECT_EQ(logic_.RemoveLinkedDBMapItem(root, "dates", Long(5), id_a), 0);
  EXPECT_EQ(dates->GetCount(), 1);
  EXPECT_NE(logic_.GetObjectByID(root, id_a), nullptr);

  // An index of (key, value) pairs.
  CQValue v = Long(40);
  EXPECT_EQ(logic_.AddLinkedIndexItem(root, "none", Long(1), v, -1), 0);
  EXPECT_EQ(logic_.AddLinkedIndexItem(root, "idx", Long(1), v, kIndex), 1);
  // Adding a pair that is already there answers 1 but stores nothing new, as the count of 1 shows.
  // Removing it twice is just as harmless.
  EXPECT_EQ(logic_.AddLinkedIndexItem(root, "idx", Long(1), v, kIndex), 1);
  EXPECT_EQ(logic_.GetLinkedIndex(root, "idx", -1)->GetCount(), 1);
  EXPECT_EQ(logic_.RemoveLinkedIndexItem(root, "idx", Long(1), v), 1);
  EXPECT_EQ(logic_.RemoveLinkedIndexItem(root, "idx", Long(1), v), 1);
  EXPECT_EQ(logic_.RemoveLinkedIndexItem(root, "absent", Long(1), v), 1);
  EXPECT_EQ(logic_.GetLinkedIndex(root, "idx", -1)->GetCount(), 0);

  // A table's values, read as a value array in key order.
  CQIFTable* table = logic_.GetLinkedTable(root, "table", kTable);
  CQValue dw;
  // Put in out of order with values 300, 100 and 200; reading by key gives 100, 200, 300.
  for (int key : {3, 1, 2}) {
    dw.SetDWord(static_cast<DWORD>(key * 100));
    table->SetAt(Long(key), dw);
  }
  system_.EndRun();

  root = ReadOnlyRoot();
  CQDWordArray values;
  logic_.GetDWordArray(logic_.GetLinked(root, "table", -1), values);
  ASSERT_EQ(values.GetCount(), 3);
  EXPECT_EQ(values.GetAt(0), 100u);
  EXPECT_EQ(values.GetAt(2), 300u);
  // Fetched again because the earlier pointer came from the database that EndRun closed.
  dates = logic_.GetLinkedDBMap(root, "dates", -1);
  ASSERT_NE(dates, nullptr);
  EXPECT_NE(dates->FindEntry(Long(7), id_b), nullptr);
  EXPECT_EQ(dates->FindEntry(Long(5), id_b), nullptr);
  CQIFKeyValueIterator* entries =
      logic_.GetIndexIterator(logic_.GetLinkedIndex(root, "idx", -1));
  // The emptied index still exists after the commit; its iterator simply ends at once.
  EXPECT_EQ(entries->GetNext(), nullptr);
  EXPECT_EQ(logic_.GetLinkedMap(root, "names", -1)->GetCount(), 2);
}

}  // namespace
