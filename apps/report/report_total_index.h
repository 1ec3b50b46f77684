// CQReportTotalIndex: what the work-hour totals need of each report, in one
// B-tree of the report database, so that counting a date range reads one
// range of that tree instead of loading every report with its work rows
// and members.
//
// Storage: the root link "TotalIndex" (486, a string-keyed table) of the
// report database. One entry per report that has something to count:
//   key    date code (8 hex digits of year * 512 + month * 32 + day), then
//          the RID (8 hex digits): the order of the store's date map
//          "Reports" (by date, then RID)
//   value  numbers, each as hex digits without leading zeros and a '.':
//          the key's date code, RID and CUID, then for each work row with a
//          "PID", in the order of the report's "Works": ';', PID and WID,
//          then for each of its members with a "Time" whose hour is not
//          negative, in the order of "Members": ',', UID, hour, minute and
//          second (as 32-bit numbers)
// Rows without project and members without time are not held; a report
// with nothing else has no entry.
//
// Invariants: while the index exists, it holds exactly the entry of every
// report in "Reports" as the report is stored. Every report write keeps it
// so (Enter after writing, changing or editing a member; Forget before a
// report's date changes or it is deleted), in the same run and so in the
// same commit as the report. A store made before the index has none: the
// totals then walk the reports themselves until the repair (FixReportMap,
// which the daily maintenance runs) builds it; a new store makes it with
// its first report (Enter on a date map holding only that report).
// ResetReportMap drops it first, so that no half-repaired store is counted
// through it.
//
// Errors: those of the report logic's lookups (kErrRecordUnavailable (401)
// for a map that must exist); kErrDBAttach (103) when the table refuses an
// entry.
#ifndef TOVI_APPS_REPORT_REPORT_TOTAL_INDEX_H_
#define TOVI_APPS_REPORT_REPORT_TOTAL_INDEX_H_

#include <functional>
#include <string>

#include "base/date.h"
#include "base/types.h"

class CQObject;
class CQReportLogic;

class CQReportTotalIndex {
 public:
  // One counted member of a work row with a project.
  struct Line {
    DWORD pid;
    DWORD wid;  // its row
    DWORD uid;
    CQTime time;
  };

  explicit CQReportTotalIndex(CQReportLogic& logic) : logic_(logic) {}

  // Whether the store has the index (read-only look).
  int Exists();
  // The report's entry made anew from the stored report (removed when it
  // has nothing to count). Without the index nothing, unless "Reports"
  // holds no report but this one: the index is then made.
  void Enter(CQObject* report);
  // Removes the report's entry under its stored "Date" (nothing without
  // the index or the entry).
  void Forget(CQObject* report);
  // Empties the index (made when missing) and enters every report of
  // "Reports"; nothing without "Reports".
  void Rebuild();
  // Removes the index from the store.
  void Drop();

  // Calls `visit` with each line of the reports dated from `start` to `end`
  // (unset: open) that `viewer` may read (CQReportLogic::MayRead), in the
  // order in which the store's date map and the reports hold them: 1. 0
  // without the index (nothing visited). The date map stays the authority
  // on which reports count: it is walked beside the index, and an entry
  // whose report it does not hold (a map damaged outside the report
  // writes) is passed over until the repair.
  int Walk(const CQDate& start, const CQDate& end, DWORD viewer,
           const std::function<void(const Line&)>& visit);

 private:
  CQObject* GetIndex(int writable);
  // The entry's key of a report of that date; the value of a stored
  // report ("" when it has nothing to count).
  static std::string KeyOf(const CQDate& date, DWORD rid);
  std::string ValueOf(CQObject* report);
  // Stores (or removes) the report's entry in the index.
  void Put(CQObject* index, CQObject* report);

  CQReportLogic& logic_;
};

#endif  // TOVI_APPS_REPORT_REPORT_TOTAL_INDEX_H_
