// CQDWordArray: a contiguous growable array of 32-bit values (object ids),
// in insertion order, duplicates allowed.
//
// Indices are 0-based. An index outside the stated range is a caller error
// that stops the process (abort), so callers check GetCount() first.
#ifndef TOVI_BASE_DWORD_ARRAY_H_
#define TOVI_BASE_DWORD_ARRAY_H_

#include <vector>

#include "base/types.h"

class CQDWordArray {
 public:
  CQDWordArray();
  CQDWordArray(const CQDWordArray& other) = default;
  CQDWordArray& operator=(const CQDWordArray& other) = default;
  virtual ~CQDWordArray();

  // Replaces the content by the other array's values, in order.
  virtual void Copy(const CQDWordArray& other);
  virtual int IsEmpty() const;
  virtual int GetCount() const;
  virtual int GetSize() const;
  // The value at `index` (0..count-1).
  virtual DWORD GetAt(int index) const;
  // The value at `index` (0..count-1), writable.
  virtual DWORD& ElementAt(int index);
  // Index of the first value equal to `value`, -1 when none.
  virtual int Find(DWORD value) const;
  // Appends `value`.
  virtual void Add(DWORD value);
  // Inserts `value` before `index` (0..count; count appends).
  virtual void InsertAt(int index, DWORD value);
  // Removes the value at `index` (0..count-1); later values move down.
  virtual void RemoveAt(int index);
  // Empties the array.
  virtual void RemoveAll();

 private:
  std::vector<DWORD> values_;
};

#endif  // TOVI_BASE_DWORD_ARRAY_H_
