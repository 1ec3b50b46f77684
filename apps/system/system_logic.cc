// CQSystemLogic: the edition and wording settings, the site links, the
// weekly holidays and the records of the database "system".
#include "apps/system/system_logic.h"

#include <cctype>
#include <cstring>

#include "apps/system/ja_texts.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

// The customisation number of the project edition.
constexpr int kProjectEdition = 2;

// The main program's file name unless the site sets another.
constexpr char kDefaultProgramName[] = "tovi";
// Counted with strlen, so in bytes and without the terminator: a name of 64 bytes passes, one of
// 65 is refused.
constexpr int kMaxProgramName = 64;

// The holiday flags by day of the week (0 Sunday).
const char* const kWeekdayFlags[] = {"Sunday",    "Monday",   "Tuesday",
                                     "Wednesday", "Thursday", "Friday",
                                     "Saturday"};
// Kept apart from the weekday table because it has no day number; SetHolidays treats it as the
// eighth flag, after index 6.
const char kAnniversaryFlag[] = "Anniversary";

}  // namespace

CQSystemLogic::CQSystemLogic(CQSystem* system) : CQToviLogicBase(system) {}

CQSystemLogic::~CQSystemLogic() = default;

// ---- Records ----

CQObject* CQSystemLogic::GetNamedRecord(const char* link, int create,
                                        int type_id) {
  // The shared way to the root records of this database. `create` is passed on unchanged, so a
  // caller that gives 0 must be ready for null.
  return OpenLinked("", GetDatabaseName(), link, create, type_id, 0,
                    kLogicUnitSize);
}

// Tests for null only. That the record is open for writing rests on the caller having asked for it
// with 1, as the setters here do.
CQObject* CQSystemLogic::RequireWritable(CQObject* record) {
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  return record;
}

CQObject* CQSystemLogic::GetConfigRecord(int create) {
  return GetNamedRecord("Config", create, 2);
}

CQObject* CQSystemLogic::GetHolidayRecord(int create) {
  return GetNamedRecord("Holiday", create, kSystemConfigObjectType);
}

CQObject* CQSystemLogic::GetSMTPRecord(int create) {
  return GetNamedRecord(GetSMTPRecordName(), create, GetSMTPRecordTypeID());
}

CQObject* CQSystemLogic::GetPOP3Record(int create) {
  return GetNamedRecord(GetPOP3RecordName(), create, GetPOP3RecordTypeID());
}

CQObject* CQSystemLogic::GetTopPageRecord() {
  return GetLoginUserPersonalRecord("TopPage", 1, 2);
}

void CQSystemLogic::CloseSystemDatabase() {
  CloseDatabase("", GetDatabaseName(), 1);
}

// ---- Edition and wording ----

int CQSystemLogic::GetCustomNo() {
  // Asks with 0 so that merely reading the setting does not make the record; a missing record and
  // a missing property both read as 0.
  CQObject* config = GetConfigRecord(0);
  return config != nullptr ? GetLongProperty(config, "CustomNo", 0) : 0;
}

void CQSystemLogic::SetCustomNo(int number) {
  CQObject* config = RequireWritable(GetConfigRecord(1));
  // Zero is kept as absence, since GetCustomNo reads an absent property as 0 anyway.
  if (number != 0) {
    SetLongProperty(config, "CustomNo", number);
  } else {
    DeleteProperty(config, "CustomNo");
  }
}

int CQSystemLogic::UsesProjectTitlesRecord(CQObject* config) {
  return GetLongProperty(config, "CustomNo", 0) == kProjectEdition;
}

int CQSystemLogic::UsesProjectTitles() {
  CQObject* config = GetConfigRecord(0);
  return config != nullptr && UsesProjectTitlesRecord(config);
}

// A stored text wins over `def` in either edition. Callers work out `def` before the call, so
// GetProductName and its like look up "Config" twice: once for the edition, once for the text.
const char* CQSystemLogic::GetConfigText(const char* name, const char* def) {
  CQObject* config = GetConfigRecord(0);
  const char* text =
      config != nullptr ? GetStringProperty(config, name) : nullptr;
  return text != nullptr ? text : def;
}

void CQSystemLogic::SetConfigText(const char* name, const char* text) {
  CQObject* config = RequireWritable(GetConfigRecord(1));
  // Removing the property instead of storing an empty text is what brings the default back: after
  // SetTitleName(""), GetTitleName returns kDefaultTitleName again.
  if (text != nullptr && text[0] != '\0') {
    SetStringProperty(config, name, text);
  } else {
    DeleteProperty(config, name);
  }
}

const char* CQSystemLogic::GetProductName() {
  return GetConfigText("ProductName", UsesProjectTitles()
                                          ? kProjectProductName
                                          : kDefaultProductName);
}

const char* CQSystemLogic::GetProjectName() {
  return GetConfigText(
      "ProjectName", UsesProjectTitles() ? kProjectWord : kDefaultProjectName);
}

// In the project edition this falls back to the same word as GetProjectName; the two defaults
// differ only outside it.
const char* CQSystemLogic::GetProjectItemName() {
  return GetConfigText(
      "ProjectItem", UsesProjectTitles() ? kProjectWord : kDefaultProjectItem);
}

const char* CQSystemLogic::GetProgramName() {
  return GetConfigText("ProgramName", kDefaultProgramName);
}

void CQSystemLogic::SetProgramName(const char* text) {
  // Null counts as length 0, passes both checks and reaches SetConfigText, which removes the
  // setting.
  const int length = text != nullptr ? static_cast<int>(strlen(text)) : 0;
  if (length > kMaxProgramName) ThrowError(kErrBadValue);
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold for bytes above 127. For example "tovi.exe" passes, while "a/b" stops at the slash. The
    // store comes after the loop, so a refused name leaves the old one in place.
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' &&
        c != '-') {
      ThrowError(kErrBadValue);
    }
  }
  SetConfigText("ProgramName", text);
}

void CQSystemLogic::SetProductName(const char* text) {
  SetConfigText("ProductName", text);
}

void CQSystemLogic::SetProjectName(const char* text) {
  SetConfigText("ProjectName", text);
}

void CQSystemLogic::SetProjectItemName(const char* text) {
  SetConfigText("ProjectItem", text);
}

const char* CQSystemLogic::GetTitleName() {
  return GetConfigText("TitleName", kDefaultTitleName);
}

void CQSystemLogic::SetTitleName(const char* text) {
  SetConfigText("TitleName", text);
}

int CQSystemLogic::GetCloud() {
  CQObject* config = GetConfigRecord(0);
  return config != nullptr ? GetLongProperty(config, "Cloud", 0) : 0;
}

void CQSystemLogic::SetCloud(int number) {
  CQObject* config = RequireWritable(GetConfigRecord(1));
  if (number != 0) {
    // Unlike SetCustomNo, the number itself is not kept: SetCloud(5) makes GetCloud return 1.
    SetLongProperty(config, "Cloud", 1);
  } else {
    DeleteProperty(config, "Cloud");
  }
}

// ---- Links ----

CQObject* CQSystemLogic::GetLinkList(int create) {
  return GetNamedRecord(GetLinkListName(), create, GetLinkListTypeID());
}

CQObject* CQSystemLogic::FindLinkRecord(DWORD lid, int writable) {
  // `writable` doubles as the create argument, so a writing caller makes a missing list and then
  // finds nothing in it.
  CQObject* list = GetLinkList(writable);
  return list != nullptr ? ToDBList(list)->Find(lid) : nullptr;
}

CQObject* CQSystemLogic::NewLinkRecord() {
  CQObject* list = RequireWritable(GetLinkList(1));
  CQObject* record = CreateObject(list, GetLinkTypeID());
  if (!ToDBList(list)->AddTail(record)) ThrowError(kErrRecordUnavailable);
  return record;
}

void CQSystemLogic::StoreLink(CQObject* record, const char* name,
                              const char* url) {
  // Both texts are checked before either is written, so a ModifyLink call with a name but an empty
  // URL changes neither stored value.
  if (name == nullptr || name[0] == '\0' || url == nullptr || url[0] == '\0') {
    ThrowError(kErrArgMissing);
  }
  SetStringProperty(record, "Name", name);
  SetStringProperty(record, "URL", url);
}

CQObject* CQSystemLogic::AddLink(const char* name, const char* url) {
  CQObject* record = NewLinkRecord();
  StoreLink(record, name, url);
  return record;
}

void CQSystemLogic::ModifyLink(DWORD lid, const char* name, const char* url) {
  CQObject* record = FindLinkRecord(lid, 1);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  StoreLink(record, name, url);
}

void CQSystemLogic::DeleteLink(DWORD lid) {
  CQObject* list = RequireWritable(GetLinkList(1));
  // An id that is not in the list ends in kErrRecordUnavailable here, whereas ModifyLink reports
  // kErrRecordMissing for it.
  if (!ToDBList(list)->Remove(lid)) ThrowError(kErrRecordUnavailable);
}

void CQSystemLogic::DeleteAllLinks() {
  CQObject* list = RequireWritable(GetLinkList(1));
  ToDBList(list)->RemoveAll();
}

void CQSystemLogic::ReorderLinks(CQIFValues& order) {
  ReorderList(RequireWritable(GetLinkList(1)), order);
}

// ---- Weekly holidays ----

int CQSystemLogic::IsHolidayFlag(const char* name, int writable) {
  CQObject* record = GetHolidayRecord(writable);
  // Only the presence of the property counts, its value is not read. A stored 0 would therefore
  // still mean a holiday, which is why SetHolidays deletes cleared flags.
  return record != nullptr && GetProperty(record, name) != nullptr;
}

int CQSystemLogic::IsSundayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[0], writable);
}
int CQSystemLogic::IsMondayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[1], writable);
}
int CQSystemLogic::IsTuesdayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[2], writable);
}
int CQSystemLogic::IsWednesdayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[3], writable);
}
int CQSystemLogic::IsThursdayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[4], writable);
}
int CQSystemLogic::IsFridayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[5], writable);
}
int CQSystemLogic::IsSaturdayHoliday(int writable) {
  return IsHolidayFlag(kWeekdayFlags[6], writable);
}
int CQSystemLogic::IsAnniversaryHoliday(int writable) {
  return IsHolidayFlag(kAnniversaryFlag, writable);
}

void CQSystemLogic::SetHolidays(int sunday, int monday, int tuesday,
                                int wednesday, int thursday, int friday,
                                int saturday, int anniversary) {
  CQObject* record = RequireWritable(GetHolidayRecord(1));
  // The order must match kWeekdayFlags, with the anniversary last: flags[1] is stored as "Monday",
  // flags[7] as "Anniversary".
  const int flags[] = {sunday,   monday, tuesday,  wednesday,
                       thursday, friday, saturday, anniversary};
  for (int i = 0; i < 8; ++i) {
    const char* name = i < 7 ? kWeekdayFlags[i] : kAnniversaryFlag;
    if (flags[i] != 0) {
      SetLongProperty(record, name, 1);
    } else {
      DeleteProperty(record, name);
    }
  }
}

int CQSystemLogic::IsHoliday(const CQDate& date, int writable) {
  int weekday = date.GetDayOfWeek();
  // The test for a negative weekday keeps an invalid date from indexing before the table.
  if (weekday >= 0 && IsHolidayFlag(kWeekdayFlags[weekday], writable)) {
    return 1;
  }
  // The map is searched only when the "Anniversary" flag is set. Without it, an anniversary
  // falling on an unflagged Wednesday is an ordinary working day.
  return IsAnniversaryHoliday(writable) &&
         FindAnniversary(date, writable) != nullptr;
}

int CQSystemLogic::PreviousWorkingDay(CQDate& date, int writable) {
  // The limit ends the search when all seven weekdays are flagged, which would otherwise never
  // find a working day.
  for (int step = 0; step < 31; ++step) {
    // Steps before testing, so the starting date is never the answer, and changes the caller's
    // date in place. With Saturday and Sunday flagged and no anniversaries, a Monday moves to
    // Sunday, Saturday, then Friday, and 1 is returned.
    date.PrevDay();
    if (!IsHoliday(date, writable)) return 1;
  }
  return 0;
}

int CQSystemLogic::IsMailSendable(int writable) {
  CQObject* record = GetSMTPRecord(writable);
  // Looks at the stored settings only and contacts no server. "Disable" counts by its presence,
  // whatever its value. A record newly made through a nonzero `writable` has no "Name" yet, so the
  // answer is still 0.
  return record != nullptr && GetStringProperty(record, "Name") != nullptr &&
         GetProperty(record, "Disable") == nullptr;
}
