/*
 * Walks a B-tree in key order, holding one leaf and a position in its item list. Positioning goes
 * through Place, which restarts the fetch count that the limit is tested against; reading goes
 * through Fetch, which takes the current entry and then has Step move on. NextItem and PrevItem
 * repeat Fetch until Accept agrees. The object and value cursors loop over those two and skip
 * entries that lack what they return, while the search cursors replace Accept to apply a filter. A
 * new cursor has no leaf, so it must be positioned before its first read.
 */
#include "db/btree_cursor.h"

#include <memory>

#include "base/exception.h"
#include "db/database.h"
#include "db/search.h"
#include "db/stored_btree.h"
#include "db/stored_btree_item.h"
#include "db/stored_record.h"

// ---------------------------------------------------------------------------
// CQBTreeIterator

CQBTreeIterator::CQBTreeIterator(CQBTree* tree)
    : tree_(tree), leaf_(nullptr), pos_(nullptr), limit_(-1), count_(0) {}

void CQBTreeIterator::Place(CQBTreeNode* leaf, CQPosition pos) {
  count_ = 0;
  // A null position drops the leaf too, so a leaf without entries leaves the cursor in the same
  // state as a tree without root.
  leaf_ = pos != nullptr ? leaf : nullptr;
  pos_ = pos;
}

void CQBTreeIterator::MoveFirst() {
  CQBTreeNode* leaf = tree_->GetFirstLeaf();
  Place(leaf, leaf != nullptr ? leaf->GetItems().GetHeadPosition() : nullptr);
}

void CQBTreeIterator::MoveLast() {
  CQBTreeNode* leaf = tree_->GetLastLeaf();
  Place(leaf, leaf != nullptr ? leaf->GetItems().GetTailPosition() : nullptr);
}

void CQBTreeIterator::Seek(CQBTreeItem* probe, int backward) {
  if (backward) {
    SeekBackward(probe);
  } else {
    SeekForward(probe);
  }
}

void CQBTreeIterator::SeekForward(CQBTreeItem* probe) {
  CQBTreeNode* leaf = tree_->FindLeaf(probe);
  if (leaf == nullptr) {
    Place(nullptr, nullptr);
    return;
  }
  CQPosition pos = leaf->FirstNotBelow(probe);
  if (pos != nullptr) {
    Place(leaf, pos);
    return;
  }
  CQPtrList<CQBTreeItem>& items = leaf->GetItems();
  // Every entry of the leaf is below the probe: one step from its last
  // entry leaves the cursor past it.
  Place(leaf, items.GetTailPosition());
  NextItem();
}

void CQBTreeIterator::SeekBackward(CQBTreeItem* probe) {
  CQBTreeNode* leaf = tree_->FindLeaf(probe);
  if (leaf == nullptr) {
    Place(nullptr, nullptr);
    return;
  }
  CQPosition pos = leaf->LastNotAbove(probe);
  if (pos != nullptr) {
    Place(leaf, pos);
    return;
  }
  CQPtrList<CQBTreeItem>& items = leaf->GetItems();
  // The probe lies before the leaf's first entry: stand on the last entry
  // of the preceding leaf without fetching (and filtering) anything.
  Place(leaf, items.GetHeadPosition());
  StepBackward();
}

CQBTreeItem* CQBTreeIterator::NextItem() {
  for (;;) {
    CQBTreeItem* item = Fetch(1);
    // The null test comes first, so Accept is never handed a null item.
    if (item == nullptr || Accept(item)) return item;
  }
}

CQBTreeItem* CQBTreeIterator::PrevItem() {
  for (;;) {
    CQBTreeItem* item = Fetch(0);
    if (item == nullptr || Accept(item)) return item;
  }
}

CQBTreeItem* CQBTreeIterator::Fetch(int forward) {
  // The count is tested before it is raised: with limit 2 the counts 0, 1 and 2 pass, giving three
  // fetches, and the fourth call answers null. A limit of 0 or below never stops the cursor.
  if (limit_ > 0 && count_ > limit_) return nullptr;
  if (leaf_ == nullptr || pos_ == nullptr) return nullptr;
  // The entry is read before the step, because Step overwrites both leaf_ and pos_.
  CQBTreeItem* item = leaf_->GetItems().GetAt(pos_);
  if (item == nullptr) ThrowError(kErrBTreeDamaged);
  if (forward) {
    StepForward();
  } else {
    StepBackward();
  }
  // Entries that Accept later refuses are counted as well, so a limited scan can end without
  // returning anything.
  ++count_;
  return item;
}

void CQBTreeIterator::StepForward() { Step(true); }

void CQBTreeIterator::StepBackward() { Step(false); }

// Moves to the next or previous entry; past the end of a leaf it climbs
// through the parents to the neighbouring subtree and takes its first (or
// last) leaf. Without a neighbour the iterator ends (no leaf).
void CQBTreeIterator::Step(bool forward) {
  pos_ = forward ? pos_->next : pos_->prev;
  if (pos_ != nullptr) return;
  CQBTreeNode* node = leaf_;
  // Cleared before the climb: if the loop runs out of parents, leaf_ and pos_ are both null and
  // the cursor has ended.
  leaf_ = nullptr;
  for (CQBTreeNode* parent = node->GetParent(); parent != nullptr;
       parent = node->GetParent()) {
    CQBTreeTrunkNode* trunk = parent->GetTrunkNode();
    if (trunk == nullptr) ThrowError(kErrBTreeDamaged);
    // The parent must list the node it was reached from. With children A and B, a forward step off
    // A finds B beside it and enters B's first leaf; off B there is no neighbour, so the climb
    // goes on from the trunk itself.
    CQPosition here = trunk->FindChildPosition(node);
    if (here == nullptr) ThrowError(kErrBTreeDamaged);
    CQPosition side = forward ? here->next : here->prev;
    if (side != nullptr) {
      CQBTreeNode* child = trunk->ChildOf(trunk->GetItems().GetAt(side));
      CQBTreeNode* leaf =
          forward ? child->GetFirstLeaf() : child->GetLastLeaf();
      leaf_ = leaf;
      pos_ = forward ? leaf->GetItems().GetHeadPosition()
                     : leaf->GetItems().GetTailPosition();
      // An empty neighbouring leaf ends the walk; leaves beyond it are not tried.
      if (pos_ == nullptr) leaf_ = nullptr;
      return;
    }
    node = trunk;
  }
}

// ---------------------------------------------------------------------------
// CQBTreeObjectIterator

CQObject* CQBTreeObjectIterator::NextObject(int forward) {
  for (;;) {
    CQBTreeItem* item = forward ? NextItem() : PrevItem();
    if (item == nullptr) return nullptr;
    CQItemIFObject* ref = item->GetIFObject();
    CQObject* object = ref != nullptr ? ref->GetObject() : nullptr;
    // An entry whose object cannot be obtained is passed over, but it has already used up one
    // fetch of the limit.
    if (object != nullptr) return object;
  }
}

CQObject* CQBTreeObjectIterator::GetNext() { return NextObject(1); }

CQObject* CQBTreeObjectIterator::GetPrev() { return NextObject(0); }

int CQBTreeObjectIterator::NextEntry(int forward, CQValue& key, DWORD& id) {
  for (;;) {
    CQBTreeItem* item = forward ? NextItem() : PrevItem();
    if (item == nullptr) return 0;
    CQItemIFDBObject* ref = item->GetIFDBObject();
    // The id is taken from the reference without asking for the object. On a 0 result key and id
    // keep their previous contents.
    if (ref == nullptr) continue;
    key.Assign(*item->GetKey());
    id = ref->GetID();
    return 1;
  }
}

int CQBTreeObjectIterator::GetNextEntry(CQValue& key, DWORD& id) {
  return NextEntry(1, key, id);
}

int CQBTreeObjectIterator::GetPrevEntry(CQValue& key, DWORD& id) {
  return NextEntry(0, key, id);
}

// ---------------------------------------------------------------------------
// CQBTreeValuesIterator

CQBTreeItem* CQBTreeValuesIterator::NextValueItem(int forward) {
  // An item returned from here has a value interface, which is why the callers use GetIFValue
  // without testing it.
  for (;;) {
    CQBTreeItem* item = forward ? NextItem() : PrevItem();
    if (item == nullptr || item->GetIFValue() != nullptr) return item;
  }
}

void CQBTreeValuesIterator::MoveTo(const CQValue& key, int backward) {
  // The tree makes the probe so that its Compare belongs to the tree's own kind of entry. It can
  // be destroyed on return because the cursor keeps a leaf and a position, not the probe.
  std::unique_ptr<CQBTreeItem> probe(GetTree()->CreateItem());
  probe->SetKey(key);
  Seek(probe.get(), backward);
}

CQValue* CQBTreeValuesIterator::GetNext() {
  CQBTreeItem* item = NextValueItem(1);
  return item != nullptr ? item->GetIFValue()->GetValue() : nullptr;
}

CQValue* CQBTreeValuesIterator::GetPrev() {
  CQBTreeItem* item = NextValueItem(0);
  return item != nullptr ? item->GetIFValue()->GetValue() : nullptr;
}

int CQBTreeValuesIterator::NextEntry(int forward, CQValue& key,
                                     CQValue& value) {
  CQBTreeItem* item = NextValueItem(forward);
  if (item == nullptr) return 0;
  key.Assign(*item->GetKey());
  value.Assign(*item->GetIFValue()->GetValue());
  return 1;
}

int CQBTreeValuesIterator::GetNextEntry(CQValue& key, CQValue& value) {
  return NextEntry(1, key, value);
}

int CQBTreeValuesIterator::GetPrevEntry(CQValue& key, CQValue& value) {
  return NextEntry(0, key, value);
}

// ---------------------------------------------------------------------------
// Search cursors

CQBTreeSearchIterator::CQBTreeSearchIterator(CQBTree* tree, CQSearch* filter)
    : CQBTreeIterator(tree), filter_(filter) {
  SetLimit(filter != nullptr ? filter->GetOption() : -1);
}

int CQBTreeSearchIterator::Accept(CQBTreeItem* item) {
  if (filter_ == nullptr) return 1;
  CQItemIFObject* ref = item->GetIFObject();
  CQObject* object = ref != nullptr ? ref->GetObject() : nullptr;
  // With a filter set, an entry without an object is refused; without a filter the same entry is
  // accepted.
  if (object == nullptr) return 0;
  return filter_->Match(object);
}

CQDBBTreeSearchIterator::CQDBBTreeSearchIterator(CQBTree* tree,
                                                 CQSearch* filter)
    : CQBTreeSearchIterator(tree, filter), database_(nullptr) {
  auto* stored_tree = dynamic_cast<CQDBBTree*>(tree);
  // For any other kind of tree database_ stays null, which switches the stored-body test off and
  // leaves only the match on the object.
  if (stored_tree != nullptr) database_ = stored_tree->GetDatabase();
}

int CQDBBTreeSearchIterator::RejectsStored(DWORD id) {
  // An answer of 0 means undecided, not matching: Accept then goes on to test the object. This
  // check also covers IsRecordClass, which uses database_ untested.
  if (database_ == nullptr || id == 0) return 0;
  DWORD class_code = 0;
  DWORD size = 0;
  const BYTE* body = database_->GetStoredBody(id, &class_code, &size, buffer_);
  if (body == nullptr || !IsRecordClass(class_code)) return 0;
  return GetFilter()->MatchStoredBody(body, size) == 0;
}

int CQDBBTreeSearchIterator::IsRecordClass(DWORD class_code) {
  for (const auto& [code, is_record] : record_classes_) {
    if (code == class_code) return is_record;
  }
  // A code not seen before costs one temporary instance, used just for the type test. A negative
  // result is remembered too: codes 5, 5, 9 build two instances, not three.
  std::unique_ptr<CQObject> object(database_->CreateInstance(class_code));
  int is_record = dynamic_cast<CQDBStdObject*>(object.get()) != nullptr;
  record_classes_.emplace_back(class_code, is_record);
  return is_record;
}

int CQDBBTreeSearchIterator::Accept(CQBTreeItem* item) {
  if (GetFilter() == nullptr) return 1;
  CQItemIFDBObject* stored = item->GetIFDBObject();
  // Tried before GetObject, so a record refused on its stored body is never requested as an
  // object.
  if (stored != nullptr && RejectsStored(stored->GetID())) return 0;
  CQItemIFObject* ref = item->GetIFObject();
  CQObject* object = ref != nullptr ? ref->GetObject() : nullptr;
  if (object == nullptr) return 0;
  if (GetFilter()->Match(object)) return 1;
  CQDBItem* entry = stored != nullptr ? stored->GetIndexEntry() : nullptr;
  // Only reached after a failed match, when object is no longer needed; it must not be used after
  // this call.
  if (entry != nullptr) entry->Unload();
  return 0;
}
