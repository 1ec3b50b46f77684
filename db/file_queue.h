// CQFileManager: the queue of file operations that belong to database
// changes and must not touch the disk before those changes are committed.
//
// During a run the code that changes records queues the file work that goes
// with them (writing an uploaded file, deleting, moving or copying a file).
// The system object runs the queue after the databases were committed: at
// the end of a successful request, and before a mail session opens. A run
// that fails drops the queue unrun.
//
// Each queued item is carried out at most once: ExecuteAll drops every item
// it ran, so running the queue again (before a mail session and then at the
// end of the request) never repeats a save, move, copy or delete that was
// already done. Items added after a run wait for the next one.
#ifndef TOVI_DB_FILE_QUEUE_H_
#define TOVI_DB_FILE_QUEUE_H_

#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"

// One queued file operation.
class CQFileItem {
 public:
  CQFileItem() = default;
  CQFileItem(const CQFileItem&) = delete;
  CQFileItem& operator=(const CQFileItem&) = delete;
  virtual ~CQFileItem();
  // Carries the operation out: 1 done, 0 failed. The base does nothing: 1.
  virtual int Execute();
};

// Writes bytes into a new file. The bytes are not copied: they stay where
// the caller keeps them (an upload inside the request body, which lives for
// the whole run) until the queue runs.
class CQSaveFileItem : public CQFileItem {
 public:
  CQSaveFileItem(const char* path, const void* data, DWORD size,
                 int no_overwrite);
  // 0 for an empty path, for an existing file with no-overwrite set, or for
  // a size above 0 without data. Otherwise creates the missing parent
  // directories and creates (or truncates) the file exclusively and writes
  // the bytes; 0 when the directories or the file cannot be made. A failing
  // write or close raises the file error (CQFileException*).
  int Execute() override;

 private:
  CQString path_;
  const void* data_;
  DWORD size_;
  int no_overwrite_;
};

// Deletes a file.
class CQDeleteFileItem : public CQFileItem {
 public:
  explicit CQDeleteFileItem(const char* path);
  // 1 for an empty path, when no regular file is there, or when the removal
  // succeeds; 0 when the removal fails.
  int Execute() override;

 private:
  CQString path_;
};

// Renames a file, creating the destination's missing directories.
class CQMoveFileItem : public CQFileItem {
 public:
  CQMoveFileItem(const char* source, const char* destination, int no_overwrite);
  // 0 for an empty source or destination or when no regular file is at the
  // source. A regular file at the destination fails the move with
  // no-overwrite set, else it is replaced. 1 when the rename succeeded.
  int Execute() override;

 private:
  CQString source_;
  CQString destination_;
  int no_overwrite_;
};

// Copies a file (CopyFileTo of base/file_system.h).
class CQCopyFileItem : public CQFileItem {
 public:
  CQCopyFileItem(const char* source, const char* destination,
                 int fail_if_exists);
  // 0 for an empty source or destination; else the result of CopyFileTo.
  int Execute() override;

 private:
  CQString source_;
  CQString destination_;
  int fail_if_exists_;
};

class CQFileManager {
 public:
  CQFileManager() = default;
  CQFileManager(const CQFileManager&) = delete;
  CQFileManager& operator=(const CQFileManager&) = delete;
  // Deletes the items still queued without running them.
  virtual ~CQFileManager();

  // Each Add appends one item and returns its queue position; allocation
  // failure raises kErrNoMemory (1). Nothing touches the disk until ExecuteAll.
  //
  // AddSaveFile keeps `data` (size bytes) by pointer: the bytes must stay
  // valid until the queue has run. The caller passes the bytes of an
  // uploaded file of the request (its data pointer and size).
  virtual CQPosition AddSaveFile(const char* path, const void* data, DWORD size,
                                 int no_overwrite);
  virtual CQPosition AddDeleteFile(const char* path);
  virtual CQPosition AddMoveFile(const char* source, const char* destination,
                                 int no_overwrite);
  virtual CQPosition AddCopyFile(const char* source, const char* destination,
                                 int fail_if_exists);

  // Runs every queued item in queue order; a failed item does not stop the
  // run. Every item that ran leaves the queue (whatever its result), also
  // when an item raises a file error: the items not yet run stay queued.
  // 1 when every item succeeded (an empty queue gives 1), else 0.
  virtual int ExecuteAll();

  // Empties the queue without running anything.
  virtual void Clear();

 private:
  CQPosition Queue(CQFileItem* item);

  CQPtrList<CQFileItem> items_;
};

#endif  // TOVI_DB_FILE_QUEUE_H_
