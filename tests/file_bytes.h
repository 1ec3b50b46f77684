// Whole files as byte strings, for the tests' fixtures and checks.
#ifndef TOVI_TESTS_FILE_BYTES_H_
#define TOVI_TESTS_FILE_BYTES_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Makes `bytes` the whole file at `path`, with any missing directories on
// the way.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::path file(path);
  std::error_code error;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), error);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

#endif  // TOVI_TESTS_FILE_BYTES_H_
