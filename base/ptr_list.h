// CQPtrList<T>: the doubly linked list that holds every collection of
// objects in the system, and owns them.
//
// Each item sits in a node {prev, next, item}; a position (CQPosition) is a
// node pointer, null meaning "no position" (before the head or after the
// tail). Items may be null.
//
// Ownership: "Remove" operations only unlink (the caller owns the item
// afterwards); "Delete" operations unlink and delete the item with T's own
// delete, so items are always destroyed completely. With auto-delete set
// (the default) the destructor deletes every item still held.
//
// AddHeadList/AddTailList share item pointers with the other list; before
// both lists are destroyed one of them must let go (RemoveAll or
// SetAutoDelete(0)), or the items would be deleted twice.
//
// Positions are not checked: a position must be a node of this list or
// null. Null positions are accepted everywhere and do nothing (or give
// null).
//
// Typical walk:
//   for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
//     T* item = list.GetNext(pos);
//     ...
//   }
#ifndef TOVI_BASE_PTR_LIST_H_
#define TOVI_BASE_PTR_LIST_H_

#include <new>

// A node of any CQPtrList; the item is stored untyped and read back as the
// list's T.
struct CQPtrNode {
  CQPtrNode* prev;
  CQPtrNode* next;
  void* item;
};

typedef CQPtrNode* CQPosition;

template <typename T>
class CQPtrList {
 public:
  CQPtrList() : head_(nullptr), tail_(nullptr), count_(0), auto_delete_(1) {}
  CQPtrList(const CQPtrList&) = delete;
  CQPtrList& operator=(const CQPtrList&) = delete;

  // Allocates a node for `item` and links it between `prev` and `next`,
  // which must be neighbours (null prev: new head; null next: new tail).
  // Returns the node, or null when it cannot be allocated (no change).
  virtual CQPosition InsertNode(CQPosition prev, CQPosition next, T* item) {
    CQPtrNode* node = new (std::nothrow) CQPtrNode{prev, next, item};
    if (node == nullptr) return nullptr;
    if (prev != nullptr)
      prev->next = node;
    else
      head_ = node;
    if (next != nullptr)
      next->prev = node;
    else
      tail_ = node;
    ++count_;
    return node;
  }

  // Unlinks `node`, deletes its item when `delete_item` is set and the item
  // is not null, and frees the node. A null node does nothing.
  virtual void RemoveNode(CQPosition node, int delete_item) {
    if (node == nullptr) return;
    if (node->prev != nullptr)
      node->prev->next = node->next;
    else
      head_ = node->next;
    if (node->next != nullptr)
      node->next->prev = node->prev;
    else
      tail_ = node->prev;
    --count_;
    T* item = static_cast<T*>(node->item);
    delete node;
    if (delete_item && item != nullptr) delete item;
  }

  // DeleteAll with auto-delete set, else RemoveAll.
  virtual ~CQPtrList() {
    if (auto_delete_)
      DeleteAll();
    else
      RemoveAll();
  }

  virtual void SetAutoDelete(int flag) { auto_delete_ = flag; }
  virtual int IsEmpty() const { return count_ == 0; }
  virtual int GetCount() const { return count_; }
  virtual int GetSize() const { return count_; }

  // First or last item; null for an empty list.
  virtual T* GetHead() const {
    return head_ != nullptr ? ItemOf(head_) : nullptr;
  }
  virtual T* GetTail() const {
    return tail_ != nullptr ? ItemOf(tail_) : nullptr;
  }

  // First or last node; null for an empty list.
  virtual CQPosition GetHeadPosition() const { return head_; }
  virtual CQPosition GetTailPosition() const { return tail_; }

  // The item at `pos`; null for a null position.
  virtual T* GetAt(CQPosition pos) const {
    return pos != nullptr ? ItemOf(pos) : nullptr;
  }

  // The item at `pos`, and `pos` moves to the next node (null after the
  // tail). A null position gives null and stays null.
  virtual T* GetNext(CQPosition& pos) const {
    if (pos == nullptr) return nullptr;
    T* item = ItemOf(pos);
    pos = pos->next;
    return item;
  }

  // As GetNext, towards the head.
  virtual T* GetPrev(CQPosition& pos) const {
    if (pos == nullptr) return nullptr;
    T* item = ItemOf(pos);
    pos = pos->prev;
    return item;
  }

  // The node at the 0-based `index`; null when index < 0 or >= count.
  virtual CQPosition FindIndex(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    CQPosition pos = head_;
    while (index-- > 0) pos = pos->next;
    return pos;
  }

  // Puts the other list's item pointers at the front, in their order
  // (shared, not copied). A null list adds nothing. The walk ends at the
  // other list's head as it was, so a list given itself is not looped.
  virtual void AddHeadList(const CQPtrList<T>* other) {
    if (other == nullptr) return;
    CQPosition first = other->GetHeadPosition();
    for (CQPosition pos = other->GetTailPosition(); pos != nullptr;) {
      CQPosition here = pos;
      AddHead(other->GetPrev(pos));
      if (here == first) break;
    }
  }

  virtual CQPosition AddHead(T* item) {
    return InsertNode(nullptr, head_, item);
  }

  // Appends the other list's item pointers in order (shared, not copied).
  // The walk ends at the other list's tail as it was.
  virtual void AddTailList(const CQPtrList<T>* other) {
    if (other == nullptr) return;
    CQPosition last = other->GetTailPosition();
    for (CQPosition pos = other->GetHeadPosition(); pos != nullptr;) {
      CQPosition here = pos;
      AddTail(other->GetNext(pos));
      if (here == last) break;
    }
  }

  virtual CQPosition AddTail(T* item) {
    return InsertNode(tail_, nullptr, item);
  }

  // Inserts around `pos` and returns the new node; a null position inserts
  // nothing and returns null.
  virtual CQPosition InsertBefore(CQPosition pos, T* item) {
    return pos != nullptr ? InsertNode(pos->prev, pos, item) : nullptr;
  }
  virtual CQPosition InsertAfter(CQPosition pos, T* item) {
    return pos != nullptr ? InsertNode(pos, pos->next, item) : nullptr;
  }

  // Unlink without deleting the item (read the item first).
  virtual void RemoveHead() { RemoveNode(head_, 0); }
  virtual void RemoveTail() { RemoveNode(tail_, 0); }
  virtual void RemoveAt(CQPosition pos) { RemoveNode(pos, 0); }
  virtual void RemoveAll() {
    while (head_ != nullptr) RemoveNode(head_, 0);
  }

  // Unlink and delete the item.
  virtual void DeleteHead() { RemoveNode(head_, 1); }
  virtual void DeleteTail() { RemoveNode(tail_, 1); }
  virtual void DeleteAt(CQPosition pos) { RemoveNode(pos, 1); }
  virtual void DeleteAll() {
    while (head_ != nullptr) RemoveNode(head_, 1);
  }

 private:
  static T* ItemOf(CQPosition pos) { return static_cast<T*>(pos->item); }

  CQPtrNode* head_;
  CQPtrNode* tail_;
  int count_;
  int auto_delete_;
};

#endif  // TOVI_BASE_PTR_LIST_H_
