/*
 * Wraps one system file descriptor, translating the open flags into access, lock and creation
 * choices for the platform layer. Open sets the descriptor and path together, and Close resets
 * both. The operations in between pass the descriptor down and turn a nonzero result into a thrown
 * exception through Raise, which needs the stored path. Positioning methods and SetLength go
 * through the virtual Seek, so an override of Seek affects them too.
 */
#include "base/file.h"

#include <errno.h>

#include <cstring>

#include "base/sjis.h"
#include "platform/os_file.h"

namespace {

OsFileAccess AccessOf(int flags) {
  switch (flags & 3) {
    case CQFile::modeWrite:
      return kOsWrite;
    case CQFile::modeReadWrite:
      return kOsReadWrite;
    // Both modeRead (0) and the undefined value 3 end up here.
    default:
      return kOsRead;
  }
}

// Readers that deny writing share the file; everybody else holds it alone.
OsFileLock LockOf(int flags) {
  // 0x20 is a reader denying writers and gets the shared lock; 0x21 (a writer) and 0x40
  // (shareDenyNone) both get the exclusive one.
  bool reader = (flags & 3) == CQFile::modeRead;
  bool deny_write = (flags & 0x70) == CQFile::shareDenyWrite;
  return reader && deny_write ? kOsLockShared : kOsLockExclusive;
}

OsFileCreate CreateOf(int flags) {
  // Tested first so that it wins over the other creation flags. Below, 0x1000 empties an existing
  // file, 0x3000 keeps its content, and 0x2000 alone still requires the file to exist.
  if (flags & CQFile::modeCreateNew) return kOsCreateNew;
  if (!(flags & CQFile::modeCreate)) return kOsOpenExisting;
  return flags & CQFile::modeNoTruncate ? kOsOpenOrCreate : kOsCreateOrTruncate;
}

}  // namespace

CQString ToSystemPath(const char* path) {
  CQString result(path);
  // Most paths have no '\' at all; Replace keeps to character boundaries.
  if (strchr(result.GetString(), '\\') != nullptr) result.Replace("\\", "/");
  return result;
}

CQFile::CQFile() : handle_(-1) {}

CQFile::~CQFile() {
  // The result is dropped, so a caller that must learn of a failed close has to call Close itself
  // beforehand.
  if (handle_ >= 0) OsCloseFile(handle_);
}

int CQFile::Open(const char* path, int flags, CQFileException* error) {
  if (handle_ >= 0) return 1;
  int fd = -1;
  // A null or empty path is answered as ENOENT, giving cause 2, without asking the system.
  int rc = path == nullptr || *path == '\0'
               ? ENOENT
               : OsOpenFile(ToSystemPath(path).GetString(), AccessOf(flags),
                            LockOf(flags), CreateOf(flags), &fd);
  if (rc != 0) {
    if (error != nullptr) *error = CQFileException(ErrnoToCause(rc), path);
    return 0;
  }
  // The members change only after success, so a failed open leaves the object closed and ready for
  // another try.
  handle_ = fd;
  path_.Assign(path);
  return 1;
}

void CQFile::Close() {
  int rc = 0;
  if (handle_ >= 0) {
    rc = OsCloseFile(handle_);
    // Reset before anything is raised, so that neither a second Close nor the destructor closes a
    // descriptor number the system may have reused.
    handle_ = -1;
  }
  // The exception below still needs the path, so it is saved before the member is emptied.
  CQString path = path_;
  path_.Empty();
  if (rc != 0) ThrowFileException(ErrnoToCause(rc), path.GetString());
}

void CQFile::SeekToBegin() { Seek(0, begin); }

UINT64 CQFile::SeekToEnd() { return Seek(0, end); }

UINT64 CQFile::Seek(INT64 offset, int origin) {
  int64_t position = 0;
  int rc = OsSeekFile(handle_, offset, origin, &position);
  if (rc != 0) Raise(rc);
  return static_cast<UINT64>(position);
}

DWORD CQFile::Read(void* buffer, DWORD count) {
  if (buffer == nullptr || count == 0) return 0;
  size_t done = 0;
  int rc = OsReadFile(handle_, buffer, count, &done);
  if (rc != 0) Raise(rc);
  return static_cast<DWORD>(done);
}

void CQFile::Write(const void* buffer, DWORD count) {
  if (buffer == nullptr || count == 0) return;
  size_t done = 0;
  // Success is judged by rc alone and done is not compared with count, so OsWriteFile has to
  // report a short write as an error.
  int rc = OsWriteFile(handle_, buffer, count, &done);
  if (rc != 0) Raise(rc);
}

void CQFile::Flush() {
  if (handle_ < 0) return;
  int rc = OsSyncFile(handle_);
  if (rc != 0) Raise(rc);
}

UINT64 CQFile::GetLength() {
  int64_t length = 0;
  int rc = OsFileLength(handle_, &length);
  if (rc != 0) Raise(rc);
  return static_cast<UINT64>(length);
}

void CQFile::SetLength(UINT64 length) {
  // A refused seek raises here, before the size of the file is touched.
  Seek(static_cast<INT64>(length), begin);
  int rc = OsTruncateFile(handle_, static_cast<int64_t>(length));
  if (rc != 0) Raise(rc);
}

UINT64 CQFile::GetPosition() { return Seek(0, current); }

CQString CQFile::GetFileName() const {
  const char* name = path_.GetString();
  const char* slash = FindLastCharSjis('/', name);
  // The second search covers only what follows the last '/': "a/b\c" is cut to "b\c" and then to
  // "c", while "a\b/c" gives "c" at once.
  if (slash != nullptr) name = slash + 1;
  const char* backslash = FindLastCharSjis('\\', name);
  if (backslash != nullptr) name = backslash + 1;
  return CQString(name);
}

CQString CQFile::GetFilePath() const { return path_; }

void CQFile::Raise(int error) const {
  ThrowFileException(ErrnoToCause(error), path_.GetString());
}
