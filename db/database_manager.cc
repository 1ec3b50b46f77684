/*
 * Keeps a list of database objects and turns a directory and name into an open one, reusing a
 * listed object before making a new one. Lookups remember the last hit, so code that takes entries
 * off the list must also clear that position. The calls that read records first get a database in
 * a fitting mode through Prepare, and the waiting for a busy one happens in OpenWithRetry. Create,
 * delete, optimise and restore work on a local object that never enters the list. CommitAll
 * gathers the changed databases and writes them as one group.
 */
#include "db/database_manager.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "base/file_system.h"
#include "db/database_check.h"
#include "platform/os_process.h"

CQDBManager::CQDBManager(CQDBObjectCreator* creator) : creator_(creator) {}

CQDBManager::~CQDBManager() {
  // The databases only use the creator while they load; none is loading now.
  delete creator_;
  creator_ = nullptr;
  CloseAll(1);
}

void CQDBManager::CommitAll() {
  std::vector<CQDBFile*> writing;
  for (CQPosition pos = databases_.GetHeadPosition(); pos != nullptr;) {
    CQDatabase* database = databases_.GetNext(pos);
    if (database->HasUpdates() && database->IsWritable()) {
      writing.push_back(database);
    }
  }
  // A run without changes leaves before termination is ignored, so it can still be stopped; from
  // the next line on the commit should not be cut off halfway.
  if (writing.empty()) return;
  OsIgnoreTerminationSignal();
  // This loop ends before any writing starts: if each database were serialised just before its own
  // write, a failure in the second would find the first already changed on disk.
  for (CQDBFile* database : writing) database->SerializeUpdates();
  CQDBFile::CommitTogether(writing.data(), writing.size());
}

void CQDBManager::CloseAll(int discard) {
  for (CQPosition pos = databases_.GetHeadPosition(); pos != nullptr;) {
    databases_.GetNext(pos)->Close(discard);
  }
  if (discard) {
    databases_.DeleteAll();
    // The remembered position pointed into the emptied list. Without discard the entries stay, and
    // so does the position.
    last_found_ = nullptr;
  }
}

CQPosition CQDBManager::FindEntry(const char* directory, const char* name) {
  // Most directories come with '/' already: no converted copy for them.
  if (directory != nullptr && strchr(directory, '\\') != nullptr) {
    // The converted path is a temporary that lives until this call returns, which is long enough
    // because the search keeps no pointer to it.
    return FindConverted(ToSystemPath(directory).GetString(), name);
  }
  return FindConverted(directory, name);
}

// Tries the remembered position first, then walks the list from its head and remembers a hit. A
// miss leaves the remembered position unchanged.
CQPosition CQDBManager::FindConverted(const char* directory, const char* name) {
  auto is = [&](CQPosition pos) {
    CQDatabase* database = databases_.GetAt(pos);
    const CQString& held = database->GetName();
    // Names are held lower-cased and mostly asked for so.
    return database->GetDirectory().Compare(directory) == 0 &&
           (held.Compare(name) == 0 || held.CompareNoCase(name) == 0);
  };
  // A page asks for one database many times in a row.
  if (last_found_ != nullptr && is(last_found_)) return last_found_;
  for (CQPosition pos = databases_.GetHeadPosition(); pos != nullptr;
       pos = pos->next) {
    if (is(pos)) return last_found_ = pos;
  }
  return nullptr;
}

CQDatabase* CQDBManager::FindDatabase(const char* directory, const char* name) {
  CQPosition pos = FindEntry(directory, name);
  return pos != nullptr ? databases_.GetAt(pos) : nullptr;
}

void CQDBManager::OpenWithRetry(CQDatabase* database, int mode,
                                DWORD unit_size) {
  database->SetUnitSize(unit_size);
  // An optimise that stopped in its swap is finished first.
  FinishInterruptedOptimize(database->GetDirectory().GetString(),
                            database->GetName().GetString());
  // Open gives 0 for a busy database, while its other failures leave the loop as raised errors.
  // With the default of 1000 attempts the pauses add up to 1000 * 10 ms, about 10 seconds, before
  // the busy error.
  for (int attempt = 0; attempt < busy_retries_; ++attempt) {
    if (database->Open(mode)) return;
    SleepMilliseconds(kDBOpenRetryMs);
  }
  CQString path;
  database->GetMainFilePath(path);
  ThrowError(kErrDBBusy, path.GetString());
}

CQDatabase* CQDBManager::OpenDatabase(const char* directory, const char* name,
                                      int mode, DWORD unit_size) {
  CQDatabase* database = FindDatabase(directory, name);
  if (database == nullptr) {
    database = new (std::nothrow) CQDatabase(directory, name, creator_);
    // Covers a failed allocation of either the object or its list entry; deleting null does
    // nothing. The object joins the list before it is opened, so if opening raises, it stays there
    // closed and the next request tries it again.
    if (database == nullptr || databases_.AddTail(database) == nullptr) {
      delete database;
      ThrowError(kErrNoMemory);
    }
  }
  if (!database->IsOpen()) OpenWithRetry(database, mode, unit_size);
  return database;
}

// An object open for writing also serves a read request, so only read to write needs a reopen. For
// example, mode 1 followed by mode 2 closes and opens again, while 2 followed by 1 changes
// nothing.
CQDatabase* CQDBManager::Prepare(const char* directory, const char* name,
                                 int mode, DWORD unit_size) {
  CQDatabase* database = FindDatabase(directory, name);
  if (database == nullptr) {
    return OpenDatabase(directory, name, mode, unit_size);
  }
  if (!database->IsOpen()) {
    OpenWithRetry(database, mode, unit_size);
  } else if (mode == kDBWrite && !database->IsWritable()) {
    // Close(0) leaves the object in the list, so pointers to the CQDatabase itself stay usable
    // across the reopen.
    database->Close(0);
    OpenWithRetry(database, kDBWrite, unit_size);
  }
  return database;
}

CQObject* CQDBManager::OpenRoot(const char* directory, const char* name,
                                int mode, DWORD unit_size) {
  return Prepare(directory, name, mode, unit_size)->GetRootObject();
}

CQObject* CQDBManager::GetObject(const char* directory, const char* name,
                                 DWORD id, int mode, DWORD unit_size) {
  return Prepare(directory, name, mode, unit_size)->GetObject(id);
}

DWORD CQDBManager::GetLastID(const char* directory, const char* name, int mode,
                             DWORD unit_size) {
  return Prepare(directory, name, mode, unit_size)->GetLastID();
}

int CQDBManager::CreateDatabase(const char* directory, const char* name,
                                DWORD unit_size, DWORD block_size,
                                DWORD index_unit_size, DWORD part_unit_size) {
  CQDatabase database(directory, name, creator_);
  database.SetUnitSize(unit_size);
  database.SetBlockSize(block_size);
  database.SetIndexUnitSize(index_unit_size);
  database.SetPartUnitSize(part_unit_size);
  return database.Create();
}

int CQDBManager::DeleteDatabase(const char* directory, const char* name) {
  // The result is ignored, since 0 only means that the database was not in the list.
  CloseDatabase(directory, name, 1);
  CQDatabase database(directory, name, creator_);
  return database.Delete();
}

int CQDBManager::CloseDatabase(const char* directory, const char* name,
                               int discard) {
  CQPosition pos = FindEntry(directory, name);
  if (pos == nullptr) return 0;
  CQDatabase* database = databases_.GetAt(pos);
  database->Close(discard);
  if (discard) {
    databases_.DeleteAt(pos);
    // FindEntry has just made this entry the remembered one, so leaving it set would make the next
    // lookup read a deleted entry.
    last_found_ = nullptr;
  }
  return 1;
}

int CQDBManager::OptimizeDatabase(const char* directory, const char* name,
                                  int flag) {
  CloseDatabase(directory, name, 1);
  CQDatabase database(directory, name, creator_);
  return database.Optimize(flag);
}

int CQDBManager::CheckDatabase(const char* directory, const char* name,
                               int which, DWORD* status) {
  CQDatabase* own = FindDatabase(directory, name);
  CQDatabase temporary(directory, name, creator_);
  CQDatabase* database = own != nullptr ? own : &temporary;
  // Counting from 1 means no pause after the last attempt: with 3 retries there are three checks
  // and two pauses. A status other than busy ends the loop at once.
  for (int attempt = 1;; ++attempt) {
    if (database->Check(which)) return 1;
    if (database->GetStatus() != kDBStatusBusy || attempt >= busy_retries_) {
      break;
    }
    SleepMilliseconds(kDBOpenRetryMs);
  }
  // Reached only on failure; after a successful check the caller's variable is left untouched.
  if (status != nullptr) *status = database->GetStatus();
  return 0;
}

void CQDBManager::RestoreDatabase(const char* directory, const char* name,
                                  int which) {
  CloseDatabase(directory, name, 1);
  CQDatabase database(directory, name, creator_);
  database.Restore(which);
}
