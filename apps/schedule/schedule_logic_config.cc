/*
 * Reads and writes the schedule settings, which sit in one config record with the subject prefixes
 * and notice options linked beneath it. Calls open that config first, and a failure to open it
 * travels down: readers answer with null, zeros or an empty array, while writers throw
 * kErrRecordUnavailable. Writers ask for a writable record themselves, and readers pass on the
 * caller's writable argument. Prefix records are addressed by object ID, and adding and changing
 * them share one routine that checks and stores the fields.
 */
#include <string.h>

#include "apps/schedule/schedule_logic.h"
#include "apps/schedule/schedule_records.h"
#include "base/exception.h"

namespace {

// The order must match the memo, member, url arrays in GetNotifyConfig and SetNotifyConfig,
// because names and flags are paired by index alone.
const char* const kNotifyFlags[] = {"Memo", "Member", "URL"};

}  // namespace

CQObject* CQScheduleLogic::GetScheduleConfig(int writable) {
  return OpenLinked("schedule", "schedule", "Config", writable,
                    kScheduleConfigObjectType, 0, 0x40000);
}

void CQScheduleLogic::SetScheduleConfig(int begin_hour, int end_hour,
                                        int user_rows, int week_rows,
                                        const char* color) {
  CQObject* config = GetScheduleConfig(1);
  if (config == nullptr) ThrowError(kErrRecordUnavailable);
  SetLongProperty(config, "BeginHour", begin_hour);
  SetLongProperty(config, "EndHour", end_hour);
  SetLongProperty(config, "UserRows", user_rows);
  SetLongProperty(config, "WeekRows", week_rows);
  // A null color is stored as an empty string, so the property is always written; prefix colors
  // differ and are deleted when empty.
  SetStringProperty(config, "Color", color != nullptr ? color : "");
}

namespace {

// Returns null when the config cannot be opened, so callers of the getters below must test the
// pointer before reading a value from it.
CQValue* ConfigValue(CQScheduleLogic& logic, const char* name, int writable) {
  CQObject* config = logic.GetScheduleConfig(writable);
  return config != nullptr ? logic.GetProperty(config, name) : nullptr;
}

}  // namespace

CQValue* CQScheduleLogic::GetBeginHour(int writable) {
  return ConfigValue(*this, "BeginHour", writable);
}

CQValue* CQScheduleLogic::GetEndHour(int writable) {
  return ConfigValue(*this, "EndHour", writable);
}

CQValue* CQScheduleLogic::GetUserRows(int writable) {
  return ConfigValue(*this, "UserRows", writable);
}

CQValue* CQScheduleLogic::GetWeekRows(int writable) {
  return ConfigValue(*this, "WeekRows", writable);
}

CQValue* CQScheduleLogic::GetScheduleColor(int writable) {
  return ConfigValue(*this, "Color", writable);
}

// ---- Subject prefixes ----

CQObject* CQScheduleLogic::GetSubjectPrefixList(int writable) {
  CQObject* config = GetScheduleConfig(writable);
  return config != nullptr ? GetSubjectPrefixListOf(config) : nullptr;
}

// Takes the record as an argument so that a caller already holding the config, such as
// AddSubjectPrefix, need not open it a second time.
CQObject* CQScheduleLogic::GetSubjectPrefixListOf(CQObject* record) {
  return GetLinked(record, "SubjectPrefix", kScheduleSubjectPrefixListType);
}

CQObject* CQScheduleLogic::FindSubjectPrefix(DWORD id, int writable) {
  CQObject* list = GetSubjectPrefixList(writable);
  // ID 0 means no prefix here and is answered with null without searching the list.
  if (list == nullptr || id == 0) return nullptr;
  return ToDBList(list)->Find(id);
}

DWORD CQScheduleLogic::AddSubjectPrefix(const char* text, const char* color,
                                        const char* icon) {
  CQObject* config = GetScheduleConfig(1);
  CQObject* list = config != nullptr ? GetSubjectPrefixListOf(config) : nullptr;
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* record = CreateObject(list, kScheduleSubjectPrefixObjectType);
  // Fields are written before the record is linked, so a rejected text throws while the list is
  // still unchanged.
  WriteSubjectPrefixFields(record, text, color, icon);
  if (!AddLinkedListItem(config, "SubjectPrefix", record,
                         kScheduleSubjectPrefixListType, 1)) {
    ThrowError(kErrRecordUnavailable);
  }
  return GetObjectID(record);
}

void CQScheduleLogic::ModifySubjectPrefix(DWORD id, const char* text,
                                          const char* color, const char* icon) {
  // The list is tested on its own because FindSubjectPrefix returns null both for a list that
  // cannot be opened and for an unknown ID; this keeps the two errors apart.
  if (GetSubjectPrefixList(1) == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* record = FindSubjectPrefix(id, 1);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  WriteSubjectPrefixFields(record, text, color, icon);
}

void CQScheduleLogic::WriteSubjectPrefixFields(CQObject* record,
                                               const char* text,
                                               const char* color,
                                               const char* icon) {
  // Both checks come before the first write, so a rejected text leaves an existing record as it
  // was.
  if (text == nullptr || text[0] == '\0') ThrowError(kErrArgMissing);
  // strlen counts bytes, not characters, so multibyte text reaches the limit with fewer
  // characters. A text of exactly kMaxSubjectPrefixLength bytes is accepted.
  if (strlen(text) > kMaxSubjectPrefixLength) ThrowError(kErrTextTooLong);
  SetStringProperty(record, "Text", text);
  for (auto [name, value] :
       {std::pair{"Color", color}, std::pair{"Icon", icon}}) {
    // Null and empty both mean that the value is not set, and they remove the property. A modify
    // call therefore has to pass the current color and icon again to keep them.
    if (value != nullptr && value[0] != '\0')
      SetStringProperty(record, name, value);
    else
      DeleteProperty(record, name);
  }
}

void CQScheduleLogic::DeleteSubjectPrefix(DWORD id) {
  CQObject* config = GetScheduleConfig(1);
  // The removal works by ID with no lookup beforehand, so a failed removal is reported as
  // kErrRecordUnavailable, not as the kErrRecordMissing that ModifySubjectPrefix uses for an
  // unknown ID.
  if (config == nullptr || !RemoveLinkedListItem(config, "SubjectPrefix", id)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQScheduleLogic::OrderSubjectPrefix(CQIFValues& order) {
  CQObject* list = GetSubjectPrefixList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  ReorderList(list, order);
}

void CQScheduleLogic::GetSubjectPrefixIDs(CQDWordArray& out, int writable) {
  // Cleared before the list is opened, so a missing list yields an empty array and not the
  // caller's old contents.
  out.RemoveAll();
  CQObject* list = GetSubjectPrefixList(writable);
  if (list == nullptr) return;
  CQIFIterator* it = GetListIterator(ToList(list));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    out.Add(GetObjectID(item));
  }
}

// Null stands for an unknown ID, ID 0 or a list that could not be opened; the color and icon
// getters follow the same rule.
const char* CQScheduleLogic::GetSubjectPrefixText(DWORD id, int writable) {
  CQObject* record = FindSubjectPrefix(id, writable);
  return record != nullptr ? GetStringProperty(record, "Text") : nullptr;
}

const char* CQScheduleLogic::GetSubjectPrefixColor(DWORD id, int writable) {
  CQObject* record = FindSubjectPrefix(id, writable);
  return record != nullptr ? GetStringProperty(record, "Color") : nullptr;
}

const char* CQScheduleLogic::GetSubjectPrefixIcon(DWORD id, int writable) {
  CQObject* record = FindSubjectPrefix(id, writable);
  return record != nullptr ? GetStringProperty(record, "Icon") : nullptr;
}

// ---- Notice options ----

CQObject* CQScheduleLogic::GetNotify(int writable) {
  CQObject* config = GetScheduleConfig(writable);
  return config != nullptr
             ? GetLinked(config, "Notify", kScheduleConfigObjectType)
             : nullptr;
}

void CQScheduleLogic::GetNotifyConfig(CQScheduleMailContents& out,
                                      int writable) {
  // A missing notice record is not an error here: the three flags then read as 0, the same value
  // an absent property gives.
  CQObject* notify = GetNotify(writable);
  int* flags[] = {&out.memo, &out.member, &out.url};
  for (int i = 0; i < 3; ++i) {
    *flags[i] =
        notify != nullptr ? GetLongProperty(notify, kNotifyFlags[i], 0) : 0;
  }
}

void CQScheduleLogic::SetNotifyConfig(const CQScheduleMailContents& in) {
  CQObject* notify = GetNotify(1);
  if (notify == nullptr) ThrowError(kErrRecordUnavailable);
  const int flags[] = {in.memo, in.member, in.url};
  for (int i = 0; i < 3; ++i) {
    if (flags[i])
      DeleteProperty(notify, kNotifyFlags[i]);
    else
      SetLongProperty(notify, kNotifyFlags[i], 1);
  }
}
