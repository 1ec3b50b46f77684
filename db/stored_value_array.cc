/*
 * Keeps a list of values in memory and converts it to a stored body and back. Operations that edit
 * the list run the base class version and report through one helper, so the modified mark follows
 * real changes only. Sizing and writing walk the same list in the same order, so the list must not
 * change between the two calls.
 */
#include "db/stored_value_array.h"

#include "base/byte_order.h"
#include "db/database.h"

CQDBValues::CQDBValues(CQDatabase* database) : CQDBData(database) {}

CQDBValues::~CQDBValues() = default;

int CQDBValues::Changed(int changed) {
  if (!changed) return 0;
  MarkModified();
  return 1;
}

int CQDBValues::InsertAt(int index, const CQValue& value) {
  return Changed(CQValues::InsertAt(index, value));
}

int CQDBValues::AddHead(const CQValue& value) {
  return Changed(CQValues::AddHead(value));
}

int CQDBValues::Add(const CQValue& value) {
  return Changed(CQValues::Add(value));
}

int CQDBValues::RemoveAt(int index) {
  return Changed(CQValues::RemoveAt(index));
}

int CQDBValues::RemoveFirst() { return Changed(CQValues::RemoveFirst()); }

int CQDBValues::RemoveLast() { return Changed(CQValues::RemoveLast()); }

int CQDBValues::Remove(const CQValue& value) {
  return Changed(CQValues::Remove(value));
}

int CQDBValues::RemoveAll() { return Changed(CQValues::RemoveAll()); }

DWORD CQDBValues::GetSerialSize() {
  DWORD size = 4;
  const CQPtrList<CQValue>& values = GetValueList();
  for (CQPosition pos = values.GetHeadPosition(); pos != nullptr;) {
    size += CQDatabase::GetValueSize(*values.GetNext(pos));
  }
  return size;
}

DWORD CQDBValues::WriteBody(BYTE* body) {
  const CQPtrList<CQValue>& values = GetValueList();
  PutU32(body, static_cast<DWORD>(values.GetCount()));
  DWORD used = 4;
  for (CQPosition pos = values.GetHeadPosition(); pos != nullptr;) {
    used += CQDatabase::WriteValue(body + used, *values.GetNext(pos));
  }
  return used;
}

// Loading calls the CQValues versions directly, because the overrides here would mark freshly read
// data as modified. A refused body leaves the array empty or holding the values read before the
// failure.
int CQDBValues::ReadBody(const BYTE* body, DWORD size) {
  CQValues::RemoveAll();
  if (size < 4) return -1;
  DWORD count = GetU32(body);
  DWORD used = 4;
  CQValue value;
  for (DWORD i = 0; i < count; ++i) {
    int n = CQDatabase::ReadValue(body + used, size - used, value);
    if (n < 0) return -1;
    used += static_cast<DWORD>(n);
    CQValues::Add(value);
  }
  // Bytes after the last value are ignored; a body with a zero count answers 4.
  return static_cast<int>(used);
}
