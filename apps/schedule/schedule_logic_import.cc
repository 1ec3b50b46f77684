/*
 * Loads schedule entries from an uploaded CSV file, deletes old entries in bulk and repairs the
 * links between the schedule map and the members' indexes. An import stores the upload under a
 * random name, works through it and removes it again; ImportRecord checks each field before
 * AddSchedule gets the data. The purge collects keys and IDs first and deletes afterwards, in
 * batches. The two repairs run in opposite directions: one fills gaps in the map from the indexes,
 * the other refills one member's indexes from the map.
 */
#include <cstdio>
#include <random>

#include "apps/schedule/schedule_logic.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/stdio_file.h"
#include "base/string_list.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

// Fields of an import record.
enum {
  // The values index the columns of a CSV row from left to right. kFieldCount sizes the array in
  // ImportRecord and has to stay last.
  kFieldDate,
  kFieldTime,
  kFieldEndDate,
  kFieldEndTime,
  kFieldSubjectPrefix,
  kFieldSubject,
  kFieldMemo,
  kFieldMembers,
  kFieldClosed,
  kFieldCount
};

// Entries one purge step collects before it deletes them.
constexpr size_t kPurgeBatch = 200;

// Counts from midnight, so 9:30 becomes 570 and two times compare as plain numbers.
int Minutes(const CQTime& time) { return time.hour * 60 + time.minute; }

}  // namespace

// ---- CSV import ----

void CQScheduleLogic::ImportSchedules(CQFileData* file, int first) {
  if (file == nullptr) ThrowError(kErrNoUpload);
  GetUserLogic()->SetLoginUserID(0);
  // A name of its own, so that imports running at once never share a file.
  std::random_device random;
  import_name_.Format("schedule-%08x%08x.csv", random(), random());
  CQString directory;
  GetImportDirectory(directory);
  // Built before the try block because the handler needs it to remove the file.
  CQString path;
  path.Format("%s/%s", directory.GetString(), import_name_.GetString());
  try {
    SaveImportFile(GetSystem(), file);
    ImportStoredFile(first, 0);
  } catch (const CQException&) {
    RemoveFile(path.GetString());
    import_name_.Empty();
    throw;
  }
  DeleteImportFile(GetSystem());
  import_name_.Empty();
}

// Returns 0 for a record that was added or is blank, otherwise an error code. message then holds
// the offending text; a row with too few columns or without members leaves it unchanged.
int CQScheduleLogic::ImportRecord(CQStringList& fields, CQString& message) {
  const CQString* field[kFieldCount] = {};
  int count = 0;
  int blank = 1;
  for (CQPosition pos = fields.GetHeadPosition(); pos != nullptr;) {
    const CQString* text = fields.GetNext(pos);
    if (!text->IsEmpty()) blank = 0;
    if (count < kFieldCount) field[count] = text;
    ++count;
  }
  // Tested before the column count, so an empty line is skipped instead of being reported as too
  // short. Surplus columns do no harm: they are counted but not kept.
  if (blank) return 0;
  if (count < kFieldCount) return kErrArgMissing;
  auto fail = [&](int code, int index) {
    message = *field[index];
    return code;
  };
  CQScheduleData data;
  if (!ParseDate(field[kFieldDate]->GetString(), data.date)) {
    return fail(kErrBadDate, kFieldDate);
  }
  CQTime start;
  int timed = !field[kFieldTime]->IsEmpty();
  if (timed && !ParseTime(field[kFieldTime]->GetString(), start)) {
    return fail(kErrBadTime, kFieldTime);
  }
  CQDate end_date;
  // A blank end date stands for the start date and so passes the one-day test below.
  end_date.Assign(data.date);
  if (!field[kFieldEndDate]->IsEmpty()) {
    if (!ParseDate(field[kFieldEndDate]->GetString(), end_date)) {
      return fail(kErrBadDate, kFieldEndDate);
    }
    if (end_date.Compare(data.date) < 0) {
      return fail(kErrBadValue, kFieldEndDate);
    }
  }
  CQTime end;
  int has_end = !field[kFieldEndTime]->IsEmpty();
  if (has_end) {
    if (!timed) return fail(kErrBadValue, kFieldEndTime);
    if (!ParseTime(field[kFieldEndTime]->GetString(), end)) {
      return fail(kErrBadTime, kFieldEndTime);
    }
    // Equal times pass. A start of 10:00 with an end of 9:30 fails, as 570 is below 600.
    if (Minutes(end) < Minutes(start)) {
      return fail(kErrBadValue, kFieldEndTime);
    }
  }
  // Entries over several days are not imported.
  if (end_date.Compare(data.date) != 0) {
    return fail(kErrBadValue, kFieldEndDate);
  }
  // Semicolons and line breaks both separate members: "A\r\nB; C" becomes "A;B; C" and yields A, B
  // and C after trimming. Empty pieces are skipped.
  CQString names(*field[kFieldMembers]);
  for (const char* line_end : {"\r\n", "\r", "\n"})
    names.Replace(line_end, ";");
  CQStringList parts;
  SplitText(names.GetString(), ";", parts);
  for (CQPosition pos = parts.GetHeadPosition(); pos != nullptr;) {
    CQString name(*parts.GetNext(pos));
    name.Trim();
    if (name.IsEmpty()) continue;
    CQObject* user = GetUserLogic()->FindUserByName(name.GetString(), 0);
    if (user == nullptr) {
      message = name;
      return kErrUserMissing;
    }
    DWORD uid = GetObjectID(user);
    if (data.member_ids.Find(uid) >= 0) {
      message = name;
      return kErrScheduleMembers;
    }
    data.member_ids.Add(uid);
  }
  if (data.member_ids.IsEmpty()) return kErrScheduleMembers;
  if (timed) {
    data.hour = start.hour;
    data.minute = start.minute;
  }
  if (has_end) {
    data.end_hour = end.hour;
    data.end_minute = end.minute;
  }
  data.subject_prefix = *field[kFieldSubjectPrefix];
  data.subject = *field[kFieldSubject];
  data.memo = *field[kFieldMemo];
  // Any text closes the entry, even "0"; only an empty column leaves it open.
  data.closed = !field[kFieldClosed]->IsEmpty();
  // A raise without detail keeps the last message: start from none.
  g_Error.SetMessage("");
  try {
    AddSchedule(data, 0, nullptr);
  } catch (const CQException&) {
    message = g_Error.GetMessage();
    return g_Error.GetCode();
  }
  return 0;
}

void CQScheduleLogic::GetImportDirectory(CQString& out) {
  out.Format("%s/%s", GetSystem()->GetFileDirectory(), "schedule");
}

void CQScheduleLogic::GetImportFileName(CQString& out) { out = import_name_; }

int CQScheduleLogic::GetImportErrorCode() { return kErrScheduleCsv; }

// ---- Purge ----

void CQScheduleLogic::DeleteAll(const CQDate& date) {
  // A null date selects all entries. Each pass opens a new iterator at the front of the map and
  // takes up to kPurgeBatch entries, so 450 of them go as 200, 200 and 50.
  if (!IsAdmin()) ThrowError(kErrAdminPassword);
  CQObject* schedules = GetSchedules(1);
  if (schedules == nullptr) ThrowError(kErrRecordUnavailable);
  int all = date.IsNull();
  for (int last = 0; !last;) {
    // The oldest entries first, collected before any of them goes (a cursor
    // is not used after its map changed).
    std::vector<std::pair<CQValue, DWORD>> batch;
    CQIFMapIterator* it = ToMap(schedules)->CreateIterator();
    it->MoveFirst();
    CQValue key;
    DWORD id = 0;
    while (!(last = !it->GetNextEntry(key, id))) {
      CQObject* entry = FindScheduleById(id, 1);
      const CQDate* entry_date =
          entry != nullptr ? GetDateProperty(entry, "Date") : nullptr;
      // The given day itself is included: with 3/31, an entry on 3/31 is collected and one on 4/1
      // ends the purge. An entry without a date does not stop the walk and is collected too.
      if (!all && entry_date != nullptr && entry_date->Compare(date) > 0) {
        last = 1;
        break;
      }
      batch.emplace_back(key, id);
      if (batch.size() == kPurgeBatch) break;
    }
    PurgeEntries(batch);
  }
}

void CQScheduleLogic::PurgeEntries(
    const std::vector<std::pair<CQValue, DWORD>>& batch) {
  for (const auto& [key, id] : batch) {
    CQObject* entry = FindScheduleById(id, 1);
    if (entry == nullptr) continue;
    if (GetDateProperty(entry, "Date") != nullptr) {
      CQScheduleData data;
      RemoveSchedule(entry, data, 0);
      continue;
    }
    // Without a date the entry goes by the key it is filed under.
    CQObject* schedules = GetSchedules(1);
    if (schedules == nullptr || !ToDBMap(schedules)->DeleteEntry(key, id)) {
      ThrowError(kErrRecordUnavailable);
    }
  }
}

// ---- Repairs ----

int CQScheduleLogic::FixScheduleMap(CQStdioFile* file) {
  // Walks the time and date index of each member and adds to the schedule map what is not filed
  // there under the same key and ID. Each addition is logged and flushed at once, to file if
  // given, otherwise to the response.
  CQObject* schedules = GetSchedules(1);
  CQObject* members = GetScheduleMembers(1);
  if (schedules == nullptr || members == nullptr) return 0;
  CQIFDBMap* map = ToDBMap(schedules);
  CQIFMapIterator* member_it = ToMap(members)->CreateIterator();
  member_it->MoveFirst();
  for (CQObject* member = member_it->GetNext(); member != nullptr;
       member = member_it->GetNext()) {
    for (const char* link : {"TimeIndex", "DateIndex"}) {
      CQObject* index = GetLinked(member, link, -1);
      if (index == nullptr) continue;
      int timed = link[0] == 'T';
      CQIFMapIterator* it = ToMap(index)->CreateIterator();
      it->MoveFirst();
      for (CQObject* entry = it->GetNext(); entry != nullptr;
           entry = it->GetNext()) {
        CQDateTime when;
        GetEntryDateTime(entry, when);
        CQValue key;
        key.SetDateTime(when);
        DWORD id = GetObjectID(entry);
        if (map->FindEntry(key, id) != nullptr) {
          UnloadObject(entry);
          continue;
        }
        // Changes the schedule map only, not the index being walked, so the iterator stays usable.
        if (!map->Add(key, entry)) ThrowError(kErrRecordUnavailable);
        CQString line;
        if (timed) {
          line.Format("%d/%d/%d %d:%02d, %d\r\n", when.year, when.month,
                      when.day, when.hour, when.minute, id);
        } else {
          line.Format("%d/%d/%d, %d\r\n", when.year, when.month, when.day, id);
        }
        if (file != nullptr) {
          file->WriteString(line.GetString());
          file->Flush();
        } else {
          CQCGIController& output = GetSystem()->GetController();
          output.Write(line.GetString());
          fflush(output.GetOutputStream());
        }
      }
    }
  }
  return 1;
}

// Empties both indexes of the member before refilling them from the schedule map. An entry that
// only these indexes know would be lost, so where the map has gaps too, FixScheduleMap has to run
// first.
int CQScheduleLogic::FixScheduleRelation(DWORD uid) {
  CQObject* member = GetScheduleMember(uid, 1);
  if (member == nullptr) return 0;
  for (CQObject* index :
       {GetMemberDateIndex(member), GetMemberTimeIndex(member)}) {
    if (index == nullptr) ThrowError(kErrRecordUnavailable);
    ToMap(index)->RemoveAll();
  }
  CQObject* schedules = GetSchedules(1);
  if (schedules == nullptr) return 0;
  CQIFMapIterator* it = ToMap(schedules)->CreateIterator();
  it->MoveFirst();
  for (CQObject* entry = it->GetNext(); entry != nullptr;
       entry = it->GetNext()) {
    AddToIndexes(entry, uid);
  }
  return 1;
}
