// Check, restore and optimise of a whole database: the CQDatabase members
// declared for them in db/database.h, and the swap journal of optimise.
#include "db/database_check.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/byte_order.h"
#include "base/exception.h"
#include "base/file.h"
#include "base/file_system.h"
#include "base/string_list.h"
#include "db/database.h"
#include "platform/os_file.h"

namespace {

constexpr int kOpenCopySource =
    CQFile::typeBinary | CQFile::modeRead | CQFile::shareDenyWrite;
constexpr int kOpenNew = CQFile::typeBinary | CQFile::modeCreate |
                         CQFile::shareExclusive | CQFile::modeReadWrite;
constexpr DWORD kCopyChunk = 0x40000;

CQOptimizeStepHook g_step_hook = nullptr;
long g_step_count = 0;

void AfterSwapStep() {
  if (g_step_hook != nullptr) g_step_hook(++g_step_count);
}

CQString Join(const CQString& directory, const CQString& file) {
  CQString out;
  out.Format("%s/%s", directory.GetString(), file.GetString());
  return out;
}

// Renames atomically, replacing an existing `to`. 1 done.
int Rename(const CQString& from, const CQString& to) {
  return OsRenamePath(ToSystemPath(from.GetString()).GetString(),
                      ToSystemPath(to.GetString()).GetString()) == 0;
}

// Puts the entries of a directory (creations, renames) on the device. 1
// done.
int SyncDirectory(const CQString& path) {
  return OsSyncDirectory(ToSystemPath(path.GetString()).GetString()) == 0;
}

// Copies all of the open `in` over `destination` and puts the copy on the
// device. 0 when the destination cannot be created; read and write
// failures raise.
int CopyOpenFile(CQFile* in, const CQString& destination) {
  CQFile out;
  if (!out.Open(destination.GetString(), kOpenNew)) return 0;
  std::vector<BYTE> chunk(kCopyChunk);
  in->Seek(0, CQFile::begin);
  for (DWORD n; (n = in->Read(chunk.data(), kCopyChunk)) != 0;) {
    out.Write(chunk.data(), n);
  }
  out.Flush();
  out.Close();
  return 1;
}

// CopyOpenFile from the file at `source`; 0 when it cannot be opened.
int CopyFlushed(const CQString& source, const CQString& destination) {
  CQFile in;
  if (!in.Open(source.GetString(), kOpenCopySource)) return 0;
  int done = CopyOpenFile(&in, destination);
  in.Close();
  return done;
}

// Writes a small file and puts it on the device. 0 when it cannot be made.
int WriteFlushed(const CQString& path, const CQString& text) {
  CQFile file;
  if (!file.Open(path.GetString(), kOpenNew)) return 0;
  file.Write(text.GetString(), static_cast<DWORD>(text.GetLength()));
  file.Flush();
  file.Close();
  return 1;
}

void JournalName(const CQString& name, CQString& out) {
  out.Format("%s%s", name.GetString(), ".swp");
}

// The part number of a part file name NAME_N.ext (ext ".dbf" or ".dbb"),
// or 0 when `file` is not one.
DWORD PartNumberOf(const CQString& file, const CQString& name,
                   const char* ext) {
  int prefix = name.GetLength();
  int length = file.GetLength();
  const char* text = file.GetString();
  if (length < prefix + 6 || strncmp(text, name.GetString(), prefix) != 0 ||
      text[prefix] != '_' || strcmp(text + length - 4, ext) != 0) {
    return 0;
  }
  DWORD number = 0;
  for (int i = prefix + 1; i < length - 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    number = number * 10 + static_cast<DWORD>(text[i] - '0');
  }
  return number;
}

// Moves the files of database `name` from the duplicate directory into
// place: part files first, then the main mirror, the main file last. Every
// move is a rename of a file that is still in the duplicate directory, so a
// repeated run picks up where an interrupted one stopped. 1 done.
int MoveDuplicateIn(const CQString& directory, const CQString& dup,
                    const CQString& org, const CQString& name) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(dup.GetString(), files, directories);
  int done = 1;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const CQString& file = *files.GetNext(pos);
    if (PartNumberOf(file, name, ".dbf") != 0) {
      CQString place = Join(directory, file);
      if (IsFile(place.GetString())) {
        if (!Rename(place, Join(org, file))) {
          done = 0;
          continue;
        }
        AfterSwapStep();
      }
    } else if (PartNumberOf(file, name, ".dbb") == 0) {
      continue;
    }
    if (!Rename(Join(dup, file), Join(directory, file))) {
      done = 0;
      continue;
    }
    AfterSwapStep();
  }
  if (!done) return 0;
  // The main file goes last: until it is in place the old, flagged main
  // file keeps every opener out.
  static const char* const kMainFiles[] = {".dbb", ".dbf"};
  for (const char* ext : kMainFiles) {
    CQString file;
    file.Format("%s%s", name.GetString(), ext);
    CQString from = Join(dup, file);
    if (!IsFile(from.GetString())) continue;
    if (!Rename(from, Join(directory, file))) return 0;
    AfterSwapStep();
  }
  return 1;
}

// FinishInterruptedOptimize for a normalised directory and name.
int FinishSwap(const CQString& directory, const CQString& name) {
  CQString dup = Join(directory, "dup");
  CQString org = Join(directory, "org");
  CQString journal_name;
  JournalName(name, journal_name);
  CQString journal = Join(dup, journal_name);
  if (!IsFile(journal.GetString())) return 1;
  if (!IsDirectory(org.GetString()) && !MakeDirectories(org.GetString(), 0)) {
    return 0;
  }
  if (!MoveDuplicateIn(directory, dup, org, name)) return 0;
  // The journal goes only once the renames are on the device.
  if (!SyncDirectory(directory) || !SyncDirectory(org)) return 0;
  if (!RemoveFile(journal.GetString())) return 0;
  // Should the removal not reach the device, the swap is merely finished
  // again, which finds nothing left to move.
  if (!SyncDirectory(dup)) return 0;
  AfterSwapStep();
  return 1;
}

// Ends every interrupted swap of the directory (any database): emptying
// the duplicate directory would lose them.
int FinishAllSwaps(const CQString& directory, const CQString& dup) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(dup.GetString(), files, directories);
  int done = 1;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    const CQString& file = *files.GetNext(pos);
    int length = file.GetLength();
    if (length <= 4 || strcmp(file.GetString() + length - 4, ".swp") != 0) {
      continue;
    }
    if (!FinishSwap(directory, file.Left(length - 4))) done = 0;
  }
  return done;
}

// 1 when F^(D+1) equals the highest id: the next id needs a new root level
// (the rule of RegisterObject).
int IndexIsFull(CQDatabase& database) {
  UINT64 capacity = database.GetIndexUnitSize();
  for (DWORD d = database.GetIndexDepth(); d > 0; --d) {
    capacity *= database.GetIndexUnitSize();
  }
  return capacity == database.GetLastID();
}

// The main path of part `number` of `database`.
CQString PartMainPath(CQDatabase& database, DWORD number) {
  CQPartDB part(database.GetDirectory().GetString(),
                database.GetName().GetString(), number, &database);
  CQString path;
  part.GetMainFilePath(path);
  return path;
}

// The first id of part `number` (any id of the part names it).
DWORD FirstIDOfPart(CQDatabase& database, DWORD number) {
  return (number - 1) * database.GetPartUnitSize();
}

// The source's open part of `id`. A part file that is missing on disk is
// damage here, never a reason to create an empty one.
CQPartDB* SourcePart(CQDatabase& source, DWORD id) {
  DWORD number = source.GetPartNumber(id);
  CQPartDB* part = source.FindPart(number);
  if (part == nullptr || !part->IsOpen()) {
    CQString path = PartMainPath(source, number);
    if (!IsFile(path.GetString())) CQDBFile::Raise(kErrDBDamaged, path);
    part = source.GetPartForID(id);
    if (part == nullptr) CQDBFile::Raise(kErrDBCommit, path);
  }
  return part;
}

// The target's part of `id`, created in the duplicate directory with its
// commit flag raised until its header is written.
CQPartDB* TargetPart(CQDatabase& target, DWORD id) {
  CQPartDB* part = target.FindPart(target.GetPartNumber(id));
  if (part != nullptr && part->IsOpen()) return part;
  part = target.GetPartForID(id);
  if (part == nullptr) {
    CQDBFile::Raise(kErrDBCommit,
                    PartMainPath(target, target.GetPartNumber(id)));
  }
  part->SetCommitFlag(part->GetFile(0));
  return part;
}

// Copies the record of `id` (header, body and padding) from the source's
// part into the target's part; answers its new offset.
DWORD CopyRecord(CQDatabase& source, CQDatabase& target, DWORD id,
                 DWORD offset) {
  CQPartDB* from = SourcePart(source, id);
  CQPartDB* to = TargetPart(target, id);
  CQString path;
  from->GetMainFilePath(path);
  BYTE header[kDBRecordHeaderSize];
  CQDBFile::ReadAt(from->GetFile(0), offset, header, kDBRecordHeaderSize);
  DWORD size = GetU32(header + 4);
  if (GetU32(header) != 0 || size < kDBRecordHeaderSize ||
      offset + static_cast<UINT64>(size) > from->GetFileLength() ||
      GetU32(header + 8) != id) {
    CQDBFile::Raise(kErrDBDamaged, path);
  }
  std::vector<BYTE> record;
  try {
    record.resize(size);
  } catch (std::bad_alloc&) {
    ThrowError(kErrNoMemory);
  }
  CQDBFile::ReadAt(from->GetFile(0), offset, record.data(), size);
  DWORD new_offset = to->Allocate(size);
  CQDBFile::WriteAt(to->GetFile(0), new_offset, record.data(), size);
  return new_offset;
}

// Creates the target's main file (one unit, used end 64, a first index
// level, commit flag raised) and puts it in write mode. 0 when the file
// cannot be created.
int StartTarget(CQDatabase& target) {
  CQString path;
  target.GetMainFilePath(path);
  CQFile* file = target.GetFile(0);
  if (!file->Open(path.GetString(), kOpenNew)) return 0;
  target.SetOpenMode(kDBWrite);
  CQDBFile::SetLengthOf(file, target.GetUnitSize());
  target.SetFileLength(target.GetUnitSize());
  target.SetUsedEnd(kDBHeaderSize);
  target.AddIndexLevel();
  target.SetCommitFlag(file);
  return 1;
}

// Writes the index, the part headers and the main header of the target and
// lowers its flags, then closes it and gives every file of it an equal
// mirror on the device.
void FinishTarget(CQDatabase& target) {
  CQFile* file = target.GetFile(0);
  target.SetRootIndexOffset(target.WriteChangedIndex(file));
  std::vector<CQString> mains;
  std::vector<CQString> mirrors;
  CQPartDBList& parts = target.GetParts();
  for (CQPosition pos = parts.GetHeadPosition(); pos != nullptr;) {
    CQPartDB* part = parts.GetNext(pos);
    CQFile* part_file = part->GetFile(0);
    part->WriteHeader(part_file);
    CQDBFile::FlushFile(part_file);
    part->ClearCommitFlag(part_file);
    mains.emplace_back();
    mirrors.emplace_back();
    part->GetMainFilePath(mains.back());
    part->GetMirrorFilePath(mirrors.back());
  }
  target.WriteHeader(file);
  CQDBFile::FlushFile(file);
  target.ClearCommitFlag(file);
  mains.emplace_back();
  mirrors.emplace_back();
  target.GetMainFilePath(mains.back());
  target.GetMirrorFilePath(mirrors.back());
  target.Close(1);
  for (size_t i = 0; i < mains.size(); ++i) {
    if (!CopyFlushed(mains[i], mirrors[i])) {
      CQDBFile::Raise(kErrFileCopy, mains[i]);
    }
  }
}

// Builds the compacted copy of the open `source` in `dup`. 0 when the new
// main file cannot be created there.
int BuildDuplicate(CQDatabase& source, const CQString& dup) {
  CQDatabase target(dup.GetString(), source.GetName().GetString(),
                    source.GetCreator());
  target.SetUnitSize(source.GetUnitSize());
  target.SetBlockSize(source.GetBlockSize());
  target.SetIndexUnitSize(source.GetIndexUnitSize());
  target.SetPartUnitSize(source.GetPartUnitSize());
  if (!StartTarget(target)) return 0;
  DWORD last = source.GetLastID();
  for (DWORD id = 1; id <= last; ++id) {
    if (IndexIsFull(target)) target.AddIndexLevel();
    target.SetLastID(id);
    CQDBItem* entry = target.AttachObject(id, nullptr);
    entry->offset = kDBDeletedOffset;
    CQDBItem* from = source.FindEntry(id, 0, nullptr);
    if (from == nullptr || from->offset == 0 ||
        from->offset == kDBDeletedOffset) {
      continue;
    }
    entry->offset = CopyRecord(source, target, id, from->offset);
  }
  // Every part file the source has keeps a (possibly empty) successor, so
  // no part of the optimised database is missing.
  for (DWORD number = 1; number <= source.GetPartNumber(last); ++number) {
    if (IsFile(PartMainPath(source, number).GetString())) {
      TargetPart(target, FirstIDOfPart(target, number));
    }
  }
  FinishTarget(target);
  if (!SyncDirectory(dup)) CQDBFile::Raise(kErrDBCommit, dup);
  return 1;
}

// Steps 1 to 5 of the swap (see db/database_check.h) on the open source.
int SwapIn(CQDatabase& source, const CQString& dup, const CQString& org) {
  CQString main_name;
  source.GetMainFileName(main_name);
  // Through the open handle: the source is held exclusively.
  if (!CopyOpenFile(source.GetFile(0), Join(org, main_name))) return 0;
  CQString journal_name;
  JournalName(source.GetName(), journal_name);
  if (!WriteFlushed(Join(dup, journal_name), source.GetName())) return 0;
  // Until the journal is on the device nothing of the source changes; the
  // journal that stays behind a failure finishes the swap at the next open
  // (the copy in DIR/dup is complete), and one that a power loss takes
  // leaves the source as it was.
  if (!SyncDirectory(dup)) CQDBFile::Raise(kErrDBCommit, dup);
  AfterSwapStep();
  source.SetCommitFlag(source.GetFile(0));
  AfterSwapStep();
  if (!FinishSwap(source.GetDirectory(), source.GetName())) {
    CQDBFile::Raise(kErrDBCommit, source.GetDirectory());
  }
  return 1;
}

}  // namespace

int FinishInterruptedOptimize(const char* directory, const char* name) {
  CQString lower(name);
  lower.MakeLower();
  return FinishSwap(ToSystemPath(directory), lower);
}

void SetOptimizeStepHook(CQOptimizeStepHook hook) {
  g_step_hook = hook;
  g_step_count = 0;
}

// ---------------------------------------------------------------------------
// Check

namespace {

// 1 when the main file carries commit flag 1: a commit stopped while it
// wrote the main side, whose header (length, commit count) is then ahead of
// the mirror's. Flag 2 (main side complete, mirror being written) is not
// mid-commit: the mirror is then stale against the main file.
int MainIsMidCommit(const CQString& main_path) {
  CQFile main;
  if (!main.Open(main_path.GetString(), kOpenCopySource)) return 0;
  BYTE flag[4] = {};
  try {
    CQDBFile::ReadAt(&main, 0, flag, 4);
    main.Close();
  } catch (CQFileException* error) {
    delete error;
  }
  return GetU32(flag) == 1;
}

}  // namespace

int CQDatabase::Check(int which) {
  if (IsOpen()) Close(1);
  SetStatus(0);
  FinishSwap(directory_, name_);
  CQString main_path;
  GetMainFilePath(main_path);
  int result = 0;
  if (which == 1 && MainIsMidCommit(main_path)) {
    // The mirror holds the state before that commit; it is checked on its
    // own, not against the main file's header.
    try {
      CQString mirror_path;
      GetMirrorFilePath(mirror_path);
      if (OpenMirror(mirror_path.GetString(), kDBRead)) {
        open_mode_ = kDBRead;
        file_length_ = mirror_file_.GetLength();
        if (ParseHeader(&mirror_file_)) result = CheckAll(1);
      } else {
        SetStatus(kDBStatusBusy);
      }
    } catch (CQException&) {
      result = 0;
    } catch (CQFileException* error) {
      delete error;
      result = 0;
    }
  } else {
    result = CQDBFile::Check(which);
  }
  Close(1);
  return result;
}

int CQDatabase::CheckAll(int which) {
  if (!IsOpen()) {
    SetStatus(1);
    return 0;
  }
  try {
    CQFile* file = GetFile(which);
    for (DWORD id = 1; id <= last_id_; ++id) {
      CQDBNode* page = nullptr;
      CQDBItem* entry = LookupIndex(id, file, 0, &page);
      if (entry == nullptr || entry->offset == 0 ||
          entry->offset == kDBDeletedOffset) {
        continue;
      }
      DWORD number = GetPartNumber(id);
      CQPartDB* part = FindPart(number);
      if (part == nullptr) {
        part = new (std::nothrow)
            CQPartDB(directory_.GetString(), name_.GetString(), number, this);
        if (part == nullptr || parts_.AddTail(part) == nullptr) {
          delete part;
          SetStatus(2);
          return 0;
        }
        part->SetUnitSize(unit_size_);
        part->SetBlockSize(block_size_);
      }
      CQFile* part_file = part->GetFile(which);
      if (!part->IsOpen()) {
        CQString path;
        if (which == 0) {
          part->GetMainFilePath(path);
        } else {
          part->GetMirrorFilePath(path);
        }
        // A live record needs its part file: a missing one is damage.
        if (!IsFile(path.GetString())) {
          SetStatus(17);
          return 0;
        }
        int opened = which == 0 ? part->OpenFile(path.GetString(), kDBRead)
                                : part->OpenMirror(path.GetString(), kDBRead);
        if (!opened) {
          SetStatus(kDBStatusBusy);
          return 0;
        }
        part->SetFileLength(part_file->GetLength());
        part->SetOpenMode(open_mode_);
        BYTE header[kDBHeaderSize];
        ReadAt(part_file, 0, header, kDBHeaderSize);
        if (!part->ReadHeader(header)) {
          // The report shows the database's status: it takes the part's.
          SetStatus(part->GetStatus());
          return 0;
        }
      }
      UINT64 length = part->GetFileLength();
      DWORD offset = entry->offset;
      if (offset < kDBHeaderSize || offset > length) {
        SetStatus(7);
        return 0;
      }
      std::unique_ptr<CQObject> object(
          ReadRecord(part_file, offset, length, id));
      if (object == nullptr) return 0;
    }
  } catch (std::bad_alloc&) {
    SetStatus(2);
    return 0;
  } catch (CQException&) {
    SetStatus(3);
    return 0;
  } catch (CQFileException* error) {
    delete error;
    SetStatus(3);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Restore

void CQDatabase::Restore(int which) {
  if (IsOpen()) Close(1);
  FinishSwap(directory_, name_);
  CQDBFile::Restore(which);
  CQString path;
  GetMainFilePath(path);
  if (!Open(kDBWrite)) Raise(kErrDBOpen, path);
  try {
    DWORD last_part = GetPartNumber(last_id_);
    for (DWORD number = 1; number <= last_part; ++number) {
      CQPartDB part(directory_.GetString(), name_.GetString(), number, this);
      CQString main_path;
      CQString mirror_path;
      part.GetMainFilePath(main_path);
      part.GetMirrorFilePath(mirror_path);
      // A part that never got a file (all its ids deleted before their
      // first commit) has nothing to restore.
      if (!IsFile(main_path.GetString()) && !IsFile(mirror_path.GetString())) {
        continue;
      }
      part.Restore(which);
    }
    CQPartDB begun(directory_.GetString(), name_.GetString(), last_part + 1,
                   this);
    CQString begun_paths[2];
    begun.GetMainFilePath(begun_paths[0]);
    begun.GetMirrorFilePath(begun_paths[1]);
    for (const CQString& begun_path : begun_paths) {
      if (IsFile(begun_path.GetString()) &&
          !RemoveFile(begun_path.GetString())) {
        Raise(kErrFileRemove, begun_path);
      }
    }
  } catch (...) {
    Close(1);
    throw;
  }
  Close(1);
}

// ---------------------------------------------------------------------------
// Optimize

int CQDatabase::Optimize(int flag) {
  CQString dup;
  CQString org;
  GetDupDirectory(dup);
  GetOrgDirectory(org);
  if (IsOpen()) Close(1);
  if (!FinishAllSwaps(directory_, dup)) return 0;
  if (IsDirectory(dup.GetString()) ? !ClearDirectory(dup.GetString())
                                   : !MakeDirectories(dup.GetString(), 0)) {
    return 0;
  }
  if (!IsDirectory(org.GetString()) && !MakeDirectories(org.GetString(), 0)) {
    return 0;
  }
  if (!Open(kDBWrite)) return 0;
  int result = 0;
  try {
    result = BuildDuplicate(*this, dup) && SwapIn(*this, dup, org);
  } catch (CQFileException* error) {
    delete error;
    result = 0;
  } catch (...) {
    Close(1);
    throw;
  }
  Close(1);
  if (!result) return 0;
  if (!RemoveDirectoryTree(dup.GetString())) result = 0;
  if (flag && !RemoveDirectoryTree(org.GetString())) result = 0;
  return result;
}
