// The (date, writer) index: its upkeep on every change of a report's place
// and its rebuilding by the map repair.
#include "apps/report/report_date_index.h"

#include "apps/report/report_index_entry.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/exception.h"
#include "db/btree_interfaces.h"

namespace {

constexpr char kLink[] = "DateIndex";

CQValue MarkKey() {
  CQValue key;
  key.SetInt64(0);
  return key;
}

}  // namespace

CQValue CQReportDateIndex::Key(const CQDate& date, DWORD uid) {
  // 13 May 2024 becomes 20240513, which fits in 32 bits and sorts in calendar order.
  const DWORD day =
      static_cast<DWORD>(date.year * 10000 + date.month * 100 + date.day);
  return ReportPairKey(day, uid);
}

CQIFTable* CQReportDateIndex::Open(int writable, int create) {
  // Type -1 asks for an existing link only, so a missing index gives null instead of being made.
  CQObject* table = logic_.OpenLinked(
      logic_.GetReportFolder(), logic_.GetReportDatabaseName(), kLink, writable,
      create ? kReportDateIndexType : -1, 0, kLogicUnitSize);
  return table != nullptr ? logic_.ToTable(table) : nullptr;
}

int CQReportDateIndex::Put(CQIFTable* table, CQObject* report) {
  const CQDate* date = logic_.GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue key = Key(*date, logic_.GetDWordProperty(report, "CUID", 0));
  return PutReportIndexEntry(table, key, logic_.GetObjectID(report));
}

void CQReportDateIndex::Enter(CQObject* report) {
  // Probed read-only first, so a store without the index is not opened for writing.
  CQIFTable* table = Open(0, 0) != nullptr ? Open(1, 0) : nullptr;
  if (table == nullptr) {
    CQObject* reports = logic_.GetReports(1);
    // The new report is already counted, so 1 means the store was empty before it. With more
    // reports, a new index would lack the earlier ones and must not get the mark.
    if (reports == nullptr || logic_.ToMap(reports)->GetCount() != 1) return;
    table = Open(1, 1);
    if (table == nullptr) ThrowError(kErrRecordUnavailable);
    if (!table->SetAt(MarkKey(), DWordValue(0))) ThrowError(kErrDBAttach);
  }
  Put(table, report);
}

void CQReportDateIndex::Move(DWORD uid, const CQDate& from, const CQDate& to,
                             DWORD rid) {
  if (Open(0, 0) == nullptr) return;
  CQIFTable* table = Open(1, 0);
  // Removing comes first: if both dates are equal, the other order would delete the entry just
  // set.
  table->Remove(Key(from, uid));
  if (!table->SetAt(Key(to, uid), DWordValue(rid))) ThrowError(kErrDBAttach);
}

void CQReportDateIndex::Remove(CQObject* report) {
  if (Open(0, 0) == nullptr) return;
  const CQDate* date = logic_.GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  // The key comes from the report's current fields, so this must run before its date or writer
  // changes.
  Open(1, 0)->Remove(Key(*date, logic_.GetDWordProperty(report, "CUID", 0)));
}

// ---- Repair ----

void CQReportDateIndex::Discard() {
  if (Open(0, 0) == nullptr) return;
  Open(1, 0)->DeleteAll();
}

int CQReportDateIndex::BeginFill() {
  CQIFTable* table = Open(1, 1);
  if (table == nullptr) ThrowError(kErrRecordUnavailable);
  // A missing mark also covers a fill cut short, which is then run again.
  return table->Find(MarkKey()) == nullptr;
}

int CQReportDateIndex::Fill(CQObject* report) {
  CQIFTable* table = Open(1, 1);
  if (table == nullptr) ThrowError(kErrRecordUnavailable);
  return Put(table, report);
}

void CQReportDateIndex::EndFill() {
  CQIFTable* table = Open(1, 1);
  if (table == nullptr) ThrowError(kErrRecordUnavailable);
  // Call this only after every report went through Fill, because OpenComplete takes the mark as
  // proof that no entry is missing.
  if (!table->SetAt(MarkKey(), DWordValue(0))) ThrowError(kErrDBAttach);
}

// ---- Reading ----

CQIFTable* CQReportDateIndex::OpenComplete() {
  CQIFTable* table = Open(0, 0);
  return table != nullptr && table->Find(MarkKey()) != nullptr ? table
                                                               : nullptr;
}
