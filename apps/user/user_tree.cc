/*
 * Builds the hierarchy in two passes over data read through logic_. CollectUsers first makes a
 * node for each user record and hangs those without a superior below the root; AttachAll then
 * links staff downwards from there. The map must be filled before the second pass, because
 * AttachStaffs finds staff by id whatever their place in the user list.
 */
#include "apps/user/user_tree.h"

#include <new>

#include "apps/user/user_logic.h"
#include "base/exception.h"

CQUserTreeData::CQUserTreeData() : uid(0), record(nullptr), parent(nullptr) {
  children.SetAutoDelete(0);
}

CQUserTreeData::~CQUserTreeData() = default;

CQUserTree::CQUserTree(CQUserLogic* logic, int writable, int admin)
    : writable_(writable),
      admin_(admin),
      logic_(logic),
      root_(nullptr),
      stop_(0) {}

CQUserTree::~CQUserTree() {
  // The root is not in the map, so Clear would not free it.
  delete root_;
  Clear();
}

int CQUserTree::AttachAll(CQUserTreeData* node) {
  if (node == nullptr) return 0;
  for (CQPosition pos = node->children.GetHeadPosition(); pos != nullptr;) {
    if (!AttachStaffs(node->children.GetNext(pos))) return 0;
  }
  return 1;
}

int CQUserTree::Build(int stop) {
  // The new root comes first: CollectUsers deletes the old nodes, which the old root's list still
  // points to, and hangs the new ones below root_.
  NewRoot();
  stop_ = stop;
  if (!CollectUsers()) return 0;
  return AttachAll(root_);
}

void CQUserTree::Clear() {
  for (auto& [uid, node] : nodes_) delete node;
  nodes_.clear();
}

void CQUserTree::AddNode(DWORD uid, CQUserTreeData* node) {
  if (uid == 0 || node == nullptr) return;
  if (FindNode(uid) != nullptr) RemoveNode(uid);
  nodes_[uid] = node;
}

CQUserTreeData* CQUserTree::FindNode(DWORD uid) {
  auto found = nodes_.find(uid);
  return found != nodes_.end() ? found->second : nullptr;
}

void CQUserTree::RemoveNode(DWORD uid) {
  auto found = nodes_.find(uid);
  if (found == nodes_.end()) return;
  delete found->second;
  nodes_.erase(found);
}

void CQUserTree::GetUserIDs(CQDWordArray& out) {
  logic_->GetUserIDs(out, writable_);
}

int CQUserTree::CollectUsers() {
  Clear();
  if (stop_) return 0;
  CQDWordArray ids;
  GetUserIDs(ids);
  for (int i = 0; i < ids.GetCount(); ++i) {
    DWORD uid = ids.GetAt(i);
    CQObject* record = logic_->FindUserRecord(uid, writable_);
    if (record == nullptr) continue;
    CQUserTreeData* node = CheckAllocated(new (std::nothrow) CQUserTreeData);
    node->uid = uid;
    node->record = record;
    if (!logic_->HasRecordSuperior(record) && root_ != nullptr) {
      node->parent = root_;
      root_->children.AddTail(node);
    }
    // A user with a superior is so far only in the map; if no staff list reaches it, it stays
    // unattached, and Clear still frees it.
    AddNode(uid, node);
  }
  return 1;
}

void CQUserTree::NewRoot() {
  delete root_;
  // Cleared before the allocation so that a failure there does not leave root_ pointing at the
  // deleted node.
  root_ = nullptr;
  root_ = CheckAllocated(new (std::nothrow) CQUserTreeData);
}

int CQUserTree::AttachStaffs(CQUserTreeData* node) {
  if (node == nullptr || node->record == nullptr) return 0;
  CQDWordArray staff;
  logic_->GetRecordStaffIDs(node->record, staff, 0);
  for (int i = 0; i < staff.GetCount(); ++i) {
    CQUserTreeData* child = FindNode(staff.GetAt(i));
    if (child == nullptr || child->parent != nullptr) continue;
    // Set before the recursion, which ends loops: if 5 lists 7 and 7 lists 5, the inner call finds
    // 5 with a parent and skips it.
    child->parent = node;
    node->children.AddTail(child);
    if (!AttachStaffs(child)) return 0;
  }
  return 1;
}
