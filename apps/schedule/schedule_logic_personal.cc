/*
 * Reads and writes the logged-in user's schedule settings, and tests one entry against a search
 * word. Each accessor starts from the personal record and follows links from it, so a missing
 * personal record leaves nothing further to read. The plain readers then return null or 0, while
 * GetSendConfig and SetCheck throw kErrRecordUnavailable. The word test shares no state with them
 * and works on the entry it is given.
 */
#include <string.h>

#include "apps/schedule/schedule_logic.h"
#include "apps/schedule/schedule_records.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"

namespace {

// Plain byte search; an empty or null text never holds the word.
int HasBytes(const char* text, const char* word) {
  return text != nullptr && text[0] != '\0' && strstr(text, word) != nullptr;
}

int HasText(const char* text, const char* word) {
  return FindTextSjis(text, word) != nullptr;
}

}  // namespace

// ---- The logged-in user's schedule records ----

CQObject* CQScheduleLogic::GetSchedulePersonal() {
  return GetLoginUserPersonalRecord("Schedule", 1, kScheduleConfigObjectType);
}

CQObject* CQScheduleLogic::GetSend() {
  CQObject* personal = GetSchedulePersonal();
  return personal != nullptr
             ? GetLinked(personal, "Send", kScheduleConfigObjectType)
             : nullptr;
}

void CQScheduleLogic::GetSendConfig(CQScheduleMailConfig& out) {
  CQObject* send = GetSend();
  if (send == nullptr) ThrowError(kErrRecordUnavailable);
  out.mail_to = GetLongProperty(send, "MailTo", 0);
  out.memo = GetLongProperty(send, "Memo", 0);
  out.member = GetLongProperty(send, "Member", 0);
}

CQObject* CQScheduleLogic::GetCheck() {
  CQObject* personal = GetSchedulePersonal();
  return personal != nullptr
             ? GetLinked(personal, "Check", kScheduleConfigObjectType)
             : nullptr;
}

void CQScheduleLogic::SetCheck(const char* view, const CQDate& date,
                               const CQDWordArray& ids) {
  CQObject* check = GetCheck();
  CQObject* members = check != nullptr ? GetLinked(check, "MemberIDs",
                                                   kScheduleMemberValuesType)
                                       : nullptr;
  // Both records are resolved before the first of the three writes, so a missing one throws with
  // the stored ids, view and date still as they were.
  if (members == nullptr) ThrowError(kErrRecordUnavailable);
  SetDWordArray(members, ids);
  SetStringProperty(check, "View", view != nullptr ? view : "");
  SetDateProperty(check, "Date", date);
}

const char* CQScheduleLogic::GetCheckView() {
  CQObject* check = GetCheck();
  return check != nullptr ? GetStringProperty(check, "View") : nullptr;
}

int CQScheduleLogic::GetCheckDate(CQDate& out) {
  CQObject* check = GetCheck();
  const CQDate* date =
      check != nullptr ? GetDateProperty(check, "Date") : nullptr;
  // On 0 the caller's date is left as it was passed in.
  if (date == nullptr) return 0;
  out.Assign(*date);
  return 1;
}

int CQScheduleLogic::GetCheckMemberIDs(CQDWordArray& out) {
  CQObject* check = GetCheck();
  CQObject* members =
      check != nullptr ? GetLinked(check, "MemberIDs", -1) : nullptr;
  if (members == nullptr) return 0;
  GetDWordArray(members, out);
  return 1;
}

// ---- Keyword test ----

int CQScheduleLogic::MatchScheduleWords(CQObject* entry, const char* word,
                                        int names_only) {
  // An empty or null word matches every entry, so a search without a word filters nothing out.
  if (word == nullptr || word[0] == '\0') return 1;
  if (HasText(GetStringProperty(entry, "SubjectPrefix"), word) ||
      HasText(GetStringProperty(entry, "Subject"), word)) {
    return 1;
  }
  CQDWordArray members;
  GetDWordArray(GetLinked(entry, "MemberIDs", -1), members);
  for (int i = 0; i < members.GetCount(); ++i) {
    if (HasBytes(GetAnyUserName(members.GetAt(i), 0), word)) return 1;
  }
  // With names_only set, the prefix, the subject and the member names decide alone; the user
  // stamps and the memo are not looked at.
  if (names_only) return 0;
  for (const char* stamp : {"CUID", "MUID"}) {
    DWORD uid = GetDWordProperty(entry, stamp, 0);
    // A stamp of 0, which is also the default for an absent one, is skipped without a name lookup.
    if (uid != 0 && HasBytes(GetAnyUserName(uid, 0), word)) return 1;
  }
  return HasText(GetStringProperty(entry, "Memo"), word);
}
