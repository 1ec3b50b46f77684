// Thin POSIX layer under the file classes: opening with a whole-file lock,
// reading and writing without partial transfers, positioning, truncating,
// flushing, and the directory operations the file-system helpers need.
//
// Every call answers an errno value on failure (0 or a non-negative result on
// success) and never throws. Descriptors are always close-on-exec.
//
// Sharing between openers is done with flock(2): the lock belongs to the open
// file description, so two opens of one file conflict inside one process as
// well as across processes, and closing some other descriptor of the same
// file never drops it. A lock held by anyone else is reported as
// EWOULDBLOCK; the open never waits.
#ifndef TOVI_PLATFORM_OS_FILE_H_
#define TOVI_PLATFORM_OS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum OsFileAccess { kOsRead, kOsWrite, kOsReadWrite };

enum OsFileLock {
  kOsLockShared,     // others may take the shared lock too
  kOsLockExclusive,  // nobody else may hold any lock on the file
};

enum OsFileCreate {
  kOsOpenExisting,      // the file must exist
  kOsCreateOrTruncate,  // created when missing, emptied when present
  kOsOpenOrCreate,      // created when missing, content kept
  kOsCreateNew,         // created here and now (O_CREAT|O_EXCL) with mode
                        // 0600, readable and writable by the owner only;
                        // an existing path (even a symbolic link) answers
                        // EEXIST
};

// Opens `path` and takes the lock without waiting. A directory answers
// EACCES. On success stores the
// descriptor in *fd and answers 0. With kOsCreateOrTruncate the file is
// emptied only once the lock is held, so a refused open never damages a file
// that somebody else holds. A lock held elsewhere answers EWOULDBLOCK.
int OsOpenFile(const char* path, OsFileAccess access, OsFileLock lock,
               OsFileCreate create, int* fd);

// Makes the file at `path` readable and writable by its owner only (mode
// 0600): created empty when missing, emptied when present. 0 or errno.
int OsCreatePrivateFile(const char* path);

// Makes the file at `path` with mode 0600 when it is missing; an existing
// file keeps its content and mode. 0 or errno.
int OsCreatePrivateFileIfMissing(const char* path);

// Closes the descriptor (which drops its lock). 0 or errno.
int OsCloseFile(int fd);

// Reads up to `count` bytes, retrying interrupted and partial reads until
// `count` bytes or the end of the file; *done receives the bytes read.
int OsReadFile(int fd, void* buffer, size_t count, size_t* done);

// Writes all `count` bytes, retrying interrupted and partial writes. When the
// file system stores nothing more (a write of 0 bytes, or no room, quota or
// size limit) the answer is ENOSPC; *done receives the bytes stored.
int OsWriteFile(int fd, const void* buffer, size_t count, size_t* done);

// Moves the file position; origin 0 begin, 1 current, 2 end. The new position
// goes to *position.
int OsSeekFile(int fd, int64_t offset, int origin, int64_t* position);

// Sets the end of the file at `length`.
int OsTruncateFile(int fd, int64_t length);
// The file's length in bytes (fstat), without moving its position.
int OsFileLength(int fd, int64_t* length);

// Writes the file's data and metadata through to the device.
int OsSyncFile(int fd);

// Writes the file's data through to the device with the metadata needed to
// read it back (its length, its blocks) but not its times (fdatasync).
int OsSyncFileData(int fd);

// Reads up to `count` bytes at `offset` without moving the file position,
// retrying interrupted and partial reads until `count` bytes or the end of
// the file; *done receives the bytes read.
int OsReadFileAt(int fd, void* buffer, size_t count, int64_t offset,
                 size_t* done);

// Opens `path` read-only without a lock: a second descriptor through which
// a file that this process holds open and locked can be read at offsets
// and synced. 0 or errno.
int OsOpenForSync(const char* path, int* fd);

// Puts the entries of a directory (creations, renames) on the device.
int OsSyncDirectory(const char* path);

struct OsPathInfo {
  bool exists = false;
  bool is_directory = false;
  uint64_t size = 0;    // regular files only
  uint64_t device = 0;  // with inode: the same file under any name
  uint64_t inode = 0;
  int64_t modified = 0;  // last change of the content, seconds since 1970
};

// What is at `path`; with `follow_links` false a symbolic link is looked at
// itself (and is then neither a directory nor sized). A missing path
// answers 0 with exists false.
int OsPathInfoOf(const char* path, bool follow_links, OsPathInfo* info);

struct OsDirectoryEntry {
  std::string name;
  bool is_directory = false;
  uint64_t size = 0;  // regular files only
};

// Lists the entries of a directory in the order the system reports them,
// without "." and "..". Symbolic links are listed as files, never as
// directories.
int OsListDirectory(const char* path, std::vector<OsDirectoryEntry>* entries);

int OsMakeDirectory(const char* path);
int OsRemoveDirectory(const char* path);
int OsRemoveFile(const char* path);
// Renames within one file system; an existing file `to` is replaced.
int OsRenamePath(const char* from, const char* to);

// Bytes available to an unprivileged caller on the volume holding `path`
// (statvfs f_bavail); 0 when the figure cannot be had.
uint64_t OsFreeDiskBytes(const char* path);

void OsSleepMilliseconds(unsigned milliseconds);

#endif  // TOVI_PLATFORM_OS_FILE_H_
