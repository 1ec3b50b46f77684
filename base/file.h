// CQFile: a file handle opened with the classic file-class flags.
//
// Open flags (the bits combine):
//   flags & 3     access: modeRead, modeWrite, modeReadWrite
//   flags & 0x70  sharing with other openers: shareExclusive (also 0x00),
//                 shareDenyWrite, shareDenyRead, shareDenyNone
//   modeCreate    the file is created; an existing one is emptied, unless
//                 modeNoTruncate is given too. Without modeCreate the file
//                 must exist.
//   typeText, typeBinary  only record how the caller treats the content.
//   modeCreateNew the file is made by this open and must not exist yet
//                 (not even as a symbolic link); it gets mode 0600,
//                 readable and writable by its owner only. It overrides
//                 modeCreate and modeNoTruncate.
//
// Sharing is a whole-file lock taken at open and held until Close: a
// read-only open with shareDenyWrite takes a shared lock (any number of such
// readers may hold the file together); every other open takes an exclusive
// lock. Locks conflict between processes and between two CQFile objects of
// one process alike. An open that meets a conflicting holder fails at once
// with cause 11 (sharing violation); a create that is refused this way never
// empties the file. Handles are never inherited by programs this process
// starts, whether or not modeNoInherit is given.
//
// Paths may use '/' or '\' as separators (a '\' that is the trail byte of a
// Shift_JIS character is part of the name).
//
// Every operation but Open raises a heap CQFileException* (see
// base/exception.h) with the cause and the path when the system refuses it;
// the catcher deletes it.
#ifndef TOVI_BASE_FILE_H_
#define TOVI_BASE_FILE_H_

#include "base/exception.h"
#include "base/qstring.h"
#include "base/types.h"

class CQFile {
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeCreateNew = 0x10000,
  };

  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CQFile();
  CQFile(const CQFile&) = delete;
  CQFile& operator=(const CQFile&) = delete;
  // Closes the file; a failure to close is not reported here.
  virtual ~CQFile();

  // Opens `path` with `flags`. Already open: does nothing and answers 1 (the
  // first file stays). Else 1 on success; 0 on failure, and then `error`,
  // when given, receives the cause and the path. Never throws.
  virtual int Open(const char* path, int flags,
                   CQFileException* error = nullptr);

  // Closes the handle when open and empties the path. The file counts as
  // closed afterwards even when the system reports a failure, which is
  // then raised.
  virtual void Close();

  virtual void SeekToBegin();
  // Moves to the end; answers the length.
  virtual UINT64 SeekToEnd();
  // Moves the file position by `offset` from `origin` (SeekPosition);
  // answers the new position.
  virtual UINT64 Seek(INT64 offset, int origin);

  // Reads up to `count` bytes; answers the number read, 0 at the end of the
  // file, and 0 at once for a null buffer or a count of 0.
  virtual DWORD Read(void* buffer, DWORD count);
  // Writes all `count` bytes (nothing for a null buffer or a count of 0).
  // When the file system stores fewer bytes, cause 13 (disk full) is raised.
  virtual void Write(const void* buffer, DWORD count);

  // Writes the file's data through to the device when open.
  virtual void Flush();

  // The length; the file position is kept.
  virtual UINT64 GetLength();
  // Sets the end of the file at `length`; the position ends there.
  virtual void SetLength(UINT64 length);
  virtual UINT64 GetPosition();

  // The part of the path after the last '/' and then after the last '\';
  // the whole path when there is no separator.
  virtual CQString GetFileName() const;
  // The path as given to Open (empty while closed).
  virtual CQString GetFilePath() const;

  // 1 while a handle is open.
  int IsOpen() const { return handle_ >= 0; }

 protected:
  // Raises the CQFileException for the errno value `error` and this path.
  [[noreturn]] void Raise(int error) const;
  // The open descriptor, or -1.
  int GetHandle() const { return handle_; }

 private:
  CQString path_;
  int handle_;
};

// `path` as the system takes it: every '\' that is a character of its own
// (not a Shift_JIS trail byte) becomes '/'. A null path gives "".
CQString ToSystemPath(const char* path);

#endif  // TOVI_BASE_FILE_H_
