// Errors: CQException and the global error object g_Error, and the file
// exceptions CQFileException.
//
// Raising error N (what every part of the system does on failure; the codes
// are named in base/error_codes.h, which comes with this header):
//   1. when there is a detail text (a path, a server reply ...), assign it to
//      g_Error's message;
//   2. store N in g_Error's code;
//   3. throw a copy of g_Error (a CQException by value).
// ThrowError() does exactly this. The message is never cleared: a raise
// without detail leaves the message of an earlier raise in place, and the
// catcher shows that. Catchers read g_Error itself, which keeps the code and
// message of the last raise for the rest of the process.
//
// File failures are thrown as a heap CQFileException* (ThrowFileException);
// whoever catches one deletes it.
#ifndef TOVI_BASE_EXCEPTION_H_
#define TOVI_BASE_EXCEPTION_H_

#include "base/error_codes.h"
#include "base/qstring.h"

class CQException {
 public:
  // Code 0 and an empty message.
  CQException();
  CQException(int code, const char* message);
  CQException(const CQException& other);
  CQException& operator=(const CQException& other);
  virtual ~CQException();

  int GetCode() const { return code_; }
  void SetCode(int code) { code_ = code; }
  // The detail text (may be empty).
  const CQString& GetMessage() const { return message_; }
  void SetMessage(const char* message) { message_.Assign(message); }

 private:
  int code_;
  CQString message_;
};

// The process-wide error object (code 0, empty message at start).
//
// It is defined with GCC's init_priority(101), the earliest priority open to
// programs, so it is constructed before every global object of the system
// in any translation unit (those carry the default priority, which runs
// later) and, being constructed first, destroyed after all of them. Any
// constructor or destructor of another global may therefore raise an error.
extern CQException g_Error;

// Raises error `code` without detail (keeps g_Error's message).
[[noreturn]] void ThrowError(int code);
// Raises error `code` with `detail` as g_Error's message (a null detail
// keeps the message, as ThrowError(code)).
[[noreturn]] void ThrowError(int code, const char* detail);

// `object` itself, from an allocation that does not throw; kErrNoMemory (1)
// when the allocation gave none.
template <typename T>
T* CheckAllocated(T* object) {
  if (object == nullptr) ThrowError(kErrNoMemory);
  return object;
}

class CQFileException {
 public:
  // Causes, in the classic file-exception numbering.
  enum Cause {
    kNone = 0,
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,  // damaged or unusable file
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIO = 10,
    kSharingViolation = 11,  // another process holds the file
    kLockViolation = 12,
    kDiskFull = 13,  // also a short write
    kEndOfFile = 14,
  };

  CQFileException(int cause, const char* path);
  CQFileException(const CQFileException& other) = default;
  CQFileException& operator=(const CQFileException& other) = default;
  virtual ~CQFileException();

  int GetCause() const { return cause_; }
  // The file concerned, as given to the failing operation.
  const CQString& GetPath() const { return path_; }

 private:
  int cause_;
  CQString path_;
};

// Allocates a CQFileException(cause, path) and throws the pointer.
[[noreturn]] void ThrowFileException(int cause, const char* path);

// The cause for a Windows system error code (0 gives 0, unknown codes 1).
int OsErrorToCause(int os_error);

// The cause for a Linux errno value: EWOULDBLOCK/EAGAIN (a lock held by
// another process) 11, ENOSPC/EDQUOT 13, ENOENT 2, ENOTDIR/ENAMETOOLONG/
// ELOOP 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EEXIST 5, EIO 10,
// ESPIPE/EINVAL (from a seek) 9, 0 gives 0, anything else 1.
int ErrnoToCause(int errno_value);

#endif  // TOVI_BASE_EXCEPTION_H_
