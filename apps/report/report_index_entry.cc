/*
 * Packs two numbers into one index key and skips table writes that would change nothing.
 */
#include "apps/report/report_index_entry.h"

#include "base/exception.h"
#include "db/btree_interfaces.h"

CQValue ReportPairKey(DWORD high, DWORD low) {
  CQValue key;
  // Widened first, because shifting a 32-bit value by 32 is undefined.
  key.SetInt64(static_cast<INT64>((static_cast<UINT64>(high) << 32) | low));
  return key;
}

int PutReportIndexEntry(CQIFTable* table, const CQValue& key, DWORD value) {
  const CQValue* held = table->Find(key);
  if (held != nullptr && held->GetType() == CQValue::kDWord &&
      held->GetDWord() == value) {
    return 0;
  }
  if (!table->SetAt(key, DWordValue(value))) ThrowError(kErrDBAttach);
  return 1;
}
