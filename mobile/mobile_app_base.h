// CQToviMobileAppBase: the widget base of every mobile application. The
// mobile pages are made of small HTML fragments that the mobile
// applications write themselves and hand to the template engine as the
// output of a template operation; this class writes those fragments in
// the form the request's handset expects.
//
// It is the first base of each mobile application; the second is the
// application base of the main program's application of the same name,
// which owns the logic object (CQToviUserMobileApp + CQToviUserAppBase,
// CQSystemMobileApp + CQSystemAppBase, CQProjectMobileApp +
// CQProjectAppBase, CQMemoMobileApp + CQMemoAppBase, CQReportMobileApp +
// CQReportAppBase, CQScheduleMobileApp + CQScheduleAppBase).
//
// Element form: the element name, then each attribute as a blank, name,
// "=" and the value in double quotes, in the order given below; the
// closing mark (" /" on au, else nothing; CQToviMobileSystem::
// GetEmptyTagClose) right before the ">" of line breaks, rules and input
// elements (never of text areas, selects, options, links, anchors, font
// and center). Attribute values and texts are written as the caller gives
// them: callers escape whatever comes from stored data or the request.
// Only the labels of the user, group and project options are escaped here
// (HTML, blanks and line ends as "&nbsp;" and "<br />", no automatic
// links: kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks).
//
// Output: each writer takes the output text and an append flag (0: the
// output is emptied first); WriteLineBreak and WriteRule always append.
//
// The widgets depend on the carrier in three places only: the closing
// mark, the "id" attribute of anchors (DoCoMo) and the key emoji before
// links with an access key (the dial keys '0'-'9' and '#'; a browser that
// is no handset, and any other key, gets the fallback text instead).
//
// Errors: kErrNoObject (7) a mobile application without system object;
// the logic's errors pass through (a user without a name and a group that
// cannot be read are skipped).
#ifndef TOVI_MOBILE_MOBILE_APP_BASE_H_
#define TOVI_MOBILE_MOBILE_APP_BASE_H_

#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"

class CQDWordArray;
class CQSystem;
class CQToviLogicBase;
class CQToviMobileSystem;

// The input modes (istyle) of the handsets' text fields.
constexpr int kInputModeText = 1;
constexpr int kInputModeNumber = 4;

// Colours of the mobile pages.
inline constexpr char kColorHoliday[] = "#FF6666";
inline constexpr char kColorSaturday[] = "#0099FF";
inline constexpr char kColorAnniversary[] = "#FF9900";
inline constexpr char kColorHeading[] = "#339966";

class CQToviMobileAppBase {
 public:
  // kErrNoObject (7) when `system` is not the mobile system object.
  explicit CQToviMobileAppBase(CQSystem* system);
  CQToviMobileAppBase(const CQToviMobileAppBase&) = delete;
  CQToviMobileAppBase& operator=(const CQToviMobileAppBase&) = delete;
  virtual ~CQToviMobileAppBase();

  // The mobile system object.
  virtual CQToviMobileSystem* GetMobileSystem();

  // "<br" closing mark ">" CR LF.
  virtual void WriteLineBreak(CQString& out);
  // The system's rule (CQToviMobileSystem::WriteRule), appended.
  virtual void WriteRule(CQString& out, const char* color);
  // The emoji of the dial key `key` on a handset, else `fallback` (null:
  // nothing).
  virtual void WriteKeyMark(CQString& out, int append, char key,
                            const char* fallback);
  // <a name="..." (DoCoMo: id="...")></a> CR LF.
  virtual void WriteAnchor(CQString& out, const char* name, int append);
  // With a key: WriteKeyMark first; <a href="URL" (accesskey="K")>caption
  // ("&nbsp;" when empty)</a>; no line end.
  virtual void WriteLink(CQString& out, const char* caption, const char* url,
                         int append, char access_key, const char* fallback);
  // "前へ" with key '1' (fallback "&lt;&lt;"), then a line break.
  virtual void WritePrevLink(CQString& out, const char* url, int append);
  // "次へ" with key '3' (fallback "&gt;&gt;"), then a line break.
  virtual void WriteNextLink(CQString& out, const char* url, int append);
  // <input type="submit" name value> CR LF.
  virtual void WriteSubmit(CQString& out, const char* name, const char* value,
                           int append);
  // <input type="hidden" name value> CR LF.
  virtual void WriteHidden(CQString& out, const char* name, const char* value,
                           int append);
  // <input type="text" name value (istyle) (size) maxlength>.
  virtual void WriteTextInput(CQString& out, const char* name,
                              const char* value, int append, int input_mode,
                              int size, int max_length);
  // <textarea name (istyle) (cols) (rows)>text</textarea>.
  virtual void WriteTextArea(CQString& out, const char* name, const char* text,
                             int append, int input_mode, int columns, int rows);
  // <input type="checkbox" name value (checked="checked")>.
  virtual void WriteCheckBox(CQString& out, const char* name, const char* value,
                             int checked, int append);
  // <select name="...">options</select>.
  virtual void WriteSelect(CQString& out, const char* name, const char* options,
                           int append);
  // <option value (selected="selected")>label</option>.
  virtual void WriteOption(CQString& out, const char* value, int selected,
                           const char* label, int append);
  // <input type="radio" name value (checked="checked")>.
  virtual void WriteRadio(CQString& out, const char* name, const char* value,
                          int checked, int append);
  virtual void WriteCenter(CQString& out, const char* text, int append);
  // <font color="...">text</font>.
  virtual void WriteColored(CQString& out, const char* text, const char* color,
                            int append);
  // "【text】" in kColorHeading.
  virtual void WriteHeading(CQString& out, const char* text, int append);
  // `text` (null: empty) HTML-escaped with blanks, line ends and links
  // (no mail or URL links), replacing `out`.
  virtual void EscapeStored(const char* text, CQString& out);
  // Appends, for each of `users` not in `skip` whose name `logic` knows, an
  // unchecked box "u" with the escaped name and a line break ("該当者なし"
  // when there is none); then the rule, a line break and the submit "ox"
  // "選択完了".
  virtual void WriteUserChoice(CQString& out, CQToviLogicBase& logic,
                               const CQDWordArray& users,
                               const CQDWordArray& skip);

  // The year select (2009 up to this year + `years_ahead`; unless
  // `required` a "----" entry right before this year, selected for an
  // unset year; a required unset year selects this year), "年", the month
  // and day as number fields, "月", "日".
  virtual void WriteDateInput(CQString& out, const char* year_name,
                              const char* month_name, const char* day_name,
                              int year, int month, int day, int append,
                              int required, int years_ahead);
  // The hour field, "時間" (`duration`) or "時", CR LF; the minute select
  // ("--", 00, 05 ... 55), "分", CR LF.
  virtual void WriteTimeInput(CQString& out, const char* hour_name,
                              const char* minute_name, int hour, int minute,
                              int append, int duration);
  // Every named user in list order, value the id, `selected` selected.
  virtual void WriteUserOptions(CQString& out, int append, DWORD selected);
  virtual void WriteUserSelect(CQString& out, const char* name, int append,
                               DWORD selected);
  // "(全員)" 0, "(自分・上司・部下)" -1, then every readable group.
  virtual void WriteGroupOptions(CQString& out, int append, int selected);
  virtual void WriteGroupSelect(CQString& out, const char* name, int append,
                                int selected);
  // The first `count` active projects by code; a chosen project (id not
  // 0 with its name) first and shown once; "--------" for none.
  virtual void WriteProjectOptions(CQString& out, int count, int append,
                                   DWORD selected, const char* selected_name);
  // WriteProjectOptions in a select; always appends.
  virtual void WriteProjectSelect(CQString& out, const char* name, int count,
                                  DWORD selected, const char* selected_name);
  // The system's date form with the Japanese and weekday flags; with
  // `colored` an anniversary or a Sunday in kColorHoliday, a Saturday in
  // kColorSaturday.
  virtual void WriteDate(CQString& out, const CQDate& date, int append,
                         int colored);
  virtual void WriteDateParts(CQString& out, int year, int month, int day,
                              int append, int colored);
  // The anniversary name of the date (kColorAnniversary when `colored`):
  // 1; 0 (output untouched) when the date has none.
  virtual int WriteAnniversary(CQString& out, const CQDate& date, int append,
                               int colored);
  // The template `directory`/`page` of the mobile tree expanded: 1; 0
  // when it does not exist (appending: nothing added).
  virtual int WriteTemplate(CQString& out, const char* directory,
                            const char* page, int append);
  // A new stored project search of the logged-in user over the projects
  // of `status` (-1 all, 0 active, 1 complete) for `keyword`, page size
  // 50, run at once; its serial.
  virtual DWORD StartProjectSearch(const char* keyword, int status);

 protected:
  // `text` HTML-escaped with the flags of the option labels.
  void EscapeLabel(const char* text, CQString& out);
  // `out` emptied unless `append`.
  static void Begin(CQString& out, int append);
  // ` name="value"` appended.
  static void AddAttribute(CQString& out, const char* name, const char* value);
  static void AddNumberAttribute(CQString& out, const char* name, int value);
  // The closing mark and ">".
  void CloseEmptyElement(CQString& out);

 private:
  CQToviMobileSystem* mobile_system_;
};

#endif  // TOVI_MOBILE_MOBILE_APP_BASE_H_
