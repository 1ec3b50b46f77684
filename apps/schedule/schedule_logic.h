// CQScheduleLogic: the shared schedule, the logic of the application
// "Schedule". Apart from the name of the file of a running CSV import it
// holds no state of its own: everything lives in the database or in the
// logged-in user's personal database.
//
// Storage: <db dir>/schedule/schedule.dbf (unit size 0x40000), which the site's
// setup creates; this logic never creates the file, and a missing file raises
// kErrRecordUnavailable (401) wherever a link of it is opened. Its root
// carries:
//   "Config"     (301) "BeginHour", "EndHour", "UserRows", "WeekRows"
//                (long), "Color" (text), "Program" (text: the main
//                program's file name for mail links); its links
//                "SubjectPrefix" (302, owning id list of prefix records 303:
//                "Text", "Color", "Icon") and "Notify" (301: "Memo",
//                "Member", "URL", long 1 = leave out of notices)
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
// Invariants: every entry is in the "Schedules" map under its key, in the
// index of each of its members and, with a PID, in that project's index.
// The members of an entry are users, each listed once. The entries of a
// tentative entry's candidate set each list the ids of the whole set in
// "Candidates"; a series' occurrences are chained in date order, and two
// parts of a split series have ranges that do not overlap.
//
// Rights: changing, deleting, leaving and fixing an entry need the right to
// see it (CanAccess); purging the entries of every user is the
// administrator's.
//
// Notices: an operation that changes entries and composes notices stores its
// change first; a notice that cannot be composed (the actor has no address:
// kErrNoSender (1013)) or sent is answered as a code, never raised, so the
// page reports it ("_me") and the change stays.
//
// Errors: kErrNoObject (7) no candidates, or a candidate array missing;
// kErrAdminPassword (302) a purge by someone who is not the administrator;
// kErrUserMissing (306) a new member who is no user; kErrRecordUnavailable
// (401) missing database, link, record, index or index pair;
// kErrRecordMissing (403) an entry or prefix id that names nothing, or an
// entry the logged-in user may not see; kErrArgMissing (404) empty required
// input (members, prefix text); kErrBadValue (405) bad date, time or span;
// kErrTextTooLong (406) memo over 4096 bytes or prefix text over 20 bytes;
// kErrRepeatNoDate (1102) a rule without a date; kErrRepeatTooLarge (1104) a
// repeat range over kMaxRepeatDays days or a rule of more than
// kMaxRepeatDates dates; the mail codes of the mail operations.
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_

#include <functional>
#include <utility>
#include <vector>

#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/types.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "common/schedule_data.h"
#include "common/schedule_mail_config.h"
#include "common/tovi_logic_base.h"
#include "framework/app_csv.h"

class CQDate;
class CQDateTime;
class CQFileData;
class CQMailComposer;
class CQObject;
class CQStdioFile;

class CQScheduleLogic : public CQToviLogicBase, public CQAppCSV {
 public:
  static constexpr int kMaxMemoLength = 4096;
  static constexpr int kMaxSubjectPrefixLength = 20;
  // The longest repeat range, in days counted with both ends (ten years),
  // and the most dates one rule may give.
  static constexpr int kMaxRepeatDays = 3653;
  static constexpr int kMaxRepeatDates = 1000;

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
  // within it; 1104 for a range over kMaxRepeatDays days; then the expansion
  // of the data's rule over that range, 1104 when it gives more than
  // kMaxRepeatDates dates.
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
  // occurrence a single entry, 1 changes it and the later ones, other
  // scopes the whole series. At scope 1 the series is cut before the
  // occurrence or, when the new range begins earlier, before the first
  // occurrence on or after the new begin; the earlier part ends the day
  // before the cut, so no date is in both parts. Occurrences are reused in
  // chain order, added or deleted as the new dates ask. data.sid ends as an
  // occurrence of the changed series.
  virtual void ModifyRepeatSchedule(CQObject* entry, CQScheduleData& data,
                                    int scope);

  // ---- Entries and access (schedule_logic_entry.cc) ----

  // Stores a new entry; the data's SID := the new id, which is returned.
  virtual DWORD AddSchedule(CQScheduleData& data, DWORD creator,
                            const CQDateTime* when);
  // Rewrites the entry from the data and moves it in every index.
  virtual void UpdateSchedule(CQObject* entry, const CQScheduleData& data);
  // Changes the stored entry data.sid (403 when it is missing or the
  // logged-in user may not see it): a series occurrence through
  // ModifyRepeatSchedule with the scope, an entry made tentative (the
  // data's Reserve) through ModifyTentativeSchedule, else UpdateSchedule (a
  // tentative entry made plain leaves its candidate set). The members are
  // checked first (CheckMembers; stored members stay allowed). With `mails`
  // the change notices are appended after the change: registration (1) to
  // added members, change (2) to kept ones unless `quiet`, deletion (3) to
  // removed ones. 0, or the code of a notice that could not be composed.
  virtual int ModifySchedule(CQScheduleData& data, int scope,
                             CQPtrList<CQMailComposer>* mails, int quiet);
  virtual void DiffMembers(CQObject* entry, const CQScheduleData& data,
                           CQDWordArray& added, CQDWordArray& kept,
                           CQDWordArray& removed);
  // Deletes the entry and, by scope (0 this one, 1 this and later, other
  // the whole series or candidate set), other occurrences or candidates.
  // At scope 1 the earlier occurrences end the day before this one. An
  // unknown id is no error; an entry the logged-in user may not see is 403.
  // With `mail` the deletion notice (3) is composed into it after the
  // deletion: 0, or the code of a notice that could not be composed.
  virtual int DeleteSchedule(DWORD id, CQMailComposer* mail, int scope);
  // Takes the logged-in user out of the entry (and by scope out of other
  // occurrences, or of the other candidates); 403 when the id names nothing
  // or an entry the user may not see. At scope 1 the series splits in two
  // whose ranges meet at this occurrence. With `mail` the change notice (2)
  // is composed into it: 0, or the code of a notice that could not be
  // composed.
  virtual int LeaveSchedule(DWORD id, CQMailComposer* mail, int scope);
  virtual void RemoveCurrentMember(CQObject* entry);
  virtual int CanAccess(DWORD viewer, CQObject* entry);
  virtual int CanAccessCurrentUser(CQObject* entry);
  virtual int IsScheduleReadable(DWORD id, int writable);
  // Sets each entry's Dup (list in start order).
  virtual void MarkOverlaps(CQPtrList<CQScheduleData>& list);
  // Whether another entry of the member overlaps the data's span.
  virtual int HasOverlap(DWORD uid, const CQScheduleData& data);
  // The data's member ids made unique (first place kept); 404 when none;
  // 306 (the id as text) for an id that is no user, unless `allowed` lists
  // it (the members stored already).
  virtual void CheckMembers(CQScheduleData& data, const CQDWordArray* allowed);

  // ---- Tentative entries (schedule_logic_tentative.cc) ----
  // One stored entry per candidate, each with "Reserve" and "Candidates",
  // which holds the ids of the whole set in candidate order.

  // One entry per candidate (the data's date and times taken from each),
  // linked; the candidates' SIDs set. The first candidate's id; data.sid is
  // left at the last one's. 404 without members, 7 without candidates.
  virtual DWORD AddTentativeSchedule(CQScheduleData& data, DWORD creator,
                                     const CQDateTime* when);
  // Reuses the entries `ids` in order for the data's candidates (deleting
  // those left over), adds entries for further candidates and links the
  // set. 7 without candidates, 403 for an id that names nothing.
  virtual void ModifyTentativeSchedule(const CQDWordArray& ids,
                                       CQScheduleData& data);
  // The entry's "Candidates" := the SIDs of the data's candidates; 403 when
  // the entry is missing, 7 without the array.
  virtual void SetCandidates(DWORD id, const CQScheduleData& data);
  // SetCandidates for the entry of every candidate.
  virtual void LinkCandidates(const CQScheduleData& data);
  // Makes the tentative entry an ordinary entry at the given date and
  // times: "Reserve" and "Candidates" go, the other candidates are deleted,
  // and the entry moves when a part differs. Nothing for an entry that is
  // not tentative. 403 when the id names nothing or an entry the logged-in
  // user may not see.
  virtual void FixSchedule(DWORD id, int year, int month, int day, int hour,
                           int minute, int end_hour, int end_minute);
  // Removes every `other` from the entry's "Candidates"; 403 when the
  // entry is missing.
  virtual void RemoveCandidate(DWORD id, DWORD other);
  // "Date" (0/0/0 when absent), "Time" and "EndTime" of the entry into the
  // candidate.
  virtual void ReadCandidateDateTime(CQObject* entry,
                                     CQScheduleCandidate& candidate);
  // ReadCandidateDateTime from the candidate's entry; 0 (the candidate
  // untouched) when the entry is gone.
  virtual int LoadCandidate(CQScheduleCandidate& candidate, int writable);

  // ---- Schedule mail (schedule_logic_mail.cc) ----
  // Dates in mail texts are the system's FormatDate with the Japanese form
  // and the weekday (0x60); time spans are FormatTimeRange. Links name the
  // main program (GetProgramName) in the running script's directory and are
  // left out where there is no server name (console runs).

  // Appends the text block of one entry: the repeat rule, date and time
  // (not in `list_mode`), candidates, members, memo and link, as the omit
  // flags leave them.
  virtual void GetScheduleText(const CQScheduleData& data, int list_mode,
                               int omit_memo, int omit_members, int omit_link,
                               CQString& out);
  // The user's destination of that kind (GetUserMailTo).
  virtual void GetMailAddress(DWORD uid, int kind, CQString& out);
  // The notice addresses of the members other than the logged-in user, each
  // of the kind in the member's schedule mail settings, joined by ",".
  virtual void AddNoticeAddresses(const CQDWordArray& members, CQString& out);
  // Fills the composer with the notice of kind 1 (registered), 2 (changed),
  // 3 (deleted) or 4 (fixed) to `members` (null: the data's members). 0, and
  // the composer untouched, when no address results; kErrNoSender (1013)
  // when the logged-in user has no e-mail address.
  virtual int ComposeNotice(const CQScheduleData& data, int kind,
                            CQMailComposer& composer,
                            const CQDWordArray* members);
  // A new composer with the notice appended to the list; 0 (nothing
  // appended) when no address results. Raises what ComposeNotice raises.
  virtual int AddNoticeMail(const CQScheduleData& data, int kind,
                            CQPtrList<CQMailComposer>& mails,
                            const CQDWordArray* members);
  // Composes and sends one notice; 0 (also when there is no address) or the
  // failing code. Never raises.
  virtual int NotifySchedule(const CQScheduleData& data, int kind,
                             const CQDWordArray* members);
  // Sends the composer (nothing for one without recipients); 0 or the
  // failing code (7 when the error object holds none). Never raises.
  virtual int SendNotice(CQMailComposer& composer);
  // Sends the list over one connection; 0 or the failing code. Never raises.
  virtual int SendNotices(CQPtrList<CQMailComposer>& mails);
  // "<name>さんの予定(<first>[～<last>])" with the dates as y/m/d.
  virtual void GetListSubject(const char* name, const CQDate& first,
                              const CQDate& last, CQString& out);
  // The days from `first` through `last` of the user's schedule as far as
  // the viewer may see it, entries in list mode.
  virtual void GetListBody(DWORD viewer, DWORD uid, const CQDate& first,
                           const CQDate& last, int omit_memo, int omit_members,
                           int omit_link, CQString& out);
  // Fills the composer with the user's schedule list of `span` days from
  // the date, from the sender to the recipient's destination of `kind`.
  // 1014 when that destination is empty, 306 for an unknown user, 405 for a
  // bad date.
  virtual void ComposeScheduleList(DWORD recipient, int kind, DWORD sender,
                                   DWORD uid, int year, int month, int day,
                                   int span, int omit_memo, int omit_members,
                                   CQMailComposer& composer);
  // Checks that the recipient may see the user's schedule (1106), composes
  // the list, keeps the choices in the logged-in user's "Send" (401 without
  // it) and sends it (the mail errors pass on).
  virtual void SendSchedule(DWORD recipient, int kind, DWORD sender, DWORD uid,
                            int year, int month, int day, int span,
                            int omit_memo, int omit_members);
  // Appends each user's daily list mail due at the run's time. A user whose
  // mail cannot be composed is left out and the others go on: 0, or the
  // first such user's code.
  virtual int AddDeliveryMails(CQPtrList<CQMailComposer>& mails);
  // Appends the reminders of the timed entries starting the users' reminder
  // minutes after the run's time, the same way: 0 or the first failing
  // code.
  virtual int AddReminderMails(CQPtrList<CQMailComposer>& mails);
  // Appends the user's reminder of the entry (nothing without an address).
  virtual void GetReminderBody(DWORD uid, int kind, CQObject* entry,
                               CQPtrList<CQMailComposer>& mails);

  // ---- CSV import, purge and repair (schedule_logic_import.cc) ----

  // Logs the user out for the rest of the run (imported entries carry no
  // creator), stores the upload as an import file of its own, imports it
  // from record `first` (2 skips a heading line) and removes the file on
  // every outcome. 1103 with the record errors (GetErrors) when any record
  // failed; nothing of the run is then committed.
  virtual void ImportSchedules(CQFileData* file, int first);
  // One record: date, start time, end date, end time, subject prefix,
  // subject, memo, members (names separated by ";" or line breaks), private
  // flag. 0 stored or skipped (a record without text); else 1021, 1024, 405,
  // 404, 306 or 1105, or the code of storing, with the failing text.
  int ImportRecord(CQStringList& fields, CQString& message) override;
  // <file dir>/schedule, and the name of the running import's file.
  void GetImportDirectory(CQString& out) override;
  void GetImportFileName(CQString& out) override;
  // 1103.
  int GetImportErrorCode() override;
  // Deletes every entry dated on or before the date (all parts -1: every
  // entry), oldest first, each as a scope 0 deletion without notice; an
  // entry without "Date" is deleted too. 302 unless the administrator runs
  // it; 401 without "Schedules".
  virtual void DeleteAll(const CQDate& date);
  // Adds to "Schedules" every entry of a member index that the map lost, one
  // line per entry to `file` (null: the standard output). False without
  // "Schedules" or "Members".
  virtual int FixScheduleMap(CQStdioFile* file);
  // Empties the user's "DateIndex" and "TimeIndex" and enters every entry of
  // which the user is a member again. False without the member record or
  // "Schedules".
  virtual int FixScheduleRelation(DWORD uid);

 private:
  CQObject* GetRootLink(const char* link, int writable, int type_id);
  // The entry of that id, or 403.
  CQObject* RequireSchedule(DWORD id);
  // The entry of that id when the logged-in user may see it, else 403.
  CQObject* RequireVisibleSchedule(DWORD id);
  // DeleteSchedule without the rights test and the notice: the entry loaded
  // into `data` (as the notice describes it), the neighbours or the other
  // candidates dealt with by scope, the entry deleted.
  void RemoveSchedule(CQObject* entry, CQScheduleData& data, int scope);
  // The entry leaves its candidate set: its id goes from the other
  // candidates' "Candidates", and its own is emptied.
  void LeaveCandidateSet(CQObject* entry);
  // "RepeatEnd" := the day before `date` on `last` and every occurrence
  // before it.
  void EndSeriesBefore(CQObject* last, const CQDate& date);
  // The first occurrence of the part of the series that a scope 1 change
  // of `entry` beginning at `begin` takes: the entry, or the earliest
  // occurrence before it dated on or after `begin`.
  CQObject* FindCutOccurrence(CQObject* entry, const CQDate& begin);
  // Runs `compose`; 0, or the code it raised (7 when the error object holds
  // none).
  int Quietly(const std::function<void()>& compose);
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
  // Deletes the entries of one purge batch.
  void PurgeEntries(const std::vector<std::pair<CQValue, DWORD>>& batch);

  // The file name of the running CSV import ("" between imports).
  CQString import_name_;
};

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_LOGIC_H_
