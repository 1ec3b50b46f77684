// What the report store's number indexes (the received index and the
// (date, writer) index) share: keys that pair two numbers, and entries
// that hold one DWORD.
#ifndef TOVI_APPS_REPORT_REPORT_INDEX_ENTRY_H_
#define TOVI_APPS_REPORT_REPORT_INDEX_ENTRY_H_

#include "base/types.h"
#include "base/value.h"

class CQIFTable;

// The 64-bit integer key (high << 32) | low, so that the entries of one
// `high` lie together, ordered by `low`.
CQValue ReportPairKey(DWORD high, DWORD low);
// The two numbers of a key made by ReportPairKey.
inline DWORD ReportPairHigh(const CQValue& key) {
  return static_cast<DWORD>(static_cast<UINT64>(key.GetInt64()) >> 32);
}
inline DWORD ReportPairLow(const CQValue& key) {
  return static_cast<DWORD>(static_cast<UINT64>(key.GetInt64()));
}

// Sets the entry of `key` to the DWORD `value`: 1 when it was missing or
// held another value, 0 when it held that value already.
// kErrDBAttach (the table refused the entry).
int PutReportIndexEntry(CQIFTable* table, const CQValue& key, DWORD value);

#endif  // TOVI_APPS_REPORT_REPORT_INDEX_ENTRY_H_
