// B-tree cursors: walk the entries of a tree in key order.
//
// A cursor stands on a leaf and a position in its item list: the entry that
// the next NextItem or PrevItem returns (both return the entry at the
// position first, then move forwards or backwards). There are no sibling
// links: stepping off a leaf climbs through the parents to the next (or
// previous) child and descends to its first (or last) leaf. Past either end
// the cursor has no leaf and answers null until it is positioned again.
//
// Limit: with a limit L above 0 a cursor fetches at most L + 1 entries
// (accepted or not) between two positionings, then answers null. Accept
// filters the entries NextItem and PrevItem return (every entry here).
//
// Seeks: SeekForward(probe) stands on the first entry not below the probe;
// SeekBackward(probe) on the last entry not above it. When the probe lies
// before the first entry of the leaf it leads to, the backward seek moves to
// the tail of the preceding leaf without fetching anything, so a filter
// never makes it pass over an accepted entry there.
//
// Cursors are valid only while the tree does not change and its nodes stay
// loaded.
#ifndef TOVI_DB_BTREE_CURSOR_H_
#define TOVI_DB_BTREE_CURSOR_H_

#include <utility>
#include <vector>

#include "db/btree.h"
#include "db/btree_interfaces.h"
#include "db/btree_item.h"
#include "db/btree_node.h"

class CQDatabase;
class CQSearch;

class CQBTreeIterator {
 public:
  explicit CQBTreeIterator(CQBTree* tree);
  CQBTreeIterator(const CQBTreeIterator&) = delete;
  CQBTreeIterator& operator=(const CQBTreeIterator&) = delete;
  virtual ~CQBTreeIterator() {}

  // Count 0, on the first entry / the last entry of the tree (unpositioned
  // on a tree without root).
  virtual void MoveFirst();
  virtual void MoveLast();
  // SeekBackward when `backward` is not 0, else SeekForward.
  virtual void Seek(CQBTreeItem* probe, int backward);
  virtual void SeekForward(CQBTreeItem* probe);
  virtual void SeekBackward(CQBTreeItem* probe);
  // The next / previous entry that Accept accepts; null at the end or once
  // the limit is reached.
  virtual CQBTreeItem* NextItem();
  virtual CQBTreeItem* PrevItem();
  // Whether NextItem and PrevItem may return `item`; 1 here.
  virtual int Accept(CQBTreeItem* item) { return 1; }

  CQBTree* GetTree() const { return tree_; }
  int GetLimit() const { return limit_; }
  void SetLimit(int limit) { limit_ = limit; }
  // Entries fetched since the cursor was last positioned.
  int GetFetchCount() const { return count_; }

 private:
  // Fetches the entry at the position and moves on (forwards when
  // `forward`); null when the cursor stands nowhere or the limit is spent.
  CQBTreeItem* Fetch(int forward);
  // Moves the position one entry on, climbing to the next leaf when needed.
  void StepForward();
  void StepBackward();
  void Step(bool forward);
  // Positions on `leaf` at `pos` with count 0.
  void Place(CQBTreeNode* leaf, CQPosition pos);

  CQBTree* tree_;
  CQBTreeNode* leaf_;
  CQPosition pos_;
  int limit_;
  int count_;
};

// Map cursor: records, or key and record id.
class CQBTreeObjectIterator : public CQBTreeIterator, public CQIFMapIterator {
 public:
  explicit CQBTreeObjectIterator(CQBTree* tree) : CQBTreeIterator(tree) {}

  void MoveFirst() override { CQBTreeIterator::MoveFirst(); }
  void MoveLast() override { CQBTreeIterator::MoveLast(); }
  CQObject* GetNext() override;
  CQObject* GetPrev() override;
  int GetNextEntry(CQValue& key, DWORD& id) override;
  int GetPrevEntry(CQValue& key, DWORD& id) override;

 private:
  CQObject* NextObject(int forward);
  int NextEntry(int forward, CQValue& key, DWORD& id);
};

// Table and index cursor: values, or key and value.
class CQBTreeValuesIterator : public CQBTreeIterator,
                              public CQIFKeyValueIterator {
 public:
  explicit CQBTreeValuesIterator(CQBTree* tree) : CQBTreeIterator(tree) {}

  void MoveFirst() override { CQBTreeIterator::MoveFirst(); }
  void MoveLast() override { CQBTreeIterator::MoveLast(); }
  void MoveTo(const CQValue& key, int backward) override;
  CQValue* GetNext() override;
  CQValue* GetPrev() override;
  int GetNextEntry(CQValue& key, CQValue& value) override;
  int GetPrevEntry(CQValue& key, CQValue& value) override;

 private:
  CQBTreeItem* NextValueItem(int forward);
  int NextEntry(int forward, CQValue& key, CQValue& value);
};

// Cursor with a filter (not owned, or null): an entry is accepted when
// there is no filter or when the object it refers to matches the filter.
// The limit is the filter's option word (-1 = none).
class CQBTreeSearchIterator : public CQBTreeIterator {
 public:
  CQBTreeSearchIterator(CQBTree* tree, CQSearch* filter);

  int Accept(CQBTreeItem* item) override;
  CQSearch* GetFilter() const { return filter_; }

 private:
  CQSearch* filter_;
};

// The stored-tree variant: a record that does not match is unloaded from
// the database's memory at once, so a long scan keeps only the matches. A
// record that is not loaded, of a class that is a CQDBStdObject, is first
// tried on its stored body (CQSearch::MatchStoredBody): one that does not
// match is passed over without being built.
class CQDBBTreeSearchIterator : public CQBTreeSearchIterator {
 public:
  CQDBBTreeSearchIterator(CQBTree* tree, CQSearch* filter);
  int Accept(CQBTreeItem* item) override;

 private:
  // 1 when the record of `id` is known not to match from its stored body.
  int RejectsStored(DWORD id);
  // 1 when the database builds a CQDBStdObject for the class code (asked
  // once per code).
  int IsRecordClass(DWORD class_code);

  CQDatabase* database_;
  std::vector<std::pair<DWORD, int>> record_classes_;
  std::vector<BYTE> buffer_;
};

#endif  // TOVI_DB_BTREE_CURSOR_H_
