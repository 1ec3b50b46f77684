// CQScheduleLogic: the shared schedule, the logic of the application
// "Schedule". It holds no state of its own: everything lives in the
// database or in the logged-in user's personal database.
//
// Storage: <db dir>/schedule/schedule.dbf (unit size 0x40000), which the site's
// setup creates; this logic never creates the file, and a missing file raises
// kErrRecordUnavailable (401) wherever a link of it is opened. Its root
// carries:
//   "Config"     (301) "BeginHour", "EndHour", "UserRows", "WeekRows"
//                (long), "Color" (text); its links "SubjectPrefix" (302,
//                owning id list of prefix records 303: "Text", "Color",
//                "Icon") and "Notify" (301: "Memo", "Member", "URL", long 1
//                = leave out of notices)
//   "Schedules"  (304) owning date-time map start -> entry (305); equal
//                keys allowed; an entry's object id is its SID
//   "Members"    (307) user id -> member record (308) with "DateIndex"
//                (310, date -> all-day entries) and "TimeIndex" (311,
//                start -> timed entries)
//   "Projects"   (313) project id -> project record (314) with "Schedules"
//                (311, start -> entries of the project)
// An entry holds "Date", "EndDate" (optional), "Time", "EndTime",
// "SubjectPrefix", "Subject", "PID", "Project", "Memo", "Closed", the
// repeat properties "Repeat", "RepeatWDay", "RepeatDay", "RepeatWeek",
// "ExceptHoliday", "RepeatBegin", "RepeatEnd", the series chain "PrevID"
// and "NextID", "Reserve", the stamps, and the value arrays "MemberIDs"
// (306) and "Candidates" (312).
//
// Keys: the start date-time of an entry is its Date with its Time (00:00
// for an all-day entry), seconds 0; that is its key in "Schedules", in a
// project's "Schedules" and in a member's "TimeIndex" (timed entries
// only). An all-day entry is in a member's "DateIndex" under Date and,
// with an EndDate, under every day through EndDate.
//
// Invariant: every entry is in the "Schedules" map under its key, in the
// index of each of its members and, with a PID, in that project's index.
//
// Errors: kErrNoObject (7) candidate array missing on a change;
// kErrRecordUnavailable (401) missing database, link, record, index or index
// pair; kErrRecordMissing (403) an entry or prefix id that names nothing;
// kErrArgMissing (404) empty required input (members, prefix text);
// kErrBadValue (405) bad date, time or span; kErrTextTooLong (406) memo over
// 4096 bytes or prefix text over 20 bytes.
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_

#include <functional>

#include "apps/schedule/schedule_data.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/types.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "common/schedule_mail_config.h"
#include "common/tovi_logic_base.h"

class CQDate;
class CQDateTime;
class CQMailComposer;
class CQObject;

class CQScheduleLogic : public CQToviLogicBase {
 public:
  static constexpr int kMaxMemoLength = 4096;
  static constexpr int kMaxSubjectPrefixLength = 20;

  explicit CQScheduleLogic(CQSystem* system);
  ~CQScheduleLogic() override;

  // ---- Answers to the other logics (schedule_logic_entry.cc) ----

  // True and `data` filled when the entry data.sid exists and the
  // logged-in user may see it; with `unload` the entry's memory image is
  // dropped afterwards.
  int GetScheduleData(CQScheduleData& data, int writable, int unload) override;
  // Appends the member's all-day entries of `date` visible to the viewer
  // (0: the logged-in user), in index order. With `writable` a missing
  // member record is made.
  void GetDateSchedules(DWORD uid, const CQDate& date,
                        CQPtrList<CQScheduleData>& out, int writable,
                        DWORD viewer) override;
  // Appends the member's timed entries of that day visible to the viewer,
  // in time order, then MarkOverlaps over the whole list. `writable` is
  // not read.
  void GetDaySchedules(DWORD uid, const CQDate& date,
                       CQPtrList<CQScheduleData>& out, int writable,
                       DWORD viewer) override;

  // ---- Store accessors (schedule_logic.cc) ----
  // `writable` opens the database for writing and makes a missing link;
  // without it a missing link gives null.

  virtual CQObject* GetSchedules(int writable);
  // The entry of that id, null when none (or not an entry).
  virtual CQObject* FindScheduleById(DWORD id, int writable);
  virtual CQObject* GetMemberIDs(CQObject* entry);
  virtual CQObject* GetCandidates(CQObject* entry);
  virtual CQObject* GetScheduleMembers(int writable);
  // The member record of the user; with `create` a missing one is made
  // (401 when it cannot be added).
  virtual CQObject* GetScheduleMember(DWORD uid, int create);
  virtual CQObject* GetMemberDateIndex(CQObject* member);
  virtual CQObject* GetMemberTimeIndex(CQObject* member);
  virtual CQObject* GetScheduleProjects(int writable);
  // The entries index of the project; with `create` the project record is
  // made when missing (401 when it cannot be added).
  virtual CQObject* GetProjectSchedules(DWORD pid, int create);
  // Date and Time of the entry (00:00:00 without Time); 401 without Date
  // or for an invalid result.
  virtual void GetEntryDateTime(CQObject* entry, CQDateTime& out);
  // Date and the data's time (seconds 0; a missing part 0); 405 when not
  // a valid date-time.
  virtual void GetDataDateTime(const CQScheduleData& data, CQDateTime& out);
  virtual void GetEntryKey(CQObject* entry, CQValue& out);
  virtual void GetDataKey(const CQScheduleData& data, CQValue& out);
  virtual const CQDate* GetScheduleDate(CQObject* entry);
  virtual int HasMember(CQObject* entry, DWORD uid);
  // A new entry under `key` in "Schedules" (kErrRecordMissing (403) when the
  // map cannot be had, kErrRecordUnavailable (401) when the add fails), with
  // the creation stamp (creator 0: the logged-in user; null time: now).
  virtual CQObject* CreateScheduleObject(const CQDateTime& key, DWORD creator,
                                         const CQDateTime* when);
  // Removes (key of the data, SID) from "Schedules", deleting the entry;
  // 401 when the map or the pair is missing.
  virtual void DeleteScheduleObject(const CQScheduleData& data);
  virtual void LoadScheduleData(CQObject* entry, CQScheduleData& data);
  // Validates and writes every field of the entry, members included.
  virtual void WriteScheduleFields(CQObject* entry, const CQScheduleData& data);
  // "MemberIDs" := the data's ids; 404 for none, 401 without the array.
  virtual void WriteMemberIDs(CQObject* entry, const CQScheduleData& data);
  // Into the indexes of every member, or only of `uid` when not 0.
  virtual void AddToIndexes(CQObject* entry, DWORD uid);
  virtual void RemoveFromIndexes(CQObject* entry);
  virtual void RemoveFromMemberIndexes(DWORD uid, CQObject* entry);
  virtual void AddToProjectIndex(CQObject* entry);
  virtual void RemoveFromProjectIndex(CQObject* entry);
  // Closes the schedule database and drops it from the manager (end of a
  // read-only page; changes of the run are never dropped).
  virtual void CloseScheduleDatabase();

  // ---- Settings (schedule_logic_config.cc) ----

  virtual CQObject* GetScheduleConfig(int writable);
  virtual void SetScheduleConfig(int begin_hour, int end_hour, int user_rows,
                                 int week_rows, const char* color);
  // The stored value, null when absent.
  virtual CQValue* GetBeginHour(int writable);
  virtual CQValue* GetEndHour(int writable);
  virtual CQValue* GetUserRows(int writable);
  virtual CQValue* GetWeekRows(int writable);
  virtual CQValue* GetScheduleColor(int writable);
  virtual CQObject* GetSubjectPrefixList(int writable);
  virtual CQObject* GetSubjectPrefixListOf(CQObject* record);
  // A new prefix at the tail of the list; its id.
  virtual DWORD AddSubjectPrefix(const char* text, const char* color,
                                 const char* icon);
  virtual void ModifySubjectPrefix(DWORD id, const char* text,
                                   const char* color, const char* icon);
  // "Text" required, at most 20 bytes (404, 406); "Color" and "Icon"
  // stored when not empty, else removed.
  virtual void WriteSubjectPrefixFields(CQObject* record, const char* text,
                                        const char* color, const char* icon);
  virtual void DeleteSubjectPrefix(DWORD id);
  virtual void OrderSubjectPrefix(CQIFValues& order);
  virtual void GetSubjectPrefixIDs(CQDWordArray& out, int writable);
  virtual const char* GetSubjectPrefixText(DWORD id, int writable);
  virtual const char* GetSubjectPrefixColor(DWORD id, int writable);
  virtual const char* GetSubjectPrefixIcon(DWORD id, int writable);
  virtual CQObject* GetNotify(int writable);
  // The three omit flags (0 when absent).
  virtual void GetNotifyConfig(CQScheduleMailContents& out, int writable);
  // A set input flag removes the stored value, a cleared one stores 1.
  virtual void SetNotifyConfig(const CQScheduleMailContents& in);

  // ---- The logged-in user's schedule records (schedule_logic_personal.cc)
  // In the personal database: root link "Schedule" (301, made on first
  // use) with the children "Send" (301: the last choices of the list mail,
  // "MailTo", "Memo", "Member") and "Check" (301: the member-check view,
  // "View", "Date" and the value array "MemberIDs" 306). Null without a
  // logged-in user.

  virtual CQObject* GetSchedulePersonal();
  virtual CQObject* GetSend();
  // "MailTo", "Memo", "Member" (0 when absent) into `out`; 401 without Send.
  virtual void GetSendConfig(CQScheduleMailConfig& out);
  virtual CQObject* GetCheck();
  // "Check"/"MemberIDs" := ids, "View" := view, "Date" := date; 401 without
  // the record or its array.
  virtual void SetCheck(const char* view, const CQDate& date,
                        const CQDWordArray& ids);
  // The stored view text; null when none.
  virtual const char* GetCheckView();
  // False when the record or the value is missing.
  virtual int GetCheckDate(CQDate& out);
  virtual int GetCheckMemberIDs(CQDWordArray& out);

  // ---- Keyword test of the schedule search (schedule_logic_personal.cc)

  // True for an empty word; else whether the word is in "SubjectPrefix" or
  // "Subject" (Shift_JIS-aware) or in a member's name; unless
  // `names_only`, also in the creator's or last modifier's name or in
  // "Memo" (Shift_JIS-aware).
  virtual int MatchScheduleWords(CQObject* entry, const char* word,
                                 int names_only);

  // ---- Repeat series (schedule_logic_repeat.cc) ----
  // A series is one entry per date (an occurrence), each with the whole
  // rule and range, chained in date order by "PrevID" and "NextID".

  // `out` emptied, then the dates of the rule from `begin` through `end`
  // (see CQScheduleData for the rule fields; holidays dropped with
  // `except_holiday`). True when any date came out.
  virtual int ExpandRepeatDates(const CQDate& begin, const CQDate& end,
                                int repeat, int repeat_day, int repeat_wday,
                                int repeat_week, int except_holiday,
                                CQPtrList<CQDate>& out);
  // 405 unless RepeatBegin and RepeatEnd have a month 1-12 and a day
  // within it; then the expansion of the data's rule over that range.
  virtual int CheckDateRange(const CQScheduleData& data,
                             CQPtrList<CQDate>& out);
  // One occurrence per date of the rule, chained; data.sid := the first
  // id, which is returned. 404 without members, 1102 without dates.
  virtual DWORD AddRepeatSchedule(CQScheduleData& data, DWORD creator,
                                  const CQDateTime* when);
  // Whether the data's rule (Repeat, ExceptHoliday and the fields the
  // rule uses; not the range) differs from the occurrence's.
  virtual int IsRepeatRuleChanged(CQObject* entry, const CQScheduleData& data);
  // Changes the series of `entry` to the data: scope 0 makes the
  // occurrence a single entry, 1 changes it and the later ones (the
  // earlier ones end the day before the new begin), other scopes the whole
  // series. Occurrences are reused in chain order, added or deleted as the
  // new dates ask. data.sid ends as an occurrence of the changed series.
  virtual void ModifyRepeatSchedule(CQObject* entry, CQScheduleData& data,
                                    int scope);

  // ---- Entries and access (schedule_logic_entry.cc) ----

  // Stores a new entry; the data's SID := the new id, which is returned.
  virtual DWORD AddSchedule(CQScheduleData& data, DWORD creator,
                            const CQDateTime* when);
  // Rewrites the entry from the data and moves it in every index.
  virtual void UpdateSchedule(CQObject* entry, const CQScheduleData& data);
  // Changes the stored entry data.sid (403 when missing); a series
  // occurrence through ModifyRepeatSchedule with the scope. Tentative
  // entries are not changed here (401). No notices are composed yet.
  virtual void ModifySchedule(CQScheduleData& data, int scope,
                              CQPtrList<CQMailComposer>* mails, int quiet);
  virtual void DiffMembers(CQObject* entry, const CQScheduleData& data,
                           CQDWordArray& added, CQDWordArray& kept,
                           CQDWordArray& removed);
  // Deletes the entry and, by scope (0 this one, 1 this and later, other
  // the whole series), other occurrences of its series. An unknown id is
  // no error.
  virtual void DeleteSchedule(DWORD id, CQMailComposer* mail, int scope);
  // Takes the logged-in user out of the entry (and by scope out of other
  // occurrences); 403 when the id names nothing.
  virtual void LeaveSchedule(DWORD id, CQMailComposer* mail, int scope);
  virtual void RemoveCurrentMember(CQObject* entry);
  virtual int CanAccess(DWORD viewer, CQObject* entry);
  virtual int CanAccessCurrentUser(CQObject* entry);
  virtual int IsScheduleReadable(DWORD id, int writable);
  // Sets each entry's Dup (list in start order).
  virtual void MarkOverlaps(CQPtrList<CQScheduleData>& list);
  // Whether another entry of the member overlaps the data's span.
  virtual int HasOverlap(DWORD uid, const CQScheduleData& data);

 private:
  CQObject* GetRootLink(const char* link, int writable, int type_id);
  // The entry of that id, or 403.
  CQObject* RequireSchedule(DWORD id);
  CQObject* RequireMemberIDs(CQObject* entry);
  CQObject* FindSubjectPrefix(DWORD id, int writable);
  // Calls `visit` on each occurrence reached from the entry along `link`
  // ("PrevID" or "NextID"), nearest first.
  void ForEachLinked(CQObject* entry, const char* link,
                     const std::function<void(CQObject*)>& visit);
  // Takes the occurrence out of its chain, joining its neighbours.
  void UnlinkOccurrence(CQObject* entry);
  void DeleteEntry(CQObject* entry);
  // "NextID" of `first` and "PrevID" of `second` join the two.
  void JoinOccurrences(CQObject* first, CQObject* second);
  // The occurrence of that id, or 401.
  CQObject* RequireOccurrence(DWORD id);
  // The rule's occurrences of a change: ids set aside are reused first
  // (each rewritten to the data at `date`), else one is added.
  CQObject* PlaceOccurrence(CQScheduleData& data, const CQDate& date,
                            CQDWordArray& aside, DWORD creator,
                            const CQDateTime* when);
  void ModifyWholeRule(CQObject* first, CQScheduleData& data, DWORD creator,
                       const CQDateTime* when);
  void ModifyRange(CQObject* entry, CQObject* first, CQScheduleData& data,
                   DWORD creator, const CQDateTime* when);
};

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_
