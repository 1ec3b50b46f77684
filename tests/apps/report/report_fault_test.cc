// A report write with attachments under faults, after which the console
// check finds the databases sound and they hold the report entirely, with
// every attachment file whole, or not at all:
//   - I/O faults: the platform layer fails the n-th write, sync, rename or
//     length change of the write and its commit (a full disk: that call and
//     every later one; an I/O error: that call alone), for every n until the
//     write goes through. The write raises a numbered error or a file error,
//     never crashes;
//   - a killed process: the write runs in a child process that gets SIGKILL
//     at a random moment, TOVI_KILL_COUNT times (default 40).
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "framework/console_commands.h"
#include "platform/os_fault.h"
#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

const std::string kPlan(9000, 'p');
const std::string kPhoto(150000, 'f');

class ReportFaultTest : public ReportTest {
 protected:
  ~ReportFaultTest() override { OsDisarmFault(); }

  // Bob writes the report of `date` with two attachments and ends the run
  // as the system does: committed, or on failure dropped. The code of the
  // error raised (a file error counts as -1), 0 when stored.
  int WriteReport(const CQDate& date) {
    CQReportData data;
    FillReport(date, data);
    int code = 0;
    try {
      code = ErrorOf([&] {
        logic().WriteReport(data, CQDWordArray());
        Commit();
      });
    } catch (CQFileException* error) {
      delete error;
      code = -1;
    }
    if (code != 0) Discard();
    return code;
  }

  // Bob's report of `date` with its two attachments, Bob logged in.
  void FillReport(const CQDate& date, CQReportData& data) {
    users().SetLoginUserID(bob_);
    data.Date = date;
    data.Content = "survey done";
    AddRecipients(data, {carol_});
    AddUpload(data, "plan.txt", kPlan);
    AddUpload(data, "photo.jpg", kPhoto);
  }

  // Runs the write of `date` in a child process that is killed after
  // `delay_us` microseconds unless it ended before: 1 when it was killed.
  int KilledWrite(const CQDate& date, long delay_us) {
    fflush(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(WriteReport(date) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      long spent = static_cast<long>(
          std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::steady_clock::now() - start)
              .count());
      if (spent >= delay_us) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(static_cast<useconds_t>(std::min(delay_us - spent, 100L)));
    }
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    return WIFSIGNALED(status);
  }

  // The console check of every database; a second one finds all sound.
  void CheckAndRepair() {
    CQDatabaseCommands commands(&system_);
    commands.CheckAllDatabases(nullptr);
    EXPECT_EQ(commands.CheckAllDatabases(nullptr), 1);
  }

  // Bob's report of `date` is there with both files, or not at all: 1
  // there, 0 not.
  int ExpectWholeOrNone(const CQDate& date) {
    CQObject* report = logic().FindUserReportByDate(bob_, date, 0);
    if (report == nullptr) return 0;
    CQReportData data;
    logic().LoadReportData(report, data);
    EXPECT_STREQ(data.Content.GetString(), "survey done");
    EXPECT_EQ(data.Recipients.GetCount(), 1);
    EXPECT_EQ(data.Files.GetCount(), 2);
    for (CQPosition pos = data.Files.GetHeadPosition(); pos != nullptr;) {
      CQReportFileData* file = data.Files.GetNext(pos);
      const std::string& sent =
          std::string(file->Name.GetString()) == "plan.txt" ? kPlan : kPhoto;
      EXPECT_TRUE(StoredFile("report", file->FID) == sent)
          << file->Name.GetString();
    }
    return 1;
  }
};

TEST_F(ReportFaultTest, EveryFailingCallOfAWriteWithAttachments) {
  struct Fault {
    const char* name;
    int error;
    bool sticky;
  } faults[] = {{"disk full", ENOSPC, true}, {"I/O error", EIO, false}};
  CQDate date = Day(2024, 1, 1);
  for (const Fault& fault : faults) {
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(fault.name) + " from call " + std::to_string(n));
      date.AddDays(1);
      OsArmFault({kOsIOAll, n, fault.error, fault.sticky});
      int code = WriteReport(date);
      int fired = OsFaultFired();
      OsDisarmFault();
      if (code > 0) {
        EXPECT_LT(code, 1000) << "not a numbered error";
      }
      CheckAndRepair();
      int stored = ExpectWholeOrNone(date);
      Commit();
      if (!fired) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(stored, 1);
        break;
      }
      if (code == 0) {
        EXPECT_EQ(stored, 1) << "answered as stored";
      }
      if (HasFailure()) return;
    }
    EXPECT_GT(n, 10) << fault.name << ": fewer calls than a write makes";
  }
}

// A run killed before its commit leaves its attachment files (and their
// temporary files) under ids that the next write takes again. That write
// puts its own files in place before its commit too: whichever rename
// fails, a report answered as stored, or stored at all, never names the
// files of the killed run.
TEST_F(ReportFaultTest, FilesLeftByAKilledRunAreReplacedBeforeTheCommit) {
  CQDate date = Day(2023, 6, 1);
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " fails");
    date.AddDays(1);
    // The ids the write takes: those of a write that was dropped.
    CQReportData probe;
    FillReport(date, probe);
    ASSERT_EQ(ErrorOf([&] { logic().WriteReport(probe, CQDWordArray()); }), 0);
    Discard();
    for (CQPosition pos = probe.Files.GetHeadPosition(); pos != nullptr;) {
      const std::string path =
          "file/report/" + std::to_string(probe.Files.GetNext(pos)->FID);
      dir_.Write(path, "left by a killed run");
      dir_.Write(path + ".new", "torn");
    }
    OsArmFault({kOsIORename, n, EIO, false});
    int code = WriteReport(date);
    int fired = OsFaultFired();
    OsDisarmFault();
    CheckAndRepair();
    int stored = ExpectWholeOrNone(date);
    Commit();
    if (!fired) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(stored, 1);
      break;
    }
    if (code == 0) {
      EXPECT_EQ(stored, 1) << "answered as stored";
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(n, 2);
}

TEST_F(ReportFaultTest, WriteKilledAtRandomMoments) {
  const char* count_text = getenv("TOVI_KILL_COUNT");
  const int count = count_text != nullptr ? atoi(count_text) : 40;
  // The time of a whole write sets the range of the kill moments.
  CQDate date = Day(2025, 1, 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(KilledWrite(date, 10000000), 0);
  long span =
      static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
  std::mt19937 random(20241217);
  int killed = 0, stored = 0;
  for (int i = 0; i < count; ++i) {
    date.AddDays(1);
    long delay = static_cast<long>(random() % (span + span / 4 + 1));
    SCOPED_TRACE("kill after " + std::to_string(delay) + " us of " +
                 std::to_string(span));
    killed += KilledWrite(date, delay);
    CheckAndRepair();
    stored += ExpectWholeOrNone(date);
    Commit();
    if (HasFailure()) return;
  }
  // The moments fell on both sides of the commit.
  EXPECT_GT(killed, 0);
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, count);
}

}  // namespace
}  // namespace report_test
