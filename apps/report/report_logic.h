// CQReportLogic: the daily reports, the logic of the application "Report".
//
// Storage: the database <db dir>/report/report.dbf (unit size 0x40000), which
// the site's setup creates; this logic opens it, writable or read-only as each
// operation asks, and never creates the file: while it is missing every
// operation that needs it raises kErrRecordUnavailable (401). Its root carries
//   "Config"      (451) the settings (report_logic_config.cc) and
//                 "UpdateNo", the store's change counter; below it
//                 "Forms", "Types", "Benefits" (452, string arrays) and
//                 "Rests" (4, id list of plain records (2) with "RestStart"
//                 and "RestEnd")
//   "Reports"     (453) date map Date -> report (454), several per date;
//                 owns the reports. A report's object id is its RID; it
//                 holds "Date", "Content", "UpdateNo", "UpdateUID",
//                 "UpdateDT", "LastOperation", the change stamps and the
//                 links "Recipients" (455 of 456), "Works" (457 of work
//                 rows 458, each with "Members" 459 of 460) and "Files"
//                 (469 of 470)
//   "Users"       (461) unique map UID -> report user (462, "UID") with
//                 "Reports" (463, relation map Date -> the user's report)
//                 and "UpdateIndex" (464, relation map UpdateNo -> report)
//   "Projects"    (465) unique map PID -> report project (466, "PID") with
//                 "Works" (467, relation map report Date -> work rows)
//   "Deleted"     (468) table UpdateNo of a deletion -> RID
//   "Words"       (483) the keyword index: character pair -> RIDs
//                 (report_word_index.h)
//   "ExportArgs"  (4) id list of saved export conditions
// Each user's personal database holds the link "Report" (471) with the
// per-user state, the stored search "Search" (474) and the drafts
// "Drafts" (480) among it.
//
// Attachment files lie in the data file directory under the decimal id
// of their file record: "report/<fid>" for reports, "user/<uid>/<fid>" for
// a user's drafts. They are saved, moved and deleted only through the
// system's file queue, which runs when the run commits (or just before a
// mail session) and is dropped when the run fails.
//
// Invariants: a report is in "Reports" under its Date and in its author's
// (its "CUID") "Reports" under the same Date, so a user has one report per
// date; it stands under its newest UpdateNo in the "UpdateIndex" of its
// author and of every recipient (once, also for an author who is a
// recipient). UpdateNo values come from the counter in "Config", start at
// 1 and only grow. A work row with a "PID" is filed under the report's
// Date in that report project's "Works" and carries that Date.
//
// Lookups by id answer only records of the asked kind (a report, a work
// row, a file, a draft of the logged-in user): an id from a request that
// names another object of the database (a map, the settings) is none.
// The member editor finds a row only inside its report and a member only
// inside its row.
//
// Errors: kErrNoMemory (1); kErrFileOperations (2) an attachment without
// upload; kErrLogin (303) writing, modifying, saving a draft or editing
// members without a logged-in user; kErrRecordUnavailable (401) the database
// file is missing, a top-level link or "Config" cannot be had for writing, a
// new report user or project is refused by its map, a list or map that must
// exist is missing, a file id to remove is not the record's;
// kErrDBAttach (103) a rest record, work row, member, recipient or index entry
// is refused; kErrDBDeleteNoData (104) a report's entry cannot be removed;
// kErrRecordMissing (403) no report (or row, member) of that id;
// kErrArgMissing (404) the work forms would be left empty; kErrBadValue (405)
// an invalid rest period, date, time or program name; kErrTextTooLong (406) a
// default content, choice, report or work text over its limit;
// kErrReportExists (1301) a second report (or a draft) for a user and date;
// kErrReportReadRefused (1302), kErrReportModifyRefused (1303),
// kErrReportDeleteRefused (1304), kErrReportCommentRefused (1305) the rights
// of the logged-in user; kErrTooManyWorkForms (1306) more than ten work
// forms. The notices raise nothing: their failures are answered as codes.
#ifndef TOVI_APPS_REPORT_REPORT_LOGIC_H_
#define TOVI_APPS_REPORT_REPORT_LOGIC_H_

#include <functional>

#include "apps/report/report_data.h"
#include "base/date.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "common/tovi_logic_base.h"

class CQMailComposer;
class CQObject;
class CQStdioFile;
class CQValue;

class CQReportLogic : public CQToviLogicBase {
 public:
  // Limits of the settings, in bytes of Shift_JIS text.
  static constexpr int kMaxDefaultContent = 4096;
  static constexpr int kMaxFormLength = 8;
  static constexpr int kMaxTypeLength = 16;
  static constexpr int kMaxBenefitLength = 10;
  static constexpr int kMaxForms = 10;
  static constexpr DWORD kDefaultChopDetail = 400;
  static constexpr DWORD kDefaultMaxHour = 23;
  static constexpr int kMaxContent = 4096;  // a report's or work row's text

  // "LastOperation" of a report: what its last change was.
  static constexpr int kOperationWritten = 1;
  static constexpr int kOperationModified = 2;
  static constexpr int kOperationCommentSet = 4;
  static constexpr int kOperationCommentCleared = 5;

  // The viewer that reads every report: console runs and administrators.
  static constexpr DWORD kViewerAll = 0xFFFFFFFF;

  // Kinds of notice mails (NotifyReport).
  static constexpr int kNoticeWritten = 1;   // to the recipients
  static constexpr int kNoticeModified = 2;  // to the recipients
  static constexpr int kNoticeComment = 4;   // to the author
  static constexpr int kNoticeAdded = 6;     // to recipients added by a change

  explicit CQReportLogic(CQSystem* system);
  ~CQReportLogic() override;

  // ---- Settings (report_logic_config.cc) ----
  // Getters read "Config" read-only and answer the default when the record
  // or the field is absent; setters open it for writing (401 when it
  // cannot be had). A flag is the long 1, removed when cleared; a text
  // setter with an empty text removes the field.

  // The text a new report starts with; at most 4096 bytes (406).
  virtual void GetDefaultContent(CQString& out);
  virtual void SetDefaultContent(const char* text);
  // "Access" (0: every user reads every report; else bit 2 the author's
  // superiors and bit 4 the members of the author's groups read too) and
  // "AccessModify" (1: only the author modifies; else its superiors too).
  virtual int GetAccess();
  virtual int GetAccessModify();
  virtual void SetAccess(int access, int access_modify);
  // The choices of the member fields. Setters replace the array, skipping
  // empty strings: Forms at most 8 bytes each (406), at most ten (1306)
  // and at least one (404); Types 16 and Benefits 10 bytes each (406), any
  // count. An error leaves the array as far as it got.
  virtual void GetForms(CQStringList& out);
  virtual void SetForms(const CQStringList& list);
  virtual void GetTypes(CQStringList& out);
  virtual void SetTypes(const CQStringList& list);
  virtual void GetBenefits(CQStringList& out);
  virtual void SetBenefits(const CQStringList& list);
  // The rest periods: each record of "Rests" with both times; without
  // "Rests", the single period "RestStart"/"RestEnd" of older stores'
  // "Config". `out` is emptied first.
  virtual void GetRests(CQPtrList<CQReportRestData>& out);
  // Replaces the rest periods; each time must pass IsValidWorkTime and the
  // start come strictly before the end (kErrBadValue (405)); a null item raises
  // kErrRecordUnavailable (401).
  virtual void SetRests(const CQPtrList<CQReportRestData>& list);
  // The word for the member field Type ("工種", or "種別" on a site whose
  // customisation number is 2) and for Benefit ("手当").
  virtual const char* GetTypeName();
  virtual void SetTypeName(const char* text);
  virtual const char* GetBenefitName();
  virtual void SetBenefitName(const char* text);
  // Switch for the report form's use of schedule entries.
  virtual int IsScheduleMemo();
  virtual void SetScheduleMemo(int flag);
  // "s": the author counts as a member of a work row without members in
  // the CSV export.
  virtual const char* GetMode();
  virtual void SetMode(const char* text);
  // Length at which work content is cut in lists (400).
  virtual DWORD GetChopDetail();
  virtual void SetChopDetail(DWORD length);
  virtual void ClearChopDetail();
  // The highest hour of a time of day: 23 unless "MaxHour" holds more;
  // SetMaxHour with 23 or less removes the field.
  virtual DWORD GetMaxHour();
  virtual void SetMaxHour(DWORD hour);
  // The larger of GetMaxHour and "EndHour".
  virtual DWORD GetEndHour();
  virtual void SetEndHour(DWORD hour);
  virtual void ClearEndHour();
  // Flags offered to the templates and the CSV export.
  virtual int IsPrjRequired();
  virtual void SetPrjRequired(int flag);
  virtual int IsPrjCode();
  virtual void SetPrjCode(int flag);
  virtual int IsCSVTime();
  virtual void SetCSVTime(int flag);
  virtual int IsCSVContent();
  virtual void SetCSVContent(int flag);
  virtual const char* GetPrintStyle();
  virtual void SetPrintStyle(const char* text);
  // 0 <= hour <= GetEndHour, minute and second 0-59.
  virtual int IsValidWorkTime(const CQTime& time);
  // The same against an end hour already read (for long walks).
  static int IsWorkTimeUpTo(const CQTime& time, DWORD end_hour);
  // The change counter: 0 when absent or without "Config".
  virtual DWORD GetUpdateNo(int writable);
  // Stores the counter plus 1 and answers it (the first is 1).
  virtual DWORD IncrementUpdateNo();

  // ---- Rights and reading (report_logic_read.cc) ----
  // The viewer is the logged-in user unless an operation takes a viewer;
  // user look-ups are read-only.

  // Read right: the author ("CUID"), a recipient, everybody when "Access" is 0,
  // the author's superiors (any level) with bit 2, the members of the author's
  // groups with bit 4. 1, or 0 (with `raise`: kErrReportReadRefused (1302), or
  // kErrLogin (303) when nobody is logged in).
  virtual int CheckReadRight(CQObject* report, int raise);
  // The read right of `viewer`: kViewerAll reads every report, 0 (nobody)
  // none, a user id by the rule of CheckReadRight.
  virtual int MayRead(CQObject* report, DWORD viewer);
  // The part of that rule that does not look at the report: the read right
  // of a user (not kViewerAll, not 0) on the author's reports as somebody
  // who is neither their author nor a recipient.
  virtual int MayReadUnreceived(DWORD author, DWORD viewer);
  // The viewer of a web request's totals and exports: kViewerAll for an
  // administrator, else the logged-in user (0 when nobody).
  virtual DWORD GetRequestViewer();
  // CheckReadRight on the report of that RID; no report: 0, or 403 with
  // `raise`.
  virtual int CheckReadRightById(DWORD rid, int writable, int raise);
  // Whether the viewer may modify the author's reports: the author, or
  // with "AccessModify" other than 1 the author's superiors.
  virtual int CanModify(DWORD author);
  // The RID of the user's report of that date, 0 when none (the outputs
  // are then untouched); `may_read` gets CheckReadRight (no raise) and
  // `has_comment` whether the viewer is a recipient with a comment.
  virtual DWORD GetReportIdByDate(DWORD uid, const CQDate& date, int writable,
                                  int* may_read, int* has_comment);
  // Loads the report of `data.RID` after CheckReadRight(raise): 1, or 0
  // when there is none or it may not be read (without `raise`). With
  // `unload` the record is dropped from memory afterwards.
  virtual int ReadReport(CQReportData& data, int writable, int unload,
                         int raise);
  // The fields, files, work rows and recipients of a report or draft
  // record (the lists emptied first; DID untouched; Upload stays null).
  virtual void LoadReportData(CQObject* record, CQReportData& data);
  // A work row with its members (the member list emptied first).
  virtual void LoadWorkData(CQObject* row, CQReportWorkData& item);
  // LoadWorkData, then the row's "RID", "UID" and, when stored, "Date".
  virtual void LoadWorkDataWithDate(CQObject* row,
                                    CQReportProjectWorkData& item);

  // ---- Per-user state (report_logic_personal.cc) ----
  // A user id of 0 stands for the logged-in user. The personal record
  // "Report" (471) holds "UpdateNo", the first change number its to-read
  // tables have not taken in, and the tables "UpdateReportIDs" (472, RID ->
  // change number), "ToRead" (476, change number -> RID; the inverse of
  // the former, both change together), "ReadIDs" (475, RID -> the report's
  // UpdateNo when last read) and "DefaultRecipientIDs" (473).

  // The personal record, made when missing; null when nobody is meant.
  virtual CQObject* GetReportPersonal(DWORD uid);
  // Its tables, made when missing and writable.
  virtual CQObject* GetUpdateReportIDsOf(CQObject* personal);
  virtual CQObject* GetToReadOf(CQObject* personal);
  virtual CQObject* GetReadIDsOf(CQObject* personal);
  virtual CQObject* GetUpdateReportIDs(DWORD uid);
  virtual CQObject* GetToRead(DWORD uid);
  virtual CQObject* GetReadIDs(DWORD uid);
  // Takes into the to-read tables the reports deleted and changed since
  // the personal "UpdateNo" (all of them before the first refresh): a
  // deleted report leaves them, a changed one stands under its newest
  // number only. The personal "UpdateNo" becomes the store's counter + 1.
  // Reads the store without writing it. 401 when a table cannot be had.
  virtual void RefreshToRead(DWORD uid);
  // RefreshToRead, then the number of reports still to be read.
  virtual int GetToReadCount();
  // RefreshToRead; the report leaves the to-read tables and its current
  // UpdateNo is kept in "ReadIDs".
  virtual void MarkRead(DWORD rid);
  // Unread: never read; or, without `first_read_only`, changed since the
  // last read (a report gone since counts as read).
  virtual int IsUnread(DWORD rid, int first_read_only);
  // "DefaultRecipientIDs", made only with `create`.
  virtual CQObject* GetDefaultRecipientIDs(int create, DWORD uid);
  // The stored recipients that are still users, in order: 1; 0 when none
  // are stored. `out` is emptied first.
  virtual int GetDefaultRecipients(CQDWordArray& out, DWORD uid);
  // The UIDs of the items become the defaults.
  virtual void SetDefaultRecipients(
      const CQPtrList<CQReportRecipientData>& list, DWORD uid);

  // ---- Writing reports (report_logic_write.cc) ----
  // The acting user is the logged-in user; "the run's time" is the run's
  // fixed time stamp. Every change of a report (writing, modifying,
  // commenting, deleting) takes the next change number; the report
  // stands under its newest number in the "UpdateIndex" of its author and
  // of every recipient, from which the to-read tables are fed. An error
  // leaves the run to fail: nothing of it is committed and no queued file
  // operation runs.

  // Writes `data` as a new report of the logged-in user (kErrLogin (303)
  // without one) and answers its RID, also set in `data`: the date must
  // be valid (kErrBadValue (405)), the author must have no report on it
  // yet (kErrReportExists (1301)), Content at most 4096 bytes
  // (kErrTextTooLong (406)). The stamps, UpdateNo and last change are the
  // data's when its CUID, UpdateNo, UpdateUID are set (CUID is always the
  // author's), else the run's. The recipients become the author's
  // defaults. When `data.DID` names one of the author's drafts, the files
  // of `deleted_files` leave it, its other files move into the report
  // (records and content) and the draft is deleted; the author's draft of
  // the report's date is deleted in any case. The uploads are added last.
  virtual DWORD WriteReport(CQReportData& data,
                            const CQDWordArray& deleted_files);
  // Changes the report `data.RID` (kErrRecordMissing (403) when missing)
  // as one who may modify it (kErrLogin (303) without a logged-in user,
  // kErrReportModifyRefused (1303)): its date (moved in the date maps;
  // kErrReportExists (1301) when the author has a report there), the
  // recipients the data adds (stored ones are never removed; their ids go
  // to `added`), work rows, Content, the files of `deleted_files` removed
  // and the uploads added. A new change number; LastOperation 2.
  virtual void ModifyReport(CQReportData& data,
                            const CQDWordArray& deleted_files,
                            CQDWordArray& added);
  // Deletes the report (403 when missing) with its files, as its author
  // or the administrator (kErrReportDeleteRefused (1304)); its RID goes to
  // "Deleted" under a new change number.
  virtual void DeleteReport(DWORD rid);
  // Sets (or with an empty text clears) the logged-in user's comment as a
  // recipient of the report (403 when missing; kErrReportCommentRefused
  // (1305) for anyone else); a new change number, LastOperation 4 or 5.
  virtual void SetComment(DWORD rid, const char* text);
  // "Date" and "Content" (406 over 4096 bytes).
  virtual void WriteReportFields(CQObject* record, const CQReportData& data);
  // Files the report in the user's date map: 1301 when the date is
  // taken, kErrDBAttach (103) when the map refuses it, 401 without the map.
  virtual void AddToUserReports(DWORD uid, const CQValue& date,
                                CQObject* report);
  // Moves it there from `old_date` (1301, 103, 401 as above).
  virtual void MoveInUserReports(DWORD uid, const CQValue& old_date,
                                 const CQValue& new_date, CQObject* report);
  // Adds the data's recipients that the record does not hold yet, with
  // their names (the data's User texts are not used); with a non-zero
  // `update_no` each new one is entered in its "UpdateIndex", and with
  // `added` its id is appended there.
  virtual void WriteRecipients(CQObject* record, const CQReportData& data,
                               DWORD update_no, CQDWordArray* added);
  // Enters the report under the number in the user's "UpdateIndex"
  // (nothing when it stands there already; 103 when refused, 401 without
  // the index).
  virtual void AddToUpdateIndex(DWORD uid, const CQValue& number,
                                CQObject* report);
  // Moves the report to a new change number in the "UpdateIndex" of its
  // author and its recipients (an index without its entry is passed
  // over) and answers the number; 401 without a stored "UpdateNo".
  virtual DWORD RestampUpdateNo(CQObject* report);

  // ---- Work rows, project index, attachments (report_logic_works.cc) ----
  // Attachment files lie in the data file directory, named by the
  // decimal id of their file record: in the folder "report" for reports,
  // in the author's personal folder "user/<uid>" (`personal` set) for
  // drafts; the browser's file name is only stored as "Name". They are
  // saved, moved and deleted through the system's queue.

  // Writes the data's work rows into the record's "Works": stored rows
  // the data no longer names are deleted with their members; each row's
  // times must be valid (an end needs a start not after it; 405), its
  // Content at most 4096 bytes (406); member times valid or wholly unset
  // (405). Report mode keeps the project work index; draft mode (`draft`)
  // writes the project fields only. New rows and members get their ids
  // set in the data.
  virtual void WriteWorks(CQObject* record, CQReportData& data, int draft);
  // Files the row under the date in the project's "Works" (nothing for
  // PID 0; 103 when refused) and writes its project fields.
  virtual void AddToProjectWorks(CQObject* row, const CQDate& date, DWORD pid,
                                 const char* project);
  // Takes the row out of its project's "Works" (401 without "Date" or the
  // index) and clears its project; its "Date" stays.
  virtual void RemoveFromProjectWorks(CQObject* row);
  // "Date", "PID" and "Project" (a PID of 0 and an empty text are removed).
  virtual void WriteWorkProject(CQObject* row, const CQDate& date, DWORD pid,
                                const char* project);
  virtual void ClearWorkProject(CQObject* row);
  // AddFile for every file of the data.
  virtual void AddFiles(CQObject* record, CQReportData& data, int personal);
  // A new file record at the end of "Files" (its id into `file.FID`) and
  // the upload queued to be saved; kErrFileOperations (2) without an upload.
  virtual void AddFile(CQObject* record, CQReportFileData& file, int personal);
  // Deletes the files of those ids (401 for one the record does not hold).
  virtual void RemoveFiles(CQObject* record, const CQDWordArray& ids,
                           int personal);
  // Deletes every file of the record.
  virtual void DeleteFiles(CQObject* record, int personal);
  // "Name", "MIME", "Size".
  virtual void WriteFileFields(CQObject* file, const CQReportFileData& data);
  // The member editor: changes the member `data.MID` of the row `data.WID`
  // of the report `data.RID` (each looked up inside the one before; 403
  // when missing) as one who may modify the report (303, 1303). A member
  // moved to another project while others stay in the row is split off
  // into a new row of that project. The report's modification stamp is
  // set; its change number stays.
  virtual void ModifyWorkMember(CQReportExportData& data);
  // Removes that member (found as above) from its row.
  virtual void DeleteWorkMember(DWORD rid, DWORD wid, DWORD mid);
  // The folder of the attachment files: "report", or the logged-in
  // user's personal folder.
  virtual void GetFileFolder(int personal, CQString& out);

  // ---- Drafts (report_logic_draft.cc) ----
  // The logged-in user's unfinished reports: "Drafts" (480, unique map
  // Date -> draft) under the personal "Report"; a draft is a plain record
  // (2) with a report's fields and links but no change number, stamps or
  // project index. Its files lie in the personal folder.

  // "Drafts", made only when writable; null when nobody is logged in.
  virtual CQObject* GetDrafts(int writable);
  virtual CQObject* FindDraft(const CQDate& date, int writable);
  // The draft of that id when it is one of the logged-in user's drafts
  // (filed in "Drafts"); any other object of the personal database, or of
  // another user's, is no draft: null.
  virtual CQObject* FindDraftById(DWORD id, int writable);
  virtual int HasDraft(const CQDate& date);
  // The draft of `data.Date` into the data (RID 0, DID its id): 1; 0 when
  // there is none.
  virtual int ReadDraft(CQReportData& data);
  // Saves the data as the logged-in user's draft of its date (303 without
  // one; 405 bad date; 1301 when a report stands on that date): the draft
  // `data.DID` (when it is one of the user's) is rewritten and moved to
  // the date, replacing a draft there; otherwise a new one replaces it.
  // Recipients are written anew, the files of `deleted_files` removed and
  // the uploads added. DID is not changed.
  virtual void SaveDraft(CQReportData& data, const CQDWordArray& deleted_files);
  // Deletes the draft of that date with its files; nothing when none.
  virtual void DeleteDraft(const CQDate& date);

  // ---- Notice mails (report_logic_notice.cc) ----
  // One message per call to the users concerned who want that kind of
  // notice (their report mail settings), never to the acting user. It is
  // sent within the run through the logic base's SendMail, which first
  // commits and closes every open database and runs the queued file
  // operations: call it after the report's changes are done.

  // Composes and sends: 0 when sent or when there was nothing to send,
  // else the failure's code (kErrNoSender (1013) the acting user has no
  // address, kErrSendMail (1016), kErrNoSmtpSettings (1017), ...). A
  // failure never raises, so the stored change is committed all the same.
  virtual int NotifyReport(int kind, CQReportData& data,
                           const CQDWordArray* ids);
  // Fills From, To, Subject and Text: 1; 0 when there is nothing to send
  // (mail off, nobody to tell, no body). 1013 when the acting user has no
  // address.
  virtual int ComposeNotice(int kind, CQReportData& data,
                            const CQDWordArray* ids, CQMailComposer& composer);
  // The addresses of the users asked: the report's author for a comment;
  // else `ids` when given, or the report's recipients.
  virtual void CollectNoticeRecipients(int kind, CQReportData& data,
                                       const CQDWordArray* ids, CQString& out);
  // The addresses of those of `ids` who want the kind, joined by ",".
  virtual void AddNoticeAddresses(int kind, const CQDWordArray& ids,
                                  CQString& out);
  // A user's address by MailTo: 0 e-mail, 1 mobile, 2 both.
  virtual void AddUserAddresses(DWORD uid, int mail_to, CQString& out);
  virtual void GetNoticeSubject(int kind, const char* date_text, CQString& out);
  // The body: what happened, the work rows, the content and the files (a
  // comment for kind 4), then the link to the report.
  virtual void GetNoticeBody(int kind, const char* date_text,
                             CQReportData& data, CQString& out);
  // SendMail: 0, or the code of its failure (never raises).
  virtual int SendNotice(CQMailComposer& composer);

  // ---- Searches and lists (report_logic_search.cc) ----
  // The lists show only reports the logged-in user may read (CheckReadRight
  // without raising; nobody logged in reads none); a report an index still
  // names but that is gone or unreadable is passed over, so a page can hold
  // fewer entries than asked. Output lists and arrays are emptied first. A
  // map or table that cannot give a page raises kErrRecordUnavailable (401).

  // Whether the keyword occurs (on a Shift_JIS character boundary; with
  // `normalize` in the NormalizeSearchText form, the keyword being in that
  // form already) in the report's Content, a work row's Subject, Content or
  // Project, a member's Form, Type or Benefit, a recipient's Comment or a
  // file's Name. An empty keyword matches; a report failing
  // HasProjectWork(pid) never does. Names of people are not searched.
  virtual int MatchReportWords(CQObject* report, const char* keyword,
                               int normalize, DWORD pid);
  // 1 when `pid` is 0 or one of the report's work rows has it.
  virtual int HasProjectWork(CQObject* report, DWORD pid);
  // A report search (CQReportSearch) with the results and paging of the
  // base's scan of its map, but looking only at the candidates of the
  // keyword index when it can narrow the search (report_word_search.cc);
  // any other search, or one the index cannot narrow, is the base's.
  void RunSearch(CQAppSearch* search) override;
  // The user's reports newest first, at most `max_count`, starting at
  // (or, `backward`, ending at) the anchor date, none dated before `lower`
  // (unset dates: no anchor, no bound); `prev` and `next` get the dates
  // just outside the page (unset when none). 0 when the user has no map.
  virtual int ListUserReports(DWORD uid, int max_count, const CQDate& anchor,
                              const CQDate& lower, int backward,
                              CQPtrList<CQReportData>& out, CQDate& prev,
                              CQDate& next);
  // The reports of the user's "UpdateIndex", newest change first, paged at
  // the anchor report (0: the first page); `prev` and `next` get the
  // report ids just outside the page (0 when none).
  virtual void ListUpdatedReports(DWORD uid, int max_count, DWORD anchor,
                                  int backward, CQPtrList<CQReportData>& out,
                                  DWORD& prev, DWORD& next);
  // The reports of the user's to-read table (0: the logged-in user) by
  // change number, descending with the flag, paged at the anchor number
  // (0: the first page); `prev` and `next` get the numbers just outside
  // the page (0 when none).
  virtual void ListToReadReports(DWORD uid, int max_count, DWORD anchor,
                                 int backward, int descending,
                                 CQPtrList<CQReportData>& out, DWORD& prev,
                                 DWORD& next);
  // The work rows booked on the project by report date, paged at the
  // anchor row (0: the first page); `prev` and `next` get the row ids
  // just outside the page. 0 when the project has no rows map.
  virtual int ListProjectWorks(DWORD pid, int max_count, DWORD anchor,
                               int backward, int descending,
                               CQPtrList<CQReportProjectWorkData>& out,
                               DWORD& prev, DWORD& next);
  // The row's Content: 1; 0 when the row is missing or its report may not
  // be read.
  virtual int GetWorkContent(DWORD wid, CQString& out, int writable);
  // The recipients' UIDs in order: 1; 0 when the report is missing.
  virtual int GetRecipientIDs(DWORD rid, CQDWordArray& out, int writable);

  // ---- Work-hour totals (report_logic_total.cc) ----
  // The logged-in user's totals live under the personal "Report" as
  // "Total" (477): "StartDate", "EndDate", the flags "Project" and "User",
  // "PIDs" and "UIDs" (3, the chosen ids), "Results" (478, PID -> plain
  // record with "PID", "Project", "Time" and "Users" (95, UID -> time))
  // and "ResultIndex" (479, total minutes -> result record). Project times
  // may pass 24 hours. 401 when a record or list that must exist cannot be
  // had, 103 when the index refuses an entry.

  // Stores the conditions and counts anew, over the reports `viewer` may
  // read (MayRead) dated from StartDate to EndDate (unset: open), the time
  // of every member (of the chosen users with the User flag) of every work
  // row with a project (a chosen one with the Project flag); rows without
  // project and members without time count nowhere. A project's name is
  // the Project text of its first counted row. The counting reads the
  // store's total index (apps/report/report_total_index.h) when it has
  // one, else the reports themselves; both count alike.
  virtual void TotalWorks(CQReportTotalData& data, DWORD viewer);
  // The conditions of the record into `data` (project lines with PID only).
  virtual void LoadTotalCondition(CQObject* total, CQReportTotalData& data);
  virtual void GetTotalCondition(CQReportTotalData& data);
  // The result lines into data.Projects: with the Project flag every chosen
  // project (0:00 and no users when nothing was counted) and 0; else 20
  // lines from position `first`, the longest total first (equal totals:
  // the later result record first), and 1 when more lines follow. Users
  // are listed longest first, equal times by UID.
  virtual int ListTotalResults(CQReportTotalData& data, int first);
  // "Total", made only with `create`.
  virtual CQObject* GetTotal(int create);
  // The children of "Total" and of a result record, made when missing.
  virtual CQObject* GetTotalPIDs(CQObject* total);
  virtual CQObject* GetTotalUIDs(CQObject* total);
  virtual CQObject* GetTotalResults(CQObject* total);
  virtual CQObject* GetTotalResultUsers(CQObject* result);
  virtual CQObject* GetTotalResultIndex(CQObject* total);
  virtual void SetTotalCondition(CQObject* total,
                                 const CQReportTotalData& data);
  // The result's users into the line, longest time first.
  virtual void LoadTotalUsers(CQObject* result, CQReportTotalProjectData& line);

  // ---- CSV export and text dump (report_logic_export.cc) ----
  // The export walks the store's reports by date from StartDate to EndDate
  // (unset: open), taking only those `viewer` may read (the console passes
  // kViewerAll, a web request GetRequestViewer), and makes one row per
  // member of each work row (only the chosen users' with the User flag;
  // with Mode "s" a row without members counts as one of its author,
  // without time). A CSV line: every field quoted, quotes doubled, CR LF
  // inside a field written as LF, fields joined by ",", CR LF at the end:
  // date YYYYMMDD, Subject, User, project code, Project, Type, Form, Time,
  // Benefit, then StartTime and EndTime with "CSVTime" and the row's
  // Content (on its first line only) with "CSVContent"; times as H:MM,
  // empty unless IsValidWorkTime. Without a file the lines go to the
  // run's output, each at once; into a file they are written in pieces
  // (the lines before an error that stops the walk still written), and
  // ExportReportsToFile and DumpReportsToFile sync the finished file to the
  // disk once before closing it. Saved conditions are plain records of
  // "ExportArgs"; one saved ten days ago or earlier goes when a new one is
  // saved.

  // Calls `visit` with each report of the store's date map that `viewer`
  // may read, in date order, from the entry (start, start_rid) on (an
  // unset start: the first), up to the last report dated `end` (unset:
  // to the last) or until `visit` answers 0; each report's in-memory
  // image (with its rows, members, recipients and files) is dropped after
  // its visit. Nothing without the map.
  void WalkReports(const CQDate& start, DWORD start_rid, const CQDate& end,
                   DWORD viewer, const std::function<int(CQObject*)>& visit);
  virtual void ExportReportsToFile(const char* path, const CQDate& from,
                                   const CQDate& to, DWORD uid);
  virtual void WriteWorksCSV(const CQReportExportArgData& cond, DWORD viewer,
                             CQStdioFile* file);
  // Rows from position `first` (counted from the start of the range), at
  // most `max_count`; 1 when more rows follow.
  virtual int ListExportData(const CQReportExportArgData& cond, DWORD viewer,
                             int max_count, int first,
                             CQPtrList<CQReportExportData>& out);
  // The same from `position` (unset: the first row), without counting
  // the rows before it, so that paging through the preview costs one page
  // a step: when more rows follow (1) `position` names the first of them,
  // else it is unset again.
  virtual int ListExportPage(const CQReportExportArgData& cond, DWORD viewer,
                             int max_count, CQReportExportPosition& position,
                             CQPtrList<CQReportExportData>& out);
  // The row of that member of that work row of that report (403 when one
  // of them is missing; kErrReportReadRefused (1302) when `viewer` may not
  // read the report).
  virtual void GetExportData(DWORD rid, DWORD wid, DWORD mid, DWORD viewer,
                             CQReportExportData& out);
  virtual void FillExportData(const CQReportData& report,
                              const CQReportWorkData& work,
                              const CQReportWorkMemberData& member,
                              const char* code, CQReportExportData& out);
  // The saved condition of data.AID (403 when there is none).
  virtual void GetExportArgData(CQReportExportArgData& data, int writable);
  // Saves the condition (a new one for AID 0, its id then in data.AID;
  // 403 for an AID that names none).
  virtual void SetExportArgData(CQReportExportArgData& data);
  // The text of every report of the range (of the user's own reports when
  // `uid` is set) into the file at `path`, or to the run's output.
  virtual void DumpReportsToFile(const char* path, const CQDate& from,
                                 const CQDate& to, DWORD uid);
  // One text block per report whose author passes the User filter.
  virtual void WriteReportText(const CQReportExportArgData& cond, DWORD viewer,
                               CQStdioFile* file);
  // Closes the report database and drops it from the manager.
  virtual void CloseReportDatabase();

  // ---- Repair commands (report_logic_repair.cc) ----
  // Console commands; lines go to the file, or without one to the run's
  // output. The walks over every object id commit (when anything changed)
  // and close all databases after every 200th id.

  // The id, count and node dump of the store's date map: 1; 0 without
  // "Reports" or "Users".
  virtual int DebugReports(CQStdioFile* file);
  // Rebuilds the user's "Reports" (the first report met keeps a date held
  // twice; the other is named in a line) and "UpdateIndex" (the user's
  // reports and those the user receives). 401 without a map, 103 when
  // the index refuses an entry.
  virtual void FixReportRelation(DWORD uid);
  // Writes the user's reports again from the backup copy of the report
  // database ("back/report"): each gets a new id and change number, keeps
  // its stamps, comments and read marks, and its attachments when their
  // files are still in the file directory. A report whose date the user's
  // live store holds, and an attachment without its file, are not
  // restored; a line names each.
  virtual void ResumeReport(DWORD uid);
  // Enters every report (object ids 1 to the last) missing from the
  // store's date map, its author's date map (a date held by another
  // report stays) and the "UpdateIndex" of its author and recipients
  // (a number held by another report stays), and with `fix_projects` its
  // rows missing from their project maps; a line for each entry. A store
  // without a complete keyword index gets it filled from the reports and
  // marked complete once the walk is through. 0 without "Reports".
  virtual int FixReportMap(CQStdioFile* file, int fix_projects);
  // Empties "Users", "Projects", "Reports" (the reports stay) and the
  // keyword index, then FixReportMap with the projects. Progress lines only
  // without a file.
  virtual int ResetReportMap(CQStdioFile* file);
  // A line for each report missing from its author's date map; changes
  // nothing. 0 without "Reports" or "Users"; 401 for an author without map.
  virtual int CheckReportRelation(CQStdioFile* file);
  // FixProjectMap for every report (object ids 1 to the last): 1.
  virtual int FixReportProject(CQStdioFile* file);
  // Enters the report's rows missing from their project maps under
  // `date`: 1 when it added any.
  virtual int FixProjectMap(CQObject* report, const CQDate& date,
                            CQStdioFile* file);

  // ---- Answers to the other logics (report_logic.cc) ----

  // Whether the report project of `pid` has at least one work row; with
  // `unload` its map of rows is dropped from memory afterwards.
  int HasProjectWorks(DWORD pid, int writable, int unload) override;
  // The logged-in user's stored report search: "Search" (474) under the
  // personal "Report" (471), both made when writable; null when they are
  // missing and not made.
  CQObject* GetSearchRecord(int writable) override;

  // ---- Names and lookups (report_logic.cc) ----
  // "writable" opens the database for writing and lets missing links be
  // made; a lookup that finds nothing answers null.

  virtual const char* GetReportFolder();        // "report"
  virtual const char* GetReportDatabaseName();  // "report"
  virtual CQObject* GetReportConfig(int writable);
  // Config's arrays and rest list; null without Config.
  virtual CQObject* GetFormsList(int writable);
  virtual CQObject* GetTypesList(int writable);
  virtual CQObject* GetBenefitsList(int writable);
  virtual CQObject* GetRestsList(int writable);
  virtual CQObject* GetReports(int writable);
  virtual CQObject* GetDeletedReports(int writable);
  // "Words", the keyword index (report_word_index.h); made only with
  // `create` on a writable store.
  virtual CQObject* GetWordIndex(int writable, int create);
  virtual CQObject* GetReportUsers(int writable);
  virtual CQObject* GetReportProjects(int writable);
  virtual CQObject* GetExportArgs(int writable);
  // The report user (project) of that id; with `create` a missing one is
  // made and entered (401 when the map refuses it).
  virtual CQObject* GetReportUser(DWORD uid, int create);
  virtual CQObject* GetReportProject(DWORD pid, int create);
  // A report user's "Reports" and "UpdateIndex", made when missing and the
  // database is writable.
  virtual CQObject* GetUserReports(CQObject* report_user);
  virtual CQObject* GetUserUpdateIndex(CQObject* report_user);
  virtual CQObject* GetUserReportsById(DWORD uid, int create);
  virtual CQObject* GetUserUpdateIndexById(DWORD uid, int create);
  // A report project's "Works".
  virtual CQObject* GetProjectWorks(CQObject* report_project);
  virtual CQObject* GetProjectWorksById(DWORD pid, int create);
  // The user's report of that date.
  virtual CQObject* FindUserReportByDate(DWORD uid, const CQDate& date,
                                         int writable);
  // The report, work row or file record of that id.
  virtual CQObject* FindReportById(DWORD rid, int writable);
  virtual CQObject* FindWorkById(DWORD wid, int writable);
  virtual CQObject* FindFileById(DWORD fid, int writable);
  // A report's or draft's "Files", made only with `create`.
  virtual CQObject* GetFiles(CQObject* record, int create);
  virtual CQObject* FindFile(CQObject* record, DWORD fid);
  // "Recipients", "Works", "Members" of a record, made when missing and
  // the database is writable.
  virtual CQObject* GetRecipients(CQObject* record);
  virtual CQObject* GetWorks(CQObject* record);
  virtual CQObject* GetMembers(CQObject* work);
  virtual CQObject* FindRecipient(CQObject* report, DWORD uid);
  // The first record of an id list whose "UID" is `uid`.
  virtual CQObject* FindRecipientInList(CQObject* list, DWORD uid);
  virtual CQObject* FindMemberInList(CQObject* list, DWORD uid);
  virtual CQObject* FindWork(CQObject* report, DWORD wid);
  virtual CQObject* FindMember(CQObject* work, DWORD uid);

 protected:
  // A root link of the report database (401 when the file is missing).
  CQObject* GetRootLink(const char* link, int writable, int type_id);
  // The root of the report database; 401 when the file is missing.
  CQObject* OpenReportDatabase(int writable);
  // The stored object of that id when it is a T.
  template <typename T>
  CQObject* FindRecordById(DWORD id, int writable);
  // A Config array, made when writable; 401 when it cannot be had.
  CQObject* RequireConfigList(const char* link);
  // Replaces a Config array with the non-empty strings (406 over `limit`).
  int ReplaceChoices(const char* link, const CQStringList& list, int limit,
                     int max_count);
  // "Config" for writing; 401 when it cannot be had.
  CQObject* RequireConfig();
  // Reading and writing single fields of "Config".
  const char* GetConfigText(const char* name);
  void SetConfigText(const char* name, const char* text);
  int GetConfigFlag(const char* name);
  void SetConfigFlag(const char* name, int flag);
  DWORD GetConfigDWord(const char* name, DWORD def);

  // A report's or draft's date: month 1-12 and a day of that month (any
  // year); kErrBadValue (405) otherwise.
  void CheckReportDate(const CQDate& date);
  // Moves the draft's file records and their files into the report.
  void MoveDraftFiles(CQObject* draft, CQObject* report);
  // "UpdateUID", "UpdateDT", "LastOperation".
  void SetLastChange(CQObject* report, DWORD uid, const CQDateTime& when,
                     int operation);
  // Steps of WriteWorks: a found row's project fields (and index entry),
  // its times, its members and one member's fields.
  void UpdateWorkProject(CQObject* row, const CQDate& date,
                         const CQReportWorkData& item, int draft);
  void WriteWorkTimes(CQObject* row, const CQReportWorkData& item);
  void WriteMembers(CQObject* row, CQReportWorkData& item);
  void WriteMemberFields(CQObject* member, const CQReportWorkMemberData& line);
  // A time field, removed when the time's hour is unset.
  void StoreWorkTime(CQObject* row, const char* name, const CQTime& time);
  // The member editor's member: the report (403), the right to modify it
  // (303, 1303), the row inside it and the member inside the row (403).
  CQObject* FindEditableMember(DWORD rid, DWORD wid, DWORD mid,
                               CQObject*& report, CQObject*& row);
  // The member editor's split: a new row of the report for the member's
  // new project (times copied, or the data's with "CSVTime"), the member
  // moved into it; answers the member.
  CQObject* SplitOffMember(CQObject* report, CQObject* row, CQObject* member,
                           const CQReportExportData& data);
  // Pieces of a notice body: the line of a written or changed report with
  // its blocks; one work row with its members (whose names are shown when
  // they are not the author), then `closing` (the notices and the text
  // dump close a row differently); the line and block of a comment.
  void AppendChangeNotice(int kind, const char* date_text, CQReportData& data,
                          CQString& out);
  void AppendWorkRow(const CQReportWorkData& row, DWORD author,
                     const char* closing, CQString& out);
  void AppendCommentNotice(const char* date_text, CQReportData& data,
                           CQString& out);
  // "\r\n<address of the program>?_d=report&_f=view&rid=<rid>\r\n": the
  // program as installed (GetProgramName) in the running script's
  // directory; empty outside a request (no server name).
  void GetNoticeLink(DWORD rid, CQString& out);
  // Writes the text to the file (then flushed), or without one to the
  // run's output (then flushed).
  void WriteOutput(CQStdioFile* file, const char* text);
  // The folder of the report database below the database directory.
  void SetReportFolder(const char* folder) { folder_ = folder; }
  // ResumeReport's steps: one report of the backup written again as a
  // new report of the logged-in user (its recipients' comments and read
  // marks kept; the last recipient stays logged in), and its attachments
  // whose files are still there copied under the new file records.
  void RestoreReport(CQReportData& data);
  void RestoreFiles(CQObject* report, DWORD old_rid, const CQDate& date,
                    const CQPtrList<CQReportFileData>& files);

 private:
  CQString folder_;
};

#endif  // TOVI_APPS_REPORT_REPORT_LOGIC_H_
