// CQReportMobileApp ("Report"): the daily report pages of the mobile
// program, templates of the directory "r" of the mobile tree. The data
// comes from the shared report logic over the main program's files.
//
// Pages and what serves them:
//   "v"  one report (ViewReport; ReadReport marks it read), "cm" the
//        recipient's comment (ViewCommentForm, SetComment), "dl" the
//        author's deletion (ViewDeleteForm, DeleteReport)
//        (report_mobile_view.cc);
//   "sd" the date of a new report (ViewReportDateForm, SetReportDate),
//        "pt" / "md" the form of a new report / a change (ViewPutForm,
//        ViewModifyForm), "sv" a saved draft (ViewDraftSaved)
//        (report_mobile_form.cc);
//   the form's buttons (SetReport), "sr" the recipients (ViewRecipientForm,
//        SetRecipient), "sp" the project of a work row (SetProject), the
//        link back to the form (ViewBackToPut) (report_mobile_buttons.cc);
//   "fd" an attachment (DownloadFile), the top page's block
//        (ViewTopPageInfo) (report_mobile_app.cc);
//   "n" the unread reports (ViewToRead), "i" the reports of the user's
//        change index (ViewUpdateIndex), "s" the keyword search
//        (ViewSearchForm, SearchReport) (report_mobile_lists.cc).
// Lists and searches hold only reports the logged-in user may read, ten a
// page; "h" is the anchor of a page and "b" = 1 makes the page end at it.
// A search is stored as the user's own under its serial "sn" (a serial of
// another user's search starts a new one); "pg" counts its pages; a report
// of a stored page that is gone or no longer readable is passed over.
// Actions (Set..., Delete...) answer only a POST (else 1, nothing done)
// and end with a redirect (0). A failed notice keeps the change and sends
// the handset to "ne_cm", "ne_md" or "ne_pt" with "_me".
//
// The form over several pages keeps its whole state in the session under
// "rp:" + key (report_mobile_state.cc): "r" the report changed, "cu" its
// author (the logged-in user for a new one), "dr" the draft loaded, "f" the
// report copied, "y" "m" "d", "ws" the rows, "w_<n>" + "wi" "s" "bh" "bm"
// "eh" "em" "sp" "ct" "p" "pj" "ms", "w_<n>m_<m>" + "mi" "fm" "th" "tm" "tp"
// "bn" "u", "ct", "us" the recipients, "fs" and "f_<k>" ("<fid>,<name>")
// the files, "fd" the files removed, "wn" the row whose project is being
// chosen. Unset values are removed. Every step that continues a form first
// checks that the state is the logged-in user's own (CheckFormOwner): a new
// report's author must be the user and its draft one of the user's; a
// change must name a stored report of that author which the user may
// change; else kErrReportModifyRefused (1303). A work row whose end is not
// after its start is refused (kErrBadValue (405)) before anything is
// written, and gives no working time to its members.
//
// Attachments are sent from the stored file record only: the path is
// "<file dir>/report/<fid>" (or the user's personal folder for a draft)
// with the FID of the record found, never a text of the request; they are
// shown inline only for passive types (images other than SVG, PDF, plain
// text), any other type is sent as an attachment, and every file carries
// X-Content-Type-Options: nosniff (CQToviMobileSystem::OutputPage).
//
// Links stay in the session (the session's own "_ss" last) and are
// HTML-escaped in attributes. Stored texts are shown HTML-escaped with
// blanks and line ends; texts put back into form fields get the plain HTML
// escape, so that a form posted again holds the same text.
//
// Errors: kErrNoObject (7) without the mobile system; kErrLogin (303) a page
// that needs the logged-in user without one; kErrUserMissing (306) an author
// without a name; kErrRecordMissing (403) no such report, a download without
// "fl" or of a file that is not the report's or draft's; kErrArgMissing (404)
// "v" without "r"; kErrBadValue (405) an impossible date, an empty comment
// where none existed, a work row ending before it starts; kErrMobileEmoji
// (1003); kErrReportExists (1301); kErrReportModifyRefused (1303) a form
// state that is not the user's; kErrReportDeleteRefused (1304);
// kErrReportCommentRefused (1305); the report logic's errors.
#ifndef TOVI_MOBILE_REPORT_MOBILE_APP_H_
#define TOVI_MOBILE_REPORT_MOBILE_APP_H_

#include "apps/report/report_app_base.h"
#include "apps/report/report_data.h"
#include "base/date.h"
#include "base/dword_array.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "common/schedule_data.h"
#include "mobile/mobile_app_base.h"

class CQReportLogic;

class CQReportMobileApp : public CQToviMobileAppBase, public CQReportAppBase {
 public:
  explicit CQReportMobileApp(CQSystem* system);
  ~CQReportMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;

  // ---- Top page and download (report_mobile_app.cc) ----

  // The link to the unread reports, and the links to submit today's report
  // and the previous working day's when they are missing.
  virtual int ViewTopPageInfo(CQString& output);
  // Sends the attachment "fl" of report "r" (without "r": of the draft of
  // the form's date); 0.
  virtual int DownloadFile(CQString& output);

  // ---- Lists and search (report_mobile_lists.cc) ----

  // The unread reports (the user's to-read table brought up to date
  // first), newest change first.
  virtual int ViewToRead(CQString& output);
  // The reports of the user's change index, unread ones marked, and the
  // links to the unread list, a new report and the search.
  virtual int ViewUpdateIndex(CQString& output);
  // The search form with the stored search "sn" and its page "pg".
  virtual int ViewSearchForm(CQString& output);
  // POST: stores and runs a new search of "u" (0: all users) and the
  // keywords "t", then redirects to its first page; 0.
  virtual int SearchReport(CQString& output);

  // ---- One report (report_mobile_view.cc) ----

  virtual int ViewReport(CQString& output);
  virtual int ReadReport(CQString& output);
  virtual int ViewCommentForm(CQString& output);
  virtual int SetComment(CQString& output);
  virtual int ViewDeleteForm(CQString& output);
  virtual int DeleteReport(CQString& output);

  // ---- Form pages (report_mobile_form.cc) ----

  virtual int ViewReportDateForm(CQString& output);
  virtual int SetReportDate(CQString& output);
  virtual int ViewPutForm(CQString& output);
  virtual int ViewModifyForm(CQString& output);
  virtual int ViewDraftSaved(CQString& output);
  // The form fragment of the data, appended; `modify` for a change.
  virtual void WriteReportForm(CQString& output, CQReportData& data,
                               int modify);

  // ---- Buttons and pickers (report_mobile_buttons.cc) ----

  virtual int SetReport(CQString& output);
  virtual int ViewRecipientForm(CQString& output);
  virtual int SetRecipient(CQString& output);
  virtual int SetProject(CQString& output);
  virtual int ViewBackToPut(CQString& output);

  // ---- Form state in the session (report_mobile_state.cc) ----

  // The session value "rp:" + key, or null.
  virtual const char* GetFormValue(const char* key);
  // Sets it, or removes it when `text` is null.
  virtual void SetFormValue(const char* key, const char* text);
  virtual void ClearForm();
  virtual void ClearFormWorks();
  virtual void ClearFormWork(int n);
  virtual void ClearFormMembers(int n);
  virtual void ClearFormMember(int n, int m);
  virtual void ClearFormFiles();
  virtual DWORD GetFormReportID();
  virtual DWORD GetFormAuthorID();
  virtual DWORD GetFormDraftID();
  // "y", "m", "d"; -1 each when missing.
  virtual void GetFormDate(CQDate& out);
  virtual int GetFormWorkCount();
  virtual int GetFormFileCount();
  virtual DWORD GetFormProjectID(int n);
  virtual int GetFormMemberCount(int n);
  // The row's stored start and end; parts left as the caller set them
  // when missing.
  virtual void GetFormWorkTimes(CQTime& start, CQTime& end, int n);
  // The FID of file k (0 when missing or damaged) and its name.
  virtual DWORD GetFormFile(CQString& name, int k);
  virtual void GetFormDeletedFileIDs(CQDWordArray& out);
  virtual void LoadForm(CQReportData& data);
  virtual void LoadFormRecipients(CQReportData& data);
  virtual void LoadFormFiles(CQReportData& data);
  virtual void ReadPostedForm(CQReportData& data);
  virtual void StoreForm(const CQReportData& data);
  virtual void StoreFormDate(const CQDate& date);
  virtual void StoreFormRecipients(const CQReportData& data);
  virtual void StoreFormRecipientIDs(const CQDWordArray& ids);
  virtual void StoreFormFiles(const CQReportData& data);
  // A member row for row n straight in the session: the author and the
  // row's working time.
  virtual void AddFormMember(int n);
  virtual void PrefillNewReport(CQReportData& data);
  // The time worked between start and end less the rest periods: 1; 0
  // when a time is unset or the end is not after the start.
  virtual int CalcWorkDuration(CQTime& out, int hour, int minute, int end_hour,
                               int end_minute);
  // kErrMobileEmoji (1003) for carrier emoji in a row's content or the
  // report content.
  virtual void CheckFormEmoji(const CQReportData& data);
  // kErrBadValue (405) for a row whose end is not after its start.
  virtual void CheckFormWorkTimes(const CQReportData& data);
  // The state is the logged-in user's own (see above); 1303 otherwise.
  virtual void CheckFormOwner();
  // Edits on the data between pages.
  virtual int AddWork(CQReportData& data);
  virtual int RemoveWork(CQReportData& data, int n);
  virtual int AddMember(CQReportData& data, int n);
  virtual int RemoveMember(CQReportData& data, int n, int m);
  virtual int RemoveFile(CQReportData& data, DWORD fid);
  virtual void RefreshProjectNames(CQReportData& data);

  // Keys: "w_<n>", "w_<n>m_<m>", "f_<k>", and a field of a row or a member
  // row ("w_<n>" + suffix, "w_<n>m_<m>" + suffix).
  static void WorkKey(CQString& out, int n);
  static void MemberKey(CQString& out, int n, int m);
  static void FileKey(CQString& out, int k);
  static void WorkField(CQString& out, int n, const char* suffix);
  static void MemberField(CQString& out, int n, int m, const char* suffix);

 protected:
  CQReportLogic& Logic();
  // The program, "?_d=r&_f=<page>", `pairs` (each beginning with "&") and
  // the session's "_ss"; HTML-escaped for an attribute.
  void PageLink(const char* page, const char* pairs, CQString& out);
  // A redirect to `page` of "r" with `pairs`, the session's "_ss", then
  // `tail` (more pairs or a fragment); 0.
  int RedirectTo(const char* page, const char* pairs, const char* tail);
  CQDate Today();
  // The report of that id into `data` (403 when none; 1302 unreadable).
  void RequireReport(DWORD rid, CQReportData& data, int writable);
  // Releases the report database when it was only read.
  void ReleaseReportDatabase();
  // "(該当ﾃﾞｰﾀなし)" and a line break.
  void WriteNoData(CQString& output);
  // The unread emoji and the link "未読の日報(<count>件)" to "n" with a line
  // break, when `count` is above 0.
  void WriteToReadLink(CQString& output, int count);
  // After a list of page `page`: "(該当ﾃﾞｰﾀなし)" when `empty`; a rule when
  // there is a previous or next page, else a line break; "前へ" and "次へ"
  // to the page with `prev_pairs` and `next_pairs` (empty: no such page).
  void WriteListPaging(CQString& output, const char* page, int empty,
                       const CQString& prev_pairs, const CQString& next_pairs);
  // The pairs of a list page ending at `prev` ("&h=<prev>&b=1") and of
  // one starting at `next` ("&h=<next>"); empty for an anchor 0.
  static void AnchorPairs(DWORD prev, DWORD next, CQString& prev_pairs,
                          CQString& next_pairs);
  // A list line (unread emoji or read emoji, "<author>(<date>)" linked to
  // the report).
  virtual void WriteReportItem(CQString& output, const CQReportData& data,
                               int append, int unread);
  virtual void WriteReportItemMarked(CQString& output, const CQReportData& data,
                                     int append);
  // The stored recipients of report `rid` (for a change).
  void GetStoredRecipientIDs(DWORD rid, CQDWordArray& out);
  // The form page of the state: "md" when changing a report, else "pt".
  const char* FormPage();
};

#endif  // TOVI_MOBILE_REPORT_MOBILE_APP_H_
