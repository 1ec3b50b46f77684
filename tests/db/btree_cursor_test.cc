// Cursors and page views over a stored map: paging forwards and backwards,
// with and without a filter, bounds, neighbours and the scan limit.
#include "db/btree_cursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db/btree_map.h"
#include "db/btree_subset.h"
#include "db/search.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::IdOf;
using btree_test::Long;
using btree_test::Store;
using btree_test::Text;

// A unique Long map whose record under key k holds the value "n" = k.
class PagingTest : public ::testing::Test {
 public:
  // Plain ints let a test state a whole page as literals. Zero can stand for "no neighbour"
  // because the maps read through this type have keys from 1 upwards.
  struct Page {
    std::vector<int> keys;
    int prev;  // key of the previous-page entry, 0 when none
    int next;
  };

 protected:
  // Both ends are inclusive, so Fill(10, 100, 10) makes ten entries. Nothing is committed here; a
  // test that needs the records in the files has to call Reopen() on the store.
  void Fill(int from, int to, int step = 1) {
    map_ = store_.NewLinked("M", kDBBTreeUniqueMapCode)->GetIFDBMap();
    for (int k = from; k <= to; k += step) {
      CQObject* record = store_.db()->NewObject(2);
      // The map key and "n" come from the same k, so Keys() can read "n" from the records and
      // still be compared with map keys.
      record->GetIFObject()->SetValue("n", Long(k));
      map_->Add(Long(k), record);
    }
  }

  // The keys of a page view.
  static std::vector<int> Keys(CQObject* view) {
    // These are the records' current "n" values, not the map's own keys; the two part ways once a
    // test changes "n" after Fill().
    std::vector<int> keys;
    CQIFDBList* list = view->GetIFDBList();
    for (int i = 0; i < list->GetCount(); ++i) {
      keys.push_back(list->GetAt(i)->GetIFObject()->GetValue("n")->GetLong());
    }
    return keys;
  }

  static int Neighbour(const CQValue* key) {
    return key != nullptr ? key->GetLong() : 0;
  }

  static Page Read(CQObject* view) {
    CQIFDBSubSet* sub = view->GetIFDBSubSet();
    return {Keys(view), Neighbour(sub->GetPrevPageKey()),
            Neighbour(sub->GetNextPageKey())};
  }

  Store store_;
  // Belongs to the database currently open in store_. Reopen() destroys that database, so the
  // pointer must be fetched again through Linked("M") before its next use.
  CQIFDBMap* map_ = nullptr;
};

void ExpectPage(const char* name, PagingTest::Page got, std::vector<int> keys,
                int prev, int next) {
  SCOPED_TRACE(name);
  EXPECT_EQ(got.keys, keys);
  EXPECT_EQ(got.prev, prev);
  EXPECT_EQ(got.next, next);
}

TEST_F(PagingTest, PagesOfTenEntriesForwardsAndBackwards) {
  Fill(1, 10);
  CQValue five = Long(5), four = Long(4), six = Long(6);
  // The next-page key is the first entry not shown, here 5, so it can serve directly as the anchor
  // of the following page.
  ExpectPage("first",
             Read(map_->CreatePage(4, 0, nullptr, nullptr, nullptr, nullptr)),
             {1, 2, 3, 4}, 0, 5);
  ExpectPage("starting at 5",
             Read(map_->CreatePage(4, 0, nullptr, &five, nullptr, nullptr)),
             {5, 6, 7, 8}, 4, 9);
  // For CreatePageBefore the anchor is the last entry of the page and is itself included; the keys
  // still come in the view's direction.
  ExpectPage(
      "ending at 4",
      Read(map_->CreatePageBefore(4, 0, nullptr, &four, nullptr, nullptr)),
      {1, 2, 3, 4}, 0, 5);
  ExpectPage("reverse first",
             Read(map_->CreatePage(4, 1, nullptr, nullptr, nullptr, nullptr)),
             {10, 9, 8, 7}, 0, 6);
  // Without an anchor, the page before starts from the end of the tree, which gives the last four
  // entries and no next page.
  ExpectPage(
      "last page",
      Read(map_->CreatePageBefore(4, 0, nullptr, nullptr, nullptr, nullptr)),
      {7, 8, 9, 10}, 6, 0);
  ExpectPage("reverse starting at 5",
             Read(map_->CreatePage(4, 1, nullptr, &five, nullptr, nullptr)),
             {5, 4, 3, 2}, 6, 1);
  // In a reverse view "previous" means the higher key: the page runs 8 down to 5, so 9 precedes it
  // and 4 follows.
  ExpectPage(
      "reverse ending at 5",
      Read(map_->CreatePageBefore(4, 1, nullptr, &five, nullptr, nullptr)),
      {8, 7, 6, 5}, 9, 4);
  // The bound includes 6 and also limits the neighbour: 7 exists, but next is 0. The previous key
  // 4 is still reported, as no low bound is set.
  ExpectPage("high bound 6",
             Read(map_->CreatePage(4, 0, nullptr, &five, nullptr, &six)),
             {5, 6}, 4, 0);
  // A range includes both ends and reports no neighbours, although 3 and 7 are in the map.
  ExpectPage("range", Read(map_->CreateRange(&four, &six)), {4, 5, 6}, 0, 0);
}

TEST_F(PagingTest, AnchorMissingFromTheTreeTakesTheNearestEntry) {
  Fill(10, 100, 10);
  // 45 lies between two entries. A forward page begins at the next higher one, 50, and a page
  // ending there closes with the next lower one, 40.
  CQValue anchor = Long(45);
  ExpectPage("forwards",
             Read(map_->CreatePage(2, 0, nullptr, &anchor, nullptr, nullptr)),
             {50, 60}, 40, 70);
  ExpectPage(
      "ending",
      Read(map_->CreatePageBefore(2, 0, nullptr, &anchor, nullptr, nullptr)),
      {30, 40}, 20, 50);
}

TEST_F(PagingTest, FilterSkipsEntriesOnThePageAndForTheNeighbours) {
  Fill(1, 10);
  // All conditions must hold unless SetMatchAny is set, so the five inequalities together leave 2,
  // 4, 6, 8 and 10.
  CQSearch even;  // n is not one of the odd numbers
  for (int odd = 1; odd <= 9; odd += 2) {
    even.AddPropertyCondition(Long(odd), "n", kSearchNotEqual);
  }
  CQValue six = Long(6), four = Long(4);
  ExpectPage("first",
             Read(map_->CreatePage(2, 0, &even, nullptr, nullptr, nullptr)),
             {2, 4}, 0, 6);
  // Neighbours pass the filter too: going back from 6 skips 5 and gives 4, going on from 8 skips 9
  // and gives 10.
  ExpectPage("starting at 6",
             Read(map_->CreatePage(2, 0, &even, &six, nullptr, nullptr)),
             {6, 8}, 4, 10);
  ExpectPage("ending at 4",
             Read(map_->CreatePageBefore(2, 0, &even, &four, nullptr, nullptr)),
             {2, 4}, 0, 6);
  ExpectPage("reverse from 6",
             Read(map_->CreatePage(2, 1, &even, &six, nullptr, nullptr)),
             {6, 4}, 8, 2);
}

// A backward seek whose probe lies before the first entry of a leaf stands
// on the preceding leaf's last entry, also when a filter rejects the
// leaf's first entry: no accepted entry is passed over.
TEST_F(PagingTest, FilteredBackwardSeekKeepsThePrecedingLeafsLastEntry) {
  Fill(10, 600, 10);  // leaves of 26 and more: 10..260, 270..
  CQSearch filter;
  filter.AddPropertyCondition(Long(270), "n", kSearchNotEqual);
  // 265 falls between the two leaves. The page must end with 260 from the first leaf, and the next
  // key is 280 because the filter rejects 270.
  CQValue anchor = Long(265);
  ExpectPage(
      "ending at 265",
      Read(map_->CreatePageBefore(3, 0, &filter, &anchor, nullptr, nullptr)),
      {240, 250, 260}, 230, 280);
}

// A filter that rejects everything and counts what it is shown.
class CountingSearch : public CQSearch {
 public:
  int Accept(CQObject*) override {
    ++seen;
    return 0;
  }
  int seen = 0;
};

TEST_F(PagingTest, OptionWordLimitsTheEntriesExamined) {
  Fill(1, 200);
  CountingSearch filter;
  // With an option of 50 the scan ends at the 51st record shown to the filter, so the page comes
  // back empty although 200 entries exist.
  filter.SetOption(50);
  CQObject* view = map_->CreatePage(10, 0, &filter, nullptr, nullptr, nullptr);
  EXPECT_EQ(view->GetIFDBList()->GetCount(), 0);
  EXPECT_EQ(filter.seen, 51);
}

// A filtered page over records that are only in the files decides on their
// stored bodies what it decides on built records, leaves the rejected ones
// unbuilt, and judges a record with a pending change by that change.
TEST_F(PagingTest, StoredRecordsAreFilteredAsBuiltOnes) {
  Fill(1, 60);
  // Ids stay valid across Reopen() while object pointers do not. Slot 0 is unused so that the
  // index equals k.
  std::vector<DWORD> ids(61);
  for (int k = 1; k <= 60; ++k) {
    CQObject* record = map_->Find(Long(k));
    ids[k] = IdOf(record);
    record->GetIFObject()->SetValue("t", Text(k % 3 == 0 ? "Red Apple" : "x"));
  }
  struct Case {
    const char* what;
    std::function<void(CQSearch&)> conditions;
    // States the expected outcome for key k independently of the search classes.
    std::function<bool(int)> holds;
  };
  const Case cases[] = {
      {"equal",
       [](CQSearch& s) { s.AddPropertyCondition(Long(7), "n", kSearchEqual); },
       [](int k) { return k == 7; }},
      {"name in another case, greater",
       [](CQSearch& s) {
         s.AddPropertyCondition(Long(50), "N", kSearchGreater);
       },
       [](int k) { return k > 50; }},
      {"text contains, normalised",
       [](CQSearch& s) {
         s.AddPropertyTextCondition("APPLE", "t", kSearchContains);
       },
       [](int k) { return k % 3 == 0; }},
      {"any value",
       [](CQSearch& s) { s.AddPropertyCondition(Long(12), "", kSearchEqual); },
       [](int k) { return k == 12; }},
      {"missing value equal to null",
       [](CQSearch& s) {
         s.AddPropertyCondition(CQValue(), "absent", kSearchEqual);
       },
       [](int) { return true; }},
      {"match any",
       [](CQSearch& s) {
         s.SetMatchAny(1);
         s.AddPropertyCondition(Long(3), "n", kSearchEqual);
         s.AddPropertyCondition(Long(40), "n", kSearchEqual);
       },
       [](int k) { return k == 3 || k == 40; }},
      {"all of two",
       [](CQSearch& s) {
         s.AddPropertyCondition(Long(30), "n", kSearchLessEqual);
         s.AddPropertyTextCondition("apple", "t", kSearchContains);
       },
       [](int k) { return k <= 30 && k % 3 == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaves no record built, so the filter has to work on stored bodies. The first pass also
    // commits the records made above.
    store_.Reopen();
    map_ = store_.Linked("M")->GetIFDBMap();
    CQSearch filter;
    c.conditions(filter);
    std::vector<int> expected;
    for (int k = 1; k <= 60; ++k) {
      if (c.holds(k)) expected.push_back(k);
    }
    EXPECT_EQ(
        Keys(map_->CreatePage(100, 0, &filter, nullptr, nullptr, nullptr)),
        expected);
    for (int k = 1; k <= 60; ++k) {
      // An entry's object is null while its record is not built, so exactly the accepted records
      // may have one after the page was read.
      CQDBItem* entry = store_.db()->FindEntry(ids[k], 0, nullptr);
      EXPECT_EQ(entry->object != nullptr, c.holds(k)) << k;
    }
  }

  store_.Reopen();
  map_ = store_.Linked("M")->GetIFDBMap();
  // The files still hold 5 and 7. Judged by those stored bodies, record 7 would match and record 5
  // would not; the pending values 1000 and 0 reverse that.
  map_->Find(Long(5))->GetIFObject()->SetValue("n", Long(1000));
  map_->Find(Long(7))->GetIFObject()->SetValue("n", Long(0));
  // Drops the built objects, so the filter meets both records unbuilt but with changes not yet
  // committed.
  store_.db()->UnloadObject(ids[5]);
  store_.db()->UnloadObject(ids[7]);
  CQSearch changed;
  changed.SetMatchAny(1);
  changed.AddPropertyCondition(Long(500), "n", kSearchGreater);
  changed.AddPropertyCondition(Long(7), "n", kSearchEqual);
  EXPECT_EQ(Keys(map_->CreatePage(100, 0, &changed, nullptr, nullptr, nullptr)),
            std::vector<int>{1000});  // record 5, shown with its new "n"

  // A derived search is shown every record built.
  store_.Reopen();
  map_ = store_.Linked("M")->GetIFDBMap();
  CountingSearch counting;
  counting.AddPropertyCondition(Long(7), "n", kSearchEqual);
  map_->CreatePage(100, 0, &counting, nullptr, nullptr, nullptr);
  // Accept is overridden, so the condition on 7 plays no part and all 60 records reach the
  // counter.
  EXPECT_EQ(counting.seen, 60);
}

TEST_F(PagingTest, CursorEndsAndStartsAgain) {
  // At most 50 items fit in a node, so 120 entries make the cursor cross leaf borders.
  Fill(1, 120);
  CQBTree* tree = dynamic_cast<CQBTree*>(store_.Linked("M"));
  CQBTreeIterator cursor(tree);
  cursor.MoveFirst();
  // PrevItem answers the entry the cursor stands on and then steps back: the first call gives 1,
  // the second finds nothing before it.
  CQBTreeItem* first = cursor.PrevItem();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetKey()->GetLong(), 1);
  EXPECT_EQ(cursor.PrevItem(), nullptr);

  int count = 0;
  cursor.MoveFirst();
  while (cursor.NextItem() != nullptr) ++count;
  EXPECT_EQ(count, 120);
  // Running off the end leaves no position to step back from; MoveLast is needed to stand on 120
  // again.
  EXPECT_EQ(cursor.PrevItem(), nullptr);
  cursor.MoveLast();
  EXPECT_EQ(cursor.PrevItem()->GetKey()->GetLong(), 120);
  EXPECT_EQ(cursor.PrevItem()->GetKey()->GetLong(), 119);

  // Map cursors: records and entries, sought in both directions.
  CQIFMapIterator* it = map_->CreateIteratorAt(Long(60), 1);
  CQValue key;
  DWORD id = 0;
  ASSERT_EQ(it->GetPrevEntry(key, id), 1);
  EXPECT_EQ(key.GetLong(), 60);
  EXPECT_EQ(id, IdOf(map_->Find(Long(60))));
  // 200 is above the highest key 120, so a forward seek finds no entry and the first GetNext
  // already answers null.
  it = map_->CreateIteratorAt(Long(200), 0);
  EXPECT_EQ(it->GetNext(), nullptr);
}

}  // namespace
