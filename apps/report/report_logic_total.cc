// Work-hour totals per project and member over the reports of a date
// range, kept in the logged-in user's personal report data.
#include <map>
#include <new>
#include <vector>

#include "apps/report/report_linked.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "apps/report/report_total_index.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

namespace {

constexpr int kPlainRecordType = 2;
constexpr int kValueListType = 3;
constexpr int kDWordTableType = 95;
// Result lines of one page.
constexpr int kTotalPageSize = 20;

CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

CQValue TimeValue(const CQTime& time) {
  CQValue value;
  value.SetTime(time);
  return value;
}

CQDate StoredDate(CQReportLogic& logic, CQObject* record, const char* name) {
  const CQDate* date = logic.GetDateProperty(record, name);
  return date != nullptr ? *date : CQDate();
}

// An unset date is stored by removing the property, which StoredDate reads back as an unset date.
void StoreDate(CQReportLogic& logic, CQObject* record, const char* name,
               const CQDate& date) {
  if (date.IsNull()) {
    logic.DeleteProperty(record, name);
  } else {
    logic.SetDateProperty(record, name, date);
  }
}

// A cleared flag is stored as absence, and LoadTotalCondition reads a missing flag as 0.
void StoreFlag(CQReportLogic& logic, CQObject* record, const char* name,
               int flag) {
  if (flag) {
    logic.SetLongProperty(record, name, 1);
  } else {
    logic.DeleteProperty(record, name);
  }
}

// A stored time, or null when absent or unset.
const CQTime* TimeOf(CQReportLogic& logic, CQObject* record) {
  // A negative hour marks an unset time. Returning null for it keeps such times out of the sums.
  const CQTime* time = logic.GetTimeProperty(record, "Time");
  return time != nullptr && time->hour >= 0 ? time : nullptr;
}

// `sum` plus `time`, or `time` when `sum` is unset.
void AddTime(CQTime& sum, const CQTime& time) {
  // The first time replaces the unset sum, since adding to it would bring the negative marker into
  // the result. With 1:30 and then 0:45, the sum becomes 1:30 and then 2:15.
  if (sum.hour < 0) {
    sum = time;
  } else {
    sum.Add(time);
  }
}

// The sums of one project while the reports are counted.
struct ProjectSum {
  CQString name;        // the Project text of the first counted row
  DWORD first_row = 0;  // that row, while counted from the total index
  CQTime time;
  std::map<DWORD, CQTime> users;
};

// Counts the reports into per-project sums; `order` keeps the projects
// in the order their first member was counted, the order in which their
// result records are made.
class TotalCounter {
 public:
  TotalCounter(CQReportLogic& logic, CQReportTotalData& data)
      : logic_(logic), data_(data) {}

  void CountReport(CQObject* report) {
    ForEachLinked(logic_, report, "Works",
                  [&](CQObject* row) { CountRow(row); });
  }

  // A line of the total index; the names come with NameProjects.
  void CountLine(const CQReportTotalIndex::Line& line) {
    // Each filter works only while its flag is set, so an empty id list with the flag off excludes
    // nothing.
    if (data_.Project && !data_.HasProjectId(line.pid)) return;
    if (data_.User && data_.UIDs.Find(line.uid) < 0) return;
    // An entry that already exists is returned unchanged, so the first row and the order are set
    // once per project. Lines for projects 7, 3, 7 give the order 7, 3, while the map itself runs
    // 3, 7.
    auto [entry, added] = sums.try_emplace(line.pid);
    if (added) {
      entry->second.first_row = line.wid;
      order.push_back(line.pid);
    }
    // Each counted time goes into both the project's sum and the member's sum, so the project's
    // time is the total of its users' times.
    AddTime(entry->second.time, line.time);
    AddTime(entry->second.users[line.uid], line.time);
  }

  // Each project counted by CountLine gets the Project text of its first
  // counted row.
  void NameProjects() {
    for (auto& [pid, sum] : sums) {
      // Sums made by CountRow have no first row and already carry their name.
      if (sum.first_row == 0) continue;
      CQObject* row = logic_.FindWorkById(sum.first_row, 0);
      // A row that can no longer be found gives an empty name, and the counted time stays.
      const char* project =
          row != nullptr ? logic_.GetStringProperty(row, "Project") : nullptr;
      sum.name = project != nullptr ? project : "";
    }
  }

  std::map<DWORD, ProjectSum> sums;
  std::vector<DWORD> order;

 private:
  void CountRow(CQObject* row) {
    DWORD pid = logic_.GetDWordProperty(row, "PID", 0);
    // Work without a project is not counted, whatever the conditions are.
    if (pid == 0 || (data_.Project && !data_.HasProjectId(pid))) return;
    ForEachLinked(logic_, row, "Members", [&](CQObject* member) {
      DWORD uid = logic_.GetDWordProperty(member, "UID", 0);
      if (data_.User && data_.UIDs.Find(uid) < 0) return;
      const CQTime* time = TimeOf(logic_, member);
      if (time == nullptr) return;
      // The entry is made only after the member has passed the user filter and has a time. A
      // project without any counted member thus gets no result record.
      auto [entry, added] = sums.try_emplace(pid);
      if (added) {
        const char* project = logic_.GetStringProperty(row, "Project");
        entry->second.name = project != nullptr ? project : "";
        order.push_back(pid);
      }
      AddTime(entry->second.time, *time);
      AddTime(entry->second.users[uid], *time);
    });
  }

  CQReportLogic& logic_;
  CQReportTotalData& data_;
};

}  // namespace

// ---- Records ----

CQObject* CQReportLogic::GetTotal(int create) {
  CQObject* personal = GetReportPersonal(0);
  if (personal == nullptr) return nullptr;
  // With `create` set, the object type is passed so that a missing record is made. Otherwise -1
  // only looks it up, and the result may be null.
  return GetLinked(personal, "Total",
                   create ? kReportPersonalTotalObjectType : -1);
}

// Giving a type makes the list when it is missing, so this is for storing conditions. Loading uses
// GetLinked with -1 instead and creates nothing.
CQObject* CQReportLogic::GetTotalPIDs(CQObject* total) {
  return GetLinked(total, "PIDs", kValueListType);
}

CQObject* CQReportLogic::GetTotalUIDs(CQObject* total) {
  return GetLinked(total, "UIDs", kValueListType);
}

CQObject* CQReportLogic::GetTotalResults(CQObject* total) {
  return GetLinked(total, "Results", kReportPersonalTotalUniqueDWORDMapType);
}

CQObject* CQReportLogic::GetTotalResultUsers(CQObject* result) {
  return GetLinked(result, "Users", kDWordTableType);
}

CQObject* CQReportLogic::GetTotalResultIndex(CQObject* total) {
  return GetLinked(total, "ResultIndex",
                   kReportPersonalTotalRelationDWORDMapType);
}

// ---- Conditions ----

void CQReportLogic::SetTotalCondition(CQObject* total,
                                      const CQReportTotalData& data) {
  StoreDate(*this, total, "StartDate", data.StartDate);
  StoreDate(*this, total, "EndDate", data.EndDate);
  StoreFlag(*this, total, "Project", data.Project);
  // The id list is written only while its flag is set. An older list may stay stored with the flag
  // off, which does no harm because loading reads the flag first.
  if (data.Project) {
    CQDWordArray pids;
    for (CQPosition pos = data.Projects.GetHeadPosition(); pos != nullptr;) {
      // Only the ids are kept. The project names shown later come from the result records.
      pids.Add(data.Projects.GetNext(pos)->PID);
    }
    SetDWordArray(Require(GetTotalPIDs(total)), pids);
  }
  StoreFlag(*this, total, "User", data.User);
  if (data.User) SetDWordArray(Require(GetTotalUIDs(total)), data.UIDs);
}

void CQReportLogic::LoadTotalCondition(CQObject* total,
                                       CQReportTotalData& data) {
  data.StartDate = StoredDate(*this, total, "StartDate");
  data.EndDate = StoredDate(*this, total, "EndDate");
  data.Project = GetLongProperty(total, "Project", 0) != 0;
  data.Projects.DeleteAll();
  if (data.Project) {
    CQDWordArray pids;
    // A set flag promises a stored list, so a missing one is an error here and not an empty
    // condition.
    GetDWordArray(Require(GetLinked(total, "PIDs", -1)), pids);
    for (int i = 0; i < pids.GetCount(); ++i) {
      auto* line =
          CheckAllocated(new (std::nothrow) CQReportTotalProjectData());
      data.Projects.AddTail(line);
      line->PID = pids.GetAt(i);
    }
  }
  data.User = GetLongProperty(total, "User", 0) != 0;
  data.UIDs.RemoveAll();
  if (data.User)
    GetDWordArray(Require(GetLinked(total, "UIDs", -1)), data.UIDs);
}

void CQReportLogic::GetTotalCondition(CQReportTotalData& data) {
  // The record is created if needed, so a user who has never counted totals gets empty conditions
  // and no error.
  LoadTotalCondition(Require(GetTotal(1)), data);
}

// ---- Counting ----

void CQReportLogic::TotalWorks(CQReportTotalData& data, DWORD viewer) {
  CQObject* total = Require(GetTotal(1));
  // The conditions are stored along with the results because ListTotalResults takes them from the
  // record, not from its caller.
  SetTotalCondition(total, data);
  CQObject* results = Require(GetTotalResults(total));
  // Old results go before the new ones are added, since the map has one record per project id and
  // a failed add throws.
  ToMap(results)->DeleteAll();

  TotalCounter counter(*this, data);
  // The total index is tried first, and only a result of 0 leads to walking the reports
  // themselves. Both ways feed the same counter, so a walk that returns 0 must not have passed on
  // any lines, or their times would be counted twice.
  if (CQReportTotalIndex(*this).Walk(data.StartDate, data.EndDate, viewer,
                                     [&](const CQReportTotalIndex::Line& line) {
                                       counter.CountLine(line);
                                     })) {
    // Index lines carry only ids and times, so the project names are read from the rows once the
    // counting is done.
    counter.NameProjects();
  } else {
    WalkReports(data.StartDate, 0, data.EndDate, viewer, [&](CQObject* report) {
      counter.CountReport(report);
      return 1;
    });
  }

  CQIFMap* by_pid = ToMap(results);
  for (DWORD pid : counter.order) {
    // Each id in the order has an entry in the sums, as both are filled together, so this lookup
    // does not add an empty one.
    const ProjectSum& sum = counter.sums[pid];
    CQObject* record = CreateObject(results, kPlainRecordType);
    if (!by_pid->Add(DWordValue(pid), record))
      ThrowError(kErrRecordUnavailable);
    // The id is stored in the record as well as in the map key, because the list by total time
    // reaches the record through the other index and never sees that key.
    SetDWordProperty(record, "PID", pid);
    SetStringProperty(record, "Project", sum.name.GetString());
    SetTimeProperty(record, "Time", sum.time);
    CQIFTable* users = ToTable(Require(GetTotalResultUsers(record)));
    for (const auto& [uid, time] : sum.users) {
      // User ids are the keys and times the values, the layout LoadTotalUsers reads back.
      if (!users->SetAt(DWordValue(uid), TimeValue(time))) {
        ThrowError(kErrRecordUnavailable);
      }
    }
  }

  // The index of the totals in minutes (seconds not counted).
  CQIFMap* index = ToMap(Require(GetTotalResultIndex(total)));
  CQIFIterator* it = GetIterator(results);
  for (CQObject* record = it->GetNext(); record != nullptr;
       record = it->GetNext()) {
    const CQTime* time = TimeOf(*this, record);
    // A total of 2:45:30 gives 2 * 60 + 45 = 165. A record without a time is filed under 0.
    DWORD minutes = time != nullptr ? time->hour * 60 + time->minute : 0;
    // The records are filed by minutes after their times are stored, because the key is read from
    // the record. Projects with equal totals share a key and differ only by record.
    if (!index->Add(DWordValue(minutes), record)) ThrowError(kErrDBAttach);
  }
}

// ---- Results ----

int CQReportLogic::ListTotalResults(CQReportTotalData& data, int first) {
  CQObject* total = Require(GetTotal(1));
  LoadTotalCondition(total, data);
  CQIFMap* results = ToMap(Require(GetTotalResults(total)));
  // With a project condition there is one line per chosen project, in the stored order. `first`
  // has no effect then, and the result 0 says that no further page follows.
  if (data.Project) {
    for (CQPosition pos = data.Projects.GetHeadPosition(); pos != nullptr;) {
      CQReportTotalProjectData* line = data.Projects.GetNext(pos);
      // The time is set to zero before the lookup, so a chosen project without counted work shows
      // 0:00:00 and not an unset time.
      line->Time.hour = line->Time.minute = line->Time.second = 0;
      CQObject* record = results->Find(DWordValue(line->PID));
      if (record == nullptr) continue;
      const CQTime* time = TimeOf(*this, record);
      if (time != nullptr) {
        line->Time = *time;
        const char* name = GetStringProperty(record, "Project");
        line->Project = name != nullptr ? name : "";
      }
      LoadTotalUsers(record, *line);
    }
    return 0;
  }

  data.Projects.DeleteAll();
  CQObject* index = Require(GetTotalResultIndex(total));
  CQIFMapIterator* it = GetMapIterator(ToMap(index));
  // Walking back from the end puts the largest totals first, since the index is keyed by minutes.
  it->MoveLast();
  CQValue key;
  DWORD id = 0;
  for (int position = 0; it->GetPrevEntry(key, id); ++position) {
    if (position < first) continue;
    // With `first` 20, positions 0 to 19 are skipped, 20 to 39 are listed, and an entry at
    // position 40 proves that another page exists. With exactly 40 entries the loop ends by itself
    // and the result is 0.
    if (position >= first + kTotalPageSize) return 1;
    CQObject* record = GetObjectByID(index, id);
    const CQTime* time = record != nullptr ? TimeOf(*this, record) : nullptr;
    // An entry without a usable record or time still uses up its position. Page starts stay
    // aligned, but the page can show fewer than 20 lines.
    if (time == nullptr) continue;
    auto* line = CheckAllocated(new (std::nothrow) CQReportTotalProjectData());
    data.Projects.AddTail(line);
    line->PID = GetDWordProperty(record, "PID", 0);
    const char* name = GetStringProperty(record, "Project");
    line->Project = name != nullptr ? name : "";
    line->Time = *time;
    LoadTotalUsers(record, *line);
  }
  return 0;
}

void CQReportLogic::LoadTotalUsers(CQObject* result,
                                   CQReportTotalProjectData& line) {
  // The users are replaced, not added to, so a line can be loaded again without doubling them.
  line.Users.DeleteAll();
  CQIFTable* users = ToTable(Require(GetLinked(result, "Users", -1)));
  CQIFKeyValueIterator* it = GetTableIterator(users);
  CQValue key, value;
  while (it->GetNextEntry(key, value)) {
    const CQTime* time = value.GetTime();
    // A value that holds no time is passed over, and no item is made for it.
    if (time == nullptr) continue;
    auto* item = CheckAllocated(new (std::nothrow) CQReportTotalUserData());
    item->UID = key.GetDWord();
    item->Time = *time;
    line.AddUser(item);
  }
}
