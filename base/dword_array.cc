/*
 * Wraps a std::vector behind int indices and counts. The methods that take an index pass it to
 * CheckIndex before touching the vector, with the limit that suits the operation.
 */
#include "base/dword_array.h"

#include <cstdlib>

namespace {

// An index outside the array is a caller error; stop rather than touch
// memory that is not ours.
void CheckIndex(int index, size_t limit) {
  if (index < 0 || static_cast<size_t>(index) >= limit) abort();
}

}  // namespace

CQDWordArray::CQDWordArray() {}

CQDWordArray::~CQDWordArray() {}

void CQDWordArray::Copy(const CQDWordArray& other) {
  if (this != &other) values_ = other.values_;
}

int CQDWordArray::IsEmpty() const { return values_.empty(); }

int CQDWordArray::GetCount() const { return static_cast<int>(values_.size()); }

int CQDWordArray::GetSize() const { return GetCount(); }

DWORD CQDWordArray::GetAt(int index) const {
  CheckIndex(index, values_.size());
  return values_[index];
}

// The reference points into the vector's storage, so it must not be kept across a call that adds,
// inserts or removes values.
DWORD& CQDWordArray::ElementAt(int index) {
  CheckIndex(index, values_.size());
  return values_[index];
}

// A linear search from the front, so among duplicates the lowest index is returned.
int CQDWordArray::Find(DWORD value) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == value) return static_cast<int>(i);
  }
  return -1;
}

void CQDWordArray::Add(DWORD value) { values_.push_back(value); }

void CQDWordArray::InsertAt(int index, DWORD value) {
  // One more than the count, to let an insert append: with 3 values, index 3 passes and 4 aborts.
  CheckIndex(index, values_.size() + 1);
  values_.insert(values_.begin() + index, value);
}

void CQDWordArray::RemoveAt(int index) {
  CheckIndex(index, values_.size());
  values_.erase(values_.begin() + index);
}

void CQDWordArray::RemoveAll() { values_.clear(); }
