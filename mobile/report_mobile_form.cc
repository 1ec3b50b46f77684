// The report form pages on a handset: the date of a new report, the form of
// a new report (from a copy, the day's draft or the day's schedule) and of a
// change, the form fragment itself, and the page after a saved draft.
#include <cstdlib>

#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"
#include "mobile/report_mobile_app.h"

namespace {

constexpr char kRuleColor[] = "#66CC66";
constexpr char kLabelColor[] = "#339966";
// Days offered on the date page, today and the ones before.
constexpr int kOfferedDays = 7;

}  // namespace

// ---------------------------------------------------------------------------
// The date of a new report

int CQReportMobileApp::ViewReportDateForm(CQString& output) {
  // The page is reached from a form already begun ("_c") or from a report to be copied ("r").
  // Either mark is passed on twice: in `extra` for the day links, and as a hidden field for a
  // typed date handled by SetReportDate.
  CQReportLogic& logic = Logic();
  DWORD uid = logic.GetLoginUserID();
  DWORD back = 0;
  CQString extra;
  if (GetArg("_c", 0) != nullptr) {
    // In a begun form the copied report's id is already in the session and serves only the back
    // link here.
    const char* from = GetFormValue("f");
    back = from != nullptr ? strtoul(from, nullptr, 10) : 0;
    extra = "&_c=1";
    WriteHidden(output, "_c", "1", 1);
  } else {
    back = GetArgDWord("r", 0, 0);
    if (back != 0) {
      extra.Format("&%s=%u", "r", back);
      CQString id;
      id.Format("%u", back);
      WriteHidden(output, "r", id.GetString(), 1);
    }
  }
  output.Append(kJaChooseDate);
  WriteLineBreak(output);
  CQDate day = Today();
  int offered = 0;
  // Goes back from today. A day that already has a report is skipped without a replacement: from
  // the 10th the days run to the 4th, and with the 9th submitted six remain.
  for (int i = 0; i < kOfferedDays; ++i, day.PrevDay()) {
    if (logic.GetReportIdByDate(uid, day, 0, nullptr, nullptr) != 0) continue;
    CQString caption;
    WriteDate(caption, day, 0, 0);
    CQString pairs;
    // A day link leads straight to the form without SetReportDate, for example with
    // "&y=2024&m=5&d=9&r=12".
    pairs.Format("&%s=%d&%s=%d&%s=%d%s", "y", day.year, "m", day.month, "d",
                 day.day, extra.GetString());
    CQString url;
    PageLink("pt", pairs.GetString(), url);
    WriteLink(output, caption.GetString(), url.GetString(), 1, '\0', nullptr);
    // A holiday is marked but can still be chosen.
    if (logic.IsHoliday(day, 0)) {
      WriteColored(output, kJaHolidayMark, "#FF6666", 1);
    }
    if (logic.HasDraft(day)) {
      GetMobileSystem()->WriteEmoji(kEmojiEdit, output, 1);
      output.Append(kJaDraft);
    }
    WriteLineBreak(output);
    ++offered;
  }
  // The caption for another date makes sense only below offered days; with none, the input stands
  // alone.
  if (offered > 0) {
    WriteLineBreak(output);
    output.Append(kJaOtherDate);
    WriteLineBreak(output);
  }
  WriteDateInput(output, "y", "m", "d", -1, -1, -1, 1, 1, 0);
  WriteLineBreak(output);
  WriteSubmit(output, "dx", kJaSpecify, 1);
  WriteRule(output, kRuleColor);
  CQString url;
  CQString caption(kJaGoBack);
  if (back != 0) {
    CQString pairs;
    pairs.Format("&%s=%u", "r", back);
    PageLink("v", pairs.GetString(), url);
  } else {
    // Without a report to return to, the system supplies both the address and the caption.
    GetMobileSystem()->GetBackLink(url, caption);
  }
  WriteLink(output, caption.GetString(), url.GetString(), 1, '0', nullptr);
  // Released only here because the loop above asks the logic about reports and drafts for each
  // day.
  ReleaseReportDatabase();
  return 1;
}

namespace {

// "y", "m", "d" of the request (0 when missing); 405 unless the month is
// 1-12 and the day within it.
CQDate PostedDate(CQCGIAppBase& app) {
  CQDate date;
  date.Set(app.GetArgLong("y", 0, 0), app.GetArgLong("m", 0, 0),
           app.GetArgLong("d", 0, 0));
  // The month is tested first, so the number of days is asked only for a real month. A missing
  // part is 0 and is refused, as is 31 April.
  if (date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > date.GetDaysInMonth()) {
    ThrowError(kErrBadValue);
  }
  return date;
}

}  // namespace

// Stores nothing itself: it checks the date and passes it in the redirect to ViewPutForm, which
// puts it into the session.
int CQReportMobileApp::SetReportDate(CQString& output) {
  if (!IsPostRequest()) return 1;
  CQDate date = PostedDate(*this);
  DWORD uid = Logic().RequireLoginUserID();
  // The day links leave out days with a report, but a typed date can be any day, so it is checked
  // again here.
  if (Logic().GetReportIdByDate(uid, date, 0, nullptr, nullptr) != 0) {
    ThrowError(kErrReportExists);
  }
  CQString pairs;
  pairs.Format("&%s=%d&%s=%d&%s=%d", "y", date.year, "m", date.month, "d",
               date.day);
  CQString tail;
  DWORD copy = GetArgDWord("r", 0, 0);
  // "_c" takes precedence over "r", since a begun form has its content and its copied report in
  // the session already.
  if (GetArg("_c", 0) != nullptr) {
    tail = "&_c=1";
  } else if (copy != 0) {
    tail.Format("&%s=%u", "r", copy);
  }
  return RedirectTo("pt", pairs.GetString(), tail.GetString());
}

// ---------------------------------------------------------------------------
// The form of a new report and of a change

namespace {

// Moves the items of `from` to the end of `to`.
template <typename T>
void MoveItems(CQPtrList<T>& from, CQPtrList<T>& to) {
  while (!from.IsEmpty()) {
    // The item is taken out of `from` before it is added to `to`, so it is never in both lists. If
    // the adding fails, neither list holds it and it is deleted here before the error.
    T* item = from.GetHead();
    from.RemoveHead();
    if (to.AddTail(item) == nullptr) {
      delete item;
      ThrowError(kErrNoMemory);
    }
  }
}

// The rows, content and recipients of the report copied; its ids, date,
// stamps and files stay behind.
void TakeCopy(CQReportData& copied, CQReportData& data) {
  // The target lists are emptied first, so the copied rows do not follow earlier ones. The items
  // are moved, not duplicated; `copied` has no rows or recipients afterwards.
  data.Works.DeleteAll();
  data.Recipients.DeleteAll();
  MoveItems(copied.Works, data.Works);
  MoveItems(copied.Recipients, data.Recipients);
  data.Content = copied.Content;
}

}  // namespace

// Continues the form in the session when "_c" is given. Otherwise it starts a new one from the
// first source that works: the report to copy, the draft, then PrefillNewReport. A new start fills
// the session completely before the page is written, because the buttons work on that state.
int CQReportMobileApp::ViewPutForm(CQString& output) {
  CQReportLogic& logic = Logic();
  DWORD uid = logic.RequireLoginUserID();
  CQReportData data;
  int continued = GetArg("_c", 0) != nullptr;
  DWORD back = 0;
  if (continued) {
    CheckFormOwner();
    LoadForm(data);
    const char* from = GetFormValue("f");
    back = from != nullptr ? strtoul(from, nullptr, 10) : 0;
  } else {
    // Leftovers of an earlier form must go; a remaining "r", for instance, would make FormPage
    // lead to the change form.
    ClearForm();
  }
  // Has to come before the draft and the prefill are tried, since the date is all that `data`
  // holds for them. In a continued form it replaces the date and leaves the rest.
  if (GetArg("y", 0) != nullptr) {
    data.Date = PostedDate(*this);
    StoreFormDate(data.Date);
    // A new start saves the session further below, once the other values are set.
    if (continued) GetMobileSystem()->SaveSession();
  }
  if (!continued) {
    CQString id;
    id.Format("%u", uid);
    // CheckFormOwner compares this author with the logged-in user on the following pages.
    SetFormValue("cu", id.GetString());
    DWORD copy = GetArgDWord("r", 0, 0);
    CQReportData copied;
    copied.RID = copy;
    // A copy goes before a draft of the same day. If the report cannot be read, the draft is tried
    // as if no copy had been asked for.
    if (copy != 0 && logic.ReadReport(copied, 0, 0, 1)) {
      back = copy;
      id.Format("%u", copy);
      // Remembered so that the back link still leads to the copied report when the form is
      // continued.
      SetFormValue("f", id.GetString());
      TakeCopy(copied, data);
      RefreshProjectNames(data);
    } else if (logic.ReadDraft(data)) {
      id.Format("%u", data.DID);
      // SetReport takes the draft's id from here when the form is submitted or saved again.
      SetFormValue("dr", id.GetString());
      // Only a draft brings its files along; TakeCopy leaves those of a copied report behind.
      StoreFormFiles(data);
      RefreshProjectNames(data);
    } else {
      PrefillNewReport(data);
    }
    StoreForm(data);
    StoreFormRecipients(data);
    GetMobileSystem()->SaveSession();
    // The page itself is written from `data`, so the reading done for a new start ends here.
    ReleaseReportDatabase();
  }
  WriteReportForm(output, data, 0);
  WriteRule(output, kRuleColor);
  CQString url;
  CQString caption(kJaBackToReport);
  if (back != 0) {
    CQString pairs;
    pairs.Format("&%s=%u", "r", back);
    PageLink("v", pairs.GetString(), url);
  } else {
    GetMobileSystem()->GetBackLink(url, caption);
  }
  WriteLink(output, caption.GetString(), url.GetString(), 1, '0', nullptr);
  return 1;
}

// On first opening, the report is read and spread over the session; with "_c" the session alone is
// used, so edits made between pages are not overwritten by the stored report.
int CQReportMobileApp::ViewModifyForm(CQString& output) {
  Logic().RequireLoginUserID();
  CQReportData data;
  if (GetArg("_c", 0) != nullptr) {
    CheckFormOwner();
    LoadForm(data);
  } else {
    RequireReport(GetArgDWord("r", 0, 0), data, 0);
    ReleaseReportDatabase();
    RefreshProjectNames(data);
    // Cleared only after the report was found: an error in RequireReport leaves the form begun
    // before untouched.
    ClearForm();
    CQString id;
    id.Format("%u", data.RID);
    SetFormValue("r", id.GetString());
    id.Format("%u", data.CUID);
    SetFormValue("cu", id.GetString());
    StoreFormDate(data.Date);
    StoreForm(data);
    StoreFormRecipients(data);
    StoreFormFiles(data);
    GetMobileSystem()->SaveSession();
    // The check works on the session state, so it can run only once that is stored. It ends the
    // request before the form is written when the user may not change this report.
    CheckFormOwner();
  }
  WriteReportForm(output, data, 1);
  WriteRule(output, kRuleColor);
  CQString pairs;
  pairs.Format("&%s=%u", "r", data.RID);
  CQString url;
  PageLink("v", pairs.GetString(), url);
  WriteLink(output, kJaGoBack, url.GetString(), 1, '0', nullptr);
  return 1;
}

// ---------------------------------------------------------------------------
// The form fragment

namespace {

// The options of a choice list: `empty` first when given (empty value),
// then each text, escaped, selected when it equals `selected`.
void ChoiceOptions(CQReportMobileApp& app, const CQStringList& list,
                   const char* empty, const CQString& selected, CQString& out) {
  out.Empty();
  if (empty != nullptr) app.WriteOption(out, "", 0, empty, 1);
  CQString value;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    CQString* text = list.GetNext(pos);
    // Only the copy is escaped. The comparison below uses the original, because a text containing
    // "&" would no longer equal the selected one after escaping.
    value = *text;
    app.GetMobileSystem()->EscapeText(value, 0);
    app.WriteOption(out, value.GetString(),
                    text->Compare(selected.GetString()) == 0, value.GetString(),
                    1);
  }
}

}  // namespace

void CQReportMobileApp::WriteReportForm(CQString& output, CQReportData& data,
                                        int modify) {
  // Looks up the choice lists first, closes the databases, and then writes the rows, content,
  // files and recipients. The field and button names written here are those the session keys and
  // SetReport use, so both sides have to change together.
  CQReportLogic& logic = Logic();
  CQToviMobileSystem* system = GetMobileSystem();
  CQStringList prefixes;
  auto* schedule = dynamic_cast<CQScheduleLogic*>(logic.GetScheduleLogic());
  // Without a schedule logic the list stays empty and the choice below offers only "----".
  if (schedule != nullptr) {
    CQDWordArray ids;
    schedule->GetSubjectPrefixIDs(ids, 0);
    for (int i = 0; i < ids.GetCount(); ++i) {
      const char* text = schedule->GetSubjectPrefixText(ids.GetAt(i), 0);
      if (text != nullptr) prefixes.AddTail(text);
    }
    schedule->CloseScheduleDatabase();
  }
  CQString item;
  EscapeStored(logic.GetProjectItemName(), item);
  CQString type_word;
  EscapeStored(logic.GetTypeName(), type_word);
  CQStringList forms;
  CQStringList types;
  CQStringList benefits;
  logic.GetForms(forms);
  logic.GetTypes(types);
  logic.GetBenefits(benefits);
  ReleaseReportDatabase();

  WriteDateParts(output, data.Date.year, data.Date.month, data.Date.day, 1, 1);
  CQString key;
  CQString text;
  CQString options;
  int n = 0;
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkData* row = data.Works.GetNext(pos);
    // Rows are numbered from 1 in list order. Row 2 gets the anchor "w_2", the delete button
    // "w_x2", the hour field "w_2bh" and the project button "px2"; SetReport gets the row back
    // from that number.
    ++n;
    WriteLineBreak(output);
    WriteRule(output, nullptr);
    WorkKey(key, n);
    WriteAnchor(output, key.GetString(), 1);
    text.Format("%s%d", kJaReport, n);
    WriteHeading(output, text.GetString(), 1);
    key.Format("%s%d", "w_x", n);
    WriteSubmit(output, key.GetString(), kJaDelete, 1);
    WriteLineBreak(output);

    output.Append(kJaTime);
    WriteLineBreak(output);
    CQString hour_key;
    WorkField(hour_key, n, "bh");
    WorkField(key, n, "bm");
    WriteTimeInput(output, hour_key.GetString(), key.GetString(),
                   row->StartTime.hour, row->StartTime.minute, 1, 0);
    output.Append(kJaTilde);
    WriteLineBreak(output);
    WorkField(hour_key, n, "eh");
    WorkField(key, n, "em");
    WriteTimeInput(output, hour_key.GetString(), key.GetString(),
                   row->EndTime.hour, row->EndTime.minute, 1, 0);
    WriteLineBreak(output);

    output.Append(kJaSubjectPrefix);
    WriteLineBreak(output);
    options.Empty();
    // The empty choice comes first for a row without a prefix.
    WriteOption(options, "", 0, "----", 1);
    for (CQPosition at = prefixes.GetHeadPosition(); at != nullptr;) {
      CQString* prefix = prefixes.GetNext(at);
      text = *prefix;
      system->EscapeText(text, 0);
      WriteOption(
          options, text.GetString(),
          CompareNoCaseSjis(prefix->GetString(), row->Subject.GetString()) == 0,
          text.GetString(), 1);
    }
    WorkField(key, n, "sp");
    WriteSelect(output, key.GetString(), options.GetString(), 1);
    WriteLineBreak(output);

    output.Append(kJaDetail);
    WriteLineBreak(output);
    text = row->Content;
    system->EscapeText(text, 0);
    WorkField(key, n, "ct");
    WriteTextArea(output, key.GetString(), text.GetString(), 1, kInputModeText,
                  20, 3);
    WriteLineBreak(output);

    output.Append(item);
    WriteLineBreak(output);
    key.Format("%s%d", "px", n);
    // A row without a project ends here with the button to choose one. Its attendance part is
    // skipped, which fits SetProject: it clears the members together with the project.
    if (row->PID == 0) {
      output.Append(kJaNotSpecified);
      WriteLineBreak(output);
      text.Format("%s%s", item.GetString(), kJaOfChoose);
      WriteSubmit(output, key.GetString(), text.GetString(), 1);
      WriteLineBreak(output);
      continue;
    }
    system->WriteEmoji(kEmojiNote, output, 1);
    EscapeStored(row->Project.GetString(), text);
    output.Append(text);
    WriteLineBreak(output);
    text.Format("%s%s", item.GetString(), kJaOfChange);
    WriteSubmit(output, key.GetString(), text.GetString(), 1);
    WriteLineBreak(output);
    int m = 0;
    for (CQPosition at = row->Members.GetHeadPosition(); at != nullptr;) {
      const CQReportWorkMemberData* member = row->Members.GetNext(at);
      // Counts from 1 again in each row; member 1 of row 2 has the anchor "w_2m_1".
      ++m;
      WriteLineBreak(output);
      MemberKey(key, n, m);
      WriteAnchor(output, key.GetString(), 1);
      system->WriteEmoji(kEmojiEdit, output, 1);
      text.Format("%s%d", kJaAttendanceData, m);
      WriteColored(output, text.GetString(), kLabelColor, 1);
      // The hyphen keeps the two numbers apart: "m_x2-11" and "m_x21-1" would otherwise look the
      // same. SetReport splits the name there.
      key.Format("%s%d%s%d", "m_x", n, "-", m);
      WriteSubmit(output, key.GetString(), kJaDelete, 1);
      WriteLineBreak(output);
      output.Append(kJaIndentAttendance);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      // No empty choice is given for the form, while the type and the benefit below can be left at
      // "------".
      ChoiceOptions(*this, forms, nullptr, member->Form, options);
      MemberField(key, n, m, "fm");
      WriteSelect(output, key.GetString(), options.GetString(), 1);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      MemberField(hour_key, n, m, "th");
      MemberField(key, n, m, "tm");
      WriteTimeInput(output, hour_key.GetString(), key.GetString(),
                     member->Time.hour, member->Time.minute, 1, 1);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      output.Append(type_word);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      ChoiceOptions(*this, types, "------", member->Type, options);
      MemberField(key, n, m, "tp");
      WriteSelect(output, key.GetString(), options.GetString(), 1);
      WriteLineBreak(output);
      output.Append(kJaIndentBenefit);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      ChoiceOptions(*this, benefits, "------", member->Benefit, options);
      MemberField(key, n, m, "bn");
      WriteSelect(output, key.GetString(), options.GetString(), 1);
      WriteLineBreak(output);
      output.Append(kJaIndentInCharge);
      WriteLineBreak(output);
      output.Append(kJaIndent);
      MemberField(key, n, m, "u");
      WriteUserSelect(output, key.GetString(), 1, member->UID);
      WriteLineBreak(output);
    }
    if (m == 0) {
      output.Append(kJaAttendanceData);
      WriteLineBreak(output);
      output.Append(kJaIndentNone);
    }
    WriteLineBreak(output);
    output.Append(kJaIndent);
    key.Format("%s%d", "mx", n);
    WriteSubmit(output, key.GetString(), kJaAddAttendance, 1);
    WriteLineBreak(output);
  }
  WriteLineBreak(output);
  WriteRule(output, nullptr);
  // Shows the number that the next row would get: 3 after two rows, 1 when there are none yet.
  text.Format("%s%d", kJaReport, n + 1);
  WriteHeading(output, text.GetString(), 1);
  WriteLineBreak(output);
  WriteSubmit(output, "wx", kJaEnterReport, 1);

  WriteRule(output, nullptr);
  output.Append(kJaReportContent);
  WriteLineBreak(output);
  text = data.Content;
  // Works on the copy in `text`; the content in `data` stays unescaped.
  system->EscapeText(text, 0);
  WriteTextArea(output, "ct", text.GetString(), 1, kInputModeText, 20, 3);

  if (!data.Files.IsEmpty()) {
    WriteRule(output, nullptr);
    output.Append(kJaFile);
    WriteLineBreak(output);
    for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
      const CQReportFileData* file = data.Files.GetNext(pos);
      CQString pairs;
      pairs.Format("&%s=%u", "fl", file->FID);
      // Only a change names the report in the link; the files of a new report belong to a draft,
      // which DownloadFile finds without "r".
      if (modify) {
        CQString rid;
        rid.Format("&%s=%u", "r", data.RID);
        pairs.Append(rid);
      }
      CQString url;
      PageLink("fd", pairs.GetString(), url);
      EscapeStored(file->Name.GetString(), text);
      WriteLink(output, text.GetString(), url.GetString(), 1, '\0', nullptr);
      // The button carries the file's own id, not its position: file 15 gives "fx15", which
      // SetReport hands to RemoveFile.
      key.Format("%s%u", "fx", file->FID);
      WriteSubmit(output, key.GetString(), kJaDelete, 1);
      WriteLineBreak(output);
    }
  }

  WriteRule(output, nullptr);
  // SetRecipient returns to this anchor after a choice.
  WriteAnchor(output, "u", 1);
  output.Append(kJaRecipients);
  WriteLineBreak(output);
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    system->WriteEmoji(kEmojiRecipient, output, 1);
    EscapeStored(data.Recipients.GetNext(pos)->User.GetString(), text);
    output.Append(text);
    WriteLineBreak(output);
  }
  if (data.Recipients.IsEmpty()) {
    output.Append(kJaNoneParen);
    WriteLineBreak(output);
  }
  WriteSubmit(output, "rx", kJaChooseRecipients, 1);
  WriteRule(output, nullptr);
  WriteLineBreak(output);
  // The draft button is left out for a change, in step with SetReport, which accepts "sx" only for
  // a new report.
  if (modify) {
    WriteSubmit(output, "ox", kJaModify, 1);
  } else {
    WriteSubmit(output, "ox", kJaSubmit, 1);
    WriteSubmit(output, "sx", kJaSaveDraft, 1);
  }
}

// ---------------------------------------------------------------------------
// After a draft was saved

int CQReportMobileApp::ViewDraftSaved(CQString& output) {
  // The date comes from the redirect that SetReport sends after saving the draft; the form state
  // in the session is not used.
  CQDate date;
  date.Set(GetArgLong("y", 0, 0), GetArgLong("m", 0, 0), GetArgLong("d", 0, 0));
  WriteDate(output, date, 1, 1);
  WriteTemplate(output, "r", "m_sv_d", 1);
  WriteLineBreak(output);
  CQString url;
  // Leads to the date page, where a day with a draft is marked, so the user can pick the draft up
  // again from there.
  PageLink("sd", "", url);
  WriteLink(output, kJaSubmitReport, url.GetString(), 1, '5', nullptr);
  output.Append(kJaFrom);
  WriteDate(output, date, 1, 0);
  WriteTemplate(output, "r", "m_sv_c", 1);
  WriteLineBreak(output);
  WriteRule(output, kRuleColor);
  CQString caption;
  GetMobileSystem()->GetBackLink(url, caption);
  WriteLink(output, caption.GetString(), url.GetString(), 1, '0', nullptr);
  return 1;
}
