/*
 * Finds, adds, changes, deletes and leaves schedule entries, and decides who may see them and
 * which ones overlap. Changes keep three things in step: the stored fields, the member and project
 * indexes, and the PrevID/NextID chain or candidate list that ties related entries together. A
 * scope argument says how far a delete or leave reaches along a repeat chain: 0 for this entry, 1
 * for this and later ones, other values for the whole chain. Notices are composed after the data
 * has changed, and a failure there comes back as an error code instead of an exception.
 */
#include <memory>

#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "mail/mail_composer.h"

namespace {

// Minutes since midnight of an hour and minute (a minute of -1 counts 0).
int Minutes(int hour, int minute) {
  // For example, 9 and 30 give 570, while 9 and -1 give 540.
  return hour * 60 + (minute != -1 ? minute : 0);
}

}  // namespace

// ---- Answers to the other logics ----

int CQScheduleLogic::GetScheduleData(CQScheduleData& data, int writable,
                                     int unload) {
  CQObject* entry = FindScheduleById(data.sid, writable);
  // A hidden entry gives the same 0 as a missing one, so the caller cannot tell them apart.
  if (entry == nullptr || !CanAccessCurrentUser(entry)) return 0;
  LoadScheduleData(entry, data);
  // Unloading has to wait until the fields have been read into data.
  if (unload) UnloadObject(entry);
  return 1;
}

namespace {

// Appends every entry of the list view that the viewer may see.
void AppendVisible(CQScheduleLogic& logic, CQIFList* list, DWORD viewer,
                   CQPtrList<CQScheduleData>& out) {
  // A null list is accepted and adds nothing. Entries are appended, so whatever out already holds
  // stays in front.
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
    CQObject* entry = list->GetAt(i);
    if (entry == nullptr || !logic.CanAccess(viewer, entry)) continue;
    auto data = std::make_unique<CQScheduleData>();
    logic.LoadScheduleData(entry, *data);
    out.AddTail(data.release());
  }
}

}  // namespace

void CQScheduleLogic::GetDateSchedules(DWORD uid, const CQDate& date,
                                       CQPtrList<CQScheduleData>& out,
                                       int writable, DWORD viewer) {
  // Viewer 0 stands for the logged-in user. uid says whose calendar is read, while viewer decides
  // which of its entries are shown.
  if (viewer == 0) viewer = GetLoginUserID();
  CQObject* member = GetScheduleMember(uid, writable);
  CQObject* index =
      member != nullptr ? GetLinked(member, "DateIndex", -1) : nullptr;
  if (index == nullptr) return;
  CQValue key;
  key.SetDate(date);
  // DateIndex is looked up by a single date key, unlike the time range that GetDaySchedules asks
  // for. No overlap levels are set on this path.
  CQObject* found = ToMap(index)->Find(key);
  if (found != nullptr) AppendVisible(*this, ToList(found), viewer, out);
}

void CQScheduleLogic::GetDaySchedules(DWORD uid, const CQDate& date,
                                      CQPtrList<CQScheduleData>& out,
                                      int writable, DWORD viewer) {
  if (viewer == 0) viewer = GetLoginUserID();
  CQObject* member = GetScheduleMember(uid, 0);
  CQObject* index =
      member != nullptr ? GetLinked(member, "TimeIndex", -1) : nullptr;
  if (index != nullptr) {
    CQDateTime from;
    from.Set(date.year, date.month, date.day);
    from.hour = 0;
    from.minute = 0;
    from.second = 0;
    CQDateTime to;
    to.Assign(from);
    // The range runs from 00:00:00 to 23:59:00 of the same day; seconds stay 0 from the copied
    // start.
    to.hour = 23;
    to.minute = 59;
    CQValue low;
    low.SetDateTime(from);
    CQValue high;
    high.SetDateTime(to);
    CQObject* range = ToMap(index)->CreateRange(&low, &high);
    if (range != nullptr) AppendVisible(*this, ToList(range), viewer, out);
  }
  // Runs over the whole of out, including entries the caller had placed there before the call.
  MarkOverlaps(out);
}

// ---- Adding and changing ----

DWORD CQScheduleLogic::AddSchedule(CQScheduleData& data, DWORD creator,
                                   const CQDateTime* when) {
  // Passing null for the allowed list means each member must be an existing user. This runs before
  // an object is created, so a bad list leaves nothing behind.
  CheckMembers(data, nullptr);
  CQDateTime key;
  GetDataDateTime(data, key);
  CQObject* entry = CreateScheduleObject(key, creator, when);
  WriteScheduleFields(entry, data);
  // Indexing follows the field write because the indexes are built from the entry, which has no
  // members or times to offer until then.
  AddToIndexes(entry, 0);
  AddToProjectIndex(entry);
  SetModifyStamp(entry, creator, when);
  data.sid = GetObjectID(entry);
  return data.sid;
}

// Moves an entry to new data in a fixed order: out of the indexes, change of key, field write,
// back into the indexes. Indexing must be undone while the entry still holds its old fields, or
// the old index places could no longer be found. data.sid must be the ID of entry, since the key
// change is made by that ID.
void CQScheduleLogic::UpdateSchedule(CQObject* entry,
                                     const CQScheduleData& data) {
  RemoveFromIndexes(entry);
  RemoveFromProjectIndex(entry);
  CQValue new_key;
  GetDataKey(data, new_key);
  CQValue old_key;
  GetEntryKey(entry, old_key);
  // The map of schedules is keyed by the entry's date and time, so only a change of those needs a
  // new key; editing other fields skips this step.
  if (old_key.Compare(new_key) != 0) {
    CQObject* schedules = GetSchedules(1);
    if (schedules == nullptr ||
        !ToDBMap(schedules)->ChangeEntryKey(old_key, new_key, data.sid)) {
      ThrowError(kErrRecordUnavailable);
    }
  }
  WriteScheduleFields(entry, data);
  AddToIndexes(entry, 0);
  AddToProjectIndex(entry);
  SetModifyStamp(entry, 0, nullptr);
}

int CQScheduleLogic::ModifySchedule(CQScheduleData& data, int scope,
                                    CQPtrList<CQMailComposer>* mails,
                                    int quiet) {
  CQObject* entry = RequireVisibleSchedule(data.sid);
  CQDWordArray stored;
  GetDWordArray(GetLinked(entry, "MemberIDs", -1), stored);
  // Members already stored are exempt from the existence check, so an entry can still be edited
  // after one of its users is gone.
  CheckMembers(data, &stored);
  CQDWordArray added, kept, removed;
  // The comparison has to happen before the branches below, because they overwrite the stored
  // member list it reads.
  DiffMembers(entry, data, added, kept, removed);
  if (GetProperty(entry, "Repeat") != nullptr) {
    ModifyRepeatSchedule(entry, data, scope);
  } else if (data.reserve) {
    CQObject* values = GetCandidates(entry);
    if (values == nullptr) ThrowError(kErrNoObject);
    CQDWordArray ids;
    GetDWordArray(values, ids);
    // A plain entry made tentative is reused for the first candidate.
    if (ids.IsEmpty()) ids.Add(data.sid);
    ModifyTentativeSchedule(ids, data);
  } else {
    // An entry that was tentative and no longer is must leave its candidate set before it is
    // updated as a plain one.
    if (GetLongProperty(entry, "Reserve", 0) != 0) LeaveCandidateSet(entry);
    UpdateSchedule(entry, data);
  }
  if (mails == nullptr) return 0;
  return Quietly([&] {
    if (!added.IsEmpty()) AddNoticeMail(data, 1, *mails, &added);
    // quiet silences only the notice to members who stay; added and removed members are still
    // told.
    if (!quiet && !kept.IsEmpty()) AddNoticeMail(data, 2, *mails, &kept);
    if (!removed.IsEmpty()) AddNoticeMail(data, 3, *mails, &removed);
  });
}

// Rewrites data.member_ids without duplicates, keeping first appearances in order: 5, 7, 5 becomes
// 5, 7. Throws when the list is empty or when an ID outside allowed is not an existing user.
void CQScheduleLogic::CheckMembers(CQScheduleData& data,
                                   const CQDWordArray* allowed) {
  CQDWordArray unique;
  for (int i = 0; i < data.member_ids.GetCount(); ++i) {
    DWORD id = data.member_ids.GetAt(i);
    if (unique.Find(id) < 0) unique.Add(id);
  }
  if (unique.IsEmpty()) ThrowError(kErrArgMissing);
  data.member_ids.RemoveAll();
  for (int i = 0; i < unique.GetCount(); ++i) {
    DWORD id = unique.GetAt(i);
    data.member_ids.Add(id);
    if (allowed != nullptr && allowed->Find(id) >= 0) continue;
    if (!UserExists(id, 0)) {
      CQString text;
      text.Format("%u", id);
      ThrowError(kErrUserMissing, text.GetString());
    }
  }
}

// Runs compose and turns a CQException into a return code, since the schedule change is already
// made by then and should not look failed to the caller. Other exception types pass through.
int CQScheduleLogic::Quietly(const std::function<void()>& compose) {
  try {
    compose();
  } catch (const CQException&) {
    // Falls back to kErrNoObject so that an exception without a recorded code is not returned as
    // 0, the success value.
    return g_Error.GetCode() != 0 ? g_Error.GetCode() : kErrNoObject;
  }
  return 0;
}

// Splits members by comparing the stored list with the new one. Stored 1, 2, 3 against new 2, 3, 4
// gives added 4, kept 2, 3 and removed 1.
void CQScheduleLogic::DiffMembers(CQObject* entry, const CQScheduleData& data,
                                  CQDWordArray& added, CQDWordArray& kept,
                                  CQDWordArray& removed) {
  added.RemoveAll();
  kept.RemoveAll();
  removed.RemoveAll();
  CQDWordArray stored;
  GetDWordArray(GetLinked(entry, "MemberIDs", -1), stored);
  for (int i = 0; i < stored.GetCount(); ++i) {
    DWORD id = stored.GetAt(i);
    (data.member_ids.Find(id) >= 0 ? kept : removed).Add(id);
  }
  for (int i = 0; i < data.member_ids.GetCount(); ++i) {
    DWORD id = data.member_ids.GetAt(i);
    if (stored.Find(id) < 0) added.Add(id);
  }
}

// ---- Deleting and leaving ----

CQObject* CQScheduleLogic::RequireSchedule(DWORD id) {
  CQObject* entry = FindScheduleById(id, 1);
  if (entry == nullptr) ThrowError(kErrRecordMissing);
  return entry;
}

CQObject* CQScheduleLogic::RequireVisibleSchedule(DWORD id) {
  CQObject* entry = RequireSchedule(id);
  // Uses the same error as a missing entry, so the caller does not learn that a hidden one exists.
  if (!CanAccessCurrentUser(entry)) ThrowError(kErrRecordMissing);
  return entry;
}

// Follows link, either PrevID or NextID, from entry and visits each entry reached, but not the
// starting one. A link to an entry that cannot be found ends the walk quietly.
void CQScheduleLogic::ForEachLinked(
    CQObject* entry, const char* link,
    const std::function<void(CQObject*)>& visit) {
  // The ids seen guard against a damaged chain that loops.
  CQDWordArray seen;
  seen.Add(GetObjectID(entry));
  DWORD id = GetDWordProperty(entry, link, 0);
  while (id != 0 && seen.Find(id) < 0) {
    seen.Add(id);
    CQObject* occurrence = FindScheduleById(id, 1);
    if (occurrence == nullptr) return;
    // The next ID is read before the visit because visit may delete the entry.
    id = GetDWordProperty(occurrence, link, 0);
    visit(occurrence);
  }
}

// Joins the neighbors of entry to each other: in a chain A, B, C, taking out B makes A point to C
// and C back to A. At either end the neighbor loses its link property. The links of entry itself
// stay, so a caller that keeps the entry must clear them.
void CQScheduleLogic::UnlinkOccurrence(CQObject* entry) {
  DWORD prev_id = GetDWordProperty(entry, "PrevID", 0);
  DWORD next_id = GetDWordProperty(entry, "NextID", 0);
  CQObject* prev = FindScheduleById(prev_id, 1);
  CQObject* next = FindScheduleById(next_id, 1);
  if (prev != nullptr) {
    if (next_id != 0)
      SetDWordProperty(prev, "NextID", next_id);
    else
      DeleteProperty(prev, "NextID");
  }
  if (next != nullptr) {
    if (prev_id != 0)
      SetDWordProperty(next, "PrevID", prev_id);
    else
      DeleteProperty(next, "PrevID");
  }
}

void CQScheduleLogic::DeleteEntry(CQObject* entry) {
  CQScheduleData data;
  LoadScheduleData(entry, data);
  DeleteScheduleObject(data);
}

// Sets the end date of last and of the entries before it to the day before date, so date 15 gives
// an end of 14. last is handled apart because ForEachLinked skips its starting entry.
void CQScheduleLogic::EndSeriesBefore(CQObject* last, const CQDate& date) {
  CQDate end;
  end.Assign(date);
  end.PrevDay();
  SetDateProperty(last, "RepeatEnd", end);
  ForEachLinked(last, "PrevID", [&](CQObject* earlier) {
    SetDateProperty(earlier, "RepeatEnd", end);
  });
}

int CQScheduleLogic::DeleteSchedule(DWORD id, CQMailComposer* mail, int scope) {
  CQObject* entry = FindScheduleById(id, 1);
  // Deleting an entry that is already gone counts as success, while one hidden from the user
  // throws below.
  if (entry == nullptr) return 0;
  if (!CanAccessCurrentUser(entry)) ThrowError(kErrRecordMissing);
  CQScheduleData data;
  RemoveSchedule(entry, data, scope);
  if (mail == nullptr) return 0;
  return Quietly([&] { ComposeNotice(data, 3, *mail, nullptr); });
}

// Fills data before deleting anything, then adjusts it to describe what was removed, because
// DeleteSchedule composes its notice from data once the entry is gone.
void CQScheduleLogic::RemoveSchedule(CQObject* entry, CQScheduleData& data,
                                     int scope) {
  DWORD id = GetObjectID(entry);
  LoadScheduleData(entry, data);
  auto remove = [&](CQObject* other) { DeleteEntry(other); };
  if (data.repeat != 0) {
    if (scope == 0) {
      UnlinkOccurrence(entry);
      data.repeat = 0;
    } else {
      if (scope == 1) {
        // The notice should cover only the removed part, which starts at this entry's date.
        data.repeat_begin.Assign(data.date);
        CQObject* prev =
            FindScheduleById(GetDWordProperty(entry, "PrevID", 0), 1);
        if (prev != nullptr) {
          // The earlier part survives, so its last entry must stop pointing at entries about to be
          // deleted.
          DeleteProperty(prev, "NextID");
          EndSeriesBefore(prev, data.date);
        }
      } else {
        ForEachLinked(entry, "PrevID", remove);
      }
      ForEachLinked(entry, "NextID", remove);
    }
  } else if (data.reserve) {
    for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
      // Keeps the current position, since GetNext has moved pos on and DeleteAt needs the one just
      // read.
      CQPosition at = pos;
      CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
      if (candidate->sid == id) {
        ReadCandidateDateTime(entry, *candidate);
      } else if (scope == 0) {
        // Only this date is dropped: the other candidates stay stored, and they leave data so that
        // the notice shows just the deleted one.
        RemoveCandidate(candidate->sid, id);
        data.candidates.DeleteAt(at);
      } else if (LoadCandidate(*candidate, 1)) {
        // LoadCandidate has to fill in the candidate before its entry is deleted, as the details
        // could not be read afterwards.
        DeleteEntry(FindScheduleById(candidate->sid, 1));
      }
    }
  }
  DeleteScheduleObject(data);
}

// Takes the logged-in user out of the entry and, depending on scope, out of its repeat chain. The
// entries stay for the other members. For a tentative entry scope is ignored and the user leaves
// all candidates that can be found.
int CQScheduleLogic::LeaveSchedule(DWORD id, CQMailComposer* mail, int scope) {
  CQObject* entry = RequireVisibleSchedule(id);
  CQScheduleData data;
  LoadScheduleData(entry, data);
  auto leave = [&](CQObject* other) { RemoveCurrentMember(other); };
  if (data.repeat != 0) {
    if (scope == 0) {
      // The chain closes around this entry first, while its links can still be read; the loop
      // below then turns it into a standalone entry.
      UnlinkOccurrence(entry);
      for (const char* name : {"Repeat", "PrevID", "NextID"}) {
        DeleteProperty(entry, name);
      }
      data.repeat = 0;
    } else if (scope == 1) {
      // Two series whose ranges meet here: the earlier one ends the day
      // before, the later one begins on this date.
      data.repeat_begin.Assign(data.date);
      CQObject* prev =
          FindScheduleById(GetDWordProperty(entry, "PrevID", 0), 1);
      if (prev != nullptr) {
        // For occurrences on the 1st, 8th, 15th and 22nd, leaving from the 15th cuts the chain
        // here: the first two get an end of the 14th, the last two a begin of the 15th.
        DeleteProperty(prev, "NextID");
        EndSeriesBefore(prev, data.date);
      }
      DeleteProperty(entry, "PrevID");
      SetDateProperty(entry, "RepeatBegin", data.date);
      ForEachLinked(entry, "NextID", [&](CQObject* later) {
        SetDateProperty(later, "RepeatBegin", data.date);
        RemoveCurrentMember(later);
      });
    } else {
      ForEachLinked(entry, "PrevID", leave);
      ForEachLinked(entry, "NextID", leave);
    }
  } else if (data.reserve) {
    for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
      CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
      CQObject* other =
          candidate->sid == id ? entry : FindScheduleById(candidate->sid, 1);
      if (other == nullptr) continue;
      // Dates and times are read into data for the notice, including those of the entry itself.
      ReadCandidateDateTime(other, *candidate);
      if (other != entry) RemoveCurrentMember(other);
    }
  }
  RemoveCurrentMember(entry);
  if (mail == nullptr) return 0;
  return Quietly([&] { ComposeNotice(data, 2, *mail, nullptr); });
}

// Does nothing, not even a new modify stamp, when the user is not a member, so it can be run over
// a chain in which the user belongs only to some entries.
void CQScheduleLogic::RemoveCurrentMember(CQObject* entry) {
  CQObject* values = GetLinked(entry, "MemberIDs", -1);
  if (values == nullptr) ThrowError(kErrRecordUnavailable);
  DWORD uid = GetLoginUserID();
  CQDWordArray ids;
  GetDWordArray(values, ids);
  int at = ids.Find(uid);
  if (uid == 0 || at < 0) return;
  ids.RemoveAt(at);
  SetDWordArray(values, ids);
  RemoveFromMemberIndexes(uid, entry);
  SetModifyStamp(entry, 0, nullptr);
}

// ---- Visibility ----

int CQScheduleLogic::CanAccess(DWORD viewer, CQObject* entry) {
  // The creator sees the entry whatever its closed flag or members. Viewer 0 is excluded, or it
  // would match an entry whose CUID is absent and reads as 0.
  if (viewer != 0 && GetDWordProperty(entry, "CUID", 0) == viewer) return 1;
  int closed = GetLongProperty(entry, "Closed", 0) != 0;
  CQDWordArray groups;
  // A result of 0 means no group limit applies to this viewer, so an open entry is visible without
  // looking at its members.
  if (GetScheduleAccessGroups(viewer, groups) == 0 && !closed) return 1;
  CQObject* values = GetLinked(entry, "MemberIDs", -1);
  if (values == nullptr) return 0;
  CQDWordArray members;
  GetDWordArray(values, members);
  if (viewer != 0 && members.Find(viewer) >= 0) return 1;
  // A closed entry stops here: only its creator and members see it. An open one is also visible
  // when one of its members belongs to a group the viewer may access.
  if (closed) return 0;
  for (int i = 0; i < members.GetCount(); ++i) {
    if (IsMemberOfAnyGroup(groups, members.GetAt(i), 0)) return 1;
  }
  return 0;
}

int CQScheduleLogic::CanAccessCurrentUser(CQObject* entry) {
  return CanAccess(GetLoginUserID(), entry);
}

int CQScheduleLogic::IsScheduleReadable(DWORD id, int writable) {
  CQObject* entry = FindScheduleById(id, writable);
  return entry != nullptr && CanAccessCurrentUser(entry);
}

// ---- Overlaps ----

void CQScheduleLogic::MarkOverlaps(CQPtrList<CQScheduleData>& list) {
  // Gives overlapping entries different dup levels. The list must be in order of start time,
  // because only the start of b is tested against the end of a. With levels starting at 0,
  // 9:00-11:00, 10:00-12:00 and 10:30-11:30 get 0, 1 and 2.
  for (CQPosition a_pos = list.GetHeadPosition(); a_pos != nullptr;) {
    CQScheduleData* a = list.GetNext(a_pos);
    for (CQPosition b_pos = a_pos; b_pos != nullptr;) {
      CQScheduleData* b = list.GetNext(b_pos);
      int overlaps;
      if (a->end_hour != -1) {
        overlaps = b->hour < a->end_hour ||
                   (b->hour == a->end_hour && b->minute < a->end_minute);
      } else {
        // An entry without an end time overlaps only later ones with exactly the same start.
        overlaps = b->hour == a->hour && b->minute == a->minute;
      }
      // Only an equal level is raised, so an entry at 11:00 after those three stays at 0, sharing
      // the level of the one that ended at 11:00.
      if (overlaps && a->dup == b->dup) b->dup = a->dup + 1;
    }
  }
}

int CQScheduleLogic::HasOverlap(DWORD uid, const CQScheduleData& data) {
  // Without both a start and an end there is no span to compare, so the answer is no overlap.
  if (data.hour == -1 || data.end_hour == -1) return 0;
  int start = Minutes(data.hour, data.minute);
  int end = Minutes(data.end_hour, data.end_minute);
  CQPtrList<CQScheduleData> day;
  // Viewer 0 limits the check to entries the logged-in user may see, even when uid is someone
  // else.
  GetDaySchedules(uid, data.date, day, 0, 0);
  for (CQPosition pos = day.GetHeadPosition(); pos != nullptr;) {
    const CQScheduleData* other = day.GetNext(pos);
    // Skips the stored copy of the entry being checked, which would otherwise conflict with
    // itself.
    if (other->sid == data.sid || other->end_hour == -1) continue;
    int other_start = Minutes(other->hour, other->minute);
    int other_end = Minutes(other->end_hour, other->end_minute);
    // Whichever starts first must end after the other starts. Touching spans do not count:
    // 9:30-10:00 against 10:00-11:00 tests 600 < 600, which is false.
    if (other_start <= start ? start < other_end : other_start < end) return 1;
  }
  return 0;
}
