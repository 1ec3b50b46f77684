// The widgets of the mobile pages: links, form controls, pickers, selects,
// dates and headings.
#include "mobile/mobile_app_base.h"

#include <new>

#include "apps/project/project_app_base.h"
#include "apps/project/project_data.h"
#include "apps/project/project_logic.h"
#include "apps/project/project_search.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/dword_array.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "common/tovi_logic_base.h"
#include "common/tovi_user_cgi_app.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

namespace {

// The first year the date picker offers.
constexpr int kFirstPickerYear = 2009;
// The page size of the project search.
constexpr int kProjectSearchPageSize = 50;
// Label flags: HTML, blanks and line ends, no automatic links.
constexpr int kLabelFlags = kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks;

}  // namespace

// The cast gives null both for a null system and for one that is not a mobile system, and either
// way construction fails with kErrNoObject. The writers below can therefore use the system without
// testing it.
CQToviMobileAppBase::CQToviMobileAppBase(CQSystem* system)
    : mobile_system_(dynamic_cast<CQToviMobileSystem*>(system)) {
  if (mobile_system_ == nullptr) ThrowError(kErrNoObject);
}

CQToviMobileAppBase::~CQToviMobileAppBase() = default;

CQToviMobileSystem* CQToviMobileAppBase::GetMobileSystem() {
  if (mobile_system_ == nullptr) ThrowError(kErrNoObject);
  return mobile_system_;
}

// ---------------------------------------------------------------------------
// Element helpers

void CQToviMobileAppBase::Begin(CQString& out, int append) {
  // This is the shared meaning of `append`: 0 starts a new text, anything else adds to what is
  // there. A writer that calls other writers applies it once and then passes 1 for the pieces, so
  // that no piece wipes out the one before it.
  if (!append) out.Empty();
}

// The value goes between the quotes unescaped, so callers must escape it first; a double quote in
// it would end the attribute early. A null value gives an empty attribute, not a missing one.
void CQToviMobileAppBase::AddAttribute(CQString& out, const char* name,
                                       const char* value) {
  out.AppendChar(' ');
  out.Append(name);
  out.Append("=\"");
  out.Append(value != nullptr ? value : "");
  out.AppendChar('"');
}

void CQToviMobileAppBase::AddNumberAttribute(CQString& out, const char* name,
                                             int value) {
  CQString number;
  number.Format("%d", value);
  AddAttribute(out, name, number.GetString());
}

// The system supplies what stands before the ">" of an element without content, so callers must
// leave the tag open after their last attribute.
void CQToviMobileAppBase::CloseEmptyElement(CQString& out) {
  out.Append(GetMobileSystem()->GetEmptyTagClose());
  out.AppendChar('>');
}

// Uses the same flags as EscapeStored, but does not turn null into an empty text.
void CQToviMobileAppBase::EscapeLabel(const char* text, CQString& out) {
  out = text;
  GetMobileSystem()->EscapeText(out, kLabelFlags);
}

// ---------------------------------------------------------------------------
// Lines, links and marks

void CQToviMobileAppBase::WriteLineBreak(CQString& out) {
  // The tag is fetched into a string of its own and then appended, so the text already in `out` is
  // kept whatever the call does with its argument.
  CQString line_break;
  GetMobileSystem()->GetLineBreakTag(line_break);
  out.Append(line_break);
}

void CQToviMobileAppBase::WriteRule(CQString& out, const char* color) {
  CQString rule;
  GetMobileSystem()->WriteRule(rule, color);
  out.Append(rule);
}

void CQToviMobileAppBase::WriteKeyMark(CQString& out, int append, char key,
                                       const char* fallback) {
  // The emoji is tried first. The fallback is written when the key has no emoji (kEmojiCount) or
  // when WriteEmoji returns 0; with a null fallback nothing is written. The fallback is appended
  // as it stands, so it must already be HTML.
  Begin(out, append);
  CQEmojiID emoji = KeyEmoji(key);
  if (emoji != kEmojiCount && GetMobileSystem()->WriteEmoji(emoji, out, 1)) {
    return;
  }
  if (fallback != nullptr) out.Append(fallback);
}

void CQToviMobileAppBase::WriteAnchor(CQString& out, const char* name,
                                      int append) {
  Begin(out, append);
  out.Append("<a");
  AddAttribute(out, "name", name);
  // The id repeats the name, so on DoCoMo a "#name" link can find the anchor by either attribute.
  if (GetMobileSystem()->IsDoCoMo()) AddAttribute(out, "id", name);
  out.Append("></a>\r\n");
}

// Caption and URL are written as they are, so the caller escapes both, as ViewToDo does. The
// fallback matters only together with an access key, because the key mark is written only then.
void CQToviMobileAppBase::WriteLink(CQString& out, const char* caption,
                                    const char* url, int append,
                                    char access_key, const char* fallback) {
  Begin(out, append);
  if (access_key != '\0') WriteKeyMark(out, 1, access_key, fallback);
  out.Append("<a");
  AddAttribute(out, "href", url);
  if (access_key != '\0') {
    char key[2] = {access_key, '\0'};
    AddAttribute(out, "accesskey", key);
  }
  out.AppendChar('>');
  // An empty caption becomes a non-breaking space, so the link still has something to show and
  // select.
  out.Append(caption != nullptr && *caption != '\0' ? caption : "&nbsp;");
  out.Append("</a>");
}

void CQToviMobileAppBase::WritePrevLink(CQString& out, const char* url,
                                        int append) {
  // The fallback is "<<" already escaped, as WriteKeyMark does not escape it. Key 1 here and key 3
  // in WriteNextLink keep the two links apart on a page that has both.
  WriteLink(out, kJaPrevious, url, append, '1', "&lt;&lt;");
  WriteLineBreak(out);
}

void CQToviMobileAppBase::WriteNextLink(CQString& out, const char* url,
                                        int append) {
  WriteLink(out, kJaNext, url, append, '3', "&gt;&gt;");
  WriteLineBreak(out);
}

void CQToviMobileAppBase::WriteCenter(CQString& out, const char* text,
                                      int append) {
  Begin(out, append);
  out.Append("<center>");
  out.Append(text);
  out.Append("</center>");
}

void CQToviMobileAppBase::WriteColored(CQString& out, const char* text,
                                       const char* color, int append) {
  // The text is written unescaped and may hold markup; plain text must be escaped by the caller.
  Begin(out, append);
  out.Append("<font");
  AddAttribute(out, "color", color);
  out.AppendChar('>');
  out.Append(text);
  out.Append("</font>");
}

void CQToviMobileAppBase::WriteHeading(CQString& out, const char* text,
                                       int append) {
  // The heading is put together in a local string before WriteColored may empty `out`, so `text`
  // is read in time even if it points into `out`.
  CQString heading;
  heading.Format("%s%s%s", kJaHeadingOpen, text != nullptr ? text : "",
                 kJaHeadingClose);
  WriteColored(out, heading.GetString(), kColorHeading, append);
}

void CQToviMobileAppBase::EscapeStored(const char* text, CQString& out) {
  out = text != nullptr ? text : "";
  GetMobileSystem()->EscapeText(
      out, kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks);
}

// Writes the rows of a member picker, one check box for each user who is not in `skip` and has a
// name. All the boxes share the name "u", so the form sends one "u" for each ticked user. There is
// no `append` argument: the rows are always added to `out`.
void CQToviMobileAppBase::WriteUserChoice(CQString& out, CQToviLogicBase& logic,
                                          const CQDWordArray& users,
                                          const CQDWordArray& skip) {
  CQString value, name;
  int listed = 0;
  for (int i = 0; i < users.GetCount(); ++i) {
    DWORD id = users.GetAt(i);
    // Find gives an index, and a negative one means absent. With users 3, 5, 8 and skip 5, the
    // boxes are for 3 and 8.
    if (skip.Find(id) >= 0) continue;
    const char* known = logic.GetAnyUserName(id, 0);
    if (known == nullptr) continue;
    value.Format("%u", id);
    WriteCheckBox(out, "u", value.GetString(), 0, 1);
    EscapeStored(known, name);
    out.Append(name);
    WriteLineBreak(out);
    ++listed;
  }
  // Counts the rows written, not the users passed in, so a list whose users are all skipped also
  // gets the "nobody" text. The button follows in either case, so the user can still finish the
  // choice.
  if (listed == 0) {
    out.Append(kJaNobody);
    WriteLineBreak(out);
  }
  WriteRule(out, nullptr);
  WriteLineBreak(out);
  WriteSubmit(out, "ox", kJaChoiceDone, 1);
}

// ---------------------------------------------------------------------------
// Form controls

void CQToviMobileAppBase::WriteSubmit(CQString& out, const char* name,
                                      const char* value, int append) {
  // The value serves both as the caption of the button and as what the browser sends under `name`.
  // Only the button that was pressed is sent, so a page with several can tell them apart by name.
  Begin(out, append);
  out.Append("<input");
  AddAttribute(out, "type", "submit");
  AddAttribute(out, "name", name);
  AddAttribute(out, "value", value);
  CloseEmptyElement(out);
  out.Append("\r\n");
}

void CQToviMobileAppBase::WriteHidden(CQString& out, const char* name,
                                      const char* value, int append) {
  // The value comes back from the browser with the form, so the page that receives it has to check
  // it like any other input.
  Begin(out, append);
  out.Append("<input");
  AddAttribute(out, "type", "hidden");
  AddAttribute(out, "name", name);
  AddAttribute(out, "value", value);
  CloseEmptyElement(out);
  out.Append("\r\n");
}

void CQToviMobileAppBase::WriteTextInput(CQString& out, const char* name,
                                         const char* value, int append,
                                         int input_mode, int size,
                                         int max_length) {
  Begin(out, append);
  out.Append("<input");
  AddAttribute(out, "type", "text");
  AddAttribute(out, "name", name);
  AddAttribute(out, "value", value);
  if (input_mode != 0) AddNumberAttribute(out, "istyle", input_mode);
  if (size != 0) AddNumberAttribute(out, "size", size);
  // Unlike istyle and size, which are left out when 0, the length limit is written whatever its
  // value, so a caller cannot use 0 to mean "no limit".
  AddNumberAttribute(out, "maxlength", max_length);
  CloseEmptyElement(out);
}

void CQToviMobileAppBase::WriteTextArea(CQString& out, const char* name,
                                        const char* text, int append,
                                        int input_mode, int columns, int rows) {
  Begin(out, append);
  out.Append("<textarea");
  AddAttribute(out, "name", name);
  if (input_mode != 0) AddNumberAttribute(out, "istyle", input_mode);
  if (columns != 0) AddNumberAttribute(out, "cols", columns);
  if (rows != 0) AddNumberAttribute(out, "rows", rows);
  out.AppendChar('>');
  // The text stands between the tags as it is and must be escaped before, or a "</textarea>" in it
  // would end the field.
  out.Append(text);
  out.Append("</textarea>");
}

void CQToviMobileAppBase::WriteCheckBox(CQString& out, const char* name,
                                        const char* value, int checked,
                                        int append) {
  Begin(out, append);
  out.Append("<input");
  AddAttribute(out, "type", "checkbox");
  AddAttribute(out, "name", name);
  AddAttribute(out, "value", value);
  // The presence of the attribute ticks the box, whatever its value, so it is left out entirely
  // for an unticked one. A box that is not ticked sends nothing with the form.
  if (checked) AddAttribute(out, "checked", "checked");
  CloseEmptyElement(out);
}

void CQToviMobileAppBase::WriteRadio(CQString& out, const char* name,
                                     const char* value, int checked,
                                     int append) {
  // Radio buttons with the same name form one group, so a caller should pass `checked` for no more
  // than one of them.
  Begin(out, append);
  out.Append("<input");
  AddAttribute(out, "type", "radio");
  AddAttribute(out, "name", name);
  AddAttribute(out, "value", value);
  if (checked) AddAttribute(out, "checked", "checked");
  CloseEmptyElement(out);
}

void CQToviMobileAppBase::WriteSelect(CQString& out, const char* name,
                                      const char* options, int append) {
  Begin(out, append);
  out.Append("<select");
  AddAttribute(out, "name", name);
  out.AppendChar('>');
  // The options are finished markup from WriteOption and must not be escaped again.
  out.Append(options);
  out.Append("</select>");
}

void CQToviMobileAppBase::WriteOption(CQString& out, const char* value,
                                      int selected, const char* label,
                                      int append) {
  // The form sends `value` and the user sees `label`. Neither is escaped here, so names go through
  // EscapeLabel first.
  Begin(out, append);
  out.Append("<option");
  AddAttribute(out, "value", value);
  if (selected) AddAttribute(out, "selected", "selected");
  out.AppendChar('>');
  out.Append(label);
  out.Append("</option>");
}

// ---------------------------------------------------------------------------
// Pickers

void CQToviMobileAppBase::WriteDateInput(CQString& out, const char* year_name,
                                         const char* month_name,
                                         const char* day_name, int year,
                                         int month, int day, int append,
                                         int required, int years_ahead) {
  Begin(out, append);
  CQDate today;
  today.SetToday();
  // A year, month or day of -1 means "not given". A required date then starts with the current
  // year, while a missing month or day stays an empty field.
  if (required && year == -1) year = today.year;
  CQString options;
  CQString number;
  for (int y = kFirstPickerYear; y <= today.year + years_ahead; ++y) {
    // An optional date gets its blank choice just before the current year, not at the top. If
    // today were in 2030, the list would run 2009 to 2029, "----", 2030 and on. The choice is
    // written inside the loop, so it needs `years_ahead` to be 0 or more for the loop to reach the
    // current year.
    if (!required && y == today.year) {
      WriteOption(options, "", year == -1, "----", 1);
    }
    number.Format("%d", y);
    WriteOption(options, number.GetString(), y == year, number.GetString(), 1);
  }
  WriteSelect(out, year_name, options.GetString(), 1);
  out.Append(kJaYear);
  // Both fields reuse the captured `number`, so it must be emptied for -1, or the day would show
  // the month's digits or the last year of the list. Month 7 is written as "7", without a leading
  // zero.
  auto number_field = [&](const char* name, int value) {
    if (value == -1) {
      number.Empty();
    } else {
      number.Format("%d", value);
    }
    WriteTextInput(out, name, number.GetString(), 1, kInputModeNumber, 4, 2);
  };
  number_field(month_name, month);
  out.Append(kJaMonth);
  number_field(day_name, day);
  out.Append(kJaDay);
}

void CQToviMobileAppBase::WriteTimeInput(CQString& out, const char* hour_name,
                                         const char* minute_name, int hour,
                                         int minute, int append, int duration) {
  Begin(out, append);
  CQString number;
  // With -1 the new string stays empty, and so does the field.
  if (hour != -1) number.Format("%d", hour);
  WriteTextInput(out, hour_name, number.GetString(), 1, kInputModeNumber, 4, 2);
  // `duration` changes only the unit after the number; the field takes two digits in both cases.
  out.Append(duration ? kJaHours : kJaHour);
  out.Append("\r\n");
  CQString options;
  // The blank choice is not marked as selected, but it comes first, so a browser shows it when no
  // other option is. Minute 35 selects "35"; -1, or a value off the five-minute steps such as 7,
  // matches nothing and shows "--".
  WriteOption(options, "", 0, "--", 1);
  for (int m = 0; m < 60; m += 5) {
    number.Format("%02d", m);
    WriteOption(options, number.GetString(), m == minute, number.GetString(),
                1);
  }
  WriteSelect(out, minute_name, options.GetString(), 1);
  out.Append(kJaMinute);
  out.Append("\r\n");
}

// ---------------------------------------------------------------------------
// Selects of users, groups and projects

void CQToviMobileAppBase::WriteUserOptions(CQString& out, int append,
                                           DWORD selected) {
  Begin(out, append);
  CQUserLogic* logic = GetMobileSystem()->GetToviUserApp()->GetUserLogic();
  CQDWordArray ids;
  logic->GetUserIDs(ids, 0);
  CQString value;
  CQString label;
  for (int i = 0; i < ids.GetCount(); ++i) {
    DWORD uid = ids.GetAt(i);
    const char* name = logic->GetAnyUserName(uid, 0);
    // An id for which no name is found is left out, so the list can be shorter than the ids.
    if (name == nullptr) continue;
    EscapeLabel(name, label);
    value.Format("%u", uid);
    WriteOption(out, value.GetString(), uid == selected, label.GetString(), 1);
  }
}

void CQToviMobileAppBase::WriteUserSelect(CQString& out, const char* name,
                                          int append, DWORD selected) {
  // The options are built in their own string, hence the 0; the caller's `append` applies only to
  // `out`.
  CQString options;
  WriteUserOptions(options, 0, selected);
  WriteSelect(out, name, options.GetString(), append);
}

void CQToviMobileAppBase::WriteGroupOptions(CQString& out, int append,
                                            int selected) {
  Begin(out, append);
  CQString label;
  label.Format("(%s)", kJaEverybody);
  // "Everybody" is not marked even when `selected` is 0. It is the first option, so it shows by
  // default when neither the second entry (-1) nor a listed group matches.
  WriteOption(out, "0", 0, label.GetString(), 1);
  label.Format("(%s)", kJaRelatives);
  WriteOption(out, "-1", selected == -1, label.GetString(), 1);
  CQUserLogic* logic = GetMobileSystem()->GetToviUserApp()->GetUserLogic();
  CQDWordArray ids;
  logic->GetGroupIDs(ids, 0);
  CQString value;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQGroupData group;
    // A group whose data cannot be read is skipped, and the rest of the list still appears.
    if (!logic->GetGroupData(ids.GetAt(i), 0, group)) continue;
    EscapeLabel(group.name.GetString(), label);
    value.Format("%u", group.gid);
    // The test for a positive value comes before the cast; otherwise -1 would turn into 4294967295
    // and be compared with the group ids.
    WriteOption(out, value.GetString(),
                selected > 0 && static_cast<DWORD>(selected) == group.gid,
                label.GetString(), 1);
  }
}

void CQToviMobileAppBase::WriteGroupSelect(CQString& out, const char* name,
                                           int append, int selected) {
  CQString options;
  WriteGroupOptions(options, 0, selected);
  WriteSelect(out, name, options.GetString(), append);
}

void CQToviMobileAppBase::WriteProjectOptions(CQString& out, int count,
                                              int append, DWORD selected,
                                              const char* selected_name) {
  // The order of the options does the selecting, as none of them is marked: a chosen project goes
  // first and the blank follows it, or the blank itself is first. With project 7 chosen and 3, 7,
  // 9 active, the list is 7, blank, 3, 9.
  Begin(out, append);
  CQProjectLogic* logic = GetMobileSystem()->GetProjectApp()->GetProjectLogic();
  CQPtrList<CQProjectData> projects;
  DWORD prev_id = 0;
  DWORD next_id = 0;
  int total = 0;
  // The neighbouring ids and the total are required by the call but not used, because a select has
  // no paging.
  logic->ListActiveProjects(0, count, 0, 0, projects, prev_id, next_id, total);
  CQString value;
  CQString label;
  // Both id and name are needed. The chosen entry is written from these two arguments, so it
  // appears even when the active list does not contain that project.
  int chosen = selected != 0 && selected_name != nullptr;
  if (chosen) {
    EscapeLabel(selected_name, label);
    value.Format("%u", selected);
    WriteOption(out, value.GetString(), 0, label.GetString(), 1);
  }
  WriteOption(out, "", 0, "--------", 1);
  for (CQPosition pos = projects.GetHeadPosition(); pos != nullptr;) {
    CQProjectData* project = projects.GetNext(pos);
    // The chosen project already stands at the top and must not appear twice.
    if (chosen && project->id == selected) continue;
    EscapeLabel(logic->GetDataShortName(*project), label);
    value.Format("%u", project->id);
    WriteOption(out, value.GetString(), 0, label.GetString(), 1);
  }
}

void CQToviMobileAppBase::WriteProjectSelect(CQString& out, const char* name,
                                             int count, DWORD selected,
                                             const char* selected_name) {
  // There is no `append` argument here: the select is always added to `out`.
  CQString options;
  WriteProjectOptions(options, count, 0, selected, selected_name);
  WriteSelect(out, name, options.GetString(), 1);
}

// ---------------------------------------------------------------------------
// Dates, templates, searches

void CQToviMobileAppBase::WriteDate(CQString& out, const CQDate& date,
                                    int append, int colored) {
  Begin(out, append);
  CQString text;
  GetMobileSystem()->FormatDate(date, text, kFlagJapaneseDate | kFlagWeekday);
  if (!colored) {
    out.Append(text);
    return;
  }
  CQSystemLogic* logic = GetMobileSystem()->GetSystemApp()->GetSystemLogic();
  int weekday = date.GetDayOfWeek();
  // The holiday test comes first, so an anniversary on a Saturday gets the holiday colour and not
  // the Saturday one. Sunday (0) shares the holiday colour.
  if (logic->GetAnniversaryName(date, 0) != nullptr || weekday == 0) {
    WriteColored(out, text.GetString(), kColorHoliday, 1);
  } else if (weekday == 6) {
    WriteColored(out, text.GetString(), kColorSaturday, 1);
  } else {
    out.Append(text);
  }
}

void CQToviMobileAppBase::WriteDateParts(CQString& out, int year, int month,
                                         int day, int append, int colored) {
  CQDate date;
  date.Set(year, month, day);
  WriteDate(out, date, append, colored);
}

int CQToviMobileAppBase::WriteAnniversary(CQString& out, const CQDate& date,
                                          int append, int colored) {
  CQSystemLogic* logic = GetMobileSystem()->GetSystemApp()->GetSystemLogic();
  const char* name = logic->GetAnniversaryName(date, 0);
  // Returns before `out` is touched. On a day without an anniversary the old text stays even when
  // `append` is 0, so callers should go by the result and not by whether `out` is empty.
  if (name == nullptr) return 0;
  // The name is copied first, so the writing below does not depend on the logic's own buffer.
  CQString kept(name);
  if (colored) {
    WriteColored(out, kept.GetString(), kColorAnniversary, append);
  } else {
    Begin(out, append);
    out.Append(kept);
  }
  return 1;
}

int CQToviMobileAppBase::WriteTemplate(CQString& out, const char* directory,
                                       const char* page, int append) {
  CQToviMobileSystem* system = GetMobileSystem();
  CQString path;
  system->MakeTemplatePath(directory, page, path);
  // A fresh page is rendered straight into `out`, so what `out` holds after a failure is up to
  // RenderTemplate.
  if (!append) return system->RenderTemplate(path.GetString(), out);
  // When appending, the page is rendered aside and added only if that succeeds, so a failure
  // leaves the text already in `out` as it was.
  CQString scratch;
  if (!system->RenderTemplate(path.GetString(), scratch)) return 0;
  out.Append(scratch);
  return 1;
}

DWORD CQToviMobileAppBase::StartProjectSearch(const char* keyword, int status) {
  CQProjectLogic* logic = GetMobileSystem()->GetProjectApp()->GetProjectLogic();
  // The search object lives only for this call. Status, condition and page are set before
  // ExecuteSearch runs it for the logged-in user, and the serial is read afterwards; that number
  // is all the caller gets to refer to the search.
  CQProjectSearch search(logic);
  search.SetStatus(status);
  search.SetCondition(keyword, "", 3, 0);
  search.SetPageSize(kProjectSearchPageSize);
  search.SetPageNumber(0);
  logic->ExecuteSearch(&search, logic->GetLoginUserID());
  return search.GetSerial();
}
