// CQToviLogicBase: the common base of the product's application logics
// (site settings, project, report, schedule and memo logic).
//
// On top of the database vocabulary of CQLogicBase it gives each of them
// the same access to the rest of the system:
//   - the logged-in user and the users and groups, through the user logic
//     (CQUserLogic, the logic of the application "User");
//   - change stamps on records;
//   - stored searches with cached result pages in the logged-in user's
//     personal database (tovi_logic_search.cc);
//   - the logic objects of the other applications, and the cross-application
//     operations that the logic owning the data answers;
//   - mail through the SMTP client (tovi_logic_mail.cc).
// The user logic itself does not derive from it.
//
// Other applications. The logic of an application is found with the system's
// FindApplication by its name ("User", "Report", "Project", "Schedule", "Memo",
// "System"; ASCII case ignored) and that application's GetLogic.
// kErrNoObject (7) when the application is missing, is not an application base,
// or its logic is not of the kind asked (a CQToviLogicBase; for GetUserLogic a
// CQUserLogic, for GetToviUserLogic a CQToviUserLogic).
//
// Cross-application operations. Each base implementation calls the
// operation of the same name on the logic that owns the data, which
// overrides it with the real work, so any logic can call any of them:
//   site settings logic ("System"): GetCustomNo, GetProductName,
//     GetProjectName, GetProjectItemName, GetAnniversaryName, IsHoliday,
//     PreviousWorkingDay, IsMailSendable, GetSMTPServer;
//   project logic ("Project"): GetProjectData, GetProjectCount,
//     GetProjectShortName, GetProjectCode, CloseProjectDatabase;
//   report logic ("Report"): HasProjectWorks;
//   schedule logic ("Schedule"): GetScheduleData, GetDateSchedules,
//     GetDaySchedules;
//   product user logic (GetToviUserLogic): GetTopPageUsers,
//     GetScheduleAccessGroups, CanAccessSchedule, FilterScheduleUsers.
// When the owning logic does not override an operation, the base would call
// itself without end; a base implementation that finds the owner to be this
// very object raises kErrNoObject (7) instead.
//
// The product user logic (CQToviUserLogic) is not a CQToviLogicBase: its four
// operations are its own, and the base calls them directly. With the plain user
// logic (CQUserLogic) of "User" they raise kErrNoObject (7).
//
// The stored search of the logged-in user lives in the personal database
// user/<uid>.dbf: the search record (root link "Search", type 181 here;
// derived logics keep their own, see GetSearchRecord) with "SNo" (DWORD:
// serial of the stored criteria), "Text" and "Item" (text), "Operator",
// "OR" and "Rev" (long), the derived search's own criteria, and the link
// "Results" (182): an owning list of result pages (183) in the order they
// were stored, each with "Page" (long), "PrevID" and "NextID" (DWORD) and
// the link "IDs" (184): the ids shown on that page in page order.
//
// Change stamps: "CUID" (DWORD, creating user), "CDT" (date-time of the
// creation), "MUID" (DWORD, last modifying user), "MDT" (date-time of the
// last modification), on any record.
//
// Errors: kErrNoObject (7) no system, no application or logic of a given name,
// an operation that its owner does not answer, no search record where one is
// needed, a search record without "Results", a result page whose "IDs" cannot
// be made; kErrLogin (303) RequireLoginUserID without a logged-in user;
// kErrPopBeforeSmtp (1015) the POP-before-SMTP login failed;
// kErrSendMail (1016) a message could not be sent (the text:
// kMailServerResponsePrefix and the server's reply); kErrNoSmtpSettings (1017)
// no usable SMTP settings; kErrFileOperations (2) the queued file operations
// failed before a mail session. Errors of the user logic, the other logics, the
// database and the mail layer pass through.
#ifndef TOVI_COMMON_TOVI_LOGIC_BASE_H_
#define TOVI_COMMON_TOVI_LOGIC_BASE_H_

#include "apps/user/user_data.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"
#include "common/app_logic_base.h"

class CQAppSearch;
class CQDate;
class CQDateTime;
class CQMailComposer;
class CQObject;
class CQProjectData;
class CQScheduleData;
class CQSMTPConnection;
class CQSMTPServerInfo;
class CQSystem;
class CQToviUserLogic;
class CQUserLogic;

class CQToviLogicBase : public CQAppLogicBase {
 public:
  // Keeps `system` as the system and the application system; kErrNoObject (7)
  // for a null system.
  explicit CQToviLogicBase(CQSystem* system);
  ~CQToviLogicBase() override;

  // ---- The logged-in user and the users (tovi_logic_base.cc) ----

  // The logic of "User" as a CQUserLogic; kErrNoObject (7) when there is none.
  virtual CQUserLogic* GetUserLogic();
  // The logged-in user's id; kErrLogin (303) when nobody is logged in.
  virtual DWORD RequireLoginUserID();
  // Each of these is the user logic's operation of the same name.
  virtual DWORD GetLoginUserID();
  virtual int GetLoginUserData(int writable, CQUserData& out);
  virtual const char* GetLoginUserName(int writable);
  // GetUserEMail of the logged-in user; null when nobody is logged in.
  virtual const char* GetLoginUserEMail(int writable);
  virtual int GetLoginUserGroupID(int writable);
  // Whether the administrator test of the gate passed in this run: the
  // system has a value for "_IsAdmin" that is not merely a request
  // argument of that name.
  virtual int IsAdmin();
  virtual void GetUserIDs(CQDWordArray& out, int writable);
  virtual int UserExists(DWORD uid, int writable);
  virtual int GetUserData(DWORD uid, int writable, CQUserData& out);
  virtual void GetUserGroupIDs(DWORD uid, CQDWordArray& out, int writable);
  virtual const char* GetUserName(DWORD uid, int writable);
  virtual const char* GetAnyUserName(DWORD uid, int writable);
  virtual const char* GetUserEMail(DWORD uid, int writable);
  virtual const char* GetUserMobileAddress(DWORD uid, int writable);
  virtual void GetGroupIDs(CQDWordArray& out, int writable);
  virtual int GroupExists(DWORD gid, int writable);
  virtual int GetGroupData(DWORD gid, int writable, CQGroupData& out);
  virtual void GetGroupMemberIDs(DWORD gid, CQDWordArray& out, int writable);
  virtual int IsGroupMember(DWORD gid, DWORD uid, int writable);
  virtual int IsMemberOfAnyGroup(const CQDWordArray& gids, DWORD uid,
                                 int writable);
  virtual CQObject* OpenUserDatabase(DWORD uid, int writable);
  virtual CQObject* OpenLoginUserDatabase(int writable);
  // The child `link` of the root of the user's personal database, made
  // with `type_id` when missing and `writable` is set; null when the
  // database does not open.
  virtual CQObject* GetUserPersonalRecord(DWORD uid, const char* link,
                                          int writable, int type_id);
  // The same for the logged-in user; null when nobody is logged in.
  virtual CQObject* GetLoginUserPersonalRecord(const char* link, int writable,
                                               int type_id);
  virtual DWORD GetSuperiorID(DWORD uid, int writable);
  // Inserts the user's chain of superiors, top-most first, in front of
  // what `out` holds.
  virtual void GetSuperiorIDs(DWORD uid, CQDWordArray& out, int writable);
  // Whether `other` is in the user's chain of superiors (any level).
  virtual int IsSuperior(DWORD uid, DWORD other, int writable);
  virtual void GetStaffIDs(DWORD uid, CQDWordArray& out, int writable,
                           int recursive);
  virtual int HasStaffs(DWORD uid, int writable);
  virtual void GetRelativeUserIDs(CQDWordArray& out, int writable);
  virtual int IsStaff(DWORD uid, DWORD other, int writable, int recursive);

  // ---- Change stamps (tovi_logic_base.cc) ----

  // "CUID" := `uid` (0: the logged-in user) and "CDT" := `when` (null: the
  // run's start time as a local date-time).
  virtual void SetCreateStamp(CQObject* record, DWORD uid,
                              const CQDateTime* when);
  // The same with "MUID" and "MDT".
  virtual void SetModifyStamp(CQObject* record, DWORD uid,
                              const CQDateTime* when);

  // ---- Stored searches (tovi_logic_search.cc) ----

  // Runs the page of `search` for the user `uid` (the logged-in user) and
  // keeps it: with the serial of the stored search and a page already
  // stored, the stored ids come back and the search does not run; with
  // that serial and a page not yet stored, the page runs with the stored
  // criteria and is stored; any other serial (0 included) starts a new
  // search under the next serial, with page number 0 and no stored pages.
  // The result of LoadSearch or SaveSearchPage (1). kErrNoObject (7) when there
  // is no search record.
  virtual int ExecuteSearch(CQAppSearch* search, DWORD uid);
  // The search record, only when `serial` is not 0, `uid` is the logged-in
  // user and the record's "SNo" equals `serial`; else null.
  virtual CQObject* FindSearchRecord(DWORD uid, DWORD serial, int writable);
  // The logged-in user's search record: the personal link "Search" (181).
  // Derived logics keep theirs elsewhere and override this.
  virtual CQObject* GetSearchRecord(int writable);
  // LoadSearchArguments, then the stored page of the search's page number
  // into the search (ids, previous and next id): 1, or 0 when that page is
  // not stored (the criteria stay loaded).
  virtual int LoadSearch(CQAppSearch* search, CQObject* record);
  // The stored criteria into the search: SetCondition ("Text", "Item",
  // "Operator", "OR"), the reverse flag "Rev", then LoadArguments.
  virtual void LoadSearchArguments(CQAppSearch* search, CQObject* record);
  // The first stored result page whose "Page" is `page`; null when none.
  virtual CQObject* FindSearchPage(CQObject* record, int page);
  // The record's "Results" (made when the database is writable).
  virtual CQObject* GetSearchResults(CQObject* record);
  // The page's "IDs" (made when the database is writable).
  virtual CQObject* GetSearchResultIDs(CQObject* page);
  // Page number 0; the criteria into the writable search record, whose
  // stored pages are deleted. The record, or null when there is none.
  virtual CQObject* SaveSearchArguments(CQAppSearch* search);
  // GetSearchRecord.
  virtual CQObject* GetWritableSearchRecord(int writable);
  // Runs the search without storing anything: the ids of its page in
  // order and the ids just before and after it (0 when none).
  virtual void RunSearch(CQAppSearch* search);
  // A new result page at the tail of "Results" with the search's ids, previous
  // and next id and page number; the record's "SNo" := the search's serial. 1.
  // kErrNoObject (7) without "Results", when the page cannot be appended to it,
  // or without "IDs".
  virtual int SaveSearchPage(CQAppSearch* search, CQObject* record);
  // The type id of a result page: 183.
  virtual int GetSearchResultTypeID();
  // Whether the search record of that serial holds that page.
  virtual int FindSearchResult(DWORD uid, DWORD serial, int page, int writable);
  // The stored criteria of the search's serial into the search: 1, or 0
  // when that serial is not the stored one.
  virtual int RestoreSearchArguments(CQAppSearch* search, DWORD uid);

  // ---- Other applications' logic (tovi_logic_base.cc) ----

  // The application system object; kErrNoObject (7) when there is none.
  virtual CQSystem* GetAppSystem();
  // The product user logic: the logic of "User" when it is a CQToviUserLogic;
  // kErrNoObject (7) otherwise.
  virtual CQToviUserLogic* GetToviUserLogic();
  virtual CQToviLogicBase* GetReportLogic();
  virtual CQToviLogicBase* GetProjectLogic();
  virtual CQToviLogicBase* GetScheduleLogic();
  virtual CQToviLogicBase* GetMemoLogic();
  virtual CQToviLogicBase* GetSystemLogic();

  // ---- Cross-application operations (tovi_logic_base.cc) ----

  // Product user logic: the logged-in user's top-page choice, its group id
  // (-1 when none is stored); the array gets the stored users for -2,
  // otherwise `myself` the "Myself" flag.
  virtual int GetTopPageUsers(CQDWordArray& out, int& myself);
  // Site settings logic: the customisation number, the product name and
  // the words for the register of projects and for one project.
  virtual int GetCustomNo();
  virtual const char* GetProductName();
  virtual const char* GetProjectName();
  virtual const char* GetProjectItemName();
  // Site settings logic: the file name of the main program as installed,
  // which the links of notice mails name ("tovi" unless set).
  virtual const char* GetProgramName();
  // Site settings logic: the name of the anniversary of the date, or null.
  virtual const char* GetAnniversaryName(const CQDate& date, int writable);
  // Site settings logic: whether the date is a holiday of the site.
  virtual int IsHoliday(const CQDate& date, int writable);
  // Site settings logic: moves the date back to the previous day that is
  // no holiday (at most 31 days); 1 when one was found.
  virtual int PreviousWorkingDay(CQDate& date, int writable);
  // Product user logic: the user's schedule access value (0 every
  // schedule) and its groups into `out`.
  virtual int GetScheduleAccessGroups(DWORD uid, CQDWordArray& out);
  // Product user logic: whether the viewer (0: the logged-in user) may see
  // the user's schedule.
  virtual int CanAccessSchedule(DWORD uid, DWORD viewer);
  // Product user logic: leaves in `ids` the users whose schedule the
  // logged-in user may see, in their order.
  virtual void FilterScheduleUsers(CQDWordArray& ids);
  // Project logic: `data` (its id set) filled from the stored project; 0
  // when there is no such project. With `unload` the record's in-memory
  // image is dropped afterwards.
  virtual int GetProjectData(CQProjectData& data, int writable, int unload);
  // Project logic: the number of all projects.
  virtual int GetProjectCount(int writable);
  // Project logic: the project's abbreviation, else its name, else its
  // code; null when the project does not exist.
  virtual const char* GetProjectShortName(DWORD pid, int writable);
  // Project logic: the project's code ("" when it has none); null when the
  // project does not exist.
  virtual const char* GetProjectCode(DWORD pid, int writable);
  // Report logic: whether reports have work rows on the project.
  virtual int HasProjectWorks(DWORD pid, int writable, int unload);
  // Project logic: releases the project database early.
  virtual void CloseProjectDatabase();
  // Schedule logic: `data` (its SID set) filled when the entry exists and
  // the logged-in user may see it; with `unload` the entry's in-memory
  // image is dropped afterwards.
  virtual int GetScheduleData(CQScheduleData& data, int writable, int unload);
  // Schedule logic: appends to `out` the member's all-day entries of the
  // date, or (GetDaySchedules) the timed entries of that day with their
  // overlap levels, as far as the viewer (0: the logged-in user) may see
  // them.
  virtual void GetDateSchedules(DWORD uid, const CQDate& date,
                                CQPtrList<CQScheduleData>& out, int writable,
                                DWORD viewer);
  virtual void GetDaySchedules(DWORD uid, const CQDate& date,
                               CQPtrList<CQScheduleData>& out, int writable,
                               DWORD viewer);
  // Site settings logic: whether an SMTP server is set and mail is on.
  virtual int IsMailSendable(int writable);
  // Site settings logic: fills `info` from the stored SMTP settings; 0
  // when there are none or mail is switched off.
  virtual int GetSMTPServer(CQSMTPServerInfo& info, int writable);

  // ---- Mail (tovi_logic_mail.cc) ----

  // One message in one session ending with QUIT: 1, or kErrSendMail (1016)
  // (kErrPopBeforeSmtp, kErrNoSmtpSettings, kErrFileOperations from
  // SetupSMTPConnection).
  virtual int SendMail(CQMailComposer& composer);
  // A composer from the four texts (From and To without leading and
  // trailing blanks), then SendMail.
  virtual int SendSimpleMail(const char* from, const char* to,
                             const char* subject, const char* text);
  // Every composer in list order over one connection (QUIT after the last when
  // all went out). A refused recipient lets the next message go; any other
  // failure stops at once. 1 when all went out (also for an empty list, which
  // opens no connection and commits nothing); else kErrSendMail (1016) after
  // the loop, its text the reply of the first failure (each message starts a
  // new mail session, which clears the mail layer's last reply).
  virtual int SendMails(CQPtrList<CQMailComposer>& composers);
  // Before the first byte to the server: the SMTP settings into the connection
  // (kErrNoSmtpSettings (1017) when there are none), every open database
  // committed and closed and the queued file operations carried out
  // (kErrFileOperations (2)), the POP-before-SMTP login
  // (kErrPopBeforeSmtp (1015)), and the protocol log opened when the settings
  // ask for it (a log that cannot be opened is no error).
  virtual void SetupSMTPConnection(CQSMTPConnection& connection);
  // g_Error := `code` with the text "メールサーバーからの応答：" and `text`,
  // or the mail layer's last server reply when `text` is null or empty.
  virtual void SetMailError(int code, const char* text);
  // The user's mail destination: kind 0 the e-mail address, 1 the mobile
  // address, 2 both joined by "," (one alone when the other is empty);
  // empty for any other kind or a missing address.
  virtual void GetUserMailTo(DWORD uid, int kind, CQString& out, int writable);
  // "9:00～17:30": the start when `hour1` is 0 or more, then "～" and the
  // end when `hour2` is 0 or more; a negative minute is written as 0.
  virtual void FormatTimeRange(int hour1, int minute1, int hour2, int minute2,
                               CQString& out);

 private:
  // The logic of the application `name` as a CQToviLogicBase
  // (kErrNoObject (7)).
  CQToviLogicBase* FindAppLogic(const char* name);
  // `owner`, or kErrNoObject (7) when it is this object (an operation its owner
  // does not answer).
  CQToviLogicBase* Owner(CQToviLogicBase* owner);
  // Writes one pair of change stamps.
  void SetStamp(CQObject* record, const char* uid_name, const char* time_name,
                DWORD uid, const CQDateTime* when);

  CQSystem* app_system_;
};

#endif  // TOVI_COMMON_TOVI_LOGIC_BASE_H_
