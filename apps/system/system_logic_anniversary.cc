// CQSystemLogic: the anniversaries (company holidays and named days) and
// their CSV import.
#include "apps/system/system_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

// Map keys are CQValue objects, so each date is wrapped here before it reaches the anniversary
// map. Using one helper for lookup, insertion and deletion keeps the key form the same everywhere.
CQValue DateKey(const CQDate& date) {
  CQValue key;
  key.SetDate(date);
  return key;
}

}  // namespace

// The methods that add, change or delete a single date call this before they ask for the map, so a
// bad date raises an error before any record is touched.
void CQSystemLogic::CheckAnniversaryDate(const CQDate& date) {
  if (!date.IsValid()) ThrowError(kErrBadValue);
}

CQObject* CQSystemLogic::GetAnniversaryMap(int create) {
  return GetNamedRecord("Anniversary", create, kAnniversaryUniqueDateMapType);
}

// Null covers two cases the caller can't tell apart: the map does not exist, or it has no entry
// for the date.
CQObject* CQSystemLogic::FindAnniversary(const CQDate& date, int writable) {
  CQObject* map = GetAnniversaryMap(writable);
  return map != nullptr ? ToMap(map)->Find(DateKey(date)) : nullptr;
}

const char* CQSystemLogic::GetAnniversaryName(const CQDate& date,
                                              int writable) {
  CQObject* record = FindAnniversary(date, writable);
  return record != nullptr ? GetStringProperty(record, "Name") : nullptr;
}

CQObject* CQSystemLogic::GetAnniversaries(int year, int month, int writable) {
  CQDate low;
  // Setting the first day also validates the arguments: month 13 fails here and gives null. For
  // February 2024 the bounds become 1 and 29 February, the last day coming from the month of
  // `low`.
  if (!low.Set(year, month, 1)) return nullptr;
  CQObject* map = GetAnniversaryMap(writable);
  if (map == nullptr) return nullptr;
  CQDate high;
  high.Set(year, month, low.GetDaysInMonth());
  CQValue low_key = DateKey(low);
  CQValue high_key = DateKey(high);
  return ToMap(map)->CreateRange(&low_key, &high_key);
}

void CQSystemLogic::PutAnniversary(const CQDate& date, const char* name) {
  CheckAnniversaryDate(date);
  CQObject* map = RequireWritable(GetAnniversaryMap(1));
  CQValue key = DateKey(date);
  // Looking first gives a duplicate date its own error; a failure of Add itself is reported as
  // kErrRecordUnavailable.
  if (ToMap(map)->Find(key) != nullptr) ThrowError(kErrAnniversaryTaken);
  CQObject* record = CreateObject(map, kAnniversaryObjectType);
  if (!ToMap(map)->Add(key, record)) ThrowError(kErrRecordUnavailable);
  SetDateProperty(record, "Date", date);
  SetStringProperty(record, "Name", name != nullptr ? name : "");
}

// Moves an entry by changing its key instead of deleting and adding it, so the same record lives
// on. The date is held twice, as map key and as the "Date" property, and both must change together
// because DeleteAnniversaryRange builds keys from the property.
void CQSystemLogic::ModifyAnniversary(const CQDate& old_date,
                                      const CQDate& new_date,
                                      const char* name) {
  CheckAnniversaryDate(old_date);
  CheckAnniversaryDate(new_date);
  CQIFMap* map = ToMap(RequireWritable(GetAnniversaryMap(1)));
  CQValue old_key = DateKey(old_date);
  if (map->Find(old_key) == nullptr) ThrowError(kErrRecordMissing);
  // With an unchanged date the taken check would find the entry itself and refuse a plain rename,
  // so that case goes straight to the name.
  if (old_date.Compare(new_date) != 0) {
    CQValue new_key = DateKey(new_date);
    if (map->Find(new_key) != nullptr) ThrowError(kErrAnniversaryTaken);
    if (!map->ChangeKey(old_key, new_key)) ThrowError(kErrRecordUnavailable);
    SetDateProperty(map->Find(new_key), "Date", new_date);
  }
  SetStringProperty(map->Find(DateKey(new_date)), "Name",
                    name != nullptr ? name : "");
}

void CQSystemLogic::DeleteAnniversary(const CQDate& date) {
  CheckAnniversaryDate(date);
  CQIFMap* map = ToMap(RequireWritable(GetAnniversaryMap(1)));
  if (!map->Delete(DateKey(date))) ThrowError(kErrRecordUnavailable);
}

void CQSystemLogic::DeleteAnniversaryRange(const CQDate& from,
                                           const CQDate& to) {
  CQIFMap* map = ToMap(RequireWritable(GetAnniversaryMap(1)));
  CQValue from_key = DateKey(from);
  // A null `from` means no lower bound, just as a null `to` below means no upper one.
  const CQValue* anchor = from.IsNull() ? nullptr : &from_key;
  // Each pass fetches a page of one record from the same anchor and deletes it, so the next pass
  // meets its successor and no position is kept across a deletion. With entries on 1, 5 and 9 May
  // and a range of 2 to 8 May, the 5th is deleted, then the 9th ends the loop.
  for (;;) {
    CQIFDBList* page =
        ToDBList(map->CreatePage(1, 0, nullptr, anchor, nullptr, nullptr));
    CQObject* record = page->GetCount() > 0 ? page->GetAt(0) : nullptr;
    if (record == nullptr) return;
    const CQDate* date = GetDateProperty(record, "Date");
    // Without its date the record can't be deleted, and the loop would fetch it again forever.
    if (date == nullptr) ThrowError(kErrRecordUnavailable);
    if (!to.IsNull() && date->Compare(to) > 0) return;
    if (!map->Delete(DateKey(*date))) ThrowError(kErrRecordUnavailable);
  }
}

// ---- CSV import ----

void CQSystemLogic::ImportAnniversaryFile(CQFileData* file) {
  SaveImportFile(GetSystem(), file);
  ImportStoredFile(1, 0);
  DeleteImportFile(GetSystem());
}

int CQSystemLogic::ImportRecord(CQStringList& fields, CQString& message) {
  // An empty line or an empty date column returns 0 like a stored record, so it is skipped without
  // an error.
  if (fields.IsEmpty()) return 0;
  CQPosition pos = fields.GetHeadPosition();
  const CQString* date_text = fields.GetNext(pos);
  if (date_text->IsEmpty()) return 0;
  CQDate date;
  if (!ParseDate(date_text->GetString(), date)) {
    message = *date_text;
    return kErrBadDate;
  }
  const CQString* name = pos != nullptr ? fields.GetNext(pos) : nullptr;
  if (name == nullptr || name->IsEmpty()) return kErrArgMissing;
  // A raise without detail keeps the last message: start from none, so
  // that no older text is listed with this record.
  g_Error.SetMessage("");
  // Errors become return codes here: a date that is already taken comes back as the code
  // PutAnniversary raised, not as an exception.
  try {
    PutAnniversary(date, name->GetString());
  } catch (const CQException&) {
    message = g_Error.GetMessage();
    return g_Error.GetCode();
  }
  return 0;
}

void CQSystemLogic::GetImportDirectory(CQString& out) {
  out.Format("%s/%s", GetSystem()->GetFileDirectory(), "system");
}

void CQSystemLogic::GetImportFileName(CQString& out) {
  out = "anniversary.csv";
}

int CQSystemLogic::GetImportErrorCode() { return kErrAnniversaryCsv; }
