// Walks over the stored objects of a record's linked id list (a report's
// "Works", "Recipients" or "Files", a work row's "Members") for the report
// logic's readers, totals and indexes.
#ifndef TOVI_APPS_REPORT_REPORT_LINKED_H_
#define TOVI_APPS_REPORT_REPORT_LINKED_H_

#include "apps/report/report_logic.h"
#include "db/stored_list.h"

// Calls `visit` on each object of `record`'s list `link`, in list order,
// until it answers true: 1 when it did, 0 at the end of the list or when
// the record has no such link.
template <typename Visit>
int AnyLinked(CQReportLogic& logic, CQObject* record, const char* link,
              Visit visit) {
  CQObject* list = logic.GetLinked(record, link, -1);
  if (list == nullptr) return 0;
  CQIFIterator* it = logic.GetListIterator(logic.ToList(list));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    if (visit(item)) return 1;
  }
  return 0;
}

// Calls `visit` on each object of `record`'s list `link`, in list order.
template <typename Visit>
void ForEachLinked(CQReportLogic& logic, CQObject* record, const char* link,
                   Visit visit) {
  AnyLinked(logic, record, link, [&](CQObject* item) {
    visit(item);
    return false;
  });
}

#endif  // TOVI_APPS_REPORT_REPORT_LINKED_H_
