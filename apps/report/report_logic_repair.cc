// The repair commands of the report store: rebuilding the date maps, the
// change indexes and the project work maps from the reports themselves,
// and writing a user's reports again from the backup copy.
#include <functional>
#include <new>

#include "apps/report/report_date_index.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_received_index.h"
#include "apps/report/report_records.h"
#include "apps/report/report_total_index.h"
#include "apps/report/report_word_index.h"
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/file_queue.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

// Rebuilds the lookup structures of the report store and brings one user's reports back from a
// backup. The store-wide repairs walk the object ids of the database rather than the maps, so they
// find reports that no map leads to, and add only entries that are missing. ResetReportMap empties
// the maps first and then relies on that same repair to fill them. Long walks commit and close the
// databases in batches, so objects must be fetched again instead of being held across a batch. The
// restore reads the backup fully into memory before it writes to the live store.
constexpr DWORD kUnitSize = 0x40000;
// The walks over every object id commit and close after this many ids.
constexpr DWORD kRepairBatch = 200;

CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

// The date maps are keyed by a value holding a date, so a lookup and an entry have to build their
// key in the same way.
CQValue DateKey(const CQDate& date) {
  CQValue key;
  key.SetDate(date);
  return key;
}

// The report's "Date"; 401 when it has none.
CQDate DateOf(CQReportLogic& logic, CQObject* report) {
  const CQDate* date = logic.GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  return *date;
}

// The ids of the stored objects of a record's linked id list, in order.
void LinkedIDs(CQReportLogic& logic, CQObject* record, const char* link,
               CQDWordArray& out) {
  out.RemoveAll();
  CQObject* list = logic.GetLinked(record, link, -1);
  if (list == nullptr) return;
  CQIFIterator* it = logic.GetListIterator(logic.ToList(list));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    // Ids are collected instead of pointers, so callers can load and unload the objects one by one
    // after the list walk has ended.
    out.Add(logic.GetObjectID(item));
  }
}

// "<title> y/m/d, <id>, <other>\r\n", a line of the map repairs.
CQString RepairLine(const char* title, const CQDate& date, DWORD id,
                    DWORD other) {
  CQString line;
  line.Format("%s %d/%d/%d, %u, %u\r\n", title, date.year, date.month, date.day,
              id, other);
  return line;
}

// Calls `fix` with each report among the object ids 1 to the last of the
// database; a report it did not change (answer 0) is dropped from memory.
// After every 200th id the changes, when there are any, are committed and
// every database is closed; `reopen` then answers whether to go on.
int WalkReportIds(CQReportLogic& logic,
                  const std::function<int(CQObject*)>& fix,
                  const std::function<int()>& reopen) {
  CQSystem* system = logic.GetSystem();
  const DWORD last = logic.GetDatabaseLastID(
      logic.GetReportFolder(), logic.GetReportDatabaseName(), 1, kUnitSize);
  int pending = 0;
  // The ids belong to objects of many kinds, and those that are not reports are passed over.
  for (DWORD id = 1; id <= last; ++id) {
    CQObject* report = logic.FindReportById(id, 1);
    if (report != nullptr) {
      if (fix(report)) {
        pending = 1;
      } else {
        logic.UnloadObject(report);
      }
    }
    // Changes after the last full batch are not committed here. With 450 ids the commits fall at
    // 200 and 400, and changes from 401 to 450 are left to the caller.
    if (id % kRepairBatch != 0) continue;
    if (pending) system->FlushAllDatabases();
    // Pointers fetched before this point must not be used afterwards. That is why the callbacks
    // get their maps anew for each report, and why reopen is asked before the walk continues.
    system->CloseAllDatabases();
    pending = 0;
    if (!reopen()) return 0;
  }
  return 1;
}

// Makes the user the logged-in user for a while; the one before comes
// back at the end.
class LoginSwitch {
 public:
  // The earlier login is noted at construction and put back by the destructor, so it also returns
  // when an exception ends the work halfway.
  explicit LoginSwitch(CQUserLogic* users)
      : users_(users), before_(users->GetLoginUserID()) {}
  ~LoginSwitch() { users_->SetLoginUserID(before_); }
  void Become(DWORD uid) { users_->SetLoginUserID(uid); }

 private:
  CQUserLogic* users_;
  DWORD before_;
};

}  // namespace

// ---- Diagnostics ----

int CQReportLogic::DebugReports(CQStdioFile* file) {
  // Writes the id, the entry count and a dump of the main date map. Nothing is written, and the
  // answer is 0, when that map or the map of users is missing.
  CQObject* reports = GetReports(0);
  if (reports == nullptr || GetReportUsers(0) == nullptr) return 0;
  CQIFMap* map = ToMap(reports);
  CQString text, dump;
  text.Format("[ReportMap ID] %u\r\n[Count ReportMap] %d\r\n",
              GetObjectID(reports), map->GetCount());
  map->Dump(dump);
  text.Append(dump);
  WriteOutput(file, text.GetString());
  return 1;
}

// Lists the reports whose date is absent from their author's own map and changes nothing. Only the
// date is looked up, so a date held by another report of the same author counts as present.
int CQReportLogic::CheckReportRelation(CQStdioFile* file) {
  CQObject* reports = GetReports(0);
  if (reports == nullptr || GetReportUsers(0) == nullptr) return 0;
  CQIFMapIterator* it = GetMapIterator(ToMap(reports));
  CQValue key;
  DWORD rid = 0;
  while (it->GetNextEntry(key, rid)) {
    CQObject* report = GetObjectByID(reports, rid);
    if (report == nullptr) continue;
    const DWORD author = GetDWordProperty(report, "CUID", 0);
    CQIFMap* own = ToMap(Require(GetUserReportsById(author, 0)));
    const CQDate date = DateOf(*this, report);
    if (own->Find(DateKey(date)) != nullptr) {
      UnloadObject(report);
      continue;
    }
    CQString line;
    line.Format("%d/%d/%d, %u, %u\r\n", date.year, date.month, date.day, rid,
                author);
    WriteOutput(file, line.GetString());
  }
  return 1;
}

// ---- One user's maps ----

void CQReportLogic::FixReportRelation(DWORD uid) {
  // Rebuilds one user's date map and change index. The maps are emptied and then refilled from the
  // main date map, so a report absent there is not reached, and the main map has to be in order
  // beforehand.
  CQObject* own = GetUserReportsById(uid, 1);
  CQObject* index = GetUserUpdateIndexById(uid, 1);
  CQObject* reports = GetReports(1);
  // The three maps are tested together before the clearing starts, so a missing one raises an
  // error while the others still have their entries.
  if (own == nullptr || index == nullptr || reports == nullptr) {
    ThrowError(kErrRecordUnavailable);
  }
  CQIFMap* by_date = ToMap(own);
  CQIFMap* by_number = ToMap(index);
  by_date->RemoveAll();
  by_number->RemoveAll();
  // A report without a change number stops the run, since the index has nothing to file it under.
  auto enter_number = [&](CQObject* report) {
    CQValue* number = GetProperty(report, "UpdateNo");
    if (number == nullptr) ThrowError(kErrRecordUnavailable);
    if (!by_number->Add(DWordValue(number->GetDWord()), report)) {
      ThrowError(kErrDBAttach);
    }
  };

  CQIFMapIterator* it = GetMapIterator(ToMap(reports));
  CQValue key;
  DWORD rid = 0;
  while (it->GetNextEntry(key, rid)) {
    CQObject* report = GetObjectByID(reports, rid);
    if (report == nullptr) continue;
    // A user who is both author and recipient takes this first branch only, so the report is
    // entered into the change index once.
    if (GetDWordProperty(report, "CUID", 0) == uid) {
      const CQDate date = DateOf(*this, report);
      CQObject* holder = by_date->Find(DateKey(date));
      // The user's map keeps one report per date, and the first one met stays. A later one for the
      // same date is reported in the output but still goes into the change index, so its changes
      // can be followed.
      if (holder == nullptr) {
        if (!by_date->Add(DateKey(date), report)) ThrowError(kErrDBAttach);
      } else {
        CQString line;
        line.Format("%d/%d/%d Report#%u put instead of Report#%u\r\n",
                    date.year, date.month, date.day, GetObjectID(holder), rid);
        WriteOutput(nullptr, line.GetString());
      }
      enter_number(report);
    } else if (FindRecipientInList(GetLinked(report, "Recipients", -1), uid)) {
      enter_number(report);
    } else {
      UnloadObject(report);
    }
  }
}

// ---- Whole store ----

int CQReportLogic::FixReportMap(CQStdioFile* file, int fix_projects) {
  // Adds whatever entries are missing and writes a line for entries added to the report, user,
  // change and project maps. Present entries are left alone, so running it again on a complete
  // store adds nothing to these maps. The answer is 0 when the main map cannot be opened, at the
  // start or after a batch.
  if (GetReports(1) == nullptr) return 0;
  CQReportWordIndex words(*this);
  // BeginFill answers whether the index is to be filled during this walk. The flag then guards
  // both the Fill calls and the closing EndFill, for the word index and the date index alike.
  const int fill_words = words.BeginFill();
  CQReportDateIndex dates(*this);
  const int fill_dates = dates.BeginFill();
  const int done = WalkReportIds(
      *this,
      [&](CQObject* report) {
        const DWORD rid = GetObjectID(report);
        const CQDate date = DateOf(*this, report);
        const DWORD author = GetDWordProperty(report, "CUID", 0);
        const CQValue key = DateKey(date);
        int changed = 0;
        // The map is fetched again for each report because the walk closes the databases between
        // batches.
        CQIFDBMap* reports = ToDBMap(Require(GetReports(1)));
        // Many users write on the same day, so the main map is searched for the pair of date and
        // report id. The author's map below is searched by date alone, which leaves a date held by
        // another report as it is.
        if (reports->FindEntry(key, rid) == nullptr) {
          if (!reports->Add(key, report)) ThrowError(kErrRecordUnavailable);
          WriteOutput(
              file,
              RepairLine("[Fix ReportMap]", date, rid, author).GetString());
          changed = 1;
        }
        CQIFMap* own = ToMap(Require(GetUserReportsById(author, 1)));
        if (own->Find(key) == nullptr) {
          if (!own->Add(key, report)) ThrowError(kErrRecordUnavailable);
          WriteOutput(
              file,
              RepairLine("[Fix UserIndex]", date, rid, author).GetString());
          changed = 1;
        }
        // The change indexes feed the to-read lists: a report missing
        // there would never reach its readers again when it changes.
        CQValue* number = GetProperty(report, "UpdateNo");
        if (number != nullptr) {
          CQDWordArray records, readers;
          // The recipients' user ids are gathered first and the author is added last. An author
          // who is also a recipient appears twice, but the second pass finds the number already in
          // the index and skips it.
          LinkedIDs(*this, report, "Recipients", records);
          for (int i = 0; i < records.GetCount(); ++i) {
            CQObject* recipient = GetObjectByID(report, records.GetAt(i));
            readers.Add(GetDWordProperty(recipient, "UID", 0));
          }
          readers.Add(author);
          const CQValue number_key = DWordValue(number->GetDWord());
          for (int i = 0; i < readers.GetCount(); ++i) {
            CQIFMap* index =
                ToMap(Require(GetUserUpdateIndexById(readers.GetAt(i), 1)));
            if (index->Find(number_key) != nullptr) continue;
            if (!index->Add(number_key, report)) ThrowError(kErrDBAttach);
            WriteOutput(file, RepairLine("[Fix UpdateIndex]", date, rid,
                                         readers.GetAt(i))
                                  .GetString());
            changed = 1;
          }
        }
        if (fix_projects && FixProjectMap(report, date, file)) changed = 1;
        // Enter is reached only for reports with a change number, and its answer counts as a
        // change like the others.
        if (number != nullptr && CQReportReceivedIndex(*this).Enter(report)) {
          changed = 1;
        }
        if (fill_words && words.Fill(report)) changed = 1;
        if (fill_dates && dates.Fill(report)) changed = 1;
        // The answer steers the walk: 1 keeps the report loaded for the next commit, while 0 lets
        // the walk unload it. A step that changes something must therefore set the flag.
        return changed;
      },
      [&] { return GetReports(1) != nullptr; });
  // The totals are rebuilt, and the two fills ended, only after a complete walk, because one that
  // stopped early has not seen the remaining reports.
  if (done) CQReportTotalIndex(*this).Rebuild();
  if (done && fill_words) words.EndFill();
  if (done && fill_dates) dates.EndFill();
  return done;
}

// Clears the maps and indexes and rebuilds them from the stored reports. Each stage is committed
// before the next begins, so an early return with 0 leaves the earlier clearings in place.
int CQReportLogic::ResetReportMap(CQStdioFile* file) {
  CQSystem* system = GetSystem();
  auto announce = [&](const char* text) {
    // Progress lines appear only without a given file, so a file receives just the repair lines.
    if (file == nullptr) WriteOutput(nullptr, text);
  };
  auto commit = [&] {
    system->FlushAllDatabases();
    system->CloseAllDatabases();
  };
  // The totals go first and come back last, at the end of FixReportMap.
  CQReportTotalIndex(*this).Drop();
  announce("Reset User Map...\r\n");
  CQObject* users = GetReportUsers(1);
  if (users == nullptr) return 0;
  ToMap(users)->DeleteAll();
  commit();
  announce("Reset Project Map...\r\n");
  CQObject* projects = GetReportProjects(1);
  if (projects == nullptr) return 0;
  ToMap(projects)->DeleteAll();
  commit();
  announce("Reset Report Map...\r\n");
  CQObject* reports = GetReports(1);
  if (reports == nullptr) return 0;
  // From here on no map leads to the reports. FixReportMap finds them all the same, because it
  // goes by object id.
  ToMap(reports)->RemoveAll();
  CQReportReceivedIndex(*this).Clear();
  CQReportWordIndex(*this).Discard();
  CQReportDateIndex(*this).Discard();
  commit();
  announce("Fix Report Map...\r\n");
  // Projects are included this time, since their maps were emptied above as well.
  return FixReportMap(file, 1);
}

// Repairs the project maps alone. It needs no map kept open between batches, so the walk is told
// to go on each time.
int CQReportLogic::FixReportProject(CQStdioFile* file) {
  WalkReportIds(
      *this,
      [&](CQObject* report) {
        return FixProjectMap(report, DateOf(*this, report), file);
      },
      [] { return 1; });
  return 1;
}

// Enters the report's work rows into the maps of their projects and answers 1 when at least one
// was added. The caller passes that answer on as the sign of a change.
int CQReportLogic::FixProjectMap(CQObject* report, const CQDate& date,
                                 CQStdioFile* file) {
  const DWORD rid = GetObjectID(report);
  const CQValue key = DateKey(date);
  CQDWordArray rows;
  LinkedIDs(*this, report, "Works", rows);
  int added = 0;
  for (int i = 0; i < rows.GetCount(); ++i) {
    CQObject* row = GetObjectByID(report, rows.GetAt(i));
    if (row == nullptr) continue;
    const DWORD pid = GetDWordProperty(row, "PID", 0);
    // A row without a project has no map to be in. Such rows, and rows already entered, are
    // unloaded, while an added row stays in memory for the commit.
    CQIFDBMap* works =
        pid != 0 ? ToDBMap(Require(GetProjectWorksById(pid, 1))) : nullptr;
    // Several rows of one project can share a date, so the search is for the pair of date and row
    // id.
    if (works == nullptr || works->FindEntry(key, rows.GetAt(i)) != nullptr) {
      UnloadObject(row);
      continue;
    }
    if (!works->Add(key, row)) ThrowError(kErrDBAttach);
    WriteOutput(file,
                RepairLine("[Fix ProjectMap]", date, rid, pid).GetString());
    added = 1;
  }
  return added;
}

// ---- Restoring from the backup ----

void CQReportLogic::ResumeReport(DWORD uid) {
  // Everything is read into memory first, because the report folder setting points to one store at
  // a time. The live store is written only after the setting is back.
  CQPtrList<CQReportData> saved;
  const CQString live(GetReportFolder());
  CQString back;
  back.Format("%s/%s", "back", "report");
  SetReportFolder(back.GetString());
  try {
    CQObject* own = Require(GetUserReportsById(uid, 0));
    CQIFMapIterator* it = GetMapIterator(ToMap(own));
    for (CQObject* report = it->GetNext(); report != nullptr;
         report = it->GetNext()) {
      auto* data = CheckAllocated(new (std::nothrow) CQReportData());
      saved.AddTail(data);
      LoadReportData(report, *data);
      UnloadObject(report);
    }
  } catch (...) {
    CloseReportDatabase();
    SetReportFolder(live.GetString());
    throw;
  }
  CloseReportDatabase();
  SetReportFolder(live.GetString());

  LoginSwitch login(GetUserLogic());
  for (CQPosition pos = saved.GetHeadPosition(); pos != nullptr;) {
    CQReportData* data = saved.GetNext(pos);
    // A date that already has a report in the live store is not overwritten. The backup report is
    // named in the output and skipped, which also lets a second run pass over what the first one
    // restored.
    CQObject* held = FindUserReportByDate(uid, data->Date, 1);
    if (held != nullptr) {
      CQString line;
      line.Format(
          "%d/%d/%d Report#%u not restored: Report#%u holds the date\r\n",
          data->Date.year, data->Date.month, data->Date.day, data->RID,
          GetObjectID(held));
      WriteOutput(nullptr, line.GetString());
      continue;
    }
    // Needed for each report, because RestoreReport logs in as one recipient after another and
    // leaves the last one set.
    login.Become(uid);
    RestoreReport(*data);
  }
}

// Writes one backup report as a new report of the logged-in user, then adds its files, the
// recipients' comments and the read marks.
void CQReportLogic::RestoreReport(CQReportData& data) {
  const DWORD old_rid = data.RID;
  // The files are taken out of the data before WriteReport runs, because their contents have to be
  // copied under new names. RestoreFiles creates their records afterwards.
  CQPtrList<CQReportFileData> files;
  for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
    files.AddTail(data.Files.GetNext(pos));
  }
  data.Files.RemoveAll();
  // Everything gets new ids and a new change number in the live store.
  data.RID = 0;
  data.DID = 0;
  data.UpdateNo = 0;
  for (CQPosition pos = data.Works.GetHeadPosition(); pos != nullptr;) {
    CQReportWorkData* work = data.Works.GetNext(pos);
    work->WID = 0;
    for (CQPosition m = work->Members.GetHeadPosition(); m != nullptr;) {
      work->Members.GetNext(m)->MID = 0;
    }
  }
  WriteReport(data, CQDWordArray());
  // This marks the report as read for its author, who is still the logged-in user here. The id is
  // the new one: data.RID was set to 0 above and has to be filled by WriteReport.
  MarkRead(data.RID);
  CQObject* report = FindReportById(data.RID, 1);
  if (report == nullptr) ThrowError(kErrRecordMissing);
  RestoreFiles(report, old_rid, data.Date, files);
  for (CQPosition pos = data.Recipients.GetHeadPosition(); pos != nullptr;) {
    const CQReportRecipientData* item = data.Recipients.GetNext(pos);
    CQObject* recipient =
        FindRecipientInList(GetLinked(report, "Recipients", -1), item->UID);
    if (recipient == nullptr) ThrowError(kErrReportCommentRefused);
    if (!item->Comment.IsEmpty()) {
      SetStringProperty(recipient, "Comment", item->Comment.GetString());
    }
    // The stored time of the comment is carried over, so an old comment does not look like one
    // made at the time of the restore.
    if (!item->CDT.IsNull()) SetDateTimeProperty(recipient, "CDT", item->CDT);
    // MarkRead works for the logged-in user, so the login moves to the recipient first. Restored
    // reports thus do not turn up as unread for the people who receive them.
    GetUserLogic()->SetLoginUserID(item->UID);
    MarkRead(data.RID);
  }
  // The received and word indexes are brought up to date last, when the files and comments are
  // already in the record.
  CQReportReceivedIndex(*this).Enter(report);
  CQReportWordIndex(*this).Update(report);
}

// Creates a new file record for each file and queues a copy of its content. Contents are stored
// under the record's id as file name: file 15 restored as record 90 means copying "15" to "90" in
// the same folder.
void CQReportLogic::RestoreFiles(CQObject* report, DWORD old_rid,
                                 const CQDate& date,
                                 const CQPtrList<CQReportFileData>& files) {
  CQString folder;
  GetFileFolder(0, folder);
  CQString old_name, new_name, path;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const CQReportFileData* file = files.GetNext(pos);
    old_name.Format("%u", file->FID);
    path.Format("%s/%s/%s", GetSystem()->GetFileDirectory(), folder.GetString(),
                old_name.GetString());
    // Tested before the record is created, so a file whose content is gone leaves no record
    // behind. The output names it, and the remaining files go on.
    if (!IsFile(path.GetString())) {
      CQString line;
      line.Format("%d/%d/%d Report#%u file %s not restored: no content\r\n",
                  date.year, date.month, date.day, old_rid,
                  file->Name.GetString());
      WriteOutput(nullptr, line.GetString());
      continue;
    }
    CQObject* record = CreateObject(report, kReportFileObjectType);
    if (!ToDBList(Require(GetFiles(report, 1)))->AddTail(record)) {
      ThrowError(kErrDBAttach);
    }
    SetDWordProperty(record, "RID", GetObjectID(report));
    WriteFileFields(record, *file);
    // The record has to exist by now, because its id is the name of the copy.
    new_name.Format("%u", GetObjectID(record));
    GetSystem()->QueueCopyFile(folder.GetString(), old_name.GetString(),
                               folder.GetString(), new_name.GetString(),
                               kSaveNewRecord);
  }
}
