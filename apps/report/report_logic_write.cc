// Writing, modifying, commenting and deleting reports: the report's own
// fields, its place in the date maps and change indexes, its recipients.
#include "apps/report/report_date_index.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_received_index.h"
#include "apps/report/report_records.h"
#include "apps/report/report_total_index.h"
#include "apps/report/report_word_index.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/file_queue.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

CQValue DateValue(const CQDate& date) {
  CQValue value;
  value.SetDate(date);
  return value;
}

// Turns a null record into an error at the point of lookup, so callers can use the result without
// testing it.
CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

}  // namespace

// ---- Writing ----

DWORD CQReportLogic::WriteReport(CQReportData& data,
                                 const CQDWordArray& deleted_files) {
  // Login and date are checked before CreateObject, so a bad date fails before any record has been
  // made.
  const DWORD author = RequireLoginUserID();
  CheckReportDate(data.Date);
  CQObject* reports = Require(GetReports(1));
  CQObject* report = CreateObject(reports, kReportObjectType);

  // The data's stamps are kept (a report written again by the repair
  // commands); its author is the logged-in user all the same.
  const int keep_stamps = data.CUID != 0;
  // A nonzero CUID in the data keeps its creation time, modifier and modification time, but the
  // creator passed here is still the logged-in user.
  SetCreateStamp(report, author, keep_stamps ? &data.CDT : nullptr);
  SetModifyStamp(report, keep_stamps ? data.MUID : author,
                 keep_stamps ? &data.MDT : nullptr);

  const CQValue date = DateValue(data.Date);
  // This map is shared by all authors, so one date can hold several reports. The author's own map,
  // filled next, holds one per date and throws kErrReportExists on a second.
  if (!ToMap(reports)->Add(date, report)) ThrowError(kErrRecordUnavailable);
  AddToUserReports(author, date, report);

  // A number that came with the data is kept and only zero draws a new one. It has to be on the
  // record before the received index is entered below, which throws when UpdateNo is missing.
  const DWORD number = data.UpdateNo != 0 ? data.UpdateNo : IncrementUpdateNo();
  SetDWordProperty(report, "UpdateNo", number);
  // The author is entered before the recipients, so an author who is also a recipient is found
  // already present when WriteRecipients gets there.
  AddToUpdateIndex(author, DWordValue(number), report);
  WriteRecipients(report, data, number, nullptr);
  SetDefaultRecipients(data.Recipients, author);
  WriteWorks(report, data, 0);
  WriteReportFields(report, data);

  // Files the user dropped are removed from the draft first, so that MoveDraftFiles carries over
  // only the remaining ones. The draft itself may be deleted only after its files have moved to
  // the report.
  CQObject* draft = data.DID != 0 ? FindDraftById(data.DID, 1) : nullptr;
  if (draft != nullptr) {
    RemoveFiles(draft, deleted_files, 1);
    MoveDraftFiles(draft, report);
    // The date is copied because DeleteDraft works on the record that holds it. A draft of 3 May
    // written as a report for 4 May leads to two deletions: 3 May here, and 4 May below.
    const CQDate draft_date = *GetDateProperty(draft, "Date");
    if (draft_date.Compare(data.Date) != 0) DeleteDraft(draft_date);
  }
  DeleteDraft(data.Date);
  AddFiles(report, data, 0);

  // A nonzero UpdateUID brings its own last change along; otherwise the author and the present
  // time are recorded as a plain write.
  if (data.UpdateUID != 0) {
    SetLastChange(report, data.UpdateUID, data.UpdateDT, data.LastOperation);
  } else {
    CQDateTime now;
    GetNowDateTime(now);
    SetLastChange(report, author, now, kOperationWritten);
  }
  // The indexes come last because they are built from the finished record: the received index, for
  // one, reads its UpdateNo and its recipient list.
  CQReportReceivedIndex(*this).Enter(report);
  CQReportDateIndex(*this).Enter(report);
  CQReportTotalIndex(*this).Enter(report);
  CQReportWordIndex(*this).Update(report);
  data.RID = GetObjectID(report);
  return data.RID;
}

void CQReportLogic::ModifyReport(CQReportData& data,
                                 const CQDWordArray& deleted_files,
                                 CQDWordArray& added) {
  const DWORD actor = RequireLoginUserID();
  CQObject* report = FindReportById(data.RID, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  // The right to modify is judged by the report's author, who may differ from the acting user. The
  // author's ID also selects the per-user maps changed below.
  const DWORD author = GetDWordProperty(report, "CUID", 0);
  if (!CanModify(author)) ThrowError(kErrReportModifyRefused);
  CheckReportDate(data.Date);
  // Forget and Take run while the record still holds its old date, text and recipients. Their
  // counterparts, Enter and Update, follow at the end, when the new values are in place.
  CQReportTotalIndex(*this).Forget(report);
  CQReportWordIndex words(*this);
  words.Take(report);

  const CQDate* stored = GetDateProperty(report, "Date");
  if (stored == nullptr) ThrowError(kErrRecordUnavailable);
  // The date is a key in the shared map, the author's map and the date index, so all three must
  // move with the property. The shared map needs the report ID as well, since other authors'
  // reports may stand under the same date.
  if (stored->Compare(data.Date) != 0) {
    const CQValue from = DateValue(*stored);
    const CQValue to = DateValue(data.Date);
    CQObject* reports = Require(GetReports(1));
    if (!ToDBMap(reports)->ChangeEntryKey(from, to, data.RID)) {
      ThrowError(kErrRecordUnavailable);
    }
    MoveInUserReports(author, from, to, report);
    CQReportDateIndex(*this).Move(author, *from.GetDate(), data.Date, data.RID);
    SetDateProperty(report, "Date", data.Date);
  }

  // Restamping comes before WriteRecipients: it moves the entries of the existing recipients to
  // the new number, and the new recipients are then entered directly under that number.
  const DWORD number = RestampUpdateNo(report);
  WriteRecipients(report, data, number, &added);
  WriteWorks(report, data, 0);
  WriteReportFields(report, data);
  RemoveFiles(report, deleted_files, 0);
  AddFiles(report, data, 0);

  CQDateTime now;
  GetNowDateTime(now);
  SetLastChange(report, actor, now, kOperationModified);
  SetModifyStamp(report, actor, nullptr);
  CQReportReceivedIndex(*this).Enter(report);
  CQReportTotalIndex(*this).Enter(report);
  words.Update(report);
}

// Admins and the author may delete. The separate test for viewer 0 matters because a missing CUID
// reads as 0, and without it a caller who is not logged in would match such a report.
void CQReportLogic::DeleteReport(DWORD rid) {
  CQObject* report = FindReportById(rid, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  const DWORD author = GetDWordProperty(report, "CUID", 0);
  const DWORD viewer = GetLoginUserID();
  if (!IsAdmin() && (viewer == 0 || viewer != author)) {
    ThrowError(kErrReportDeleteRefused);
  }
  // The indexes are cleared while the record still exists, as they are handed the report itself;
  // the received index walks its recipients to find the rows to remove.
  CQReportWordIndex(*this).Remove(report);
  DeleteFiles(report, 0);
  CQReportReceivedIndex(*this).Remove(report);
  CQReportDateIndex(*this).Remove(report);
  CQReportTotalIndex(*this).Forget(report);
  const CQDate* date = GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue key = DateValue(*date);
  CQObject* reports = Require(GetReports(1));
  if (!ToDBMap(reports)->DeleteEntry(key, rid)) {
    ThrowError(kErrDBDeleteNoData);
  }
  // The deletion takes a number from the same counter as writes and changes. If report 40 is
  // deleted under number 901, the table gains the row 901 to 40.
  const DWORD number = IncrementUpdateNo();
  CQObject* deleted = Require(GetDeletedReports(1));
  if (!ToTable(deleted)->SetAt(DWordValue(number), DWordValue(rid))) {
    ThrowError(kErrRecordUnavailable);
  }
}

// Only a recipient of the report may comment. The author is refused too unless listed as a
// recipient, and so is a caller without a login. Null or empty text clears the comment.
void CQReportLogic::SetComment(DWORD rid, const char* text) {
  CQObject* report = FindReportById(rid, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  const DWORD viewer = GetLoginUserID();
  CQObject* recipient = viewer != 0 ? FindRecipient(report, viewer) : nullptr;
  if (recipient == nullptr) ThrowError(kErrReportCommentRefused);
  CQReportWordIndex words(*this);
  words.Take(report);

  CQDateTime now;
  GetNowDateTime(now);
  SetStringProperty(recipient, "Comment", text != nullptr ? text : "");
  SetDateTimeProperty(recipient, "CDT", now);
  // The new number goes to the report and, below, to the commenting recipient. Enter then copies
  // it into the received index and derives the commented flag from the text just stored, so it
  // must follow both writes.
  const DWORD number = RestampUpdateNo(report);
  const int cleared = text == nullptr || text[0] == '\0';
  SetLastChange(report, viewer, now,
                cleared ? kOperationCommentCleared : kOperationCommentSet);
  SetDWordProperty(recipient, "UpdateNo", number);
  CQReportReceivedIndex(*this).Enter(report);
  words.Update(report);
}

// ---- Shared steps ----

void CQReportLogic::MoveDraftFiles(CQObject* draft, CQObject* report) {
  CQObject* draft_files = GetFiles(draft, 0);
  if (draft_files == nullptr) return;
  CQIFDBList* from = ToDBList(draft_files);
  CQIFDBList* to = ToDBList(Require(GetFiles(report, 1)));
  CQString personal;
  GetFileFolder(1, personal);
  // Takes the first file until the draft's list is empty. The loop ends only because each pass
  // removes the file it handled, which is why a failed removal throws.
  while (!from->IsEmpty()) {
    CQObject* old_file = from->GetFirst();
    const DWORD old_id = GetObjectID(old_file);
    CQObject* file = CreateObject(report, kReportFileObjectType);
    if (!to->AddTail(file)) ThrowError(kErrRecordUnavailable);
    SetDWordProperty(file, "RID", GetObjectID(report));
    for (const char* name : {"Name", "MIME"}) {
      const char* text = GetStringProperty(old_file, name);
      SetStringProperty(file, name, text != nullptr ? text : "");
    }
    SetDWordProperty(file, "Size", GetDWordProperty(old_file, "Size", 0));
    // Files on disk are named by their record ID in decimal. The report's file is a new record
    // with a new ID, so a draft file 57 that becomes record 83 is moved from "57" to "83".
    CQString old_name, new_name;
    old_name.Format("%u", old_id);
    new_name.Format("%u", GetObjectID(file));
    // A file under the new id was left by a run that never committed.
    GetSystem()->QueueMoveFile(personal.GetString(), old_name.GetString(),
                               GetReportFolder(), new_name.GetString(),
                               kSaveNewRecord);
    if (!from->Remove(old_id)) ThrowError(kErrRecordUnavailable);
  }
}

void CQReportLogic::SetLastChange(CQObject* report, DWORD uid,
                                  const CQDateTime& when, int operation) {
  SetDWordProperty(report, "UpdateUID", uid);
  SetDateTimeProperty(report, "UpdateDT", when);
  SetLongProperty(report, "LastOperation", operation);
}

void CQReportLogic::CheckReportDate(const CQDate& date) {
  if (!date.IsValid()) ThrowError(kErrBadValue);
}

void CQReportLogic::WriteReportFields(CQObject* record,
                                      const CQReportData& data) {
  SetDateProperty(record, "Date", data.Date);
  // Text of exactly kMaxContent is accepted; one more is an error, and the text is not cut.
  if (data.Content.GetLength() > kMaxContent) ThrowError(kErrTextTooLong);
  SetStringProperty(record, "Content", data.Content.GetString());
}

// Keeps the rule of one report per user and date: an occupied date is reported as kErrReportExists
// before anything is added to the user's map.
void CQReportLogic::AddToUserReports(DWORD uid, const CQValue& date,
                                     CQObject* report) {
  CQIFMap* reports = ToMap(Require(GetUserReportsById(uid, 1)));
  if (reports->Find(date) != nullptr) ThrowError(kErrReportExists);
  if (!reports->Add(date, report)) ThrowError(kErrDBAttach);
}

// Must be called only with two different dates. With equal ones, Find would hit the report itself
// and throw kErrReportExists.
void CQReportLogic::MoveInUserReports(DWORD uid, const CQValue& old_date,
                                      const CQValue& new_date,
                                      CQObject* report) {
  CQIFDBMap* reports = ToDBMap(Require(GetUserReportsById(uid, 1)));
  if (reports->Find(new_date) != nullptr) ThrowError(kErrReportExists);
  if (!reports->ChangeEntryKey(old_date, new_date, GetObjectID(report))) {
    ThrowError(kErrDBAttach);
  }
}

// Only adds: recipients missing from the data stay on the record. Those already listed are
// skipped, which keeps their comments and also drops duplicates within the data. The IDs of new
// ones are appended to added when the caller passes an array.
void CQReportLogic::WriteRecipients(CQObject* record, const CQReportData& data,
                                    DWORD update_no, CQDWordArray* added) {
  CQObject* list = Require(GetRecipients(record));
  CQIFDBList* recipients = ToDBList(list);
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    const CQReportRecipientData* item = data.Recipients.GetNext(pos);
    if (item == nullptr) ThrowError(kErrRecordUnavailable);
    if (FindRecipientInList(list, item->UID) != nullptr) continue;
    CQObject* recipient = CreateObject(record, kReportRecipientObjectType);
    if (!recipients->AddTail(recipient)) ThrowError(kErrDBAttach);
    SetDWordProperty(recipient, "UID", item->UID);
    // The name is stored beside the ID; when none is found, the User property is left unset.
    const char* name = GetAnyUserName(item->UID, 0);
    if (name != nullptr) SetStringProperty(recipient, "User", name);
    if (update_no != 0) {
      AddToUpdateIndex(item->UID, DWordValue(update_no), record);
    }
    if (added != nullptr) added->Add(item->UID);
  }
}

void CQReportLogic::AddToUpdateIndex(DWORD uid, const CQValue& number,
                                     CQObject* report) {
  CQIFDBMap* index = ToDBMap(Require(GetUserUpdateIndexById(uid, 1)));
  // An author who is also a recipient stands there once.
  if (index->FindEntry(number, GetObjectID(report)) != nullptr) return;
  if (!index->Add(number, report)) ThrowError(kErrDBAttach);
}

// Gives the report a new number and moves its entry in the update index of the author and of each
// recipient. With old number 12 and new number 57, the entry for this report goes from 12 to 57 in
// every one of them.
DWORD CQReportLogic::RestampUpdateNo(CQObject* report) {
  CQValue* stored = GetProperty(report, "UpdateNo");
  if (stored == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue old_number = DWordValue(stored->GetDWord());
  const DWORD number = IncrementUpdateNo();
  const CQValue new_number = DWordValue(number);
  const DWORD rid = GetObjectID(report);

  CQDWordArray users;
  users.Add(GetDWordProperty(report, "CUID", 0));
  CQIFIterator* it = GetListIterator(ToList(Require(GetRecipients(report))));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    users.Add(GetDWordProperty(item, "UID", 0));
  }
  for (int i = 0; i < users.GetCount(); ++i) {
    CQObject* index = Require(GetUserUpdateIndexById(users.GetAt(i), 1));
    // The result is not checked: an author who is also a recipient is in the array twice but has
    // one entry, which the first pass has already moved.
    ToDBMap(index)->ChangeEntryKey(old_number, new_number, rid);
  }
  // Written after the indexes have been moved, which need the old number to find their entries.
  SetDWordProperty(report, "UpdateNo", number);
  return number;
}
