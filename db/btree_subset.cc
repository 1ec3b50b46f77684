/*
 * Collects one page of a B-tree's entries and shows it as a list of records or of values. Readers
 * reach the page through GetPage, whose Build asks the subclass for a scan cursor once, then
 * gathers entries from the start onwards or from the end backwards. Size, direction, filter,
 * anchor and bounds must therefore be set before the first read, as a later change leaves a built
 * page as it is. The two view classes differ in the cursor they supply and in how they unwrap an
 * entry, through RecordOf or ValueOf. Their iterators walk the collected page, not the tree.
 */
#include "db/btree_subset.h"

#include <new>

#include "base/exception.h"
#include "db/stored_btree_item.h"

// ---------------------------------------------------------------------------
// CQBTreeSubSet

CQBTreeSubSet::CQBTreeSubSet(CQBTree* tree)
    : tree_(tree),
      built_(0),
      scan_(nullptr),
      max_count_(0),
      reverse_(0),
      filter_(nullptr),
      anchor_(nullptr),
      page_end_(0),
      low_(nullptr),
      high_(nullptr),
      prev_page_(nullptr),
      next_page_(nullptr) {
  // The page borrows entries that the tree owns, so unlinking them or destroying the list must not
  // delete them.
  page_.SetAutoDelete(0);
}

CQBTreeSubSet::~CQBTreeSubSet() {
  delete scan_;
  delete anchor_;
  delete low_;
  delete high_;
}

CQBTreeItem* CQBTreeSubSet::CopyOf(CQBTreeItem* item) {
  if (item == nullptr) return nullptr;
  CQBTreeItem* copy = tree_->CreateItem();
  copy->Assign(item);
  return copy;
}

// Copies before deleting the old anchor, so the view's own GetAnchor() may be passed in. The
// caller keeps ownership of `item`.
void CQBTreeSubSet::SetAnchor(CQBTreeItem* item) {
  CQBTreeItem* copy = CopyOf(item);
  delete anchor_;
  anchor_ = copy;
}

void CQBTreeSubSet::SetPageStart(CQBTreeItem* item) {
  SetAnchor(item);
  page_end_ = 0;
}

void CQBTreeSubSet::SetPageEnd(CQBTreeItem* item) {
  SetAnchor(item);
  page_end_ = 1;
}

void CQBTreeSubSet::SetLowBound(CQBTreeItem* item) {
  CQBTreeItem* copy = CopyOf(item);
  delete low_;
  low_ = copy;
}

void CQBTreeSubSet::SetHighBound(CQBTreeItem* item) {
  CQBTreeItem* copy = CopyOf(item);
  delete high_;
  high_ = copy;
}

CQBTreeItem* CQBTreeSubSet::GetPrevPageItem() {
  Build();
  return prev_page_;
}

CQBTreeItem* CQBTreeSubSet::GetNextPageItem() {
  Build();
  return next_page_;
}

CQPtrList<CQBTreeItem>& CQBTreeSubSet::GetPage() {
  Build();
  return page_;
}

// Setting built_ first makes later reads skip Build, which would empty the page and scan the tree.
// Both neighbours stay null in a view filled this way.
void CQBTreeSubSet::AddPageItem(CQBTreeItem* item) {
  built_ = 1;
  if (page_.AddTail(item) == nullptr) ThrowError(kErrNoMemory);
}

CQBTreeItem* CQBTreeSubSet::PageItemAt(int index) {
  CQPtrList<CQBTreeItem>& page = GetPage();
  return page.GetAt(page.FindIndex(index));
}

// Bounds are inclusive, as an entry equal to one is not beyond it. With bounds 10 and 20, a
// forward page ends before 21 and a reverse page before 9.
int CQBTreeSubSet::BeyondEnd(CQBTreeItem* item) {
  if (reverse_) return low_ != nullptr && item->Compare(low_) < 0;
  return high_ != nullptr && item->Compare(high_) > 0;
}

int CQBTreeSubSet::BeyondStart(CQBTreeItem* item) {
  if (reverse_) return high_ != nullptr && item->Compare(high_) > 0;
  return low_ != nullptr && item->Compare(low_) < 0;
}

// Steps in display order, which is descending in the tree when reverse_ is set. The two build
// methods use only StepOn and StepBack, so they need no separate loops for the directions.
CQBTreeItem* CQBTreeSubSet::StepOn() {
  return reverse_ ? scan_->PrevItem() : scan_->NextItem();
}

CQBTreeItem* CQBTreeSubSet::StepBack() {
  return reverse_ ? scan_->NextItem() : scan_->PrevItem();
}

void CQBTreeSubSet::Build() {
  if (built_) return;
  page_.RemoveAll();
  prev_page_ = nullptr;
  next_page_ = nullptr;
  built_ = 1;
  // The new cursor is made before the old one is deleted, so scan_ never points at a deleted
  // cursor if creation throws.
  CQBTreeIterator* scan = CreateScanIterator();
  delete scan_;
  scan_ = scan;
  if (page_end_) {
    BuildToEnd();
  } else {
    BuildFromStart();
  }
}

// With entries 1 to 9, a page size of 3 and anchor 4, the forward page is 4, 5, 6, with 3 as
// previous and 7 as next neighbour. In reverse from anchor 6 it is 6, 5, 4, with 7 and 3.
void CQBTreeSubSet::BuildFromStart() {
  if (anchor_ != nullptr) {
    scan_->Seek(anchor_, reverse_);
    if (max_count_ > 0) {
      // The answer of the first step back is dropped; only the second is the neighbour. These
      // steps move the cursor, hence the second Seek before collecting.
      StepBack();
      CQBTreeItem* before = StepBack();
      if (before != nullptr && !BeyondStart(before)) prev_page_ = before;
      scan_->Seek(anchor_, reverse_);
    }
  } else if (!reverse_) {
    if (low_ != nullptr) {
      scan_->SeekForward(low_);
    } else {
      scan_->MoveFirst();
    }
  } else if (high_ != nullptr) {
    scan_->SeekBackward(high_);
  } else {
    scan_->MoveLast();
  }
  for (CQBTreeItem* item = StepOn(); item != nullptr; item = StepOn()) {
    // The bound is tested before the page size, so an entry outside the range can end the page but
    // never become the next-page entry.
    if (BeyondEnd(item)) break;
    if (max_count_ > 0 && page_.GetCount() >= max_count_) {
      next_page_ = item;
      break;
    }
    if (page_.AddTail(item) == nullptr) ThrowError(kErrNoMemory);
  }
}

// Mirror of BuildFromStart: with entries 1 to 9, size 3 and anchor 6, the scan meets 6, 5, 4 and
// the page reads 4, 5, 6, with 3 and 7 as neighbours. Without an anchor next_page_ stays null, as
// the page then ends at the end of the range.
void CQBTreeSubSet::BuildToEnd() {
  if (anchor_ != nullptr) {
    // The seek direction is inverted because collecting runs against the display order.
    scan_->Seek(anchor_, !reverse_);
    if (max_count_ > 0) {
      StepOn();
      CQBTreeItem* after = StepOn();
      if (after != nullptr && !BeyondEnd(after)) next_page_ = after;
      scan_->Seek(anchor_, !reverse_);
    }
  } else if (!reverse_) {
    if (high_ != nullptr) {
      scan_->SeekBackward(high_);
    } else {
      scan_->MoveLast();
    }
  } else if (low_ != nullptr) {
    scan_->SeekForward(low_);
  } else {
    scan_->MoveFirst();
  }
  for (CQBTreeItem* item = StepBack(); item != nullptr; item = StepBack()) {
    if (BeyondStart(item)) break;
    if (max_count_ > 0 && page_.GetCount() >= max_count_) {
      prev_page_ = item;
      break;
    }
    // Adding at the head turns the backward scan into display order.
    if (page_.AddHead(item) == nullptr) ThrowError(kErrNoMemory);
  }
}

// ---------------------------------------------------------------------------
// Map views

CQObject* CQBTreeSubSetDBList::RecordOf(CQBTreeItem* item) {
  // A null item answers null, so callers can pass on a missing neighbour or index without a test.
  CQItemIFObject* ref = item != nullptr ? item->GetIFObject() : nullptr;
  return ref != nullptr ? ref->GetObject() : nullptr;
}

CQBTreeIterator* CQBTreeSubSetDBList::CreateScanIterator() {
  CQBTreeIterator* scan =
      new (std::nothrow) CQDBBTreeSearchIterator(GetTree(), GetFilter());
  if (scan == nullptr) ThrowError(kErrNoMemory);
  return scan;
}

int CQBTreeSubSetDBList::GetCount() { return GetPage().GetCount(); }

int CQBTreeSubSetDBList::IsEmpty() { return GetCount() == 0; }

CQObject* CQBTreeSubSetDBList::GetAt(int index) {
  return RecordOf(PageItemAt(index));
}

CQObject* CQBTreeSubSetDBList::GetFirst() {
  return RecordOf(GetPage().GetHead());
}

CQObject* CQBTreeSubSetDBList::GetLast() {
  return RecordOf(GetPage().GetTail());
}

// The view keeps the cursor in iterators_ and owns it, so the caller must not delete it or use it
// after the view is gone.
CQIFIterator* CQBTreeSubSetDBList::CreateIterator() {
  CQBTreeSubSetIterator* cursor =
      new (std::nothrow) CQBTreeSubSetIterator(this);
  // One branch serves both failures: deleting null does nothing, and a cursor that could not be
  // linked has no other owner.
  if (cursor == nullptr || iterators_.AddTail(cursor) == nullptr) {
    delete cursor;
    ThrowError(kErrNoMemory);
  }
  return cursor;
}

// Compares the ids of the references without calling GetObject. Entries without a reference still
// count, so the result fits GetAt; with ids 7, 9, 9 a search for 9 gives 1.
int CQBTreeSubSetDBList::FindIndex(DWORD id) {
  int index = 0;
  CQPtrList<CQBTreeItem>& page = GetPage();
  for (CQPosition pos = page.GetHeadPosition(); pos != nullptr; ++index) {
    CQItemIFDBObject* ref = page.GetNext(pos)->GetIFDBObject();
    if (ref != nullptr && ref->GetID() == id) return index;
  }
  return -1;
}

CQObject* CQBTreeSubSetDBList::Find(DWORD id) {
  int index = FindIndex(id);
  return index >= 0 ? GetAt(index) : nullptr;
}

const CQValue* CQBTreeSubSetDBList::GetPrevPageKey() {
  CQBTreeItem* item = GetPrevPageItem();
  return item != nullptr ? item->GetKey() : nullptr;
}

const CQValue* CQBTreeSubSetDBList::GetNextPageKey() {
  CQBTreeItem* item = GetNextPageItem();
  return item != nullptr ? item->GetKey() : nullptr;
}

// Answers 0 when there is no previous page, when the page size is unlimited, or when the entry has
// no database reference.
DWORD CQBTreeSubSetDBList::GetPrevPageID() {
  CQBTreeItem* item = GetPrevPageItem();
  CQItemIFDBObject* ref = item != nullptr ? item->GetIFDBObject() : nullptr;
  return ref != nullptr ? ref->GetID() : 0;
}

DWORD CQBTreeSubSetDBList::GetNextPageID() {
  CQBTreeItem* item = GetNextPageItem();
  CQItemIFDBObject* ref = item != nullptr ? item->GetIFDBObject() : nullptr;
  return ref != nullptr ? ref->GetID() : 0;
}

// Taking the head position builds the page, so creating a cursor already fixes the view's
// settings.
CQBTreeSubSetIterator::CQBTreeSubSetIterator(CQBTreeSubSetDBList* view)
    : view_(view), pos_(view->GetPage().GetHeadPosition()) {}

void CQBTreeSubSetIterator::MoveFirst() {
  pos_ = view_->GetPage().GetHeadPosition();
}

void CQBTreeSubSetIterator::MoveLast() {
  pos_ = view_->GetPage().GetTailPosition();
}

// GetNext moves pos_ on as it reads. An entry without a record also answers null, although the
// cursor has advanced.
CQObject* CQBTreeSubSetIterator::GetNext() {
  return CQBTreeSubSetDBList::RecordOf(view_->GetPage().GetNext(pos_));
}

CQObject* CQBTreeSubSetIterator::GetPrev() {
  return CQBTreeSubSetDBList::RecordOf(view_->GetPage().GetPrev(pos_));
}

// ---------------------------------------------------------------------------
// Value views

CQValue* CQBTreeSubSetValues::ValueOf(CQBTreeItem* item) {
  CQItemIFValue* payload = item != nullptr ? item->GetIFValue() : nullptr;
  return payload != nullptr ? payload->GetValue() : nullptr;
}

CQBTreeIterator* CQBTreeSubSetValues::CreateScanIterator() {
  // The null filter means that SetFilter has no effect on a value view.
  CQBTreeIterator* scan =
      new (std::nothrow) CQBTreeSearchIterator(GetTree(), nullptr);
  if (scan == nullptr) ThrowError(kErrNoMemory);
  return scan;
}

int CQBTreeSubSetValues::GetCount() { return GetPage().GetCount(); }

int CQBTreeSubSetValues::IsEmpty() { return GetCount() == 0; }

// Searches the page only, so a value stored elsewhere in the tree gives -1. Entries without a
// value are skipped but still counted, which keeps the index valid for GetAt.
int CQBTreeSubSetValues::Find(const CQValue& value) {
  int index = 0;
  CQPtrList<CQBTreeItem>& page = GetPage();
  for (CQPosition pos = page.GetHeadPosition(); pos != nullptr; ++index) {
    CQValue* stored = ValueOf(page.GetNext(pos));
    if (stored != nullptr && stored->Compare(value) == 0) return index;
  }
  return -1;
}

CQValue* CQBTreeSubSetValues::GetAt(int index) {
  return ValueOf(PageItemAt(index));
}

CQValue* CQBTreeSubSetValues::GetFirst() {
  return ValueOf(GetPage().GetHead());
}

CQValue* CQBTreeSubSetValues::GetLast() { return ValueOf(GetPage().GetTail()); }

CQIFValueIterator* CQBTreeSubSetValues::CreateIterator() {
  CQBTreeSubSetValueIterator* cursor =
      new (std::nothrow) CQBTreeSubSetValueIterator(this);
  if (cursor == nullptr || iterators_.AddTail(cursor) == nullptr) {
    delete cursor;
    ThrowError(kErrNoMemory);
  }
  return cursor;
}

const CQValue* CQBTreeSubSetValues::GetPrevPageKey() {
  CQBTreeItem* item = GetPrevPageItem();
  return item != nullptr ? item->GetKey() : nullptr;
}

const CQValue* CQBTreeSubSetValues::GetNextPageKey() {
  CQBTreeItem* item = GetNextPageItem();
  return item != nullptr ? item->GetKey() : nullptr;
}

const CQValue* CQBTreeSubSetValues::GetPrevPageValue() {
  return ValueOf(GetPrevPageItem());
}

const CQValue* CQBTreeSubSetValues::GetNextPageValue() {
  return ValueOf(GetNextPageItem());
}

// The cursor starts at the head, so a walk with GetPrev from the end needs MoveLast first.
CQBTreeSubSetValueIterator::CQBTreeSubSetValueIterator(
    CQBTreeSubSetValues* view)
    : view_(view), pos_(view->GetPage().GetHeadPosition()) {}

void CQBTreeSubSetValueIterator::MoveFirst() {
  pos_ = view_->GetPage().GetHeadPosition();
}

void CQBTreeSubSetValueIterator::MoveLast() {
  pos_ = view_->GetPage().GetTailPosition();
}

CQValue* CQBTreeSubSetValueIterator::GetNext() {
  return CQBTreeSubSetValues::ValueOf(view_->GetPage().GetNext(pos_));
}

CQValue* CQBTreeSubSetValueIterator::GetPrev() {
  return CQBTreeSubSetValues::ValueOf(view_->GetPage().GetPrev(pos_));
}
