/*
 * Keeps an ordered list of heap-allocated value copies and the cursors that walk it. Insertions
 * all go through InsertCopy, and the removing methods through DeleteValueAt, so allocation failure
 * and cursor upkeep are each handled in one place. Cursors hold a raw list position, which is why
 * a node must be cleared from them before it is freed. The interface's own bodies act as an empty
 * collection for classes that override nothing.
 */
#include "base/value_collection.h"

#include <new>

#include "base/exception.h"

// ---- CQIFValues: an empty collection that refuses every change -------------

int CQIFValues::GetCount() { return 0; }
// Goes through the virtual GetCount, so a derived class that overrides only GetCount still answers
// correctly.
int CQIFValues::IsEmpty() { return GetCount() == 0; }
int CQIFValues::Find(const CQValue&) { return -1; }
CQValue* CQIFValues::GetAt(int) { return nullptr; }
CQValue* CQIFValues::GetFirst() { return nullptr; }
CQValue* CQIFValues::GetLast() { return nullptr; }
int CQIFValues::InsertAt(int, const CQValue&) { return 0; }
int CQIFValues::AddHead(const CQValue&) { return 0; }
int CQIFValues::Add(const CQValue&) { return 0; }
int CQIFValues::RemoveAt(int) { return 0; }
int CQIFValues::RemoveFirst() { return 0; }
int CQIFValues::RemoveLast() { return 0; }
int CQIFValues::Remove(const CQValue&) { return 0; }
int CQIFValues::RemoveAll() { return 0; }
CQIFValueIterator* CQIFValues::CreateIterator() { return nullptr; }

// ---- CQIteratorValues -------------------------------------------------------

CQIteratorValues::CQIteratorValues(CQValues* values)
    : values_(values), position_(values->values_.GetHeadPosition()) {}

CQIteratorValues::~CQIteratorValues() {}

void CQIteratorValues::MoveFirst() {
  position_ = values_->values_.GetHeadPosition();
}

void CQIteratorValues::MoveLast() {
  position_ = values_->values_.GetTailPosition();
}

CQValue* CQIteratorValues::GetNext() {
  // The position moves past the value being returned, so the cursor stands on the value to come.
  // In a, b, c, after a is returned, removing a leaves the cursor on b, but removing b clears it.
  return values_->values_.GetNext(position_);
}

CQValue* CQIteratorValues::GetPrev() {
  return values_->values_.GetPrev(position_);
}

// ---- CQValues
// -----------------------------------------------------------------

CQValues::CQValues() {}

CQValues::~CQValues() {
  iterators_.DeleteAll();
  values_.DeleteAll();
}

CQIFValues* CQValues::GetIFValues() { return this; }

int CQValues::GetCount() { return values_.GetCount(); }

int CQValues::IsEmpty() { return values_.IsEmpty(); }

int CQValues::Find(const CQValue& value) {
  int index = 0;
  for (CQPosition pos = values_.GetHeadPosition(); pos != nullptr; ++index) {
    if (values_.GetNext(pos)->Compare(value) == 0) return index;
  }
  return -1;
}

CQValue* CQValues::GetAt(int index) {
  return values_.GetAt(values_.FindIndex(index));
}

CQValue* CQValues::GetFirst() { return values_.GetHead(); }

CQValue* CQValues::GetLast() { return values_.GetTail(); }

int CQValues::InsertAt(int index, const CQValue& value) {
  // An index outside the list gives a null position, which InsertCopy takes as the end: with 3
  // values, index 3 appends.
  InsertCopy(values_.FindIndex(index), value);
  return 1;
}

int CQValues::AddHead(const CQValue& value) {
  // On an empty list the head position is null, so the copy is appended, which is the same place.
  InsertCopy(values_.GetHeadPosition(), value);
  return 1;
}

int CQValues::Add(const CQValue& value) {
  InsertCopy(nullptr, value);
  return 1;
}

int CQValues::RemoveAt(int index) {
  CQPosition position = values_.FindIndex(index);
  if (position == nullptr) return 0;
  DeleteValueAt(position);
  return 1;
}

int CQValues::RemoveFirst() {
  if (values_.IsEmpty()) return 0;
  DeleteValueAt(values_.GetHeadPosition());
  return 1;
}

int CQValues::RemoveLast() {
  if (values_.IsEmpty()) return 0;
  DeleteValueAt(values_.GetTailPosition());
  return 1;
}

int CQValues::Remove(const CQValue& value) {
  // The value may be one of ours; compare against a copy that outlives it.
  CQValue key(value);
  int removed = 0;
  for (CQPosition pos = values_.GetHeadPosition(); pos != nullptr;) {
    // GetNext advances pos before the node is deleted, so the loop never steps from a freed node.
    CQPosition here = pos;
    if (values_.GetNext(pos)->Compare(key) == 0) {
      DeleteValueAt(here);
      removed = 1;
    }
  }
  return removed;
}

int CQValues::RemoveAll() {
  if (values_.IsEmpty()) return 0;
  while (!values_.IsEmpty()) DeleteValueAt(values_.GetHeadPosition());
  return 1;
}

CQIFValueIterator* CQValues::CreateIterator() {
  // The cursor stays listed until the collection is destroyed, so a caller must not delete it.
  CQIteratorValues* iterator = new (std::nothrow) CQIteratorValues(this);
  if (iterator == nullptr) ThrowError(kErrNoMemory);
  if (iterators_.AddTail(iterator) == nullptr) {
    delete iterator;
    ThrowError(kErrNoMemory);
  }
  return iterator;
}

void CQValues::InsertCopy(CQPosition next, const CQValue& value) {
  CQValue* copy = new (std::nothrow) CQValue(value);
  if (copy == nullptr) ThrowError(kErrNoMemory);
  CQPosition node = next != nullptr ? values_.InsertBefore(next, copy)
                                    : values_.AddTail(copy);
  // Without a node the list does not own the copy, so it is freed here before raising.
  if (node == nullptr) {
    delete copy;
    ThrowError(kErrNoMemory);
  }
}

void CQValues::DeleteValueAt(CQPosition position) {
  for (CQPosition pos = iterators_.GetHeadPosition(); pos != nullptr;) {
    CQIteratorValues* iterator = iterators_.GetNext(pos);
    if (iterator->position_ == position) iterator->position_ = nullptr;
  }
  values_.DeleteAt(position);
}
