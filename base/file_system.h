// File-system helpers: existence tests, sizes, directories, copying and
// moving, free disk space, path cutting.
//
// Paths are Shift_JIS text with '/' or '\' as separators (a '\' that is the
// trail byte of a double-byte character is part of a name). Results are
// 1 done, 0 failed; the helpers never throw for missing or wrong paths.
// Only the reads and writes inside CopyFileTo (and MoveFileTo when it has to
// copy) can raise a CQFileException*.
//
// Tree walks never follow symbolic links: a link found inside a directory is
// removed or counted as the link it is, never as the directory it names.
#ifndef TOVI_BASE_FILE_SYSTEM_H_
#define TOVI_BASE_FILE_SYSTEM_H_

#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"

// 1 when the path exists and is not a directory.
int IsFile(const char* path);
// 1 when the path exists and is a directory.
int IsDirectory(const char* path);
// Size of a regular file (0xFFFFFFFF for a file of 4 GiB or more); 0 for a
// directory or a missing path.
DWORD GetFileLength(const char* path);
// The time of the last change of the file's content (seconds since 1970)
// into *seconds: 1. 0 for a missing path or a directory (*seconds kept).
int GetFileModifiedTime(const char* path, INT64* seconds);

// 1 when the directory exists or was created.
int MakeDirectory(const char* path);
// Creates every missing directory along `path`. The part before the first
// separator (a drive such as "C:", or nothing for a rooted path) is taken to
// exist. Each prefix before a further separator must be, or is made, a
// directory. With `parents_only` set the last component (normally a file
// name) is not created; else MakeDirectory of the whole path decides. 0 for
// a null path, a path without separator, a path ending in a lone Shift_JIS
// lead byte, or a failed creation.
int MakeDirectories(const char* path, int parents_only);

// Makes the file at `path` private to the owner (mode 0600), created empty
// when missing and emptied when present: a file written into it afterwards
// is never readable by others. 1, or 0 when that fails.
int CreatePrivateFile(const char* path);

// Makes the file at `path` (and its missing parent directories) private
// to the owner (mode 0600) when it is missing; an existing file is left as
// it is. For logs that only this program may read. 1, or 0 when that fails.
int CreatePrivateFileIfMissing(const char* path);

// 1 when the file was removed or did not exist; 0 for a null or empty path,
// for a directory, or when the removal fails.
int RemoveFile(const char* path);
// Removes every file and every subdirectory tree inside `path`; 1 only when
// all removals succeeded; 0 when `path` is not a directory.
int ClearDirectory(const char* path);
// For each name: clears and removes the directory "directory/name"; 1 only
// when all succeeded.
int RemoveSubdirectories(const CQStringList& names, const char* directory);
// ClearDirectory, then removes the directory itself.
int RemoveDirectoryTree(const char* path);

// Empties both lists; 0 when `directory` is not a directory. Else adds the
// names (not paths) of the files and of the subdirectories, without "." and
// "..", in the order of the directory listing, and answers the total size
// of the files.
UINT64 ListDirectory(const char* directory, CQStringList& files,
                     CQStringList& directories);
// Total size of all files below the directory, recursively.
UINT64 GetDirectorySize(const char* path);
// Sum of GetDirectorySize of each "directory/name".
UINT64 SumSubdirectorySizes(const CQStringList& names, const char* directory);

// Copies the file `source` to `destination`, creating the destination's
// parent directories. 0 when `fail_if_exists` is set and the destination
// exists as a file, when the source cannot be opened (exclusively), or when
// the destination cannot be created (exclusively). Read and write failures
// raise.
int CopyFileTo(const char* source, const char* destination, int fail_if_exists);
// Renames `source` to `destination`. 0 when the source does not exist.
// An existing destination gives 0 with `fail_if_exists`; else it is removed
// first (a file with RemoveFile, a directory with RemoveDirectoryTree; 0
// when that fails). A destination that is the source itself (the same file
// under another name) is left alone and the answer is 1, so the file is
// never lost. A file that cannot be renamed because the destination
// lies on another volume is copied and then removed.
int MoveFileTo(const char* source, const char* destination, int fail_if_exists);

// Bytes available to the calling user on the volume that holds the
// directory; 0 when it is not a directory or the figure cannot be had. The
// working directory is never changed.
UINT64 GetDiskFreeBytes(const char* directory);

// This host has no Windows directory: empties `out` and answers 0.
int GetWindowsFolder(CQString& out);

// Suspends the process for `milliseconds`; 1.
int SleepMilliseconds(DWORD milliseconds);

// Cuts `path` into directory (without the last separator), name (with its
// extension) and extension (without the dot); all three are emptied first.
// A path whose last character is '.', '/', ':' or '\' is all directory.
// The extension is what follows the last '.' of the name part; it is empty
// when the name has no '.'.
void SplitPath(const char* path, CQString& directory, CQString& name,
               CQString& extension);

// Keeps only what follows the last '/' or '\'; unchanged when there is none.
void StripDirectory(CQString& path);

#endif  // TOVI_BASE_FILE_SYSTEM_H_
