/*
 * Implements maps that store (key, record id) entries in a database B-tree. Calls that take only a
 * key pass id 0 to the calls that take a key and an id, so both share one path. That path checks
 * the key, builds a temporary leaf item as a probe, hands it to CQDBBTree, and deletes the probe
 * again. The virtual IsUnique and IsRelation switches let the same code serve the four map
 * classes. Cursors and list views are recorded in the map's own lists when they are created,
 * before the caller sees them.
 */
#include "db/btree_map.h"

#include <cstdio>
#include <new>

#include "base/exception.h"
#include "db/database.h"

namespace {

// The fixed object id the diagnostic dump probes for.
const DWORD kDumpProbeID = 1124438;

// Takes ownership of a fresh object by linking it into the list. A failed allocation and a failed
// AddTail end the same way: the object is deleted (harmless for null) and kErrNoMemory is raised,
// so callers can use the result unchecked.
template <typename T>
T* Keep(CQPtrList<T>& list, T* object) {
  if (object == nullptr || list.AddTail(object) == nullptr) {
    delete object;
    ThrowError(kErrNoMemory);
  }
  return object;
}

// The format must hold exactly one %ld. Text beyond 63 characters is cut by snprintf; the longest
// line used here, the "Old Root" one, needs 33 with its seven-digit id.
void AppendLine(CQString& out, const char* format, long value) {
  char line[64];
  snprintf(line, sizeof(line), format, value);
  out.Append(line);
}

// Accepts null, so the result of a failed search can be passed straight in and comes out as a null
// record.
CQObject* RecordOf(CQBTreeItem* item) {
  CQItemIFObject* ref = item != nullptr ? item->GetIFObject() : nullptr;
  return ref != nullptr ? ref->GetObject() : nullptr;
}

// A missing pointer and a null value both count as "no key given".
int HasValue(const CQValue* key) { return key != nullptr && !key->IsNull(); }

}  // namespace

CQDBBTreeMap::CQDBBTreeMap(CQDatabase* database) : CQDBBTree(database) {}

// Makes real entries as well as probes, so a probe is of the same kind as the entries it is
// compared with.
CQBTreeItem* CQDBBTreeMap::CreateItem() {
  CQBTreeItem* item;
  if (IsRelation()) {
    item = new (std::nothrow) CQDBBTreeRelationLeafItem(GetDatabase());
  } else {
    item = new (std::nothrow) CQDBBTreeObjectLeafItem(GetDatabase());
  }
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

// Relation maps use the same trunk node class as the others; only leaves and their items differ.
CQBTreeNode* CQDBBTreeMap::CreateTrunkNode() {
  return Register(new (std::nothrow)
                      CQDBBTreeObjectTrunkNode(GetDatabase(), this));
}

// The choice must follow the same IsRelation test as CreateItem, so that leaf nodes and their
// items match.
CQBTreeNode* CQDBBTreeMap::CreateLeafNode() {
  if (IsRelation()) {
    return Register(new (std::nothrow)
                        CQDBBTreeRelationLeafNode(GetDatabase(), this));
  }
  return Register(new (std::nothrow)
                      CQDBBTreeObjectLeafNode(GetDatabase(), this));
}

CQBTreeObjectIterator* CQDBBTreeMap::CreateObjectIterator() {
  return Keep(iterators_, new (std::nothrow) CQBTreeObjectIterator(this));
}

CQBTreeSubSetDBList* CQDBBTreeMap::CreateSubSetList() {
  return Keep(subsets_, new (std::nothrow) CQBTreeSubSetDBList(this));
}

void CQDBBTreeMap::RequireKey(const CQValue& key) {
  if (!CheckKey(key)) ThrowError(kErrBTreeKeyType);
}

// Sets only the key and the record id, never an object, so a probe can be built for a record that
// is not at hand.
CQBTreeItem* CQDBBTreeMap::MakeProbe(const CQValue& key, DWORD id) {
  CQBTreeItem* probe = CreateItem();
  probe->SetKey(key);
  probe->GetIFDBObject()->SetID(id);
  return probe;
}

CQBTreeItem* CQDBBTreeMap::MakeBound(const CQValue* key, DWORD id) {
  return HasValue(key) ? MakeProbe(*key, id) : nullptr;
}

// The result is the entry still in the tree, so callers must not delete it. The leaf the search
// reports is not needed here.
CQBTreeItem* CQDBBTreeMap::FindItem(const CQValue& key, DWORD id) {
  CQBTreeItem* probe = MakeProbe(key, id);
  CQBTreeNode* leaf = nullptr;
  CQBTreeItem* item = CQDBBTree::Find(probe, &leaf);
  delete probe;
  return item;
}

// An item that comes back is no longer in the tree and belongs to the caller, who must run the
// fitting hook and then delete it. The probe is deleted on the error path too.
CQBTreeItem* CQDBBTreeMap::TakeItem(const CQValue& key, DWORD id) {
  CQBTreeItem* probe = MakeProbe(key, id);
  CQBTreeItem* item;
  try {
    item = CQDBBTree::Remove(probe);
  } catch (...) {
    delete probe;
    throw;
  }
  delete probe;
  return item;
}

// Equal keys answer 0 at once, because the search would otherwise find the very entry being
// changed and report its own key as taken.
int CQDBBTreeMap::KeyTaken(const CQValue& old_key, const CQValue& new_key) {
  if (old_key.Compare(new_key) == 0) return 0;
  return FindItem(new_key, 0) != nullptr;
}

// Seeks with id 0 to reach the start of the key's run, then walks forward until the key differs.
// With entries (5,3), (5,8) and (7,4), a search for 5 adds two items and stops at 7.
CQObject* CQDBBTreeMap::FindAll(const CQValue& key) {
  CQBTreeItem* probe = MakeProbe(key, 0);
  CQBTreeIterator cursor(this);
  cursor.SeekForward(probe);
  delete probe;
  CQBTreeSubSetDBList* view = nullptr;
  for (CQBTreeItem* item = cursor.NextItem();
       item != nullptr && item->GetKey()->Compare(key) == 0;
       item = cursor.NextItem()) {
    // The view is created at the first match, so a key without entries gives null and leaves no
    // empty view in the map's list.
    if (view == nullptr) view = CreateSubSetList();
    view->AddPageItem(item);
  }
  return view;
}

// The result type depends on the map: a unique map returns the record itself, the others a list
// view, even for a single match.
CQObject* CQDBBTreeMap::Find(const CQValue& key) {
  RequireKey(key);
  if (!IsUnique()) return FindAll(key);
  return RecordOf(FindItem(key, 0));
}

int CQDBBTreeMap::Add(const CQValue& key, CQObject* object) {
  RequireKey(key);
  CQIFDBData* data = DBDataOf(object);
  // An object without database data cannot be stored; the caller gets 0 and the tree is untouched.
  if (data == nullptr) return 0;
  if (IsUnique() && FindItem(key, 0) != nullptr) return 0;
  CQBTreeItem* item = CreateItem();
  // Until Insert takes it, the item belongs to this method, so a failure while filling it must
  // delete it.
  try {
    item->SetKey(key);
    item->GetIFObject()->SetObject(object);
  } catch (...) {
    delete item;
    throw;
  }
  CQDBBTree::Insert(item);
  return 1;
}

CQObject* CQDBBTreeMap::Remove(const CQValue& key) {
  RequireKey(key);
  // Without uniqueness a key alone does not name one entry, so nothing is removed. RemoveEntry,
  // which takes the id as well, works for every kind.
  if (!IsUnique()) return nullptr;
  return RemoveEntry(key, 0);
}

int CQDBBTreeMap::Delete(const CQValue& key) {
  RequireKey(key);
  if (!IsUnique()) return 0;
  return DeleteEntry(key, 0);
}

int CQDBBTreeMap::ChangeKey(const CQValue& old_key, const CQValue& new_key) {
  RequireKey(old_key);
  RequireKey(new_key);
  if (!IsUnique()) return 0;
  return ChangeEntryKey(old_key, new_key, 0);
}

CQIFMapIterator* CQDBBTreeMap::CreateIteratorAt(const CQValue& key,
                                                int backward) {
  return CreateEntryIterator(key, 0, backward);
}

CQIFMapIterator* CQDBBTreeMap::CreateIterator() { return CreateAllIterator(); }

CQObject* CQDBBTreeMap::CreatePageBefore(int max_count, int reverse,
                                         CQSearch* filter,
                                         const CQValue* anchor,
                                         const CQValue* low,
                                         const CQValue* high) {
  return CreateEntryPageBefore(max_count, reverse, filter, anchor, 0, low, 0,
                               high, 0);
}

CQObject* CQDBBTreeMap::CreatePage(int max_count, int reverse, CQSearch* filter,
                                   const CQValue* anchor, const CQValue* low,
                                   const CQValue* high) {
  return CreateEntryPage(max_count, reverse, filter, anchor, 0, low, 0, high,
                         0);
}

CQObject* CQDBBTreeMap::CreateRange(const CQValue* low, const CQValue* high) {
  return CreateEntryRange(low, 0, high, 0);
}

void CQDBBTreeMap::Dump(CQString& out) {
  out.Assign("");
  if (GetDatabase()->GetObject(kDumpProbeID) == nullptr) {
    AppendLine(out, "Old Root(%ld) is not found.\r\n", kDumpProbeID);
  }
  AppendLine(out, "Root ID: %ld\r\n", GetRootID());
  CQBTreeNode* root = GetRoot();
  if (root == nullptr) {
    // Assign, not Append: the lines collected so far are dropped and this message stands alone.
    out.Assign("Failed to get Root Node.\r\n");
    return;
  }
  AppendLine(out, "Root: %ld\r\n", root->GetItemCount());
  // Only the root's own items are listed; the dump does not descend into children.
  CQPtrList<CQBTreeItem>& items = root->GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    CQBTreeItem* item = items.GetNext(pos);
    CQItemIFDBObject* ref = item->GetIFDBObject();
    if (ref == nullptr) {
      out.Append("Not DB Item.\r\n");
      continue;
    }
    AppendLine(out, "ID: %ld\r\n", ref->GetID());
    CQItemIFDBTrunk* trunk = item->GetIFDBTrunk();
    if (trunk != nullptr) {
      AppendLine(out, "Child: %ld\r\n", trunk->GetSeparatorID());
    } else {
      out.Append("Leaf Node.\r\n");
    }
  }
}

CQObject* CQDBBTreeMap::FindEntry(const CQValue& key, DWORD id) {
  RequireKey(key);
  return RecordOf(FindItem(key, id));
}

// Hands the record back to the caller. The record pointer is read first, since the item holding
// the reference is deleted before the return. The OnRemoved hook runs here, where DeleteEntry runs
// OnDeleted.
CQObject* CQDBBTreeMap::RemoveEntry(const CQValue& key, DWORD id) {
  RequireKey(key);
  CQBTreeItem* item = TakeItem(key, id);
  if (item == nullptr) return nullptr;
  CQObject* record = RecordOf(item);
  item->OnRemoved(this);
  delete item;
  return record;
}

int CQDBBTreeMap::DeleteEntry(const CQValue& key, DWORD id) {
  RequireKey(key);
  CQBTreeItem* item = TakeItem(key, id);
  if (item == nullptr) return 0;
  // The item has already left the tree, so if its hook fails nothing else would free it.
  try {
    item->OnDeleted(this);
  } catch (...) {
    delete item;
    throw;
  }
  delete item;
  return 1;
}

int CQDBBTreeMap::ChangeEntryKey(const CQValue& old_key, const CQValue& new_key,
                                 DWORD id) {
  RequireKey(old_key);
  RequireKey(new_key);
  // A unique map tests the new key first: a refused change leaves the
  // entry (and the record's registration) where it is.
  if (IsUnique() && KeyTaken(old_key, new_key)) return 0;
  // The change is a removal followed by a fresh Add, so the removal hook runs and a new item is
  // built for the same record. A missing entry ends here with 0, before anything is added.
  CQObject* record = RemoveEntry(old_key, id);
  if (record == nullptr) return 0;
  return Add(new_key, record);
}

// Searches by record id alone: the probe's key is left unset. The tree is not ordered by id, so
// this can visit every leaf. The key returned belongs to the entry found, not to the deleted
// probe.
const CQValue* CQDBBTreeMap::FindKeyOf(DWORD id) {
  CQBTreeItem* probe = CreateItem();
  probe->GetIFDBObject()->SetID(id);
  CQBTreeItem* item = CQDBBTree::FindByValue(probe);
  delete probe;
  return item != nullptr ? item->GetKey() : nullptr;
}

CQIFMapIterator* CQDBBTreeMap::CreateEntryIteratorAt(const CQValue& key,
                                                     DWORD id, int backward) {
  return CreateEntryIterator(key, id, backward);
}

CQIFMapIterator* CQDBBTreeMap::CreateEntryIterator(const CQValue& key, DWORD id,
                                                   int backward) {
  RequireKey(key);
  CQBTreeObjectIterator* cursor = CreateObjectIterator();
  CQBTreeItem* probe = MakeProbe(key, id);
  // If the seek fails only the probe is deleted here; the cursor is already in the map's list and
  // goes with the map.
  try {
    cursor->Seek(probe, backward);
  } catch (...) {
    delete probe;
    throw;
  }
  delete probe;
  return cursor;
}

CQIFMapIterator* CQDBBTreeMap::CreateKeyIterator(const CQValue& key,
                                                 int backward) {
  return CreateEntryIterator(key, 0, backward);
}

CQIFMapIterator* CQDBBTreeMap::CreateAllIterator() {
  return CreateObjectIterator();
}

// Common builder behind the page and range calls; page_end decides whether the anchor closes or
// opens the page. Absent keys give null bounds. If the last id is 400, a high bound of key 9 with
// id 0 becomes (9,400), which no entry of key 9 exceeds, while a low bound keeps id 0 and so
// starts at the key's first entry.
CQObject* CQDBBTreeMap::MakePage(int max_count, int reverse, CQSearch* filter,
                                 int page_end, const CQValue* anchor_key,
                                 DWORD anchor_id, const CQValue* low_key,
                                 DWORD low_id, const CQValue* high_key,
                                 DWORD high_id) {
  CQBTreeSubSetDBList* view = CreateSubSetList();
  view->SetMaxCount(max_count);
  view->SetReverse(reverse);
  view->SetFilter(filter);
  // A high bound with id 0 takes every entry of its key.
  if (high_id == 0) high_id = GetDatabase()->GetLastID();
  CQBTreeItem* anchor = MakeBound(anchor_key, anchor_id);
  CQBTreeItem* low = MakeBound(low_key, low_id);
  CQBTreeItem* high = MakeBound(high_key, high_id);
  if (page_end) {
    view->SetPageEnd(anchor);
  } else {
    view->SetPageStart(anchor);
  }
  view->SetLowBound(low);
  view->SetHighBound(high);
  delete anchor;
  delete low;
  delete high;
  // Build comes last because it needs the limits, direction, filter and bounds set above.
  view->Build();
  return view;
}

CQObject* CQDBBTreeMap::CreateEntryPageBefore(
    int max_count, int reverse, CQSearch* filter, const CQValue* anchor_key,
    DWORD anchor_id, const CQValue* low_key, DWORD low_id,
    const CQValue* high_key, DWORD high_id) {
  return MakePage(max_count, reverse, filter, 1, anchor_key, anchor_id, low_key,
                  low_id, high_key, high_id);
}

CQObject* CQDBBTreeMap::CreateEntryPage(int max_count, int reverse,
                                        CQSearch* filter,
                                        const CQValue* anchor_key,
                                        DWORD anchor_id, const CQValue* low_key,
                                        DWORD low_id, const CQValue* high_key,
                                        DWORD high_id) {
  return MakePage(max_count, reverse, filter, 0, anchor_key, anchor_id, low_key,
                  low_id, high_key, high_id);
}

CQObject* CQDBBTreeMap::CreateEntryRange(const CQValue* low_key, DWORD low_id,
                                         const CQValue* high_key,
                                         DWORD high_id) {
  // A range is a forward page with no anchor and no filter.
  return MakePage(0, 0, nullptr, 0, nullptr, 0, low_key, low_id, high_key,
                  high_id);
}
