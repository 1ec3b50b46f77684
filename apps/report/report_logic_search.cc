// The keyword match of a report and the paged lists of reports and work
// rows that the list pages show.
#include <new>

#include "apps/report/report_linked.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_search.h"
#include "apps/report/report_word_index.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "base/width_fold.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

namespace {

// Tests texts for one keyword.
class KeywordTest {
 public:
  // The keyword pointer is kept, not copied into a string of its own, so the caller's keyword text
  // has to outlive this object.
  KeywordTest(const char* keyword, int normalize)
      : keyword_(keyword), normalize_(normalize) {}

  // With normalizing on, only the searched text is folded. The keyword goes into the search as
  // given, so it must already be in folded form to match. The fold buffer is a member, which lets
  // a run of calls over one report's texts reuse it.
  bool Holds(const char* text) {
    if (!normalize_) return FindTextSjis(text, keyword_) != nullptr;
    NormalizeSearchText(text, folded_);
    return FindTextSjis(folded_.GetString(), keyword_) != nullptr;
  }

 private:
  const char* keyword_;
  int normalize_;
  CQString folded_;
};

CQValue DateKey(const CQDate& date) {
  CQValue key;
  key.SetDate(date);
  return key;
}

// The date of a neighbour key, unset when there is none.
CQDate DateOf(const CQValue* key) {
  // A key that holds no date gives the same unset date as a missing key.
  const CQDate* date = key != nullptr ? key->GetDate() : nullptr;
  return date != nullptr ? *date : CQDate();
}

CQObject* RequirePage(CQObject* page) {
  if (page == nullptr) ThrowError(kErrRecordUnavailable);
  return page;
}

// A page of a map, ending at the anchor with `backward`, else starting at
// it.
CQObject* MapPage(CQIFDBMap* map, int max_count, int reverse, CQSearch* filter,
                  const CQValue* anchor_key, DWORD anchor_id,
                  const CQValue* low_key, int backward) {
  return RequirePage(
      backward
          ? map->CreateEntryPageBefore(max_count, reverse, filter, anchor_key,
                                       anchor_id, low_key, 0, nullptr, 0)
          : map->CreateEntryPage(max_count, reverse, filter, anchor_key,
                                 anchor_id, low_key, 0, nullptr, 0));
}

}  // namespace

// ---- Keyword match ----

int CQReportLogic::MatchReportWords(CQObject* report, const char* keyword,
                                    int normalize, DWORD pid) {
  // The project test comes first, so even an empty keyword does not match a report without work
  // for the project.
  if (!HasProjectWork(report, pid)) return 0;
  if (keyword == nullptr || keyword[0] == '\0') return 1;
  KeywordTest test(keyword, normalize);
  return ForEachSearchedText(
      *this, report, [&](const char* text) { return test.Holds(text); });
}

// Project id 0 means no restriction. A row without a PID property reads as 0 and so cannot match a
// real project id.
int CQReportLogic::HasProjectWork(CQObject* report, DWORD pid) {
  if (pid == 0) return 1;
  return AnyLinked(*this, report, "Works", [&](CQObject* row) {
    return GetDWordProperty(row, "PID", 0) == pid;
  });
}

// ---- Lists of reports ----

namespace {

// Appends the loaded report to the list.
void AppendReport(CQReportLogic& logic, CQObject* report,
                  CQPtrList<CQReportData>& out) {
  auto* data = CheckAllocated(new (std::nothrow) CQReportData());
  // The record joins the list before it is filled, so if loading throws it can still be reached
  // and deleted through the list.
  out.AddTail(data);
  logic.LoadReportData(report, *data);
}

// Each object of a page view, in page order (members that cannot be
// loaded are passed over).
template <typename Visit>
void ForEachOnPage(CQReportLogic& logic, CQObject* page, Visit visit) {
  CQIFList* list = logic.ToList(page);
  CQIFIterator* it = logic.GetListIterator(list);
  // The loop runs by count because a null item may only be a member that could not be loaded.
  // Stopping at the first null would lose the items after it.
  for (int i = list->GetCount(); i > 0; --i) {
    CQObject* item = it->GetNext();
    if (item != nullptr) visit(item);
  }
}

}  // namespace

int CQReportLogic::ListUserReports(DWORD uid, int max_count,
                                   const CQDate& anchor, const CQDate& lower,
                                   int backward, CQPtrList<CQReportData>& out,
                                   CQDate& prev, CQDate& next) {
  // The outputs are reset before the first return, so a result of 0 comes with an empty list and
  // unset dates, not with those of an earlier call.
  out.DeleteAll();
  prev = CQDate();
  next = CQDate();
  CQObject* map = GetUserReportsById(uid, 0);
  if (map == nullptr) return 0;
  CQReportSearch filter(this);
  const CQValue anchor_key = DateKey(anchor);
  const CQValue low_key = DateKey(lower);
  // An unset anchor or lower date is passed as a null key, meaning no anchor or no bound, and not
  // as a key with an empty date. The anchor id is 0 because the caller gives only a date.
  CQObject* page = MapPage(ToDBMap(map), max_count, 1, &filter,
                           anchor.IsNull() ? nullptr : &anchor_key, 0,
                           lower.IsNull() ? nullptr : &low_key, backward);
  ForEachOnPage(*this, page,
                [&](CQObject* report) { AppendReport(*this, report, out); });
  // The dates for paging on come from the page view, not from the loaded list. A side without a
  // neighbour leaves its date unset.
  CQIFDBSubSet* neighbours = ToDBSubSet(page);
  prev = DateOf(neighbours->GetPrevPageKey());
  next = DateOf(neighbours->GetNextPageKey());
  return 1;
}

void CQReportLogic::ListUpdatedReports(DWORD uid, int max_count, DWORD anchor,
                                       int backward,
                                       CQPtrList<CQReportData>& out,
                                       DWORD& prev, DWORD& next) {
  out.DeleteAll();
  prev = 0;
  next = 0;
  CQObject* index = GetUserUpdateIndexById(uid, 0);
  if (index == nullptr) return;
  // The caller names the anchor by report id, but the page is positioned by UpdateNo, so the
  // number is first looked up from that report.
  CQObject* anchor_report = FindReportById(anchor, 0);
  CQValue* number = anchor_report != nullptr
                        ? GetProperty(anchor_report, "UpdateNo")
                        : nullptr;
  const CQValue anchor_key =
      DWordValue(number != nullptr ? number->GetDWord() : 0);
  // Key and id are passed together or not at all. If the anchor report is gone or has no UpdateNo,
  // the page is requested without an anchor.
  CQObject* page = MapPage(ToDBMap(index), max_count, 1, nullptr,
                           number != nullptr ? &anchor_key : nullptr,
                           number != nullptr ? anchor : 0, nullptr, backward);
  ForEachOnPage(*this, page, [&](CQObject* report) {
    // No filter is given to the page here, so the read right is tested afterwards. The list can
    // therefore hold fewer than max_count reports.
    if (CheckReadRight(report, 0)) AppendReport(*this, report, out);
  });
  CQIFDBSubSet* neighbours = ToDBSubSet(page);
  prev = neighbours->GetPrevPageID();
  next = neighbours->GetNextPageID();
}

void CQReportLogic::ListToReadReports(DWORD uid, int max_count, DWORD anchor,
                                      int backward, int descending,
                                      CQPtrList<CQReportData>& out, DWORD& prev,
                                      DWORD& next) {
  out.DeleteAll();
  prev = 0;
  next = 0;
  CQObject* personal = GetReportPersonal(uid);
  // The -1 in place of an object type only looks the list up. Without personal data or a list, the
  // call ends with empty results.
  CQObject* to_read =
      personal != nullptr ? GetLinked(personal, "ToRead", -1) : nullptr;
  if (to_read == nullptr) return;
  CQIFTable* table = ToTable(to_read);
  const CQValue anchor_key = DWordValue(anchor);
  // Anchor 0 stands for no anchor and becomes a null key.
  const CQValue* key = anchor > 0 ? &anchor_key : nullptr;
  CQObject* page =
      RequirePage(backward ? table->CreatePageBefore(max_count, descending, key,
                                                     nullptr, nullptr)
                           : table->CreatePage(max_count, descending, key,
                                               nullptr, nullptr));
  CQIFValues* rids = ToValues(page);
  for (int i = 0; i < rids->GetCount(); ++i) {
    // The page yields report ids, not reports. An id whose report is not found or may not be read
    // is skipped, so the list can be shorter than the page.
    CQObject* report = FindReportById(rids->GetAt(i)->GetDWord(), 0);
    if (report != nullptr && CheckReadRight(report, 0)) {
      AppendReport(*this, report, out);
    }
  }
  CQIFValueSubSet* neighbours = ToValueSubSet(page);
  // The neighbours of this table are plain keys, and 0 reports that there is none. That matches
  // the meaning of 0 as an anchor on the next call.
  const CQValue* before = neighbours->GetPrevPageKey();
  const CQValue* after = neighbours->GetNextPageKey();
  prev = before != nullptr ? before->GetDWord() : 0;
  next = after != nullptr ? after->GetDWord() : 0;
}

// ---- Work rows of a project ----

int CQReportLogic::ListProjectWorks(DWORD pid, int max_count, DWORD anchor,
                                    int backward, int descending,
                                    CQPtrList<CQReportProjectWorkData>& out,
                                    DWORD& prev, DWORD& next) {
  out.DeleteAll();
  prev = 0;
  next = 0;
  CQObject* works = GetProjectWorksById(pid, 0);
  if (works == nullptr) return 0;
  // Rows are filed under their date, so the anchor row supplies the date and its id tells it from
  // others of that day. With three rows on one date, the date alone could not say where the page
  // begins. A missing row or date drops the anchor.
  CQObject* anchor_row = FindWorkById(anchor, 0);
  const CQDate* date =
      anchor_row != nullptr ? GetDateProperty(anchor_row, "Date") : nullptr;
  const CQValue anchor_key = DateKey(date != nullptr ? *date : CQDate());
  CQReportWorkSearch filter(this);
  CQObject* page = MapPage(ToDBMap(works), max_count, descending, &filter,
                           date != nullptr ? &anchor_key : nullptr,
                           date != nullptr ? anchor : 0, nullptr, backward);
  ForEachOnPage(*this, page, [&](CQObject* row) {
    auto* item = CheckAllocated(new (std::nothrow) CQReportProjectWorkData());
    // As with reports, the item is in the list before loading, so a throw does not lose it.
    out.AddTail(item);
    LoadWorkDataWithDate(row, *item);
  });
  CQIFDBSubSet* neighbours = ToDBSubSet(page);
  prev = neighbours->GetPrevPageID();
  next = neighbours->GetNextPageID();
  return 1;
}

int CQReportLogic::GetWorkContent(DWORD wid, CQString& out, int writable) {
  out.Empty();
  CQObject* row = FindWorkById(wid, writable);
  if (row == nullptr) return 0;
  // The read right is that of the report the row belongs to, found through its RID. On refusal the
  // text stays empty and the result is 0, the same as for a missing row. A readable row without
  // content gives 1 and an empty text.
  if (!CheckReadRightById(GetDWordProperty(row, "RID", 0), writable, 0)) {
    return 0;
  }
  const char* content = GetStringProperty(row, "Content");
  out = content != nullptr ? content : "";
  return 1;
}

int CQReportLogic::GetRecipientIDs(DWORD rid, CQDWordArray& out, int writable) {
  out.RemoveAll();
  CQObject* report = FindReportById(rid, writable);
  if (report == nullptr) return 0;
  // The visitor returns false so that the walk does not stop at the first recipient. Here the
  // search helper serves as a plain loop.
  AnyLinked(*this, report, "Recipients", [&](CQObject* recipient) {
    out.Add(GetDWordProperty(recipient, "UID", 0));
    return false;
  });
  return 1;
}
