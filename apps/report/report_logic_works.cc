// Work rows with their members, the project work index, attachments and
// the member editor.
#include <string.h>

#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "apps/report/report_total_index.h"
#include "apps/report/report_word_index.h"
#include "apps/user/user_logic.h"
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

CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

// A time counts as unset only when all three fields are -1. One with hour -1 and minute 30 is not
// unset, so WriteMembers accepts it only if it passes the validity check.
int IsUnset(const CQTime& time) {
  return time.hour == -1 && time.minute == -1 && time.second == -1;
}

// The decimal id that names an attachment's file.
CQString FileName(DWORD fid) {
  CQString name;
  name.Format("%u", fid);
  return name;
}

// Removes (and so deletes) every object of the list whose id is not in
// `keep`.
void RemoveUnlisted(CQReportLogic& logic, CQIFDBList* list,
                    const CQDWordArray& keep) {
  // The ids are collected first and removed in a second loop, so the list does not change under
  // its own iterator.
  CQDWordArray gone;
  CQIFIterator* it = logic.GetListIterator(list);
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    DWORD id = logic.GetObjectID(item);
    if (keep.Find(id) < 0) gone.Add(id);
  }
  for (int i = 0; i < gone.GetCount(); ++i) {
    if (!list->Remove(gone.GetAt(i))) ThrowError(kErrRecordUnavailable);
  }
}

}  // namespace

// ---- Work rows ----

void CQReportLogic::WriteWorks(CQObject* record, CQReportData& data,
                               int draft) {
  CQIFDBList* works = ToDBList(Require(GetWorks(record)));
  // The given data is the complete new state of the rows. If rows 4, 5 and 6 are stored and the
  // data has ids 4, 6 and 0, row 5 is deleted, 4 and 6 are updated, and the 0 becomes a new row.
  CQDWordArray keep;
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkData* item = data.Works.GetNext(pos);
    if (item != nullptr && item->WID != 0) keep.Add(item->WID);
  }
  if (!works->IsEmpty()) RemoveUnlisted(*this, works, keep);

  // New rows belong to the report's author (the acting user for a draft).
  DWORD author = GetDWordProperty(record, "CUID", 0);
  // A record without an author falls back to the logged-in user.
  if (author == 0) author = GetLoginUserID();
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkData* item = data.Works.GetNext(pos);
    if (item == nullptr) ThrowError(kErrRecordUnavailable);
    // The id is looked up in this record's own list only. An id not found there is treated like 0:
    // a new row is made and the item's id is overwritten with the new one.
    CQObject* row = item->WID != 0 ? works->Find(item->WID) : nullptr;
    if (row != nullptr) {
      UpdateWorkProject(row, data.Date, *item, draft);
    } else {
      row = CreateObject(record, kReportWorkObjectType);
      if (!works->AddTail(row)) ThrowError(kErrDBAttach);
      item->WID = GetObjectID(row);
      // These ids are set only when a row is made. An update leaves them as they are.
      SetDWordProperty(row, "RID", GetObjectID(record));
      SetDWordProperty(row, "UID", author);
      SetDWordProperty(row, "SID", item->SID);
      if (item->PID != 0) {
        // A draft's project is noted on the row alone. Only the rows of a real report are also
        // entered in the project's work index, so drafts do not appear in project lists.
        if (draft) {
          WriteWorkProject(row, data.Date, item->PID,
                           item->Project.GetString());
        } else {
          AddToProjectWorks(row, data.Date, item->PID,
                            item->Project.GetString());
        }
      }
    }
    WriteWorkTimes(row, *item);
    SetStringProperty(row, "Subject", item->Subject.GetString());
    if (item->Content.GetLength() > kMaxContent) ThrowError(kErrTextTooLong);
    SetStringProperty(row, "Content", item->Content.GetString());
    WriteMembers(row, *item);
  }
}

void CQReportLogic::UpdateWorkProject(CQObject* row, const CQDate& date,
                                      const CQReportWorkData& item, int draft) {
  const DWORD pid = GetDWordProperty(row, "PID", 0);
  // Draft rows have no index entry to move, so only the row's own properties change. Clearing the
  // project leaves the stored date as it was, while the other branch writes it again.
  if (draft) {
    if (pid != 0 && item.PID == 0) {
      ClearWorkProject(row);
    } else {
      WriteWorkProject(row, date, item.PID, item.Project.GetString());
    }
    return;
  }
  const CQDate* filed = GetDateProperty(row, "Date");
  // Project and date together determine where the row is filed. When neither has changed, the
  // index entry stays and at most the project's name is refreshed.
  if (pid == item.PID && (filed == nullptr || filed->Compare(date) == 0)) {
    const char* project = GetStringProperty(row, "Project");
    if (strcmp(project != nullptr ? project : "", item.Project.GetString())) {
      SetStringProperty(row, "Project", item.Project.GetString());
    }
    return;
  }
  // Removal has to come first, as it finds the old entry through the PID and Date stored on the
  // row, and adding overwrites both. For a row moving from project 7 to 9, the reverse order would
  // look for the old entry under 9 and leave the one under 7 behind.
  if (pid != 0) RemoveFromProjectWorks(row);
  if (item.PID != 0) {
    AddToProjectWorks(row, date, item.PID, item.Project.GetString());
  }
}

void CQReportLogic::WriteWorkTimes(CQObject* row,
                                   const CQReportWorkData& item) {
  const CQTime& start = item.StartTime;
  const CQTime& end = item.EndTime;
  // Hour -1 means no start time, and the property is removed. A minute without an hour is refused.
  if (start.hour == -1) {
    if (start.minute != -1) ThrowError(kErrBadValue);
    DeleteProperty(row, "StartTime");
  } else {
    if (!IsValidWorkTime(start)) ThrowError(kErrBadValue);
    SetTimeProperty(row, "StartTime", start);
  }
  if (end.hour == -1) {
    if (end.minute != -1) ThrowError(kErrBadValue);
    DeleteProperty(row, "EndTime");
  } else {
    // An end time needs a start time and must not lie before it. 9:00 to 9:00 is accepted, 18:00
    // to 2:00 is refused, so a row cannot run past midnight.
    if (!IsValidWorkTime(end) || start.hour == -1 || start.Compare(end) > 0) {
      ThrowError(kErrBadValue);
    }
    SetTimeProperty(row, "EndTime", end);
  }
}

void CQReportLogic::WriteMembers(CQObject* row, CQReportWorkData& item) {
  CQIFDBList* members = ToDBList(Require(GetMembers(row)));
  // Members follow the same scheme as rows: ids missing from the data are deleted, known ids are
  // updated, and unknown ones or 0 become new members whose id is written back.
  CQDWordArray keep;
  for (CQPosition pos = item.Members.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkMemberData* line = item.Members.GetNext(pos);
    if (line != nullptr && line->MID != 0) keep.Add(line->MID);
  }
  RemoveUnlisted(*this, members, keep);
  for (CQPosition pos = item.Members.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkMemberData* line = item.Members.GetNext(pos);
    if (line == nullptr) ThrowError(kErrRecordUnavailable);
    CQObject* member = line->MID != 0 ? members->Find(line->MID) : nullptr;
    if (member == nullptr) {
      member = CreateObject(row, kReportWorkMemberObjectType);
      if (!members->AddTail(member)) ThrowError(kErrDBAttach);
      line->MID = GetObjectID(member);
    }
    // A member may have no time at all, but a time that is given must be valid.
    if (!IsValidWorkTime(line->Time) && !IsUnset(line->Time)) {
      ThrowError(kErrBadValue);
    }
    WriteMemberFields(member, *line);
  }
}

void CQReportLogic::WriteMemberFields(CQObject* member,
                                      const CQReportWorkMemberData& line) {
  SetDWordProperty(member, "UID", line.UID);
  // The name is looked up from the user id and stored as text beside it. An unknown user gives an
  // empty name.
  const char* name = GetAnyUserName(line.UID, 0);
  SetStringProperty(member, "User", name != nullptr ? name : "");
  SetStringProperty(member, "Form", line.Form.GetString());
  // A time that fails the check, an unset one included, removes the stored one. The counting of
  // totals then skips this member.
  if (IsValidWorkTime(line.Time)) {
    SetTimeProperty(member, "Time", line.Time);
  } else {
    DeleteProperty(member, "Time");
  }
  SetStringProperty(member, "Type", line.Type.GetString());
  SetStringProperty(member, "Benefit", line.Benefit.GetString());
}

// ---- The project work index ----

void CQReportLogic::AddToProjectWorks(CQObject* row, const CQDate& date,
                                      DWORD pid, const char* project) {
  // Without a project nothing is written, not even the date. A caller that needs the date on the
  // row has to store it itself.
  if (pid == 0) return;
  CQObject* works = Require(GetProjectWorksById(pid, 1));
  // The entry's key and the properties written next must agree, because the row's PID and Date are
  // the only record of where it is filed. Changing either property elsewhere without moving the
  // entry would make it impossible to find for removal.
  if (!ToMap(works)->Add(DateValue(date), row)) ThrowError(kErrDBAttach);
  WriteWorkProject(row, date, pid, project);
}

void CQReportLogic::RemoveFromProjectWorks(CQObject* row) {
  const DWORD pid = GetDWordProperty(row, "PID", 0);
  // A row without a project has no entry in the index.
  if (pid == 0) return;
  const CQDate* date = GetDateProperty(row, "Date");
  // The key cannot be rebuilt without the date, so a row with a project but no date is an error.
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* works = Require(GetProjectWorksById(pid, 1));
  // Many rows can share a date, so the row's id picks the one entry to remove.
  ToDBMap(works)->RemoveEntry(DateValue(*date), GetObjectID(row));
  ClearWorkProject(row);
}

// This touches the row only, never the index. Id 0 and an empty name are stored as absence, so a
// row that loses its project keeps no old values.
void CQReportLogic::WriteWorkProject(CQObject* row, const CQDate& date,
                                     DWORD pid, const char* project) {
  SetDateProperty(row, "Date", date);
  if (pid != 0) {
    SetDWordProperty(row, "PID", pid);
  } else {
    DeleteProperty(row, "PID");
  }
  if (project != nullptr && project[0] != '\0') {
    SetStringProperty(row, "Project", project);
  } else {
    DeleteProperty(row, "Project");
  }
}

// The date is left in place, since a row has one even without a project.
void CQReportLogic::ClearWorkProject(CQObject* row) {
  DeleteProperty(row, "PID");
  DeleteProperty(row, "Project");
}

// ---- Attachments ----

void CQReportLogic::GetFileFolder(int personal, CQString& out) {
  // The same `personal` value must be used when a file is saved and when it is deleted. Otherwise
  // the deletion is queued for a folder that does not hold the file.
  if (personal) {
    GetUserLogic()->GetPersonalDatabaseName(GetLoginUserID(), out);
  } else {
    out = GetReportFolder();
  }
}

void CQReportLogic::AddFiles(CQObject* record, CQReportData& data,
                             int personal) {
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    CQReportFileData* file = data.Files.GetNext(pos);
    // Null entries are skipped here, unlike in WriteWorks, where they are an error.
    if (file != nullptr) AddFile(record, *file, personal);
  }
}

void CQReportLogic::AddFile(CQObject* record, CQReportFileData& file,
                            int personal) {
  // A file without uploaded data is refused before any record is made for it.
  if (file.Upload == nullptr) ThrowError(kErrFileOperations);
  CQIFDBList* files = ToDBList(Require(GetFiles(record, 1)));
  CQObject* stored = CreateObject(record, kReportFileObjectType);
  if (!files->AddTail(stored)) ThrowError(kErrRecordUnavailable);
  // The new record's id is handed back to the caller and also names the saved file, so the record
  // has to exist before the save is queued.
  file.FID = GetObjectID(stored);
  SetDWordProperty(stored, "RID", GetObjectID(record));
  WriteFileFields(stored, file);
  CQString folder;
  GetFileFolder(personal, folder);
  // A file under the new id was left by a run that never committed.
  GetSystem()->QueueSaveFile(folder.GetString(), FileName(file.FID).GetString(),
                             file.Upload, kSaveNewRecord);
}

void CQReportLogic::RemoveFiles(CQObject* record, const CQDWordArray& ids,
                                int personal) {
  if (ids.IsEmpty()) return;
  // The 0 asks only for an existing list. A record without one has nothing to remove.
  CQObject* list = GetFiles(record, 0);
  if (list == nullptr) return;
  CQIFDBList* files = ToDBList(list);
  CQString folder;
  GetFileFolder(personal, folder);
  for (int i = 0; i < ids.GetCount(); ++i) {
    const DWORD fid = ids.GetAt(i);
    // An id that is not in this record's list throws before its file is queued for deletion, so a
    // file is given up only together with its own record.
    if (!files->Remove(fid)) ThrowError(kErrRecordUnavailable);
    GetSystem()->QueueDeleteFile(folder.GetString(), FileName(fid).GetString());
  }
}

void CQReportLogic::DeleteFiles(CQObject* record, int personal) {
  CQObject* list = GetFiles(record, 0);
  if (list == nullptr) return;
  CQIFDBList* files = ToDBList(list);
  CQString folder;
  GetFileFolder(personal, folder);
  while (!files->IsEmpty()) {
    // The id is read before the record is removed, because the file's name is made from it.
    const DWORD fid = GetObjectID(files->GetFirst());
    GetSystem()->QueueDeleteFile(folder.GetString(), FileName(fid).GetString());
    // The loop ends only when the list is empty. A failed removal has to throw, or the same first
    // record would come up again without end.
    if (!files->Remove(fid)) ThrowError(kErrRecordUnavailable);
  }
}

void CQReportLogic::WriteFileFields(CQObject* file,
                                    const CQReportFileData& data) {
  SetStringProperty(file, "Name", data.Name.GetString());
  SetStringProperty(file, "MIME", data.MIME.GetString());
  SetDWordProperty(file, "Size", data.Size);
}

// ---- The member editor ----

CQObject* CQReportLogic::FindEditableMember(DWORD rid, DWORD wid, DWORD mid,
                                            CQObject*& report, CQObject*& row) {
  // The checks run from the outside in: login, report, right to modify, row, member. The caller
  // gets a member only if all of them pass, and any failure throws, so no result needs a null
  // test.
  RequireLoginUserID();
  report = FindReportById(rid, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  if (!CanModify(GetDWordProperty(report, "CUID", 0))) {
    ThrowError(kErrReportModifyRefused);
  }
  // The row is looked up within this report and the member within this row. A member id that
  // belongs to another row is reported as missing.
  row = FindWork(report, wid);
  if (row == nullptr) ThrowError(kErrRecordMissing);
  CQObject* members = Require(GetLinked(row, "Members", -1));
  CQObject* member = ToDBList(members)->Find(mid);
  if (member == nullptr) ThrowError(kErrRecordMissing);
  return member;
}

void CQReportLogic::ModifyWorkMember(CQReportExportData& data) {
  CQObject* report = nullptr;
  CQObject* row = nullptr;
  CQObject* member =
      FindEditableMember(data.RID, data.WID, data.MID, report, row);
  CQReportWordIndex words(*this);
  // The word index takes the report before the first change and is updated after the last one, so
  // it meets both the old and the new state.
  words.Take(report);
  const CQDate* date = GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  // The report's own date replaces whatever the caller passed. It becomes the key under which the
  // row is filed in the project index.
  data.Date = *date;

  CQIFDBList* members = ToDBList(Require(GetMembers(row)));
  const DWORD pid = GetDWordProperty(row, "PID", 0);
  // The project belongs to the row, so changing it affects each member on it. If members A and B
  // share a row of project 7 and A is moved to 9, A gets a row of its own and B stays in 7. A
  // single member, or an unchanged project, can be edited in place.
  if (members->GetCount() < 2 || data.PID == pid) {
    // Times are taken from the data only when this setting is on. Otherwise the row keeps its own.
    if (IsCSVTime()) {
      StoreWorkTime(row, "StartTime", data.StartTime);
      StoreWorkTime(row, "EndTime", data.EndTime);
    }
    SetStringProperty(row, "Subject", data.Subject.GetString());
    if (data.PID != pid) {
      // The old entry is removed first, while the row still holds the project and date that lead
      // to it. With a new project id of 0, the row is then left without a project.
      RemoveFromProjectWorks(row);
      AddToProjectWorks(row, data.Date, data.PID, data.Project.GetString());
    }
  } else {
    // From here on the member is the object handed back by the move, and its fields are written to
    // that one.
    member = SplitOffMember(report, row, member, data);
  }
  WriteMemberFields(member, data);
  SetModifyStamp(report, 0, nullptr);
  // The totals are entered only after the member's time and the row's project have their final
  // values.
  CQReportTotalIndex(*this).Enter(report);
  words.Update(report);
}

CQObject* CQReportLogic::SplitOffMember(CQObject* report, CQObject* row,
                                        CQObject* member,
                                        const CQReportExportData& data) {
  CQIFDBList* works = ToDBList(Require(GetWorks(report)));
  CQObject* split = CreateObject(report, kReportWorkObjectType);
  if (!works->AddTail(split)) ThrowError(kErrDBAttach);
  SetDWordProperty(split, "RID", GetObjectID(report));
  // The date is copied directly because filing the row below writes nothing when the project id is
  // 0.
  const CQDate* row_date = GetDateProperty(row, "Date");
  if (row_date != nullptr) SetDateProperty(split, "Date", *row_date);
  SetDWordProperty(split, "UID", GetDWordProperty(row, "UID", 0));
  const int csv_time = IsCSVTime();
  for (const char* name : {"StartTime", "EndTime"}) {
    const CQTime* kept = GetTimeProperty(row, name);
    // The new row starts with the times of the old one, and the data's times replace them when
    // they are in use. An absent time stays unset and is stored as a missing property.
    CQTime time = kept != nullptr ? *kept : CQTime();
    if (csv_time) {
      time = strcmp(name, "StartTime") == 0 ? data.StartTime : data.EndTime;
    }
    StoreWorkTime(split, name, time);
  }
  SetStringProperty(split, "Subject", data.Subject.GetString());
  AddToProjectWorks(split, data.Date, data.PID, data.Project.GetString());
  CQObject* moved =
      ToDBList(Require(GetMembers(row)))->Detach(GetObjectID(member));
  if (moved == nullptr) ThrowError(kErrRecordUnavailable);
  if (!ToDBList(Require(GetMembers(split)))->AddTail(moved)) {
    ThrowError(kErrRecordUnavailable);
  }
  return moved;
}

void CQReportLogic::DeleteWorkMember(DWORD rid, DWORD wid, DWORD mid) {
  CQObject* report = nullptr;
  CQObject* row = nullptr;
  // The returned member is not needed here. The call checks the right to modify and that the ids
  // belong together, and fills in the report and row.
  FindEditableMember(rid, wid, mid, report, row);
  CQReportWordIndex words(*this);
  words.Take(report);
  if (!ToDBList(Require(GetMembers(row)))->Remove(mid)) {
    ThrowError(kErrRecordUnavailable);
  }
  // The closing steps match those of ModifyWorkMember: stamp, total index, then word index, each
  // of them after the member is gone.
  SetModifyStamp(report, 0, nullptr);
  CQReportTotalIndex(*this).Enter(report);
  words.Update(report);
}

void CQReportLogic::StoreWorkTime(CQObject* row, const char* name,
                                  const CQTime& time) {
  // Hour -1 stands for no time and is stored by removing the property, so a later read finds none.
  if (time.hour == -1) {
    DeleteProperty(row, name);
  } else {
    SetTimeProperty(row, name, time);
  }
}
