// The schedule pages: the dispatcher, the request helpers and the actions.
#include "apps/schedule/schedule_cgi_app.h"

#include <memory>

#include "apps/schedule/schedule_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value_collection.h"
#include "common/schedule_data.h"
#include "framework/system.h"
#include "mail/mail_composer.h"

namespace {

// One row of the dispatch table: the requested name is compared with `name`, and `call` is a
// lambda without captures, which can therefore be held as a plain function pointer. The rows of
// the actions ignore `output`; those of the View operations pass it on.
struct CQScheduleOperation {
  const char* name;
  int (*call)(CQScheduleCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQScheduleOperation kScheduleOperations[] = {
    {"AddSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.AddSchedule(); }},
    {"ModifySchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.ModifySchedule(); }},
    {"DeleteSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.DeleteSchedule(); }},
    {"SendSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.SendSchedule(); }},
    {"FixSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.FixSchedule(); }},
    {"SetConfig", [](CQScheduleCGIApp& a, CQString&) { return a.SetConfig(); }},
    {"AddSubjectPrefix",
     [](CQScheduleCGIApp& a, CQString&) { return a.AddSubjectPrefix(); }},
    {"ModifySubjectPrefix",
     [](CQScheduleCGIApp& a, CQString&) { return a.ModifySubjectPrefix(); }},
    {"DeleteSubjectPrefix",
     [](CQScheduleCGIApp& a, CQString&) { return a.DeleteSubjectPrefix(); }},
    {"OrderSubjectPrefix",
     [](CQScheduleCGIApp& a, CQString&) { return a.OrderSubjectPrefix(); }},
    {"SetNotifyConfig",
     [](CQScheduleCGIApp& a, CQString&) { return a.SetNotifyConfig(); }},
    {"SetCheck", [](CQScheduleCGIApp& a, CQString&) { return a.SetCheck(); }},
    {"DeleteAll", [](CQScheduleCGIApp& a, CQString&) { return a.DeleteAll(); }},
    {"ViewScheduleDay",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewScheduleDay(o); }},
    {"ViewSchedule",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewSchedule(o); }},
    {"ViewScheduleTag",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewScheduleTag(o); }},
    {"ViewGroupWeek",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewGroupWeek(o); }},
    {"ViewGroupDay",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewGroupDay(o); }},
    {"ViewUsersWeek",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewUsersWeek(o); }},
    {"ViewUsersDay",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewUsersDay(o); }},
    {"ViewMonth",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewMonth(o); }},
    {"ViewWeek",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewWeek(o); }},
    {"ViewDay", [](CQScheduleCGIApp& a, CQString& o) { return a.ViewDay(o); }},
    {"ViewConfig",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewConfig(o); }},
    {"ViewSubjectPrefixes",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewSubjectPrefixes(o); }},
    {"ViewSubjectPrefix",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewSubjectPrefix(o); }},
    {"ViewNotifyConfig",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewNotifyConfig(o); }},
    {"ViewCheck",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewCheck(o); }},
    {"ViewCheckedSchedules",
     [](CQScheduleCGIApp& a, CQString& o) {
       return a.ViewCheckedSchedules(o);
     }},
    {"ViewScheduleMembers",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewScheduleMembers(o); }},
    {"ViewTopMembers",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewTopMembers(o); }},
    {"ViewSendConfig",
     [](CQScheduleCGIApp& a, CQString& o) { return a.ViewSendConfig(o); }},
    {"OutputSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.OutputSchedule(); }},
    {"ImportSchedule",
     [](CQScheduleCGIApp& a, CQString&) { return a.ImportSchedule(); }},
    {"CloseDB",
     [](CQScheduleCGIApp& a, CQString&) {
       // This row reaches past the page class to its logic and answers 1 itself, the value the
       // actions give when they do nothing.
       a.GetScheduleLogic()->CloseScheduleDatabase();
       return 1;
     }},
};

// The ways of the entry form ("method").
enum { kSingle, kRepeat, kReserve };

// Turns a null text into an empty one, so that the result can be compared or assigned without a
// null test.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CQScheduleCGIApp::CQScheduleCGIApp(CQSystem* system)
    : CQScheduleAppBase(system) {}

CQScheduleCGIApp::~CQScheduleCGIApp() = default;

// Answers the two hour settings from the schedule logic and leaves other names to the base. Both
// settings are returned through the one member setting_, so a pointer got for "beginhour" shows
// the end hour after a call for "endhour": use the value before asking for the next.
CQValue* CQScheduleCGIApp::GetValue(const char* name) {
  CQScheduleLogic* logic = GetScheduleLogic();
  CQValue* stored = nullptr;
  if (CompareNoCaseSjis(name, "beginhour") == 0) {
    stored = logic->GetBeginHour(0);
  } else if (CompareNoCaseSjis(name, "endhour") == 0) {
    stored = logic->GetEndHour(0);
  } else {
    return CQScheduleAppBase::GetValue(name);
  }
  // A setting the logic does not have gives null here; the base is not asked for it.
  if (stored == nullptr) return nullptr;
  setting_.Assign(*stored);
  return &setting_;
}

// Walks the table from the top and calls the first row whose name matches, whatever the case:
// "viewday" reaches ViewDay. The output is emptied only on a match, so the base gets it untouched
// for a name the table lacks.
int CQScheduleCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQScheduleOperation& operation : kScheduleOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      output.Empty();
      return operation.call(*this, output);
    }
  }
  return CQScheduleAppBase::DispatchOperation(name, output);
}

// ---- Helpers ----

const char* CQScheduleCGIApp::ArgText(const char* name) {
  // A missing argument reads as empty text here. Code that must tell missing from empty asks
  // GetArgText itself, as SetCheck does for "gid".
  return TextOr(GetArgText(name, 0));
}

// Ends an action that has done its work: the answer is 0, against the 1 of a request that was no
// POST. `extra` is null or holds pairs such as "&sid=12".
int CQScheduleCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

DWORD CQScheduleCGIApp::RequireLogin() {
  return GetScheduleLogic()->RequireLoginUserID();
}

// Takes the day from the system's start time, not from the clock at the call, and keeps it in
// today_. Later calls on this object thus give the same day, even past midnight.
void CQScheduleCGIApp::GetToday(CQDate& out) {
  if (today_.IsNull()) {
    CQDateTime now(GetSystem()->GetStartTime());
    today_.Set(now.year, now.month, now.day);
  }
  out.Assign(today_);
}

// A missing or unset part goes into the date as 0, and no range is checked here; whoever uses the
// date has to deal with 0/0/0.
void CQScheduleCGIApp::ReadDateArgs(const char* year, const char* month,
                                    const char* day, CQDate& date) {
  date.Set(GetArgLong(year, 0, 0), GetArgLong(month, 0, 0),
           GetArgLong(day, 0, 0));
}

// Adds the code behind the pairs already in `extra`: "&sid=12" with code 3 becomes
// "&sid=12&_me=3". Code 0 adds nothing, so the next page sees the argument only when there is
// something to report.
void CQScheduleCGIApp::AppendMailResult(int code, CQString& extra) {
  if (code == 0) return;
  CQString pair;
  pair.Format("&%s=%d", "_me", code);
  extra.Append(pair);
}

namespace {

// An empty or unknown method counts as a single entry, so a form without the argument still works.
int FormMethod(const char* method) {
  if (CompareNoCaseSjis(method, "repeat") == 0) return kRepeat;
  if (CompareNoCaseSjis(method, "reserve") == 0) return kReserve;
  return kSingle;
}

}  // namespace

// The cycle decides which rule arguments are read: 2 takes the weekday, 3 the day, 4 both weekday
// and week. With cycle 4, a "repeat_day" left in the form is ignored. The first day comes from the
// same year, month and day arguments that a single entry uses for its date; data.date is not set
// here.
void CQScheduleCGIApp::ReadRepeatArgs(CQScheduleData& data) {
  data.repeat = GetArgLong("repeat_cycle", 0, 0);
  if (data.repeat == 2 || data.repeat == 4) {
    data.repeat_wday = GetArgLong("repeat_wday", 0, 0);
  }
  if (data.repeat == 3) data.repeat_day = GetArgLong("repeat_day", 0, 0);
  if (data.repeat == 4) data.repeat_week = GetArgLong("repeat_week", 0, 0);
  data.except_holiday = GetArgLong("except_holiday", 0, 0);
  ReadDateArgs("year", "month", "day", data.repeat_begin);
  ReadDateArgs("endyear", "endmonth", "endday", data.repeat_end);
}

// Reads the fields that all three methods share. The dates, the rule and the candidates are left
// to the caller, which reads them first according to the method.
void CQScheduleCGIApp::ReadScheduleFields(CQScheduleData& data) {
  data.subject = ArgText("subject");
  data.pid = GetArgDWord("pid", 0, 0);
  data.project = ArgText("project");
  data.memo = ArgText("memo");
  GetArgDWordList("uids", data.member_ids, 1);
  data.subject_prefix = ArgText("subject_prefix");
  data.closed = GetArgLong("closed", 0, 0);
  // Times fall back to -1 because 0 is a real hour and minute: "hour=0" is midnight, while a
  // missing hour stays recognisable as no time.
  data.hour = GetArgLong("hour", 0, -1);
  data.minute = GetArgLong("minute", 0, -1);
  data.end_hour = GetArgLong("endhour", 0, -1);
  data.end_minute = GetArgLong("endminute", 0, -1);
}

// The "reserve" argument is the number of candidates, but data.reserve becomes only a flag, 0 or
// 1. The arguments of each candidate carry its index from 0: "reserve=2" reads year0, month0 and
// so on, then year1, month1. With a count of 0 or less the list stays as it was.
void CQScheduleCGIApp::ParseCandidateArgs(CQScheduleData& data) {
  int count = GetArgLong("reserve", 0, 0);
  if (count <= 0) {
    data.reserve = 0;
    return;
  }
  data.reserve = 1;
  for (int i = 0; i < count; ++i) {
    auto candidate = std::make_unique<CQScheduleCandidate>();
    CQString year, month, day;
    year.Format("%s%d", "year", i);
    month.Format("%s%d", "month", i);
    day.Format("%s%d", "day", i);
    ReadDateArgs(year.GetString(), month.GetString(), day.GetString(),
                 candidate->date);
    // Builds the numbered name for the current i, so "endhour" in the second round reads
    // "endhour1"; a missing time is -1 as in ReadScheduleFields.
    auto time_arg = [&](const char* base) {
      CQString name;
      name.Format("%s%d", base, i);
      return GetArgLong(name.GetString(), 0, -1);
    };
    candidate->hour = time_arg("hour");
    candidate->minute = time_arg("minute");
    candidate->end_hour = time_arg("endhour");
    candidate->end_minute = time_arg("endminute");
    // The list takes over the pointer here. Until then the unique_ptr frees the candidate if
    // reading an argument throws.
    data.candidates.AddTail(candidate.release());
  }
}

// ---- Entry actions ----

int CQScheduleCGIApp::AddSchedule() {
  // A request that is no POST changes nothing and answers 1; the other actions open with the same
  // test.
  if (!IsPostRequest()) return 1;
  RequireLogin();
  CQScheduleData data;
  int method = FormMethod(ArgText("method"));
  if (method == kRepeat) {
    ReadRepeatArgs(data);
  } else {
    // A tentative entry gets the plain date as well as its numbered candidates. A repeat has its
    // dates in repeat_begin and repeat_end instead.
    if (method == kReserve) ParseCandidateArgs(data);
    ReadDateArgs("year", "month", "day", data.date);
  }
  ReadScheduleFields(data);
  CQScheduleLogic* logic = GetScheduleLogic();
  DWORD id = method == kRepeat ? logic->AddRepeatSchedule(data, 0, nullptr)
             : method == kReserve
                 ? logic->AddTentativeSchedule(data, 0, nullptr)
                 : logic->AddSchedule(data, 0, nullptr);
  CQString extra;
  extra.Format("&%s=%u", "sid", id);
  // The entry has been added by now, so a nonzero mail result is only passed to the next page.
  // Kind 1 is the notice "registered".
  if (GetArgLong("notify", 0, 0) != 0) {
    AppendMailResult(logic->NotifySchedule(data, 1, nullptr), extra);
  }
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::ModifySchedule() {
  if (!IsPostRequest()) return 1;
  RequireLogin();
  CQScheduleData data;
  int method = FormMethod(ArgText("method"));
  int scope = GetArgLong("target", 0, 0);
  // The repeat rule is read only for a repeat with a nonzero scope. "method=repeat" with
  // "target=0" reads one date, like a single entry, and leaves the rule fields of `data` unset.
  if (method != kRepeat || scope == 0) {
    if (method == kReserve) ParseCandidateArgs(data);
    ReadDateArgs("year", "month", "day", data.date);
  } else {
    ReadRepeatArgs(data);
  }
  ReadScheduleFields(data);
  data.sid = GetArgDWord("sid", 0, 0);
  // A tentative entry without candidates is refused before anything
  // changes (a notice would commit the change before the error).
  if (method == kReserve && data.candidates.IsEmpty()) {
    // This also guards the GetHead below, which needs at least one candidate.
    ThrowError(kErrNoObject);
  }
  CQScheduleLogic* logic = GetScheduleLogic();
  int mail_result = 0;
  if (GetArgLong("notify", 0, 0) != 0) {
    CQPtrList<CQMailComposer> mails;
    // The list deletes its composers when it goes out of scope, also when sending throws.
    mails.SetAutoDelete(1);
    // The notices are composed during the change but sent only after it has returned. They are
    // sent even when composing reported a code, and that code then wins: composed 3 and sent 5
    // give 3, composed 0 and sent 5 give 5.
    int composed = logic->ModifySchedule(data, scope, &mails,
                                         GetArgLong("notify_to", 0, 0));
    int sent = logic->SendNotices(mails);
    mail_result = composed != 0 ? composed : sent;
  } else {
    logic->ModifySchedule(data, scope, nullptr, 0);
  }
  // The change may move a series to other occurrences: the page goes on
  // with one that exists.
  DWORD id = method == kReserve ? data.candidates.GetHead()->sid : data.sid;
  CQString extra;
  extra.Format("&%s=%u", "sid", id);
  AppendMailResult(mail_result, extra);
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::DeleteSchedule() {
  if (!IsPostRequest()) return 1;
  RequireLogin();
  // Stays null unless a notice is wanted. The logic gets the null pointer then, and the test
  // further down skips the sending.
  std::unique_ptr<CQMailComposer> mail;
  if (GetArgLong("notify", 0, 0) != 0)
    mail = std::make_unique<CQMailComposer>();
  DWORD id = GetArgDWord("sid", 0, 0);
  // Any nonzero "member" chooses LeaveSchedule instead of DeleteSchedule; the ID, the scope and
  // the mail are handed over alike.
  int leave = GetArgLong("member", 0, 0) != 0;
  int scope = GetArgLong("target", 0, 0);
  CQScheduleLogic* logic = GetScheduleLogic();
  int composed = leave ? logic->LeaveSchedule(id, mail.get(), scope)
                       : logic->DeleteSchedule(id, mail.get(), scope);
  CQString extra;
  // The redirect names no sid, since the entry may be gone. As in ModifySchedule, a composing code
  // goes before a sending code.
  if (mail != nullptr) {
    int sent = logic->SendNotice(*mail);
    AppendMailResult(composed != 0 ? composed : sent, extra);
  }
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::SendSchedule() {
  if (!IsPostRequest()) return 1;
  DWORD sender = RequireLogin();
  // The last two arguments are true when "memo" or "member" is absent from the request. Presence
  // alone counts, so "memo=0" has the same effect as "memo=1".
  GetScheduleLogic()->SendSchedule(
      GetArgDWord("to", 0, 0), GetArgLong("mailto", 0, 0), sender,
      GetArgDWord("uid", 0, 0), GetArgLong("year", 0, 0),
      GetArgLong("month", 0, 0), GetArgLong("day", 0, 0),
      GetArgLong("span", 0, 0), GetArg("memo", 0) == nullptr,
      GetArg("member", 0) == nullptr);
  return RedirectWith(nullptr);
}

int CQScheduleCGIApp::FixSchedule() {
  if (!IsPostRequest()) return 1;
  RequireLogin();
  DWORD id = GetArgDWord("sid", 0, 0);
  CQScheduleLogic* logic = GetScheduleLogic();
  // The chosen date and times come straight from the form, not as an index into the candidates;
  // missing times are -1 here too.
  logic->FixSchedule(id, GetArgLong("year", 0, 0), GetArgLong("month", 0, 0),
                     GetArgLong("day", 0, 0), GetArgLong("hour", 0, -1),
                     GetArgLong("minute", 0, -1), GetArgLong("endhour", 0, -1),
                     GetArgLong("endminute", 0, -1));
  CQString extra;
  extra.Format("&%s=%u", "sid", id);
  if (GetArgLong("notify", 0, 0) != 0) {
    CQScheduleData data;
    data.sid = id;
    // The form brings only the ID and the chosen time, so the entry is read back after the fixing
    // to give the notice its remaining fields. Kind 4 is the notice "fixed".
    if (!logic->GetScheduleData(data, 1, 0)) ThrowError(kErrRecordMissing);
    AppendMailResult(logic->NotifySchedule(data, 4, nullptr), extra);
  }
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::SetCheck() {
  if (!IsPostRequest()) return 1;
  RequireLogin();
  CQDWordArray ids;
  GetArgDWordList("uids", ids, 0);
  CQDate date;
  ReadDateArgs("year", "month", "day", date);
  GetScheduleLogic()->SetCheck(ArgText("view"), date, ids);
  CQString extra;
  const char* gid = GetArgText("gid", 0);
  // The group is passed on only when the request had one. An empty "gid" still gives "&gid=",
  // while a missing one leaves `extra` empty.
  if (gid != nullptr) extra.Format("&%s=%s", "gid", gid);
  return RedirectWith(extra.GetString());
}

// ---- Settings actions ----

int CQScheduleCGIApp::SetConfig() {
  if (!IsPostRequest()) return 1;
  // Missing numbers become 0 here, not -1, so a missing "beginhour" cannot be told from midnight:
  // the form has to send every setting, not just the changed ones.
  GetScheduleLogic()->SetScheduleConfig(
      GetArgLong("beginhour", 0, 0), GetArgLong("endhour", 0, 0),
      GetArgLong("user_rows", 0, 0), GetArgLong("week_rows", 0, 0),
      ArgText("color"));
  return RedirectWith(nullptr);
}

int CQScheduleCGIApp::AddSubjectPrefix() {
  if (!IsPostRequest()) return 1;
  DWORD id = GetScheduleLogic()->AddSubjectPrefix(
      ArgText("text"), ArgText("color"), ArgText("icon"));
  CQString extra;
  // The new ID goes to the next page as "iid", the argument from which ModifySubjectPrefix and
  // DeleteSubjectPrefix read theirs.
  extra.Format("&%s=%u", "iid", id);
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::ModifySubjectPrefix() {
  if (!IsPostRequest()) return 1;
  DWORD id = GetArgDWord("iid", 0, 0);
  GetScheduleLogic()->ModifySubjectPrefix(id, ArgText("text"), ArgText("color"),
                                          ArgText("icon"));
  CQString extra;
  extra.Format("&%s=%u", "iid", id);
  return RedirectWith(extra.GetString());
}

int CQScheduleCGIApp::DeleteSubjectPrefix() {
  if (!IsPostRequest()) return 1;
  GetScheduleLogic()->DeleteSubjectPrefix(GetArgDWord("iid", 0, 0));
  return RedirectWith(nullptr);
}

int CQScheduleCGIApp::OrderSubjectPrefix() {
  if (!IsPostRequest()) return 1;
  CQDWordArray ids;
  // Here "iid" holds a list, and its sequence is the wanted order: 7, 3, 5 is handed to the logic
  // as the values 7, 3, 5. The loop only wraps each ID in a CQValue, as the logic takes CQValues.
  GetArgDWordList("iid", ids, 0);
  CQValues order;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQValue id;
    id.SetDWord(ids.GetAt(i));
    order.Add(id);
  }
  GetScheduleLogic()->OrderSubjectPrefix(order);
  return RedirectWith(nullptr);
}

int CQScheduleCGIApp::SetNotifyConfig() {
  if (!IsPostRequest()) return 1;
  CQScheduleMailContents contents;
  // Unlike in SendSchedule, the value counts here and not the presence: "memo=0" and a missing
  // "memo" both give 0. All three fields are set each time, so a part left out of the form is not
  // kept from before.
  contents.memo = GetArgLong("memo", 0, 0);
  contents.member = GetArgLong("member", 0, 0);
  contents.url = GetArgLong("url", 0, 0);
  GetScheduleLogic()->SetNotifyConfig(contents);
  return RedirectWith(nullptr);
}

int CQScheduleCGIApp::DeleteAll() {
  if (!IsPostRequest()) return 1;
  CQDate date;
  ReadDateArgs("year", "month", "day", date);
  // The date is passed on as ReadDateArgs built it, with 0 for a missing part. The redirect
  // carries no ID, since the entry it named might have been deleted.
  GetScheduleLogic()->DeleteAll(date);
  return RedirectWith(nullptr);
}
