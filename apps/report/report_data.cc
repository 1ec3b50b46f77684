/*
 * Linear lookups, partial field copies and one ordered insert over records already in memory.
 * Nothing here reads the store, so an answer covers just what was loaded into the lists.
 */
#include "apps/report/report_data.h"

CQReportRecipientData* CQReportData::FindRecipient(DWORD uid) {
  for (CQPosition pos = Recipients.GetHeadPosition(); pos != nullptr;) {
    CQReportRecipientData* item = Recipients.GetNext(pos);
    if (item != nullptr && item->UID == uid) return item;
  }
  return nullptr;
}

void CQReportProjectWorkData::CopyFrom(const CQReportProjectWorkData& other) {
  Date = other.Date;
  UID = other.UID;
  RID = other.RID;
}

void CQReportExportData::CopyFrom(const CQReportExportData& other) {
  RID = other.RID;
  WID = other.WID;
  PID = other.PID;
  Date = other.Date;
  Project = other.Project;
  Code = other.Code;
  Subject = other.Subject;
  StartTime = other.StartTime;
  EndTime = other.EndTime;
  Content = other.Content;
}

void CQReportTotalProjectData::AddUser(CQReportTotalUserData* item) {
  if (item == nullptr) return;
  // The first index whose time is below the item's: everything before it
  // is longer or equal, so the item goes after equal lines.
  int low = 0;
  // Lines from `high` on are shorter than the item. For 5:00, 3:00, 3:00, 1:00 and a new 3:00,
  // middle 2 gives low 3, then middle 3 gives high 3, so it goes before the 1:00.
  int high = Users.GetCount();
  while (low < high) {
    int middle = (low + high) / 2;
    CQReportTotalUserData* line = Users.GetAt(Users.FindIndex(middle));
    if (line->Time.Compare(item->Time) >= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // No line is shorter, or the list is empty, so there is none to insert before.
  if (low == Users.GetCount()) {
    Users.AddTail(item);
  } else {
    Users.InsertBefore(Users.FindIndex(low), item);
  }
}

int CQReportTotalData::HasProjectId(DWORD pid) {
  for (CQPosition pos = Projects.GetHeadPosition(); pos != nullptr;) {
    CQReportTotalProjectData* item = Projects.GetNext(pos);
    if (item != nullptr && item->PID == pid) return 1;
  }
  return 0;
}
