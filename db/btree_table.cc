/*
 * Gives stored B-trees a value interface keyed by CQValue: one class maps a key to a single value,
 * the other maps a key to a set of values. Each lookup or change turns its key into a temporary
 * probe entry made by the tree's own CreateItem, and the CQDBBTree base searches, inserts or
 * removes with that probe. Insert takes its probe over; the other probes are freed when the call
 * ends. Pages and ranges turn their anchor and bounds into probes too, and BuildView sets up a
 * view that stays listed in views_, so callers do not delete cursors or views.
 */
#include "db/btree_table.h"

#include <memory>
#include <new>

#include "base/exception.h"

namespace {

template <typename T>
T* Keep(CQPtrList<T>& list, T* object) {
  // A null from AddTail means the list did not take the object, so it is freed here before the
  // error is raised. After a failed nothrow new the pointer is null and the delete does nothing.
  if (object == nullptr || list.AddTail(object) == nullptr) {
    delete object;
    ThrowError(kErrNoMemory);
  }
  return object;
}

void RequireKey(int accepted) {
  if (!accepted) ThrowError(kErrBTreeKeyType);
}

// A fresh leaf entry of `tree` holding the key and, when given, the value.
std::unique_ptr<CQBTreeItem> MakeProbe(CQBTree* tree, const CQValue& key,
                                       const CQValue* value) {
  // CreateItem is virtual, so the probe has the entry type this tree compares and, when inserted,
  // stores. The unique_ptr frees it if a later step raises.
  std::unique_ptr<CQBTreeItem> probe(tree->CreateItem());
  probe->SetKey(key);
  if (value != nullptr) {
    CQItemIFValue* payload = probe->GetIFValue();
    if (payload == nullptr) ThrowError(kErrBTreeDamaged);
    payload->SetValue(*value);
  }
  return probe;
}

// A probe for an optional anchor or bound key, or null.
std::unique_ptr<CQBTreeItem> MakeBound(CQBTree* tree, const CQValue* key,
                                       const CQValue* value) {
  // A null pointer and a null CQValue both count as not given, and the view then gets a null item
  // for that side.
  if (key == nullptr || key->IsNull()) return nullptr;
  return MakeProbe(tree, *key, value);
}

CQValue* ValueOf(CQBTreeItem* item) {
  // Null passes through, so the result of a failed search can be handed in directly. The pointer
  // comes from the entry itself; no copy is made here.
  CQItemIFValue* payload = item != nullptr ? item->GetIFValue() : nullptr;
  return payload != nullptr ? payload->GetValue() : nullptr;
}

// Configures and builds a value view.
CQObject* BuildView(CQBTreeSubSetValues* view, int max_count, int reverse,
                    int page_end, CQBTreeItem* anchor, CQBTreeItem* low,
                    CQBTreeItem* high) {
  view->SetMaxCount(max_count);
  view->SetReverse(reverse);
  if (page_end) {
    view->SetPageEnd(anchor);
  } else {
    view->SetPageStart(anchor);
  }
  view->SetLowBound(low);
  view->SetHighBound(high);
  // Build runs once every setting is in place and while the anchor and bound items still exist:
  // MakePage owns them and frees them after this function returns.
  view->Build();
  return view;
}

}  // namespace

CQBTreeValuesIterator* CQBTreeValueViews::NewIterator(CQBTree* tree) {
  return Keep(iterators_, new (std::nothrow) CQBTreeValuesIterator(tree));
}

CQBTreeSubSetValues* CQBTreeValueViews::NewView(CQBTree* tree) {
  return Keep(subsets_, new (std::nothrow) CQBTreeSubSetValues(tree));
}

// ---------------------------------------------------------------------------
// CQDBBTreeTable

CQBTreeItem* CQDBBTreeTable::CreateItem() {
  CQBTreeItem* item = new (std::nothrow) CQDBBTreeValueItem(GetDatabase());
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

CQBTreeNode* CQDBBTreeTable::CreateTrunkNode() {
  return Register(new (std::nothrow) CQDBBTreeTrunkNode(GetDatabase(), this));
}

CQBTreeNode* CQDBBTreeTable::CreateLeafNode() {
  return Register(new (std::nothrow)
                      CQDBBTreeValueLeafNode(GetDatabase(), this));
}

CQBTreeValuesIterator* CQDBBTreeTable::CreateValuesIterator() {
  return views_.NewIterator(this);
}

CQBTreeSubSetValues* CQDBBTreeTable::CreateSubSetValues() {
  return views_.NewView(this);
}

CQValue* CQDBBTreeTable::Find(const CQValue& key) {
  RequireKey(CheckKey(key));
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, nullptr);
  CQBTreeNode* leaf = nullptr;
  // Reading has no use for the leaf, but the base search reports it anyway. A missing key gives
  // null.
  return ValueOf(CQDBBTree::Find(probe.get(), &leaf));
}

int CQDBBTreeTable::SetAt(const CQValue& key, const CQValue& value) {
  RequireKey(CheckKey(key));
  // The probe carries the value from the start, so it can become the new entry itself when the key
  // is absent.
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, &value);
  CQBTreeNode* leaf = nullptr;
  CQBTreeItem* item = CQDBBTree::Find(probe.get(), &leaf);
  if (item != nullptr) {
    ValueOf(item)->Assign(value);
    // Assign works on the value alone, so the leaf has to be told that one of its entries changed.
    leaf->OnChanged();
    return 1;
  }
  // The tree owns the entry from here on, hence release instead of letting the unique_ptr free it.
  CQDBBTree::Insert(probe.release());
  return 1;
}

int CQDBBTreeTable::Remove(const CQValue& key) {
  RequireKey(CheckKey(key));
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, nullptr);
  // The tree detaches the matching entry and hands it back, and the unique_ptr frees it. Null
  // means the key was absent and the result is 0.
  std::unique_ptr<CQBTreeItem> removed(CQDBBTree::Remove(probe.get()));
  return removed != nullptr;
}

int CQDBBTreeTable::ChangeKey(const CQValue& old_key, const CQValue& new_key) {
  // Both keys are checked before anything changes, so a refused new key leaves the tree as it was.
  RequireKey(CheckKey(old_key));
  RequireKey(CheckKey(new_key));
  CQValue* stored = Find(old_key);
  if (stored == nullptr) return 0;
  // Copied first because Remove frees the entry that the stored pointer leads into. If the new key
  // is taken, SetAt replaces its value: with 1 -> a and 2 -> b, changing 1 to 2 leaves only 2 ->
  // a.
  CQValue moved(*stored);
  Remove(old_key);
  return SetAt(new_key, moved);
}

CQIFKeyValueIterator* CQDBBTreeTable::CreateValueIterator() {
  return CreateValuesIterator();
}

CQIFKeyValueIterator* CQDBBTreeTable::CreateIterator() {
  return CreateValuesIterator();
}

CQObject* CQDBBTreeTable::MakePage(int max_count, int reverse, int page_end,
                                   const CQValue* anchor, const CQValue* low,
                                   const CQValue* high) {
  std::unique_ptr<CQBTreeItem> anchor_item = MakeBound(this, anchor, nullptr);
  std::unique_ptr<CQBTreeItem> low_item = MakeBound(this, low, nullptr);
  std::unique_ptr<CQBTreeItem> high_item = MakeBound(this, high, nullptr);
  return BuildView(CreateSubSetValues(), max_count, reverse, page_end,
                   anchor_item.get(), low_item.get(), high_item.get());
}

CQObject* CQDBBTreeTable::CreatePageBefore(int max_count, int reverse,
                                           const CQValue* anchor,
                                           const CQValue* low,
                                           const CQValue* high) {
  return MakePage(max_count, reverse, 1, anchor, low, high);
}

CQObject* CQDBBTreeTable::CreatePage(int max_count, int reverse,
                                     const CQValue* anchor, const CQValue* low,
                                     const CQValue* high) {
  return MakePage(max_count, reverse, 0, anchor, low, high);
}

CQObject* CQDBBTreeTable::CreateRange(const CQValue* low, const CQValue* high) {
  // Without an anchor only the two bounds place the view.
  return MakePage(0, 0, 0, nullptr, low, high);
}

// ---------------------------------------------------------------------------
// CQDBBTreeIndex

CQBTreeItem* CQDBBTreeIndex::CreateItem() {
  CQBTreeItem* item =
      new (std::nothrow) CQDBBTreeValueSetLeafItem(GetDatabase());
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

CQBTreeNode* CQDBBTreeIndex::CreateTrunkNode() {
  return Register(new (std::nothrow)
                      CQDBBTreeValueSetTrunkNode(GetDatabase(), this));
}

CQBTreeNode* CQDBBTreeIndex::CreateLeafNode() {
  return Register(new (std::nothrow)
                      CQDBBTreeValueSetLeafNode(GetDatabase(), this));
}

CQBTreeValuesIterator* CQDBBTreeIndex::CreateValuesIterator() {
  return views_.NewIterator(this);
}

CQBTreeSubSetValues* CQDBBTreeIndex::CreateSubSetValues() {
  return views_.NewView(this);
}

int CQDBBTreeIndex::Contains(const CQValue& key, const CQValue& value) {
  RequireKey(CheckKey(key));
  // With the value in the probe the search compares whole pairs, so another value under the same
  // key is no match.
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, &value);
  CQBTreeNode* leaf = nullptr;
  return CQDBBTree::Find(probe.get(), &leaf) != nullptr;
}

CQObject* CQDBBTreeIndex::Find(const CQValue& key) {
  RequireKey(CheckKey(key));
  // Without a value the probe sorts before every pair of its key, so the cursor starts at the
  // key's first value. With pairs (3,x), (5,a), (5,b), (7,c) and key 5, the loop adds two entries
  // and stops at 7.
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, nullptr);
  CQBTreeIterator cursor(this);
  cursor.SeekForward(probe.get());
  CQBTreeSubSetValues* view = nullptr;
  for (CQBTreeItem* item = cursor.NextItem();
       item != nullptr && item->GetKey()->Compare(key) == 0;
       item = cursor.NextItem()) {
    // Made at the first match only, so a missing key returns null and leaves no empty view in
    // views_.
    if (view == nullptr) view = CreateSubSetValues();
    view->AddPageItem(item);
  }
  return view;
}

int CQDBBTreeIndex::Add(const CQValue& key, const CQValue& value) {
  // Contains also checks the key, so a refused key raises before any insertion. A pair that is
  // already present gives 0, which keeps each pair single.
  if (Contains(key, value)) return 0;
  CQDBBTree::Insert(MakeProbe(this, key, &value).release());
  return 1;
}

int CQDBBTreeIndex::Remove(const CQValue& key, const CQValue& value) {
  RequireKey(CheckKey(key));
  // The value belongs in the probe here, so that only this pair goes and the key's other values
  // stay.
  std::unique_ptr<CQBTreeItem> probe = MakeProbe(this, key, &value);
  std::unique_ptr<CQBTreeItem> removed(CQDBBTree::Remove(probe.get()));
  return removed != nullptr;
}

int CQDBBTreeIndex::ChangeKey(const CQValue& old_key, const CQValue& new_key,
                              const CQValue& value) {
  // Checked first because Remove checks the old key only, and a refused new key must not cost the
  // old pair. The result is 0 if the old pair is absent, and also if the new pair was already
  // there, in which case just the old one goes.
  RequireKey(CheckKey(new_key));
  if (!Remove(old_key, value)) return 0;
  return Add(new_key, value);
}

CQIFKeyValueIterator* CQDBBTreeIndex::CreateValueIterator() {
  return CreateValuesIterator();
}

CQIFKeyValueIterator* CQDBBTreeIndex::CreateIterator() {
  return CreateValuesIterator();
}

CQObject* CQDBBTreeIndex::MakePage(int max_count, int reverse, int page_end,
                                   const CQValue* anchor_key,
                                   const CQValue* anchor_value,
                                   const CQValue* low, const CQValue* high) {
  // The anchor may carry a value as well, since a key can hold many values and a page may have to
  // start or end among them.
  std::unique_ptr<CQBTreeItem> anchor_item =
      MakeBound(this, anchor_key, anchor_value);
  std::unique_ptr<CQBTreeItem> low_item = MakeBound(this, low, nullptr);
  std::unique_ptr<CQBTreeItem> high_item = MakeBound(this, high, nullptr);
  return BuildView(CreateSubSetValues(), max_count, reverse, page_end,
                   anchor_item.get(), low_item.get(), high_item.get());
}

CQObject* CQDBBTreeIndex::CreatePageBefore(int max_count, int reverse,
                                           const CQValue* anchor_key,
                                           const CQValue* anchor_value,
                                           const CQValue* low,
                                           const CQValue* high) {
  return MakePage(max_count, reverse, 1, anchor_key, anchor_value, low, high);
}

CQObject* CQDBBTreeIndex::CreatePage(int max_count, int reverse,
                                     const CQValue* anchor_key,
                                     const CQValue* anchor_value,
                                     const CQValue* low, const CQValue* high) {
  return MakePage(max_count, reverse, 0, anchor_key, anchor_value, low, high);
}

CQObject* CQDBBTreeIndex::CreateRange(const CQValue* low, const CQValue* high) {
  return MakePage(0, 0, 0, nullptr, nullptr, low, high);
}
