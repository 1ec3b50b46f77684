// The logged-in user's drafts: unfinished reports kept per date in the
// personal database, with their attachments in the personal folder.
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "db/stored_record.h"

namespace {

CQValue DateValue(const CQDate& date) {
  CQValue value;
  value.SetDate(date);
  return value;
}

// Passes the object through or throws, so a lookup can be used inside a larger expression without
// its own null check.
CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

}  // namespace

CQObject* CQReportLogic::GetDrafts(int writable) {
  // The two ways differ when nothing is there yet: reading looks up with -1 and may find nothing,
  // which callers take as no drafts, while writing names the record type of the map it needs.
  CQObject* personal = writable ? GetReportPersonal(0)
                                : GetLoginUserPersonalRecord("Report", 0, -1);
  if (personal == nullptr) return nullptr;
  return GetLinked(personal, "Drafts",
                   writable ? kReportPersonalUniqueDateMapType : -1);
}

CQObject* CQReportLogic::FindDraft(const CQDate& date, int writable) {
  CQObject* drafts = GetDrafts(writable);
  return drafts == nullptr ? nullptr : ToMap(drafts)->Find(DateValue(date));
}

CQObject* CQReportLogic::FindDraftById(DWORD id, int writable) {
  if (id == 0) return nullptr;
  CQObject* object = GetUserLogic()->GetLoginUserPersonalObject(id, writable);
  // Only a record filed in "Drafts" under its date is a draft.
  if (dynamic_cast<CQDBStdObject*>(object) == nullptr) return nullptr;
  const CQDate* date = GetDateProperty(object, "Date");
  if (date == nullptr) return nullptr;
  CQObject* filed = FindDraft(*date, writable);
  // The id is compared again because the date may lead to a different draft than the object that
  // was looked up; then the answer is null.
  return filed != nullptr && GetObjectID(filed) == id ? filed : nullptr;
}

int CQReportLogic::HasDraft(const CQDate& date) {
  return FindDraft(date, 0) != nullptr;
}

// Takes data.Date as input and fills the rest from the draft filed under that date; returns 0 and
// leaves data alone when there is none.
int CQReportLogic::ReadDraft(CQReportData& data) {
  CQObject* draft = FindDraft(data.Date, 0);
  if (draft == nullptr) return 0;
  LoadReportData(draft, data);
  data.DID = GetObjectID(draft);
  // Cleared after loading, so that the data names a draft and no stored report.
  data.RID = 0;
  return 1;
}

void CQReportLogic::SaveDraft(CQReportData& data,
                              const CQDWordArray& deleted_files) {
  const DWORD uid = RequireLoginUserID();
  CheckReportDate(data.Date);
  // A date that already has a report of this user cannot take a draft.
  if (FindUserReportByDate(uid, data.Date, 0) != nullptr) {
    ThrowError(kErrReportExists);
  }
  CQObject* drafts = Require(GetDrafts(1));
  const CQValue date = DateValue(data.Date);
  // An id that no longer leads to a draft is no error; the data is then saved as a new draft.
  CQObject* draft = data.DID != 0 ? FindDraftById(data.DID, 1) : nullptr;
  if (draft != nullptr) {
    const CQValue old_date = DateValue(*GetDateProperty(draft, "Date"));
    if (old_date.Compare(date) != 0) {
      // Moving a draft from 3 May to 4 May first deletes the draft already on 4 May, because the
      // new key must be free, and then files the record under the new date. With an unchanged date
      // both steps are skipped, or the draft would delete itself.
      DeleteDraft(data.Date);
      if (!ToMap(drafts)->ChangeKey(old_date, date)) {
        ThrowError(kErrRecordUnavailable);
      }
    }
  } else {
    DeleteDraft(data.Date);
    draft = CreateObject(drafts, kReportDraftType);
    if (!ToMap(drafts)->Add(date, draft)) ThrowError(kErrRecordUnavailable);
  }

  // Emptied before writing, so recipients taken out of the data do not stay on the draft.
  ToList(Require(GetRecipients(draft)))->RemoveAll();
  WriteRecipients(draft, data, 0, nullptr);
  WriteWorks(draft, data, 1);
  WriteReportFields(draft, data);
  RemoveFiles(draft, deleted_files, 1);
  AddFiles(draft, data, 1);
}

void CQReportLogic::DeleteDraft(const CQDate& date) {
  CQObject* drafts = GetDrafts(1);
  if (drafts == nullptr) return;
  const CQValue key = DateValue(date);
  CQObject* draft = ToMap(drafts)->Find(key);
  if (draft == nullptr) return;
  // The attachments go first, while the record that lists them still exists.
  DeleteFiles(draft, 1);
  if (!ToMap(drafts)->Delete(key)) ThrowError(kErrRecordUnavailable);
}
