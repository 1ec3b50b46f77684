// The mobile schedule views: the top page's block, a user's week, a group's
// day, one entry with its action links, and the user and group forms.
#include "mobile/schedule_mobile_app.h"

#include "apps/schedule/schedule_logic.h"
#include "apps/user/user_data.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

namespace {

// Runs schedule operations by name and renders the handset pages for a user's week, a group's day
// and a single entry, plus the forms that choose a user or group. DispatchOperation finds the
// handler in one of two tables; views fill the output string, while actions take none. The top
// page, week and day views all list entries through WriteDayEntries and WriteEntryLine, whose
// links lead to ViewSchedule. From there, links carry the entry's ID on to the forms, which use it
// to lead back. Page links are built by PageLink, already escaped for markup, and redirects by
// RedirectTo, unescaped.
constexpr char kRuleColor[] = "#66CC66";

using ViewHandler = int (CQScheduleMobileApp::*)(CQString&);
using ActionHandler = int (CQScheduleMobileApp::*)();

// A view can be reached by name only through a row here. The names are matched without regard to
// case, and the first match wins.
const struct {
  const char* name;
  ViewHandler handler;
} kViews[] = {
    {"ViewTopPageInfo", &CQScheduleMobileApp::ViewTopPageInfo},
    {"ViewUserWeek", &CQScheduleMobileApp::ViewUserWeek},
    {"ViewGroupDay", &CQScheduleMobileApp::ViewGroupDay},
    {"ViewSchedule", &CQScheduleMobileApp::ViewSchedule},
    {"ViewUserForm", &CQScheduleMobileApp::ViewUserForm},
    {"ViewGroupForm", &CQScheduleMobileApp::ViewGroupForm},
    {"ViewPutForm", &CQScheduleMobileApp::ViewPutForm},
    {"ViewMemberForm", &CQScheduleMobileApp::ViewMemberForm},
    {"ViewBackToPut", &CQScheduleMobileApp::ViewBackToPut},
    {"ViewModifyForm", &CQScheduleMobileApp::ViewModifyForm},
    {"ViewDeleteForm", &CQScheduleMobileApp::ViewDeleteForm},
    {"ViewFixForm", &CQScheduleMobileApp::ViewFixForm},
    {"ViewAddCandidateForm", &CQScheduleMobileApp::ViewAddCandidateForm},
    {"ViewDeleteCandidateForm", &CQScheduleMobileApp::ViewDeleteCandidateForm},
};

// Kept apart from the views because these handlers take no output string. This table is searched
// second, so a name present in both would run the view.
const struct {
  const char* name;
  ActionHandler handler;
} kActions[] = {
    {"PutSchedule", &CQScheduleMobileApp::PutSchedule},
    {"SetMember", &CQScheduleMobileApp::SetMember},
    {"SetProject", &CQScheduleMobileApp::SetProject},
    {"ModifySchedule", &CQScheduleMobileApp::ModifySchedule},
    {"DeleteSchedule", &CQScheduleMobileApp::DeleteSchedule},
    {"FixSchedule", &CQScheduleMobileApp::FixSchedule},
    {"AddCandidate", &CQScheduleMobileApp::AddCandidate},
    {"DeleteCandidate", &CQScheduleMobileApp::DeleteCandidate},
};

}  // namespace

// Both bases receive the same system object, so the mobile helpers and the schedule logic work on
// one system.
CQScheduleMobileApp::CQScheduleMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQScheduleAppBase(system) {}

CQScheduleMobileApp::~CQScheduleMobileApp() = default;

// Output is emptied before the lookup, so an action or an unknown name leaves it empty. An unknown
// name still returns 1.
int CQScheduleMobileApp::DispatchOperation(const char* name, CQString& output) {
  output.Empty();
  for (const auto& view : kViews) {
    if (CompareNoCaseSjis(name, view.name) == 0) {
      return (this->*view.handler)(output);
    }
  }
  for (const auto& action : kActions) {
    if (CompareNoCaseSjis(name, action.name) == 0) {
      return (this->*action.handler)();
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Helpers

CQScheduleLogic& CQScheduleMobileApp::Logic() { return *GetScheduleLogic(); }

// pairs is joined directly to the page code, so it must be empty or begin with "&": page "v" with
// "&s=12" gives "_d=s&_f=v&s=12". Escaping comes last, once MakeSessionUrl has built the whole
// URL, and callers must not escape the result again.
void CQScheduleMobileApp::PageLink(const char* page, const char* pairs,
                                   CQString& out) {
  CQString query;
  query.Format("%s=%s&%s=%s%s", "_d", "s", "_f", page, pairs);
  GetMobileSystem()->MakeSessionUrl(query.GetString(), out);
  GetMobileSystem()->EscapeText(out, 0);
}

// The session ID goes between pairs and fragment, so a nonempty fragment must bring its own "&".
// The result is always 0, which lets a handler return this call directly.
int CQScheduleMobileApp::RedirectTo(const char* page, const char* pairs,
                                    const char* fragment) {
  CQString args;
  args.Format("%s&%s=%s%s", pairs, "_ss", GetMobileSystem()->GetSessionID(),
              fragment);
  RedirectToPage(args.GetString(), page, "s", 0);
  return 0;
}

// Code 0 leads to the entry's view. Any other code goes to notice_page with the code attached:
// entry 12 with code 3 gives "&s=12&_me=3".
int CQScheduleMobileApp::RedirectToEntry(DWORD sid, int code,
                                         const char* notice_page) {
  CQString pairs;
  if (code != 0) {
    pairs.Format("&%s=%u&%s=%d", "s", sid, "_me", code);
    return RedirectTo(notice_page, pairs.GetString(), "");
  }
  pairs.Format("&%s=%u", "s", sid);
  return RedirectTo("v", pairs.GetString(), "");
}

// Takes the day from the system's start time instead of reading a clock here, and drops the time
// of day so that the result can be compared with other dates.
CQDate CQScheduleMobileApp::Today() {
  CQDateTime now(GetMobileSystem()->GetStartTime());
  CQDate today;
  today.Set(now.year, now.month, now.day);
  return today;
}

// The ID has to be in entry before GetScheduleData is called, since that is how the record is
// named. An ID of 0 is refused without asking the logic, with the same error as a record that
// cannot be loaded.
void CQScheduleMobileApp::ReadRequestEntry(CQScheduleData& entry,
                                           int writable) {
  entry.sid = GetArgDWord("s", 0, 0);
  if (entry.sid == 0 || !Logic().GetScheduleData(entry, writable, 0)) {
    ThrowError(kErrRecordMissing);
  }
}

// Each part falls back to today on its own. On 20 May, a request with only d=3 means 3 May, and a
// request with no date means today, which the "today" links rely on.
CQDate CQScheduleMobileApp::ReadRequestDate() {
  CQDate today = Today();
  CQDate date;
  date.Set(GetArgLong("y", 0, today.year), GetArgLong("m", 0, today.month),
           GetArgLong("d", 0, today.day));
  // Mixing given and default parts can produce a day that does not exist, such as m=2 sent on the
  // 31st, so the check has to follow the merge.
  if (!date.IsValid()) ThrowError(kErrBadValue);
  return date;
}

// 0 selects the full user list and -1 the relative users; other values are group IDs. The -1 case
// must be handled before the cast, which would turn it into 4294967295.
void CQScheduleMobileApp::GetChoiceUsers(int group, CQDWordArray& out) {
  if (group == 0) {
    Logic().GetUserIDs(out, 0);
  } else if (group == -1) {
    Logic().GetRelativeUserIDs(out, 0);
  } else {
    Logic().GetGroupMemberIDs(static_cast<DWORD>(group), out, 0);
  }
}

// ---------------------------------------------------------------------------
// Entry lines

void CQScheduleMobileApp::FormatTimeSpan(int hour, int minute, int end_hour,
                                         int end_minute, CQString& output) {
  // A negative start hour means no time is set. The result is then empty, and callers test for
  // that to leave out the time and its separator.
  output.Empty();
  if (hour < 0) return;
  // A negative minute counts as 0, so hour 9 with minute -1 gives "9:00". The end minute is
  // treated the same way.
  output.Format("%d:%02d", hour, minute < 0 ? 0 : minute);
  if (end_hour < 0) return;
  CQString end;
  end.Format("%s%d:%02d", kJaTilde, end_hour, end_minute < 0 ? 0 : end_minute);
  output.Append(end);
}

void CQScheduleMobileApp::FormatEntryTime(const CQScheduleData& entry,
                                          CQString& output) {
  FormatTimeSpan(entry.hour, entry.minute, entry.end_hour, entry.end_minute,
                 output);
}

// Only the time and title go inside the link; the bullet, the tentative mark and the private mark
// stay outside it. The line break at the end is part of the entry, so callers add none.
void CQScheduleMobileApp::WriteEntryLine(const CQScheduleData& entry,
                                         int with_link, int with_time,
                                         CQString& output, int append) {
  Begin(output, append);
  // When WriteEmoji reports that it wrote nothing, a text bullet takes its place.
  if (!GetMobileSystem()->WriteEmoji(kEmojiSchedule, output, 1)) {
    output.Append(kJaScheduleBullet);
  }
  if (entry.reserve) output.Append(kJaTentativeMark);
  CQString label;
  if (with_time) {
    FormatEntryTime(entry, label);
    if (!label.IsEmpty()) label.AppendChar(' ');
  }
  CQString text;
  // Prefix "A", project "Site" and subject "Visit" give "[A]Site:Visit". The colon appears only
  // between a project and a subject, so without the subject the text is "[A]Site".
  if (!entry.subject_prefix.IsEmpty()) {
    text.Format("[%s]", entry.subject_prefix.GetString());
  }
  if (!entry.project.IsEmpty()) {
    text.Append(entry.project);
    if (!entry.subject.IsEmpty()) text.AppendChar(':');
  }
  text.Append(entry.subject);
  CQString escaped;
  // The stored parts are joined raw and escaped once as a whole. The time already in label
  // consists of digits and fixed text and is not escaped.
  EscapeStored(text.GetString(), escaped);
  label.Append(escaped);
  if (with_link) {
    CQString pairs;
    pairs.Format("&%s=%u", "s", entry.sid);
    CQString url;
    PageLink("v", pairs.GetString(), url);
    WriteLink(output, label.GetString(), url.GetString(), 1, '\0', nullptr);
  } else {
    output.Append(label);
  }
  if (entry.closed) output.Append(kJaPrivateMark);
  WriteLineBreak(output);
}

// Two fetches fill the same list before anything is printed, so the entries form one listing and
// the "no entries" text appears only when both found nothing.
void CQScheduleMobileApp::WriteDayEntries(DWORD uid, const CQDate& date,
                                          CQString& output, int append) {
  Begin(output, append);
  CQPtrList<CQScheduleData> entries;
  Logic().GetDateSchedules(uid, date, entries, 0, 0);
  Logic().GetDaySchedules(uid, date, entries, 0, 0);
  for (CQPosition pos = entries.GetHeadPosition(); pos != nullptr;) {
    WriteEntryLine(*entries.GetNext(pos), 1, 1, output, 1);
  }
  if (entries.IsEmpty()) {
    output.Append(kJaNoEntries);
    WriteLineBreak(output);
  }
}

// Replaces the contents of output, unlike the writers that can append, so a page under
// construction must not be passed in. IDs without a known name are skipped.
void CQScheduleMobileApp::WriteMemberNames(CQString& output,
                                           const CQDWordArray& ids,
                                           const char* prefix) {
  output.Empty();
  CQString name;
  for (int i = 0; i < ids.GetCount(); ++i) {
    const char* known = Logic().GetAnyUserName(ids.GetAt(i), 0);
    if (known == nullptr) continue;
    // Tests the text and not the index, so skipped IDs at the front leave no leading break.
    // Nothing follows the last name either.
    if (!output.IsEmpty()) WriteLineBreak(output);
    if (prefix != nullptr) output.Append(prefix);
    EscapeStored(known, name);
    output.Append(name);
  }
}

// ---------------------------------------------------------------------------
// Top page, week, day

int CQScheduleMobileApp::ViewTopPageInfo(CQString& output) {
  // This block needs a login, whereas the week view can be opened for any user named in the
  // request.
  DWORD uid = Logic().RequireLoginUserID();
  CQDate today = Today();
  CQString date;
  WriteDate(date, today, 0, 0);
  date.Append(kJaTodaysSchedule);
  WriteHeading(output, date.GetString(), 0);
  WriteLineBreak(output);
  WriteDayEntries(uid, today, output, 1);
  WriteLineBreak(output);
  // A copy is advanced, so today stays as it is. On 31 May the link carries m=6 and d=1, and the
  // linked week starts from that day.
  CQDate tomorrow(today);
  tomorrow.NextDay();
  CQString pairs;
  pairs.Format("&%s=%u&%s=%d&%s=%d&%s=%d", "u", uid, "y", tomorrow.year, "m",
               tomorrow.month, "d", tomorrow.day);
  CQString url;
  PageLink("w", pairs.GetString(), url);
  WriteLink(output, kJaNextWeekFromTomorrow, url.GetString(), 1, '3',
            "&gt;&gt;");
  WriteLineBreak(output);
  return 1;
}

// Without "u" the login user's week is shown. The week starts on the requested date, whatever its
// weekday.
int CQScheduleMobileApp::ViewUserWeek(CQString& output) {
  DWORD uid = GetArgDWord("u", 0, Logic().GetLoginUserID());
  CQDate date = ReadRequestDate();
  const char* known = Logic().GetAnyUserName(uid, 0);
  if (known == nullptr) ThrowError(kErrUserMissing);
  CQString title;
  EscapeStored(known, title);
  title.Append(kJaUsersSchedule);
  WriteCenter(output, title.GetString(), 0);
  WriteRule(output, kRuleColor);
  CQDate day(date);
  // day moves on while date stays fixed for the links below. Starting on 28 May, the seven passes
  // cover 28 May to 3 June.
  for (int i = 0; i < 7; ++i, day.NextDay()) {
    WriteDate(output, day, 1, 1);
    WriteLineBreak(output);
    // The break is written only if there was an anniversary, so ordinary days get no blank line.
    if (WriteAnniversary(output, day, 1, 1)) WriteLineBreak(output);
    WriteDayEntries(uid, day, output, 1);
    WriteRule(output, nullptr);
  }
  auto week_link = [&](const CQDate& first, const char* caption, char key,
                       const char* fallback) {
    CQString pairs;
    pairs.Format("&%s=%d&%s=%d&%s=%d&%s=%u", "y", first.year, "m", first.month,
                 "d", first.day, "u", uid);
    CQString url;
    PageLink("w", pairs.GetString(), url);
    WriteLink(output, caption, url.GetString(), 1, key, fallback);
    WriteLineBreak(output);
  };
  CQDate previous(date);
  // Seven days either way makes neighbouring pages meet without overlap: from 10 May the links go
  // to 3 May and 17 May.
  previous.AddDays(-7);
  week_link(previous, kJaPrevWeek, '1', "&lt;&lt;");
  // Left out when the page already starts today. The link sends only the user, and ReadRequestDate
  // fills in today's date.
  if (date.Compare(Today()) != 0) {
    CQString pairs;
    pairs.Format("&%s=%u", "u", uid);
    CQString url;
    PageLink("w", pairs.GetString(), url);
    WriteLink(output, kJaThisWeek, url.GetString(), 1, '2', nullptr);
    WriteLineBreak(output);
  }
  CQDate next(date);
  next.AddDays(7);
  week_link(next, kJaNextWeek, '3', "&gt;&gt;");
  return 1;
}

int CQScheduleMobileApp::ViewGroupDay(CQString& output) {
  // Read as a signed number so that -1 can reach GetChoiceUsers. Without "g" the value is 0, which
  // lists the users from GetUserIDs.
  int group = GetArgLong("g", 0, 0);
  CQDate date = ReadRequestDate();
  CQDWordArray users;
  GetChoiceUsers(group, users);
  CQString text;
  WriteDate(text, date, 0, 1);
  WriteCenter(output, text.GetString(), 0);
  text.Empty();
  if (WriteAnniversary(text, date, 0, 1)) {
    WriteCenter(output, text.GetString(), 1);
  }
  WriteRule(output, kRuleColor);
  for (int i = 0; i < users.GetCount(); ++i) {
    const char* known = Logic().GetAnyUserName(users.GetAt(i), 0);
    // A single user without a name stops the whole page here, whereas WriteMemberNames passes over
    // such an ID.
    if (known == nullptr) ThrowError(kErrUserMissing);
    EscapeStored(known, text);
    output.Append(text);
    output.Append(kJaUsersSchedule);
    WriteLineBreak(output);
    WriteDayEntries(users.GetAt(i), date, output, 1);
    WriteRule(output, nullptr);
  }
  // A null day stands for today: the link then carries only the group and leaves the date to
  // ReadRequestDate. The group is printed with %d so that -1 survives the round trip.
  auto day_link = [&](const CQDate* day, const char* caption, char key,
                      const char* fallback) {
    CQString pairs;
    if (day != nullptr) {
      pairs.Format("&%s=%d&%s=%d&%s=%d&%s=%d", "y", day->year, "m", day->month,
                   "d", day->day, "g", group);
    } else {
      pairs.Format("&%s=%d", "g", group);
    }
    CQString url;
    PageLink("d", pairs.GetString(), url);
    WriteLink(output, caption, url.GetString(), 1, key, fallback);
    WriteLineBreak(output);
  };
  CQDate previous(date);
  previous.PrevDay();
  day_link(&previous, kJaPrevDay, '1', "&lt;&lt;");
  if (date.Compare(Today()) != 0) day_link(nullptr, kJaToday, '2', nullptr);
  CQDate next(date);
  next.NextDay();
  day_link(&next, kJaNextDay, '3', "&gt;&gt;");
  return 1;
}

// ---------------------------------------------------------------------------
// One entry

int CQScheduleMobileApp::ViewSchedule(CQString& output) {
  CQScheduleData entry;
  entry.sid = GetArgDWord("s", 1, 0);
  if (!Logic().GetScheduleData(entry, 0, 0)) ThrowError(kErrRecordMissing);
  WriteDate(output, entry.date, 0, 1);
  WriteLineBreak(output);
  CQString text;
  FormatEntryTime(entry, text);
  if (!text.IsEmpty()) {
    output.Append(text);
    WriteLineBreak(output);
  }
  // No link, because this is the entry's own page, and no time, because it was written just above.
  WriteEntryLine(entry, 0, 0, output, 1);
  CQToviMobileSystem* system = GetMobileSystem();
  // The candidate list can include the entry being shown, which the loop skips, so there is
  // something else to list only from two candidates on.
  if (entry.reserve && entry.candidates.GetCount() > 1) {
    WriteHeading(output, kJaOtherCandidates, 1);
    WriteLineBreak(output);
    for (CQPosition pos = entry.candidates.GetHeadPosition(); pos != nullptr;) {
      CQScheduleCandidate* candidate = entry.candidates.GetNext(pos);
      if (candidate == nullptr) ThrowError(kErrRecordUnavailable);
      if (candidate->sid == entry.sid) continue;
      // Must run before the date and times are used below, as it loads the candidate's details.
      if (!Logic().LoadCandidate(*candidate, 0)) ThrowError(kErrRecordMissing);
      CQString caption;
      WriteDate(caption, candidate->date, 0, 0);
      FormatTimeSpan(candidate->hour, candidate->minute, candidate->end_hour,
                     candidate->end_minute, text);
      if (!text.IsEmpty()) {
        caption.AppendChar(' ');
        caption.Append(text);
      }
      CQString pairs;
      pairs.Format("&%s=%u", "s", candidate->sid);
      CQString url;
      PageLink("v", pairs.GetString(), url);
      WriteLink(output, caption.GetString(), url.GetString(), 1, '\0', nullptr);
      WriteLineBreak(output);
    }
  }
  if (!entry.memo.IsEmpty()) {
    WriteHeading(output, kJaMemo, 1);
    WriteLineBreak(output);
    EscapeStored(entry.memo.GetString(), text);
    output.Append(text);
    WriteLineBreak(output);
  }
  WriteHeading(output, kJaMembers, 1);
  WriteLineBreak(output);
  // WriteMemberNames empties its target, so the names are collected in text first; passing output
  // would erase the page built so far.
  WriteMemberNames(text, entry.member_ids, nullptr);
  output.Append(text);
  WriteRule(output, nullptr);

  CQString pairs;
  // Shared by the action links and by the user and group links further down, so it must keep
  // holding this entry's ID.
  pairs.Format("&%s=%u", "s", entry.sid);
  auto action = [&](CQEmojiID emoji, const char* caption, const char* page) {
    system->WriteEmoji(emoji, output, 1);
    CQString url;
    PageLink(page, pairs.GetString(), url);
    WriteLink(output, caption, url.GetString(), 1, '\0', nullptr);
    WriteLineBreak(output);
  };
  action(kEmojiEdit, kJaModify, "md");
  action(kEmojiDelete, kJaDelete, "dl");
  // Opens the same "pt" page as the new entry link below; the entry ID is what makes the
  // difference.
  action(kEmojiCopy, kJaCopyEntry, "pt");
  if (entry.reserve) {
    action(kEmojiMark, kJaFixDate, "fx");
    action(kEmojiEdit, kJaAddCandidate, "ca");
    // Removing a candidate is offered only while the entry has more than one.
    if (entry.candidates.GetCount() > 1) {
      action(kEmojiDelete, kJaDeleteCandidate, "cd");
    }
  }
  WriteRule(output, kRuleColor);
  CQString url;
  // The entry ID goes along so that BackOfChoiceForm can point the form's back link at this entry
  // again.
  PageLink("u", pairs.GetString(), url);
  WriteLink(output, kJaPersonalSchedule, url.GetString(), 1, '7', nullptr);
  WriteLineBreak(output);
  PageLink("g", pairs.GetString(), url);
  WriteLink(output, kJaGroupSchedule, url.GetString(), 1, '8', nullptr);
  WriteLineBreak(output);
  PageLink("pt", "", url);
  WriteLink(output, kJaNewEntry, url.GetString(), 1, '9', nullptr);
  WriteRule(output, nullptr);
  int back = system->GetBackUrl(url);
  system->EscapeText(url, 0);
  WriteLink(output, back ? kJaGoBack : kJaToTopPage, url.GetString(), 1, '0',
            nullptr);
  return 1;
}

// ---------------------------------------------------------------------------
// The user and group forms

namespace {

// The back link of the user and group forms: the entry "s" when given,
// else the session's back page or top page.
void BackOfChoiceForm(CQScheduleMobileApp& app, DWORD sid, CQString& url) {
  CQToviMobileSystem* system = app.GetMobileSystem();
  // An entry ID of 0 means the form was opened without an entry. Both branches escape the URL, so
  // callers put it into a link as it is.
  if (sid == 0) {
    system->GetBackUrl(url);
    system->EscapeText(url, 0);
    return;
  }
  CQString query;
  query.Format("%s=%s&%s=%s&%s=%u", "_d", "s", "_f", "v", "s", sid);
  system->MakeSessionUrl(query.GetString(), url);
  system->EscapeText(url, 0);
}

}  // namespace

// The input names "u", "y", "m" and "d" match the arguments that ViewUserWeek reads, so a rename
// has to be made in both places.
int CQScheduleMobileApp::ViewUserForm(CQString& output) {
  output.Append(kJaTarget);
  WriteLineBreak(output);
  CQDWordArray ids;
  Logic().GetUserIDs(ids, 0);
  DWORD me = Logic().GetLoginUserID();
  CQString options;
  CQString value;
  CQString label;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQUserData user;
    // IDs whose user data cannot be loaded are left out of the choice, and the rest of the list
    // still appears.
    if (!Logic().GetUserData(ids.GetAt(i), 0, user)) continue;
    const char* name = Logic().GetAnyUserName(ids.GetAt(i), 0);
    EscapeStored(name, label);
    value.Format("%u", ids.GetAt(i));
    // Options pile up in their own string, with the login user preselected, and are handed to
    // WriteSelect as one block after the loop.
    WriteOption(options, value.GetString(), ids.GetAt(i) == me,
                label.GetString(), 1);
  }
  WriteSelect(output, "u", options.GetString(), 1);
  output.Append(kJaSan);
  WriteLineBreak(output);
  output.Append(kJaStartDate);
  WriteLineBreak(output);
  CQDate today = Today();
  WriteDateInput(output, "y", "m", "d", today.year, today.month, today.day, 1,
                 1, 5);
  output.Append(kJaTilde);
  WriteLineBreak(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaShowWeek, 1);
  WriteRule(output, kRuleColor);
  CQString url;
  BackOfChoiceForm(*this, GetArgDWord("s", 0, 0), url);
  WriteLink(output, kJaGoBack, url.GetString(), 1, '0', nullptr);
  return 1;
}

// Uses the names "g", "y", "m" and "d" that ViewGroupDay reads. The login user's group and today's
// date are filled in beforehand, so submitting the form untouched asks for that group's day.
int CQScheduleMobileApp::ViewGroupForm(CQString& output) {
  output.Append(kJaGroup);
  WriteLineBreak(output);
  WriteGroupSelect(output, "g", 1, Logic().GetLoginUserGroupID(0));
  WriteLineBreak(output);
  output.Append(kJaDate);
  WriteLineBreak(output);
  CQDate today = Today();
  WriteDateInput(output, "y", "m", "d", today.year, today.month, today.day, 1,
                 1, 5);
  WriteLineBreak(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaShowMembers, 1);
  WriteRule(output, kRuleColor);
  CQString url;
  BackOfChoiceForm(*this, GetArgDWord("s", 0, 0), url);
  WriteLink(output, kJaGoBack, url.GetString(), 1, '0', nullptr);
  return 1;
}
