// Fixtures of the stored B-tree tests: a database in a scratch directory
// (with the engine's creator unless the test brings its own) that can be
// committed and reopened, and a reader of a record's relation-map back
// references from its stored body.
#ifndef TOVI_TESTS_DB_BTREE_DB_SUPPORT_H_
#define TOVI_TESTS_DB_BTREE_DB_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "db/btree_typed.h"
#include "db/database.h"
#include "db/object_creator.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"

namespace btree_test {

// Where scratch databases go: /dev/shm when there is one (the commit's
// flushes cost nothing there), else TMPDIR or /tmp.
inline std::string ScratchRoot() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  const char* tmp = getenv("TMPDIR");
  return tmp != nullptr && *tmp ? tmp : "/tmp";
}

// A database "t" in a scratch directory, open for writing.
class Store {
 public:
  explicit Store(CQDBObjectCreator* creator = nullptr)
      : creator_(creator != nullptr ? creator : &own_creator_) {
    std::string pattern = ScratchRoot() + "/qbtXXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    Open();
  }
  ~Store() {
    db_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  CQDatabase* db() { return db_.get(); }
  const std::string& dir() const { return dir_; }
  CQIFObject* Root() { return db_->GetRootObject()->GetIFObject(); }

  // A new object of the class, linked under `name` in the root record.
  CQObject* NewLinked(const char* name, DWORD class_code) {
    CQObject* object = db_->NewObject(class_code);
    Root()->SetObject(name, object);
    return object;
  }
  CQObject* Linked(const char* name) { return Root()->GetObject(name); }

  void Commit() { ASSERT_EQ(db_->Commit(), 1); }
  // Commits, closes and opens the database again: every object is read
  // back from the files.
  void Reopen() {
    db_->Commit();
    db_.reset();
    Open();
  }
  // Commits and closes (the files are free for other processes).
  void Close() {
    db_->Commit();
    db_.reset();
  }
  // Closes without committing and opens again.
  void Discard() {
    db_.reset();
    Open();
  }

 private:
  void Open() {
    db_ = std::make_unique<CQDatabase>(dir_.c_str(), "t", creator_);
    if (db_->Open(2) != 1) ADD_FAILURE() << "database did not open";
  }

  CQDBObjectCreator own_creator_;
  CQDBObjectCreator* creator_;
  std::string dir_;
  std::unique_ptr<CQDatabase> db_;
};

// The relation-map back references (map id, key) a record stores, read
// from its stored body: links, values, map entries, list ids.
inline std::vector<std::pair<DWORD, CQValue>> BackReferences(CQObject* record) {
  std::vector<std::pair<DWORD, CQValue>> refs;
  CQIFDBData* data = record->GetIFDBData();
  std::vector<BYTE> body(data->GetSerialSize());
  data->WriteBody(body.data());
  const BYTE* p = body.data();
  auto word = [&p]() {
    DWORD w;
    memcpy(&w, p, 4);
    p += 4;
    return w;
  };
  for (DWORD n = word(); n > 0; --n) {  // links: name, id
    p += word();
    p += 4;
  }
  for (DWORD n = word(); n > 0; --n) {  // values: name, value
    p += word();
    CQValue value;
    p += CQDatabase::ReadValue(p, body.data() + body.size() - p, value);
  }
  for (DWORD n = word(); n > 0; --n) {  // map entries: map id, key
    DWORD map_id = word();
    CQValue key;
    p += CQDatabase::ReadValue(p, body.data() + body.size() - p, key);
    refs.emplace_back(map_id, key);
  }
  return refs;
}

inline CQValue Long(int n) {
  CQValue v;
  v.SetLong(n);
  return v;
}

inline CQValue DWord(DWORD n) {
  CQValue v;
  v.SetDWord(n);
  return v;
}

inline CQValue Text(const char* text) {
  CQValue v;
  v.SetString(text);
  return v;
}

inline DWORD IdOf(CQObject* object) {
  return object != nullptr ? object->GetIFDBData()->GetID() : 0;
}

// Runs `body` and answers the error code it raised (0 when none).
template <typename F>
int ErrorOf(F body) {
  try {
    body();
  } catch (const CQException&) {
    return g_Error.GetCode();
  }
  return 0;
}

}  // namespace btree_test

#endif  // TOVI_TESTS_DB_BTREE_DB_SUPPORT_H_
