// Who may read and change a report, and the loading of stored reports
// into their in-memory records.
#include <new>

#include "apps/report/report_linked.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "db/stored_list.h"

namespace {

// The text of a property, the empty text when absent.
const char* TextOf(CQReportLogic& logic, CQObject* record, const char* name) {
  const char* text = logic.GetStringProperty(record, name);
  return text == nullptr ? "" : text;
}

// An absent property resets the output to its default value, so a record that is filled a second
// time does not keep the date or time of the report before.
template <typename T>
void ReadInto(const T* value, T& out) {
  out = value != nullptr ? *value : T();
}

}  // namespace

// ---- Rights ----

int CQReportLogic::CheckReadRight(CQObject* report, int raise) {
  // Checks the right of the logged-in user. With raise set, a missing login and a refused right
  // give different errors. Without it both answer 0.
  DWORD viewer = GetLoginUserID();
  if (viewer == 0) {
    if (raise) ThrowError(kErrLogin);
    return 0;
  }
  if (MayRead(report, viewer)) return 1;
  if (raise) ThrowError(kErrReportReadRefused);
  return 0;
}

// Goes from the cheapest test to the dearest: the unrestricted viewer, the author, the report's
// recipients, and finally the access setting of the store.
int CQReportLogic::MayRead(CQObject* report, DWORD viewer) {
  if (viewer == kViewerAll) return 1;
  // Has to come before the comparison with the author, because a report without "CUID" reads as
  // author 0 and would match a viewer of 0.
  if (viewer == 0) return 0;
  DWORD author = GetDWordProperty(report, "CUID", 0);
  if (viewer == author) return 1;
  if (FindRecipientInList(GetLinked(report, "Recipients", -1), viewer)) {
    return 1;
  }
  return MayReadUnreceived(author, viewer);
}

// Decides for viewers who are neither author nor recipient. Access 0 opens reports to everyone,
// bit 2 admits the author's superiors and bit 4 members of the author's groups. The bits add up:
// with 6 either relation is enough. A nonzero value with neither bit set refuses.
int CQReportLogic::MayReadUnreceived(DWORD author, DWORD viewer) {
  int access = GetAccess();
  if (access == 0) return 1;
  if ((access & 2) && author != 0 && IsSuperior(author, viewer, 0)) return 1;
  if (access & 4) {
    CQDWordArray groups;
    GetUserGroupIDs(author, groups, 0);
    if (IsMemberOfAnyGroup(groups, viewer, 0)) return 1;
  }
  return 0;
}

// Gives the viewer id to pass to MayRead, where kViewerAll lifts the restrictions. CheckReadRight
// takes the login id instead, so an administrator going through it is judged like other users.
DWORD CQReportLogic::GetRequestViewer() {
  return IsAdmin() ? kViewerAll : GetLoginUserID();
}

// A report that cannot be found raises kErrRecordMissing, which keeps it distinct from a refused
// right.
int CQReportLogic::CheckReadRightById(DWORD rid, int writable, int raise) {
  CQObject* report = FindReportById(rid, writable);
  if (report == nullptr) {
    if (raise) ThrowError(kErrRecordMissing);
    return 0;
  }
  return CheckReadRight(report, raise);
}

// The author may change the report, and a superior of the author may too unless GetAccessModify is
// 1. Testing for a missing login first keeps viewer 0 from matching an author id of 0.
int CQReportLogic::CanModify(DWORD author) {
  DWORD viewer = GetLoginUserID();
  if (viewer == 0) return 0;
  if (viewer == author) return 1;
  if (GetAccessModify() == 1) return 0;
  return IsSuperior(author, viewer, 0);
}

// ---- Reading ----

DWORD CQReportLogic::GetReportIdByDate(DWORD uid, const CQDate& date,
                                       int writable, int* may_read,
                                       int* has_comment) {
  // Without a report for that date the answer is 0 and both output values stay untouched, so
  // callers should read them only after a nonzero id. The id is returned even when reading is
  // refused. That verdict is in may_read alone.
  CQObject* report = FindUserReportByDate(uid, date, writable);
  if (report == nullptr) return 0;
  if (may_read != nullptr) *may_read = CheckReadRight(report, 0);
  if (has_comment != nullptr) {
    DWORD viewer = GetLoginUserID();
    // Tells whether the viewer has commented, not whether anybody has: only the viewer's own
    // recipient entry is examined.
    CQObject* mine =
        viewer == 0
            ? nullptr
            : FindRecipientInList(GetLinked(report, "Recipients", -1), viewer);
    *has_comment = mine != nullptr && TextOf(*this, mine, "Comment")[0] != '\0';
  }
  return GetObjectID(report);
}

// The caller sets data.RID and gets the rest filled in. The raise flag covers only a refused
// right, and a missing report answers 0 either way.
int CQReportLogic::ReadReport(CQReportData& data, int writable, int unload,
                              int raise) {
  CQObject* report = FindReportById(data.RID, writable);
  if (report == nullptr) return 0;
  if (!CheckReadRight(report, raise)) return 0;
  LoadReportData(report, data);
  // Unloading has to wait until LoadReportData has taken the values out of the record.
  if (unload) UnloadObject(report);
  return 1;
}

// Copies a stored report with its files, works and recipients into memory. It makes no check of
// rights, so callers acting for a user test them first, as ReadReport does.
void CQReportLogic::LoadReportData(CQObject* record, CQReportData& data) {
  data.RID = GetObjectID(record);
  ReadInto(GetDateProperty(record, "Date"), data.Date);
  data.Content = TextOf(*this, record, "Content");
  data.UpdateUID = GetDWordProperty(record, "UpdateUID", 0);
  ReadInto(GetDateTimeProperty(record, "UpdateDT"), data.UpdateDT);
  data.LastOperation = GetLongProperty(record, "LastOperation", 0);
  data.CUID = GetDWordProperty(record, "CUID", 0);
  ReadInto(GetDateTimeProperty(record, "CDT"), data.CDT);
  data.MUID = GetDWordProperty(record, "MUID", 0);
  ReadInto(GetDateTimeProperty(record, "MDT"), data.MDT);
  data.UpdateNo = GetDWordProperty(record, "UpdateNo", 0);

  // The lists are emptied before loading, so filling the same data twice does not double the rows.
  data.Files.DeleteAll();
  ForEachLinked(*this, record, "Files", [&](CQObject* file) {
    auto* item = CheckAllocated(new (std::nothrow) CQReportFileData());
    // The item joins the list before its fields are read, so the list already holds it if one of
    // the reads throws. The works, recipients and members below are loaded in the same order.
    data.Files.AddTail(item);
    item->FID = GetObjectID(file);
    item->Name = TextOf(*this, file, "Name");
    item->MIME = TextOf(*this, file, "MIME");
    item->Size = GetDWordProperty(file, "Size", 0);
  });
  data.Works.DeleteAll();
  ForEachLinked(*this, record, "Works", [&](CQObject* row) {
    auto* item = CheckAllocated(new (std::nothrow) CQReportWorkData());
    data.Works.AddTail(item);
    LoadWorkData(row, *item);
  });
  data.Recipients.DeleteAll();
  ForEachLinked(*this, record, "Recipients", [&](CQObject* recipient) {
    auto* item = CheckAllocated(new (std::nothrow) CQReportRecipientData());
    data.Recipients.AddTail(item);
    item->ID = GetObjectID(recipient);
    item->UID = GetDWordProperty(recipient, "UID", 0);
    item->User = TextOf(*this, recipient, "User");
    item->Comment = TextOf(*this, recipient, "Comment");
    ReadInto(GetDateTimeProperty(recipient, "CDT"), item->CDT);
  });
}

// Loads one work row with its members, for the rows of a report as well as for
// LoadWorkDataWithDate, which starts from a row alone.
void CQReportLogic::LoadWorkData(CQObject* row, CQReportWorkData& item) {
  item.WID = GetObjectID(row);
  item.SID = GetDWordProperty(row, "SID", 0);
  item.PID = GetDWordProperty(row, "PID", 0);
  ReadInto(GetTimeProperty(row, "StartTime"), item.StartTime);
  ReadInto(GetTimeProperty(row, "EndTime"), item.EndTime);
  item.Subject = TextOf(*this, row, "Subject");
  item.Content = TextOf(*this, row, "Content");
  item.Project = TextOf(*this, row, "Project");
  item.Members.DeleteAll();
  ForEachLinked(*this, row, "Members", [&](CQObject* member) {
    auto* line = CheckAllocated(new (std::nothrow) CQReportWorkMemberData());
    item.Members.AddTail(line);
    line->MID = GetObjectID(member);
    line->UID = GetDWordProperty(member, "UID", 0);
    line->User = TextOf(*this, member, "User");
    line->Form = TextOf(*this, member, "Form");
    ReadInto(GetTimeProperty(member, "Time"), line->Time);
    line->Type = TextOf(*this, member, "Type");
    line->Benefit = TextOf(*this, member, "Benefit");
  });
}

// Adds what a row needs when it is shown apart from its report: the report id, the user and the
// date, which are stored on the row itself.
void CQReportLogic::LoadWorkDataWithDate(CQObject* row,
                                         CQReportProjectWorkData& item) {
  LoadWorkData(row, item);
  item.RID = GetDWordProperty(row, "RID", 0);
  item.UID = GetDWordProperty(row, "UID", 0);
  const CQDate* date = GetDateProperty(row, "Date");
  // Unlike the fields read through ReadInto, a missing date leaves the value already in the item.
  if (date != nullptr) item.Date = *date;
}
