/*
 * Opens the schedule database and turns entries into records and back, keeping the maps that find
 * them by start, member and project. A start date-time, built alike from a stored entry or from
 * caller data, is the key for adding and removing. Storing a new entry runs from
 * CreateScheduleObject through WriteScheduleFields to AddToIndexes and AddToProjectIndex. The
 * removal methods work out their keys from the properties the entry holds at that moment, so a
 * change has to take the entry out of its indexes before rewriting its fields and enter it again
 * afterwards.
 */
#include "apps/schedule/schedule_logic.h"

#include "apps/schedule/schedule_records.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"

namespace {

constexpr char kDirectory[] = "schedule";
constexpr char kDatabase[] = "schedule";
// GetRootLink and FindScheduleById both pass this size when they open the database, so the two
// routes to the same file have to keep using one value.
constexpr DWORD kUnitSize = 0x40000;

CQValue DateKey(const CQDate& date) {
  CQValue key;
  key.SetDate(date);
  return key;
}

// The time of a stored entry, hour and minute, -1 each when absent.
void ReadTime(const CQTime* time, int& hour, int& minute) {
  hour = time != nullptr ? time->hour : -1;
  minute = time != nullptr ? time->minute : -1;
}

// Builds the time without checking it. WriteScheduleFields passes start parts that GetDataDateTime
// has already validated, and tests the end time itself.
CQTime MakeTime(int hour, int minute) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = 0;
  return time;
}

}  // namespace

CQScheduleLogic::CQScheduleLogic(CQSystem* system) : CQToviLogicBase(system) {}

CQScheduleLogic::~CQScheduleLogic() = default;

// ---- Store accessors ----

CQObject* CQScheduleLogic::GetRootLink(const char* link, int writable,
                                       int type_id) {
  return OpenLinked(kDirectory, kDatabase, link, writable, type_id, 0,
                    kUnitSize);
}

CQObject* CQScheduleLogic::GetSchedules(int writable) {
  return GetRootLink("Schedules", writable, kScheduleDateTimeMapType);
}

// The database also holds members, projects and prefixes, so an id may name a record of another
// kind. The cast turns such an id into null, and callers need only one test for "no such entry".
CQObject* CQScheduleLogic::FindScheduleById(DWORD id, int writable) {
  if (id == 0) return nullptr;
  CQObject* object =
      OpenObjectByID(kDirectory, kDatabase, id, writable, kUnitSize);
  return dynamic_cast<CQScheduleObject*>(object) != nullptr ? object : nullptr;
}

CQObject* CQScheduleLogic::GetMemberIDs(CQObject* entry) {
  return GetLinked(entry, "MemberIDs", kScheduleMemberValuesType);
}

CQObject* CQScheduleLogic::GetCandidates(CQObject* entry) {
  return GetLinked(entry, "Candidates", kScheduleValuesType);
}

CQObject* CQScheduleLogic::GetScheduleMembers(int writable) {
  return GetRootLink("Members", writable, kScheduleMemberUniqueDWORDMapType);
}

// Without `create`, null means either that the "Members" map is missing or that the user has no
// record yet. With it, the map is opened for writing and a new record is entered under the user id
// before it is returned.
CQObject* CQScheduleLogic::GetScheduleMember(DWORD uid, int create) {
  CQObject* members = GetScheduleMembers(create);
  if (members == nullptr) return nullptr;
  CQIFMap* map = ToMap(members);
  CQObject* member = map->Find(DWordValue(uid));
  if (member != nullptr || !create) return member;
  member = CreateObject(members, kScheduleMemberObjectType);
  if (!map->Add(DWordValue(uid), member)) ThrowError(kErrRecordUnavailable);
  return member;
}

CQObject* CQScheduleLogic::GetMemberDateIndex(CQObject* member) {
  return GetLinked(member, "DateIndex", kScheduleRelationDateMapType);
}

CQObject* CQScheduleLogic::GetMemberTimeIndex(CQObject* member) {
  return GetLinked(member, "TimeIndex", kScheduleRelationDateTimeMapType);
}

CQObject* CQScheduleLogic::GetScheduleProjects(int writable) {
  return GetRootLink("Projects", writable, kScheduleProjectUniqueDWORDMapType);
}

// A missing project record is made only with `create`; the result is the record's start-ordered
// index, not the record itself.
CQObject* CQScheduleLogic::GetProjectSchedules(DWORD pid, int create) {
  CQObject* projects = GetScheduleProjects(create);
  if (projects == nullptr) return nullptr;
  CQIFMap* map = ToMap(projects);
  CQObject* project = map->Find(DWordValue(pid));
  if (project == nullptr) {
    if (!create) return nullptr;
    project = CreateObject(projects, kScheduleProjectObjectType);
    if (!map->Add(DWordValue(pid), project)) ThrowError(kErrRecordUnavailable);
  }
  return GetLinked(project, "Schedules", kScheduleRelationDateTimeMapType);
}

// An all-day entry gets 00:00 and so shares its key with a timed entry at midnight of that day.
// Code that must tell the two apart has to look at whether "Time" is present, as the index methods
// do.
void CQScheduleLogic::GetEntryDateTime(CQObject* entry, CQDateTime& out) {
  const CQDate* date = GetDateProperty(entry, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  const CQTime* time = GetTimeProperty(entry, "Time");
  out.Set(date->year, date->month, date->day);
  out.hour = time != nullptr ? time->hour : 0;
  out.minute = time != nullptr ? time->minute : 0;
  out.second = 0;
  if (!out.IsValid()) ThrowError(kErrRecordUnavailable);
}

// Has to give the same result as GetEntryDateTime for the same start, since entries are added and
// removed under either key. An hour of 9 with minute -1 gives 09:00; with hour -1 the minute is
// ignored and the result is 00:00. A bad date is an input error here (405), whereas a bad stored
// one is 401.
void CQScheduleLogic::GetDataDateTime(const CQScheduleData& data,
                                      CQDateTime& out) {
  out.Set(data.date.year, data.date.month, data.date.day);
  out.hour = data.hour != -1 ? data.hour : 0;
  out.minute = data.hour != -1 && data.minute != -1 ? data.minute : 0;
  out.second = 0;
  if (!out.IsValid()) ThrowError(kErrBadValue);
}

void CQScheduleLogic::GetEntryKey(CQObject* entry, CQValue& out) {
  CQDateTime when;
  GetEntryDateTime(entry, when);
  out.SetDateTime(when);
}

void CQScheduleLogic::GetDataKey(const CQScheduleData& data, CQValue& out) {
  CQDateTime when;
  GetDataDateTime(data, when);
  out.SetDateTime(when);
}

const CQDate* CQScheduleLogic::GetScheduleDate(CQObject* entry) {
  return GetDateProperty(entry, "Date");
}

// An entry without the array counts as having no members and answers 0, while RemoveFromIndexes
// raises 401 in the same case.
int CQScheduleLogic::HasMember(CQObject* entry, DWORD uid) {
  CQObject* values = GetLinked(entry, "MemberIDs", -1);
  if (values == nullptr) return 0;
  CQDWordArray ids;
  GetDWordArray(values, ids);
  return ids.Find(uid) >= 0;
}

// Sets only the map key and the creation stamp. The caller still has to write the fields, with a
// Date and Time that give this same key, before any index method is used, because those raise 401
// for an entry without "Date".
CQObject* CQScheduleLogic::CreateScheduleObject(const CQDateTime& key,
                                                DWORD creator,
                                                const CQDateTime* when) {
  CQObject* schedules = GetSchedules(1);
  if (schedules == nullptr) ThrowError(kErrRecordMissing);
  CQObject* entry = CreateObject(schedules, kScheduleObjectType);
  CQValue value;
  value.SetDateTime(key);
  if (!ToMap(schedules)->Add(value, entry)) ThrowError(kErrRecordUnavailable);
  SetCreateStamp(entry, creator, when);
  return entry;
}

// The key comes from `data`, not from the stored entry, so `data` must still hold the start under
// which the entry was added. Data already changed to a new start would look under the wrong key
// and end in 401.
void CQScheduleLogic::DeleteScheduleObject(const CQScheduleData& data) {
  CQObject* schedules = GetSchedules(1);
  if (schedules == nullptr) ThrowError(kErrRecordUnavailable);
  CQValue key;
  GetDataKey(data, key);
  // Entries with equal starts share a key, so the id is needed to pick out the right one.
  if (!ToDBMap(schedules)->DeleteEntry(key, data.sid)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQScheduleLogic::LoadScheduleData(CQObject* entry, CQScheduleData& data) {
  data.sid = GetObjectID(entry);
  // A missing date becomes 0/0/0, which clears whatever a reused `data` held before.
  for (auto [name, out] :
       {std::pair{"Date", &data.date}, std::pair{"EndDate", &data.end_date}}) {
    const CQDate* date = GetDateProperty(entry, name);
    if (date != nullptr)
      out->Assign(*date);
    else
      out->Set(0, 0, 0);
  }
  ReadTime(GetTimeProperty(entry, "Time"), data.hour, data.minute);
  ReadTime(GetTimeProperty(entry, "EndTime"), data.end_hour, data.end_minute);
  data.subject_prefix = GetStringProperty(entry, "SubjectPrefix");
  data.subject = GetStringProperty(entry, "Subject");
  data.project = GetStringProperty(entry, "Project");
  data.memo = GetStringProperty(entry, "Memo");
  data.pid = GetDWordProperty(entry, "PID", 0);
  data.closed = GetLongProperty(entry, "Closed", 0);
  data.repeat = GetLongProperty(entry, "Repeat", 0);
  // Only the fields the rule uses are read: 2 takes RepeatWDay, 3 takes RepeatDay, and 4 takes
  // both RepeatWDay and RepeatWeek. The others keep the value `data` came with, which is also the
  // default when a property is absent.
  if (data.repeat != 0) {
    if (data.repeat == 2 || data.repeat == 4) {
      data.repeat_wday = GetLongProperty(entry, "RepeatWDay", data.repeat_wday);
    }
    if (data.repeat == 3) {
      data.repeat_day = GetLongProperty(entry, "RepeatDay", data.repeat_day);
    }
    if (data.repeat == 4) {
      data.repeat_week = GetLongProperty(entry, "RepeatWeek", data.repeat_week);
    }
    data.except_holiday = GetLongProperty(entry, "ExceptHoliday", 0);
    for (auto [name, out] : {std::pair{"RepeatBegin", &data.repeat_begin},
                             std::pair{"RepeatEnd", &data.repeat_end}}) {
      const CQDate* date = GetDateProperty(entry, name);
      if (date != nullptr) out->Assign(*date);
    }
  }
  data.reserve = GetLongProperty(entry, "Reserve", 0);
  // The list is emptied first so that loading into used data does not mix two candidate sets. Each
  // new candidate is given only its id here; its date and times are read separately by
  // LoadCandidate.
  data.candidates.DeleteAll();
  CQDWordArray ids;
  GetDWordArray(GetLinked(entry, "Candidates", -1), ids);
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQScheduleCandidate* candidate = new CQScheduleCandidate();
    candidate->sid = ids.GetAt(i);
    data.candidates.AddTail(candidate);
  }
  GetDWordArray(GetLinked(entry, "MemberIDs", -1), ids);
  for (int i = 0; i < ids.GetCount(); ++i) data.member_ids.Add(ids.GetAt(i));
  data.cuid = GetDWordProperty(entry, "CUID", 0);
  data.muid = GetDWordProperty(entry, "MUID", 0);
  for (auto [name, out] :
       {std::pair{"CDT", &data.cdt}, std::pair{"MDT", &data.mdt}}) {
    const CQDateTime* when = GetDateTimeProperty(entry, name);
    if (when != nullptr) out->Assign(*when);
  }
}

void CQScheduleLogic::WriteScheduleFields(CQObject* entry,
                                          const CQScheduleData& data) {
  // Start.
  if (data.hour == -1 && data.minute != -1) ThrowError(kErrBadValue);
  // Validates the date and time before the first property is written, and turns a missing minute
  // into 0, so that a stored "Time" is always complete.
  CQDateTime start;
  GetDataDateTime(data, start);
  SetDateProperty(entry, "Date", data.date);
  if (data.hour != -1) {
    SetTimeProperty(entry, "Time", MakeTime(start.hour, start.minute));
  } else {
    DeleteProperty(entry, "Time");
  }
  // End.
  if (data.end_hour != -1) {
    // An end needs a start time, and is compared with it as a time of day. With a start of 09:30,
    // an end of 09:00 is refused with 405, while 09:30 is accepted as an entry of no length.
    if (data.hour == -1) ThrowError(kErrBadValue);
    CQTime end =
        MakeTime(data.end_hour, data.end_minute != -1 ? data.end_minute : 0);
    if (!end.IsValid()) ThrowError(kErrBadValue);
    if (end.Compare(MakeTime(start.hour, start.minute)) < 0) {
      ThrowError(kErrBadValue);
    }
    SetTimeProperty(entry, "EndTime", end);
  } else {
    if (data.end_minute != -1) ThrowError(kErrBadValue);
    DeleteProperty(entry, "EndTime");
  }
  // Texts and flags.
  if (!data.subject_prefix.IsEmpty()) {
    SetStringProperty(entry, "SubjectPrefix", data.subject_prefix.GetString());
  } else {
    DeleteProperty(entry, "SubjectPrefix");
  }
  SetStringProperty(entry, "Subject", data.subject.GetString());
  // Without a project both properties are removed rather than stored as 0, because the project
  // index methods take the mere presence of "PID" as the sign that the entry belongs to one.
  if (data.pid != 0) {
    SetDWordProperty(entry, "PID", data.pid);
    SetStringProperty(entry, "Project", data.project.GetString());
  } else {
    DeleteProperty(entry, "PID");
    DeleteProperty(entry, "Project");
  }
  // Exactly 4096 bytes still pass.
  if (data.memo.GetLength() > kMaxMemoLength) ThrowError(kErrTextTooLong);
  SetStringProperty(entry, "Memo", data.memo.GetString());
  if (data.closed)
    SetLongProperty(entry, "Closed", 1);
  else
    DeleteProperty(entry, "Closed");
  // Repeat rule (left alone for a single entry).
  if (data.repeat != 0) {
    // Fields of a former rule stay stored: going from rule 3 to rule 4 leaves "RepeatDay" behind,
    // and LoadScheduleData does not read it for rule 4.
    SetLongProperty(entry, "Repeat", data.repeat);
    if (data.repeat == 2 || data.repeat == 4) {
      SetLongProperty(entry, "RepeatWDay", data.repeat_wday);
    }
    if (data.repeat == 3) SetLongProperty(entry, "RepeatDay", data.repeat_day);
    if (data.repeat == 4) {
      SetLongProperty(entry, "RepeatWeek", data.repeat_week);
    }
    if (data.except_holiday)
      SetLongProperty(entry, "ExceptHoliday", 1);
    else
      DeleteProperty(entry, "ExceptHoliday");
    SetDateProperty(entry, "RepeatBegin", data.repeat_begin);
    SetDateProperty(entry, "RepeatEnd", data.repeat_end);
  }
  if (data.reserve)
    SetLongProperty(entry, "Reserve", 1);
  else
    DeleteProperty(entry, "Reserve");
  WriteMemberIDs(entry, data);
}

void CQScheduleLogic::WriteMemberIDs(CQObject* entry,
                                     const CQScheduleData& data) {
  // An entry without members would stand in no member's index, so an empty list is refused before
  // the stored one is replaced.
  if (data.member_ids.IsEmpty()) ThrowError(kErrArgMissing);
  CQObject* values = GetMemberIDs(entry);
  if (values == nullptr) ThrowError(kErrRecordUnavailable);
  SetDWordArray(values, data.member_ids);
}

// ---- Index upkeep ----

void CQScheduleLogic::AddToIndexes(CQObject* entry, DWORD uid) {
  const CQDate* date = GetDateProperty(entry, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  CQDWordArray ids;
  GetDWordArray(GetLinked(entry, "MemberIDs", -1), ids);
  // With a single user given, the entry's own list still decides: a user not in it is passed over
  // without an error, so the index cannot gain an entry its owner does not belong to.
  if (uid != 0) {
    if (ids.Find(uid) < 0) return;
    ids.RemoveAll();
    ids.Add(uid);
  }
  const CQDate* end = GetDateProperty(entry, "EndDate");
  // The presence of "Time" chooses the index. A timed entry gets one key in "TimeIndex" and its
  // EndDate plays no part; an all-day entry goes into "DateIndex" by day.
  int timed = GetTimeProperty(entry, "Time") != nullptr;
  CQValue start;
  if (timed) GetEntryKey(entry, start);
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQObject* member = GetScheduleMember(ids.GetAt(i), 1);
    if (member == nullptr) ThrowError(kErrRecordUnavailable);
    if (timed) {
      CQObject* index = GetMemberTimeIndex(member);
      if (index == nullptr || !ToMap(index)->Add(start, entry)) {
        ThrowError(kErrRecordUnavailable);
      }
      continue;
    }
    CQObject* index = GetMemberDateIndex(member);
    if (index == nullptr) ThrowError(kErrRecordUnavailable);
    CQDate day;
    day.Assign(*date);
    // The test comes last so that Date itself is entered even without an EndDate. For 30 April
    // through 2 May the loop adds three keys: 30 April, 1 May and 2 May.
    do {
      if (!ToMap(index)->Add(DateKey(day), entry)) {
        ThrowError(kErrRecordUnavailable);
      }
      day.NextDay();
    } while (end != nullptr && day.Compare(*end) <= 0);
  }
}

// Goes by the member list now stored, so it has to run before WriteMemberIDs replaces that list;
// otherwise a dropped member's index would keep the entry.
void CQScheduleLogic::RemoveFromIndexes(CQObject* entry) {
  CQObject* values = GetLinked(entry, "MemberIDs", -1);
  if (values == nullptr) ThrowError(kErrRecordUnavailable);
  CQDWordArray ids;
  GetDWordArray(values, ids);
  for (int i = 0; i < ids.GetCount(); ++i) {
    RemoveFromMemberIndexes(ids.GetAt(i), entry);
  }
}

// Mirrors AddToIndexes and must follow the same choice of index and the same walk over days. Date,
// Time and EndDate must be those the entry was indexed with: if EndDate had since moved from 2 May
// to 3 May, the walk would find no pair for 3 May and raise 401.
void CQScheduleLogic::RemoveFromMemberIndexes(DWORD uid, CQObject* entry) {
  const CQDate* date = GetDateProperty(entry, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* member = GetScheduleMember(uid, 0);
  if (member == nullptr) ThrowError(kErrRecordUnavailable);
  DWORD id = GetObjectID(entry);
  if (GetTimeProperty(entry, "Time") != nullptr) {
    CQObject* index = GetLinked(member, "TimeIndex", -1);
    CQValue start;
    GetEntryKey(entry, start);
    if (index == nullptr || !ToDBMap(index)->DeleteEntry(start, id)) {
      ThrowError(kErrRecordUnavailable);
    }
    return;
  }
  CQObject* index = GetLinked(member, "DateIndex", -1);
  if (index == nullptr) ThrowError(kErrRecordUnavailable);
  const CQDate* end = GetDateProperty(entry, "EndDate");
  CQDate day;
  day.Assign(*date);
  do {
    if (!ToDBMap(index)->DeleteEntry(DateKey(day), id)) {
      ThrowError(kErrRecordUnavailable);
    }
    day.NextDay();
  } while (end != nullptr && day.Compare(*end) <= 0);
}

// All-day entries are entered too, under 00:00, unlike in a member's "TimeIndex".
void CQScheduleLogic::AddToProjectIndex(CQObject* entry) {
  if (GetProperty(entry, "PID") == nullptr) return;
  DWORD pid = GetDWordProperty(entry, "PID", 0);
  CQObject* index = GetProjectSchedules(pid, 1);
  CQValue start;
  GetEntryKey(entry, start);
  if (index == nullptr || !ToMap(index)->Add(start, entry)) {
    ThrowError(kErrRecordUnavailable);
  }
}

// Takes project and start from the stored entry, so it belongs before a change of "PID", "Date" or
// "Time". A pair that is not found raises 401 instead of being ignored, which brings a broken
// index to light.
void CQScheduleLogic::RemoveFromProjectIndex(CQObject* entry) {
  if (GetProperty(entry, "PID") == nullptr) return;
  DWORD pid = GetDWordProperty(entry, "PID", 0);
  CQObject* index = GetProjectSchedules(pid, 1);
  CQValue start;
  GetEntryKey(entry, start);
  if (index == nullptr ||
      !ToDBMap(index)->DeleteEntry(start, GetObjectID(entry))) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQScheduleLogic::CloseScheduleDatabase() {
  CloseDatabase(kDirectory, kDatabase, 1);
}
