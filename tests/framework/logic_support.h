// Fixtures for the logic and search tests: a system whose database
// directory is a scratch directory, and the end of a run (commit and
// close) without a whole request.
#ifndef TOVI_TESTS_FRAMEWORK_LOGIC_SUPPORT_H_
#define TOVI_TESTS_FRAMEWORK_LOGIC_SUPPORT_H_

#include <string>
#include <vector>

#include "framework/logic_base.h"
#include "framework/system.h"
#include "tests/framework/test_system.h"

namespace tovi_test {

// A system over `db_dir` that records the database creations it is asked
// for and can pretend another start time and data file directory.
class LogicSystem : public CQSystem {
 public:
  struct Creation {
    std::string sub, name;
    int fail_if_exists;
    DWORD unit_size, block_size, index_unit_size, part_unit_size;
  };

  explicit LogicSystem(const std::string& db_dir) { db_dir_ = db_dir.c_str(); }

  void CreateDatabase(const char* sub, const char* name, int fail_if_exists,
                      DWORD unit_size, DWORD block_size, DWORD index_unit_size,
                      DWORD part_unit_size) override {
    creations.push_back({sub != nullptr ? sub : "", name, fail_if_exists,
                         unit_size, block_size, index_unit_size,
                         part_unit_size});
    CQSystem::CreateDatabase(sub, name, fail_if_exists, unit_size, block_size,
                             index_unit_size, part_unit_size);
  }
  void SetStartTime(INT64 seconds) { start_time_ = seconds; }
  // The data file directory (uploads and queued files go below it).
  void SetFileDirectory(const std::string& dir) { file_dir_ = dir.c_str(); }
  // What the end of a successful run does with the databases.
  void EndRun() {
    FlushAllDatabases();
    CloseAllDatabases();
  }

  std::vector<Creation> creations;
};

}  // namespace tovi_test

#endif  // TOVI_TESTS_FRAMEWORK_LOGIC_SUPPORT_H_
