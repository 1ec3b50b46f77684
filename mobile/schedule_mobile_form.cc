// The mobile schedule forms and actions: new, copied and changed entries
// over several pages (entry form, member picker, project picker) with their
// state in the session, deleting and leaving, fixing tentative entries and
// their candidates.
#include <cstdlib>
#include <cstring>
#include <new>

#include "apps/schedule/schedule_logic.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/string_list.h"
#include "framework/system.h"
#include "mail/mail_composer.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"
#include "mobile/schedule_mobile_app.h"

namespace {

// The prefix keeps the form's values apart from other session values: the subject field "sb" is
// kept under "sp:sb", the subject prefix field "sp" under "sp:sp".
constexpr char kFormPrefix[] = "sp:";
constexpr char kRuleColor[] = "#66CC66";
// Projects offered in the entry form's select before "参照" is needed.
constexpr int kFormProjects = 10;

CQScheduleCandidate* NewCandidate() {
  // With std::nothrow a failed allocation yields null instead of std::bad_alloc, so the result
  // goes through CheckAllocated before a caller writes to it.
  return CheckAllocated(new (std::nothrow) CQScheduleCandidate());
}

}  // namespace

// ---------------------------------------------------------------------------
// Form state

const char* CQScheduleMobileApp::GetFormValue(const char* name) {
  CQString key;
  key.Format("%s%s", kFormPrefix, name);
  return GetMobileSystem()->GetSessionValue(key.GetString());
}

void CQScheduleMobileApp::SetFormValue(const char* name, const char* value) {
  CQString key;
  key.Format("%s%s", kFormPrefix, name);
  // Null removes the key rather than storing an empty text, because the readers of "rs", "cl" and
  // "s" test only whether a value is there.
  if (value == nullptr) {
    GetMobileSystem()->RemoveSessionValue(key.GetString());
  } else {
    GetMobileSystem()->SetSessionValue(key.GetString(), value);
  }
}

namespace {

// A stored number of the form, -1 when missing.
int StoredNumber(const char* text) {
  // Hour 0 is midnight, so "missing" needs a number of its own: no value gives -1, while a stored
  // "0" gives 0.
  return text != nullptr ? static_cast<int>(strtol(text, nullptr, 10)) : -1;
}

}  // namespace

void CQScheduleMobileApp::LoadFormMembers(CQDWordArray& ids) {
  ids.RemoveAll();
  const char* text = GetFormValue("us");
  if (text == nullptr) return;
  CQStringList parts;
  SplitText(text, ",", parts);
  for (CQPosition pos = parts.GetHeadPosition(); pos != nullptr;) {
    CQString* part = parts.GetNext(pos);
    // An empty part would turn into member id 0 through strtoul, so it is skipped: "12,,7" gives
    // 12 and 7.
    if (part->IsEmpty()) continue;
    ids.Add(static_cast<DWORD>(strtoul(part->GetString(), nullptr, 10)));
  }
}

void CQScheduleMobileApp::SaveFormMembers(const CQDWordArray& ids) {
  CQString text;
  CQString number;
  for (int i = 0; i < ids.GetCount(); ++i) {
    // Only the ids after the first bring a comma, so 12 and 7 become "12,7", which LoadFormMembers
    // splits again.
    number.Format(i == 0 ? "%u" : ",%u", ids.GetAt(i));
    text.Append(number);
  }
  // An empty list removes "us"; LoadFormMembers then finds null and answers an empty list.
  SetFormValue("us", ids.IsEmpty() ? nullptr : text.GetString());
}

// Reads back what SaveFormState wrote. The notice choice, the id of the changed entry and the
// source of a copy are not loaded here; the form pages read "nf", "s" and "f" themselves.
void CQScheduleMobileApp::LoadFormState(CQScheduleData& entry) {
  entry.date.Set(StoredNumber(GetFormValue("y")),
                 StoredNumber(GetFormValue("m")),
                 StoredNumber(GetFormValue("d")));
  entry.hour = StoredNumber(GetFormValue("bh"));
  entry.minute = StoredNumber(GetFormValue("bm"));
  entry.end_hour = StoredNumber(GetFormValue("eh"));
  entry.end_minute = StoredNumber(GetFormValue("em"));
  entry.reserve = GetFormValue("rs") != nullptr;
  entry.subject_prefix = GetFormValue("sp");
  const char* pid = GetFormValue("p");
  entry.pid =
      pid != nullptr ? static_cast<DWORD>(strtoul(pid, nullptr, 10)) : 0;
  // The name counts only together with an id; without a project it is set empty instead of being
  // looked up in the session.
  entry.project = entry.pid != 0 ? GetFormValue("pj") : "";
  entry.subject = GetFormValue("sb");
  entry.memo = GetFormValue("mm");
  entry.closed = GetFormValue("cl") != nullptr;
  LoadFormMembers(entry.member_ids);
}

// Writes or removes each field it handles, so nothing of an earlier form shows through. "s" and
// "f" are left alone: they tell which entry is changed or copied and must survive the trips to the
// pickers.
void CQScheduleMobileApp::SaveFormState(const CQScheduleData& entry,
                                        int notice) {
  CQString number;
  auto set_number = [&](const char* name, int value, int removable) {
    // With `removable` a -1 deletes the key, without it "-1" is stored. StoredNumber gives -1 in
    // both cases, so an hour without a value comes back the same.
    if (removable && value == -1) {
      SetFormValue(name, nullptr);
      return;
    }
    number.Format("%d", value);
    SetFormValue(name, number.GetString());
  };
  auto set_text = [&](const char* name, const CQString& text) {
    SetFormValue(name, text.IsEmpty() ? nullptr : text.GetString());
  };
  set_number("y", entry.date.year, 0);
  set_number("m", entry.date.month, 0);
  set_number("d", entry.date.day, 0);
  set_number("bh", entry.hour, 1);
  set_number("bm", entry.minute, 1);
  set_number("eh", entry.end_hour, 1);
  set_number("em", entry.end_minute, 1);
  // The presence of the key is the flag; LoadFormState looks only for null and never at the text.
  SetFormValue("rs", entry.reserve ? "rs" : nullptr);
  set_text("sp", entry.subject_prefix);
  // Id and short name are set or removed as a pair; a name left behind would belong to a project
  // no longer chosen.
  if (entry.pid != 0) {
    number.Format("%u", entry.pid);
    SetFormValue("p", number.GetString());
    SetFormValue("pj", entry.project.GetString());
  } else {
    SetFormValue("p", nullptr);
    SetFormValue("pj", nullptr);
  }
  set_text("sb", entry.subject);
  set_text("mm", entry.memo);
  SetFormValue("cl", entry.closed ? "cl" : nullptr);
  SaveFormMembers(entry.member_ids);
  set_number("nf", notice, 0);
}

namespace {

// A number field of the request: `def` when missing or empty.
int ArgNumber(CQCGIAppBase& app, const char* name, int def) {
  const char* text = app.GetArgText(name, 0);
  // An empty field must not reach strtol, which would make it 0: "bh" posted empty gives -1, no
  // time, and not midnight.
  if (text == nullptr || *text == '\0') return def;
  return static_cast<int>(strtol(text, nullptr, 10));
}

}  // namespace

// Builds the entry from the posted page alone, except for the members, which come from the
// session, and the project's name. A check box that is not ticked is not posted, so "rs", "cl" and
// "nf" default to 0. The entry's id is not set here; ModifySchedule takes it from the session.
void CQScheduleMobileApp::ReadFormFields(CQScheduleData& entry, int& notice) {
  entry.date.Set(ArgNumber(*this, "y", -1), ArgNumber(*this, "m", -1),
                 ArgNumber(*this, "d", -1));
  entry.hour = ArgNumber(*this, "bh", -1);
  entry.minute = ArgNumber(*this, "bm", -1);
  entry.end_hour = ArgNumber(*this, "eh", -1);
  entry.end_minute = ArgNumber(*this, "em", -1);
  entry.reserve = ArgNumber(*this, "rs", 0) != 0;
  entry.subject_prefix = GetArgText("sp", 0);
  entry.subject = GetArgText("sb", 0);
  entry.pid = GetArgDWord("p", 0, 0);
  // The form posts just the project's id. The short name is looked up again here so that
  // SaveFormState can store both, and it is assigned before the project database is closed.
  if (entry.pid != 0) {
    entry.project = Logic().GetProjectShortName(entry.pid, 0);
    Logic().CloseProjectDatabase();
  } else {
    entry.project.Empty();
  }
  entry.memo = GetArgText("mm", 0);
  // SetMember has stored the chosen ids in the session; the entry form only shows the names and
  // has no field for them.
  LoadFormMembers(entry.member_ids);
  entry.closed = ArgNumber(*this, "cl", 0) != 0;
  notice = ArgNumber(*this, "nf", 0);
}

const char* CQScheduleMobileApp::FormPage() {
  // The pickers serve both forms and find their way back by this test. ViewPutForm removes "s" and
  // ViewModifyForm sets it when a form is started, so the value left by the last start decides.
  return GetFormValue("s") != nullptr ? "md" : "pt";
}

// ---------------------------------------------------------------------------
// The entry form

void CQScheduleMobileApp::WriteEntryForm(CQString& output,
                                         const CQScheduleData& entry,
                                         int notice, int modify) {
  CQScheduleLogic& logic = Logic();
  int mail = logic.IsMailSendable(0);
  int projects = logic.GetProjectCount(0);
  CQString project_select;
  // The project select is built into its own string first, so that the project database can be
  // closed before the rest of the page is written.
  WriteProjectSelect(project_select, "p", kFormProjects, entry.pid,
                     entry.pid != 0 ? entry.project.GetString() : nullptr);
  logic.CloseProjectDatabase();

  output.Append(kJaDateTime);
  WriteLineBreak(output);
  WriteDateInput(output, "y", "m", "d", entry.date.year, entry.date.month,
                 entry.date.day, 1, 1, 5);
  WriteLineBreak(output);
  WriteTimeInput(output, "bh", "bm", entry.hour, entry.minute, 1, 0);
  output.Append(kJaTilde);
  WriteLineBreak(output);
  WriteTimeInput(output, "eh", "em", entry.end_hour, entry.end_minute, 1, 0);
  WriteLineBreak(output);
  // Whether an entry is tentative can be chosen only for a new one. A change shows it as plain
  // text and posts no "rs", which is why ModifySchedule takes the flag from the session.
  if (!modify) {
    WriteCheckBox(output, "rs", "1", entry.reserve, 1);
    output.Append(kJaTentativeEntry);
    WriteLineBreak(output);
  } else if (entry.reserve) {
    output.Append(kJaIsTentative);
    WriteLineBreak(output);
  }

  output.Append(kJaSubjectPrefix);
  WriteLineBreak(output);
  CQString options;
  // The empty value stands for no prefix and comes first, so the user can take a prefix away
  // again.
  WriteOption(options, "", 0, "----", 1);
  CQDWordArray prefixes;
  logic.GetSubjectPrefixIDs(prefixes, 0);
  for (int i = 0; i < prefixes.GetCount(); ++i) {
    const char* text = logic.GetSubjectPrefixText(prefixes.GetAt(i), 0);
    // A prefix id without a text gets no option.
    if (text == nullptr) continue;
    CQString value(text);
    GetMobileSystem()->EscapeText(value, 0);
    // The comparison uses the stored text, not the escaped one: a prefix containing "&" would
    // otherwise never match the entry's and would lose its selection.
    WriteOption(options, value.GetString(),
                entry.subject_prefix.Compare(text) == 0, value.GetString(), 1);
  }
  WriteSelect(output, "sp", options.GetString(), 1);
  WriteLineBreak(output);
  // An entry that already has a project shows the select even when the count is 0, so posting the
  // form keeps the project.
  if (projects > 0 || entry.pid != 0) {
    output.Append(project_select);
    // With 10 projects or fewer the button is left out; from 11 on "px" leads to the project
    // picker.
    if (projects > kFormProjects) WriteSubmit(output, "px", kJaBrowse, 1);
    WriteLineBreak(output);
  }
  // Fields are refilled with the plain escape: posted again, they give
  // the same text.
  CQString text(entry.subject);
  GetMobileSystem()->EscapeText(text, 0);
  WriteTextInput(output, "sb", text.GetString(), 1, kInputModeText, 0, 255);
  WriteLineBreak(output);
  output.Append(kJaMemo);
  WriteLineBreak(output);
  text = entry.memo;
  GetMobileSystem()->EscapeText(text, 0);
  WriteTextArea(output, "mm", text.GetString(), 1, kInputModeText, 20, 3);
  WriteLineBreak(output);

  // The target of the "#u" with which SetMember returns, so the handset shows the member part
  // again and not the top of a long form.
  WriteAnchor(output, "u", 1);
  output.Append(kJaMembers);
  WriteLineBreak(output);
  CQString prefix;
  GetMobileSystem()->WriteEmoji(kEmojiRecipient, prefix, 0);
  WriteMemberNames(text, entry.member_ids, prefix.GetString());
  output.Append(text.IsEmpty() ? CQString(kJaPleaseChoose) : text);
  WriteLineBreak(output);
  WriteSubmit(output, "mx", kJaChooseMembers, 1);
  WriteLineBreak(output);
  WriteCheckBox(output, "cl", "1", entry.closed, 1);
  output.Append(kJaClosedToOthers);
  // When mail cannot be sent no "nf" is written; ReadFormFields then gives 0 and the action sends
  // no notice.
  if (mail) {
    WriteLineBreak(output);
    output.Append(kJaNoticeMail);
    WriteLineBreak(output);
    // A change has three choices, 0 none, 1 changed and 2 all, which ModifySchedule tells apart. A
    // new entry has just a box, and PutSchedule asks only whether it is 0.
    if (modify) {
      WriteRadio(output, "nf", "0", notice == 0, 1);
      output.Append(kJaSendNot);
      WriteLineBreak(output);
      WriteRadio(output, "nf", "1", notice == 1, 1);
      output.Append(kJaSendChanged);
      WriteLineBreak(output);
      WriteRadio(output, "nf", "2", notice == 2, 1);
      output.Append(kJaSendAll);
    } else {
      WriteCheckBox(output, "nf", "1", notice != 0, 1);
      output.Append(kJaSendMembers);
    }
  }
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  // The actions do not test "ox". They look for "px" and "mx" and treat any other post as the
  // order to save.
  WriteSubmit(output, "ox", modify ? kJaModify : kJaRegister, 1);
}

int CQScheduleMobileApp::ViewPutForm(CQString& output) {
  CQScheduleData entry;
  int notice = 1;
  // Without "_c" the form starts anew and overwrites the state in the session. With "_c", as the
  // pickers' links back have it, the typed values are loaded instead.
  if (GetArg("_c", 0) == nullptr) {
    entry.sid = GetArgDWord("s", 0, 0);
    // Copying fills the form from entry "s". When there is no id or the entry cannot be read, a
    // blank form follows, with today's date and the logged-in user as the first member.
    if (entry.sid != 0 && Logic().GetScheduleData(entry, 0, 0)) {
      CQString id;
      id.Format("%u", entry.sid);
      SetFormValue("f", id.GetString());
    } else {
      entry.sid = 0;
      CQDate today = Today();
      entry.date.Set(today.year, today.month, today.day);
      entry.member_ids.Add(Logic().RequireLoginUserID());
      SetFormValue("f", nullptr);
    }
    // Ends an unfinished change, so that FormPage answers "pt" and the pickers return to this
    // form.
    SetFormValue("s", nullptr);
    SaveFormState(entry, notice);
    GetMobileSystem()->SaveSession();
  } else {
    LoadFormState(entry);
    notice = StoredNumber(GetFormValue("nf"));
  }
  WriteEntryForm(output, entry, notice, 0);
  WriteRule(output, kRuleColor);
  CQString url;
  CQString caption(kJaGoBack);
  // A copied form goes back to the entry it was copied from, any other to the back link of the
  // session.
  const char* from = GetFormValue("f");
  if (from != nullptr) {
    CQString pairs;
    pairs.Format("&%s=%s", "s", from);
    PageLink("v", pairs.GetString(), url);
  } else {
    GetMobileSystem()->GetBackLink(url, caption);
  }
  WriteLink(output, caption.GetString(), url.GetString(), 1, '0', nullptr);
  return 1;
}

namespace {

// The candidate of a tentative entry made of the entry's date and times.
CQScheduleCandidate* CandidateOf(const CQScheduleData& entry) {
  CQScheduleCandidate* candidate = NewCandidate();
  candidate->sid = entry.sid;
  candidate->date = entry.date;
  candidate->hour = entry.hour;
  candidate->minute = entry.minute;
  candidate->end_hour = entry.end_hour;
  candidate->end_minute = entry.end_minute;
  return candidate;
}

}  // namespace

int CQScheduleMobileApp::PutSchedule() {
  if (!IsPostRequest()) return 1;
  CQScheduleData entry;
  int notice = 0;
  ReadFormFields(entry, notice);
  // The fields are saved before anything else is decided: the pickers' return needs them, and a
  // text refused by the emoji check below is already in the session.
  SaveFormState(entry, notice);
  GetMobileSystem()->SaveSession();
  // The picker buttons come before the checks, so a half-filled form can go to a picker and back
  // without being judged or stored.
  if (GetArg("px", 0) != nullptr) return RedirectTo("sp", "", "");
  if (GetArg("mx", 0) != nullptr) return RedirectTo("sm", "", "");
  GetMobileSystem()->CheckEmojiInput(entry.subject.GetString());
  GetMobileSystem()->CheckEmojiInput(entry.memo.GetString());
  DWORD id;
  if (entry.reserve) {
    // A tentative entry starts with one candidate, its own date and times; more are added later
    // through AddCandidate.
    entry.candidates.AddTail(CandidateOf(entry));
    id = Logic().AddTentativeSchedule(entry, 0, nullptr);
  } else {
    id = Logic().AddSchedule(entry, 0, nullptr);
  }
  // The entry is already stored here. A code other than 0 changes only the target of the redirect,
  // "ne_pt" instead of the entry's page.
  int code = notice != 0 ? Logic().NotifySchedule(entry, 1, nullptr) : 0;
  return RedirectToEntry(id, code, "ne_pt");
}

// ---------------------------------------------------------------------------
// Member and project pickers

int CQScheduleMobileApp::ViewMemberForm(CQString& output) {
  // Without "g" the page opens with the logged-in user's own group; SetMember passes "g" on when
  // another group is to be shown.
  int group = GetArgLong("g", 0, Logic().GetLoginUserGroupID(0));
  CQDWordArray members;
  LoadFormMembers(members);
  CQString name;
  CQString value;
  if (!members.IsEmpty()) {
    output.Append(kJaCurrentMembers);
    WriteLineBreak(output);
    for (int i = 0; i < members.GetCount(); ++i) {
      const char* known = Logic().GetAnyUserName(members.GetAt(i), 0);
      if (known == nullptr) continue;
      value.Format("%u", members.GetAt(i));
      // The current members are ticked boxes named "u". SetMember stores just the ids posted under
      // "u", so taking a tick away removes the member.
      WriteCheckBox(output, "u", value.GetString(), 1, 1);
      EscapeStored(known, name);
      output.Append(name);
      WriteLineBreak(output);
    }
    WriteRule(output, nullptr);
  }
  output.Append(kJaChooseFromGroup);
  WriteLineBreak(output);
  WriteGroupSelect(output, "g", 1, group);
  WriteSubmit(output, "gx", kJaShow, 1);
  WriteLineBreak(output);
  CQDWordArray users;
  GetChoiceUsers(group, users);
  WriteUserChoice(output, Logic(), users, members);
  return 1;
}

int CQScheduleMobileApp::SetMember() {
  if (!IsPostRequest()) return 1;
  CQDWordArray ids;
  GetArgDWordList("u", ids, 0);
  // The posted ids replace the stored list before the button is looked at. Switching the group
  // with "gx" therefore keeps the ticks made so far, and they appear as current members on the
  // next page.
  SaveFormMembers(ids);
  GetMobileSystem()->SaveSession();
  if (GetArg("gx", 0) != nullptr) {
    CQString pairs;
    pairs.Format("&%s=%d", "g", GetArgLong("g", 0, 0));
    return RedirectTo("sm", pairs.GetString(), "");
  }
  return RedirectTo(FormPage(), "&_c=1", "#u");
}

int CQScheduleMobileApp::ViewBackToPut(CQString& output) {
  CQString url;
  PageLink(FormPage(), "&_c=1", url);
  WriteLink(output, kJaGoBack, url.GetString(), 0, '0', nullptr);
  return 1;
}

int CQScheduleMobileApp::SetProject() {
  if (!IsPostRequest()) return 1;
  CQCGIArgList& args = GetMobileSystem()->GetRequestArgs();
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    const char* name = args.GetNext(pos)->GetName();
    // A project is chosen by the name of its button, not by a value: "p_37" gives project 37. The
    // length test skips a bare "p_", which carries no id.
    if (strlen(name) <= 2 || strncmp(name, "p_", 2) != 0) continue;
    DWORD pid = static_cast<DWORD>(strtoul(name + 2, nullptr, 10));
    const char* short_name = Logic().GetProjectShortName(pid, 0);
    // Id 0 or an unknown project is no choice; the loop ends and the post is handled as a search.
    if (pid == 0 || short_name == nullptr) break;
    CQString id;
    id.Format("%u", pid);
    SetFormValue("p", id.GetString());
    SetFormValue("pj", short_name);
    Logic().CloseProjectDatabase();
    GetMobileSystem()->SaveSession();
    return RedirectTo(FormPage(), "&_c=1", "");
  }
  const char* keyword = GetArgText("t", 0);
  // With no project chosen, the keyword "t" and the number "v" start a search, an empty keyword
  // when none was posted. Its serial goes to the picker page as "sn".
  DWORD serial = StartProjectSearch(keyword != nullptr ? keyword : "",
                                    GetArgLong("v", 0, 0));
  CQString pairs;
  pairs.Format("&%s=%u", "sn", serial);
  return RedirectTo("sp", pairs.GetString(), "");
}

// ---------------------------------------------------------------------------
// Changing an entry

int CQScheduleMobileApp::ViewModifyForm(CQString& output) {
  CQScheduleData entry;
  int notice = 1;
  if (GetArg("_c", 0) == nullptr) {
    // An entry that is gone or not visible throws here, before SaveFormState, so a failed request
    // leaves the form state in the session as it was.
    ReadRequestEntry(entry, 0);
    SaveFormState(entry, notice);
    CQString id;
    id.Format("%u", entry.sid);
    // From here on the change is known by this session value: FormPage answers "md", and
    // ModifySchedule reads the entry's id from it and not from the request.
    SetFormValue("s", id.GetString());
    GetMobileSystem()->SaveSession();
  } else {
    LoadFormState(entry);
    const char* id = GetFormValue("s");
    // "_c=1" brings no entry id in the link, so it comes from the session; without one it is 0.
    entry.sid =
        id != nullptr ? static_cast<DWORD>(strtoul(id, nullptr, 10)) : 0;
    notice = StoredNumber(GetFormValue("nf"));
  }
  WriteEntryForm(output, entry, notice, 1);
  WriteRule(output, kRuleColor);
  CQString pairs;
  pairs.Format("&%s=%u", "s", entry.sid);
  CQString url;
  PageLink("v", pairs.GetString(), url);
  WriteLink(output, kJaGoBack, url.GetString(), 1, '0', nullptr);
  return 1;
}

void CQScheduleMobileApp::CopyCandidates(DWORD sid, CQScheduleData& entry) {
  // The stored entry is read into an object of its own, since loading it into `entry` would
  // overwrite the typed fields.
  CQScheduleData stored;
  stored.sid = sid;
  if (!Logic().GetScheduleData(stored, 1, 0)) ThrowError(kErrRecordMissing);
  for (CQPosition pos = stored.candidates.GetHeadPosition(); pos != nullptr;) {
    CQScheduleCandidate* old = stored.candidates.GetNext(pos);
    if (old == nullptr) ThrowError(kErrRecordUnavailable);
    // With candidates 41, 42 and 43 and `sid` 42, number 42 takes the date and times just typed,
    // while 41 and 43 are loaded as stored. The order of the list is kept.
    if (old->sid == sid) {
      entry.candidates.AddTail(CandidateOf(entry));
      continue;
    }
    CQScheduleCandidate* candidate = NewCandidate();
    // The new candidate goes into the list before LoadCandidate, whose failure throws; from then
    // on the list holds it and not just a local pointer.
    entry.candidates.AddTail(candidate);
    candidate->sid = old->sid;
    if (!Logic().LoadCandidate(*candidate, 1)) ThrowError(kErrRecordMissing);
  }
}

int CQScheduleMobileApp::ModifySchedule() {
  if (!IsPostRequest()) return 1;
  CQScheduleData entry;
  int notice = 0;
  ReadFormFields(entry, notice);
  // The change form posts no "rs", so ReadFormFields has set the flag to 0. It is restored before
  // SaveFormState, which would otherwise remove "rs" and turn the tentative entry into a plain
  // one.
  entry.reserve = GetFormValue("rs") != nullptr;
  SaveFormState(entry, notice);
  GetMobileSystem()->SaveSession();
  if (GetArg("px", 0) != nullptr) return RedirectTo("sp", "", "");
  if (GetArg("mx", 0) != nullptr) return RedirectTo("sm", "", "");
  GetMobileSystem()->CheckEmojiInput(entry.subject.GetString());
  GetMobileSystem()->CheckEmojiInput(entry.memo.GetString());
  const char* id = GetFormValue("s");
  entry.sid = id != nullptr ? static_cast<DWORD>(strtoul(id, nullptr, 10)) : 0;
  if (entry.sid == 0) ThrowError(kErrRecordMissing);
  DWORD sid = entry.sid;
  // ModifySchedule gets the entry with its whole candidate list, and the form knows only one date;
  // the others are fetched from the stored entry.
  if (entry.reserve) CopyCandidates(sid, entry);
  CQPtrList<CQMailComposer> mails;
  // Choice 0 passes no mail list; 1 passes the list and 1 as the last argument; 2 passes the list
  // and 0.
  int code = Logic().ModifySchedule(entry, 0, notice != 0 ? &mails : nullptr,
                                    notice != 2);
  // Mails are sent only after a change that answered 0; another code goes straight to the redirect
  // and is shown on "ne_md".
  if (notice != 0 && code == 0) code = Logic().SendNotices(mails);
  return RedirectToEntry(sid, code, "ne_md");
}

// ---------------------------------------------------------------------------
// Deleting and leaving

void CQScheduleMobileApp::WriteNoticeCheckBox(CQString& output) {
  output.Append(kJaNoticeMail);
  WriteLineBreak(output);
  WriteCheckBox(output, "nf", "1", 1, 1);
  output.Append(kJaSendMembers);
  WriteLineBreak(output);
}

void CQScheduleMobileApp::WriteCandidateDate(
    CQString& output, const CQScheduleCandidate& candidate) {
  WriteDate(output, candidate.date, 1, 1);
  CQString span;
  FormatTimeSpan(candidate.hour, candidate.minute, candidate.end_hour,
                 candidate.end_minute, span);
  // A candidate without times gets no trailing blank after its date.
  if (!span.IsEmpty()) {
    output.AppendChar(' ');
    output.Append(span);
  }
}

int CQScheduleMobileApp::ViewDeleteForm(CQString& output) {
  CQScheduleData entry;
  ReadRequestEntry(entry, 0);
  int mail = Logic().IsMailSendable(0);
  // One candidate is no choice between dates, so a tentative entry with just one is shown like a
  // plain entry, date and time first. With two or more, the subject comes first and then each
  // date.
  int tentative = entry.reserve && entry.candidates.GetCount() > 1;
  if (tentative) {
    WriteEntryLine(entry, 0, 0, output, 1);
    for (CQPosition pos = entry.candidates.GetHeadPosition(); pos != nullptr;) {
      CQScheduleCandidate* candidate = entry.candidates.GetNext(pos);
      if (candidate == nullptr || !Logic().LoadCandidate(*candidate, 0)) {
        ThrowError(kErrRecordMissing);
      }
      WriteCandidateDate(output, *candidate);
      WriteLineBreak(output);
    }
  } else {
    WriteDate(output, entry.date, 1, 1);
    WriteLineBreak(output);
    CQString span;
    FormatEntryTime(entry, span);
    if (!span.IsEmpty()) {
      output.Append(span);
      WriteLineBreak(output);
    }
    WriteEntryLine(entry, 0, 0, output, 1);
  }
  output.Append(kJaWillDelete);
  WriteLineBreak(output);
  if (tentative) {
    // The line break follows only when the template wrote something. The repeat note is left out
    // for an entry with several candidates, even if it repeats.
    if (WriteTemplate(output, "s", "m_dl_rs", 1)) WriteLineBreak(output);
  } else if (entry.repeat != 0) {
    if (WriteTemplate(output, "s", "m_dl_rp", 1)) WriteLineBreak(output);
  }
  DWORD me = Logic().GetLoginUserID();
  // Leaving makes sense only for a member who leaves someone behind: with one member, or for a
  // user who is not one, the choice is not offered. DeleteSchedule repeats this test and the two
  // must stay alike.
  if (entry.member_ids.Find(me) >= 0 && entry.member_ids.GetCount() >= 2) {
    WriteRule(output, nullptr);
    output.Append(kJaDeleteWhat);
    WriteLineBreak(output);
    WriteRadio(output, "mb", "1", 1, 1);
    output.Append(kJaLeaveOnly);
    WriteLineBreak(output);
    WriteRadio(output, "mb", "0", 0, 1);
    output.Append(kJaAllMembersEntry);
    WriteLineBreak(output);
  } else if (mail) {
    WriteRule(output, nullptr);
  }
  if (mail) WriteNoticeCheckBox(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaDelete, 1);
  return 1;
}

int CQScheduleMobileApp::DeleteSchedule() {
  if (!IsPostRequest()) return 1;
  CQScheduleData entry;
  ReadRequestEntry(entry, 1);
  int notice = GetArgLong("nf", 0, 0) != 0;
  CQMailComposer mail;
  // The scope depends on the tentative flag alone, not on the number of candidates as the display
  // in ViewDeleteForm does.
  int scope = entry.reserve ? 2 : 0;
  DWORD me = Logic().GetLoginUserID();
  int code;
  // The members are tested again because "mb" is just a posted value. When it is missing it counts
  // as 0, and the entry is deleted for all members.
  if (entry.member_ids.Find(me) >= 0 && entry.member_ids.GetCount() >= 2 &&
      GetArgLong("mb", 0, 0) == 1) {
    code = Logic().LeaveSchedule(entry.sid, notice ? &mail : nullptr, scope);
  } else {
    code = Logic().DeleteSchedule(entry.sid, notice ? &mail : nullptr, scope);
  }
  if (notice && code == 0) code = Logic().SendNotice(mail);
  // The notice page gets only the code, no entry id, unlike RedirectToEntry, since the entry may
  // no longer exist.
  if (code != 0) {
    CQString pairs;
    pairs.Format("&%s=%d", "_me", code);
    return RedirectTo("ne_dl", pairs.GetString(), "");
  }
  CQString url;
  // There may be no entry page to return to, so the way leads to the session's back address.
  GetMobileSystem()->GetBackUrl(url);
  GetMobileSystem()->Redirect(url.GetString());
  return 0;
}

// ---------------------------------------------------------------------------
// Fixing a tentative entry and its candidates

int CQScheduleMobileApp::ViewFixForm(CQString& output) {
  CQScheduleData entry;
  ReadRequestEntry(entry, 0);
  output.Append(kJaDateTime);
  WriteLineBreak(output);
  WriteDateInput(output, "y", "m", "d", entry.date.year, entry.date.month,
                 entry.date.day, 1, 1, 5);
  WriteLineBreak(output);
  WriteTimeInput(output, "bh", "bm", entry.hour, entry.minute, 1, 0);
  output.Append(kJaTilde);
  WriteLineBreak(output);
  WriteTimeInput(output, "eh", "em", entry.end_hour, entry.end_minute, 1, 0);
  WriteLineBreak(output);
  // The extra note appears only when there are several dates to decide between.
  if (entry.candidates.GetCount() > 1 &&
      WriteTemplate(output, "s", "m_fx", 1)) {
    WriteLineBreak(output);
  }
  if (Logic().IsMailSendable(0)) WriteNoticeCheckBox(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaFix, 1);
  return 1;
}

int CQScheduleMobileApp::FixSchedule() {
  if (!IsPostRequest()) return 1;
  DWORD sid = GetArgDWord("s", 0, 0);
  // A missing date part becomes 0, which is no year, month or day. A missing time becomes -1,
  // because 0 would be midnight or the full hour.
  Logic().FixSchedule(sid, ArgNumber(*this, "y", 0), ArgNumber(*this, "m", 0),
                      ArgNumber(*this, "d", 0), ArgNumber(*this, "bh", -1),
                      ArgNumber(*this, "bm", -1), ArgNumber(*this, "eh", -1),
                      ArgNumber(*this, "em", -1));
  int code = 0;
  if (GetArgLong("nf", 0, 0) != 0) {
    CQScheduleData entry;
    // The entry is read only after it has been fixed, so that the notice is made from the fixed
    // date and not from the tentative one.
    ReadRequestEntry(entry, 1);
    code = Logic().NotifySchedule(entry, 4, nullptr);
  }
  return RedirectToEntry(sid, code, "ne_fx");
}

int CQScheduleMobileApp::ViewAddCandidateForm(CQString& output) {
  output.Append(kJaDateTime);
  WriteLineBreak(output);
  CQDate today = Today();
  WriteDateInput(output, "y", "m", "d", today.year, today.month, today.day, 1,
                 1, 5);
  WriteLineBreak(output);
  // The times start as -1, unset, so a candidate for a date without times can be posted as it
  // stands.
  WriteTimeInput(output, "bh", "bm", -1, -1, 1, 0);
  output.Append(kJaTilde);
  WriteLineBreak(output);
  WriteTimeInput(output, "eh", "em", -1, -1, 1, 0);
  WriteLineBreak(output);
  if (Logic().IsMailSendable(0)) WriteNoticeCheckBox(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaAdd, 1);
  return 1;
}

int CQScheduleMobileApp::AddCandidate() {
  if (!IsPostRequest()) return 1;
  CQScheduleData entry;
  ReadRequestEntry(entry, 1);
  if (!entry.reserve) ThrowError(kErrRecordUnavailable);
  for (CQPosition pos = entry.candidates.GetHeadPosition(); pos != nullptr;) {
    CQScheduleCandidate* candidate = entry.candidates.GetNext(pos);
    // The change takes the complete list, so the stored candidates are loaded first: two stored
    // and one added make three. One that cannot be loaded stops the action before anything is
    // changed.
    if (candidate == nullptr || !Logic().LoadCandidate(*candidate, 1)) {
      ThrowError(kErrRecordMissing);
    }
  }
  CQScheduleCandidate* added = NewCandidate();
  entry.candidates.AddTail(added);
  added->date.Set(ArgNumber(*this, "y", 0), ArgNumber(*this, "m", 0),
                  ArgNumber(*this, "d", 0));
  added->hour = ArgNumber(*this, "bh", -1);
  added->minute = ArgNumber(*this, "bm", -1);
  added->end_hour = ArgNumber(*this, "eh", -1);
  added->end_minute = ArgNumber(*this, "em", -1);
  int notice = GetArgLong("nf", 0, 0) != 0;
  CQPtrList<CQMailComposer> mails;
  // The last argument 0 is the one ModifySchedule passes for choice 2, notice to all members.
  int code = Logic().ModifySchedule(entry, 0, notice ? &mails : nullptr, 0);
  if (notice && code == 0) code = Logic().SendNotices(mails);
  return RedirectToEntry(entry.sid, code, "ne_ca");
}

int CQScheduleMobileApp::ViewDeleteCandidateForm(CQString& output) {
  CQScheduleData entry;
  ReadRequestEntry(entry, 0);
  if (!entry.reserve) ThrowError(kErrRecordUnavailable);
  output.Append(kJaDeleteDate);
  WriteLineBreak(output);
  CQString value;
  for (CQPosition pos = entry.candidates.GetHeadPosition(); pos != nullptr;) {
    CQScheduleCandidate* candidate = entry.candidates.GetNext(pos);
    if (candidate == nullptr || !Logic().LoadCandidate(*candidate, 0)) {
      ThrowError(kErrRecordMissing);
    }
    value.Format("%u", candidate->sid);
    // The candidate whose page the user came from is selected at first; its id equals that of the
    // entry read from the request.
    WriteRadio(output, "c", value.GetString(), candidate->sid == entry.sid, 1);
    WriteCandidateDate(output, *candidate);
    WriteLineBreak(output);
  }
  if (Logic().IsMailSendable(0)) WriteNoticeCheckBox(output);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  WriteSubmit(output, "ox", kJaDelete, 1);
  return 1;
}

int CQScheduleMobileApp::DeleteCandidate() {
  if (!IsPostRequest()) return 1;
  CQScheduleData entry;
  // Candidates have entry ids of their own, so the chosen one is read as an entry and brings the
  // list of all candidates with it.
  entry.sid = GetArgDWord("c", 0, 0);
  if (entry.sid == 0 || !Logic().GetScheduleData(entry, 1, 0)) {
    ThrowError(kErrRecordMissing);
  }
  if (!entry.reserve) ThrowError(kErrRecordUnavailable);
  DWORD first = 0;
  for (CQPosition pos = entry.candidates.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on, so the place of the current candidate is kept for DeleteAt, and the
    // loop goes on from the next one.
    CQPosition at = pos;
    CQScheduleCandidate* candidate = entry.candidates.GetNext(pos);
    if (candidate == nullptr) ThrowError(kErrRecordUnavailable);
    if (first == 0) first = candidate->sid;
    if (candidate->sid == entry.sid) {
      entry.candidates.DeleteAt(at);
      continue;
    }
    // The candidates that stay are loaded in full, because the list is handed to ModifySchedule as
    // the new state of the entry.
    if (!Logic().LoadCandidate(*candidate, 1)) ThrowError(kErrRecordMissing);
  }
  // The last date cannot be deleted this way: with one candidate the list is empty now, and the
  // error comes before the entry is changed.
  if (entry.candidates.IsEmpty()) ThrowError(kErrRecordUnavailable);
  int notice = GetArgLong("nf", 0, 0) != 0;
  CQPtrList<CQMailComposer> mails;
  int code = Logic().ModifySchedule(entry, 0, notice ? &mails : nullptr, 0);
  if (notice && code == 0) code = Logic().SendNotices(mails);
  return RedirectToEntry(first, code, "ne_cd");
}
