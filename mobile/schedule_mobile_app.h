// CQScheduleMobileApp ("Schedule"): the schedule pages of the mobile
// program, templates of the directory "s" of the mobile tree. All data
// comes from the shared schedule logic; the pages add none.
//
// Views (schedule_mobile_app.cc): the top page's block of today
// ("ViewTopPageInfo"), a user's week ("ViewUserWeek", page "w": "u", "y",
// "m", "d"), a group's day ("ViewGroupDay", page "d": "g" 0 all users, -1
// the user with superiors and staff, else a group), one entry with its
// action links ("ViewSchedule", page "v": "s"), and the forms choosing a
// user's week and a group's day ("ViewUserForm" "u", "ViewGroupForm" "g").
//
// Forms and actions (schedule_mobile_form.cc): a new or copied entry
// ("ViewPutForm"/"PutSchedule", page "pt"), a change ("ViewModifyForm"/
// "ModifySchedule", "md"), the member picker ("ViewMemberForm"/
// "SetMember", "sm"), the project picker's answer ("SetProject", "sp"),
// the link back to the form ("ViewBackToPut"), deleting or leaving
// ("ViewDeleteForm"/"DeleteSchedule", "dl"), fixing a tentative entry
// ("ViewFixForm"/"FixSchedule", "fx") and adding or deleting candidates
// ("ViewAddCandidateForm"/"AddCandidate", "ca"; "ViewDeleteCandidateForm"/
// "DeleteCandidate", "cd"). Actions answer only a POST (else 1, nothing
// done) and end with a redirect (0); a failed notice mail keeps the change
// and sends the handset to "ne_<page>" with "_me".
//
// Form state: what was typed into an entry form stays in the session under
// "sp:" + the field's name (GetFormValue), unset values removed: "y", "m",
// "d", "bh", "bm", "eh", "em" (times removed when -1), "rs" tentative, "sp"
// prefix, "p"/"pj" project id and short name, "sb" subject, "mm" memo,
// "cl" private, "us" member ids joined by ",", "nf" notice choice, "f" the
// entry copied, "s" the entry changed. The entry to change is checked by
// the logic on every change (visible to the logged-in user, else 403).
//
// Links stay in the session: the program, "?", "_d=s", "_f", the page's
// pairs, and the session's own "_ss" last; HTML-escaped in attributes.
// Texts from stored data are HTML-escaped with blanks and line ends
// (kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks); texts put back into
// form fields with the plain HTML escape only, so that posting the form
// again gives the same text.
//
// Errors: kErrLogin (303) the top block without a logged-in user;
// kErrUserMissing (306) a user without a name in a week or group page;
// kErrRecordUnavailable (401) a null candidate, candidates of an entry that
// is not tentative, no candidate left; kErrRecordMissing (403) an entry or
// candidate that is gone or not visible; kErrArgMissing (404) the entry page
// without "s"; kErrBadValue (405) an impossible date; kErrMobileEmoji
// (1003) carrier emoji in a subject or memo; the logic's errors.
#ifndef TOVI_MOBILE_SCHEDULE_MOBILE_APP_H_
#define TOVI_MOBILE_SCHEDULE_MOBILE_APP_H_

#include "apps/schedule/schedule_app_base.h"
#include "base/date.h"
#include "base/dword_array.h"
#include "base/qstring.h"
#include "common/schedule_data.h"
#include "mobile/mobile_app_base.h"

class CQScheduleLogic;

class CQScheduleMobileApp : public CQToviMobileAppBase,
                            public CQScheduleAppBase {
 public:
  explicit CQScheduleMobileApp(CQSystem* system);
  ~CQScheduleMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;

  // ---- Views (schedule_mobile_app.cc) ----

  // "【<today>の予定】", today's entries, the link to the week from
  // tomorrow (key '3').
  virtual int ViewTopPageInfo(CQString& output);
  // The user's entries of the date (the date index, then the timed ones),
  // each a linked line with its time; "(登録予定なし)" when none.
  virtual void WriteDayEntries(DWORD uid, const CQDate& date, CQString& output,
                               int append);
  // The bullet (schedule emoji, "■" without one), "(仮)", the time (with
  // `with_time`), "[prefix]", "project:" and the subject, linked to the
  // entry with `with_link`, "(非公開)", a line break.
  virtual void WriteEntryLine(const CQScheduleData& entry, int with_link,
                              int with_time, CQString& output, int append);
  // "H:MM" of the start (nothing when the hour is negative), "～H:MM" of
  // the end when its hour is 0 or more.
  virtual void FormatTimeSpan(int hour, int minute, int end_hour,
                              int end_minute, CQString& output);
  virtual void FormatEntryTime(const CQScheduleData& entry, CQString& output);
  virtual int ViewUserWeek(CQString& output);
  virtual int ViewGroupDay(CQString& output);
  virtual int ViewSchedule(CQString& output);
  // The known names of the members, one per line, after `prefix`.
  virtual void WriteMemberNames(CQString& output, const CQDWordArray& ids,
                                const char* prefix);
  virtual int ViewUserForm(CQString& output);
  virtual int ViewGroupForm(CQString& output);

  // ---- Forms and actions (schedule_mobile_form.cc) ----

  virtual int ViewPutForm(CQString& output);
  // The entry form of a new entry or (`modify`) of a change.
  virtual void WriteEntryForm(CQString& output, const CQScheduleData& entry,
                              int notice, int modify);
  virtual int PutSchedule();
  virtual int ViewMemberForm(CQString& output);
  virtual int SetMember();
  virtual int ViewBackToPut(CQString& output);
  virtual int SetProject();
  virtual int ViewModifyForm(CQString& output);
  virtual int ModifySchedule();
  virtual int ViewDeleteForm(CQString& output);
  virtual int DeleteSchedule();
  virtual int ViewFixForm(CQString& output);
  virtual int FixSchedule();
  virtual int ViewAddCandidateForm(CQString& output);
  virtual int AddCandidate();
  virtual int ViewDeleteCandidateForm(CQString& output);
  virtual int DeleteCandidate();

  // ---- Form state (schedule_mobile_form.cc) ----

  // The posted fields (members from the session) and the notice choice.
  virtual void ReadFormFields(CQScheduleData& entry, int& notice);
  virtual void LoadFormState(CQScheduleData& entry);
  // The session value "sp:" + name, or null.
  virtual const char* GetFormValue(const char* name);
  virtual void LoadFormMembers(CQDWordArray& ids);
  virtual void SaveFormState(const CQScheduleData& entry, int notice);
  // Sets "sp:" + name, or removes it when `value` is null.
  virtual void SetFormValue(const char* name, const char* value);
  virtual void SaveFormMembers(const CQDWordArray& ids);

 protected:
  // The schedule logic of the application.
  CQScheduleLogic& Logic();
  // The program, "?_d=s&_f=<page>", `pairs` (each starting with "&", may
  // be empty) and the session's "_ss"; HTML-escaped for an attribute.
  void PageLink(const char* page, const char* pairs, CQString& out);
  // A redirect to `page` of "s" with `pairs` and the session's "_ss",
  // then `fragment` ("#..." or empty); answers 0.
  int RedirectTo(const char* page, const char* pairs, const char* fragment);
  // A redirect to entry `sid` (page "v"), or when `code` is not 0 to the
  // notice page `notice_page` naming the entry and the code ("_me");
  // answers 0.
  int RedirectToEntry(DWORD sid, int code, const char* notice_page);
  // Today (the run's start).
  CQDate Today();
  // The entry "s" of the request, visible to the logged-in user (403).
  void ReadRequestEntry(CQScheduleData& entry, int writable);
  // "y", "m", "d" of the request (today's parts by default); 405 unless a
  // real date.
  CQDate ReadRequestDate();
  // The users of a group choice: 0 all, -1 the relatives, else the group.
  void GetChoiceUsers(int group, CQDWordArray& out);
  // The redirect target of the form: "md" when changing, else "pt".
  const char* FormPage();
  // The "通知ﾒｰﾙ" check box "nf" (checked), a line break.
  void WriteNoticeCheckBox(CQString& output);
  // Copies the candidates of the stored tentative entry into `entry`,
  // the one that is `sid` taking the entry's date and times.
  void CopyCandidates(DWORD sid, CQScheduleData& entry);
  // The coloured date, " " and the span when there is one.
  void WriteCandidateDate(CQString& output,
                          const CQScheduleCandidate& candidate);
};

#endif  // TOVI_MOBILE_SCHEDULE_MOBILE_APP_H_
