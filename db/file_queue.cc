#include "db/file_queue.h"

#include <new>

#include "base/exception.h"
#include "base/file.h"
#include "base/file_system.h"

namespace {

int IsEmptyText(const CQString& text) { return text.IsEmpty(); }

}  // namespace

CQFileItem::~CQFileItem() = default;

int CQFileItem::Execute() { return 1; }

CQSaveFileItem::CQSaveFileItem(const char* path, const void* data, DWORD size,
                               int no_overwrite)
    : path_(path), data_(data), size_(size), no_overwrite_(no_overwrite) {}

int CQSaveFileItem::Execute() {
  if (IsEmptyText(path_)) return 0;
  const char* path = path_.GetString();
  if (no_overwrite_ && IsFile(path)) return 0;
  if (data_ == nullptr && size_ > 0) return 0;
  if (!MakeDirectories(path, 1)) return 0;
  CQFile file;
  if (!file.Open(path, CQFile::typeBinary | CQFile::modeCreate |
                           CQFile::shareExclusive | CQFile::modeReadWrite)) {
    return 0;
  }
  if (data_ != nullptr) file.Write(data_, size_);
  file.Close();
  return 1;
}

CQDeleteFileItem::CQDeleteFileItem(const char* path) : path_(path) {}

int CQDeleteFileItem::Execute() {
  if (IsEmptyText(path_) || !IsFile(path_.GetString())) return 1;
  return RemoveFile(path_.GetString());
}

CQMoveFileItem::CQMoveFileItem(const char* source, const char* destination,
                               int no_overwrite)
    : source_(source), destination_(destination), no_overwrite_(no_overwrite) {}

int CQMoveFileItem::Execute() {
  if (IsEmptyText(source_) || !IsFile(source_.GetString())) return 0;
  if (IsEmptyText(destination_)) return 0;
  const char* destination = destination_.GetString();
  if (IsFile(destination)) {
    if (no_overwrite_) return 0;
    RemoveFile(destination);
  }
  if (!MakeDirectories(destination, 1)) return 0;
  return MoveFileTo(source_.GetString(), destination, 0);
}

CQCopyFileItem::CQCopyFileItem(const char* source, const char* destination,
                               int fail_if_exists)
    : source_(source),
      destination_(destination),
      fail_if_exists_(fail_if_exists) {}

int CQCopyFileItem::Execute() {
  if (IsEmptyText(source_) || IsEmptyText(destination_)) return 0;
  return CopyFileTo(source_.GetString(), destination_.GetString(),
                    fail_if_exists_);
}

CQFileManager::~CQFileManager() = default;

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
                                      DWORD size, int no_overwrite) {
  return Queue(new (std::nothrow)
                   CQSaveFileItem(path, data, size, no_overwrite));
}

CQPosition CQFileManager::AddDeleteFile(const char* path) {
  return Queue(new (std::nothrow) CQDeleteFileItem(path));
}

CQPosition CQFileManager::AddMoveFile(const char* source,
                                      const char* destination,
                                      int no_overwrite) {
  return Queue(new (std::nothrow)
                   CQMoveFileItem(source, destination, no_overwrite));
}

CQPosition CQFileManager::AddCopyFile(const char* source,
                                      const char* destination,
                                      int fail_if_exists) {
  return Queue(new (std::nothrow)
                   CQCopyFileItem(source, destination, fail_if_exists));
}

int CQFileManager::ExecuteAll() {
  int result = 1;
  while (!items_.IsEmpty()) {
    // The item leaves the queue before it runs, so that an item that raises
    // is not run a second time either.
    CQFileItem* item = items_.GetHead();
    items_.RemoveHead();
    int done;
    try {
      done = item->Execute();
    } catch (...) {
      delete item;
      throw;
    }
    delete item;
    if (!done) result = 0;
  }
  return result;
}

void CQFileManager::Clear() { items_.DeleteAll(); }
