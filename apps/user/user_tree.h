// CQUserTree and CQUserTreeData: the reporting hierarchy of the site
// (superiors and their staff) built in memory for one request, for the
// tree views of the user application.
//
// The tree has an empty root node. The users without a superior hang below
// it in the order of "Users"; every user's staff hang below that user in
// the order of the user's "Staffs" list, to any depth.
//
// Ownership: the tree owns the root and, through its id map, every other
// node. A node's children list only points to nodes of the map and never
// deletes them.
//
// Loop guard: a node is attached below a parent at most once. A staff list
// that names a user who already has a place in the tree (a loop of
// superiors, or a user listed by two superiors, which the user logic never
// writes) leaves that user where it first was, so building ends on any
// database.
#ifndef TOVI_APPS_USER_USER_TREE_H_
#define TOVI_APPS_USER_USER_TREE_H_

#include <map>

#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/types.h"

class CQObject;
class CQUserLogic;

// One node: a user and the nodes of its staff.
class CQUserTreeData {
 public:
  // No user, no record, no parent, no children.
  CQUserTreeData();
  CQUserTreeData(const CQUserTreeData&) = delete;
  CQUserTreeData& operator=(const CQUserTreeData&) = delete;
  // The children are not deleted (the tree owns them).
  virtual ~CQUserTreeData();

  // The staff nodes in "Staffs" order (auto-delete off).
  CQPtrList<CQUserTreeData> children;
  // The user id; 0 for the root.
  DWORD uid;
  // The user record; null for the root.
  CQObject* record;
  // The node above; null for the root and for a node not yet attached.
  CQUserTreeData* parent;
};

class CQUserTree {
 public:
  // `logic` is not owned. `writable` is passed to the logic's reads;
  // `admin` tells an administration view. No root yet, stop flag 0.
  CQUserTree(CQUserLogic* logic, int writable, int admin);
  CQUserTree(const CQUserTree&) = delete;
  CQUserTree& operator=(const CQUserTree&) = delete;
  // Deletes the root, then every node of the map (Clear).
  virtual ~CQUserTree();

  // Attaches the staff of every child of `node` in list order
  // (AttachStaffs); 0 for a null node or when an attachment gave 0.
  virtual int AttachAll(CQUserTreeData* node);
  // NewRoot, the stop flag := `stop`, CollectUsers, AttachAll(root);
  // the result of AttachAll. With a non-zero `stop` the tree stays empty
  // and the result is 0.
  virtual int Build(int stop);
  // Deletes every node of the id map and empties it.
  virtual void Clear();
  // The map takes `node` for `uid` (a node it held for the id is deleted
  // first). Nothing when `uid` is 0 or `node` is null.
  virtual void AddNode(DWORD uid, CQUserTreeData* node);
  // The node of the id, or null.
  virtual CQUserTreeData* FindNode(DWORD uid);
  // Deletes the node of the id and drops it from the map.
  virtual void RemoveNode(DWORD uid);
  // Every user id in "Users" order.
  virtual void GetUserIDs(CQDWordArray& out);
  // Clear; then, unless the stop flag is set (result 0), one node per user
  // with a record, the users without a superior appended to the root's
  // children in "Users" order. 1.
  virtual int CollectUsers();
  // Deletes the current root and makes a new empty one (kErrNoMemory (1) when
  // it cannot be allocated).
  virtual void NewRoot();
  // Attaches the staff of `node`'s user below it in "Staffs" order, each
  // followed at once by its own staff (depth first). A staff id without a
  // node is skipped; a node that already has a parent is left where it is
  // (the loop guard). 0 for a node without a record or when a deeper call
  // gave 0; else 1.
  virtual int AttachStaffs(CQUserTreeData* node);

  CQUserTreeData* GetRoot() const { return root_; }
  void SetStop(int stop) { stop_ = stop; }
  int IsAdmin() const { return admin_; }

 private:
  int writable_;
  int admin_;
  CQUserLogic* logic_;
  CQUserTreeData* root_;
  int stop_;
  std::map<DWORD, CQUserTreeData*> nodes_;
};

#endif  // TOVI_APPS_USER_USER_TREE_H_
