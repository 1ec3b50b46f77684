/*
 * Wraps POSIX file calls, handing failures back as errno values and results through pointers. An
 * open runs in a fixed order: open, directory check, non-blocking lock, then truncation, and a
 * refusal after the open closes the descriptor first. Reads and writes loop over partial transfers
 * and keep *done current. Writes, truncation, syncs and renames first ask OsFaultOf, so an armed
 * test fault replaces the real call, except that a failing write still stores half its bytes.
 */
#include "platform/os_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "platform/os_fault.h"

namespace {

int OpenFlagsFor(OsFileAccess access, OsFileCreate create) {
  int flags = O_CLOEXEC;
  switch (access) {
    case kOsRead:
      flags |= O_RDONLY;
      break;
    case kOsWrite:
      flags |= O_WRONLY;
      break;
    case kOsReadWrite:
      flags |= O_RDWR;
      break;
  }
  // Never O_TRUNC: emptying waits until the lock is held.
  if (create != kOsOpenExisting) flags |= O_CREAT;
  if (create == kOsCreateNew) flags |= O_EXCL;
  return flags;
}

// A full disk, a spent quota and the file size limit become one case, so callers need to test for
// ENOSPC alone.
bool IsNoRoom(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// *done grows after each partial write, so on an error it still tells how much was stored. If 6 of
// 10 bytes go in first, the next write starts at at + 6 with 4 left.
int WriteAll(int fd, const void* buffer, size_t count, size_t* done) {
  const char* at = static_cast<const char*>(buffer);
  *done = 0;
  while (*done < count) {
    ssize_t n = write(fd, at + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IsNoRoom(errno) ? ENOSPC : errno;
    }
    // Without this return a write that stores nothing would repeat forever.
    if (n == 0) return ENOSPC;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int OsOpenFile(const char* path, OsFileAccess access, OsFileLock lock,
               OsFileCreate create, int* fd) {
  *fd = -1;
  int handle;
  do {
    handle = open(path, OpenFlagsFor(access, create),
                  create == kOsCreateNew ? 0600 : 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return errno;
  struct stat st;
  // A read-only open succeeds on a directory, so the type is checked on the descriptor itself.
  if (fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(handle);
    return EACCES;
  }
  int operation = (lock == kOsLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int rc;
  do {
    rc = flock(handle, operation);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    // errno is copied before close, which may overwrite it.
    int error = errno == EAGAIN ? EWOULDBLOCK : errno;
    close(handle);
    return error;
  }
  // ftruncate needs a descriptor open for writing, so kOsCreateOrTruncate combined with kOsRead
  // fails here.
  if (create == kOsCreateOrTruncate && ftruncate(handle, 0) < 0) {
    int error = errno;
    close(handle);
    return error;
  }
  *fd = handle;
  return 0;
}

int OsCloseFile(int fd) {
  // Linux releases the descriptor even when close reports EINTR, so it is
  // never retried.
  if (close(fd) < 0 && errno != EINTR) return errno;
  return 0;
}

int OsReadFile(int fd, void* buffer, size_t count, size_t* done) {
  char* at = static_cast<char*>(buffer);
  *done = 0;
  while (*done < count) {
    ssize_t n = read(fd, at + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of file is no error: the answer is 0 with *done below count, so callers must compare the
    // two.
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int OsWriteFile(int fd, const void* buffer, size_t count, size_t* done) {
  // A count of 5 stores 2 bytes. The result of WriteAll is dropped so that the planned errno is
  // the one reported.
  if (int fault = OsFaultOf(kOsIOWrite)) {
    // A torn write: the first half reaches the file.
    WriteAll(fd, buffer, count / 2, done);
    return fault;
  }
  return WriteAll(fd, buffer, count, done);
}

int OsSeekFile(int fd, int64_t offset, int origin, int64_t* position) {
  // An origin other than 1 or 2 counts from the beginning.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(fd, static_cast<off_t>(offset), whence);
  if (at < 0) return errno;
  *position = static_cast<int64_t>(at);
  return 0;
}

int OsTruncateFile(int fd, int64_t length) {
  if (int fault = OsFaultOf(kOsIOLength)) return fault;
  int rc;
  do {
    rc = ftruncate(fd, static_cast<off_t>(length));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return IsNoRoom(errno) ? ENOSPC : errno;
  return 0;
}

int OsSyncFile(int fd) {
  if (int fault = OsFaultOf(kOsIOSync)) return fault;
  if (fsync(fd) < 0) return errno;
  return 0;
}

int OsSyncFileData(int fd) {
  if (int fault = OsFaultOf(kOsIOSync)) return fault;
  if (fdatasync(fd) < 0) return errno;
  return 0;
}

int OsReadFileAt(int fd, void* buffer, size_t count, int64_t offset,
                 size_t* done) {
  char* at = static_cast<char*>(buffer);
  *done = 0;
  while (*done < count) {
    // The offset moves along with *done, since pread leaves the file position alone and a repeat
    // would otherwise fetch the same bytes.
    ssize_t n = pread(fd, at + *done, count - *done,
                      static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int OsFileLength(int fd, int64_t* length) {
  struct stat st;
  if (fstat(fd, &st) < 0) return errno;
  *length = static_cast<int64_t>(st.st_size);
  return 0;
}

int OsOpenForSync(const char* path, int* fd) {
  do {
    *fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

int OsSyncDirectory(const char* path) {
  if (int fault = OsFaultOf(kOsIOSync)) return fault;
  int fd;
  do {
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // The fsync result is taken before close can change errno.
  int rc = fsync(fd) < 0 ? errno : 0;
  close(fd);
  return rc;
}

int OsPathInfoOf(const char* path, bool follow_links, OsPathInfo* info) {
  *info = OsPathInfo();
  struct stat st;
  if ((follow_links ? stat(path, &st) : lstat(path, &st)) < 0) {
    // A dangling link therefore counts as missing when links are followed, but exists when they
    // are not.
    return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  }
  info->exists = true;
  info->is_directory = S_ISDIR(st.st_mode);
  if (S_ISREG(st.st_mode)) info->size = static_cast<uint64_t>(st.st_size);
  info->device = static_cast<uint64_t>(st.st_dev);
  info->inode = static_cast<uint64_t>(st.st_ino);
  info->modified = static_cast<int64_t>(st.st_mtime);
  return 0;
}

int OsListDirectory(const char* path, std::vector<OsDirectoryEntry>* entries) {
  entries->clear();
  DIR* dir = opendir(path);
  if (dir == nullptr) return errno;
  int error = 0;
  for (;;) {
    // readdir answers null both at the end and on failure, and only errno tells them apart. It is
    // cleared every round because a failed fstatat below may have left a value in it.
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Entries gathered before a failure stay in *entries.
      error = errno;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    OsDirectoryEntry item;
    item.name = name;
    struct stat st;
    // Entries that vanish while listing are left out. A symbolic link is
    // never a directory here, so tree walks do not leave the tree; a link
    // to a file counts with its target's size.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) < 0) {
      continue;
    }
    item.is_directory = S_ISDIR(st.st_mode);
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      // A dangling link, or one to a directory, is still listed but keeps size 0.
      if (fstatat(dirfd(dir), entry->d_name, &target, 0) == 0 &&
          S_ISREG(target.st_mode)) {
        item.size = static_cast<uint64_t>(target.st_size);
      }
    } else if (S_ISREG(st.st_mode)) {
      item.size = static_cast<uint64_t>(st.st_size);
    }
    entries->push_back(std::move(item));
  }
  closedir(dir);
  return error;
}

int OsMakeDirectory(const char* path) {
  return mkdir(path, 0777) < 0 ? errno : 0;
}

int OsRemoveDirectory(const char* path) { return rmdir(path) < 0 ? errno : 0; }

int OsRemoveFile(const char* path) { return unlink(path) < 0 ? errno : 0; }

int OsRenamePath(const char* from, const char* to) {
  if (int fault = OsFaultOf(kOsIORename)) return fault;
  return rename(from, to) < 0 ? errno : 0;
}

uint64_t OsFreeDiskBytes(const char* path) {
  if (uint64_t fake = OsFaultFreeBytes()) return fake;
  struct statvfs vfs;
  if (statvfs(path, &vfs) < 0) return 0;
  // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000 bytes.
  return static_cast<uint64_t>(vfs.f_bavail) *
         static_cast<uint64_t>(vfs.f_frsize);
}

void OsSleepMilliseconds(unsigned milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  // tv_nsec must stay below one billion, hence the split: 2500 ms becomes 2 s and 500000000 ns.
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted nanosleep stores the remaining time in left, so the loop sleeps only the rest.
  while (nanosleep(&left, &left) < 0 && errno == EINTR) {
  }
}

int OsCreatePrivateFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The mode given to open applies only to a newly created file; fchmod also tightens one that was
  // already there.
  int error = fchmod(fd, 0600) != 0 ? errno : 0;
  close(fd);
  return error;
}

int OsCreatePrivateFileIfMissing(const char* path) {
  // The file is opened for writing, so an existing one that the caller may not write answers an
  // errno.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}
