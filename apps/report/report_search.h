// The searches over the report store: CQReportSearch, the keyword search
// of reports that the search page runs and stores per user, and
// CQReportWorkSearch, the filter of a project's work rows.
//
// Both admit only what the logged-in user may read (CQReportLogic's read
// right, tested without raising), so a page view built with them never
// holds a report, or a row of one, that the user may not see.
#ifndef TOVI_APPS_REPORT_REPORT_SEARCH_H_
#define TOVI_APPS_REPORT_REPORT_SEARCH_H_

#include <vector>

#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"
#include "framework/app_search.h"

class CQReportLogic;

// A keyword search over reports by date: one user's reports (UID) or all
// (UID 0), between MinDate and MaxDate (unset: open), only those with a
// work row on PID when it is set. Each keyword condition is matched by
// CQReportLogic::MatchReportWords. The search's own criteria are stored
// with the user's stored search as "UID", "MinDate", "MaxDate", "PID" and
// "Project".
class CQReportSearch : public CQAppSearch {
 public:
  // User and project 0, both dates unset, the project name empty.
  explicit CQReportSearch(CQReportLogic* logic);

  // MatchReportWords of the report with the condition's text, the
  // normalise flag and PID.
  int MatchCondition(CQObject* object, CQSearchCondition* condition) override;
  // Without conditions the report must first have a row on PID; then the
  // base match (Accept, then the conditions). With candidates set, a
  // report that is none of them fails first.
  int Match(CQObject* object) override;
  // The logged-in user may read the report.
  int Accept(CQObject* object) override;
  void LoadArguments(CQObject* record) override;
  // An unset date removes its stored value.
  void SaveArguments(CQObject* record) override;
  // The report's Date; 0 when there is no such report.
  int GetKeyOfID(DWORD id, CQValue& out) override;
  int GetMinKey(CQValue& out) override;
  int GetMaxKey(CQValue& out) override;
  // The user's date map, or the store's map of all reports (read-only).
  CQObject* GetTargetMap() override;
  // The RIDs (ascending) that alone may match, from the keyword index
  // (report_word_index.h); null: any. The array is the caller's and must
  // outlive the runs it is set for.
  void SetCandidates(const std::vector<DWORD>* rids) { candidates_ = rids; }

  DWORD UID = 0;
  CQDate MinDate;
  CQDate MaxDate;
  DWORD PID = 0;
  CQString Project;  // the project's name as shown; not matched

 private:
  CQReportLogic* logic_;
  const std::vector<DWORD>* candidates_ = nullptr;
};

// The filter of a project's work rows: a row is admitted when the
// logged-in user may read its report ("RID").
class CQReportWorkSearch : public CQAppSearch {
 public:
  explicit CQReportWorkSearch(CQReportLogic* logic) : logic_(logic) {}

  int Accept(CQObject* object) override;

 private:
  CQReportLogic* logic_;
};

#endif  // TOVI_APPS_REPORT_REPORT_SEARCH_H_
