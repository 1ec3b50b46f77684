/*
 * Narrows the base search to projects: GetTargetMap picks the map by status, Match tests the
 * creation date before handing over to CQSearch::Match, and MatchCondition leaves the text test to
 * the logic. The status acts only through the choice of map; Match does not look at it.
 */
#include "apps/project/project_search.h"

#include "apps/project/project_logic.h"
#include "base/value.h"
#include "db/search.h"

CQProjectSearch::CQProjectSearch(CQProjectLogic* logic)
    : logic_(logic), status_(-1), long_fields_(1) {}

CQProjectSearch::~CQProjectSearch() = default;

int CQProjectSearch::Match(CQObject* record) {
  if (from_.IsValid() || to_.IsValid()) {
    const CQDateTime* created = logic_->GetDateTimeProperty(record, "CDT");
    if (created == nullptr) return 0;
    // Compared as a date, without the time, so both bounds include their whole day.
    const CQDate& day = *created;
    if (from_.IsValid() && day.Compare(from_) < 0) return 0;
    if (to_.IsValid() && day.Compare(to_) > 0) return 0;
  }
  return CQSearch::Match(record);
}

int CQProjectSearch::MatchCondition(CQObject* record,
                                    CQSearchCondition* condition) {
  return logic_->MatchSearchText(record, condition->GetValue()->GetString(),
                                 GetNormalize(), long_fields_);
}

void CQProjectSearch::LoadArguments(CQObject* record) {
  // A stored search without "Status" gets -1 and so covers all projects.
  status_ = logic_->GetLongProperty(record, "Status", -1);
}

void CQProjectSearch::SaveArguments(CQObject* record) {
  logic_->SetLongProperty(record, "Status", status_);
}

int CQProjectSearch::GetKeyOfID(DWORD id, CQValue& out) {
  if (id == 0) return 0;
  CQObject* record = logic_->GetProjectRecord(id, 0);
  if (record == nullptr) return 0;
  const char* code = logic_->GetStringProperty(record, "Code");
  if (code == nullptr) return 0;
  out.SetString(code);
  return 1;
}

CQObject* CQProjectSearch::GetTargetMap() {
  if (status_ == 0) return logic_->GetActiveIndex(0);
  if (status_ == 1) return logic_->GetCompleteIndex(0);
  return logic_->GetProjectList(0);
}
