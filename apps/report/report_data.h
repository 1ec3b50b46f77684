// The in-memory form of a daily report and its parts, handed between the
// report pages of both programs and the report logic (CQReportLogic).
//
// Texts are CQString, ids unsigned 32-bit; dates, times and date-times are
// the core records, whose fields are all -1 while unset. Every list is a
// CQPtrList with auto-delete set: a record owns and deletes its items, and
// the items own theirs (a work row its members). An uploaded part that a
// file item refers to belongs to the request and is never deleted here.
#ifndef TOVI_APPS_REPORT_REPORT_DATA_H_
#define TOVI_APPS_REPORT_REPORT_DATA_H_

#include "base/date.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"

class CQFileData;

// One member of a work row: who worked how long, in which form, of which
// type and with which benefit.
class CQReportWorkMemberData {
 public:
  CQReportWorkMemberData() = default;
  virtual ~CQReportWorkMemberData() = default;

  DWORD MID = 0;  // object id of the stored member row
  DWORD UID = 0;
  CQString User;  // the member's name
  CQString Form;
  CQTime Time;  // hours worked, as a time value
  CQString Type;
  CQString Benefit;
};

// One work row of a report, in form order.
class CQReportWorkData {
 public:
  CQReportWorkData() = default;
  virtual ~CQReportWorkData() = default;

  DWORD WID = 0;  // object id of the stored work row
  DWORD SID = 0;  // the schedule entry the row was taken from
  CQTime StartTime;
  CQTime EndTime;
  CQString Subject;
  CQString Content;
  DWORD PID = 0;
  CQString Project;  // the project's name as entered
  CQPtrList<CQReportWorkMemberData> Members;
};

// One recipient of a report with the comment it left.
class CQReportRecipientData {
 public:
  CQReportRecipientData() = default;
  virtual ~CQReportRecipientData() = default;

  DWORD ID = 0;  // object id of the stored recipient record
  DWORD UID = 0;
  CQString User;
  CQString Comment;
  CQDateTime CDT;  // when the comment was set
};

// One attachment. `Upload` points into the request (not owned); a file
// without it cannot be added to a report.
class CQReportFileData {
 public:
  CQReportFileData() = default;
  virtual ~CQReportFileData() = default;

  DWORD FID = 0;
  CQString Name;
  CQString MIME;
  DWORD Size = 0;  // bytes
  CQFileData* Upload = nullptr;
};

// One report or draft.
class CQReportData {
 public:
  CQReportData() = default;
  virtual ~CQReportData() = default;

  // The first recipient whose UID is `uid`, or null.
  CQReportRecipientData* FindRecipient(DWORD uid);

  DWORD RID = 0;  // object id of the stored report; 0 for a new one or a draft
  DWORD DID = 0;  // the draft the form was loaded from
  CQDate Date;
  CQString Content;
  DWORD UpdateUID = 0;  // who made the last change of any kind
  CQDateTime UpdateDT;  // and when
  // 1 written, 2 modified, 4 comment set, 5 comment cleared.
  int LastOperation = 0;
  DWORD CUID = 0;
  CQDateTime CDT;
  DWORD MUID = 0;
  CQDateTime MDT;
  DWORD UpdateNo = 0;
  CQPtrList<CQReportWorkData> Works;
  CQPtrList<CQReportRecipientData> Recipients;
  CQPtrList<CQReportFileData> Files;
};

// A work row found through a project: the row with its report's date,
// author and id.
class CQReportProjectWorkData : public CQReportWorkData {
 public:
  // Copies Date, UID and RID (nothing of the row itself).
  void CopyFrom(const CQReportProjectWorkData& other);

  CQDate Date;
  DWORD UID = 0;
  DWORD RID = 0;
};

// One row of the export preview: a member with its work row and report.
class CQReportExportData : public CQReportWorkMemberData {
 public:
  // Copies the fields added here (none of the member's own).
  void CopyFrom(const CQReportExportData& other);

  DWORD RID = 0;
  DWORD WID = 0;
  DWORD PID = 0;
  CQDate Date;
  CQString Project;
  CQString Code;  // the project's code
  CQString Subject;
  CQTime StartTime;
  CQTime EndTime;
  CQString Content;
};

// A place in the export rows, for paging through them without counting
// from the start: the report (its Date and RID) and how many of its rows
// come before the place. An unset Date is the first row of the range.
class CQReportExportPosition {
 public:
  CQReportExportPosition() = default;
  virtual ~CQReportExportPosition() = default;

  CQDate Date;
  DWORD RID = 0;
  int Row = 0;
};

// Saved conditions of an export.
class CQReportExportArgData {
 public:
  CQReportExportArgData() = default;
  virtual ~CQReportExportArgData() = default;

  DWORD AID = 0;
  CQDate StartDate;
  CQDate EndDate;
  int Item = 0;
  CQString Name;
  int User = 0;
  CQDWordArray UIDs;
};

// One rest period of the working day.
class CQReportRestData {
 public:
  CQReportRestData() = default;
  virtual ~CQReportRestData() = default;

  CQTime RestStart;
  CQTime RestEnd;
};

// One user's line of a total.
class CQReportTotalUserData {
 public:
  CQReportTotalUserData() = default;
  virtual ~CQReportTotalUserData() = default;

  DWORD UID = 0;
  CQTime Time;
};

// One project's line of a total with its users, longest time first.
class CQReportTotalProjectData {
 public:
  CQReportTotalProjectData() = default;
  virtual ~CQReportTotalProjectData() = default;

  // Inserts `item` (owned from then on) so that Users stays in descending
  // order of Time (hours, minutes, seconds); an equal time goes after the
  // lines that have it. A null item is ignored.
  void AddUser(CQReportTotalUserData* item);

  DWORD PID = 0;
  CQString Project;
  CQTime Time;
  CQPtrList<CQReportTotalUserData> Users;
};

// The conditions of a work-hour total.
class CQReportTotalData {
 public:
  CQReportTotalData() = default;
  virtual ~CQReportTotalData() = default;

  // Whether an item of Projects has that PID.
  int HasProjectId(DWORD pid);

  CQDate StartDate;
  CQDate EndDate;
  int User = 0;
  int Project = 0;
  CQDWordArray UIDs;
  CQPtrList<CQReportTotalProjectData> Projects;
};

#endif  // TOVI_APPS_REPORT_REPORT_DATA_H_
