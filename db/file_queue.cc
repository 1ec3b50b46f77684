/*
 * Carries out file operations in two halves around a database commit, with a way to take the first
 * half back. New content is written to a temporary name, synced, renamed over its target, and then
 * the directory is synced; this order keeps a half-written file from appearing under the final
 * name. Each item remembers what its Prepare did, and its Execute and Undo act on that. The
 * manager holds the items in order and counts how many from the front are prepared and committed,
 * so items must be prepared and removed strictly from the front.
 */
#include "db/file_queue.h"

#include <cstring>
#include <new>

#include "base/exception.h"
#include "base/file.h"
#include "base/file_system.h"
#include "platform/os_file.h"

namespace {

int IsEmptyText(const CQString& text) { return text.IsEmpty(); }

constexpr int kOpenTemp = CQFile::typeBinary | CQFile::modeCreate |
                          CQFile::shareExclusive | CQFile::modeReadWrite;

// The temporary file sits beside its target, "a/b.txt.new" for "a/b.txt", so the rename stays
// within one directory. Prepare, Execute and Undo build the name afresh and must all get it from
// here.
CQString TempPathOf(const CQString& path) { return path + ".new"; }

// Used while another file error is being handled: an error from this Close is deleted here, so
// that the first one is what the caller receives.
void CloseQuietly(CQFile* file) {
  try {
    file->Close();
  } catch (CQFileException* error) {
    delete error;
  }
}

// Puts the directory entry of `path` (a rename into place) on the device.
// 1 done.
int SyncParentOf(const char* path) {
  CQString system_path = ToSystemPath(path);
  const char* text = system_path.GetString();
  const char* slash = strrchr(text, '/');
  // For "a/b.txt" the slash is at index 1 and Left(1) gives "a". A bare name has no slash, and
  // "/b.txt" would leave an empty directory text, so both answer 1 without a sync.
  if (slash == nullptr || slash == text) return 1;
  return OsSyncDirectory(
             system_path.Left(static_cast<int>(slash - text)).GetString()) == 0;
}

// Puts the file at `temp` on the device; a failure raises after removing it.
int SyncTemp(const CQString& temp) {
  CQFile file;
  // Opening with modeCreate would empty the copy that was just written, so that flag is taken out.
  if (!file.Open(temp.GetString(), kOpenTemp & ~CQFile::modeCreate)) {
    RemoveFile(temp.GetString());
    return 0;
  }
  try {
    file.Flush();
    file.Close();
  } catch (CQFileException*) {
    CloseQuietly(&file);
    RemoveFile(temp.GetString());
    throw;
  }
  return 1;
}

// Writes `size` bytes into the file `temp` (made or emptied) and puts it on
// the device. 0 when it cannot be made; a failing write raises after
// removing it.
int WriteTemp(const CQString& temp, const void* data, DWORD size) {
  CQFile file;
  if (!file.Open(temp.GetString(), kOpenTemp)) return 0;
  try {
    // Null data reaches this point from a save only with size 0, and then an empty file is made.
    if (data != nullptr) file.Write(data, size);
    file.Flush();
    file.Close();
  } catch (CQFileException*) {
    CloseQuietly(&file);
    RemoveFile(temp.GetString());
    throw;
  }
  return 1;
}

// A synced copy of `source` in the file `temp`. 0 when it cannot be made;
// failing reads and writes raise after removing it.
int CopyToTemp(const char* source, const CQString& temp) {
  try {
    if (!CopyFileTo(source, temp.GetString(), 0)) {
      RemoveFile(temp.GetString());
      return 0;
    }
  } catch (CQFileException*) {
    RemoveFile(temp.GetString());
    throw;
  }
  return SyncTemp(temp);
}

// Renames the finished `temp` over `path` and puts the rename on the
// device: 1, or 0 with the temporary file removed (also 0 when the rename
// is made but its directory cannot be synced: it may not last).
int PutInPlace(const CQString& temp, const char* path) {
  // The temporary file must be synced before this call; otherwise a crash could leave the final
  // name on a file whose bytes never reached the device.
  if (OsRenamePath(ToSystemPath(temp.GetString()).GetString(),
                   ToSystemPath(path).GetString()) != 0) {
    RemoveFile(temp.GetString());
    return 0;
  }
  return SyncParentOf(path);
}

// Writes the synced copy of `source` to the missing file `destination`.
int CopyIntoPlace(const char* source, const char* destination) {
  if (!MakeDirectories(destination, 1)) return 0;
  CQString temp = TempPathOf(destination);
  return CopyToTemp(source, temp) && PutInPlace(temp, destination);
}

}  // namespace

CQFileItem::~CQFileItem() = default;

int CQFileItem::Prepare() { return 1; }

int CQFileItem::Execute() { return 1; }

CQSaveFileItem::CQSaveFileItem(const char* path, const void* data, DWORD size,
                               int mode)
    : path_(path), data_(data), size_(size), mode_(mode) {}

int CQSaveFileItem::Prepare() {
  if (IsEmptyText(path_)) return 0;
  const char* path = path_.GetString();
  int exists = IsFile(path);
  // Tested before anything is written, so a refused save leaves no directories or temporary file
  // behind.
  if (mode_ == kSaveNoOverwrite && exists) return 0;
  if (data_ == nullptr && size_ > 0) return 0;
  if (!MakeDirectories(path, 1)) return 0;
  CQString temp = TempPathOf(path_);
  if (!WriteTemp(temp, data_, size_)) return 0;
  // With an existing file, kSaveReplace stops here with written_ 2 and the old file still in
  // place, while kSaveNewRecord goes on to the rename and ends with written_ 1.
  if (exists && mode_ != kSaveNewRecord) {
    written_ = 2;
    return 1;
  }
  if (!PutInPlace(temp, path)) return 0;
  written_ = 1;
  return 1;
}

int CQSaveFileItem::Execute() {
  // ExecuteAll has already prepared the item, so this matters only when Execute is called
  // directly. With written_ 1 the file is in place and nothing is left to do.
  if (written_ == 0 && !Prepare()) return 0;
  if (written_ == 2) return PutInPlace(TempPathOf(path_), path_.GetString());
  return 1;
}

void CQSaveFileItem::Undo() {
  // Removing the final file loses no committed content: written_ is 1 only if the path was free or
  // was given as kSaveNewRecord.
  if (written_ == 1) RemoveFile(path_.GetString());
  if (written_ == 2) RemoveFile(TempPathOf(path_).GetString());
  written_ = 0;
}

CQDeleteFileItem::CQDeleteFileItem(const char* path) : path_(path) {}

int CQDeleteFileItem::Execute() {
  // A missing file counts as success, so queueing the same delete twice does not make the run
  // fail.
  if (IsEmptyText(path_) || !IsFile(path_.GetString())) return 1;
  return RemoveFile(path_.GetString());
}

CQMoveFileItem::CQMoveFileItem(const char* source, const char* destination,
                               int mode)
    : source_(source), destination_(destination), mode_(mode) {}

int CQMoveFileItem::Prepare() {
  if (IsEmptyText(source_) || !IsFile(source_.GetString())) return 0;
  if (IsEmptyText(destination_)) return 0;
  const char* destination = destination_.GetString();
  // An existing destination is not touched yet: kSaveNoOverwrite fails here, and kSaveReplace
  // gives 1 with copied_ still 0, which leaves the whole move to Execute.
  if (IsFile(destination) && mode_ != kSaveNewRecord) {
    return mode_ == kSaveNoOverwrite ? 0 : 1;
  }
  if (!CopyIntoPlace(source_.GetString(), destination)) return 0;
  copied_ = 1;
  return 1;
}

int CQMoveFileItem::Execute() {
  // The destination already holds a synced copy, so removing the source completes the move.
  if (copied_) return RemoveFile(source_.GetString());
  // Tested again although Prepare did so, because items run earlier in the queue may have removed
  // the source or created the destination since.
  if (IsEmptyText(source_) || !IsFile(source_.GetString())) return 0;
  if (IsEmptyText(destination_)) return 0;
  const char* destination = destination_.GetString();
  if (IsFile(destination)) {
    if (mode_ == kSaveNoOverwrite) return 0;
    RemoveFile(destination);
  }
  if (!MakeDirectories(destination, 1)) return 0;
  return MoveFileTo(source_.GetString(), destination, 0);
}

void CQMoveFileItem::Undo() {
  if (copied_) RemoveFile(destination_.GetString());
  copied_ = 0;
}

CQCopyFileItem::CQCopyFileItem(const char* source, const char* destination,
                               int mode)
    : source_(source), destination_(destination), mode_(mode) {}

int CQCopyFileItem::Prepare() {
  if (IsEmptyText(source_) || IsEmptyText(destination_)) return 0;
  // In this case the source is not looked at here; the copy, and any failure of it, comes in
  // Execute.
  if (IsFile(destination_.GetString()) && mode_ != kSaveNewRecord) {
    return mode_ == kSaveNoOverwrite ? 0 : 1;
  }
  if (!IsFile(source_.GetString())) return 0;
  if (!CopyIntoPlace(source_.GetString(), destination_.GetString())) return 0;
  copied_ = 1;
  return 1;
}

int CQCopyFileItem::Execute() {
  if (copied_) return 1;
  if (IsEmptyText(source_) || IsEmptyText(destination_)) return 0;
  return CopyFileTo(source_.GetString(), destination_.GetString(),
                    mode_ == kSaveNoOverwrite);
}

void CQCopyFileItem::Undo() {
  if (copied_) RemoveFile(destination_.GetString());
  copied_ = 0;
}

// Files written by prepared items stay on disk here, since Undo is called only from Clear.
CQFileManager::~CQFileManager() = default;

// Takes ownership of the item. Null means that the caller's non-throwing allocation failed; if the
// list cannot take the item, it is deleted here because nobody else holds it.
CQPosition CQFileManager::Queue(CQFileItem* item) {
  if (item == nullptr) ThrowError(kErrNoMemory);
  CQPosition pos = items_.AddTail(item);
  if (pos == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
  return pos;
}

CQPosition CQFileManager::AddSaveFile(const char* path, const void* data,
                                      DWORD size, int mode) {
  return Queue(new (std::nothrow) CQSaveFileItem(path, data, size, mode));
}

CQPosition CQFileManager::AddDeleteFile(const char* path) {
  return Queue(new (std::nothrow) CQDeleteFileItem(path));
}

CQPosition CQFileManager::AddMoveFile(const char* source,
                                      const char* destination, int mode) {
  return Queue(new (std::nothrow) CQMoveFileItem(source, destination, mode));
}

CQPosition CQFileManager::AddCopyFile(const char* source,
                                      const char* destination, int mode) {
  return Queue(new (std::nothrow) CQCopyFileItem(source, destination, mode));
}

int CQFileManager::PrepareAll() {
  // Resumes behind the items already prepared: with prepared_ 2 it starts at index 2, the third
  // item. The count rises only after a success, so a failed item is not undone by Clear and is the
  // first one tried by a later call.
  for (CQPosition pos = items_.FindIndex(prepared_); pos != nullptr;) {
    if (!items_.GetNext(pos)->Prepare()) return 0;
    ++prepared_;
  }
  return 1;
}

// Items queued or prepared after this call are not covered until it is called again.
void CQFileManager::MarkCommitted() { committed_ = prepared_; }

int CQFileManager::ExecuteAll() {
  int result = 1;
  while (!items_.IsEmpty()) {
    // The item leaves the queue before it runs, so that an item that raises
    // is not run a second time either.
    CQFileItem* item = items_.GetHead();
    items_.RemoveHead();
    int prepared = prepared_ > 0;
    // Both counts measure from the front of the list, so they shrink with it: 3 items with counts
    // 2 and 2 become 2 items with 1 and 1. This happens before the item runs, so the counts still
    // fit the list if it raises.
    if (prepared) --prepared_;
    if (committed_ > 0) --committed_;
    int done;
    try {
      // An unprepared item runs both halves here, and a failed Prepare skips its Execute.
      done = (prepared || item->Prepare()) && item->Execute();
    } catch (...) {
      delete item;
      throw;
    }
    delete item;
    if (!done) result = 0;
  }
  return result;
}

void CQFileManager::Clear() {
  int index = 0;
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr; ++index) {
    CQFileItem* item = items_.GetNext(pos);
    // Only the items from committed_ up to, but not including, prepared_ are undone. With
    // committed_ 2 and prepared_ 3 of 5 items, that is index 2 alone: 0 and 1 belong to committed
    // records, and 3 and 4 have no finished Prepare to take back.
    if (index >= committed_ && index < prepared_) item->Undo();
  }
  items_.DeleteAll();
  prepared_ = 0;
  committed_ = 0;
}
