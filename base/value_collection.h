// Value collections: the interface CQIFValues with its cursor interface
// CQIFValueIterator, and the in-memory collection CQValues with its cursor
// CQIteratorValues.
//
// Indices are 0-based. A collection owns copies of the values it is given
// (made with CQValue::Assign) and the cursors it hands out; the cursors are
// deleted before the values when the collection is destroyed.
#ifndef TOVI_BASE_VALUE_COLLECTION_H_
#define TOVI_BASE_VALUE_COLLECTION_H_

#include "base/object.h"
#include "base/ptr_list.h"
#include "base/value.h"

// A cursor over a collection of values.
class CQIFValueIterator {
 public:
  // Put the cursor on the first or the last value (no position when the
  // collection is empty).
  virtual void MoveFirst() = 0;
  virtual void MoveLast() = 0;
  // The value at the cursor, which then moves towards the end (GetNext) or
  // the front (GetPrev); null, and no move, when the cursor has no position.
  virtual CQValue* GetNext() = 0;
  virtual CQValue* GetPrev() = 0;
  virtual ~CQIFValueIterator() = default;
};

// The interface of every collection of values. Its own bodies answer an
// empty collection that refuses every change: GetCount 0, Find -1, the
// getters null, the changes 0, CreateIterator null.
class CQIFValues {
 public:
  virtual int GetCount();
  // GetCount() is 0.
  virtual int IsEmpty();
  // Index of the first value that compares equal (CQValue::Compare is 0);
  // values of different types never do. -1 when none.
  virtual int Find(const CQValue& value);
  // The value at the index, or null when out of range.
  virtual CQValue* GetAt(int index);
  // The first or last value, null when empty.
  virtual CQValue* GetFirst();
  virtual CQValue* GetLast();
  // A copy inserted before the value at the index; an index outside the
  // values appends. 1.
  virtual int InsertAt(int index, const CQValue& value);
  // A copy at the front or at the end. 1.
  virtual int AddHead(const CQValue& value);
  virtual int Add(const CQValue& value);
  // Deletes the value at the index; 0 when out of range.
  virtual int RemoveAt(int index);
  // Delete the first or the last value; 0 when empty.
  virtual int RemoveFirst();
  virtual int RemoveLast();
  // Deletes every value that compares equal; 1 when at least one went.
  virtual int Remove(const CQValue& value);
  // Deletes all values; 0 when already empty.
  virtual int RemoveAll();
  // A new cursor on the first value, owned by the collection.
  virtual CQIFValueIterator* CreateIterator();

 protected:
  CQIFValues() = default;
  CQIFValues(const CQIFValues&) = default;
  CQIFValues& operator=(const CQIFValues&) = default;
  ~CQIFValues() = default;
};

class CQValues;

// A cursor of CQValues. A cursor standing on a value that is deleted loses
// its position (GetNext and GetPrev then give null until MoveFirst or
// MoveLast).
class CQIteratorValues : public CQIFValueIterator {
 public:
  // Starts on the first value of `values`.
  explicit CQIteratorValues(CQValues* values);
  CQIteratorValues(const CQIteratorValues&) = delete;
  CQIteratorValues& operator=(const CQIteratorValues&) = delete;
  ~CQIteratorValues() override;

  void MoveFirst() override;
  void MoveLast() override;
  CQValue* GetNext() override;
  CQValue* GetPrev() override;

 private:
  friend class CQValues;

  CQValues* values_;
  CQPosition position_;
};

// The in-memory collection of values. Insertions and CreateIterator raise
// kErrNoMemory (1) when a copy or a cursor cannot be allocated.
class CQValues : public CQObject, public CQIFValues {
 public:
  CQValues();
  CQValues(const CQValues&) = delete;
  CQValues& operator=(const CQValues&) = delete;
  // Deletes the cursors, then the values.
  ~CQValues() override;

  // The CQIFValues part.
  CQIFValues* GetIFValues() override;

  int GetCount() override;
  int IsEmpty() override;
  int Find(const CQValue& value) override;
  CQValue* GetAt(int index) override;
  CQValue* GetFirst() override;
  CQValue* GetLast() override;
  int InsertAt(int index, const CQValue& value) override;
  int AddHead(const CQValue& value) override;
  int Add(const CQValue& value) override;
  int RemoveAt(int index) override;
  int RemoveFirst() override;
  int RemoveLast() override;
  int Remove(const CQValue& value) override;
  int RemoveAll() override;
  CQIFValueIterator* CreateIterator() override;

 protected:
  // The values in order, for derived collections that read or write them
  // all at once.
  const CQPtrList<CQValue>& GetValueList() const { return values_; }

 private:
  friend class CQIteratorValues;

  // Links a copy of `value` in before `next` (null: at the end).
  void InsertCopy(CQPosition next, const CQValue& value);
  // Deletes the value at `position`, taking it from under every cursor.
  void DeleteValueAt(CQPosition position);

  CQPtrList<CQValue> values_;
  CQPtrList<CQIteratorValues> iterators_;
};

#endif  // TOVI_BASE_VALUE_COLLECTION_H_
