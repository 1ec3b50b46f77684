// Helpers of the stored-record, list and maintenance tests: a scratch
// directory, a creator that knows the engine's record and list classes,
// running a check in a child process, and reading raw file bytes.
#ifndef TOVI_TESTS_DB_DB_TEST_UTIL_H_
#define TOVI_TESTS_DB_DB_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/exception.h"
#include "db/database.h"
#include "db/object_creator.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"
#include "tests/child_process.h"
#include "tests/temp_dir.h"

namespace dbtest {

// The engine's creator builds every class these tests store.
using EngineCreator = CQDBObjectCreator;

class DBTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // A database object over the scratch directory (not opened).
  std::unique_ptr<CQDatabase> Make(const char* name = "t") {
    return std::make_unique<CQDatabase>(dir_.path().c_str(), name, &creator_);
  }
  // A database opened in `mode`, created when missing.
  std::unique_ptr<CQDatabase> Open(int mode, const char* name = "t") {
    auto db = Make(name);
    EXPECT_EQ(db->Open(mode), 1);
    return db;
  }

  static CQDBStdObject* Record(CQObject* object) {
    return dynamic_cast<CQDBStdObject*>(object);
  }
  static CQDBStdObject* NewRecord(CQDatabase& db) {
    return Record(db.NewObject(kDBStdObjectClassCode));
  }
  static DWORD IdOf(CQObject* object) { return object->GetIFDBData()->GetID(); }
  static CQValue Long(int n) {
    CQValue v;
    v.SetLong(n);
    return v;
  }
  static CQValue Text(const char* text) {
    CQValue v;
    v.SetString(text);
    return v;
  }

  std::vector<char> ReadBytes(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const std::string& name, const std::vector<char>& bytes) {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Overwrites 4 bytes of a file at `offset` with `value`.
  void PokeWord(const std::string& name, size_t offset, DWORD value) {
    std::fstream f(Path(name), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16),
                     static_cast<char>(value >> 24)};
    f.write(bytes, 4);
  }

  // Memory-backed when there is one: the commits flush to the device,
  // which only costs time here (the crash tests end processes, they do not
  // cut the power).
  TempDir dir_{"qdb", true};
  EngineCreator creator_;
};

// Runs `body` in a child process and answers its exit code: 0 when it
// returned true, 1 when false, 2 when it raised. A separate process has no
// loaded objects and its own file locks, as a later request would.
inline int InChild(const std::function<bool()>& body) {
  return RunInChild([&] {
    try {
      return body() ? 0 : 1;
    } catch (CQException&) {
    } catch (CQFileException* error) {
      delete error;
    }
    return 2;
  });
}

}  // namespace dbtest

#endif  // TOVI_TESTS_DB_DB_TEST_UTIL_H_
