// The report settings in "Config" and the store's change counter.
#include <ctype.h>
#include <string.h>

#include <new>

#include "apps/report/ja_texts.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/stored_list.h"

namespace {

// The engine's plain stored record, the type of a rest period.
constexpr int kPlainRecordType = 2;

// The main program's file name when no other is set.

int Length(const char* text) {
  // Null counts as length 0, so callers can treat a null text and an empty one alike. The result
  // is in bytes, so a text with multibyte characters reaches a limit sooner than its character
  // count suggests.
  return text == nullptr ? 0 : static_cast<int>(strlen(text));
}

}  // namespace

// ---- Field helpers ----

CQObject* CQReportLogic::RequireConfig() {
  // Asks for the record with the writable argument set. The setters go through here and use the
  // result without a null check, because a missing record has already ended in an exception.
  CQObject* config = GetReportConfig(1);
  if (config == nullptr) ThrowError(kErrRecordUnavailable);
  return config;
}

// Never returns null: a missing record and a missing property both give an empty text, which is
// why callers can look at text[0] directly.
const char* CQReportLogic::GetConfigText(const char* name) {
  CQObject* config = GetReportConfig(0);
  const char* text =
      config == nullptr ? nullptr : GetStringProperty(config, name);
  return text == nullptr ? "" : text;
}

void CQReportLogic::SetConfigText(const char* name, const char* text) {
  CQObject* config = RequireConfig();
  // An empty or null text removes the property instead of storing an empty one. For the names with
  // a built-in default, this is how a caller goes back to that default.
  if (Length(text) == 0) {
    DeleteProperty(config, name);
  } else {
    SetStringProperty(config, name, text);
  }
}

int CQReportLogic::GetConfigFlag(const char* name) {
  CQObject* config = GetReportConfig(0);
  // A missing record, a missing property and a stored 0 all read as 0. The result is exactly 0 or
  // 1, whatever number is stored.
  return config != nullptr && GetLongProperty(config, name, 0) != 0;
}

void CQReportLogic::SetConfigFlag(const char* name, int flag) {
  CQObject* config = RequireConfig();
  // The flag is kept as 1 or not at all, so a flag of 5 is stored as 1, and clearing it leaves
  // nothing behind.
  if (flag) {
    SetLongProperty(config, name, 1);
  } else {
    DeleteProperty(config, name);
  }
}

DWORD CQReportLogic::GetConfigDWord(const char* name, DWORD def) {
  CQObject* config = GetReportConfig(0);
  // The default covers two cases: there is no record, or the record lacks this property.
  return config == nullptr ? def : GetDWordProperty(config, name, def);
}

// ---- Texts and flags ----

void CQReportLogic::GetDefaultContent(CQString& out) {
  out = GetConfigText("DefaultContent");
}

void CQReportLogic::SetDefaultContent(const char* text) {
  // Checked before the record is fetched, so a refused text leaves the stored one as it was. A
  // text of exactly kMaxDefaultContent bytes still passes.
  if (Length(text) > kMaxDefaultContent) ThrowError(kErrTextTooLong);
  SetConfigText("DefaultContent", text);
}

int CQReportLogic::GetAccess() {
  CQObject* config = GetReportConfig(0);
  return config == nullptr ? 0 : GetLongProperty(config, "Access", 0);
}

int CQReportLogic::GetAccessModify() {
  CQObject* config = GetReportConfig(0);
  return config == nullptr ? 0 : GetLongProperty(config, "AccessModify", 0);
}

void CQReportLogic::SetAccess(int access, int access_modify) {
  CQObject* config = RequireConfig();
  // Both numbers are stored as given, 0 included; unlike the flags, a 0 here does not delete the
  // property.
  SetLongProperty(config, "Access", access);
  SetLongProperty(config, "AccessModify", access_modify);
}

const char* CQReportLogic::GetTypeName() {
  const char* text = GetConfigText("TypeName");
  if (text[0] != '\0') return text;
  // Reached when no name is stored. The default then depends on the custom number: 2 gives the
  // project titles name, other numbers the common one.
  return GetCustomNo() == 2 ? kReportTypeNameProjectTitles
                            : kReportTypeNameDefault;
}

void CQReportLogic::SetTypeName(const char* text) {
  SetConfigText("TypeName", text);
}

const char* CQReportLogic::GetBenefitName() {
  const char* text = GetConfigText("BenefitName");
  // The default stands in at reading time and is not written back, so a changed default takes
  // effect wherever no name is stored.
  return text[0] != '\0' ? text : kReportBenefitNameDefault;
}

void CQReportLogic::SetBenefitName(const char* text) {
  SetConfigText("BenefitName", text);
}

int CQReportLogic::IsScheduleMemo() { return GetConfigFlag("ScheduleMemo"); }
void CQReportLogic::SetScheduleMemo(int flag) {
  SetConfigFlag("ScheduleMemo", flag);
}

const char* CQReportLogic::GetMode() { return GetConfigText("Mode"); }
void CQReportLogic::SetMode(const char* text) { SetConfigText("Mode", text); }

int CQReportLogic::IsPrjRequired() { return GetConfigFlag("PrjRequired"); }
void CQReportLogic::SetPrjRequired(int flag) {
  SetConfigFlag("PrjRequired", flag);
}

int CQReportLogic::IsPrjCode() { return GetConfigFlag("PrjCode"); }
void CQReportLogic::SetPrjCode(int flag) { SetConfigFlag("PrjCode", flag); }

int CQReportLogic::IsCSVTime() { return GetConfigFlag("CSVTime"); }
void CQReportLogic::SetCSVTime(int flag) { SetConfigFlag("CSVTime", flag); }

int CQReportLogic::IsCSVContent() { return GetConfigFlag("CSVContent"); }
void CQReportLogic::SetCSVContent(int flag) {
  SetConfigFlag("CSVContent", flag);
}

const char* CQReportLogic::GetPrintStyle() {
  return GetConfigText("PrintStyle");
}
void CQReportLogic::SetPrintStyle(const char* text) {
  SetConfigText("PrintStyle", text);
}

// ---- Numbers and the work-time rule ----

DWORD CQReportLogic::GetChopDetail() {
  return GetConfigDWord("ChopDetail", kDefaultChopDetail);
}

void CQReportLogic::SetChopDetail(DWORD length) {
  // A length of 0 is stored as a real value. To get kDefaultChopDetail back, call ClearChopDetail,
  // which removes the property.
  SetDWordProperty(RequireConfig(), "ChopDetail", length);
}

void CQReportLogic::ClearChopDetail() {
  DeleteProperty(RequireConfig(), "ChopDetail");
}

DWORD CQReportLogic::GetMaxHour() {
  DWORD hour = GetConfigDWord("MaxHour", kDefaultMaxHour);
  // The default is also the lower bound, so a smaller stored number has no effect.
  return hour > kDefaultMaxHour ? hour : kDefaultMaxHour;
}

void CQReportLogic::SetMaxHour(DWORD hour) {
  CQObject* config = RequireConfig();
  // A value at or below the default is not kept, since GetMaxHour would answer the default for it
  // anyway.
  if (hour <= kDefaultMaxHour) {
    DeleteProperty(config, "MaxHour");
  } else {
    SetDWordProperty(config, "MaxHour", hour);
  }
}

// The end hour cannot fall below the maximum hour. With a maximum hour of 30, a stored 26 gives 30
// and a stored 32 gives 32; with nothing stored the 0 loses the comparison and the maximum hour is
// used.
DWORD CQReportLogic::GetEndHour() {
  DWORD max_hour = GetMaxHour();
  DWORD end_hour = GetConfigDWord("EndHour", 0);
  return end_hour > max_hour ? end_hour : max_hour;
}

void CQReportLogic::SetEndHour(DWORD hour) {
  // Stored without a range check; GetEndHour raises a value that is too low when it reads it.
  SetDWordProperty(RequireConfig(), "EndHour", hour);
}

void CQReportLogic::ClearEndHour() {
  DeleteProperty(RequireConfig(), "EndHour");
}

int CQReportLogic::IsValidWorkTime(const CQTime& time) {
  // Reads the settings anew on each call. A loop over many times should read GetEndHour once and
  // call IsWorkTimeUpTo itself, as the CSV export does.
  return IsWorkTimeUpTo(time, GetEndHour());
}

int CQReportLogic::IsWorkTimeUpTo(const CQTime& time, DWORD end_hour) {
  // The end hour is inclusive with its minutes: for end_hour 24, 24:59:59 passes and 25:00:00 does
  // not. The sign is tested before the cast, which would turn -1 into a very large unsigned
  // number.
  return time.hour >= 0 && static_cast<DWORD>(time.hour) <= end_hour &&
         time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59;
}

// ---- Choice arrays ----

void CQReportLogic::GetForms(CQStringList& out) {
  GetStringList(GetFormsList(0), out);
}

void CQReportLogic::GetTypes(CQStringList& out) {
  GetStringList(GetTypesList(0), out);
}

void CQReportLogic::GetBenefits(CQStringList& out) {
  GetStringList(GetBenefitsList(0), out);
}

// Returns how many texts were stored. Empty texts are left out and do not count towards max_count;
// a max_count of 0 means no limit on the number.
int CQReportLogic::ReplaceChoices(const char* link, const CQStringList& list,
                                  int limit, int max_count) {
  CQObject* config = RequireConfig();
  CQObject* object = GetLinked(config, link, kReportConfigItemValuesType);
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFValues* values = ToValues(object);
  // The list is replaced as a whole, not merged, so passing an empty list leaves no choices.
  values->RemoveAll();
  int count = 0;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQString* text = list.GetNext(pos);
    if (text == nullptr || text->IsEmpty()) continue;
    if (text->GetLength() > limit) ThrowError(kErrTextTooLong);
    // Tested before the text is added: with max_count 3, the third text comes when count is 2 and
    // is stored, and the fourth finds count 3 and throws.
    if (max_count > 0 && count == max_count) ThrowError(kErrTooManyWorkForms);
    CQValue value;
    value.SetString(text->GetString());
    values->Add(value);
    ++count;
  }
  return count;
}

void CQReportLogic::SetForms(const CQStringList& list) {
  // The count leaves out empty texts, so a list holding nothing but empty texts is refused just
  // like an empty list.
  if (ReplaceChoices("Forms", list, kMaxFormLength, kMaxForms) == 0) {
    ThrowError(kErrArgMissing);
  }
}

void CQReportLogic::SetTypes(const CQStringList& list) {
  ReplaceChoices("Types", list, kMaxTypeLength, 0);
}

void CQReportLogic::SetBenefits(const CQStringList& list) {
  ReplaceChoices("Benefits", list, kMaxBenefitLength, 0);
}

// ---- Rest periods ----

void CQReportLogic::GetRests(CQPtrList<CQReportRestData>& out) {
  // Emptied first, so the early returns below hand back an empty list and not the caller's old
  // items.
  out.DeleteAll();
  CQObject* config = GetReportConfig(0);
  if (config == nullptr) return;
  CQObject* rests = GetLinked(config, "Rests", -1);
  // Without a "Rests" list, the single pair of times held directly on the settings record is the
  // one rest period; it counts only when both times are there.
  if (rests == nullptr) {
    const CQTime* start = GetTimeProperty(config, "RestStart");
    const CQTime* end = GetTimeProperty(config, "RestEnd");
    if (start == nullptr || end == nullptr) return;
    CQReportRestData* item =
        CheckAllocated(new (std::nothrow) CQReportRestData());
    item->RestStart = *start;
    item->RestEnd = *end;
    out.AddTail(item);
    return;
  }
  CQIFIterator* it = GetListIterator(ToList(rests));
  for (CQObject* rest = it->GetNext(); rest != nullptr; rest = it->GetNext()) {
    const CQTime* start = GetTimeProperty(rest, "RestStart");
    const CQTime* end = GetTimeProperty(rest, "RestEnd");
    // A record lacking one of its times is passed over, and the reading goes on with the next.
    if (start == nullptr || end == nullptr) continue;
    CQReportRestData* item =
        CheckAllocated(new (std::nothrow) CQReportRestData());
    item->RestStart = *start;
    item->RestEnd = *end;
    out.AddTail(item);
  }
}

void CQReportLogic::SetRests(const CQPtrList<CQReportRestData>& list) {
  // Once this list is found, GetRests reads it and no longer looks at the pair on the settings
  // record, so saving an empty list means no rest periods.
  CQObject* rests = GetLinked(RequireConfig(), "Rests", 4);
  if (rests == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFDBList* records = ToDBList(rests);
  records->RemoveAll();
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQReportRestData* item = list.GetNext(pos);
    if (item == nullptr) ThrowError(kErrRecordUnavailable);
    // The start must lie strictly before the end: 12:00 to 13:00 passes, 12:00 to 12:00 is
    // refused. A rest across midnight has to be written with hours above 23, such as 23:00 to
    // 25:00, and needs an end hour of at least 25.
    if (!IsValidWorkTime(item->RestStart) || !IsValidWorkTime(item->RestEnd) ||
        item->RestStart.Compare(item->RestEnd) >= 0) {
      ThrowError(kErrBadValue);
    }
    CQObject* record = CreateObject(rests, kPlainRecordType);
    if (!records->AddTail(record)) ThrowError(kErrDBAttach);
    SetTimeProperty(record, "RestStart", item->RestStart);
    SetTimeProperty(record, "RestEnd", item->RestEnd);
  }
}

// ---- Change counter ----

DWORD CQReportLogic::GetUpdateNo(int writable) {
  CQObject* config = GetReportConfig(writable);
  // A missing record and a counter that was never raised both read as 0.
  return config == nullptr ? 0 : GetDWordProperty(config, "UpdateNo", 0);
}

DWORD CQReportLogic::IncrementUpdateNo() {
  CQObject* config = RequireConfig();
  // A missing counter counts as 0, so the first call stores and returns 1. The number is an
  // unsigned DWORD and wraps to 0 after its largest value; compare it for a difference, not for
  // order.
  DWORD next = GetDWordProperty(config, "UpdateNo", 0) + 1;
  SetDWordProperty(config, "UpdateNo", next);
  return next;
}
