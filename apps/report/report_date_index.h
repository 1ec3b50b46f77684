// CQReportDateIndex: the (date, writer) index of the report store, which
// lets the five-day overview and the month calendars find a user's report of
// a date in one tree shared by every writer instead of in each writer's own
// date map.
//
// Storage: the root link "DateIndex" (CQReportDateIndexTable, 482) of the
// report database, a table with 64-bit integer keys. The key of an entry is
// (YYYYMMDD << 32) | UID of the report's date and writer ("CUID"), its value
// the report's RID (DWORD); so the entries of one date lie together, ordered
// by writer. The key 0 (no date has it) with value 0 is the mark of a
// complete index.
//
// Invariants: with the mark, every report in "Reports" has its entry and
// every entry names a live report at its date (a writer has at most one
// report a date). The write, date change, delete and restore paths keep it
// so in the same commit as the report. An index without the mark (a store
// made before the index, or a rebuild cut short) is kept up by the same
// paths but never read: a date without an entry cannot tell "no report"
// from "not entered".
//
// Building: the first report written into an empty store makes the index
// with its mark; a store without it reads the writers' date maps until the
// report map repair (CQReportLogic::FixReportMap, run by the repair
// commands and the daily maintenance) fills the index from the reports and
// marks it once its walk is through. Resetting the report map empties the
// index first (mark included).
#ifndef TOVI_APPS_REPORT_REPORT_DATE_INDEX_H_
#define TOVI_APPS_REPORT_REPORT_DATE_INDEX_H_

#include "base/date.h"
#include "base/types.h"
#include "base/value.h"

class CQIFTable;
class CQObject;
class CQReportLogic;

class CQReportDateIndex {
 public:
  explicit CQReportDateIndex(CQReportLogic& logic) : logic_(logic) {}

  // The key of the entry of (date, uid); the mark's key is 0.
  static CQValue Key(const CQDate& date, DWORD uid);

  // Enters the report under its date and writer. Without an index nothing
  // happens, except that the first report of an empty store makes the
  // index, complete. kErrRecordUnavailable (401) when the report has no
  // "Date".
  void Enter(CQObject* report);
  // Moves the writer's entry of report `rid` from one date to another
  // (nothing without the index).
  void Move(DWORD uid, const CQDate& from, const CQDate& to, DWORD rid);
  // Removes the report's entry (nothing without the index).
  void Remove(CQObject* report);

  // Repair: empties the index, mark included (a rebuild follows).
  void Discard();
  // Repair: makes the index when missing; 1 when it is to be filled (it
  // has no mark).
  int BeginFill();
  // Repair: enters the report; 1 when its entry was missing or differed.
  int Fill(CQObject* report);
  // Repair: marks the filled index complete.
  void EndFill();

  // The complete index, or null when there is none (read-only).
  CQIFTable* OpenComplete();

 private:
  // The table; with `create` made when missing, else null when missing.
  CQIFTable* Open(int writable, int create);
  // Sets the entry of the report: 1 when it was missing or differed.
  int Put(CQIFTable* table, CQObject* report);

  CQReportLogic& logic_;
};

#endif  // TOVI_APPS_REPORT_REPORT_DATE_INDEX_H_
