// Page views over a B-tree: one page of entries (or every entry of a key
// range) starting or ending at an anchor entry, optionally filtered by a
// search, plus the entries just outside the page for the links to the
// previous and next page.
//
// A view is configured (page size, direction, filter, anchor, bounds) and
// built once by its first use; the page then stays fixed. The page refers
// to the tree's own entries (only the anchor and the bounds are copies), so
// a view must not be used after the tree changed.
//
// Building, with N the page size (0 or less: no limit and no neighbours)
// and "forwards" meaning ascending order (reverse not set):
//  - page starting at the anchor: the cursor is sought to the anchor in
//    the page's direction; with N > 0 it first steps back twice and keeps
//    the second entry as the previous-page entry (unless it lies beyond the
//    start bound) and seeks again. Then it steps on, appending entries until
//    the end, an entry beyond the end bound, or an (N+1)th entry, which
//    becomes the next-page entry. Without an anchor it starts at the low
//    bound (forwards) or the high bound (reverse), else at the first or
//    last entry.
//  - page ending at the anchor: the mirror image; the page is collected
//    backwards and put in display order. Without an anchor it is the last
//    page in display order.
// The filter applies to every step, the neighbour steps included; the
// filter's option word limits how many entries one positioning examines.
// Following pages: the next-page entry is the anchor of a page starting at
// it, the previous-page entry that of a page ending at it.
#ifndef TOVI_DB_BTREE_SUBSET_H_
#define TOVI_DB_BTREE_SUBSET_H_

#include "base/object.h"
#include "base/ptr_list.h"
#include "base/value_collection.h"
#include "db/btree.h"
#include "db/btree_cursor.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

class CQSearch;

class CQBTreeSubSet : public CQObject {
 public:
  explicit CQBTreeSubSet(CQBTree* tree);
  CQBTreeSubSet(const CQBTreeSubSet&) = delete;
  CQBTreeSubSet& operator=(const CQBTreeSubSet&) = delete;
  // Deletes the scan cursor, the anchor and the bounds.
  ~CQBTreeSubSet() override;

  virtual int GetMaxCount() { return max_count_; }
  virtual void SetMaxCount(int count) { max_count_ = count; }
  virtual int IsReverse() { return reverse_; }
  virtual void SetReverse(int flag) { reverse_ = flag; }
  virtual CQSearch* GetFilter() { return filter_; }
  virtual void SetFilter(CQSearch* filter) { filter_ = filter; }
  virtual CQBTreeItem* GetAnchor() { return anchor_; }
  virtual int IsPageEnd() { return page_end_; }
  // SetAnchor, and the page starts / ends at it.
  virtual void SetPageStart(CQBTreeItem* item);
  virtual void SetPageEnd(CQBTreeItem* item);
  // Keep a copy of the entry (made with the tree's CreateItem and
  // Assign); null: none.
  virtual void SetAnchor(CQBTreeItem* item);
  virtual void SetLowBound(CQBTreeItem* item);
  virtual void SetHighBound(CQBTreeItem* item);
  // Build, then the entry before / after the page, or null.
  virtual CQBTreeItem* GetPrevPageItem();
  virtual CQBTreeItem* GetNextPageItem();
  // A new scan cursor over the tree with the filter (the previous one is
  // deleted).
  virtual CQBTreeIterator* CreateScanIterator() = 0;
  // Collects the page (once).
  virtual void Build();

  CQBTree* GetTree() const { return tree_; }
  // The page in display order (built first).
  CQPtrList<CQBTreeItem>& GetPage();
  // Appends an entry to a view that is filled by its maker instead of
  // Build, and marks it built.
  void AddPageItem(CQBTreeItem* item);

 protected:
  // The entry at the 0-based index of the page, null outside it.
  CQBTreeItem* PageItemAt(int index);

 private:
  // A copy of `item` for a setting, or null.
  CQBTreeItem* CopyOf(CQBTreeItem* item);
  // Whether `item` lies beyond the end (or start) bound of the direction.
  int BeyondEnd(CQBTreeItem* item);
  int BeyondStart(CQBTreeItem* item);
  CQBTreeItem* StepOn();
  CQBTreeItem* StepBack();
  void BuildFromStart();
  void BuildToEnd();

  CQBTree* tree_;
  int built_;
  CQBTreeIterator* scan_;
  int max_count_;
  int reverse_;
  CQSearch* filter_;
  CQBTreeItem* anchor_;
  int page_end_;
  CQBTreeItem* low_;
  CQBTreeItem* high_;
  CQBTreeItem* prev_page_;
  CQBTreeItem* next_page_;
  CQPtrList<CQBTreeItem> page_;
};

class CQBTreeSubSetDBList;

// Cursor over the records of a map view.
class CQBTreeSubSetIterator : public CQIFIterator {
 public:
  explicit CQBTreeSubSetIterator(CQBTreeSubSetDBList* view);
  void MoveFirst() override;
  void MoveLast() override;
  CQObject* GetNext() override;
  CQObject* GetPrev() override;

 private:
  CQBTreeSubSetDBList* view_;
  CQPosition pos_;
};

// Read-only list view of a map page: its records, loaded on demand.
// Every modifying list operation answers 0.
class CQBTreeSubSetDBList : public CQBTreeSubSet,
                            public CQIFDBList,
                            public CQIFDBSubSet {
 public:
  explicit CQBTreeSubSetDBList(CQBTree* tree) : CQBTreeSubSet(tree) {}

  CQIFList* GetIFList() override { return this; }
  CQIFDBList* GetIFDBList() override { return this; }
  CQIFSubSet* GetIFSubSet() override { return this; }
  CQIFDBSubSet* GetIFDBSubSet() override { return this; }
  // A CQDBBTreeSearchIterator with the filter.
  CQBTreeIterator* CreateScanIterator() override;

  int GetCount() override;
  int IsEmpty() override;
  CQObject* GetAt(int index) override;
  CQObject* GetFirst() override;
  CQObject* GetLast() override;
  int InsertAt(int index, CQObject* object) override { return 0; }
  int AddHead(CQObject* object) override { return 0; }
  int AddTail(CQObject* object) override { return 0; }
  CQObject* DetachAt(int index) override { return nullptr; }
  int RemoveAt(int index) override { return 0; }
  int RemoveHead() override { return 0; }
  int RemoveTail() override { return 0; }
  int RemoveAll() override { return 0; }
  CQIFIterator* CreateIterator() override;
  int FindIndex(DWORD id) override;
  CQObject* Find(DWORD id) override;
  CQObject* Detach(DWORD id) override { return nullptr; }
  int Remove(DWORD id) override { return 0; }
  int MoveUp(DWORD id) override { return 0; }
  int MoveDown(DWORD id) override { return 0; }
  int MoveToHead(DWORD id) override { return 0; }
  int MoveToTail(DWORD id) override { return 0; }

  const CQValue* GetPrevPageKey() override;
  const CQValue* GetNextPageKey() override;
  DWORD GetPrevPageID() override;
  DWORD GetNextPageID() override;

  // The record an entry refers to, or null.
  static CQObject* RecordOf(CQBTreeItem* item);

 private:
  CQPtrList<CQBTreeSubSetIterator> iterators_;  // owned
};

class CQBTreeSubSetValues;

// Cursor over the values of a value view.
class CQBTreeSubSetValueIterator : public CQIFValueIterator {
 public:
  explicit CQBTreeSubSetValueIterator(CQBTreeSubSetValues* view);
  void MoveFirst() override;
  void MoveLast() override;
  CQValue* GetNext() override;
  CQValue* GetPrev() override;

 private:
  CQBTreeSubSetValues* view_;
  CQPosition pos_;
};

// Read-only values view of a table or index page. Every modifying
// operation answers 0.
class CQBTreeSubSetValues : public CQBTreeSubSet,
                            public CQIFValues,
                            public CQIFValueSubSet {
 public:
  explicit CQBTreeSubSetValues(CQBTree* tree) : CQBTreeSubSet(tree) {}

  CQIFValues* GetIFValues() override { return this; }
  CQIFSubSet* GetIFSubSet() override { return this; }
  CQIFValueSubSet* GetIFValueSubSet() override { return this; }
  // A CQBTreeSearchIterator without filter.
  CQBTreeIterator* CreateScanIterator() override;

  int GetCount() override;
  int IsEmpty() override;
  // Index of the first entry whose value compares equal, -1 when none.
  int Find(const CQValue& value) override;
  CQValue* GetAt(int index) override;
  CQValue* GetFirst() override;
  CQValue* GetLast() override;
  int InsertAt(int index, const CQValue& value) override { return 0; }
  int AddHead(const CQValue& value) override { return 0; }
  int Add(const CQValue& value) override { return 0; }
  int RemoveAt(int index) override { return 0; }
  int RemoveFirst() override { return 0; }
  int RemoveLast() override { return 0; }
  int Remove(const CQValue& value) override { return 0; }
  int RemoveAll() override { return 0; }
  CQIFValueIterator* CreateIterator() override;

  const CQValue* GetPrevPageKey() override;
  const CQValue* GetNextPageKey() override;
  const CQValue* GetPrevPageValue() override;
  const CQValue* GetNextPageValue() override;

  // The payload value of an entry, or null.
  static CQValue* ValueOf(CQBTreeItem* item);

 private:
  CQPtrList<CQBTreeSubSetValueIterator> iterators_;  // owned
};

#endif  // TOVI_DB_BTREE_SUBSET_H_
