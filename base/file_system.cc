/*
 * Queries paths and creates, lists, copies, moves and deletes files and directories, mostly
 * answering 0 on failure. Loops over raw paths step by Shift_JIS character, so a trail byte is not
 * mistaken for a separator. Deleting and measuring trees are mutual recursions: each level lists
 * its directory, deals with the files, and hands the subdirectory names to a helper that calls
 * back for each one. Copying works through two CQFile objects, whose operations can raise
 * CQFileException*; MoveFileTo falls back on that copy when a rename cannot cross file systems.
 */
#include "base/file_system.h"

#include <errno.h>

#include <new>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "base/sjis.h"
#include "platform/os_file.h"

namespace {

const DWORD kCopyBufferSize = 65536;

// A null or empty path yields a fresh OsPathInfo. Callers test exists first and so rely on the
// default record meaning that nothing is there.
OsPathInfo InfoOf(const char* path, bool follow_links) {
  OsPathInfo info;
  if (path != nullptr && *path != '\0') {
    OsPathInfoOf(ToSystemPath(path).GetString(), follow_links, &info);
  }
  return info;
}

CQString Join(const char* directory, const char* name) {
  CQString path;
  path.Format("%s/%s", directory, name);
  return path;
}

int IsSeparator(char c) { return c == '/' || c == '\\'; }

// The last '/' or '\' of `text` that is a character of its own, or null.
const char* FindLastSeparator(const char* text) {
  const char* slash = FindLastCharSjis('/', text);
  const char* backslash = FindLastCharSjis('\\', text);
  if (slash == nullptr) return backslash;
  if (backslash == nullptr) return slash;
  // Both pointers lie in the same string, so the larger one is the later separator: in "a/b\c" it
  // is the '\'.
  return slash > backslash ? slash : backslash;
}

// Copies an open source into an open destination through one buffer.
int CopyContent(CQFile& source, CQFile& destination) {
  UINT64 length = source.GetLength();
  // The buffer is no larger than the file needs: 100 bytes for a length of 100, but 65536 for a
  // length of 200000, which then takes several rounds.
  DWORD size =
      length < kCopyBufferSize ? static_cast<DWORD>(length) : kCopyBufferSize;
  // Read answers 0 at once for a count of 0, so a source that reports no length but still has
  // content would be copied as empty without this.
  if (size == 0) size = 1;
  std::vector<char> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes a plain failure; errors from Read and Write still leave as
    // exceptions.
    return 0;
  }
  for (;;) {
    DWORD count = source.Read(buffer.data(), size);
    if (count == 0) break;
    destination.Write(buffer.data(), count);
  }
  return 1;
}

}  // namespace

int IsFile(const char* path) {
  OsPathInfo info = InfoOf(path, true);
  return info.exists && !info.is_directory;
}

int IsDirectory(const char* path) {
  OsPathInfo info = InfoOf(path, true);
  return info.exists && info.is_directory;
}

DWORD GetFileLength(const char* path) {
  OsPathInfo info = InfoOf(path, true);
  // 0 stands for a missing path, a directory and an empty file alike, so callers cannot tell them
  // apart by it.
  if (!info.exists || info.is_directory) return 0;
  // A length beyond 32 bits is capped instead of wrapping: 5368709120 gives 0xFFFFFFFF, not
  // 1073741824.
  return info.size > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                   : static_cast<DWORD>(info.size);
}

int GetFileModifiedTime(const char* path, INT64* seconds) {
  OsPathInfo info = InfoOf(path, true);
  // On failure *seconds is left untouched.
  if (!info.exists || info.is_directory) return 0;
  *seconds = static_cast<INT64>(info.modified);
  return 1;
}

int MakeDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  if (OsMakeDirectory(ToSystemPath(path).GetString()) == 0) return 1;
  // Creation also fails when the directory already exists, which counts as success. Checking
  // afterwards covers a directory that another process made in the meantime.
  return IsDirectory(path);
}

// Creates each directory level from left to right. For "a/b/c.txt" with parents_only, "a" is
// assumed to exist, "a/b" is made when missing, and "c.txt" is left alone; without parents_only
// the last part becomes a directory too. A path with no separator gives 0. Levels already made
// stay when a later one fails.
int MakeDirectories(const char* path, int parents_only) {
  if (path == nullptr) return 0;
  const char* at = path;
  while (*at != '\0' && !IsSeparator(*at)) {
    // A two-byte character is stepped over whole, since its trail byte may equal '\'. A lead byte
    // right before the terminator advances by one only, so the loop does not run past the end.
    at += IsSjisLeadByte(static_cast<BYTE>(*at)) && at[1] != '\0' ? 2 : 1;
  }
  if (*at == '\0') return 0;
  // `at` is the first separator; the part before it is taken to exist.
  for (++at; *at != '\0'; ++at) {
    if (IsSjisLeadByte(static_cast<BYTE>(*at))) {
      // The path ends in the middle of a character; stepping over the missing trail byte would
      // pass the terminator.
      if (at[1] == '\0') return 0;
      ++at;
      continue;
    }
    if (!IsSeparator(*at)) continue;
    CQString prefix(path, static_cast<int>(at - path));
    if (!IsDirectory(prefix.GetString()) &&
        OsMakeDirectory(ToSystemPath(prefix.GetString()).GetString()) != 0) {
      return 0;
    }
  }
  return parents_only ? 1 : MakeDirectory(path);
}

int RemoveFile(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  // Links are not followed here, so a symbolic link is judged as itself and not by its target.
  OsPathInfo info = InfoOf(path, false);
  // The goal is that the file is gone, so a missing one counts as success.
  if (!info.exists) return 1;
  if (info.is_directory) return 0;
  return OsRemoveFile(ToSystemPath(path).GetString()) == 0;
}

int ClearDirectory(const char* path) {
  CQStringList files;
  CQStringList directories;
  if (!IsDirectory(path)) return 0;
  ListDirectory(path, files, directories);
  int ok = 1;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    if (!RemoveFile(Join(path, files.GetNext(pos)->GetString()).GetString())) {
      // One failure does not stop the loop: as much as possible is deleted, and the answer is 0 if
      // anything remained.
      ok = 0;
    }
  }
  if (!RemoveSubdirectories(directories, path)) ok = 0;
  return ok;
}

int RemoveSubdirectories(const CQStringList& names, const char* directory) {
  int ok = 1;
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr;) {
    CQString path = Join(directory, names.GetNext(pos)->GetString());
    if (!RemoveDirectoryTree(path.GetString())) ok = 0;
  }
  return ok;
}

int RemoveDirectoryTree(const char* path) {
  // The system removes only empty directories, so the content has to go first, and a partly
  // cleared directory is kept.
  if (!ClearDirectory(path)) return 0;
  return OsRemoveDirectory(ToSystemPath(path).GetString()) == 0;
}

UINT64 ListDirectory(const char* directory, CQStringList& files,
                     CQStringList& directories) {
  // Emptied before the check, so the caller never sees old names after a failure. The names added
  // are bare, and users such as ClearDirectory join them to the directory again.
  files.DeleteAll();
  directories.DeleteAll();
  if (!IsDirectory(directory)) return 0;
  std::vector<OsDirectoryEntry> entries;
  OsListDirectory(ToSystemPath(directory).GetString(), &entries);
  UINT64 total = 0;
  for (const OsDirectoryEntry& entry : entries) {
    if (entry.is_directory) {
      directories.AddTail(entry.name.c_str());
    } else {
      files.AddTail(entry.name.c_str());
      total += entry.size;
    }
  }
  return total;
}

UINT64 GetDirectorySize(const char* path) {
  CQStringList files;
  CQStringList directories;
  UINT64 total = ListDirectory(path, files, directories);
  // Files directly inside plus everything below: 100 bytes here and 50 in a subdirectory give 150.
  return total + SumSubdirectorySizes(directories, path);
}

UINT64 SumSubdirectorySizes(const CQStringList& names, const char* directory) {
  UINT64 total = 0;
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr;) {
    total += GetDirectorySize(
        Join(directory, names.GetNext(pos)->GetString()).GetString());
  }
  return total;
}

int CopyFileTo(const char* source, const char* destination,
               int fail_if_exists) {
  if (fail_if_exists && IsFile(destination)) return 0;
  CQFile in;
  // Opened before any directory is made, so a missing source leaves nothing behind. These flags
  // take an exclusive lock, so copying a file onto itself fails at the second open without
  // emptying it.
  if (!in.Open(source, CQFile::modeRead | CQFile::typeBinary)) return 0;
  if (!MakeDirectories(destination, 1)) return 0;
  CQFile out;
  if (!out.Open(destination, CQFile::modeCreate | CQFile::modeReadWrite |
                                 CQFile::typeBinary)) {
    return 0;
  }
  if (!CopyContent(in, out)) return 0;
  // Closed explicitly because Close raises a failure that the destructor would drop.
  out.Close();
  in.Close();
  return 1;
}

int MoveFileTo(const char* source, const char* destination,
               int fail_if_exists) {
  OsPathInfo from = InfoOf(source, false);
  if (!from.exists) return 0;
  OsPathInfo to = InfoOf(destination, false);
  // Removing a destination that is the source itself would lose it.
  if (to.exists && to.device == from.device && to.inode == from.inode) {
    return 1;
  }
  if (to.exists) {
    if (fail_if_exists) return 0;
    int removed = to.is_directory ? RemoveDirectoryTree(destination)
                                  : RemoveFile(destination);
    if (!removed) return 0;
  }
  int rc = OsRenamePath(ToSystemPath(source).GetString(),
                        ToSystemPath(destination).GetString());
  if (rc == 0) return 1;
  // EXDEV means the two paths are on different file systems, where a rename is impossible. Only
  // then is a copy tried, and not for directories.
  if (rc != EXDEV || from.is_directory) return 0;
  int copied = 0;
  try {
    copied = CopyFileTo(source, destination, 0);
  } catch (CQFileException* e) {
    // The copy was interrupted, so copied is still 0 and the cleanup below runs.
    delete e;
  }
  if (!copied) {
    // Clears away a partial copy. The source is still whole, since it is removed only after a
    // complete copy.
    RemoveFile(destination);
    return 0;
  }
  return RemoveFile(source);
}

UINT64 GetDiskFreeBytes(const char* directory) {
  if (!IsDirectory(directory)) return 0;
  return OsFreeDiskBytes(ToSystemPath(directory).GetString());
}

int GetWindowsFolder(CQString& out) {
  out.Empty();
  return 0;
}

int SleepMilliseconds(DWORD milliseconds) {
  OsSleepMilliseconds(milliseconds);
  return 1;
}

// Splits at the last separator, and the name keeps its extension: "dir/a.b.txt" gives "dir",
// "a.b.txt" and "txt". A path ending in '.', ':' or a separator goes entirely into the directory.
void SplitPath(const char* path, CQString& directory, CQString& name,
               CQString& extension) {
  directory.Empty();
  name.Empty();
  extension.Empty();
  if (path == nullptr || *path == '\0') return;
  const char* last_dot = nullptr;
  const char* last_separator = nullptr;
  const char* last_char = path;
  for (const char* at = path; *at != '\0'; ++at) {
    // Stays on the lead byte of a two-byte character, so the test after the loop looks at a whole
    // character and not at a trail byte.
    last_char = at;
    if (IsSjisLeadByte(static_cast<BYTE>(*at))) {
      if (at[1] == '\0') break;
      ++at;
    } else if (*at == '.') {
      last_dot = at;
    } else if (IsSeparator(*at)) {
      last_separator = at;
    }
  }
  char end = *last_char;
  if (last_char[1] == '\0' && (end == '.' || end == ':' || IsSeparator(end))) {
    directory.Assign(path);
    return;
  }
  if (last_separator == nullptr) {
    name.Assign(path);
  } else {
    directory.AssignN(path, static_cast<int>(last_separator - path));
    name.Assign(last_separator + 1);
  }
  // A dot in a directory name is no extension: "dir.d/name" leaves it empty.
  if (last_dot != nullptr &&
      (last_separator == nullptr || last_dot > last_separator)) {
    extension.Assign(last_dot + 1);
  }
}

void StripDirectory(CQString& path) {
  const char* separator = FindLastSeparator(path.GetString());
  // The separator points into the string being replaced, so the tail is built as a separate string
  // before the assignment. "dir/" becomes empty.
  if (separator != nullptr) path = CQString(separator + 1);
}

int CreatePrivateFile(const char* path) {
  return path != nullptr && OsCreatePrivateFile(path) == 0;
}

int CreatePrivateFileIfMissing(const char* path) {
  // The parent directories must exist before the file can be created, so the order of these tests
  // matters.
  return path != nullptr && MakeDirectories(path, 1) &&
         OsCreatePrivateFileIfMissing(path) == 0;
}
