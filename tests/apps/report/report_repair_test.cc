// The repair commands on damaged stores: maps and indexes that lost
// entries or hold wrong ones come back as the reports say, and a user's
// reports are written again from the backup copy.
#include <filesystem>
#include <map>
#include <string>

#include "base/stdio_file.h"
#include "tests/apps/report/report_test_support.h"
#include "tests/framework/memory_streams.h"

namespace report_test {
namespace {

// Bob's reports of 5/1 (to Carol; a row on project 12) and 5/2 (to
// Carol and Dave; rows on projects 12 and 13), Carol's of 5/2 (to Bob;
// a row on 13) and Dave's of 5/3 (a row without project).
class ReportRepairTest : public ReportTest {
 protected:
  ReportRepairTest() {
    dave_ = AddUser("Dave");
    system_.GetController().SetStreams(nullptr, output_.out());
    r1_ = Write(bob_, Day(2024, 5, 1), {carol_}, {12});
    r2_ = Write(bob_, Day(2024, 5, 2), {carol_, dave_}, {12, 13});
    r3_ = Write(carol_, Day(2024, 5, 2), {bob_}, {13});
    r4_ = Write(dave_, Day(2024, 5, 3), {}, {0});
    users().SetLoginUserID(admin_);
  }

  DWORD Write(DWORD author, const CQDate& date,
              std::initializer_list<DWORD> recipients,
              std::initializer_list<DWORD> pids) {
    CQReportData data;
    data.Date = date;
    AddRecipients(data, recipients);
    for (DWORD pid : pids) {
      AddMember(*AddRow(data, "row", pid, pid ? "P" : ""), author, "day",
                Time(1, 0));
    }
    return WriteAs(author, data);
  }

  // Every map of the store as text: the date map, each user's date map
  // and change index, each project's rows.
  std::string Maps() {
    std::string text = "Reports:" + Entries(logic().GetReports(0)) + "\n";
    ForEachEntry(
        logic().GetReportUsers(0), [&](const std::string& uid, CQObject* user) {
          text += "user " + uid + ":" +
                  Entries(logic().GetLinked(user, "Reports", -1)) + " /" +
                  Entries(logic().GetLinked(user, "UpdateIndex", -1)) + "\n";
        });
    ForEachEntry(logic().GetReportProjects(0), [&](const std::string& pid,
                                                   CQObject* project) {
      text += "project " + pid + ":" +
              Entries(logic().GetLinked(project, "Works", -1)) + "\n";
    });
    Commit();
    return text;
  }
  template <typename Visit>
  void ForEachEntry(CQObject* map, Visit visit) {
    if (map == nullptr) return;
    CQIFMapIterator* it = logic().GetMapIterator(logic().ToMap(map));
    CQValue key;
    DWORD id = 0;
    while (it->GetNextEntry(key, id)) {
      visit(KeyText(key), logic().GetObjectByID(map, id));
    }
  }
  std::string Entries(CQObject* map) {
    std::string text;
    ForEachEntry(map, [&](const std::string& key, CQObject* object) {
      text += " " + key + "=" + std::to_string(logic().GetObjectID(object));
    });
    return text;
  }
  static std::string KeyText(const CQValue& key) {
    const CQDate* date = key.GetDate();
    if (date != nullptr) {
      return std::to_string(date->month) + "/" + std::to_string(date->day);
    }
    return std::to_string(key.GetDWord());
  }

  // Runs a command with a log file; what it wrote there.
  template <typename Command>
  std::string Logged(Command command) {
    std::string path = dir_.Path("repair.log");
    CQStdioFile log;
    EXPECT_TRUE(log.Open(path.c_str(), CQFile::modeCreate |
                                           CQFile::modeReadWrite |
                                           CQFile::typeText));
    command(&log);
    log.Close();
    Commit();
    return ReadFileBytes(path);
  }
  // What a command wrote to the run's output.
  template <typename Command>
  std::string Printed(Command command) {
    std::string before = output_.Written();
    command();
    Commit();
    return output_.Written().substr(before.size());
  }
  static std::string Line(const char* title, int day, DWORD rid, DWORD other) {
    return std::string(title) + " 2024/5/" + std::to_string(day) + ", " +
           std::to_string(rid) + ", " + std::to_string(other) + "\r\n";
  }
  // A map of the user, for writing.
  CQIFDBMap* UserMap(DWORD uid, const char* link) {
    return logic().ToDBMap(
        logic().GetLinked(logic().GetReportUser(uid, 1), link, -1));
  }
  DWORD UpdateNo(DWORD rid) {
    return logic().GetDWordProperty(logic().FindReportById(rid, 0), "UpdateNo",
                                    0);
  }
  DWORD FirstRowOf(DWORD rid, int index = 0) {
    CQIFList* rows = logic().ToList(
        logic().GetLinked(logic().FindReportById(rid, 0), "Works", -1));
    return logic().GetObjectID(rows->GetAt(index));
  }
  static CQValue Key(const CQDate& date) { return DateKey(date); }
  static CQValue Key(DWORD number) {
    CQValue key;
    key.SetDWord(number);
    return key;
  }

  tovi_test::MemoryStreams output_;
  DWORD dave_ = 0, r1_ = 0, r2_ = 0, r3_ = 0, r4_ = 0;
};

TEST_F(ReportRepairTest, FixReportMapEntersWhatTheMapsLost) {
  const std::string sound = Maps();
  const DWORD row = FirstRowOf(r2_);
  ASSERT_NE(logic()
                .ToDBMap(logic().GetReports(1))
                ->RemoveEntry(Key(Day(2024, 5, 2)), r2_),
            nullptr);
  ASSERT_NE(UserMap(bob_, "Reports")->RemoveEntry(Key(Day(2024, 5, 1)), r1_),
            nullptr);
  ASSERT_NE(
      UserMap(carol_, "UpdateIndex")->RemoveEntry(Key(UpdateNo(r1_)), r1_),
      nullptr);
  ASSERT_TRUE(logic()
                  .ToDBMap(logic().GetProjectWorksById(12, 0))
                  ->RemoveEntry(Key(Day(2024, 5, 2)), row));
  Commit();
  ASSERT_NE(Maps(), sound);

  // Without the project repair the project map stays as it is.
  EXPECT_EQ(Logged([&](CQStdioFile* log) {
              EXPECT_EQ(logic().FixReportMap(log, 0), 1);
            }),
            Line("[Fix UserIndex]", 1, r1_, bob_) +
                Line("[Fix UpdateIndex]", 1, r1_, carol_) +
                Line("[Fix ReportMap]", 2, r2_, bob_));
  // A sound store: nothing to write.
  EXPECT_EQ(Logged([&](CQStdioFile* log) {
              EXPECT_EQ(logic().FixReportMap(log, 0), 1);
            }),
            "");
  EXPECT_EQ(Printed([&] { EXPECT_EQ(logic().FixReportProject(nullptr), 1); }),
            Line("[Fix ProjectMap]", 2, r2_, 12));
  EXPECT_EQ(Maps(), sound);
}

TEST_F(ReportRepairTest, AfterAResetAChangeStillReachesItsReaders) {
  const std::string sound = Maps();
  users().SetLoginUserID(carol_);
  logic().MarkRead(r1_);
  Commit();

  // With a log file: only the repair lines there, no progress lines.
  EXPECT_EQ(Printed([&] {
              std::string log = Logged([&](CQStdioFile* file) {
                EXPECT_EQ(logic().ResetReportMap(file), 1);
              });
              EXPECT_NE(log.find("[Fix ReportMap] 2024/5/1"),
                        std::string::npos);
              EXPECT_EQ(log.find("Reset"), std::string::npos);
            }),
            "");
  EXPECT_EQ(Maps(), sound);

  // Bob changes his older report: Carol has it to read again.
  users().SetLoginUserID(bob_);
  CQReportData data;
  data.RID = r1_;
  data.Date = Day(2024, 5, 1);
  data.Content = "changed";
  CQDWordArray added;
  logic().ModifyReport(data, CQDWordArray(), added);
  Commit();
  users().SetLoginUserID(carol_);
  EXPECT_TRUE(logic().IsUnread(r1_, 0));
  logic().RefreshToRead(0);
  CQIFTable* to_read = logic().ToTable(logic().GetToRead(0));
  CQValue* listed = to_read->Find(Key(UpdateNo(r1_)));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->GetDWord(), r1_);
  Commit();

  // Without a file the steps are announced.
  const std::string changed = Maps();
  std::string printed =
      Printed([&] { EXPECT_EQ(logic().ResetReportMap(nullptr), 1); });
  EXPECT_EQ(printed.find("Reset User Map...\r\nReset Project Map...\r\n"
                         "Reset Report Map...\r\nFix Report Map...\r\n"),
            0u);
  EXPECT_EQ(Maps(), changed);
}

TEST_F(ReportRepairTest, FixReportRelationRebuildsOneUsersMaps) {
  // A second report of Bob on 5/1, and a wrong entry in his index.
  CQObject* twin = FileReport(bob_, Day(2024, 5, 1), false);
  logic().SetDWordProperty(twin, "UpdateNo", 900);
  const DWORD twin_id = logic().GetObjectID(twin);
  ASSERT_TRUE(UserMap(bob_, "UpdateIndex")
                  ->Add(Key(DWORD{999}), logic().FindReportById(r4_, 1)));
  Commit();

  EXPECT_EQ(Printed([&] { logic().FixReportRelation(bob_); }),
            "2024/5/1 Report#" + std::to_string(r1_) +
                " put instead of Report#" + std::to_string(twin_id) + "\r\n");
  EXPECT_EQ(Entries(logic().GetUserReportsById(bob_, 0)),
            " 5/1=" + std::to_string(r1_) + " 5/2=" + std::to_string(r2_));
  // His own reports, the twin among them, and Carol's to him.
  std::map<DWORD, DWORD> expected = {{UpdateNo(r1_), r1_},
                                     {UpdateNo(r2_), r2_},
                                     {UpdateNo(r3_), r3_},
                                     {900, twin_id}};
  std::string index;
  for (const auto& [number, rid] : expected) {
    index += " " + std::to_string(number) + "=" + std::to_string(rid);
  }
  EXPECT_EQ(Entries(logic().GetUserUpdateIndexById(bob_, 0)), index);
  Commit();
}

TEST_F(ReportRepairTest, CheckReportRelationOnlyReports) {
  ASSERT_NE(UserMap(bob_, "Reports")->RemoveEntry(Key(Day(2024, 5, 2)), r2_),
            nullptr);
  Commit();
  const std::string damaged = Maps();
  EXPECT_EQ(Logged([&](CQStdioFile* log) {
              EXPECT_EQ(logic().CheckReportRelation(log), 1);
            }),
            "2024/5/2, " + std::to_string(r2_) + ", " + std::to_string(bob_) +
                "\r\n");
  EXPECT_EQ(Maps(), damaged);

  std::string debug =
      Printed([&] { EXPECT_EQ(logic().DebugReports(nullptr), 1); });
  EXPECT_EQ(
      debug.find("[ReportMap ID] " +
                 std::to_string(logic().GetObjectID(logic().GetReports(0))) +
                 "\r\n[Count ReportMap] 4\r\n"),
      0u);
  Commit();

  // A report whose author has no map in the store.
  FileReport(777, Day(2024, 5, 9), false);
  Commit();
  EXPECT_EQ(ErrorOf([&] { logic().CheckReportRelation(nullptr); }), 401);
  Discard();
}

TEST_F(ReportRepairTest, TheIdWalkCommitsEveryTwoHundredIds) {
  // Enough reports for more than 200 object ids.
  CQDate day = Day(2024, 6, 1);
  while (logic().GetDatabaseLastID("report", "report", 0, kLogicUnitSize) <=
         260) {
    Write(dave_, day, {}, {0});
    day.NextDay();
  }
  DWORD broken = Write(dave_, Day(2024, 8, 1), {}, {0});
  ASSERT_GT(broken, 200u);
  ASSERT_LT(r2_, 200u);
  ASSERT_NE(logic()
                .ToDBMap(logic().GetReports(1))
                ->RemoveEntry(Key(Day(2024, 5, 2)), r2_),
            nullptr);
  logic().DeleteProperty(logic().FindReportById(broken, 1), "Date");
  Commit();

  // The walk fails at the broken report; what it fixed before its last
  // commit stays.
  EXPECT_EQ(ErrorOf([&] { logic().FixReportMap(nullptr, 0); }), 401);
  Discard();
  EXPECT_NE(logic()
                .ToDBMap(logic().GetReports(0))
                ->FindEntry(Key(Day(2024, 5, 2)), r2_),
            nullptr);
}

TEST_F(ReportRepairTest, ResumeReportWritesTheBackupAgain) {
  // Bob's reports of 5/10 (to Carol, a file, her comment, read by her),
  // 5/11 (to Carol, a file) and 5/12.
  CQReportData first;
  first.Date = Day(2024, 5, 10);
  first.Content = "first";
  AddRecipients(first, {carol_});
  AddMember(*AddRow(first, "row", 12, "P"), bob_, "day", Time(2, 0));
  AddUpload(first, "a.txt", "AAA");
  const DWORD lost = WriteAs(bob_, first);
  users().SetLoginUserID(carol_);
  logic().SetComment(lost, "seen");
  logic().MarkRead(lost);
  Commit();
  CQReportData second;
  second.Date = Day(2024, 5, 11);
  AddRecipients(second, {carol_});
  AddUpload(second, "b.txt", "BBB");
  const DWORD deleted = WriteAs(bob_, second);
  CQReportData third;
  third.Date = Day(2024, 5, 12);
  const DWORD kept = WriteAs(bob_, third);
  CQReportData old_first;
  old_first.RID = lost;
  ASSERT_TRUE(logic().ReadReport(old_first, 0, 0, 1));
  Commit();
  std::filesystem::create_directories(dir_.Path("back"));
  std::filesystem::copy(dir_.Path("report"), dir_.Path("back/report"),
                        std::filesystem::copy_options::recursive);

  // The first is lost from the store with its file left on disk; the
  // second is deleted with its file.
  ASSERT_TRUE(logic()
                  .ToDBMap(logic().GetReports(1))
                  ->DeleteEntry(Key(Day(2024, 5, 10)), lost));
  users().SetLoginUserID(bob_);
  logic().DeleteReport(deleted);
  Commit();
  const DWORD counter = logic().GetUpdateNo(0);
  const DWORD old_fid = old_first.Files.GetHead()->FID;
  ASSERT_EQ(StoredFile("report", old_fid), "AAA");

  // Runs that never committed left files under the ids that come after
  // the last report; the restored file takes one of them.
  const DWORD kLeft = 200;
  for (DWORD id = kept + 1; id <= kept + kLeft; ++id) {
    if (StoredFile("report", id) == "<none>") {
      dir_.Write("file/report/" + std::to_string(id), "left by a killed run");
    }
  }

  users().SetLoginUserID(admin_);
  std::string printed = Printed([&] { logic().ResumeReport(bob_); });
  // The fixture's reports of 5/1 and 5/2 are still in the store.
  auto held = [](int day, DWORD rid) {
    return "2024/5/" + std::to_string(day) + " Report#" + std::to_string(rid) +
           " not restored: Report#" + std::to_string(rid) +
           " holds the date\r\n";
  };
  EXPECT_EQ(printed, held(1, r1_) + held(2, r2_) + "2024/5/11 Report#" +
                         std::to_string(deleted) +
                         " file b.txt not restored: no content\r\n" +
                         held(12, kept));
  EXPECT_EQ(logic().GetLoginUserID(), admin_);

  const DWORD again =
      logic().GetReportIdByDate(bob_, Day(2024, 5, 10), 0, nullptr, nullptr);
  const DWORD second_again =
      logic().GetReportIdByDate(bob_, Day(2024, 5, 11), 0, nullptr, nullptr);
  ASSERT_NE(again, 0u);
  ASSERT_NE(second_again, 0u);
  EXPECT_NE(again, lost);
  EXPECT_EQ(
      logic().GetReportIdByDate(bob_, Day(2024, 5, 12), 0, nullptr, nullptr),
      kept);
  CQReportData restored;
  restored.RID = again;
  users().SetLoginUserID(bob_);
  ASSERT_TRUE(logic().ReadReport(restored, 0, 0, 1));
  // New change numbers, the old stamps, the comment, the file's content.
  EXPECT_GT(restored.UpdateNo, counter);
  EXPECT_GT(UpdateNo(second_again), counter);
  EXPECT_NE(restored.UpdateNo, UpdateNo(second_again));
  EXPECT_EQ(restored.CUID, bob_);
  EXPECT_EQ(restored.CDT.CQDate::Compare(old_first.CDT), 0);
  EXPECT_STREQ(restored.Content.GetString(), "first");
  ASSERT_EQ(restored.Recipients.GetCount(), 1);
  EXPECT_STREQ(restored.Recipients.GetHead()->Comment.GetString(), "seen");
  ASSERT_EQ(restored.Works.GetCount(), 1);
  EXPECT_EQ(restored.Works.GetHead()->Members.GetHead()->Time.hour, 2);
  ASSERT_EQ(restored.Files.GetCount(), 1);
  const DWORD new_fid = restored.Files.GetHead()->FID;
  EXPECT_NE(new_fid, old_fid);
  EXPECT_GT(new_fid, kept);
  EXPECT_LE(new_fid, kept + kLeft);
  EXPECT_STREQ(restored.Files.GetHead()->Name.GetString(), "a.txt");
  Commit();
  EXPECT_EQ(StoredFile("report", new_fid), "AAA");

  // Read by its author and its recipient; the project index has it.
  EXPECT_FALSE(logic().IsUnread(again, 0));
  users().SetLoginUserID(carol_);
  EXPECT_FALSE(logic().IsUnread(again, 0));
  EXPECT_FALSE(logic().IsUnread(second_again, 0));
  EXPECT_TRUE(logic().HasProjectWorks(12, 0, 0));
  Commit();
}

}  // namespace
}  // namespace report_test
