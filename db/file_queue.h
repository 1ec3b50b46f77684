// CQFileManager: the queue of file operations that belong to database
// changes: a record and the file it names are stored together or not at
// all.
//
// During a run the code that changes records queues the file work that goes
// with them (writing an uploaded file, deleting, moving or copying a file).
// Each item has a part that runs before the databases commit (PrepareAll)
// and a part that runs after (ExecuteAll):
//   - a file written under a name where no file is (a save, the
//     destination of a move or copy) is written before the commit, through
//     a temporary name that is synced and then renamed into place, so that a
//     committed record never names a missing or partly written file; a run
//     that fails drops it again (Clear). A process killed before its commit
//     may leave such a file behind with no record naming it; the next
//     record under the same name writes over it, before its commit as well
//     (kSaveNewRecord);
//   - everything that changes or removes a file already there (a delete, the
//     source of a move, a destination that exists) waits for the commit,
//     so that a failed run leaves the files of the committed records
//     as they were.
// The system prepares the queue before it commits the databases
// (CQSystem::FlushAllDatabases) and runs it after: at the end of a
// successful request, and before a mail session opens. MarkCommitted tells
// the queue that the prepared items belong to committed records: Clear then
// leaves their files.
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

// What a save (or the destination of a move) does with a file already at
// its path.
enum CQSaveMode {
  // Replaced after the commit: a committed record may name it.
  kSaveReplace = 0,
  // Kept; the save fails.
  kSaveNoOverwrite = 1,
  // The path belongs to a record that this run makes (a new id), so no
  // committed record names a file there: it was left by a run that ended
  // before its commit, and is written over before the commit like a
  // missing file.
  kSaveNewRecord = 2,
};

// One queued file operation.
class CQFileItem {
 public:
  CQFileItem() = default;
  CQFileItem(const CQFileItem&) = delete;
  CQFileItem& operator=(const CQFileItem&) = delete;
  virtual ~CQFileItem();
  // The part before the commit: 1 done (or nothing to do), 0 failed. The
  // base does nothing: 1. File errors raise (CQFileException*).
  virtual int Prepare();
  // The part after the commit: 1 done, 0 failed. The base does nothing: 1.
  virtual int Execute();
  // Takes back what Prepare did (the commit did not happen).
  virtual void Undo() {}
};

// Writes bytes into a file. The bytes are not copied: they stay where the
// caller keeps them (an upload inside the request body, which lives for the
// whole run) until the queue runs.
class CQSaveFileItem : public CQFileItem {
 public:
  // `mode` is a CQSaveMode.
  CQSaveFileItem(const char* path, const void* data, DWORD size, int mode);
  // 0 for an empty path, for an existing file with kSaveNoOverwrite, or for
  // a size above 0 without data, or when the directories or the temporary
  // file cannot be made. Otherwise creates the missing parent directories
  // and writes the bytes into "<path>.new", synced; a path where no file is
  // (or any path with kSaveNewRecord) gets it renamed into place here
  // already, and the directory synced. A failing write raises the file
  // error (CQFileException*), the temporary file removed.
  int Prepare() override;
  // Renames "<path>.new" over an existing file (Prepare first when it has
  // not run); 0 when that fails.
  int Execute() override;
  // Removes the file or temporary file that Prepare wrote.
  void Undo() override;

 private:
  CQString path_;
  const void* data_;
  DWORD size_;
  int mode_;
  int written_ = 0;  // 1 in place, 2 under the temporary name
};

// Deletes a file (after the commit only).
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
  // `mode` is a CQSaveMode for the destination.
  CQMoveFileItem(const char* source, const char* destination, int mode);
  // 0 for an empty source or destination or when no regular file is at the
  // source; 0 for an existing destination with kSaveNoOverwrite. A
  // destination where no file is (or any with kSaveNewRecord) gets a synced
  // copy of the source here.
  int Prepare() override;
  // The source is removed when Prepare copied it, else renamed over the
  // destination (which is replaced). 1 when that succeeded.
  int Execute() override;
  // Removes the copy that Prepare made.
  void Undo() override;

 private:
  CQString source_;
  CQString destination_;
  int mode_;
  int copied_ = 0;
};

// Copies a file (CopyFileTo of base/file_system.h).
class CQCopyFileItem : public CQFileItem {
 public:
  // `mode` is a CQSaveMode for the destination.
  CQCopyFileItem(const char* source, const char* destination, int mode);
  // 0 for an empty source or destination; 0 for an existing destination
  // with kSaveNoOverwrite. A destination where no file is (or any with
  // kSaveNewRecord) gets a synced copy here (0 when the copy fails).
  int Prepare() override;
  // When Prepare did not copy: the result of CopyFileTo.
  int Execute() override;
  // Removes the copy that Prepare made.
  void Undo() override;

 private:
  CQString source_;
  CQString destination_;
  int mode_;
  int copied_ = 0;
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
  // `mode` is a CQSaveMode.
  virtual CQPosition AddSaveFile(const char* path, const void* data, DWORD size,
                                 int mode);
  virtual CQPosition AddDeleteFile(const char* path);
  virtual CQPosition AddMoveFile(const char* source, const char* destination,
                                 int mode);
  virtual CQPosition AddCopyFile(const char* source, const char* destination,
                                 int mode);

  // Runs the part before the commit of every item not prepared yet, in
  // queue order; stops at the first that fails (0) or raises. 1 when all
  // succeeded.
  virtual int PrepareAll();
  // The prepared items belong to committed records from now on.
  virtual void MarkCommitted();
  // Runs every queued item in queue order (its part before the commit
  // first, when that has not run); a failed item does not stop the
  // run. Every item that ran leaves the queue (whatever its result), also
  // when an item raises a file error: the items not yet run stay queued.
  // 1 when every item succeeded (an empty queue gives 1), else 0.
  virtual int ExecuteAll();

  // Empties the queue without running anything more; what was prepared
  // and not marked committed is taken back.
  virtual void Clear();

 private:
  CQPosition Queue(CQFileItem* item);

  CQPtrList<CQFileItem> items_;
  // The first `prepared_` items have run their part before the commit; the
  // first `committed_` of them belong to committed records.
  int prepared_ = 0;
  int committed_ = 0;
};

#endif  // TOVI_DB_FILE_QUEUE_H_
