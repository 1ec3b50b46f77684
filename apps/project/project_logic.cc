/*
 * Reads, changes, pages and searches project records kept in maps keyed by project code. A caller
 * reaches a record by id through GetProjectRecord or by code through FindProjectByCode, and
 * ReadProjectData copies it into a CQProjectData. Adding and modifying run their checks first,
 * then write the record, then its map entries, because the key in "Projects" and the entry in a
 * status index must agree with the stored Code and Status. The three List methods meet in ListMap
 * and differ in the map they pass. Refusals leave through ThrowError, and the lines after it rely
 * on it not returning.
 */
#include "apps/project/project_logic.h"

#include <string.h>

#include <new>

#include "apps/project/ja_texts.h"
#include "apps/project/project_records.h"
#include "apps/project/project_search.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/jcode.h"
#include "base/sjis.h"
#include "base/value.h"
#include "base/width_fold.h"
#include "db/btree_interfaces.h"

namespace {

constexpr char kDirectory[] = "project";
constexpr char kDatabase[] = "project";
// 0x40000 is 262144. GetRootLink and GetProjectRecord both open the database with this value, so
// the two paths have to stay in step.
constexpr DWORD kUnitSize = 0x40000;

// The engine's value array (class code 3) holding the manager ids.
constexpr int kValuesType = 3;

// Builds the key that the list and both status indexes share. A null code becomes "", so a record
// without a code still gives a usable key.
CQValue CodeKey(const char* code) {
  CQValue key;
  key.SetString(code != nullptr ? code : "");
  return key;
}

const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

int LengthOf(const CQString& text) { return text.GetLength(); }

}  // namespace

CQProjectLogic::CQProjectLogic(CQSystem* system) : CQToviLogicBase(system) {}

CQProjectLogic::~CQProjectLogic() = default;

// ---- Answers to the other logics ----

int CQProjectLogic::GetProjectData(CQProjectData& data, int writable,
                                   int unload) {
  // data.id is the input here and has to be set by the caller. When no project is found, the other
  // fields of data stay as they were.
  CQObject* record = GetProjectRecord(data.id, writable);
  if (record == nullptr) return 0;
  ReadProjectData(record, data);
  // Unloading comes last because ReadProjectData still reads from the record; after it only the
  // copy in data is used.
  if (unload) UnloadObject(record);
  return 1;
}

int CQProjectLogic::GetProjectCount(int writable) {
  return GetProjectCountOf(-1, writable);
}

const char* CQProjectLogic::GetProjectShortName(DWORD pid, int writable) {
  CQObject* record = GetProjectRecord(pid, writable);
  if (record == nullptr) return nullptr;
  // An empty abbreviation is passed over like a missing one: Abbr "" with Name "Bridge" gives
  // "Bridge". The code is the last resort, and it may itself come out as "".
  for (const char* name : {"Abbr", "Name"}) {
    const char* text = GetStringProperty(record, name);
    if (text != nullptr && text[0] != '\0') return text;
  }
  return TextOr(GetStringProperty(record, "Code"));
}

const char* CQProjectLogic::GetProjectCode(DWORD pid, int writable) {
  CQObject* record = GetProjectRecord(pid, writable);
  if (record == nullptr) return nullptr;
  return TextOr(GetStringProperty(record, "Code"));
}

void CQProjectLogic::CloseProjectDatabase() {
  CloseDatabase(kDirectory, kDatabase, 1);
}

CQObject* CQProjectLogic::GetSearchRecord(int writable) {
  CQObject* top = GetPersonalTopRecord(writable);
  if (top == nullptr) return nullptr;
  return GetLinked(top, "Search",
                   writable ? kProjectPersonalSearchObjectType : -1);
}

// ---- Records and maps ----

CQObject* CQProjectLogic::GetRootLink(const char* link, int create,
                                      int type_id) {
  // The four root maps and settings are opened through here, so directory, database and unit size
  // are given once. The type id matters when the link has to be made.
  return OpenLinked(kDirectory, kDatabase, link, create, type_id, 0, kUnitSize);
}

CQObject* CQProjectLogic::GetConfigRecord(int create) {
  return GetRootLink("Config", create, kProjectConfigObjectType);
}

CQObject* CQProjectLogic::GetProjectList(int create) {
  return GetRootLink("Projects", create, kProjectUniqueStringMapType);
}

CQObject* CQProjectLogic::GetActiveIndex(int create) {
  return GetRootLink("ActiveIndex", create,
                     kProjectUniqueRelationStringMapType);
}

CQObject* CQProjectLogic::GetCompleteIndex(int create) {
  return GetRootLink("CompleteIndex", create,
                     kProjectUniqueRelationStringMapType);
}

CQObject* CQProjectLogic::FindProjectByCode(const CQProjectData& data,
                                            int writable) {
  CQObject* map = GetProjectList(writable);
  if (map == nullptr) return nullptr;
  return ToMap(map)->Find(CodeKey(data.code.GetString()));
}

// Turns an id into a record for the other methods. Id 0 stands for no project and returns before
// the database is opened.
CQObject* CQProjectLogic::GetProjectRecord(DWORD pid, int writable) {
  if (pid == 0) return nullptr;
  CQObject* record =
      OpenObjectByID(kDirectory, kDatabase, pid, writable, kUnitSize);
  // The cast yields null both for an id that was not found and for an object of another class, so
  // callers need just one null test.
  return dynamic_cast<CQProjectObject*>(record) != nullptr ? record : nullptr;
}

// The one place where a status is turned into an index for writing: 1 picks "CompleteIndex", while
// 0, 2 or -1 all pick "ActiveIndex". AddProject and ModifyProject both rely on it, so they cannot
// disagree about where a project belongs.
CQObject* CQProjectLogic::RequireStatusIndex(int status) {
  CQObject* index = status == 1 ? GetCompleteIndex(1) : GetActiveIndex(1);
  if (index == nullptr) ThrowError(kErrRecordUnavailable);
  return index;
}

// ---- Management right ----

int CQProjectLogic::GetAccessUserIDs(CQDWordArray& out, int writable) {
  CQObject* config = GetConfigRecord(writable);
  // Returning 0 means that no list is in force, not that the list is empty, and out is left
  // untouched. CanAccess then lets a logged-in user through.
  if (config == nullptr || GetLongProperty(config, "Access", 0) != 1) {
    return 0;
  }
  GetDWordArray(GetLinked(config, "UIDs", -1), out);
  return 1;
}

void CQProjectLogic::SetAccessUserIDs(int restricted, const CQDWordArray& ids) {
  CQObject* config = GetConfigRecord(1);
  if (config == nullptr) ThrowError(kErrRecordUnavailable);
  if (!restricted) {
    SetLongProperty(config, "Access", 0);
    return;
  }
  // The value array is fetched before "Access" is set. If it cannot be opened, the error leaves
  // the old setting in place instead of switching on a restriction without its new list.
  CQObject* values = GetLinked(config, "UIDs", kValuesType);
  if (values == nullptr) ThrowError(kErrRecordUnavailable);
  SetLongProperty(config, "Access", 1);
  SetDWordArray(values, ids);
}

// With required set, a refusal throws instead of returning 0, which is why the changing methods
// below can ignore the result of CanAccess(1, 1).
int CQProjectLogic::CanAccess(int writable, int required) {
  DWORD uid = GetLoginUserID();
  if (uid == 0) {
    if (required) ThrowError(kErrLogin);
    return 0;
  }
  CQDWordArray managers;
  // With "Access" 1 and managers 5 and 9, user 7 is refused and user 9 passes. An empty list in
  // force refuses everybody.
  if (GetAccessUserIDs(managers, writable) && managers.Find(uid) < 0) {
    if (required) ThrowError(kErrProjectRight);
    return 0;
  }
  return 1;
}

// ---- Changes ----

void CQProjectLogic::CheckFields(const CQProjectData& data) {
  if (data.code.IsEmpty()) ThrowError(kErrArgMissing, kProjectCodeLabel);
  if (ContainsKanji(data.code.GetString())) {
    ThrowError(kErrBadCharacters, kProjectCodeLabel);
  }
  // The text member is a reference into data, so a Limit must not outlive this call.
  struct Limit {
    const CQString& text;
    int max;
    const char* label;
  };
  const Limit limits[] = {
      {data.code, kMaxCodeLength, kProjectCodeLabel},
      {data.name, kMaxNameLength, kProjectNameLabel},
      {data.abbr, kMaxAbbrLength, kProjectAbbrLabel},
      {data.place, kMaxPlaceLength, kProjectPlaceLabel},
      {data.detail, kMaxDetailLength, kProjectDetailLabel},
  };
  for (const Limit& limit : limits) {
    // The limit itself is still allowed: a code of 13 bytes passes and one of 14 is refused. The
    // first field over its limit ends the check, so the table order decides which label is
    // reported.
    if (LengthOf(limit.text) > limit.max) {
      ThrowError(kErrTextTooLong, limit.label);
    }
  }
}

void CQProjectLogic::CheckAndStoreFields(CQObject* record,
                                         const CQProjectData& data) {
  // Repeats the check that AddProject and ModifyProject have already made, so that a direct caller
  // of this virtual method also cannot store unchecked fields.
  CheckFields(data);
  SetStringProperty(record, "Code", data.code.GetString());
  SetStringProperty(record, "Name", data.name.GetString());
  SetStringProperty(record, "Abbr", data.abbr.GetString());
  SetLongProperty(record, "Status", data.status);
  SetStringProperty(record, "Place", data.place.GetString());
  SetStringProperty(record, "Detail", data.detail.GetString());
}

DWORD CQProjectLogic::AddProject(CQProjectData& data, int check_right) {
  if (check_right) CanAccess(1, 1);
  CQObject* projects = GetProjectList(1);
  if (projects == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFDBMap* map = ToDBMap(projects);
  CQValue key = CodeKey(data.code.GetString());
  // An empty code skips the lookup and is left to CheckFields, which reports it as missing. A code
  // already taken is reported ahead of field errors: a taken code with an 81-byte name gives
  // kErrProjectCodeTaken, not kErrTextTooLong.
  if (!data.code.IsEmpty() && map->Find(key) != nullptr) {
    ThrowError(kErrProjectCodeTaken);
  }
  // Checked before anything is written, so that a refused project leaves
  // no record behind (an import goes on after a refused record).
  CheckFields(data);
  CQObject* record = CreateObject(projects, kProjectObjectType);
  SetCreateStamp(record, 0, nullptr);
  CheckAndStoreFields(record, data);
  if (!map->Add(key, record)) ThrowError(kErrRecordUnavailable);
  // The index entry uses the same key as the entry in "Projects"; ModifyProject later finds it
  // again by the stored code and status.
  if (!ToDBMap(RequireStatusIndex(data.status))->Add(key, record)) {
    ThrowError(kErrRecordUnavailable);
  }
  SetModifyStamp(record, 0, nullptr);
  // Set after the last step that can throw here, so data.id keeps its earlier value when the
  // project is not added.
  data.id = GetObjectID(record);
  return data.id;
}

void CQProjectLogic::ModifyProject(CQProjectData& data, int check_right) {
  if (check_right) CanAccess(1, 1);
  CQObject* record = GetProjectRecord(data.id, 1);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  // The old code and status are taken before CheckAndStoreFields overwrites them. They are needed
  // afterwards to find the entries still filed under the old values.
  CQString old_code(TextOr(GetStringProperty(record, "Code")));
  int old_status = GetLongProperty(record, "Status", 0);
  int code_changed = strcmp(old_code.GetString(), data.code.GetString()) != 0;
  CQValue old_key = CodeKey(old_code.GetString());
  CQValue new_key = CodeKey(data.code.GetString());
  // Every refusal comes before the first write, so that a refused change
  // leaves the record as it was.
  CheckFields(data);
  CQIFDBMap* map = nullptr;
  if (code_changed) {
    CQObject* projects = GetProjectList(1);
    if (projects == nullptr) ThrowError(kErrRecordUnavailable);
    map = ToDBMap(projects);
    // Looked up only for a changed code; with an unchanged one the project would find itself and
    // be refused.
    if (map->Find(new_key) != nullptr) ThrowError(kErrProjectCodeTaken);
  }
  CheckAndStoreFields(record, data);
  SetModifyStamp(record, 0, nullptr);
  if (code_changed && !map->ChangeEntryKey(old_key, new_key, data.id)) {
    ThrowError(kErrRecordUnavailable);
  }
  // With code and status both unchanged, the index entry is still right, so a new name or place
  // ends here.
  if (!code_changed && old_status == data.status) return;
  // The entry leaves the index of the old status under the old key and enters the index of the new
  // status under the new key. Going from status 0 to 1 with code "A1" moves "A1" from
  // "ActiveIndex" to "CompleteIndex"; renaming "A1" to "B2" at status 0 swaps the keys within
  // "ActiveIndex".
  if (!ToDBMap(RequireStatusIndex(old_status))->DeleteEntry(old_key, data.id)) {
    ThrowError(kErrRecordUnavailable);
  }
  if (!ToDBMap(RequireStatusIndex(data.status))->Add(new_key, record)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQProjectLogic::DeleteProject(DWORD pid, int check_right) {
  if (check_right) CanAccess(1, 1);
  CQObject* record = GetProjectRecord(pid, 1);
  if (record == nullptr) return;
  const char* code = GetStringProperty(record, "Code");
  if (code == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* projects = GetProjectList(1);
  if (projects == nullptr) ThrowError(kErrRecordUnavailable);
  // The entry is named by code and id together, so the stored code has to be read before this
  // call.
  if (!ToDBMap(projects)->DeleteEntry(CodeKey(code), pid)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQProjectLogic::DeleteProjects(const CQDate& from, const CQDate& to,
                                    int status, int keep_with_reports) {
  CQObject* projects = GetProjectList(1);
  if (projects == nullptr) ThrowError(kErrRecordUnavailable);
  if (status == 1 && GetCompleteIndex(1) == nullptr) {
    ThrowError(kErrRecordUnavailable);
  }
  CQProjectSearch search(this);
  search.SetDateRange(from, to);
  search.SetStatus(status == 1 ? 1 : -1);
  search.SetPageSize(1);
  DWORD next = 0;
  // Walks the matches one at a time, since each page holds a single id. Every round runs the
  // search again from the id remembered in the round before.
  do {
    search.SetHeadID(next);
    RunSearch(&search);
    if (search.GetResultIDs().GetCount() == 0) break;
    DWORD pid = search.GetResultIDs().GetAt(0);
    // Read before the deletion, because the next round starts at this id and must not depend on
    // the project just removed. A project that is kept also moves on, since continue goes to the
    // loop condition.
    next = search.GetNextID();
    if (keep_with_reports && HasProjectWorks(pid, 0, 1)) continue;
    DeleteProject(pid, 0);
  } while (next != 0);
}

void CQProjectLogic::SetMemo(DWORD pid, const char* text) {
  CQObject* record = GetProjectRecord(pid, 1);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  const char* memo = TextOr(text);
  // Checked before the three writes, so a memo that is too long leaves the old text, user and time
  // together. A null text counts as "" and clears the memo.
  if (strlen(memo) > static_cast<size_t>(kMaxMemoLength)) {
    ThrowError(kErrTextTooLong);
  }
  SetStringProperty(record, "Memo", memo);
  SetDWordProperty(record, "MemoUID", GetLoginUserID());
  CQDateTime now;
  GetNowDateTime(now);
  SetDateTimeProperty(record, "MemoDT", now);
}

// Overwrites every field, with "" or 0 for an absent property, so a data object used before
// carries nothing over from another project.
void CQProjectLogic::ReadProjectData(CQObject* record, CQProjectData& data) {
  data.id = GetObjectID(record);
  data.code = TextOr(GetStringProperty(record, "Code"));
  data.name = TextOr(GetStringProperty(record, "Name"));
  data.abbr = TextOr(GetStringProperty(record, "Abbr"));
  data.place = TextOr(GetStringProperty(record, "Place"));
  data.detail = TextOr(GetStringProperty(record, "Detail"));
  data.memo = TextOr(GetStringProperty(record, "Memo"));
  data.status = GetLongProperty(record, "Status", 0);
  data.memo_uid = GetDWordProperty(record, "MemoUID", 0);
  data.cuid = GetDWordProperty(record, "CUID", 0);
  data.muid = GetDWordProperty(record, "MUID", 0);
  struct Stamp {
    const char* name;
    CQDateTime& out;
  };
  for (const Stamp& stamp : {Stamp{"MemoDT", data.memo_dt},
                             Stamp{"CDT", data.cdt}, Stamp{"MDT", data.mdt}}) {
    // An absent stamp assigns a fresh CQDateTime, which resets a time left in data by an earlier
    // read.
    const CQDateTime* value = GetDateTimeProperty(record, stamp.name);
    stamp.out.Assign(value != nullptr ? *value : CQDateTime());
  }
}

int CQProjectLogic::ProjectExists(DWORD pid, int writable) {
  return GetProjectRecord(pid, writable) != nullptr;
}

const char* CQProjectLogic::GetDataShortName(const CQProjectData& data) {
  if (!data.abbr.IsEmpty()) return data.abbr.GetString();
  if (!data.name.IsEmpty()) return data.name.GetString();
  return data.code.GetString();
}

int CQProjectLogic::GetProjectCountOf(int kind, int writable) {
  CQObject* map = kind == 0   ? GetActiveIndex(writable)
                  : kind == 1 ? GetCompleteIndex(writable)
                              : GetProjectList(writable);
  return map != nullptr ? ToMap(map)->GetCount() : 0;
}

// ---- Listing ----

void CQProjectLogic::ListAllProjects(int reverse, int page_size, DWORD anchor,
                                     int backward,
                                     CQPtrList<CQProjectData>& list,
                                     DWORD& prev_id, DWORD& next_id,
                                     int& total) {
  // Opened with create 0, so listing does not make a missing map; ListMap receives null instead.
  ListMap(GetProjectList(0), reverse, page_size, anchor, backward, list,
          prev_id, next_id, total);
}

void CQProjectLogic::ListActiveProjects(int reverse, int page_size,
                                        DWORD anchor, int backward,
                                        CQPtrList<CQProjectData>& list,
                                        DWORD& prev_id, DWORD& next_id,
                                        int& total) {
  ListMap(GetActiveIndex(0), reverse, page_size, anchor, backward, list,
          prev_id, next_id, total);
}

void CQProjectLogic::ListCompleteProjects(int reverse, int page_size,
                                          DWORD anchor, int backward,
                                          CQPtrList<CQProjectData>& list,
                                          DWORD& prev_id, DWORD& next_id,
                                          int& total) {
  ListMap(GetCompleteIndex(0), reverse, page_size, anchor, backward, list,
          prev_id, next_id, total);
}

void CQProjectLogic::ListMap(CQObject* map, int reverse, int page_size,
                             DWORD anchor, int backward,
                             CQPtrList<CQProjectData>& list, DWORD& prev_id,
                             DWORD& next_id, int& total) {
  list.DeleteAll();
  prev_id = 0;
  next_id = 0;
  total = 0;
  if (map == nullptr) return;
  ListProjectPage(map, reverse, page_size, anchor, backward, list, prev_id,
                  next_id);
  // Counts the whole map, not the page: 45 entries at page size 20 give 45.
  total = ToMap(map)->GetCount();
}

void CQProjectLogic::ListProjectPage(CQObject* map, int reverse, int page_size,
                                     DWORD anchor, int backward,
                                     CQPtrList<CQProjectData>& list,
                                     DWORD& prev_id, DWORD& next_id) {
  CQValue key;
  const CQValue* anchor_key = nullptr;
  // Anchor 0 or an unknown id leaves anchor_key null. Otherwise the key comes from the record's
  // current code, and key is declared outside the block because anchor_key points to it during the
  // page call.
  CQObject* anchor_record = GetProjectRecord(anchor, 0);
  if (anchor_record != nullptr) {
    key = CodeKey(GetStringProperty(anchor_record, "Code"));
    anchor_key = &key;
  }
  CQIFDBMap* db_map = ToDBMap(map);
  CQObject* page =
      backward
          ? db_map->CreateEntryPageBefore(page_size, reverse, nullptr,
                                          anchor_key, anchor, nullptr, 0,
                                          nullptr, 0)
          : db_map->CreateEntryPage(page_size, reverse, nullptr, anchor_key,
                                    anchor, nullptr, 0, nullptr, 0);
  if (page == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFList* entries = ToList(page);
  CQIFIterator* it = GetListIterator(entries);
  for (int i = entries->GetCount(); i > 0; --i) {
    CQObject* record = it->GetNext();
    // A page entry without a record is skipped, so list can grow by fewer items than the page
    // counts.
    if (record == nullptr) continue;
    CQProjectData* data = new (std::nothrow) CQProjectData();
    if (data == nullptr) ThrowError(kErrNoMemory);
    // Added before it is filled, so the list already owns the item if reading the record throws.
    list.AddTail(data);
    ReadProjectData(record, *data);
  }
  CQIFDBSubSet* neighbours = ToDBSubSet(page);
  prev_id = neighbours->GetPrevPageID();
  next_id = neighbours->GetNextPageID();
}

// ---- Search ----

int CQProjectLogic::MatchSearchText(CQObject* record, const char* keyword,
                                    int normalize, int long_fields) {
  if (keyword == nullptr || keyword[0] == '\0') return 1;
  static const char* const kShortFields[] = {"Code", "Name", "Abbr"};
  static const char* const kLongFields[] = {"Place", "Detail", "Memo"};
  auto contains = [&](const char* name) {
    const char* text = GetStringProperty(record, name);
    if (text == nullptr) return false;
    // The search respects double-byte characters because a Shift_JIS trail byte can equal an ASCII
    // letter: the katakana "a" is 0x83 0x41, and a plain byte search for "A" (0x41) would hit its
    // second half.
    if (!normalize) return FindTextSjis(text, keyword) != nullptr;
    CQString folded;
    // Only the field is folded. The keyword is compared as given, so with normalize the caller has
    // to pass it already in the search form.
    NormalizeSearchText(text, folded);
    return FindTextSjis(folded.GetString(), keyword) != nullptr;
  };
  for (const char* name : kShortFields) {
    if (contains(name)) return 1;
  }
  if (!long_fields) return 0;
  for (const char* name : kLongFields) {
    if (contains(name)) return 1;
  }
  return 0;
}

CQObject* CQProjectLogic::GetPersonalTopRecord(int create) {
  return GetLoginUserPersonalRecord("Project", create,
                                    kDBProjectPersonalTopObjectType);
}
