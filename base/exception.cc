/*
 * Raises the two kinds of error and turns system error numbers into file-exception causes. Coded
 * errors pass through the shared g_Error: ThrowError writes to it first and then throws a copy of
 * it. File failures bypass g_Error and travel as a heap object with a cause and a path. Two
 * mappings yield such causes, a table search for Windows codes and a switch for errno values, and
 * both answer kGeneric for a number they do not list.
 */
#include "base/exception.h"

#include <cerrno>

// See the header: constructed before, and destroyed after, every other
// global object of the system.
CQException g_Error __attribute__((init_priority(101)));

CQException::CQException() : code_(0) {}

CQException::CQException(int code, const char* message)
    : code_(code), message_(message) {}

CQException::CQException(const CQException& other)
    : code_(other.code_), message_(other.message_) {}

CQException& CQException::operator=(const CQException& other) {
  code_ = other.code_;
  message_ = other.message_;
  return *this;
}

CQException::~CQException() {}

void ThrowError(int code) {
  g_Error.SetCode(code);
  throw CQException(g_Error);
}

void ThrowError(int code, const char* detail) {
  // The message has to be stored before the call below, which copies g_Error into the exception
  // and does not return.
  if (detail != nullptr) g_Error.SetMessage(detail);
  ThrowError(code);
}

CQFileException::CQFileException(int cause, const char* path)
    : cause_(cause), path_(path) {}

CQFileException::~CQFileException() {}

void ThrowFileException(int cause, const char* path) {
  // A pointer is thrown, so a handler has to name the pointer type; catch (CQFileException&) does
  // not match it.
  throw new CQFileException(cause, path);
}

namespace {

struct CauseCodes {
  int cause;
  // Elements a row leaves out are zero-initialized and end its search, so a row can hold at most
  // 23 codes; the longest, kBadPath, has 20.
  int codes[24];  // zero-terminated
};

// Windows system error codes by file-exception cause.
const CauseCodes kWindowsCauses[] = {
    {CQFileException::kFileNotFound, {2, 6, 18, 107}},
    {CQFileException::kBadPath,
     {3,   15,  17,  34,  52,  53,  55,  67,  70,  85,
      111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
    {CQFileException::kTooManyOpenFiles, {4, 36, 68, 113}},
    {CQFileException::kAccessDenied,
     {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
    {CQFileException::kInvalidFile, {11, 26, 60, 66, 114, 182, 191, 193}},
    {CQFileException::kRemoveCurrentDir, {16, 145}},
    {CQFileException::kDirectoryFull, {62}},
    {CQFileException::kBadSeek, {24, 25, 27, 30, 131, 132}},
    {CQFileException::kHardIO,
     {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
    {CQFileException::kSharingViolation, {32}},
    {CQFileException::kLockViolation, {33, 108, 167}},
    {CQFileException::kDiskFull, {39, 112}},
    {CQFileException::kEndOfFile, {38}},
};

}  // namespace

int OsErrorToCause(int os_error) {
  // 0 is the end mark of the rows and cannot match in the loop, so without this test it would come
  // out as kGeneric.
  if (os_error == 0) return CQFileException::kNone;
  for (const CauseCodes& entry : kWindowsCauses) {
    for (const int* code = entry.codes; *code != 0; ++code) {
      if (*code == os_error) return entry.cause;
    }
  }
  return CQFileException::kGeneric;
}

int ErrnoToCause(int errno_value) {
  // A lock held elsewhere; EAGAIN and EWOULDBLOCK may be one value or two.
  if (errno_value == EWOULDBLOCK || errno_value == EAGAIN) {
    return CQFileException::kSharingViolation;
  }
  // The lock values are tested ahead of the switch because, where they are equal, two case labels
  // with one value would not compile.
  switch (errno_value) {
    case 0:
      return CQFileException::kNone;
    case ENOSPC:
    case EDQUOT:
      return CQFileException::kDiskFull;
    case ENOENT:
      return CQFileException::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CQFileException::kBadPath;
    case EMFILE:
    case ENFILE:
      return CQFileException::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // An exclusive create meets EEXIST when the name is already taken.
    case EEXIST:
      return CQFileException::kAccessDenied;
    case EIO:
      return CQFileException::kHardIO;
    case ESPIPE:
    case EINVAL:
      return CQFileException::kBadSeek;
    default:
      return CQFileException::kGeneric;
  }
}
