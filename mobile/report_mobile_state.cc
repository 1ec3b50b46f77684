// The report form kept in the mobile session between its pages: keys,
// clearing, reading and writing it, the posted form, the edits between
// pages, working times around the rest periods, the prefill of a new
// report from the day's schedule, and the owner check of the state.
#include <cstdlib>
#include <new>
#include <utility>

#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_logic.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/string_list.h"
#include "mobile/mobile_system.h"
#include "mobile/report_mobile_app.h"

namespace {

// Keeps a half-edited report as flat text values in the mobile session, so that it survives from
// one page to the next. LoadForm and its helpers rebuild a CQReportData from those values,
// ReadPostedForm builds one from the request combined with them, and the Store methods write one
// back. Rows, members and files are numbered from 1, and a stored count tells how many to read or
// clear, so the counts and the numbered keys must change together. Edits work mostly on the data
// object, which is then stored again; AddFormMember changes the session directly. An absent key
// stands for an unset value.
constexpr char kFormPrefix[] = "rp:";

// The fields of a work row and of a member row.
constexpr const char* kWorkFields[] = {"wi", "s",  "bh", "bm", "eh",
                                       "em", "sp", "ct", "p",  "pj"};
// Both field tables drive the clearing of a row. A field that is stored but not listed here would
// stay in the session after ClearForm and turn up in the next report that uses the same row
// number. The member count "ms" is left out because ClearFormMembers removes it.
constexpr const char* kMemberFields[] = {"mi", "fm", "th", "tm",
                                         "tp", "bn", "u"};

// The default applies only when the key is absent; text that does not start with a number gives 0.
long Number(const char* text, long def) {
  return text != nullptr ? strtol(text, nullptr, 10) : def;
}

DWORD Id(const char* text) {
  return text != nullptr ? static_cast<DWORD>(strtoul(text, nullptr, 10)) : 0;
}

// `ids` joined by ",".
void JoinIds(const CQDWordArray& ids, CQString& out) {
  out.Empty();
  CQString number;
  for (int i = 0; i < ids.GetCount(); ++i) {
    // The separator goes before every number but the first, so 3 and 7 become "3,7".
    number.Format(i == 0 ? "%u" : ",%u", ids.GetAt(i));
    out.Append(number);
  }
}

// Reverses JoinIds. The old contents of `out` are always dropped, and absent text gives an empty
// array.
void SplitIds(const char* text, CQDWordArray& out) {
  out.RemoveAll();
  if (text == nullptr) return;
  CQStringList parts;
  SplitText(text, ",", parts);
  for (CQPosition pos = parts.GetHeadPosition(); pos != nullptr;) {
    CQString* part = parts.GetNext(pos);
    // Empty parts are skipped, otherwise they would be added as ID 0.
    if (!part->IsEmpty()) out.Add(Id(part->GetString()));
  }
}

template <typename T>
T* New() {
  // The nothrow form returns null on failure, which leaves the handling to CheckAllocated.
  return CheckAllocated(new (std::nothrow) T());
}

// An hour of -1 marks the whole time as unset, so the second becomes -1 as well. The minute is
// stored as given; a caller without an hour passes -1 for it.
void SetTime(CQTime& time, int hour, int minute) {
  time.hour = hour;
  time.minute = minute;
  time.second = hour == -1 ? -1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys and single values

void CQReportMobileApp::WorkKey(CQString& out, int n) {
  out.Format("%s%d", "w_", n);
}

// Member 1 of row 2 gets "w_2m_1". The underscore after "m" keeps these keys apart from the member
// count of the row, "w_2ms".
void CQReportMobileApp::MemberKey(CQString& out, int n, int m) {
  out.Format("%s%d%s%d", "w_", n, "m_", m);
}

void CQReportMobileApp::FileKey(CQString& out, int k) {
  out.Format("%s%d", "f_", k);
}

// Appends the field name straight to the row key, so the start hour of row 2 is "w_2bh", and
// "rp:w_2bh" in the session. `out` is overwritten, which lets callers reuse one string for key
// after key.
void CQReportMobileApp::WorkField(CQString& out, int n, const char* suffix) {
  WorkKey(out, n);
  out.Append(suffix);
}

void CQReportMobileApp::MemberField(CQString& out, int n, int m,
                                    const char* suffix) {
  MemberKey(out, n, m);
  out.Append(suffix);
}

// Returns null for an absent key, which Number and Id turn into a default. The prefix is added
// here, so callers pass bare keys and other session values cannot collide with the form.
const char* CQReportMobileApp::GetFormValue(const char* key) {
  CQString name;
  name.Format("%s%s", kFormPrefix, key);
  return GetMobileSystem()->GetSessionValue(name.GetString());
}

// Null removes the key, while an empty string is stored as a value of its own.
void CQReportMobileApp::SetFormValue(const char* key, const char* text) {
  CQString name;
  name.Format("%s%s", kFormPrefix, key);
  if (text == nullptr) {
    GetMobileSystem()->RemoveSessionValue(name.GetString());
  } else {
    GetMobileSystem()->SetSessionValue(name.GetString(), text);
  }
}

namespace {

// Small writers of the state: a number (removed when it equals `unset`)
// and a text (removed when empty, unless `keep_empty`).
void SetNumber(CQReportMobileApp& app, const char* key, long value,
               long unset) {
  // Removing the key and not writing the unset value lets the readers fall back to their own
  // defaults.
  if (value == unset) {
    app.SetFormValue(key, nullptr);
    return;
  }
  CQString text;
  text.Format("%ld", value);
  app.SetFormValue(key, text.GetString());
}

void SetText(CQReportMobileApp& app, const char* key, const CQString& text) {
  app.SetFormValue(key, text.IsEmpty() ? nullptr : text.GetString());
}

}  // namespace

DWORD CQReportMobileApp::GetFormReportID() { return Id(GetFormValue("r")); }
DWORD CQReportMobileApp::GetFormAuthorID() { return Id(GetFormValue("cu")); }
DWORD CQReportMobileApp::GetFormDraftID() { return Id(GetFormValue("dr")); }

// An absent count reads as 0, so the loops that load or clear rows do nothing on a fresh session.
int CQReportMobileApp::GetFormWorkCount() {
  return static_cast<int>(Number(GetFormValue("ws"), 0));
}

int CQReportMobileApp::GetFormFileCount() {
  return static_cast<int>(Number(GetFormValue("fs"), 0));
}

// A missing part comes back as -1, so a session without a date yields -1 for year, month and day.
void CQReportMobileApp::GetFormDate(CQDate& out) {
  out.Set(static_cast<int>(Number(GetFormValue("y"), -1)),
          static_cast<int>(Number(GetFormValue("m"), -1)),
          static_cast<int>(Number(GetFormValue("d"), -1)));
}

DWORD CQReportMobileApp::GetFormProjectID(int n) {
  CQString key;
  WorkField(key, n, "p");
  return Id(GetFormValue(key.GetString()));
}

int CQReportMobileApp::GetFormMemberCount(int n) {
  CQString key;
  WorkField(key, n, "ms");
  return static_cast<int>(Number(GetFormValue(key.GetString()), 0));
}

// Fills both times from the session and leaves alone the parts that have no key, so callers pass
// freshly constructed times.
void CQReportMobileApp::GetFormWorkTimes(CQTime& start, CQTime& end, int n) {
  CQString key;
  auto read = [&](CQTime& time, const char* hour, const char* minute) {
    WorkField(key, n, hour);
    const char* text = GetFormValue(key.GetString());
    if (text != nullptr) {
      time.hour = static_cast<int>(Number(text, -1));
      // A stored hour implies full minutes and seconds, and a stored minute then replaces the 0.
      // With "bh" 9 and no "bm" the start is 9:00:00; with "bm" 30 it is 9:30:00.
      if (time.hour != -1) {
        time.minute = 0;
        time.second = 0;
      }
    }
    WorkField(key, n, minute);
    text = GetFormValue(key.GetString());
    if (text != nullptr) time.minute = static_cast<int>(Number(text, -1));
  };
  read(start, "bh", "bm");
  read(end, "eh", "em");
}

// Reads back the "ID,name" text written by StoreFormFiles. Without a comma it returns 0 and leaves
// `name` as it was.
DWORD CQReportMobileApp::GetFormFile(CQString& name, int k) {
  CQString key;
  FileKey(key, k);
  CQString value(GetFormValue(key.GetString()));
  // Only the first comma separates, so a file name may contain commas: "12,a,b.txt" gives ID 12
  // and the name "a,b.txt".
  int comma = value.FindChar(',');
  if (comma < 0) return 0;
  name = value.Mid(comma + 1);
  return Id(value.Left(comma).GetString());
}

void CQReportMobileApp::GetFormDeletedFileIDs(CQDWordArray& out) {
  SplitIds(GetFormValue("fd"), out);
}

// ---------------------------------------------------------------------------
// Clearing

void CQReportMobileApp::ClearForm() {
  for (const char* key : {"r", "cu", "dr", "f", "y", "m", "d"}) {
    SetFormValue(key, nullptr);
  }
  // Rows and files have helpers of their own because their keys can only be found through the
  // stored counts.
  ClearFormWorks();
  SetFormValue("ct", nullptr);
  SetFormValue("us", nullptr);
  ClearFormFiles();
  SetFormValue("fd", nullptr);
}

void CQReportMobileApp::ClearFormWorks() {
  // The count must be read before "ws" is removed; in the other order the loop would see 0 rows
  // and leave their keys behind.
  for (int n = GetFormWorkCount(); n >= 1; --n) ClearFormWork(n);
  SetFormValue("ws", nullptr);
}

void CQReportMobileApp::ClearFormWork(int n) {
  CQString key;
  for (const char* field : kWorkFields) {
    WorkField(key, n, field);
    SetFormValue(key.GetString(), nullptr);
  }
  ClearFormMembers(n);
}

void CQReportMobileApp::ClearFormMembers(int n) {
  // The same order holds here: the members go first, then the count that leads to them.
  for (int m = GetFormMemberCount(n); m >= 1; --m) ClearFormMember(n, m);
  CQString key;
  WorkField(key, n, "ms");
  SetFormValue(key.GetString(), nullptr);
}

void CQReportMobileApp::ClearFormMember(int n, int m) {
  CQString key;
  for (const char* field : kMemberFields) {
    MemberField(key, n, m, field);
    SetFormValue(key.GetString(), nullptr);
  }
}

void CQReportMobileApp::ClearFormFiles() {
  CQString key;
  for (int k = GetFormFileCount(); k >= 1; --k) {
    FileKey(key, k);
    SetFormValue(key.GetString(), nullptr);
  }
  SetFormValue("fs", nullptr);
}

// ---------------------------------------------------------------------------
// From the state to the data and back

void CQReportMobileApp::LoadForm(CQReportData& data) {
  data.RID = GetFormReportID();
  data.CUID = GetFormAuthorID();
  data.DID = GetFormDraftID();
  GetFormDate(data.Date);
  // The old rows are dropped first, so loading into a used object does not append to it.
  data.Works.DeleteAll();
  CQString key;
  for (int n = 1, rows = GetFormWorkCount(); n <= rows; ++n) {
    CQReportWorkData* row = New<CQReportWorkData>();
    // The row joins the list before it is filled, so it stays reachable through `data` if a later
    // call throws.
    data.Works.AddTail(row);
    WorkField(key, n, "wi");
    row->WID = Id(GetFormValue(key.GetString()));
    WorkField(key, n, "s");
    row->SID = Id(GetFormValue(key.GetString()));
    GetFormWorkTimes(row->StartTime, row->EndTime, n);
    WorkField(key, n, "sp");
    row->Subject = GetFormValue(key.GetString());
    WorkField(key, n, "ct");
    row->Content = GetFormValue(key.GetString());
    row->PID = GetFormProjectID(n);
    WorkField(key, n, "pj");
    row->Project = GetFormValue(key.GetString());
    for (int m = 1, members = GetFormMemberCount(n); m <= members; ++m) {
      CQReportWorkMemberData* member = New<CQReportWorkMemberData>();
      row->Members.AddTail(member);
      MemberField(key, n, m, "mi");
      member->MID = Id(GetFormValue(key.GetString()));
      MemberField(key, n, m, "fm");
      member->Form = GetFormValue(key.GetString());
      MemberField(key, n, m, "th");
      const char* hours = GetFormValue(key.GetString());
      MemberField(key, n, m, "tm");
      const char* minutes = GetFormValue(key.GetString());
      // Hours and minutes are stored under separate keys and either may be missing; a missing one
      // leaves the constructed value in place.
      if (hours != nullptr) {
        member->Time.hour = static_cast<int>(Number(hours, -1));
        member->Time.second = 0;
      }
      if (minutes != nullptr) {
        member->Time.minute = static_cast<int>(Number(minutes, -1));
      }
      MemberField(key, n, m, "tp");
      member->Type = GetFormValue(key.GetString());
      MemberField(key, n, m, "bn");
      member->Benefit = GetFormValue(key.GetString());
      MemberField(key, n, m, "u");
      const char* user = GetFormValue(key.GetString());
      if (user != nullptr) {
        member->UID = Id(user);
        // Only the user ID is in the session, so the name is looked up again on each load.
        member->User = Logic().GetAnyUserName(member->UID, 0);
      }
    }
  }
  data.Content = GetFormValue("ct");
  LoadFormRecipients(data);
  LoadFormFiles(data);
}

// Rebuilds the recipients from the ID list in "us", keeping its order.
void CQReportMobileApp::LoadFormRecipients(CQReportData& data) {
  data.Recipients.DeleteAll();
  CQDWordArray ids;
  SplitIds(GetFormValue("us"), ids);
  for (int i = 0; i < ids.GetCount(); ++i) {
    const char* name = Logic().GetAnyUserName(ids.GetAt(i), 0);
    // An ID without a name is dropped from the data, though it remains in the session until the
    // recipients are stored again.
    if (name == nullptr) continue;
    CQReportRecipientData* recipient = New<CQReportRecipientData>();
    data.Recipients.AddTail(recipient);
    recipient->UID = ids.GetAt(i);
    recipient->User = name;
  }
}

void CQReportMobileApp::LoadFormFiles(CQReportData& data) {
  data.Files.DeleteAll();
  CQString name;
  for (int k = 1, count = GetFormFileCount(); k <= count; ++k) {
    DWORD fid = GetFormFile(name, k);
    // An entry that gives no file ID is passed over, so `data` may hold fewer files than the
    // stored count.
    if (fid == 0) continue;
    CQReportFileData* file = New<CQReportFileData>();
    data.Files.AddTail(file);
    file->FID = fid;
    file->Name = name;
  }
}

// Combines two sources. The row and member counts, the row, schedule and project IDs, and the
// project name come from the session; the times, texts and member users come from the request.
// Date, recipients and files of `data` are not touched.
void CQReportMobileApp::ReadPostedForm(CQReportData& data) {
  data.Works.DeleteAll();
  CQString key;
  // A missing field and one left blank both give the default, so a blank hour becomes -1 and not
  // 0.
  auto number = [&](const char* name, int def) {
    const char* text = GetArgText(name, 0);
    if (text == nullptr || *text == '\0') return def;
    return static_cast<int>(strtol(text, nullptr, 10));
  };
  auto text_of = [&](const char* name) {
    const char* text = GetArgText(name, 0);
    return CQString(text != nullptr ? text : "");
  };
  auto read_time = [&](CQTime& time, int n, const char* hour,
                       const char* minute) {
    WorkField(key, n, hour);
    time.hour = number(key.GetString(), -1);
    if (time.hour != -1) time.second = 0;
    WorkField(key, n, minute);
    // The default depends on the hour read just before: hour "9" with a blank minute gives 9:00,
    // while two blanks give -1 for both.
    time.minute = number(key.GetString(), time.hour != -1 ? 0 : -1);
  };
  for (int n = 1, rows = GetFormWorkCount(); n <= rows; ++n) {
    CQReportWorkData* row = New<CQReportWorkData>();
    data.Works.AddTail(row);
    WorkField(key, n, "wi");
    row->WID = Id(GetFormValue(key.GetString()));
    WorkField(key, n, "s");
    row->SID = Id(GetFormValue(key.GetString()));
    read_time(row->StartTime, n, "bh", "bm");
    read_time(row->EndTime, n, "eh", "em");
    WorkField(key, n, "sp");
    row->Subject = text_of(key.GetString());
    WorkField(key, n, "ct");
    row->Content = text_of(key.GetString());
    row->PID = GetFormProjectID(n);
    // Project name and members belong to rows with a project, so other rows end here.
    if (row->PID == 0) continue;
    WorkField(key, n, "pj");
    row->Project = GetFormValue(key.GetString());
    for (int m = 1, members = GetFormMemberCount(n); m <= members; ++m) {
      CQReportWorkMemberData* member = New<CQReportWorkMemberData>();
      row->Members.AddTail(member);
      MemberField(key, n, m, "mi");
      member->MID = Id(GetFormValue(key.GetString()));
      MemberField(key, n, m, "fm");
      member->Form = text_of(key.GetString());
      // The minutes are read before the hours because the cases below depend on both. Hours "2"
      // alone give 2:00, minutes "45" alone give 0:45, and two blanks leave the hour as
      // constructed.
      MemberField(key, n, m, "tm");
      member->Time.minute = number(key.GetString(), -1);
      MemberField(key, n, m, "th");
      CQString hours = text_of(key.GetString());
      if (!hours.IsEmpty()) {
        member->Time.hour =
            static_cast<int>(strtol(hours.GetString(), nullptr, 10));
        if (member->Time.minute == -1) member->Time.minute = 0;
        member->Time.second = 0;
      } else if (member->Time.minute != -1) {
        member->Time.hour = 0;
        member->Time.second = 0;
      }
      MemberField(key, n, m, "tp");
      member->Type = text_of(key.GetString());
      MemberField(key, n, m, "bn");
      member->Benefit = text_of(key.GetString());
      MemberField(key, n, m, "u");
      member->UID = GetArgDWord(key.GetString(), 0, 0);
      // The lookup may return null for the posted user, in which case the name is set to an empty
      // text.
      const char* name = Logic().GetAnyUserName(member->UID, 0);
      member->User = name != nullptr ? name : "";
    }
  }
  data.Content = text_of("ct");
}

// Writes rows, members and content back under their numbered keys; date, recipients and files have
// their own Store methods. Keys of rows above the new count are not removed here, so when rows
// have been taken out, the old ones must be cleared while the old count is still stored.
void CQReportMobileApp::StoreForm(const CQReportData& data) {
  // The report ID is read from the session, so it must be stored before this call.
  int modify = GetFormReportID() != 0;
  SetNumber(*this, "ws", data.Works.GetCount(), -1);
  CQString key;
  int n = 0;
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkData* row = data.Works.GetNext(pos);
    ++n;
    // The returned pointer refers to the shared `key`, so it holds only until the next call. Each
    // use below passes it on at once.
    auto field = [&](const char* suffix) {
      WorkField(key, n, suffix);
      return key.GetString();
    };
    // Row IDs are kept only while an existing report is modified. For a new report 0 is passed,
    // which removes the key; member IDs follow the same rule.
    SetNumber(*this, field("wi"), modify ? row->WID : 0, 0);
    SetNumber(*this, field("s"), row->SID, 0);
    SetNumber(*this, field("bh"), row->StartTime.hour, -1);
    SetNumber(*this, field("bm"), row->StartTime.minute, -1);
    SetNumber(*this, field("eh"), row->EndTime.hour, -1);
    SetNumber(*this, field("em"), row->EndTime.minute, -1);
    SetText(*this, field("sp"), row->Subject);
    SetText(*this, field("ct"), row->Content);
    // A row without a project loses its project key, and its member values are not written.
    if (row->PID == 0) {
      SetFormValue(field("p"), nullptr);
      continue;
    }
    SetNumber(*this, field("p"), row->PID, 0);
    SetText(*this, field("pj"), row->Project);
    SetNumber(*this, field("ms"), row->Members.GetCount(), -1);
    int m = 0;
    for (CQPosition at = row->Members.GetHeadPosition(); at != nullptr;) {
      const CQReportWorkMemberData* member = row->Members.GetNext(at);
      ++m;
      auto member_field = [&](const char* suffix) {
        MemberField(key, n, m, suffix);
        return key.GetString();
      };
      SetNumber(*this, member_field("mi"), modify ? member->MID : 0, 0);
      SetText(*this, member_field("fm"), member->Form);
      SetNumber(*this, member_field("th"), member->Time.hour, -1);
      SetNumber(*this, member_field("tm"), member->Time.minute, -1);
      SetText(*this, member_field("tp"), member->Type);
      SetText(*this, member_field("bn"), member->Benefit);
      SetNumber(*this, member_field("u"), member->UID, 0);
    }
  }
  SetText(*this, "ct", data.Content);
}

// The parts are written even when they are -1, which GetFormDate reads back as -1, the same as an
// absent key.
void CQReportMobileApp::StoreFormDate(const CQDate& date) {
  CQString text;
  for (auto [key, value] : {std::pair<const char*, int>{"y", date.year},
                            {"m", date.month},
                            {"d", date.day}}) {
    text.Format("%d", value);
    SetFormValue(key, text.GetString());
  }
}

void CQReportMobileApp::StoreFormRecipients(const CQReportData& data) {
  CQDWordArray ids;
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    ids.Add(data.Recipients.GetNext(pos)->UID);
  }
  StoreFormRecipientIDs(ids);
}

// An empty array is stored as empty text and the key stays. SplitIds returns no IDs either way.
void CQReportMobileApp::StoreFormRecipientIDs(const CQDWordArray& ids) {
  CQString text;
  JoinIds(ids, text);
  SetFormValue("us", text.GetString());
}

// Numbers the files from 1 in list order. Higher numbers left from a longer list are not removed,
// which is why RemoveFile clears the files first.
void CQReportMobileApp::StoreFormFiles(const CQReportData& data) {
  SetNumber(*this, "fs", data.Files.GetCount(), -1);
  CQString key;
  CQString value;
  int k = 0;
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    const CQReportFileData* file = data.Files.GetNext(pos);
    FileKey(key, ++k);
    // The ID goes first because it cannot contain a comma, so GetFormFile can split at the first
    // one whatever the name holds.
    value.Format("%u%s%s", file->FID, ",", file->Name.GetString());
    SetFormValue(key.GetString(), value.GetString());
  }
}

// ---------------------------------------------------------------------------
// Working times

int CQReportMobileApp::CalcWorkDuration(CQTime& out, int hour, int minute,
                                        int end_hour, int end_minute) {
  // Works in minutes of the day and returns 0, leaving `out` untouched, when either hour is unset.
  // A missing minute counts as 0.
  if (hour == -1 || end_hour == -1) return 0;
  int start = hour * 60 + (minute == -1 ? 0 : minute);
  int end = end_hour * 60 + (end_minute == -1 ? 0 : end_minute);
  // A span that does not go forward has no working time (never a negative
  // one).
  if (end <= start) return 0;
  // From 9:00 to 18:00 is 1080 - 540 = 540 minutes; a rest from 12:00 to 13:00 takes off 60, and
  // the result is 8:00.
  int minutes = end - start;
  CQPtrList<CQReportRestData> rests;
  Logic().GetRests(rests);
  for (CQPosition pos = rests.GetHeadPosition(); pos != nullptr;) {
    const CQReportRestData* rest = rests.GetNext(pos);
    int rest_start = rest->RestStart.hour * 60 + rest->RestStart.minute;
    int rest_end = rest->RestEnd.hour * 60 + rest->RestEnd.minute;
    // Each rest is cut to the part inside the span. Work starting at 12:30 loses only 30 minutes
    // to a rest from 12:00 to 13:00. A rest that lies wholly outside ends up with its start not
    // before its end and takes nothing off.
    if (rest_start < start) rest_start = start;
    if (rest_end > end) rest_end = end;
    if (rest_start < rest_end) minutes -= rest_end - rest_start;
  }
  // Rests that overlap one another are each taken off in full, so their sum can exceed the span.
  // The result then stays at 0:00, and the call still returns 1.
  if (minutes < 0) minutes = 0;
  out.hour = minutes / 60;
  out.minute = minutes % 60;
  out.second = 0;
  return 1;
}

// Throws at the first row whose end is not later than its start; equal times are refused too, so
// 10:00 to 10:00 fails. The comparison uses copies and leaves the data unchanged.
void CQReportMobileApp::CheckFormWorkTimes(const CQReportData& data) {
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkData* row = data.Works.GetNext(pos);
    // A row with only one time, or none, has no span to check and is accepted.
    if (row->StartTime.hour == -1 || row->EndTime.hour == -1) continue;
    CQTime start(row->StartTime);
    CQTime end(row->EndTime);
    if (start.minute == -1) start.minute = 0;
    if (end.minute == -1) end.minute = 0;
    // Equal seconds make the comparison depend on hours and minutes alone.
    start.second = end.second = 0;
    if (end.Compare(start) <= 0) ThrowError(kErrBadValue);
  }
}

// Passes the content of each work row and then that of the report to the emoji check of the mobile
// system.
void CQReportMobileApp::CheckFormEmoji(const CQReportData& data) {
  CQToviMobileSystem* system = GetMobileSystem();
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    system->CheckEmojiInput(data.Works.GetNext(pos)->Content.GetString());
  }
  system->CheckEmojiInput(data.Content.GetString());
}

// Checks that the IDs held in the session still fit the login user and the stored data, and throws
// if not. The rules differ for a new report, which has ID 0, and an existing one.
void CQReportMobileApp::CheckFormOwner() {
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  DWORD author = GetFormAuthorID();
  DWORD rid = GetFormReportID();
  if (rid == 0) {
    DWORD did = GetFormDraftID();
    // A new report must belong to the login user. If it was started from a draft, that draft must
    // still be found.
    if (author == uid && (did == 0 || logic.FindDraftById(did, 0) != nullptr)) {
      return;
    }
    ThrowError(kErrReportModifyRefused);
  }
  CQObject* report = logic.FindReportById(rid, 0);
  // For an existing report the author in the session must match the stored one, and CanModify
  // decides on the right to change reports of that author. The null test comes first because the
  // property is read from the object.
  if (report == nullptr ||
      logic.GetDWordProperty(report, "CUID", 0) != author ||
      !logic.CanModify(author)) {
    ThrowError(kErrReportModifyRefused);
  }
}

// ---------------------------------------------------------------------------
// Edits between pages

int CQReportMobileApp::AddWork(CQReportData& data) {
  // The count after the append is also the number of the new row, since rows are numbered from 1.
  data.Works.AddTail(New<CQReportWorkData>());
  return data.Works.GetCount();
}

// Row `n` counts from 1 while FindIndex counts from 0. The rows behind the deleted one move up, so
// their numbers drop by one; an unknown row returns 0 and changes nothing.
int CQReportMobileApp::RemoveWork(CQReportData& data, int n) {
  CQPosition pos = data.Works.FindIndex(n - 1);
  if (pos == nullptr) return 0;
  data.Works.DeleteAt(pos);
  return 1;
}

// Adds a member to row `n` of the data, with the working time of the row and the author of the
// form as first values. Returns the number of the new member, or 0 if there is no such row.
int CQReportMobileApp::AddMember(CQReportData& data, int n) {
  CQReportWorkData* row = data.Works.GetAt(data.Works.FindIndex(n - 1));
  if (row == nullptr) return 0;
  CQReportWorkMemberData* member = New<CQReportWorkMemberData>();
  row->Members.AddTail(member);
  CQTime time;
  // Without a usable start and end the call returns 0 and the member keeps its constructed time.
  if (CalcWorkDuration(time, row->StartTime.hour, row->StartTime.minute,
                       row->EndTime.hour, row->EndTime.minute)) {
    member->Time = time;
  }
  member->UID = GetFormAuthorID();
  return row->Members.GetCount();
}

int CQReportMobileApp::RemoveMember(CQReportData& data, int n, int m) {
  CQReportWorkData* row = data.Works.GetAt(data.Works.FindIndex(n - 1));
  if (row == nullptr) return 0;
  CQPosition pos = row->Members.FindIndex(m - 1);
  if (pos == nullptr) return 0;
  row->Members.DeleteAt(pos);
  return 1;
}

// Removes the file from the data and the session together and notes its ID in "fd", where
// GetFormDeletedFileIDs finds it. Returns 0 and changes nothing if no file has the ID.
int CQReportMobileApp::RemoveFile(CQReportData& data, DWORD fid) {
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on, so the position of the current file is kept for DeleteAt.
    CQPosition at = pos;
    if (data.Files.GetNext(pos)->FID != fid) continue;
    data.Files.DeleteAt(at);
    // The old keys are cleared while "fs" still holds the old count, then the rest is numbered
    // anew. If one of three files goes, "f_1" and "f_2" are written and no "f_3" is left.
    ClearFormFiles();
    StoreFormFiles(data);
    CQString removed(GetFormValue("fd"));
    CQString number;
    // Removed IDs pile up over several edits: after 12 and then 15, "fd" holds "12,15".
    number.Format(removed.IsEmpty() ? "%u" : ",%u", fid);
    removed.Append(number);
    SetFormValue("fd", removed.GetString());
    return 1;
  }
  return 0;
}

// Does in the session what AddMember does in the data: the count is raised, and only the time and
// user of the new member are written. Its other fields have no key and load as unset.
void CQReportMobileApp::AddFormMember(int n) {
  int m = GetFormMemberCount(n) + 1;
  CQString key;
  WorkField(key, n, "ms");
  SetNumber(*this, key.GetString(), m, -1);
  CQTime start;
  CQTime end;
  GetFormWorkTimes(start, end, n);
  CQTime time;
  if (CalcWorkDuration(time, start.hour, start.minute, end.hour, end.minute)) {
    MemberField(key, n, m, "th");
    SetNumber(*this, key.GetString(), time.hour, -1);
    MemberField(key, n, m, "tm");
    SetNumber(*this, key.GetString(), time.minute, -1);
  }
  MemberField(key, n, m, "u");
  SetNumber(*this, key.GetString(), GetFormAuthorID(), 0);
}

// Fetches the current short names for rows with a project; a failed lookup keeps the name the row
// already has.
void CQReportMobileApp::RefreshProjectNames(CQReportData& data) {
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkData* row = data.Works.GetNext(pos);
    if (row->PID == 0) continue;
    const char* name = Logic().GetProjectShortName(row->PID, 0);
    if (name != nullptr) row->Project = name;
  }
  // Closed once after the loop, because each row may need the database.
  Logic().CloseProjectDatabase();
}

// ---------------------------------------------------------------------------
// A new report from the day's schedule

void CQReportMobileApp::PrefillNewReport(CQReportData& data) {
  // Appends a work row for each schedule entry that is not closed, then fills the default content
  // and recipients. The date in `data` must be set beforehand because the entries are looked up by
  // it.
  CQReportLogic& logic = Logic();
  DWORD uid = logic.GetLoginUserID();
  int with_memo = logic.IsScheduleMemo();
  CQPtrList<CQScheduleData> entries;
  // Both calls collect into the same list, so the loop below handles their entries alike.
  logic.GetDateSchedules(uid, data.Date, entries, 0, 0);
  logic.GetDaySchedules(uid, data.Date, entries, 0, 0);
  auto* schedule = dynamic_cast<CQScheduleLogic*>(logic.GetScheduleLogic());
  // The entries are already in the list, so the schedule database is not needed while the rows are
  // built.
  if (schedule != nullptr) schedule->CloseScheduleDatabase();
  const char* user = logic.GetAnyUserName(uid, 0);
  for (CQPosition pos = entries.GetHeadPosition(); pos != nullptr;) {
    const CQScheduleData* entry = entries.GetNext(pos);
    if (entry->closed) continue;
    CQReportWorkData* row = New<CQReportWorkData>();
    data.Works.AddTail(row);
    row->SID = entry->sid;
    // An entry without an hour gets -1 for the minute too, so no stray minute is left in an unset
    // time.
    SetTime(row->StartTime, entry->hour,
            entry->hour == -1 ? -1 : entry->minute);
    SetTime(row->EndTime, entry->end_hour,
            entry->end_hour == -1 ? -1 : entry->end_minute);
    // The prefix of the entry becomes the subject of the row, and the subject of the entry becomes
    // its content.
    row->Subject = entry->subject_prefix;
    row->Content = entry->subject;
    if (with_memo && !entry->memo.IsEmpty()) {
      // The line break is added only after existing text, so a memo on its own does not begin with
      // a blank line.
      if (!row->Content.IsEmpty()) row->Content.Append("\r\n");
      row->Content.Append(entry->memo);
    }
    // Only entries with a project go on to get a member: the login user, with the length of the
    // entry less the rests.
    if (entry->pid == 0) continue;
    row->PID = entry->pid;
    row->Project = entry->project;
    CQReportWorkMemberData* member = New<CQReportWorkMemberData>();
    row->Members.AddTail(member);
    member->UID = uid;
    member->User = user != nullptr ? user : "";
    CQTime time;
    if (CalcWorkDuration(time, entry->hour, entry->minute, entry->end_hour,
                         entry->end_minute)) {
      member->Time = time;
    }
  }
  logic.GetDefaultContent(data.Content);
  data.Recipients.DeleteAll();
  CQDWordArray ids;
  // The superior is used only when the lookup of default recipients returns 0; with no superior
  // either, the list stays empty.
  if (!logic.GetDefaultRecipients(ids, uid)) {
    DWORD superior = logic.GetSuperiorID(uid, 0);
    if (superior != 0) ids.Add(superior);
  }
  for (int i = 0; i < ids.GetCount(); ++i) {
    const char* name = logic.GetAnyUserName(ids.GetAt(i), 0);
    // As in LoadFormRecipients, an ID without a name is left out.
    if (name == nullptr) continue;
    CQReportRecipientData* recipient = New<CQReportRecipientData>();
    data.Recipients.AddTail(recipient);
    recipient->UID = ids.GetAt(i);
    recipient->User = name;
  }
}
