// Full structural check of a B-tree, shared by the tree tests.
//
// CheckBTree walks every node from the root and answers an empty string
// when the tree is sound, else a description of the first fault found:
//  - every node holds at most 50 items, every node but the root at least
//    25, a trunk root at least 2;
//  - all leaves lie at the same depth;
//  - every child's GetParent is the trunk that refers to it (for stored
//    trees GetParent follows the stored parent id);
//  - every separator equals the highest entry of its child's subtree, both
//    ways of Compare;
//  - the entries, read in order, ascend strictly;
//  - the tree's count equals the number of entries.
// `visit` (optional) is called for every leaf entry in order.
#ifndef TOVI_TESTS_DB_BTREE_CHECK_H_
#define TOVI_TESTS_DB_BTREE_CHECK_H_

#include <functional>
#include <string>

#include "db/btree.h"
#include "db/btree_node.h"

namespace btree_test {

struct CheckState {
  int leaf_depth = -1;
  int entries = 0;
  CQBTreeItem* previous = nullptr;
  std::function<void(CQBTreeItem*)> visit;
};

inline std::string CheckNode(CQBTree* tree, CQBTreeNode* node, int depth,
                             int is_root, CheckState& state) {
  int n = node->GetItemCount();
  if (n > CQBTreeNode::kMaxItems) return "node over 50 items";
  CQBTreeTrunkNode* trunk = node->GetTrunkNode();
  if (!is_root && n < CQBTreeNode::kMinItems) {
    return "node under 25 items: " + std::to_string(n);
  }
  if (trunk == nullptr) {
    if (state.leaf_depth < 0) state.leaf_depth = depth;
    if (state.leaf_depth != depth) return "leaves at different depths";
    CQPtrList<CQBTreeItem>& items = node->GetItems();
    for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
      CQBTreeItem* item = items.GetNext(pos);
      if (state.previous != nullptr && state.previous->Compare(item) >= 0) {
        return "entries out of order";
      }
      state.previous = item;
      ++state.entries;
      if (state.visit) state.visit(item);
    }
    return "";
  }
  if (is_root && n < 2) return "trunk root with fewer than 2 children";
  CQPtrList<CQBTreeItem>& items = node->GetItems();
  for (CQPosition pos = items.GetHeadPosition(); pos != nullptr;) {
    CQBTreeItem* separator = items.GetNext(pos);
    CQBTreeNode* child = trunk->ChildOf(separator);
    if (child->GetParent() != node) return "child with a wrong parent";
    std::string fault = CheckNode(tree, child, depth + 1, 0, state);
    if (!fault.empty()) return fault;
    CQBTreeItem* last = child->GetLastItem();
    if (separator->Compare(last) != 0 || last->Compare(separator) != 0) {
      return "separator differs from the highest entry below";
    }
  }
  return "";
}

inline std::string CheckBTree(
    CQBTree* tree, std::function<void(CQBTreeItem*)> visit = nullptr) {
  CheckState state;
  state.visit = visit;
  CQBTreeNode* root = tree->GetRoot();
  if (root != nullptr) {
    if (root->GetParent() != nullptr) return "root with a parent";
    std::string fault = CheckNode(tree, root, 0, 1, state);
    if (!fault.empty()) return fault;
  }
  if (state.entries != tree->GetCount()) {
    return "count " + std::to_string(tree->GetCount()) + " but " +
           std::to_string(state.entries) + " entries";
  }
  return "";
}

// Depth of the tree: 0 without root, 1 for a root leaf.
inline int TreeDepth(CQBTree* tree) {
  int depth = 0;
  for (CQBTreeNode* node = tree->GetRoot(); node != nullptr; ++depth) {
    CQBTreeTrunkNode* trunk = node->GetTrunkNode();
    node = trunk != nullptr ? trunk->ChildOf(trunk->GetItems().GetHead())
                            : nullptr;
  }
  return depth;
}

}  // namespace btree_test

#endif  // TOVI_TESTS_DB_BTREE_CHECK_H_
