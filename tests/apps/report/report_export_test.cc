// The CSV export of work rows, byte for byte and read back by an
// independent CSV reader, its preview pages, saved conditions and the text
// dump; web exports take only the reports the viewer may read.
#include <stdio.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/report/ja_texts.h"
#include "common/ja_texts.h"
#include "tests/apps/report/report_test_support.h"
#include "tests/framework/memory_streams.h"

namespace report_test {
namespace {

// The project logic of these tests: the codes of known projects.
class CodeLogic : public CQToviLogicBase {
 public:
  explicit CodeLogic(CQSystem* system) : CQToviLogicBase(system) {}
  const char* GetProjectCode(DWORD pid, int writable) override {
    ++lookups;
    auto it = codes.find(pid);
    return it != codes.end() ? it->second.c_str() : nullptr;
  }
  std::map<DWORD, std::string> codes;
  int lookups = 0;
};

// "工事A": a project name in Shift_JIS.
constexpr char kKiln[] =
    "\x8d\x48\x8e\x96"
    "A";

// Bob's report of 3/5: a row on project 7 (code "K-7") with his and
// Carol's time (25:00, beyond the end hour now) and a row without
// members; Carol's report of 3/6 with Bob's time on project 8 (no code)
// and his comment; Bob's report of 4/1.
class ReportExportTest : public ReportTest {
 protected:
  ReportExportTest() {
    codes_ = new applogic_test::NamedApp<CodeLogic>(&system_, "Project");
    system_.GetAppList().AddTail(codes_);
    codes_->logic->codes[7] = "K-7";
    dave_ = AddUser("Dave");
    system_.GetController().SetStreams(nullptr, output_.out());

    logic().SetEndHour(26);
    Commit();
    CQReportData first;
    first.Date = Day(2024, 3, 5);
    first.Content = "c1";
    CQReportWorkData* row = AddRow(first, "Pour \"A\"", 7, kKiln);
    row->Content = "line1\r\nline2";
    row->StartTime = Time(8, 0);
    row->EndTime = Time(17, 30);
    CQReportWorkMemberData* bob = AddMember(*row, bob_, "day", Time(7, 30));
    bob->Type = "T1";
    bob->Benefit = "B1";
    AddMember(*row, carol_, "half", Time(25, 0));
    AddRow(first, "Line\r\nbreak");
    AddUpload(first, "plan.txt", "abc");
    bobs_ = WriteAs(bob_, first);
    logic().ClearEndHour();
    Commit();

    CQReportData second;
    second.Date = Day(2024, 3, 6);
    AddMember(*AddRow(second, "Survey", 8, "Dam"), bob_, "day", Time(2, 0));
    AddRecipients(second, {bob_});
    carols_ = WriteAs(carol_, second);
    users().SetLoginUserID(bob_);
    logic().SetComment(carols_, "ok");
    Commit();

    CQReportData later;
    later.Date = Day(2024, 4, 1);
    AddMember(*AddRow(later, "Later", 7, "Kiln"), bob_, "day", Time(1, 0));
    WriteAs(bob_, later);
    users().SetLoginUserID(admin_);
  }

  void Settings(int times, int content, const char* mode) {
    logic().SetCSVTime(times);
    logic().SetCSVContent(content);
    logic().SetMode(mode);
    Commit();
  }
  static CQReportExportArgData March() {
    CQReportExportArgData cond;
    cond.StartDate = Day(2024, 3, 1);
    cond.EndDate = Day(2024, 3, 31);
    return cond;
  }
  // The CSV of March written to the run's output by `viewer`.
  std::string Output(const CQReportExportArgData& cond, DWORD viewer) {
    std::string before = output_.Written();
    logic().WriteWorksCSV(cond, viewer, nullptr);
    Commit();
    return output_.Written().substr(before.size());
  }
  std::string Dump(const CQReportExportArgData& cond) {
    std::string before = output_.Written();
    logic().WriteReportText(cond, CQReportLogic::kViewerAll, nullptr);
    Commit();
    return output_.Written().substr(before.size());
  }
  // The member ids of Bob's first row.
  void FirstRow(DWORD& wid, DWORD& bob_mid, DWORD& carol_mid) {
    CQReportData data;
    data.RID = bobs_;
    users().SetLoginUserID(bob_);
    ASSERT_TRUE(logic().ReadReport(data, 0, 0, 1));
    const CQReportWorkData* row = data.Works.GetHead();
    wid = row->WID;
    bob_mid = row->Members.GetHead()->MID;
    carol_mid = row->Members.GetTail()->MID;
    users().SetLoginUserID(admin_);
  }
  static std::vector<std::string> Lines(
      const CQPtrList<CQReportExportData>& l) {
    std::vector<std::string> lines;
    for (CQPosition pos = l.GetHeadPosition(); pos != nullptr;) {
      const CQReportExportData* row = l.GetNext(pos);
      lines.push_back(std::to_string(row->Date.day) + " " +
                      row->User.GetString());
    }
    return lines;
  }

  applogic_test::NamedApp<CodeLogic>* codes_;
  tovi_test::MemoryStreams output_;
  DWORD dave_ = 0, bobs_ = 0, carols_ = 0;
};

TEST_F(ReportExportTest, CsvLinesByTheSettings) {
  const std::string kiln = kKiln;
  struct Case {
    int times, content;
    const char* mode;
    std::string csv;
  } cases[] = {
      {0, 0, "",
       "\"20240305\",\"Pour \"\"A\"\"\",\"Bob\",\"K-7\",\"" + kiln +
           "\",\"T1\",\"day\",\"7:30\",\"B1\"\r\n"
           "\"20240305\",\"Pour \"\"A\"\"\",\"Carol\",\"K-7\",\"" +
           kiln +
           "\",\"\",\"half\",\"\",\"\"\r\n"
           "\"20240306\",\"Survey\",\"Bob\",\"\",\"Dam\",\"\",\"day\","
           "\"2:00\",\"\"\r\n"},
      // Mode "s": the row without members is its author's; the line
      // break in its subject is a bare LF on the way to the browser.
      {1, 0, "s",
       "\"20240305\",\"Pour \"\"A\"\"\",\"Bob\",\"K-7\",\"" + kiln +
           "\",\"T1\",\"day\",\"7:30\",\"B1\",\"8:00\",\"17:30\"\r\n"
           "\"20240305\",\"Pour \"\"A\"\"\",\"Carol\",\"K-7\",\"" +
           kiln +
           "\",\"\",\"half\",\"\",\"\",\"8:00\",\"17:30\"\r\n"
           "\"20240305\",\"Line\nbreak\",\"Bob\",\"\",\"\",\"\",\"\",\"\","
           "\"\",\"\",\"\"\r\n"
           "\"20240306\",\"Survey\",\"Bob\",\"\",\"Dam\",\"\",\"day\","
           "\"2:00\",\"\",\"\",\"\"\r\n"},
      // Mode "S" is not "s"; the content stands on a row's first line.
      {0, 1, "S",
       "\"20240305\",\"Pour \"\"A\"\"\",\"Bob\",\"K-7\",\"" + kiln +
           "\",\"T1\",\"day\",\"7:30\",\"B1\",\"line1\nline2\"\r\n"
           "\"20240305\",\"Pour \"\"A\"\"\",\"Carol\",\"K-7\",\"" +
           kiln +
           "\",\"\",\"half\",\"\",\"\",\"\"\r\n"
           "\"20240306\",\"Survey\",\"Bob\",\"\",\"Dam\",\"\",\"day\","
           "\"2:00\",\"\",\"\"\r\n"},
      {1, 1, "s",
       "\"20240305\",\"Pour \"\"A\"\"\",\"Bob\",\"K-7\",\"" + kiln +
           "\",\"T1\",\"day\",\"7:30\",\"B1\",\"8:00\",\"17:30\","
           "\"line1\nline2\"\r\n"
           "\"20240305\",\"Pour \"\"A\"\"\",\"Carol\",\"K-7\",\"" +
           kiln +
           "\",\"\",\"half\",\"\",\"\",\"8:00\",\"17:30\",\"\"\r\n"
           "\"20240305\",\"Line\nbreak\",\"Bob\",\"\",\"\",\"\",\"\",\"\","
           "\"\",\"\",\"\",\"\"\r\n"
           "\"20240306\",\"Survey\",\"Bob\",\"\",\"Dam\",\"\",\"day\","
           "\"2:00\",\"\",\"\",\"\",\"\"\r\n"},
  };
  for (const Case& c : cases) {
    Settings(c.times, c.content, c.mode);
    EXPECT_EQ(Output(March(), CQReportLogic::kViewerAll), c.csv)
        << c.times << c.content << c.mode;
  }
  // The project's code is asked once per export, not once per row.
  codes_->logic->lookups = 0;
  Output(March(), CQReportLogic::kViewerAll);
  EXPECT_EQ(codes_->logic->lookups, 2);
}

TEST_F(ReportExportTest, TheConsoleFileReadsBackAsCsv) {
  Settings(1, 1, "s");
  std::string path = dir_.Path("out/works.csv");
  std::filesystem::create_directories(dir_.Path("out"));
  // The file is made anew.
  WriteFileBytes(path, "old content that is longer than nothing");
  logic().ExportReportsToFile(path.c_str(), Day(2024, 3, 1), Day(2024, 3, 31),
                              0);
  Commit();
  std::string bytes = ReadFileBytes(path);
  // In the file a line break inside a field reads CR LF again.
  EXPECT_NE(bytes.find("\"line1\r\nline2\""), std::string::npos);
  EXPECT_EQ(bytes.rfind("\"\r\n"), bytes.size() - 3);

  // An independent reader: Python's csv module over the Shift_JIS file.
  std::string command =
      "python3 -c \"import csv,sys\n"
      "with open(sys.argv[1], encoding='cp932', newline='') as f:\n"
      "  for row in csv.reader(f):\n"
      "    print('|'.join(row).replace('\\r\\n', '/'))\" " +
      path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string read;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) read += buffer;
  if (pclose(pipe) != 0 && read.empty()) GTEST_SKIP() << "no python3";
  EXPECT_EQ(read,
            "20240305|Pour \"A\"|Bob|K-7|\xe5\xb7\xa5\xe4\xba\x8b"
            "A|T1|day|7:30|B1|8:00|17:30|line1/line2\n"
            "20240305|Pour \"A\"|Carol|K-7|\xe5\xb7\xa5\xe4\xba\x8b"
            "A||half|||8:00|17:30|\n"
            "20240305|Line/break|Bob|||||||||\n"
            "20240306|Survey|Bob||Dam||day|2:00||||\n");

  // A path that cannot be made: error 3 with the path.
  std::string bad = dir_.Path("missing/dir/works.csv");
  EXPECT_EQ(ErrorOf([&] {
              logic().ExportReportsToFile(bad.c_str(), CQDate(), CQDate(), 0);
            }),
            3);
  EXPECT_STREQ(g_Error.GetMessage().GetString(), bad.c_str());
  Discard();
}

// The file is written in pieces: a file of many pieces holds every line
// whole and in order, as the run's output gets them.
TEST_F(ReportExportTest, ALongConsoleFileHoldsEveryLine) {
  Settings(1, 1, "s");
  const std::string content(997, 'x');
  for (int day = 1; day <= 15; ++day) {
    CQReportData report;
    report.Date = Day(2024, 5, day);
    for (int i = 0; i < 10; ++i) {
      CQReportWorkData* row = AddRow(report, ("r" + std::to_string(i)).c_str());
      row->Content = content.c_str();
      AddMember(*row, dave_, "day", Time(1, i));
    }
    WriteAs(dave_, report);
  }
  users().SetLoginUserID(admin_);
  CQReportExportArgData may;
  may.StartDate = Day(2024, 5, 1);
  const std::string expected = Output(may, CQReportLogic::kViewerAll);
  ASSERT_GT(expected.size(), 2u * 64 * 1024);

  std::string path = dir_.Path("may.csv");
  logic().ExportReportsToFile(path.c_str(), Day(2024, 5, 1), CQDate(), 0);
  Commit();
  EXPECT_EQ(ReadFileBytes(path), expected);
  path = dir_.Path("may.txt");
  logic().DumpReportsToFile(path.c_str(), Day(2024, 5, 1), CQDate(), 0);
  Commit();
  EXPECT_EQ(ReadFileBytes(path), Dump(may));
}

TEST_F(ReportExportTest, WebExportsTakeOnlyReadableReports) {
  logic().SetAccess(1, 1);
  Commit();
  std::string carols = Output(March(), carol_);
  EXPECT_EQ(carols.find("20240305"), std::string::npos);
  EXPECT_NE(carols.find("\"20240306\",\"Survey\",\"Bob\""), std::string::npos);
  EXPECT_EQ(Output(March(), dave_), "");
  EXPECT_EQ(Output(March(), 0), "");
  // The viewer of a request: the logged-in user, or all for an
  // administrator.
  users().SetLoginUserID(dave_);
  EXPECT_EQ(logic().GetRequestViewer(), dave_);
  system_.admin = 1;
  EXPECT_EQ(logic().GetRequestViewer(), CQReportLogic::kViewerAll);
  system_.admin = 0;

  // One user's member rows, also in other users' reports.
  CQReportExportArgData cond = March();
  cond.User = 1;
  cond.UIDs.Add(bob_);
  std::string bobs = Output(cond, CQReportLogic::kViewerAll);
  EXPECT_EQ(bobs.find("Carol"), std::string::npos);
  EXPECT_NE(bobs.find("\"20240305\",\"Pour"), std::string::npos);
  EXPECT_NE(bobs.find("\"20240306\""), std::string::npos);

  // The preview's single row.
  DWORD wid = 0, bob_mid = 0, carol_mid = 0;
  FirstRow(wid, bob_mid, carol_mid);
  CQReportExportData row;
  EXPECT_EQ(ErrorOf([&] {
              logic().GetExportData(bobs_, wid, carol_mid, carol_, row);
            }),
            1302);
  EXPECT_EQ(ErrorOf([&] {
              logic().GetExportData(bobs_, wid, carol_mid + 1000,
                                    CQReportLogic::kViewerAll, row);
            }),
            403);
  EXPECT_EQ(ErrorOf([&] {
              logic().GetExportData(carols_, wid, carol_mid,
                                    CQReportLogic::kViewerAll, row);
            }),
            403);
  logic().GetExportData(bobs_, wid, carol_mid, bob_, row);
  EXPECT_EQ(row.RID, bobs_);
  EXPECT_EQ(row.WID, wid);
  EXPECT_EQ(row.MID, carol_mid);
  EXPECT_EQ(row.UID, carol_);
  EXPECT_STREQ(row.User.GetString(), "Carol");
  EXPECT_STREQ(row.Code.GetString(), "K-7");
  EXPECT_STREQ(row.Project.GetString(), kKiln);
  EXPECT_STREQ(row.Content.GetString(), "line1\r\nline2");
  EXPECT_EQ(row.PID, 7u);
  EXPECT_EQ(row.Time.hour, 25);
  EXPECT_EQ(row.StartTime.Compare(Time(8, 0)), 0);
  EXPECT_EQ(row.Date.Compare(Day(2024, 3, 5)), 0);
}

TEST_F(ReportExportTest, PreviewPagesByIndexAndByPosition) {
  Settings(0, 0, "s");
  const CQReportExportArgData all;
  struct Case {
    int count, first;
    std::vector<std::string> lines;
    int more;
  } cases[] = {
      {2, 0, {"5 Bob", "5 Carol"}, 1},
      {2, 2, {"5 Bob", "6 Bob"}, 1},
      {2, 4, {"1 Bob"}, 0},
      // Exactly as many rows as asked: nothing more follows.
      {5, 0, {"5 Bob", "5 Carol", "5 Bob", "6 Bob", "1 Bob"}, 0},
      {2, 9, {}, 0},
  };
  for (const Case& c : cases) {
    CQPtrList<CQReportExportData> list;
    EXPECT_EQ(logic().ListExportData(all, CQReportLogic::kViewerAll, c.count,
                                     c.first, list),
              c.more)
        << c.first;
    EXPECT_EQ(Lines(list), c.lines) << c.first;
  }

  // Paging by position gives the same pages.
  CQReportExportPosition position;
  std::vector<std::string> walked;
  CQPtrList<CQReportExportData> list;
  int pages = 0;
  int more = 1;
  while (more) {
    more = logic().ListExportPage(all, CQReportLogic::kViewerAll, 2, position,
                                  list);
    for (const std::string& line : Lines(list)) walked.push_back(line);
    ++pages;
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(walked, cases[3].lines);
  EXPECT_TRUE(position.Date.IsNull());

  // A position inside a report goes on there without counting the rows
  // before it: a report written before it since does not shift the page.
  position = CQReportExportPosition();
  logic().ListExportPage(all, CQReportLogic::kViewerAll, 1, position, list);
  EXPECT_EQ(position.RID, bobs_);
  EXPECT_EQ(position.Row, 1);
  Commit();
  CQReportData earlier;
  earlier.Date = Day(2024, 3, 1);
  AddMember(*AddRow(earlier, "Early", 7, "Kiln"), carol_, "day", Time(1, 0));
  WriteAs(carol_, earlier);
  EXPECT_EQ(
      logic().ListExportPage(all, CQReportLogic::kViewerAll, 1, position, list),
      1);
  EXPECT_EQ(Lines(list), std::vector<std::string>{"5 Carol"});
  logic().ListExportData(all, CQReportLogic::kViewerAll, 1, 1, list);
  EXPECT_EQ(Lines(list), std::vector<std::string>{"5 Bob"});
}

TEST_F(ReportExportTest, SavedConditionsExpireAfterTenDays) {
  const INT64 start = 1717200000;  // 2024-06-01, early morning
  auto save_on = [&](int day, CQReportExportArgData data) {
    system_.SetStartTime(start + day * 86400LL);
    logic().SetExportArgData(data);
    Commit();
    return data.AID;
  };
  CQReportExportArgData first = March();
  first.Item = 1;
  first.Name = "Date,Subject";
  first.User = 1;
  first.UIDs.Add(bob_);
  first.UIDs.Add(carol_);
  const DWORD a = save_on(0, first);
  ASSERT_NE(a, 0u);

  CQReportExportArgData read;
  read.AID = a;
  logic().GetExportArgData(read, 0);
  EXPECT_EQ(read.StartDate.Compare(Day(2024, 3, 1)), 0);
  EXPECT_EQ(read.EndDate.Compare(Day(2024, 3, 31)), 0);
  EXPECT_EQ(read.Item, 1);
  EXPECT_STREQ(read.Name.GetString(), "Date,Subject");
  ASSERT_EQ(read.UIDs.GetCount(), 2);
  EXPECT_EQ(read.UIDs.GetAt(1), carol_);

  // Updating by id: cleared fields go.
  CQReportExportArgData change;
  change.AID = a;
  change.StartDate = Day(2024, 2, 1);
  EXPECT_EQ(save_on(1, change), a);
  logic().GetExportArgData(read, 0);
  EXPECT_EQ(read.StartDate.Compare(Day(2024, 2, 1)), 0);
  EXPECT_TRUE(read.EndDate.IsNull());
  EXPECT_EQ(read.Item, 0);
  EXPECT_TRUE(read.Name.IsEmpty());
  EXPECT_EQ(read.User, 0);
  EXPECT_EQ(read.UIDs.GetCount(), 0);

  const DWORD b = save_on(2, March());
  const DWORD c = save_on(11, March());
  EXPECT_NE(c, b);
  struct Case {
    DWORD aid;
    int code;
  } cases[] = {{a, 403}, {b, 0}, {c, 0}, {0, 403}, {bobs_, 403}};
  for (const Case& k : cases) {
    CQReportExportArgData data;
    data.AID = k.aid;
    EXPECT_EQ(ErrorOf([&] { logic().GetExportArgData(data, 0); }), k.code)
        << k.aid;
  }
  CQReportExportArgData missing;
  missing.AID = a;
  EXPECT_EQ(ErrorOf([&] { logic().SetExportArgData(missing); }), 403);
}

TEST_F(ReportExportTest, TheTextDumpOfWholeReports) {
  CQString head_bob, head_carol;
  head_bob.Format("2024/3/5 Bob%s%s%s\r\n", kNoticeSan, kNoticeNo,
                  kNoticeReport);
  head_carol.Format("2024/3/6 Carol%s%s%s\r\n", kNoticeSan, kNoticeNo,
                    kNoticeReport);
  const std::string rule = "----------------\r\n";
  const std::string bobs =
      std::string(head_bob.GetString()) + kNoticeHeadWorks + "\r\n" + "8:00" +
      kTimeRangeMark + "17:30 Pour \"A\"\r\n" + "line1\r\nline2\r\n" + "[" +
      kKiln + "]\r\n" + "day(7:30) T1 B1\r\n" + "half(Carol)\r\n" + rule +
      "Line\r\nbreak\r\n" + rule + kNoticeHeadContent + "\r\n" + "c1\r\n" +
      kNoticeHeadFiles + "\r\n" + "plan.txt (text/plain) 3Bytes\r\n" +
      rule.substr(0, 16) + rule;
  const std::string carols =
      std::string(head_carol.GetString()) + kNoticeHeadWorks + "\r\n" +
      "Survey\r\n[Dam]\r\nday(2:00)(Bob)\r\n" + rule + kNoticeHeadContent +
      "\r\n" + kNoticeHeadComment + "\r\n" + "(Bob) ok\r\n" +
      rule.substr(0, 16) + rule;
  EXPECT_EQ(Dump(March()), bobs + carols);

  // Filtered to one user: that user's own reports only.
  CQReportExportArgData cond = March();
  cond.User = 1;
  cond.UIDs.Add(carol_);
  EXPECT_EQ(Dump(cond), carols);

  // The console: to standard output without a file, else into the file.
  std::string before = output_.Written();
  logic().DumpReportsToFile(nullptr, Day(2024, 3, 6), CQDate(), carol_);
  Commit();
  EXPECT_EQ(output_.Written().substr(before.size()), carols);
  std::string path = dir_.Path("dump.txt");
  logic().DumpReportsToFile(path.c_str(), CQDate(), Day(2024, 3, 5), 0);
  Commit();
  EXPECT_EQ(ReadFileBytes(path), bobs);
}

}  // namespace
}  // namespace report_test
