// The received index of the report store, and the reader of the calendar
// and overview cells that answers from it.
//
// Storage: the root link "Received" (481, a table with 64-bit integer keys)
// of the report database. The key of an entry is (RID << 32) | UID:
//   (RID, 0)    -> the report's current "UpdateNo" (DWORD)
//   (RID, UID)  -> for each recipient UID of the report, flags (DWORD):
//                  kCommented when that recipient's "Comment" is not empty
// so that all entries of one report lie together, and one look-up answers
// whether a viewer received a report and has commented on it.
//
// Invariants: a report has either no entry at all, or its (RID, 0) entry
// with its current change number and one entry for each of its recipients
// (recipients are never removed from a report). A report id without its
// (RID, 0) entry is a report the index does not know: the reader then
// reads the report itself. So a store made before the index (no root link,
// or reports written before it was made) keeps working, only slower, and
// every write enters the report it wrote.
//
// Kept by: Enter after a report is written, modified, commented, or
// written again by the repair commands (all in the run's commit, so the
// index changes with the report or not at all); Remove when a report is
// deleted. The map repair (FixReportMap, so also the daily maintenance)
// enters every report; the reset (ResetReportMap) empties the index first.
#ifndef TOVI_APPS_REPORT_REPORT_RECEIVED_INDEX_H_
#define TOVI_APPS_REPORT_REPORT_RECEIVED_INDEX_H_

#include <utility>
#include <vector>

#include "base/date.h"
#include "base/types.h"
#include "base/value.h"

class CQIFKeyValueIterator;
class CQIFTable;
class CQObject;
class CQReportLogic;

class CQReportReceivedIndex {
 public:
  // Flag of a recipient's entry.
  static constexpr DWORD kCommented = 1;

  explicit CQReportReceivedIndex(CQReportLogic& logic) : logic_(logic) {}

  // The table; made when missing and `writable`, else null when missing.
  CQIFTable* Open(int writable);
  // The key of the entry of (rid, uid); uid 0 for the report's own.
  static CQValue Key(DWORD rid, DWORD uid);

  // Enters the report's change number and its recipients' flags (the
  // table made when missing): 1 when an entry was added or changed.
  // kErrRecordUnavailable (401) when the report has no "UpdateNo".
  int Enter(CQObject* report);
  // Removes the report's entries (nothing without the table).
  void Remove(CQObject* report);
  // Removes every entry (nothing without the table).
  void Clear();

 private:
  CQReportLogic& logic_;
};

// What a calendar or overview cell shows of a user's report of a date to
// the logged-in user.
struct CQReportCell {
  DWORD rid = 0;        // the report, 0 when there is none
  int may_read = 0;     // CQReportLogic::CheckReadRight without raising
  int has_comment = 0;  // the viewer is a recipient with a comment
  int unread = 0;       // CQReportLogic::IsUnread(rid, first_read_only)
};

// Reads cells for the logged-in user, from the received index when it knows
// the report, else from the report itself (GetReportIdByDate, IsUnread);
// both give the same cell. Keeps the date map and the read right of the
// last user asked for, so read a user's cells one after another, and
// within one run. Raises what IsUnread
// raises (401 without the read marks).
//
// A report's entries in the received index are read with one seek: its own
// entry, then its recipients' up to the viewer's (a report with many
// recipients before the viewer is looked up by key instead).
class CQReportCellReader {
 public:
  CQReportCellReader(CQReportLogic& logic, int first_read_only);

  // Takes every writer's report of `count` dates from `first` on from the
  // (date, writer) index in one pass per date, for reading the cells of
  // many users of those dates (the overview); other dates are looked up
  // one by one. Nothing without the complete index. What it took is not
  // updated: call it after the run's changes to the reports.
  void ReadDays(const CQDate& first, int count);
  void Read(DWORD uid, const CQDate& date, CQReportCell& cell);

 private:
  // The writers and report ids of one date, ordered by writer.
  struct Day {
    CQDate date;
    std::vector<std::pair<DWORD, DWORD>> writers;
  };
  // Recipients' entries passed over before the viewer's is looked up by
  // key.
  static constexpr int kRecipientSteps = 8;

  // The RID of `uid`'s report in a day taken by ReadDays: 1 with `rid`
  // set (0 for none), or 0 when the date was not taken.
  int FindInDays(DWORD uid, const CQDate& date, DWORD& rid) const;
  // The viewer's entry of report `rid` after the cursor's position: 1 with
  // its flags when there is one.
  int ReadViewerEntry(DWORD rid, DWORD& flags);
  // The RID of the user's report of that date without loading it, from
  // the complete (date, writer) index when there is one, else from the
  // user's date map; 0 when none.
  DWORD FindReportId(DWORD uid, const CQDate& date);
  // The cell from the index: 0 when the index does not know the report.
  int ReadIndexed(DWORD uid, DWORD rid, CQReportCell& cell);
  // The read right the author's reports give the viewer without
  // receiving them.
  int MayReadUnreceived(DWORD author);
  int IsUnread(DWORD rid, DWORD update_no);

  CQReportLogic& logic_;
  const int first_read_only_;
  const DWORD viewer_;
  CQIFTable* index_ = nullptr;
  CQIFTable* dates_ = nullptr;
  CQIFTable* read_ids_ = nullptr;
  // A cursor over the received index and the entry it read last.
  CQIFKeyValueIterator* received_ = nullptr;
  CQValue entry_key_;
  CQValue entry_value_;
  std::vector<Day> days_;
  // The date map of the last user asked for.
  int reports_known_ = 0;
  DWORD reports_uid_ = 0;
  CQObject* reports_ = nullptr;
  // The read right of the last author asked for.
  int author_known_ = 0;
  DWORD author_ = 0;
  int author_right_ = 0;
};

#endif  // TOVI_APPS_REPORT_REPORT_RECEIVED_INDEX_H_
