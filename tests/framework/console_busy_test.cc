// The console check and backup beside a running request: a database that
// another process holds (a child holding it open for writing) is busy,
// never damaged. Held beyond the wait, the check names it busy and repairs
// nothing, and the backup stops with error 117 and takes the site back on
// line (no state 3); released within the wait, both run as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/database_manager.h"
#include "tests/framework/test_system.h"
#include "tests/held_database.h"

namespace {

using tovi_test::CgiEnvironment;
using tovi_test::RunSystem;
using tovi_test::ScratchDir;
using tovi_test::TestSystem;

// Report texts (Shift_JIS).
const std::string kBusy =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcd\x8e\x67"
    "\x97\x70\x92\x86\x82\xc5\x82\xb7";
const std::string kBusyList =
    "\x88\xc8\x89\xba\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b"
    "\x83\x58\x82\xcd\x8e\x67\x97\x70\x92\x86\x82\xcc\x82\xbd\x82\xdf"
    "\x8c\x9f\x8d\xb8\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
const std::string kAllSound =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcd\x91\x53\x82\xc4"
    "\x90\xb3\x8f\xed\x82\xc5\x82\xb7";
// "破損": damaged, in every damage text.
const std::string kDamaged = "\x94\x6a\x91\xb9";

class ConsoleBusyTest : public ::testing::Test {
 protected:
  ConsoleBusyTest() {
    std::filesystem::create_directories(Db());
    CQDBManager manager(new CQDBObjectCreator);
    manager.OpenRoot(Db().c_str(), "t", kDBWrite, 0x40000);
    manager.CommitAll();
  }

  std::string Db() const { return dir_.Path("db"); }
  // A console command whose database waits last `retries` attempts.
  std::string Console(const char* command, int retries) {
    CgiEnvironment env;
    TestSystem system;
    system.GetDBManager()->SetBusyRetries(retries);
    return RunSystem(system, {dir_.Path("tovi"), command});
  }
  // Every error log line written so far.
  std::string LogText() {
    std::string text;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_.Path("db/log"))) {
      text += ReadFileBytes(entry.path().string());
    }
    return text;
  }

  ScratchDir dir_;
};

TEST_F(ConsoleBusyTest, HeldBeyondTheWaitIsBusyAndNothingIsRepaired) {
  const std::string main = dir_.Read("db/t.dbf");
  const std::string mirror = dir_.Read("db/t.dbb");
  HeldDatabase held(Db(), "t");
  ASSERT_TRUE(held.held());

  std::string output = Console("check", 3);
  EXPECT_EQ(output.rfind("Checking the database files.\r\nOK\r\n", 0), 0u)
      << output;
  for (const char* file : {"/t.dbf", "/t.dbb"}) {
    EXPECT_NE(output.find("BUSY " + Db() + file + "\r\n"), std::string::npos)
        << output;
  }
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
  std::string report = dir_.Read("check.txt");
  EXPECT_NE(report.find(Db() + "/t.dbf (262144 bytes)\r\nBUSY\r\n" + kBusy +
                        "\r\n\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(kBusyList + "\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(kAllSound), std::string::npos) << report;
  EXPECT_EQ(report.find(kDamaged), std::string::npos) << report;

  output = Console("backup", 3);
  EXPECT_NE(output.find("ERROR"), std::string::npos) << output;
  EXPECT_NE(LogText().find("ERROR(117) " + Db() + "/t.db"), std::string::npos)
      << LogText();
  EXPECT_FALSE(dir_.Exists("mm.txt"));
  EXPECT_FALSE(dir_.Exists("db/back/t.dbf"));

  // Nothing was restored, set aside or deleted.
  EXPECT_EQ(dir_.Read("db/t.dbf"), main);
  EXPECT_EQ(dir_.Read("db/t.dbb"), mirror);
  EXPECT_FALSE(dir_.Exists("db/t.dbc"));
}

TEST_F(ConsoleBusyTest, ReleasedWithinTheWaitIsCheckedAndBackedUp) {
  for (const char* command : {"check", "backup"}) {
    SCOPED_TRACE(command);
    HeldDatabase held(Db(), "t");
    ASSERT_TRUE(held.held());
    held.ReleaseAfter(200);
    std::string output = Console(command, 3 * kDBOpenRetries);
    EXPECT_EQ(output.find("BUSY"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    EXPECT_NE(output.find("OK\r\n"), std::string::npos) << output;
  }
  std::string report = dir_.Read("check.txt");
  EXPECT_NE(report.find(kAllSound), std::string::npos) << report;
  EXPECT_EQ(dir_.Read("db/back/t.dbf"), dir_.Read("db/t.dbf"));
  EXPECT_FALSE(dir_.Exists("mm.txt"));
}

}  // namespace
