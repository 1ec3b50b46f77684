#include "platform/os_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/temp_dir.h"

namespace {

// The answer follows a change of directory (the framework takes it for the
// program's directory when started by a relative path).
TEST(OsProcessTest, CurrentDirectoryFollowsChdir) {
  TempDir dir("tovi_cwd_");
  std::string before;
  ASSERT_EQ(OsCurrentDirectory(&before), 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string now;
  EXPECT_EQ(OsCurrentDirectory(&now), 0);
  char* real = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(now, real);
  free(real);
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(OsProcessTest, SetEnvironmentReplacesAnEarlierValue) {
  ASSERT_EQ(OsSetEnvironment("TOVI_OS_PROCESS_TEST", "first"), 0);
  ASSERT_EQ(OsSetEnvironment("TOVI_OS_PROCESS_TEST", "second"), 0);
  EXPECT_STREQ(getenv("TOVI_OS_PROCESS_TEST"), "second");
  unsetenv("TOVI_OS_PROCESS_TEST");
}

// After the call a SIGTERM no longer ends the process.
TEST(OsProcessTest, TerminationSignalIsIgnored) {
  EXPECT_EXIT(
      {
        OsIgnoreTerminationSignal();
        raise(SIGTERM);
        _exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
