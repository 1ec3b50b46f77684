// How the periodic task gets started: scripts/install-task.sh writes the
// systemd timer and service or the cron line from deploy/ (and takes them
// out again), and scripts/task-loop.sh, which make serve starts, runs the
// task while the instance's web server runs and ends with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/file_bytes.h"
#include "tests/mail/mail_test_util.h"
#include "tests/temp_dir.h"

namespace {

std::string Script(const std::string& name) {
  return std::string(TOVI_SOURCE_DIR) + "/scripts/" + name;
}

// A site instance with its program and an empty database directory.
class TaskDeployTest : public ::testing::Test {
 protected:
  // The files are written first because their directories must exist before the link can be made
  // in cgi-bin. The link puts the test program beside this instance's env.ini. ADD_FAILURE is used
  // since gtest's ASSERT macros return from the function, which a constructor does not allow.
  TaskDeployTest() {
    instance_ = dir_.Path("site");
    WriteFileBytes(instance_ + "/cgi-bin/env.ini",
                   "DB=" + instance_ + "/db\nFILE=" + instance_ + "/file\n");
    WriteFileBytes(instance_ + "/db/.keep", "");
    if (symlink(TOVI_TEST_APP, (instance_ + "/cgi-bin/tovi").c_str()) != 0) {
      ADD_FAILURE() << "symlink";
    }
  }
  // Runs the script with the arguments; its output and "rc=<status>".
  static std::string Run(const std::string& script, const std::string& args) {
    // Only the script's path is quoted here; callers quote the paths inside args themselves. Error
    // output is merged in, and the echo turns the script's exit status into text, so a success
    // ends in "rc=0".
    return RunCommand("'" + Script(script) + "' " + args + " 2>&1; echo rc=$?");
  }
  // Waits up to 10 s for `done`.
  template <typename Done>
  static bool WaitFor(Done done) {
    // 200 rounds of 50 ms make the 10 s. The condition is asked once more after the loop, so it
    // must bear being called again after it has held.
    for (int i = 0; i < 200 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  TempDir dir_{"tovi_deploy_"};
  std::string instance_;
};

TEST_F(TaskDeployTest, InstallTaskWritesTheTimerOrTheCronLine) {
  const std::string root = dir_.Path("root");
  const std::string program = instance_ + "/cgi-bin/tovi";
  std::string user = RunCommand("id -un");
  // The newline that ends the output of id would otherwise break the match in the middle of the
  // unit's text below.
  if (!user.empty() && user.back() == '\n') user.pop_back();
  const std::string units = root + "/etc/systemd/system/";
  EXPECT_NE(Run("install-task.sh",
                "--systemd --root '" + root + "' '" + instance_ + "'")
                .find("rc=0"),
            std::string::npos);
  const std::string service = ReadFileBytes(units + "tovi-task.service");
  const std::string timer = ReadFileBytes(units + "tovi-task.timer");
  // No --user was given, so the service is expected to name the account running the test. The
  // newlines in the pattern make it match whole, adjacent lines.
  EXPECT_NE(service.find("\nType=oneshot\nUser=" + user +
                         "\nExecStart=" + program + " task\n"),
            std::string::npos)
      << service;
  EXPECT_NE(timer.find("\nOnCalendar=*-*-* *:*:00\nAccuracySec=1s\n"),
            std::string::npos)
      << timer;
  if (system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
    // The whole output is compared, so a mere warning fails the test even when the status is 0.
    EXPECT_EQ(
        RunCommand("systemd-analyze verify '" + units + "tovi-task.timer' '" +
                   units + "tovi-task.service' 2>&1; echo rc=$?"),
        "rc=0\n");
    // One start at second 0 of every minute.
    std::string next = RunCommand(
        "systemd-analyze calendar --iterations=3 '*-*-* *:*:00' 2>&1");
    EXPECT_NE(next.find("Normalized form: *-*-* *:*:00"), std::string::npos)
        << next;
  }

  EXPECT_NE(
      Run("install-task.sh", "--cron --name site-a --user nobody --root '" +
                                 root + "' '" + instance_ + "'")
          .find("rc=0"),
      std::string::npos);
  // Files in cron.d carry a user field after the five time fields, here the name given with
  // --user. Only standard output is discarded, which leaves error messages to cron.
  EXPECT_NE(ReadFileBytes(root + "/etc/cron.d/site-a")
                .find("\n* * * * * nobody " + program + " task >/dev/null\n"),
            std::string::npos);

  // The cron file is named after --name, so its removal has to repeat the name used for the
  // installation.
  for (const char* kind : {"--systemd", "--cron --name site-a"}) {
    EXPECT_NE(Run("install-task.sh", std::string(kind) + " --remove --root '" +
                                         root + "' '" + instance_ + "'")
                  .find("rc=0"),
              std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(units + "tovi-task.timer"));
  EXPECT_FALSE(std::filesystem::exists(units + "tovi-task.service"));
  EXPECT_FALSE(std::filesystem::exists(root + "/etc/cron.d/site-a"));

  EXPECT_NE(Run("install-task.sh",
                "--cron --root '" + root + "' '" + dir_.Path("none") + "'")
                .find("no program at"),
            std::string::npos);
}

TEST_F(TaskDeployTest, TheTaskLoopRunsWhileTheServerRuns) {
  // A process stands for the instance's web server.
  pid_t server = fork();
  // The child must never return into the test code: if exec fails, _exit ends it without running
  // the parent's exit handlers or flushing its copied buffers. The 60 seconds bound its life if
  // the test dies early.
  if (server == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  // A failed fork gives -1, and kill(-1, SIGTERM) further down would signal every process the user
  // may reach, so the test has to stop here.
  ASSERT_GT(server, 0);
  WriteFileBytes(instance_ + "/run/pid", std::to_string(server) + "\n");
  ASSERT_NE(Run("task-loop.sh", "start '" + instance_ + "'").find("rc=0"),
            std::string::npos);
  const std::string stamp = instance_ + "/file/task.txt";
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(stamp); }));
  const pid_t loop = std::stoi(ReadFileBytes(instance_ + "/log/task-loop.pid"));
  // The command name in /proc stat stands in parentheses and may itself contain spaces or
  // parentheses, hence the search for the last one. In "123 (sh) S 1" it is at index 7, and the
  // state letter is at 9. State Z, a process that has ended but is not yet reaped, counts as not
  // running.
  auto running = [loop] {
    std::string stat = ReadFileBytes("/proc/" + std::to_string(loop) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.substr(close + 2, 1) != "Z";
  };
  EXPECT_TRUE(running());

  kill(server, SIGTERM);
  // Until it is reaped, the killed child stays a zombie whose pid still exists, so a check of the
  // pid alone could take the server for running.
  waitpid(server, nullptr, 0);
  EXPECT_TRUE(WaitFor([&] { return !running(); }));
  // Reached with a live loop only when the expectation above failed; it keeps the loop from
  // outliving the test.
  if (running()) kill(loop, SIGTERM);
}

}  // namespace
