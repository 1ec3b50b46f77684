// CQReportCGIApp: the report pages of the main program, which templates
// reach as the application "Report": the settings of the administrator,
// the report form (writing, drafts, changes), the actions on a stored
// report (delete, comment, member lines, read marks), one report as view
// values and the download of its attachments.
//
// Operations (names compared without regard to ASCII case, in this order):
//   settings "SetDefault", "SetAccess", "SetItems", "SetRests": form
//            actions that also need the administrator right
//            (CQSystem::CheckAdminRight: a page of the administration
//            area and the administrator's token; kErrAdminRight (313)).
//   form     "WriteReport", "ModifyReport", "DeleteReport", "SetComment",
//            "ModifyWorkMember", "DeleteWorkMember".
//   A form action does nothing on any request but a POST and answers 1 (the
//   template shows its form); after a POST it does its work, redirects to
//   the return page ("_rf", "_rd" or "_d", "_ra") with the extra arguments
//   named below and answers 0.
//   view     "GetDefaultContent" (script form), "GetDefaultContentTag"
//            (display form), "ViewAccess", "ViewForms", "ViewTypes",
//            "ViewBenefits", "ViewRests", "IsScheduleMemo" ("true" or
//            "false"), "ViewReport", "ViewReportEdit", "ViewReportTag",
//            "ViewSrcReport", and the marks "ReadReport",
//            "SetReportCGIArgs": 1.
//   file     "DownloadFile": an attachment as the response, 0.
//   lists    "ViewTopPageInfo", "ViewUserMonth", "ViewPresentation",
//            "ViewUpdateIndex", "ViewToRead", "ViewToReadReports",
//            "ViewExpandReports", "ViewPrintReports", "IsSearchResult"
//            ("true" or "false"), "ViewSearchResult",
//            "ViewSearchCondition", "ViewProjectWorks": 1
//            (report_list_page.cc).
//   script   "ViewAjaxCalendar", "ViewAjaxReport", "ViewAjaxWorkContent",
//            "SetAjaxComment": the whole answer of a script request, 0
//            (report_list_page_ajax.cc).
//   totals and export (report_total_page.cc): the form actions
//            "TotalWorks", "SetExportArgs"; the views "ViewTotalCondition",
//            "ViewTotalResult", "ViewExportArgs", "ViewExportList",
//            "ViewExportData"; "OutputWorks" writes the CSV as the
//            response and answers 0.
//   "OutputWorksAPI" writes nothing and answers 0.
// Any other name goes to the base class (empty output, 1).
//
// View texts are escaped for a quoted script string and for HTML (the
// script form, kFlagScript); the display form adds links, non-breaking
// blanks and line-break tags (kFlagScript | kFlagLinks). Booleans are the
// text "true" and left out when false.
//
// Notices. A write, change or comment mails its notice after the stored
// change is complete (the mail session commits the databases first); a
// notice that fails, also for want of the writer's address, never undoes
// the change: its code reaches the next page as "&_me=<code>".
//
// Attachments. An uploaded part over 30 MiB (kMaxAttachmentSize) refuses
// the whole form with kErrAttachmentTooLarge (1307). A download is shown
// in the browser only when its stored type is one of the passive types of
// IsInlineType and without "_dl", and is otherwise sent as an attachment
// under the file's name (the controller keeps the name from breaking the
// header); its type is the system's safe type for the file's name
// (CQSystem::SetSafeDownloadType), with "X-Content-Type-Options: nosniff".
//
// Errors: kErrLogin (303) writing, changing, commenting or downloading
// without a logged-in user; kErrRecordMissing (403) a report or attachment
// that is not there; kErrArgMissing (404) a required argument missing;
// kErrTextTooLong (406) a text argument over 4096 bytes; kErrAdminRight
// (313); kErrAttachmentTooLarge (1307); kErrReportCommentRefused (1305) a
// comment by one who is not a recipient; kErrBadValue (405) clearing a
// comment that is empty; the logic's errors (rights 1302-1305, 1301, 405,
// 406, 1306, ...) pass through, and the request then commits nothing.
#ifndef TOVI_APPS_REPORT_REPORT_CGI_APP_H_
#define TOVI_APPS_REPORT_REPORT_CGI_APP_H_

#include "apps/report/report_app_base.h"
#include "apps/report/report_data.h"
#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"

class CQReportCellReader;
class CQReportSearch;
class CQViewArrayItem;
class CQViewObjectItem;

class CQReportCGIApp : public CQReportAppBase {
 public:
  // The largest attachment a form may upload: 30 MiB.
  static constexpr int kMaxAttachmentSize = 31457280;

  explicit CQReportCGIApp(CQSystem* system);
  ~CQReportCGIApp() override;

  int DispatchOperation(const char* name, CQString& output) override;

  // ---- Settings (report_cgi_app.cc) ----

  // "content" (absent: empty) and "memo" (0): the default content of a new
  // report and the schedule-memo switch. No extra arguments.
  virtual int SetDefault();
  virtual void SetDefaultContentArg();
  virtual void SetScheduleMemoArg();
  // The default content in the script form, or with `display` the display
  // form.
  virtual int GetDefaultContent(CQString& output, int display);
  // "access" (0; when not 0, bit 2 added for a non-zero "superior" and bit
  // 4 for a non-zero "group") and "modify" (0).
  virtual int SetAccess();
  // { "all": "true" } for access 0, else "superior" / "group" for its bits;
  // "modify" (the AccessModify number) always.
  virtual int ViewAccess(CQString& output);
  // "forms", "types", "benefits": texts split at each CR LF (an absent one
  // gives no line); the logic drops empty lines and checks counts and
  // lengths. An error in any of them changes none.
  virtual int SetItems();
  // "rests" (0) periods from start_hour<i>, start_minute<i>, end_hour<i>,
  // end_minute<i> (required) for i from 0.
  virtual int SetRests();
  // Arrays of the stored texts.
  virtual int ViewForms(CQString& output);
  virtual int ViewTypes(CQString& output);
  virtual int ViewBenefits(CQString& output);
  // [ { start_hour, start_minute ("%02d"), end_hour, end_minute } ... ].
  virtual int ViewRests(CQString& output);

  // ---- The report form (report_cgi_app_write.cc) ----
  //
  // Form: "did" (WriteReport) or "rid" (ModifyReport), "content",
  // "year", "month", "day" (required), the row numbers "works" (repeated,
  // in order), per row n the fields with the suffix "_w<n>": "wid", "sid",
  // "start_hour", "start_minute", "end_hour", "end_minute", "subject",
  // "content", "pid"; only for a row with a project also "project" and the
  // member numbers "members_w<n>", per member k the fields with the suffix
  // "_w<n>_m<k>": "mid", "uid", "hour", "minute", "form", "type",
  // "benefit". A missing hour leaves its time unset; a given hour defaults
  // its minute to 0. Then the recipients "uid" (repeated), the uploads
  // "file" and the attachments to drop "delete" (repeated).

  // With "draft": the form becomes the draft of its date; redirect with
  // "&year=..&month=..&day=..". Without: the report is written and its
  // notice sent; redirect with "&rid=<rid>" (and "_me").
  virtual int WriteReport();
  // Changes the report "rid"; notices to the recipients before the change
  // (and the author when another changed it) and to the added ones;
  // redirect with "_me" of the first failure.
  virtual int ModifyReport();
  // "rid".
  virtual int DeleteReport();
  // "rid" and "comment<rid>": the logged-in recipient's comment (an empty
  // one clears it); the author's notice; redirect with "_me".
  virtual int SetComment();
  // The form's rows, recipients and uploads appended to `data`.
  virtual void ParseWorkArgs(CQReportData& data);
  virtual void ParseRecipientArgs(CQReportData& data);
  virtual void ParseFileArgs(CQReportData& data);
  // The member editor: "rid", "wid", "mid", "uid", "pid" (required),
  // "subject", "project", "form", "type", "benefit", "hour", "minute",
  // "start_hour", "start_minute", "end_hour", "end_minute".
  virtual int ModifyWorkMember();
  // "rid", "wid", "mid" (required).
  virtual int DeleteWorkMember();
  // Marks the report "rid" read for the logged-in user; 1 whatever the
  // logic answers.
  virtual int ReadReport();
  // Puts the author ("uid") and date ("year", "month", "day") of the
  // readable report "rid" into the request; 1.
  virtual int SetReportCGIArgs();

  // ---- One report (report_cgi_app_view.cc) ----

  // The report "rid" in full (kErrRecordMissing (403) when missing; the read
  // right's error when it may not be read); with `edit` the project texts
  // refreshed from the register.
  virtual int ViewReport(CQString& output, int display, int edit);
  // What the report form starts with (script form): a copy of the
  // readable report "rid" dated today without files; else the draft of the
  // date "year", "month", "day" (each part taken when valid, else today's);
  // else the default content and recipients (or the superior).
  virtual int ViewSrcReport(CQString& output);
  // The attachment "fid" (required; kErrRecordMissing (403) when the record
  // has none such) of the readable report "rid", or with "rid" 0 of the
  // user's draft of "year", "month", "day". "_dl" not 0: always an
  // attachment.
  virtual int DownloadFile();

  // The view of a report: "rid", "did" (when set), the date with "wday",
  // the author ("CUID", "CName", "CDT"), the last change ("update_uid",
  // "update_user", "update_dt", "last_operation"); with `full` also
  // "content", the modifier ("MUID", "MName", "MDT", when modified after
  // writing), "modify" (when the viewer may change it), "works",
  // "recipients" and "files".
  virtual void BuildReportItem(CQReportData& data, CQViewObjectItem* object,
                               int full, int display);
  // A work row: "wid", "sid", the valid times, "subject", "content",
  // "pid" and "project" (with a project) and "members".
  virtual void BuildWorkItem(CQReportWorkData& row, CQViewObjectItem* object,
                             int display);

  // ---- Lists and views (report_list_page.cc) ----
  //
  // Every list shows only the reports the logged-in user may read (the
  // logic's lists and searches filter them); a page may hold fewer items
  // than its size. Dates given as "year", "month", "day" take today's part
  // for each one absent. kErrLogin (303) without a logged-in user, except
  // for the search operations and ViewProjectWorks.

  // The operations of this section and the next by name: 1 with `answer`
  // set when `name` is one of them, else 0.
  int DispatchListOperation(const char* name, CQString& output, int& answer);

  // "today" (no report today), "prev_day" (the previous working day
  // without a report), "update" (the number of unread reports).
  virtual int ViewTopPageInfo(CQString& output);
  // The days of the month "year", "month" of "uid" (the logged-in user).
  virtual int ViewUserMonth(CQString& output);
  // The five days up to "year", "month", "day": "dates", then "users", one
  // row for the logged-in user and one for each user of the report view
  // setting in its order; "next_day", "prev_day" for the windows beside.
  virtual int ViewPresentation(CQString& output);
  // The changed reports, 20 a page at "headid" or back from "tailid":
  // "reports" (head form), "previd", "nextid", "update".
  virtual int ViewUpdateIndex(CQString& output);
  // The unread reports, 20 a page at "head" or back from "tail".
  virtual int ViewToRead(CQString& output);
  // The five oldest unread reports in full, marked read by being shown.
  virtual int ViewToReadReports(CQString& output);
  // Five reports of "uid" in full from the date on (back with "rev"),
  // marked read; the request gets "date", "end_date" and "user".
  virtual int ViewExpandReports(CQString& output);
  // At most 31 reports of "uid" from the first to the last date, oldest
  // first; "next" when older ones of the period did not fit.
  virtual int ViewPrintReports(CQString& output);
  // Whether the page "page" of the stored search "sno" of "suid" is kept.
  virtual int IsSearchResult(CQString& output);
  // A keyword search, 20 reports a page, stored for the logged-in user
  // (run without storing for nobody): "reports", the condition fields,
  // "previd", "nextid" (0 when none) and "words".
  virtual int ViewSearchResult(CQString& output);
  // The stored conditions of "sno" when they are the logged-in user's.
  virtual int ViewSearchCondition(CQString& output);
  // The work rows of "pid", 20 a page: "works", "previd", "nextid"; a
  // Content over the ChopDetail length is cut, with "content_more".
  virtual int ViewProjectWorks(CQString& output);

  // ---- Script answers (report_list_page_ajax.cc) ----
  //
  // The output is the whole answer, an object literal; each answers 0.

  // "reports" (the calendar days), "uid", "year", "month" (all required).
  virtual int ViewAjaxCalendar(CQString& output);
  // The date (required) with "wday"; "rid" of the logged-in user's report
  // of it, else "draft" when "draft" is set and a draft is there.
  virtual int ViewAjaxReport(CQString& output);
  // "wid" and "content" (display form) of a readable work row; else {}.
  virtual int ViewAjaxWorkContent(CQString& output);
  // The logged-in recipient's comment "comment" (UTF-8) on "rid", lines
  // ending in CR LF: "_me", "rid", "comment", "comment_value", "CDT";
  // { error: 'true' } for a GET, one who is no recipient, or an empty
  // comment where none was. The read right's errors pass through.
  virtual int SetAjaxComment(CQString& output);

  // ---- View values of the lists (report_list_page_values.cc) ----

  // A project's work row: BuildWorkItem (display form), then "rid", "uid",
  // "user" and the report's date with "wday".
  virtual void BuildReportHeadItem(CQReportProjectWorkData& row,
                                   CQViewObjectItem* object);
  // One object per day of the month: "holiday", "anniversary", "rid" (0
  // when none), "closed" (a report the viewer may not read), "update".
  virtual void BuildCalendarDay(CQViewArrayItem* array, DWORD uid, int year,
                                int month);
  // Five objects from `first`: the date with "wday", "holiday" (1) and
  // "anniversary".
  virtual void BuildDateItem(CQViewArrayItem* array, const CQDate& first);
  // "uid" and "reports", five days from `first`: "rid", "closed",
  // "comment", "update", and on the own row "draft".
  virtual void BuildUserDayRow(CQViewObjectItem* object, DWORD uid,
                               const CQDate& first, int own);
  // The same with the page's one cell reader (the overview's rows share it:
  // it keeps its tables open between rows).
  void BuildUserDayRow(CQViewObjectItem* object, DWORD uid, const CQDate& first,
                       int own, CQReportCellReader& cells);
  // The search's serial, page, text, user, both dates with the calendar
  // flags of their months, project.
  virtual void BuildSearchConditionItem(CQReportSearch& search,
                                        CQViewObjectItem* object);
  // The day numbers of the month of `first` with an anniversary, and the
  // holidays.
  virtual void BuildHolidayFlags(const CQDate& first,
                                 CQViewArrayItem* anniversaries,
                                 CQViewArrayItem* holidays);
  // ---- Totals and the CSV export (report_total_page.cc) ----
  //
  // Totals and exports take only the reports the viewer may read
  // (CQReportLogic::GetRequestViewer: an administrator reads all).

  // Answers an operation of these pages: 1 with its answer in `answer`,
  // or 0 when `name` is none of them.
  int DispatchTotalOperation(const char* name, CQString& output, int& answer);
  // "year", "month", "day", "end_year", "end_month", "end_day" (-1; a
  // date that is not valid is unset), "project" (0; when not 0 the
  // chosen "pid", repeated), "user" (0; when not 0 the chosen "uid",
  // repeated): stores the conditions and counts anew. No extra arguments.
  virtual int TotalWorks();
  // With "cond" 0 the blank form (the six date parts -1); else the stored
  // conditions: the date parts (-1 where unset), "project" and "projects"
  // ([ { pid, name } ] of the chosen projects still registered), "user"
  // and "uid" (the chosen users).
  virtual int ViewTotalCondition(CQString& output);
  // Twenty results from position "head" (0): "projects" ([ { pid, name,
  // hour, minute ("%02d"), users: [ { uid, name, hour, minute } ] } ],
  // longest first; a result without a name whose project is gone is
  // left out), "prev" (after the first page) and "next" (when more
  // follow).
  virtual int ViewTotalResult(CQString& output);
  // The CSV of the saved condition "aid" as an attachment named "_dl"
  // (required: kErrNoObject (7)), type text/csv; its first line is the
  // condition's Name when its Item is set. kErrRecordMissing (403) for an
  // "aid" that names no condition, 0 included.
  virtual int OutputWorks();
  // "aid" (0: a new condition), the six date parts (-1; stored as given),
  // "item", "name", "user" and "uid" (repeated); redirect with
  // "&aid=<id>".
  virtual int SetExportArgs();
  // With "aid" 0 the blank form (date parts -1, "item"); else "aid", the
  // date parts, "item", "user" and "uid" of the saved condition (403 when
  // there is none).
  virtual int ViewExportArgs(CQString& output);
  // One hundred export rows of the condition "aid" (403 when missing) as
  // "works" (BuildExportItem): those from the place "at" (as the previous
  // page wrote it), else those after the first "page" (0) × 100. "next"
  // (the following page number) and "at" (its place) when more follow.
  virtual int ViewExportList(CQString& output);
  // The export row of "rid", "wid", "mid" (required).
  virtual int ViewExportData(CQString& output);
  // "rid", "wid", "mid", the date with "wday", "uid", "user" (the
  // member's stored name, else the user's name, kept in `line`), "pid",
  // "pcode", "project", "form", the valid "hour"/"minute", "type",
  // "benefit", "subject", the valid start and end times and "content".
  virtual void BuildExportItem(CQReportExportData& line,
                               CQViewObjectItem* object);
  // A result line: "pid", "name", "hour", "minute" and "users".
  virtual void BuildTotalItem(const CQReportTotalProjectData& line,
                              CQViewObjectItem* object);

  // The passive types that a download may show in the browser: raster
  // images, PDF and plain text (the bare type, ASCII case ignored).
  static int IsInlineType(const char* mime);

 private:
  // The text argument, "" when absent.
  const char* ArgText(const char* name);
  // RedirectToPage (the return page) with the extra text; 0.
  int RedirectWith(const char* extra);
  // `extra` followed by "&_me=<code>" when `code` is not 0.
  int RedirectWithNotice(CQString& extra, int code);
  // A time from the hour argument and the minute argument (names built
  // from `prefix` and `suffix`): unset without the hour, the minute 0 by
  // default and the second 0 when the hour is given.
  CQTime ArgTime(const char* hour, const char* minute, const char* suffix);
  // The member lines of the row with the suffix.
  void ParseMemberArgs(CQReportWorkData& row, const CQString& suffix);
  // The report "rid" as stored (kErrRecordMissing (403) when missing),
  // whatever the read right: the write pages need it for the notices.
  void LoadStoredReport(CQReportData& data);
  // Each row's project text from the project register: the code and a
  // blank when project codes are shown, then the abbreviation, else the
  // name, else the code; a row of a project that is gone keeps its text.
  void RefreshProjectTexts(CQReportData& data);
  // "<hour_name>" (long) and "<minute_name>" ("%02d") of a valid work time.
  void SetTimeProperties(CQViewObjectItem* object, const char* hour_name,
                         const char* minute_name, const CQTime& time);
  // The date-time as the system formats it (flags 0x70); "" when invalid.
  void FormatDateTime(const CQDateTime& value, CQString& out);
  // The stored choices of a setting as a text array.
  int ViewTexts(CQString& output, void (CQReportLogic::*get)(CQStringList&));
  // Today's date of the run.
  CQDate Today();
  // The date of the three arguments, today's part for each one absent.
  CQDate ArgDate(const char* year, const char* month, const char* day);
  // The logged-in user's "ToReadOnce" setting.
  int ToReadOnce(DWORD uid);
  // The date of the three long arguments (-1 when missing); with
  // `validate` unset unless it is a valid date.
  CQDate ArgLongDate(const char* year, const char* month, const char* day,
                     int validate);
  // "year" .. "day" of `start` and "end_year" .. "end_day" of `end`.
  void SetDateProperties(CQViewObjectItem* object, const CQDate& start,
                         const CQDate& end);
  // "user" and the array "uid".
  void SetUidsProperty(CQViewObjectItem* object, const CQDWordArray& uids);
  // The saved condition of "aid" (403 when there is none).
  void LoadExportArgs(CQReportExportArgData& data);
};

#endif  // TOVI_APPS_REPORT_REPORT_CGI_APP_H_
