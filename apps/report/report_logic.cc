/*
 * Opens the report database and leads from its root links down to single records. Database access
 * starts in OpenReportDatabase or GetRootLink, and the steps below go through GetLinked, where a
 * type id lets a missing link be made in a writable store and -1 only looks. Helpers taking a
 * record pass null through, so a chain such as user, then date map, needs one test at its end. Not
 * finding something answers null; a database that cannot be opened or a map that refuses an entry
 * raises. The stored search alone lies elsewhere, in the user's personal database.
 */
#include "apps/report/report_logic.h"

#include "apps/report/report_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

namespace {

constexpr char kDatabase[] = "report";
// Both ways of opening the database, OpenReportDatabase and GetRootLink, pass this same value;
// keep them in step.
constexpr DWORD kUnitSize = 0x40000;

// The engine's plain id list.
constexpr int kIdListType = 4;

}  // namespace

// The folder is read anew at each open, so SetReportFolder redirects the opens that follow it.
CQReportLogic::CQReportLogic(CQSystem* system)
    : CQToviLogicBase(system), folder_("report") {}

CQReportLogic::~CQReportLogic() = default;

// ---- Answers to the other logics ----

int CQReportLogic::HasProjectWorks(DWORD pid, int writable, int unload) {
  // Asked with create 0, so a question about an unknown project makes no entry for it.
  CQObject* project = GetReportProject(pid, 0);
  if (project == nullptr) return 0;
  CQObject* works = GetLinked(project, "Works", -1);
  if (works == nullptr) return 0;
  // Counted before the unload, since the map must not be touched once it has been dropped from
  // memory.
  int found = ToMap(works)->GetCount() > 0;
  if (unload) UnloadObject(works);
  return found;
}

CQObject* CQReportLogic::GetSearchRecord(int writable) {
  // Reading passes -1 for both links, so looking for a stored search makes neither the personal
  // record nor the search.
  CQObject* top = GetLoginUserPersonalRecord(
      "Report", writable, writable ? kReportPersonalTopObjectType : -1);
  if (top == nullptr) return nullptr;
  return GetLinked(top, "Search",
                   writable ? kReportPersonalSearchObjectType : -1);
}

// ---- Names and top-level records ----

const char* CQReportLogic::GetReportFolder() { return folder_.GetString(); }

const char* CQReportLogic::GetReportDatabaseName() { return kDatabase; }

// Raises instead of answering null, which lets FindRecordById hand the root straight on without a
// test.
CQObject* CQReportLogic::OpenReportDatabase(int writable) {
  CQObject* root = OpenDatabase(GetReportFolder(), GetReportDatabaseName(),
                                writable, 0, kUnitSize);
  if (root == nullptr) ThrowError(kErrRecordUnavailable);
  return root;
}

CQObject* CQReportLogic::GetRootLink(const char* link, int writable,
                                     int type_id) {
  return OpenLinked(GetReportFolder(), GetReportDatabaseName(), link, writable,
                    type_id, 0, kUnitSize);
}

CQObject* CQReportLogic::GetReportConfig(int writable) {
  return GetRootLink("Config", writable, kReportConfigObjectType);
}

CQObject* CQReportLogic::GetFormsList(int writable) {
  // Null when the store is read without a "Config"; the list is then null as well, and the reader
  // has to fall back on its default.
  CQObject* config = GetReportConfig(writable);
  return config == nullptr
             ? nullptr
             : GetLinked(config, "Forms", kReportConfigItemValuesType);
}

CQObject* CQReportLogic::GetTypesList(int writable) {
  CQObject* config = GetReportConfig(writable);
  return config == nullptr
             ? nullptr
             : GetLinked(config, "Types", kReportConfigItemValuesType);
}

CQObject* CQReportLogic::GetBenefitsList(int writable) {
  CQObject* config = GetReportConfig(writable);
  return config == nullptr
             ? nullptr
             : GetLinked(config, "Benefits", kReportConfigItemValuesType);
}

CQObject* CQReportLogic::GetRestsList(int writable) {
  CQObject* config = GetReportConfig(writable);
  // An id list of records, unlike the three lists above, which are arrays of strings.
  return config == nullptr ? nullptr : GetLinked(config, "Rests", kIdListType);
}

CQObject* CQReportLogic::GetReports(int writable) {
  return GetRootLink("Reports", writable, kReportDateMapType);
}

CQObject* CQReportLogic::GetDeletedReports(int writable) {
  return GetRootLink("Deleted", writable, kReportBTreeDWORDTableType);
}

CQObject* CQReportLogic::GetWordIndex(int writable, int create) {
  // Opening for writing is not enough to make this link, unlike the other root links here. A store
  // without the index answers null until a caller sets create.
  return GetRootLink("Words", writable, create ? kReportWordIndexType : -1);
}

CQObject* CQReportLogic::GetReportUsers(int writable) {
  return GetRootLink("Users", writable, kReportUserUniqueDWORDMapType);
}

CQObject* CQReportLogic::GetReportProjects(int writable) {
  return GetRootLink("Projects", writable, kReportProjectUniqueDWORDMapType);
}

CQObject* CQReportLogic::GetExportArgs(int writable) {
  return GetRootLink("ExportArgs", writable, kIdListType);
}

// ---- Report users and projects ----

namespace {

// The entry of `id` in a unique DWORD map, made with `type_id` and the
// property `name` when missing and `create` is set (401 when refused).
CQObject* FindOrAddEntry(CQReportLogic& logic, CQObject* map, DWORD id,
                         int create, int type_id, const char* name) {
  if (map == nullptr) return nullptr;
  CQIFMap* entries = logic.ToMap(map);
  CQObject* entry = entries->Find(DWordValue(id));
  // An entry already there is answered whatever create says, so asking twice does not make a
  // second one.
  if (entry != nullptr || !create) return entry;
  // The record is made as a child of the map and also keeps its own id. GetReportUser(7, 1) on an
  // empty map makes a record with "UID" 7 and files it under key 7.
  entry = logic.CreateObject(map, type_id);
  logic.SetDWordProperty(entry, name, id);
  // Raising is needed because a record left outside the map could not be found by its id again.
  if (!entries->Add(DWordValue(id), entry)) ThrowError(kErrRecordUnavailable);
  return entry;
}

}  // namespace

// create also decides how the database is opened, as an entry can only be added to a writable map.
// Code that wants to change an existing user must set it too.
CQObject* CQReportLogic::GetReportUser(DWORD uid, int create) {
  return FindOrAddEntry(*this, GetReportUsers(create), uid, create,
                        kReportUserObjectType, "UID");
}

CQObject* CQReportLogic::GetReportProject(DWORD pid, int create) {
  return FindOrAddEntry(*this, GetReportProjects(create), pid, create,
                        kReportProjectObjectType, "PID");
}

CQObject* CQReportLogic::GetUserReports(CQObject* report_user) {
  if (report_user == nullptr) return nullptr;
  return GetLinked(report_user, "Reports", kReportUniqueRelationDateMapType);
}

CQObject* CQReportLogic::GetUserUpdateIndex(CQObject* report_user) {
  if (report_user == nullptr) return nullptr;
  return GetLinked(report_user, "UpdateIndex",
                   kReportUniqueRelationDWORDMapType);
}

// With create 0 a user who has no entry gives null through both steps.
CQObject* CQReportLogic::GetUserReportsById(DWORD uid, int create) {
  return GetUserReports(GetReportUser(uid, create));
}

CQObject* CQReportLogic::GetUserUpdateIndexById(DWORD uid, int create) {
  return GetUserUpdateIndex(GetReportUser(uid, create));
}

CQObject* CQReportLogic::GetProjectWorks(CQObject* report_project) {
  if (report_project == nullptr) return nullptr;
  return GetLinked(report_project, "Works", kReportRelationDateMapType);
}

CQObject* CQReportLogic::GetProjectWorksById(DWORD pid, int create) {
  return GetProjectWorks(GetReportProject(pid, create));
}

// ---- Reports and their parts ----

CQObject* CQReportLogic::FindUserReportByDate(DWORD uid, const CQDate& date,
                                              int writable) {
  // Searches the map directly and passes -1 for the date map, so even a writable look-up makes
  // neither an entry nor a date map for a user without reports.
  CQObject* users = GetReportUsers(writable);
  if (users == nullptr) return nullptr;
  CQObject* user = ToMap(users)->Find(DWordValue(uid));
  if (user == nullptr) return nullptr;
  CQObject* reports = GetLinked(user, "Reports", -1);
  if (reports == nullptr) return nullptr;
  CQValue key;
  key.SetDate(date);
  return ToMap(reports)->Find(key);
}

template <typename T>
CQObject* CQReportLogic::FindRecordById(DWORD id, int writable) {
  // An id of 0 stands for no record and is answered before the database is opened, so it raises
  // nothing even when the file is missing.
  if (id == 0) return nullptr;
  CQObject* object = GetObjectByID(OpenReportDatabase(writable), id);
  // The cast of a null pointer is null, so this one test covers both an unknown id and an object
  // of another type. The id of a work row given to FindReportById ends here.
  return dynamic_cast<T*>(object) != nullptr ? object : nullptr;
}

CQObject* CQReportLogic::FindReportById(DWORD rid, int writable) {
  return FindRecordById<CQReportObject>(rid, writable);
}

CQObject* CQReportLogic::FindWorkById(DWORD wid, int writable) {
  return FindRecordById<CQReportWorkObject>(wid, writable);
}

// Finds a file record of any report in the database. FindFile is the one that ties the id to a
// given record.
CQObject* CQReportLogic::FindFileById(DWORD fid, int writable) {
  return FindRecordById<CQReportFileObject>(fid, writable);
}

// create rather than a writable store decides whether the list is made, unlike the recipients,
// works and members below.
CQObject* CQReportLogic::GetFiles(CQObject* record, int create) {
  if (record == nullptr) return nullptr;
  return GetLinked(record, "Files", create ? kReportFileListType : -1);
}

CQObject* CQReportLogic::FindFile(CQObject* record, DWORD fid) {
  CQObject* files = GetFiles(record, 0);
  return files == nullptr ? nullptr : ToDBList(files)->Find(fid);
}

CQObject* CQReportLogic::GetRecipients(CQObject* record) {
  if (record == nullptr) return nullptr;
  return GetLinked(record, "Recipients", kReportRecipientListType);
}

CQObject* CQReportLogic::GetWorks(CQObject* record) {
  if (record == nullptr) return nullptr;
  return GetLinked(record, "Works", kReportWorkListType);
}

CQObject* CQReportLogic::GetMembers(CQObject* work) {
  if (work == nullptr) return nullptr;
  return GetLinked(work, "Members", kReportWorkMemberListType);
}

CQObject* CQReportLogic::FindRecipient(CQObject* report, DWORD uid) {
  return FindRecipientInList(GetRecipients(report), uid);
}

// Walks the list and compares the "UID" property, not the object id. A record without "UID" reads
// as 0, so a uid of 0 would match it; with duplicates the first one wins.
CQObject* CQReportLogic::FindRecipientInList(CQObject* list, DWORD uid) {
  if (list == nullptr) return nullptr;
  CQIFIterator* it = GetListIterator(ToList(list));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    if (GetDWordProperty(item, "UID", 0) == uid) return item;
  }
  return nullptr;
}

// Members name their user in "UID" just as recipients do, so the same walk serves both.
CQObject* CQReportLogic::FindMemberInList(CQObject* list, DWORD uid) {
  return FindRecipientInList(list, uid);
}

// Here the id is the row's object id within this report's list, so a row of another report is not
// found. FindRecipient and FindMember take a user id instead.
CQObject* CQReportLogic::FindWork(CQObject* report, DWORD wid) {
  CQObject* works = GetWorks(report);
  return works == nullptr ? nullptr : ToDBList(works)->Find(wid);
}

CQObject* CQReportLogic::FindMember(CQObject* work, DWORD uid) {
  return FindMemberInList(GetMembers(work), uid);
}
