// Files for the fuzz targets whose code reads from disk: one temporary
// directory per process, emptied of its files by whoever writes them and
// removed with everything in it when the process exits.
#ifndef TOVI_FUZZ_FUZZ_FILES_H_
#define TOVI_FUZZ_FUZZ_FILES_H_

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fuzz_files_internal {

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

inline std::string& DirectoryPath() {
  static std::string path;
  return path;
}

inline void RemoveDirectory() {
  if (!DirectoryPath().empty())
    nftw(DirectoryPath().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace fuzz_files_internal

// The process's temporary directory (under $TMPDIR, else /dev/shm when
// there is one, so that flushes to the device cost nothing, else /tmp),
// made on the first call. Aborts when it cannot be made.
inline const std::string& FuzzTempDir() {
  std::string& path = fuzz_files_internal::DirectoryPath();
  if (path.empty()) {
    const char* tmp = getenv("TMPDIR");
    struct stat st;
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp
                       : stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)
                           ? "/dev/shm"
                           : "/tmp";
    std::string pattern = base + "/tovi-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    path = pattern;
    atexit(fuzz_files_internal::RemoveDirectory);
  }
  return path;
}

// Empties the temporary directory (the directory itself stays).
inline void ClearFuzzTempDir() {
  const std::string& path = FuzzTempDir();
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int, struct FTW* ftw) {
        if (ftw->level > 0) remove(entry);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// Writes `bytes` as the whole file `path`. Aborts when it cannot.
inline void WriteFuzzFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr ||
      fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      fclose(file) != 0) {
    perror(path.c_str());
    abort();
  }
}

#endif  // TOVI_FUZZ_FUZZ_FILES_H_
