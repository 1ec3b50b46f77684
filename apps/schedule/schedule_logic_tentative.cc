/*
 * Stores an undecided schedule as one entry per candidate time, with each entry holding the ids of
 * the whole set, its own included. Adding and changing first bring the entries in line with the
 * candidate list, filling in each candidate's sid, and then write the id lists. FixSchedule
 * settles on one entry and deletes the others, while LeaveCandidateSet takes one entry out and
 * lets the others stand.
 */
#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/exception.h"

namespace {

// The data's date and times := the candidate's.
void TakeCandidate(CQScheduleData& data, const CQScheduleCandidate& candidate) {
  data.date.Assign(candidate.date);
  data.hour = candidate.hour;
  data.minute = candidate.minute;
  data.end_hour = candidate.end_hour;
  data.end_minute = candidate.end_minute;
}

// The time of a stored entry, hour and minute, -1 each when absent.
void ReadTime(const CQTime* time, int& hour, int& minute) {
  hour = time != nullptr ? time->hour : -1;
  minute = time != nullptr ? time->minute : -1;
}

}  // namespace

DWORD CQScheduleLogic::AddTentativeSchedule(CQScheduleData& data, DWORD creator,
                                            const CQDateTime* when) {
  CheckMembers(data, nullptr);
  if (data.candidates.IsEmpty()) ThrowError(kErrNoObject);
  // The id of the first candidate's entry is returned as the id for the set.
  DWORD first = 0;
  for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
    CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
    TakeCandidate(data, *candidate);
    candidate->sid = AddSchedule(data, creator, when);
    if (first == 0) first = candidate->sid;
  }
  // The lists can be written only now: each entry stores all ids, and the last is known only after
  // the loop.
  LinkCandidates(data);
  return first;
}

void CQScheduleLogic::ModifyTentativeSchedule(const CQDWordArray& ids,
                                              CQScheduleData& data) {
  if (data.candidates.IsEmpty()) ThrowError(kErrNoObject);
  CQPosition pos = data.candidates.GetHeadPosition();
  // Ids and candidates are paired by position. With three ids and two candidates the third entry
  // is removed; with two ids and three candidates the loop after this one adds the third.
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQObject* entry = RequireSchedule(ids.GetAt(i));
    if (pos == nullptr) {
      CQScheduleData gone;
      RemoveSchedule(entry, gone, 0);
      continue;
    }
    CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
    data.sid = ids.GetAt(i);
    TakeCandidate(data, *candidate);
    UpdateSchedule(entry, data);
    candidate->sid = data.sid;
  }
  while (pos != nullptr) {
    CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
    TakeCandidate(data, *candidate);
    candidate->sid = AddSchedule(data, 0, nullptr);
  }
  LinkCandidates(data);
}

// Replaces the entry's list with the sids of all candidates, in their order, so each sid must be
// filled in before the call.
void CQScheduleLogic::SetCandidates(DWORD id, const CQScheduleData& data) {
  CQObject* values = GetCandidates(RequireSchedule(id));
  if (values == nullptr) ThrowError(kErrNoObject);
  CQDWordArray ids;
  for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
    ids.Add(data.candidates.GetNext(pos)->sid);
  }
  SetDWordArray(values, ids);
}

void CQScheduleLogic::LinkCandidates(const CQScheduleData& data) {
  for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
    SetCandidates(data.candidates.GetNext(pos)->sid, data);
  }
}

void CQScheduleLogic::FixSchedule(DWORD id, int year, int month, int day,
                                  int hour, int minute, int end_hour,
                                  int end_minute) {
  CQObject* entry = RequireVisibleSchedule(id);
  // An entry without the Reserve mark is already settled, so a repeated call changes nothing.
  if (GetLongProperty(entry, "Reserve", 0) == 0) return;
  DeleteProperty(entry, "Reserve");
  // The set is copied and the entry's own list emptied before any other
  // candidate goes.
  CQDWordArray others;
  CQObject* values = GetLinked(entry, "Candidates", -1);
  GetDWordArray(values, others);
  if (values != nullptr) ToValues(values)->RemoveAll();
  for (int i = 0; i < others.GetCount(); ++i) {
    // The set contains the chosen entry too, and without the id test it would be deleted with the
    // rest.
    CQObject* other =
        others.GetAt(i) != id ? FindScheduleById(others.GetAt(i), 1) : nullptr;
    if (other != nullptr) DeleteEntry(other);
  }
  CQScheduleData data;
  LoadScheduleData(entry, data);
  const int given[] = {year, month, day, hour, minute, end_hour, end_minute};
  const int stored[] = {data.date.year, data.date.month, data.date.day,
                        data.hour,      data.minute,     data.end_hour,
                        data.end_minute};
  // All seven values must agree. If the chosen time is the one already stored, the entry needs no
  // second update; a difference in the end minute alone is enough to cause one.
  int same = 1;
  for (int i = 0; i < 7; ++i) same = same && given[i] == stored[i];
  if (same) return;
  data.date.Set(year, month, day);
  data.hour = hour;
  data.minute = minute;
  data.end_hour = end_hour;
  data.end_minute = end_minute;
  UpdateSchedule(entry, data);
}

// Takes one id out of another entry's list; this is one-sided, and LeaveCandidateSet clears the
// opposite direction itself.
void CQScheduleLogic::RemoveCandidate(DWORD id, DWORD other) {
  CQObject* values = GetLinked(RequireSchedule(id), "Candidates", -1);
  if (values == nullptr) return;
  CQValue value;
  value.SetDWord(other);
  ToValues(values)->Remove(value);
}

void CQScheduleLogic::LeaveCandidateSet(CQObject* entry) {
  DWORD id = GetObjectID(entry);
  CQObject* values = GetLinked(entry, "Candidates", -1);
  CQDWordArray others;
  // The ids are copied before the list is emptied, as they are still needed to reach the other
  // entries.
  GetDWordArray(values, others);
  if (values != nullptr) ToValues(values)->RemoveAll();
  for (int i = 0; i < others.GetCount(); ++i) {
    // The entry's own id is passed over, and so are ids that find no entry, so RemoveCandidate's
    // RequireSchedule is not asked for them.
    if (others.GetAt(i) != id && FindScheduleById(others.GetAt(i), 1)) {
      RemoveCandidate(others.GetAt(i), id);
    }
  }
}

void CQScheduleLogic::ReadCandidateDateTime(CQObject* entry,
                                            CQScheduleCandidate& candidate) {
  const CQDate* date = GetDateProperty(entry, "Date");
  if (date != nullptr)
    candidate.date.Assign(*date);
  else
    candidate.date.Set(0, 0, 0);
  ReadTime(GetTimeProperty(entry, "Time"), candidate.hour, candidate.minute);
  ReadTime(GetTimeProperty(entry, "EndTime"), candidate.end_hour,
           candidate.end_minute);
}

// Fills in the date and times for the candidate's sid. On 0 the candidate is unchanged.
int CQScheduleLogic::LoadCandidate(CQScheduleCandidate& candidate,
                                   int writable) {
  CQObject* entry = FindScheduleById(candidate.sid, writable);
  if (entry == nullptr) return 0;
  ReadCandidateDateTime(entry, candidate);
  return 1;
}
