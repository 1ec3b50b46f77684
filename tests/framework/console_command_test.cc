// The framework's console commands, run as the test program from the
// command line: the error log, check, backup and optimize.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/file.h"
#include "framework/console_commands.h"
#include "framework/system.h"
#include "tests/framework/test_site.h"

namespace {

// Report texts (Shift_JIS).
const std::string kRestored =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xf0\x95\x9c\x8b\x8c"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
const std::string kBroken =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xaa\x94\x6a\x91\xb9"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
const std::string kAllSound =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcd\x91\x53\x82\xc4"
    "\x90\xb3\x8f\xed\x82\xc5\x82\xb7";
const std::string kBrokenList =
    "\x88\xc8\x89\xba\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58"
    "\x82\xaa\x94\x6a\x91\xb9\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
const std::string kRule(70, '-');

class ConsoleCommandTest : public ::testing::Test {
 protected:
  // Overwrites `count` bytes at `offset` of a file with 0xEE.
  static void Damage(const std::string& path, long offset, int count) {
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr) << path;
    fseek(file, offset, SEEK_SET);
    for (int i = 0; i < count; ++i) fputc(0xEE, file);
    fclose(file);
  }
  // The error log name and line of a failure at `when`.
  static std::string LogName(time_t when) {
    char name[32];
    strftime(name, sizeof(name), "e%Y%m%d.log", localtime(&when));
    return name;
  }
  static std::string LogLine(time_t when, const std::string& rest) {
    struct tm* t = localtime(&when);
    char line[64];
    snprintf(line, sizeof(line), "%d/%d/%d %d:%02d ", t->tm_year + 1900,
             t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min);
    return line + rest + "\r\n";
  }
  std::string Seed() { return site_.Console({"seed"}); }

  TestSite site_;
};

TEST_F(ConsoleCommandTest, FailurePrintsErrorAndAppendsTheLogLine) {
  time_t before = time(nullptr);
  std::string first = site_.Console({"fail"});
  std::string second = site_.Console({"fail"});
  time_t after = time(nullptr);
  // A run that straddles a minute may carry either start time.
  std::string log_path = site_.db + "/log/" + LogName(before);
  EXPECT_EQ(first, "ERROR\r\n" + log_path + "\r\n");
  EXPECT_EQ(second, first);
  std::string log = TestSite::Read(log_path);
  std::string line = LogLine(before, "ERROR(404) console boom");
  std::string late = LogLine(after, "ERROR(404) console boom");
  EXPECT_TRUE(log == line + line || log == line + late || log == late + late)
      << log;
}

TEST_F(ConsoleCommandTest, CheckRestoresADamagedMirror) {
  EXPECT_EQ(Seed(), "");
  Damage(site_.db + "/test.dbb", 0, 16);
  // The optimiser's and the backup's directories are not checked.
  TestSite::Write(site_.db + "/dup/junk.dbf", "junk");
  TestSite::Write(site_.db + "/back/junk.dbb", "junk");
  std::string report_path = site_.prog + "/check.txt";
  EXPECT_EQ(site_.Console({"check"}),
            "Checking the database files.\r\nOK\r\nPlease look at " +
                report_path + "\r\n");
  std::string report = TestSite::Read(report_path);
  std::string mirror = site_.db + "/test.dbb (262144 bytes)\r\nERROR(";
  size_t at = report.find(mirror);
  ASSERT_NE(at, std::string::npos) << report;
  size_t end = report.find(")\r\n", at + mirror.size());
  EXPECT_EQ(report.substr(end, 3 + kRestored.size() + 4),
            ")\r\n" + kRestored + "\r\n\r\n");
  EXPECT_NE(report.find(site_.db + "/test.dbf (262144 bytes)\r\nOK\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(report.substr(report.size() - kAllSound.size() - 74),
            kRule + "\r\n" + kAllSound + "\r\n");

  // The mirror is sound again.
  site_.Console({"check"});
  report = TestSite::Read(report_path);
  EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
}

TEST_F(ConsoleCommandTest, DatabaseBrokenOnBothSidesStopsTheBackup) {
  EXPECT_EQ(Seed(), "");
  Damage(site_.db + "/test.dbf", 0, 16);
  Damage(site_.db + "/test.dbb", 0, 16);
  EXPECT_EQ(site_.Console({"check"}),
            "Checking the database files.\r\nOK\r\n" + kBroken +
                "\x81\x42\r\nPlease look at " + site_.prog + "/check.txt\r\n");
  std::string report = TestSite::Read(site_.prog + "/check.txt");
  EXPECT_NE(report.find(kRule + "\r\n" + kBrokenList + "\r\n" + site_.db +
                        "/test.dbb\r\n" + site_.db + "/test.dbf\r\n"),
            std::string::npos)
      << report;

  // The backup refuses and leaves the site in maintenance, state 3.
  EXPECT_EQ(site_.Console({"backup"}),
            "Backupping the database files.\r\n" + kBroken + "\x81\x42\r\n");
  EXPECT_EQ(TestSite::Read(site_.prog + "/mm.txt"), "3\r\n");
  EXPECT_FALSE(TestSite::Exists(site_.db + "/back/test.dbf"));
}

TEST_F(ConsoleCommandTest, BackupCopiesMainFilesAndFailsLoudly) {
  EXPECT_EQ(Seed(), "");
  // Databases in the optimiser's and the backup's own directories are not
  // part of the tree.
  TestSite::Write(site_.db + "/dup/old.dbf", "x");
  EXPECT_EQ(site_.Console({"backup"}),
            "Backupping the database files.\r\nOK\r\n");
  EXPECT_EQ(TestSite::Read(site_.db + "/back/test.dbf"),
            TestSite::Read(site_.db + "/test.dbf"));
  EXPECT_TRUE(TestSite::Exists(site_.db + "/back/test_1.dbf"));
  EXPECT_FALSE(TestSite::Exists(site_.db + "/back/test.dbb"));
  EXPECT_FALSE(TestSite::Exists(site_.db + "/back/dup"));
  EXPECT_FALSE(TestSite::Exists(site_.prog + "/mm.txt"));
  std::string previous = TestSite::Read(site_.db + "/back/test.dbf");

  // A copy that cannot be made (another process holds a database file)
  // fails the command: ERROR, the log line, the previous backup kept and
  // the site back on line.
  time_t before = time(nullptr);
  CQFile holder;
  ASSERT_EQ(holder.Open((site_.db + "/test_1.dbf").c_str(),
                        CQFile::modeRead | CQFile::shareDenyWrite),
            1);
  std::string output = site_.Console({"backup"});
  holder.Close();
  std::string log_path = site_.db + "/log/" + LogName(before);
  EXPECT_EQ(output,
            "Backupping the database files.\r\nERROR\r\n" + log_path + "\r\n");
  EXPECT_NE(TestSite::Read(log_path).find(" ERROR(2) " + site_.db +
                                          "/test_1.dbf\r\n"),
            std::string::npos);
  EXPECT_EQ(TestSite::Read(site_.db + "/back/test.dbf"), previous);
  EXPECT_TRUE(TestSite::Exists(site_.db + "/back/test_1.dbf"));
  EXPECT_FALSE(TestSite::Exists(site_.db + "/back/.new"));
  EXPECT_FALSE(TestSite::Exists(site_.prog + "/mm.txt"));
}

TEST_F(ConsoleCommandTest, OptimizeRebuildsAndFailsLoudly) {
  EXPECT_EQ(Seed(), "");
  TestSite::Write(site_.db + "/org/junk.dbf", "junk");
  EXPECT_EQ(site_.Console({"optimize"}), "Optimizing the database files.\r\n" +
                                             site_.db + "/test.dbf\r\nOK\r\n");
  EXPECT_FALSE(TestSite::Exists(site_.prog + "/mm.txt"));
  EXPECT_EQ(site_.Console({"check"}).find("ERROR"), std::string::npos);

  // Without room for its work directory the optimiser fails.
  std::string command = "rm -rf '" + site_.db + "/dup'";
  ASSERT_EQ(system(command.c_str()), 0);
  TestSite::Write(site_.db + "/dup", "in the way");
  EXPECT_EQ(site_.Console({"optimize"}), "Optimizing the database files.\r\n" +
                                             site_.db +
                                             "/test.dbf\r\nERROR\r\nERROR\r\n");
  EXPECT_FALSE(TestSite::Exists(site_.prog + "/mm.txt"));
}

// The system object of the test site, for the commands run in this
// process.
class SiteSystem : public CQSystem {
 public:
  explicit SiteSystem(const TestSite& site) {
    exe_dir_ = (site.prog + "/").c_str();
    db_dir_ = site.db.c_str();
    file_dir_ = site.file.c_str();
  }
};

// Commands of a system that may drop databases broken beyond repair.
class DroppingCommands : public CQDatabaseCommands {
 public:
  using CQDatabaseCommands::CQDatabaseCommands;
  int CanDeleteBrokenDatabase(const char*, const char*) override { return 1; }
};

TEST_F(ConsoleCommandTest, DatabaseBrokenOnBothSidesIsDeletedWhereAllowed) {
  EXPECT_EQ(Seed(), "");
  Damage(site_.db + "/test.dbf", 0, 16);
  Damage(site_.db + "/test.dbb", 0, 16);
  SiteSystem system(site_);
  DroppingCommands commands(&system);
  CQStringList broken;
  EXPECT_EQ(commands.CheckDirectory(site_.db.c_str(), broken, nullptr), 1);
  EXPECT_TRUE(broken.IsEmpty());
  EXPECT_FALSE(TestSite::Exists(site_.db + "/test.dbf"));
  EXPECT_FALSE(TestSite::Exists(site_.db + "/test.dbb"));
  // Without that permission the same database is listed as broken.
  Seed();
  Damage(site_.db + "/test.dbf", 0, 16);
  Damage(site_.db + "/test.dbb", 0, 16);
  CQDatabaseCommands strict(&system);
  EXPECT_EQ(strict.CheckDirectory(site_.db.c_str(), broken, nullptr), 0);
  EXPECT_EQ(broken.GetCount(), 2);
  EXPECT_TRUE(TestSite::Exists(site_.db + "/test.dbf"));
}

}  // namespace
