// The daily maintenance of the periodic task: the run of the backup minute
// writes backup.txt, makes the backup and stamps the last backup; the
// backup minute may be any minute and is caught up when missed; the backup
// restores with scripts/restore-backup.sh; a disk too small and a broken
// database stop it with their maintenance states and error 1041; task.txt
// tells whether the task runs.
#include "product/daily_maintenance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/report/report_app_base.h"
#include "apps/report/report_data.h"
#include "apps/report/report_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/file_system.h"
#include "common/tovi_user_cgi_app.h"
#include "db/btree_interfaces.h"
#include "product/tovi_system.h"
#include "tests/file_bytes.h"
#include "tests/framework/test_system.h"
#include "tests/held_database.h"
#include "tests/mail/mail_test_util.h"
#include "tests/product/console_runner.h"
#include "tests/product/product_site.h"
#include "tests/temp_dir.h"

namespace {

using product_test::ConsoleResult;
using product_test::RunConsole;
using product_test::SiteSetup;

// A site instance as scripts/instance.sh lays it out: the program in
// cgi-bin with its env.ini, the data in db and file.
class DailyMaintenanceTest : public ::testing::Test {
 protected:
  DailyMaintenanceTest() {
    cgi_ = dir_.Path("cgi-bin");
    db_ = dir_.Path("db");
    file_ = dir_.Path("file");
    WriteFileBytes(cgi_ + "/env.ini", "HTML=" + dir_.Path("html") + "\nDB=" +
                                          db_ + "\nFILE=" + file_ + "\n");
    if (symlink(TOVI_TEST_APP, (cgi_ + "/tovi").c_str()) != 0) {
      ADD_FAILURE() << "symlink";
    }
    SiteSetup setup(Program());
    setup.AddUser("Sato", "pw");
  }

  std::string Program() const { return cgi_ + "/tovi"; }
  // One task run at the test clock's minute ("YYYY/MM/DD HH:MM").
  ConsoleResult Task(const std::string& now) {
    return RunConsole(cgi_, {"task"}, {"TOVI_TASK_NOW=" + now});
  }
  void SetBackupTime(int hour, int minute) {
    SiteSetup setup(Program());
    setup.system().GetToviUserApp()->GetUserLogic()->SetBackupTime(hour,
                                                                   minute);
  }
  // "Y/M/D H:MM" of the last backup; "" when none is stored.
  std::string LastBackup() {
    SiteSetup setup(Program());
    CQDateTime last;
    if (!setup.system().GetToviUserApp()->GetUserLogic()->GetLastBackupTime(
            last)) {
      return "";
    }
    char text[32];
    snprintf(text, sizeof(text), "%d/%d/%d %d:%02d", last.year, last.month,
             last.day, last.hour, last.minute);
    return text;
  }
  std::string BackupLog() const { return ReadFileBytes(file_ + "/backup.txt"); }
  bool HasBackupLog() const { return IsFile((file_ + "/backup.txt").c_str()); }
  std::string Maintenance() const { return ReadFileBytes(cgi_ + "/mm.txt"); }
  // Both sides of the project database overwritten.
  void BreakProjectDatabase() {
    for (const char* side : {"/project/project.dbf", "/project/project.dbb"}) {
      WriteFileBytes(db_ + side, std::string(4096, 'x'));
    }
  }

  TempDir dir_{"tovi_maint_"};
  std::string cgi_, db_, file_;
};

TEST_F(DailyMaintenanceTest, TheBackupMinuteWritesTheLogAndStampsTheBackup) {
  ConsoleResult before = Task("2024/03/05 02:59");
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_FALSE(HasBackupLog());

  ConsoleResult run = Task("2024/03/05 03:00");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string log = BackupLog();
  const std::string head =
      "2024/3/5 3:00\r\nChecking the database files.\r\n" + db_ + "/";
  EXPECT_EQ(log.rfind(head, 0), 0u) << log;
  const std::string tail = "\r\n" + std::string(70, '-') + "\r\n" +
                           Sjis("データベースは全て正常です").GetString() +
                           "\r\nOK\r\nBackupping the database files.\r\nOK\r\n"
                           "Optimizing the database files.\r\nOK\r\nOK\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  EXPECT_EQ(LastBackup(), "2024/3/5 3:00");
  EXPECT_TRUE(IsFile((db_ + "/back/user/user.dbf").c_str()));
  EXPECT_FALSE(IsFile((cgi_ + "/mm.txt").c_str()));

  // The next minute, and the same minute once more, do nothing more.
  RemoveFile((file_ + "/backup.txt").c_str());
  EXPECT_EQ(Task("2024/03/05 03:01").status, 0);
  EXPECT_EQ(Task("2024/03/05 03:00").status, 0);
  EXPECT_FALSE(HasBackupLog());
}

// A report that the store's date map lost comes back at the backup
// minute, logged in backup.txt, and its recipient's to-read list takes it
// in without the recipient having looked.
TEST_F(DailyMaintenanceTest, TheBackupMinuteRepairsReportMapsAndToReadLists) {
  CQDate day;
  day.Set(2024, 3, 4);
  CQValue key;
  key.SetDate(day);
  DWORD ito = 0, kato = 0, rid = 0;
  {
    SiteSetup setup(Program());
    CQToviSystem& system = setup.system();
    ito = setup.AddUser("Ito", "pw");
    kato = setup.AddUser("Kato", "pw");
    system.SetLoginUserID(ito);
    CQReportData report;
    report.Date = day;
    report.Content = "done";
    auto* recipient = new CQReportRecipientData();
    recipient->UID = kato;
    report.Recipients.AddTail(recipient);
    CQReportLogic* reports = system.GetReportApp()->GetReportLogic();
    rid = reports->WriteReport(report, CQDWordArray());
    ASSERT_NE(reports->ToDBMap(reports->GetReports(1))->RemoveEntry(key, rid),
              nullptr);
  }
  auto in_map = [&] {
    SiteSetup setup(Program());
    CQReportLogic* reports = setup.system().GetReportApp()->GetReportLogic();
    return reports->ToDBMap(reports->GetReports(0))->FindEntry(key, rid) !=
           nullptr;
  };
  auto to_read = [&] {
    SiteSetup setup(Program());
    CQReportLogic* reports = setup.system().GetReportApp()->GetReportLogic();
    CQObject* table = reports->GetToRead(kato);
    return table != nullptr ? reports->ToTable(table)->GetCount() : 0;
  };
  ASSERT_FALSE(in_map());
  ASSERT_EQ(to_read(), 0);

  ConsoleResult run = Task("2024/03/05 03:00");
  EXPECT_EQ(run.status, 0) << run.err;
  char repaired[96];
  snprintf(repaired, sizeof(repaired),
           "Optimizing the database files.\r\nOK\r\n"
           "[Fix ReportMap] 2024/3/4, %u, %u\r\nOK\r\n",
           rid, ito);
  const std::string log = BackupLog();
  ASSERT_GE(log.size(), strlen(repaired));
  EXPECT_EQ(log.substr(log.size() - strlen(repaired)), repaired) << log;
  EXPECT_TRUE(in_map());
  EXPECT_EQ(to_read(), 1);
}

TEST_F(DailyMaintenanceTest, TheBackupMinuteIsAnyMinuteAndCaughtUp) {
  struct Case {
    int hour, minute;               // the backup time
    std::vector<std::string> runs;  // the task's minutes on 2024-03-05
    std::string backup_run;         // the run that makes the backup
  };
  const Case cases[] = {
      {3, 2, {"03:00", "03:01", "03:02", "03:03"}, "03:02"},
      {4, 7, {"04:05", "04:06", "04:09", "04:10"}, "04:09"},
      {23, 59, {"23:58", "23:59"}, "23:59"},
  };
  for (const Case& c : cases) {
    SetBackupTime(c.hour, c.minute);
    for (const std::string& minute : c.runs) {
      RemoveFile((file_ + "/backup.txt").c_str());
      ConsoleResult run = Task("2024/03/05 " + minute);
      EXPECT_EQ(run.status, 0) << minute << run.err;
      EXPECT_EQ(HasBackupLog(), minute == c.backup_run) << minute;
    }
    char expected[32];
    snprintf(expected, sizeof(expected), "2024/3/5 %d:%02d", c.hour, c.minute);
    EXPECT_EQ(LastBackup(), expected);
  }
}

TEST_F(DailyMaintenanceTest, TheBackupRestores) {
  ASSERT_EQ(Task("2024/03/05 03:00").status, 0);
  {
    SiteSetup setup(Program());
    setup.AddUser("Late", "pw");
  }
  auto user_names = [&] {
    SiteSetup setup(Program());
    CQUserLogic* users = setup.system().GetToviUserApp()->GetUserLogic();
    CQDWordArray ids;
    users->GetUserIDs(ids, 0);
    std::string names;
    for (int i = 0; i < ids.GetCount(); ++i) {
      CQUserData data;
      users->GetUserData(ids.GetAt(i), 0, data);
      names += std::string(data.last_name.GetString()) + " ";
    }
    return names;
  };
  EXPECT_EQ(user_names(), "Sato Late ");

  std::string script =
      std::string(TOVI_SOURCE_DIR) + "/scripts/restore-backup.sh";
  std::string output =
      RunCommand("'" + script + "' '" + dir_.path() + "' 2>&1; echo rc=$?");
  EXPECT_NE(output.find("restored from " + db_ + "/back\nrc=0"),
            std::string::npos)
      << output;
  EXPECT_EQ(user_names(), "Sato ");
  EXPECT_FALSE(IsFile((cgi_ + "/mm.txt").c_str()));
  ConsoleResult check = RunConsole(cgi_, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(DailyMaintenanceTest, ABrokenDatabaseStopsTheBackupInState3) {
  const std::string last = LastBackup();
  BreakProjectDatabase();
  ConsoleResult run = Task("2024/03/05 03:00");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("error 1041: a database file is broken"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Maintenance(), "3\r\n");
  const std::string log = BackupLog();
  ASSERT_GT(log.size(), 9u);
  EXPECT_EQ(log.substr(log.size() - 9), "\r\nERROR\r\n") << log;
  EXPECT_EQ(log.find("Backupping"), std::string::npos);
  EXPECT_EQ(LastBackup(), last);
  EXPECT_FALSE(IsDirectory((db_ + "/back").c_str()));
}

// A database that a request holds all the while the check waits is busy,
// not broken: the day's backup is not made, the site goes back on line
// instead of into state 3, nothing is repaired, and the log says BUSY.
TEST_F(DailyMaintenanceTest, ABusyDatabaseStopsTheBackupWithoutState3) {
  const std::string project = db_ + "/project/project";
  const std::string main = ReadFileBytes(project + ".dbf");
  SiteSetup setup(Program());
  setup.system().FlushAllDatabases();
  setup.system().CloseAllDatabases();
  HeldDatabase held(db_ + "/project", "project");
  ASSERT_TRUE(held.held());
  setup.system().GetDBManager()->SetBusyRetries(3);
  CQDailyMaintenance maintenance(&setup.system());
  EXPECT_EQ(maintenance.Run(), 0);
  EXPECT_NE(std::string(g_Error.GetMessage().GetString())
                .find("a database file stayed busy (" + project + ".db"),
            std::string::npos)
      << g_Error.GetMessage().GetString();
  EXPECT_FALSE(IsFile((cgi_ + "/mm.txt").c_str()));
  const std::string log = BackupLog();
  ASSERT_GT(log.size(), 8u);
  EXPECT_EQ(log.substr(log.size() - 8), "\r\nBUSY\r\n") << log;
  EXPECT_EQ(log.find("Backupping"), std::string::npos);
  EXPECT_FALSE(IsDirectory((db_ + "/back").c_str()));
  EXPECT_EQ(ReadFileBytes(project + ".dbf"), main);
  EXPECT_FALSE(IsFile((project + ".dbc").c_str()));
}

// The disk as small as a test makes it: the free space measured at the
// start of the run is the given one.
class FreeSpaceSystem : public CQToviSystem {
 public:
  explicit FreeSpaceSystem(UINT64 free) : free_(free) {}
  void SetupEnvironment() override {
    CQToviSystem::SetupEnvironment();
    SetFreeSpace(free_);
  }

 private:
  UINT64 free_;
};

TEST_F(DailyMaintenanceTest, ADiskTooSmallLeavesState5UntilADayWithSpace) {
  // Database files of some 8 MiB, so that the free space can lie between
  // the run's own minimum (10 MiB) and three times their size.
  WriteFileBytes(db_ + "/filler.bin", std::string(8 << 20, '\0'));
  const UINT64 size = GetDirectorySize(db_.c_str());
  const std::string last = LastBackup();
  auto run = [&](UINT64 free, const char* now) {
    setenv("TOVI_TASK_NOW", now, 1);
    tovi_test::CgiEnvironment env;
    FreeSpaceSystem system(free);
    std::string out = tovi_test::RunSystem(system, {Program(), "task"});
    unsetenv("TOVI_TASK_NOW");
    return std::make_pair(system.GetExitCode(), out);
  };

  auto [failed, out] = run(11 << 20, "2024/03/05 03:00");
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(out.rfind("ERROR\r\n", 0), 0u) << out;
  EXPECT_EQ(g_Error.GetCode(), kErrPeriodicTask);
  EXPECT_EQ(Maintenance(), "5\r\n");
  EXPECT_FALSE(HasBackupLog());
  EXPECT_EQ(LastBackup(), last);
  EXPECT_NE(ReadFileBytes(db_ + "/log/e20240305.log").find("ERROR(1041)"),
            std::string::npos);

  auto [next_failed, next_out] = run(3 * size + (1 << 20), "2024/03/06 03:00");
  EXPECT_EQ(next_failed, 0) << next_out;
  EXPECT_FALSE(IsFile((cgi_ + "/mm.txt").c_str()));
  EXPECT_TRUE(HasBackupLog());
  EXPECT_EQ(LastBackup(), "2024/3/6 3:00");
}

TEST_F(DailyMaintenanceTest, TaskTxtTellsWhetherTheTaskRuns) {
  tovi_test::CgiEnvironment env;
  CQToviSystem system;
  system.SetExecutablePath(Program().c_str());
  system.SetDefaultDirectories();
  const std::string stamp = file_ + "/task.txt";
  EXPECT_EQ(system.IsTaskAlive(), 0);
  ASSERT_EQ(Task("2024/03/05 10:07").status, 0);
  EXPECT_EQ(ReadFileBytes(stamp), "2024/3/5 10:07");
  struct Case {
    INT64 age;
    int alive;
  };
  for (const Case& c : {Case{0, 1}, Case{300, 1}, Case{301, 0}}) {
    struct utimbuf times;
    times.actime = times.modtime =
        static_cast<time_t>(system.GetStartTime() - c.age);
    ASSERT_EQ(utime(stamp.c_str(), &times), 0);
    EXPECT_EQ(system.IsTaskAlive(), c.alive) << c.age;
  }
  RemoveFile(stamp.c_str());
  mkdir(stamp.c_str(), 0755);
  EXPECT_EQ(system.IsTaskAlive(), 0);
}

}  // namespace
