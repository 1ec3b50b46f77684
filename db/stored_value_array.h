// CQDBValues: a stored array of values (class code 3), the in-memory
// CQValues made storable (ids of users or groups, short string lists).
//
// Body (little-endian): u32 count n, then n values in their stored form
// (see db/database.h). ReadBody appends the values in stored order and
// refuses (-1) a body whose count or values run past its end.
//
// The eight changing operations run the CQValues operation and, when it
// changed something, mark the array modified and answer 1; otherwise 0.
#ifndef TOVI_DB_STORED_VALUE_ARRAY_H_
#define TOVI_DB_STORED_VALUE_ARRAY_H_

#include "base/value_collection.h"
#include "db/stored_object.h"

// Class code of the engine's stored value array.
constexpr DWORD kDBValuesClassCode = 3;

class CQDBValues : public CQValues, public CQDBData {
 public:
  explicit CQDBValues(CQDatabase* database);
  ~CQDBValues() override;

  // The CQDBData part.
  CQIFDBData* GetIFDBData() override { return this; }

  int InsertAt(int index, const CQValue& value) override;
  int AddHead(const CQValue& value) override;
  int Add(const CQValue& value) override;
  int RemoveAt(int index) override;
  int RemoveFirst() override;
  int RemoveLast() override;
  int Remove(const CQValue& value) override;
  int RemoveAll() override;

  DWORD GetClassCode() override { return kDBValuesClassCode; }
  DWORD GetSerialSize() override;
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;

 private:
  // Marks the array modified when `changed`; answers 1 or 0.
  int Changed(int changed);
};

#endif  // TOVI_DB_STORED_VALUE_ARRAY_H_
