// TempDir: a fresh directory for one test (or one suite), made below
// $TMPDIR (else /tmp) and removed with everything in it when the object
// goes. Test fixtures hold one as a member, so that every case starts in an
// empty directory of its own.
#ifndef TOVI_TESTS_TEMP_DIR_H_
#define TOVI_TESTS_TEMP_DIR_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
 public:
  // `prefix` begins the directory's name. With `in_memory` the directory
  // goes to /dev/shm when TMPDIR is unset, for tests whose files are
  // flushed to the device often (a memory file system only saves time).
  explicit TempDir(const std::string& prefix = "tovi_",
                   bool in_memory = false) {
    std::string pattern = Base(in_memory) + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << pattern;
      return;
    }
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) ADD_FAILURE() << "removing " << path_ << ": " << error.message();
  }

  // The directory, without a separator at the end.
  const std::string& path() const { return path_; }
  // `name` below the directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  static std::string Base(bool in_memory) {
    const char* tmp = getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') return tmp;
    if (in_memory && std::filesystem::is_directory("/dev/shm"))
      return "/dev/shm";
    return "/tmp";
  }

  std::string path_;
};

#endif  // TOVI_TESTS_TEMP_DIR_H_
