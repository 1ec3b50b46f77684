// Fixtures shared by the database tests: a small record class with a byte
// payload, its creator, file helpers, and the shared scratch directory and
// ErrorOf under the db_test names.
//
// TestRecord has class code 2 and the body {u32 length, payload bytes, three
// zero words}, so a record without payload has the 16-byte body of four zero
// counts that a new database's root record carries.
#ifndef TOVI_TESTS_DB_DB_TEST_SUPPORT_H_
#define TOVI_TESTS_DB_DB_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file_system.h"
#include "db/database.h"
#include "db/object_creator.h"
#include "tests/error_of.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace db_test {

class TestRecord : public CQDBObject {
 public:
  explicit TestRecord(CQDatabase* database) : CQDBObject(database) {}
  DWORD GetClassCode() override { return 2; }
  DWORD GetSerialSize() override {
    return 16 + static_cast<DWORD>(payload_.size());
  }
  int ReadBody(const BYTE* body, DWORD size) override {
    if (size < 16) return -1;
    DWORD length;
    memcpy(&length, body, 4);
    if (length > size - 16) return -1;
    payload_.assign(reinterpret_cast<const char*>(body + 4), length);
    return static_cast<int>(16 + length);
  }
  DWORD WriteBody(BYTE* body) override {
    DWORD length = static_cast<DWORD>(payload_.size());
    memset(body, 0, GetSerialSize());
    memcpy(body, &length, 4);
    memcpy(body + 4, payload_.data(), length);
    return GetSerialSize();
  }
  const std::string& payload() const { return payload_; }
  // Changes the payload and marks the record modified.
  void Set(const std::string& payload) {
    payload_ = payload;
    MarkModified();
  }

 private:
  std::string payload_;
};

// Builds TestRecord for code 2 and nothing else.
class TestCreator : public CQDBObjectCreator {
 public:
  CQObject* Create(DWORD class_code, CQDatabase* database) override {
    return class_code == 2 ? new TestRecord(database) : nullptr;
  }
};

inline TestRecord* AsRecord(CQObject* object) {
  return dynamic_cast<TestRecord*>(object);
}

// The scratch directory of tests/temp_dir.h under the names these tests
// use: path() as the C string the database classes take, File(name) for a
// file in it. With `in_memory` it lies in /dev/shm where that exists.
class TempDir : public ::TempDir {
 public:
  explicit TempDir(bool in_memory = false) : ::TempDir("tovi_db_", in_memory) {}
  const char* path() const { return ::TempDir::path().c_str(); }
  std::string File(const std::string& name) const { return Path(name); }
};

inline DWORD WordAt(const std::string& data, size_t offset) {
  DWORD value = 0;
  if (offset + 4 <= data.size()) memcpy(&value, data.data() + offset, 4);
  return value;
}

inline void PutWordAt(const std::string& path, size_t offset, DWORD value) {
  std::string data = ReadFileBytes(path);
  memcpy(data.data() + offset, &value, 4);
  WriteFileBytes(path, data);
}

using ::ErrorOf;

}  // namespace db_test

#endif  // TOVI_TESTS_DB_DB_TEST_SUPPORT_H_
