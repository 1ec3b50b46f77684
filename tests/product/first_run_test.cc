// The first run of a fresh site: whatever the first request or console
// command is, the site's databases are created and set up once, under the
// first-run mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "common/tovi_user_cgi_app.h"
#include "product/tovi_system.h"
#include "tests/product/product_site.h"

namespace {

using product_test::ProductSiteTest;
using product_test::SiteSetup;

// The main files of the databases a site needs, below the database
// directory.
const char* const kSiteDatabaseFiles[] = {
    "system.dbf",        "user/user.dbf",         "project/project.dbf",
    "report/report.dbf", "schedule/schedule.dbf", "memo/memo.dbf",
};

// BackupTime opens a SiteSetup, whose constructor prepares the site, so on a fresh site the helper
// would itself make the first run. Tests therefore look at the mark and the files before they ask
// for the backup time.
class FirstRunTest : public ProductSiteTest {
 protected:
  // The stored daily backup time as "H:MM", "none" when there is none.
  std::string BackupTime() {
    SiteSetup setup(ProgramPath());
    CQTime time;
    CQUserLogic* logic = setup.system().GetToviUserApp()->GetUserLogic();
    if (!logic->GetBackupTime(time)) return "none";
    // The minute is written as tens and units to keep a leading zero: 3 and 0 give "3:00", where
    // the plain number would give "3:0".
    return std::to_string(time.hour) + ":" + std::to_string(time.minute / 10) +
           std::to_string(time.minute % 10);
  }
  // A missing mark file and an empty one both give "".
  std::string Mark() {
    return std::filesystem::exists(DatabasePath("setup.txt"))
               ? ReadFileBytes(DatabasePath("setup.txt"))
               : "";
  }
};

TEST_F(FirstRunTest, AFreshSiteServesItsFirstPublicPage) {
  Page("hello", "hello /%_LID%/");
  EXPECT_EQ(Get("_f=hello"), "hello 0");
  for (const char* file : kSiteDatabaseFiles) {
    EXPECT_TRUE(std::filesystem::exists(DatabasePath(file))) << file;
  }
  EXPECT_NE(Mark(), "");
  EXPECT_EQ(BackupTime(), "3:00");
  SiteSetup setup(ProgramPath());
  CQDateTime last;
  EXPECT_TRUE(
      setup.system().GetToviUserApp()->GetUserLogic()->GetLastBackupTime(last));
}

TEST_F(FirstRunTest, AConsoleCommandSetsUpAFreshSiteToo) {
  std::string output = Console({"check"});
  EXPECT_NE(output.find("OK"), std::string::npos) << output;
  for (const char* file : kSiteDatabaseFiles) {
    EXPECT_TRUE(std::filesystem::exists(DatabasePath(file))) << file;
  }
  EXPECT_EQ(BackupTime(), "3:00");
}

TEST_F(FirstRunTest, ASetUpSiteIsNotSetUpAgain) {
  Page("hello", "hello");
  ASSERT_EQ(Get("_f=hello"), "hello");
  {
    // The inner scope matters: the destructor of SiteSetup flushes and closes the databases, so
    // 5:30 is stored before the next request opens them with its own system.
    SiteSetup setup(ProgramPath());
    setup.system().GetToviUserApp()->GetUserLogic()->SetBackupTime(5, 30);
  }
  // 5:30 differs from the 3:00 of a first run, so a repeated set-up would show in the time even if
  // it wrote the same mark.
  std::string mark = Mark();
  EXPECT_EQ(Get("_f=hello"), "hello");
  EXPECT_EQ(BackupTime(), "5:30");
  EXPECT_EQ(Mark(), mark);
}

TEST_F(FirstRunTest, ADatabaseLostAfterTheSetUpIsNotMadeAgainEmpty) {
  Page("hello", "hello");
  ASSERT_EQ(Get("_f=hello"), "hello");
  // Only the report directory goes; setup.txt lies directly in the database directory and stays,
  // so the site still counts as set up.
  std::filesystem::remove_all(DatabasePath("report"));
  EXPECT_EQ(Get("_f=hello"), "hello");
  EXPECT_FALSE(std::filesystem::exists(DatabasePath("report/report.dbf")));
}

// A system whose first set-up fails.
class FailingSetupSystem : public CQToviSystem {
 public:
  void RunInitialSetup() override { ThrowError(kErrBadValue); }
};

TEST_F(FirstRunTest, AFailedSetUpIsMadeAgainByTheNextRun) {
  Page("hello", "hello");
  Page("error", "error /%_ec%/");
  tovi_test::HttpRequest request = tovi_test::HttpRequest::Form("GET", "");
  request.query = "_f=hello";
  request.program = ProgramPath();
  // The request is built by hand because Run() makes its own CQToviSystem and could not use the
  // failing one.
  FailingSetupSystem failing;
  EXPECT_EQ(tovi_test::RunRequest(failing, request).body, "error 405");
  // This must come before the next Get, whose ordinary system completes the set-up and writes the
  // mark.
  EXPECT_EQ(Mark(), "");
  EXPECT_EQ(Get("_f=hello"), "hello");
  EXPECT_NE(Mark(), "");
  EXPECT_EQ(BackupTime(), "3:00");
}

}  // namespace
