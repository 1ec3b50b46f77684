// CQProjectSearch: the keyword search over the projects, used by the search
// page and by the deletion by period.
//
// The searched map is chosen by the status filter: 0 "ActiveIndex", 1
// "CompleteIndex", any other value (-1 all, the default) "Projects"; its
// key is the project's code. A project matches when its creation date
// ("CDT") lies within the date range (each bound only when it is a valid
// date; a project without "CDT" never matches a range with a valid bound)
// and every keyword is found by the logic's MatchSearchText (long fields by
// default). The status filter is kept in stored searches as the long
// "Status".
#ifndef TOVI_APPS_PROJECT_PROJECT_SEARCH_H_
#define TOVI_APPS_PROJECT_PROJECT_SEARCH_H_

#include "base/date.h"
#include "base/types.h"
#include "framework/app_search.h"

class CQProjectLogic;

class CQProjectSearch : public CQAppSearch {
 public:
  // Open date range, status -1, long fields on.
  explicit CQProjectSearch(CQProjectLogic* logic);
  ~CQProjectSearch() override;

  // The date range, then the conditions as in CQSearch.
  int Match(CQObject* record) override;
  // The logic's MatchSearchText with the condition's text, the normalise
  // switch and the long-fields switch.
  int MatchCondition(CQObject* record, CQSearchCondition* condition) override;
  void LoadArguments(CQObject* record) override;
  void SaveArguments(CQObject* record) override;
  // The code of the project `id`; 0 when there is no such project.
  int GetKeyOfID(DWORD id, CQValue& out) override;
  // The map of the status filter (read-only); null when it is missing.
  CQObject* GetTargetMap() override;

  void SetDateRange(const CQDate& from, const CQDate& to) {
    from_.Assign(from);
    to_.Assign(to);
  }
  int GetStatus() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  void SetLongFields(int flag) { long_fields_ = flag; }

 private:
  CQProjectLogic* logic_;
  CQDate from_;
  CQDate to_;
  int status_;
  int long_fields_;
};

#endif  // TOVI_APPS_PROJECT_PROJECT_SEARCH_H_
