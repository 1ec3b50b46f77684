/*
 * Decides which reports, or work rows of a project, a search lets through, and supplies the map
 * and the date range it runs over. A report is held against the candidates and the project first,
 * then goes to the base match, which asks for the read right and the keyword conditions. The
 * criteria pass between the public fields and the stored record; the candidates are not stored and
 * must be set anew on each search object.
 */
#include "apps/report/report_search.h"

#include <algorithm>

#include "apps/report/report_logic.h"
#include "base/value.h"

namespace {

// A stored date value, or unset.
CQDate StoredDate(CQReportLogic& logic, CQObject* record, const char* name) {
  const CQDate* date = logic.GetDateProperty(record, name);
  return date != nullptr ? *date : CQDate();
}

void StoreDate(CQReportLogic& logic, CQObject* record, const char* name,
               const CQDate& date) {
  // Deleting clears a bound saved earlier; StoredDate reads the missing value back as unset.
  if (date.IsNull()) {
    logic.DeleteProperty(record, name);
  } else {
    logic.SetDateProperty(record, name, date);
  }
}

// For an unset date `out` stays untouched and 0 tells the caller there is no key.
int DateKey(const CQDate& date, CQValue& out) {
  if (date.IsNull()) return 0;
  out.SetDate(date);
  return 1;
}

}  // namespace

CQReportSearch::CQReportSearch(CQReportLogic* logic) : logic_(logic) {}

int CQReportSearch::MatchCondition(CQObject* object,
                                   CQSearchCondition* condition) {
  const char* keyword = condition->GetValue()->GetString();
  return logic_->MatchReportWords(object, keyword, GetNormalize(), PID);
}

int CQReportSearch::Match(CQObject* object) {
  // The binary search needs ascending RIDs: with {3, 7, 12}, report 8 fails here. An empty list
  // fails every report, unlike null.
  if (candidates_ != nullptr &&
      !std::binary_search(candidates_->begin(), candidates_->end(),
                          logic_->GetObjectID(object))) {
    return 0;
  }
  // With conditions this test is left out, as MatchCondition hands PID to MatchReportWords.
  if (GetConditions().IsEmpty() && !logic_->HasProjectWork(object, PID)) {
    return 0;
  }
  return CQAppSearch::Match(object);
}

int CQReportSearch::Accept(CQObject* object) {
  return logic_->CheckReadRight(object, 0);
}

void CQReportSearch::LoadArguments(CQObject* record) {
  UID = logic_->GetDWordProperty(record, "UID", 0);
  MinDate = StoredDate(*logic_, record, "MinDate");
  MaxDate = StoredDate(*logic_, record, "MaxDate");
  PID = logic_->GetDWordProperty(record, "PID", 0);
  const char* project = logic_->GetStringProperty(record, "Project");
  Project = project != nullptr ? project : "";
}

void CQReportSearch::SaveArguments(CQObject* record) {
  logic_->SetDWordProperty(record, "UID", UID);
  logic_->SetDWordProperty(record, "PID", PID);
  StoreDate(*logic_, record, "MinDate", MinDate);
  StoreDate(*logic_, record, "MaxDate", MaxDate);
  logic_->SetStringProperty(record, "Project", Project.GetString());
}

int CQReportSearch::GetKeyOfID(DWORD id, CQValue& out) {
  CQObject* report = logic_->FindReportById(id, 0);
  if (report == nullptr) return 0;
  const CQDate* date = logic_->GetDateProperty(report, "Date");
  // A report without a Date gives 0 as well.
  return date != nullptr && DateKey(*date, out);
}

int CQReportSearch::GetMinKey(CQValue& out) { return DateKey(MinDate, out); }

int CQReportSearch::GetMaxKey(CQValue& out) { return DateKey(MaxDate, out); }

CQObject* CQReportSearch::GetTargetMap() {
  // Match does not test UID, so the choice of map is what limits the search to one user.
  if (UID != 0) return logic_->GetUserReportsById(UID, 0);
  return logic_->GetReports(0);
}

int CQReportWorkSearch::Accept(CQObject* object) {
  DWORD rid = logic_->GetDWordProperty(object, "RID", 0);
  return logic_->CheckReadRightById(rid, 0, 0);
}
