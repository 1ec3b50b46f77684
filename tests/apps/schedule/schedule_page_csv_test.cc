// The schedule CSV pages: the output's columns, escaping, date range and
// download header, only the user's own entries; the import page with and
// without a heading, a bad record that stores nothing, and an output in the
// import's column order read back to the same entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/schedule/schedule_page_support.h"

namespace schedule_page_test {
namespace {

// The import's record layout.
constexpr char kImportColumns[] =
    "item=9&item1=date&item2=time&item3=enddate&item4=endtime"
    "&item5=subject_prefix&item6=subject&item7=memo&item8=member"
    "&item9=closed";

// Shift_JIS words of the cells.
constexpr char kTentative[] = "(\x89\xbc) ";             // "(仮) "
constexpr char kPrivate[] = "\x94\xf1\x8c\xf6\x8a\x4a";  // "非公開"
constexpr char kAllDay[] = "\x8f\x49\x93\xfa";           // "終日"
constexpr char kLastDayRule[] =
    "\x96\x88\x8c\x8e\x96\x96\x93\xfa ";  // "毎月末日 "
constexpr char kWave[] = "\x81\x60";      // "～"

using IdList = std::vector<DWORD>;

// Output and Import go through the fixture's Page, which ends the current run, serves the request
// on a system of its own and then starts a new run of Ann. Entries added beforehand are therefore
// committed before a request looks for them, and system_ is a new object after each call.
class SchedulePageCsvTest : public SchedulePageTest {
 protected:
  // The response of an output request of Ann (or `viewer`).
  std::string Output(const std::string& args, Viewer viewer = {}) {
    // A default viewer becomes Ann. {0, 1} is left alone because its admin flag is set, so a test
    // can still ask for an output with nobody logged in.
    if (viewer.uid == 0 && !viewer.admin) viewer.uid = ann_;
    PageResult page = Get(args, viewer, "OutputSchedule");
    EXPECT_EQ(page.status, 0);
    return page.response;
  }
  // The text after the first blank line. A response without a blank line gives the same empty
  // string as an empty body.
  static std::string Body(const std::string& response) {
    size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
  }
  // The + 2 keeps the line break of the last header, so every header line ends in one and counting
  // breaks counts lines.
  static std::string Head(const std::string& response) {
    return response.substr(0, response.find("\r\n\r\n") + 2);
  }
  // An import of `csv` by Ann with the form fields.
  PageResult Import(const std::string& csv, const std::string& item) {
    return Page(tovi_test::HttpRequest::Upload("plan.csv", csv, "text/csv",
                                               {{"item", item}}),
                {ann_}, "ImportSchedule");
  }
  // The import's record errors as "<line>:<code>:<text>" after it failed
  // with `code`.
  std::vector<std::string> ImportErrors(const std::string& csv, int code) {
    // The request opens the same databases through its own system, so the fixture's run must end
    // first.
    system_->EndRun();
    tovi_test::HttpRequest http = tovi_test::HttpRequest::Upload(
        "plan.csv", csv, "text/csv", {{"item", "1"}});
    http.program = dir_.Path("tovi");
    std::vector<std::string> errors;
    {
      tovi_test::RequestRunner<SchedulePageSystem> request(http, dir_.path());
      request.system().users().SetLoginUserID(ann_);
      request.Target(request.system().schedule_app);
      // ErrorOf swallows the raised error, which leaves the schedule logic alive for reading its
      // list. Commit is not called on this path.
      EXPECT_EQ(ErrorOf([&] { request.Call("ImportSchedule"); }), code);
      CQPtrList<CQCSVError>& list = request.system().schedule().GetErrors();
      // GetNext returns the element at pos and moves pos on; it becomes null after the last one.
      for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
        const CQCSVError* error = list.GetNext(pos);
        errors.push_back(std::to_string(error->GetLine()) + ":" +
                         std::to_string(error->GetCode()) + ":" +
                         error->GetText());
      }
    }
    Run(ann_);
    return errors;
  }
  // The files left in the import directory.
  size_t ImportFiles() {
    std::filesystem::path dir = dir_.Path("file/schedule");
    if (!std::filesystem::exists(dir)) return 0;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      (void)entry;
      ++count;
    }
    return count;
  }
  // The ids come in the order of the map iterator. The import test relies on this matching the
  // order of the records in its file.
  IdList AllIds() {
    IdList ids;
    CQIFMapIterator* it =
        schedule().GetMapIterator(schedule().ToMap(schedule().GetSchedules(0)));
    for (CQObject* entry = it->GetNext(); entry != nullptr;
         entry = it->GetNext()) {
      ids.push_back(schedule().GetObjectID(entry));
    }
    return ids;
  }
};

TEST_F(SchedulePageCsvTest, OutputWritesTheChosenColumnsOfTheUsersEntries) {
  CQScheduleData data;
  data.date.Set(2025, 3, 12);
  data.hour = 9;
  // A one-digit minute shows the padding: the output has "9:05", with a zero before the minute but
  // none before the hour.
  data.minute = 5;
  data.end_hour = 10;
  data.end_minute = 0;
  data.subject_prefix = "Out";
  data.subject = "Say \"hi\"";
  data.memo = "one\r\ntwo";
  data.closed = 1;
  data.member_ids.Add(ann_);
  data.member_ids.Add(bob_);
  schedule().AddSchedule(data, 0, nullptr);
  // Ann is not a member here, so this subject must be missing from her output and present in
  // Bob's.
  AddEntry(13, -1, {bob_}, "Bob alone");
  CQScheduleData series;
  series.subject = "Monthly";
  series.repeat = 3;
  // Day -1 stands for the last day of the month. Within the requested March range the series gives
  // one row, dated 2025/3/31.
  series.repeat_day = -1;
  series.repeat_begin.Set(2025, 1, 31);
  series.repeat_end.Set(2025, 12, 31);
  series.member_ids.Add(ann_);
  schedule().AddRepeatSchedule(series, 0, nullptr);
  Run(ann_);

  // item is the number of columns and itemN names the Nth. No nameN is sent, so the heading line
  // consists of 15 empty quoted cells.
  std::string response = Output(
      "_dl=plan.csv&item=15&item1=name&item2=subject&item3=project"
      "&item4=subject_prefix&item5=date&item6=enddate&item7=time"
      "&item8=endtime&item9=closed&item10=memo&item11=member&item12=repeat"
      "&item13=allday&item14=CName&item15=Name"
      "&year=2025&month=3&day=1&endyear=2025&endmonth=3&endday=31");
  EXPECT_TRUE(Has(Head(response), "Content-Type: text/csv")) << response;
  EXPECT_TRUE(Has(Head(response), "plan.csv"));
  std::string empty_heading;
  for (int i = 0; i < 15; ++i) empty_heading += i == 0 ? "\"\"" : ",\"\"";
  // The name column puts the prefix in brackets before the subject, while subject leaves it out.
  // Quotes inside a cell are doubled, and the memo's CR LF is written as a single LF.
  EXPECT_EQ(Body(response),
            empty_heading + "\r\n" +
                "\"[Out]Say \"\"hi\"\"\",\"Say \"\"hi\"\"\",\"\",\"Out\","
                "\"2025/3/12\",\"2025/3/12\",\"9:05\",\"10:00\",\"" +
                kPrivate +
                "\",\"one\ntwo\",\"Ann;Bob\",\"\",\"\",\"Ann\",\"\"\r\n" +
                "\"Monthly\",\"Monthly\",\"\",\"\",\"2025/3/31\",\"2025/3/31\","
                "\"\",\"\",\"\",\"\",\"Ann\",\"" +
                kLastDayRule + "2025/1/31" + kWave + "2025/12/31\",\"" +
                kAllDay + "\",\"Ann\",\"\"\r\n");

  // Bob's output of the same range holds both of his entries and none of
  // Ann's series.
  std::string bob = Body(Output(
      "_dl=b.csv&item=1&item1=subject&year=2025&month=3&day=1&endyear=2025"
      "&endmonth=3&endday=31",
      {bob_}));
  EXPECT_EQ(bob, "\"\"\r\n\"Say \"\"hi\"\"\"\r\n\"Bob alone\"\r\n");
  // Nobody logged in (the administrator too): the heading line alone.
  EXPECT_EQ(Body(Output("_dl=x.csv&item=1&item1=subject", {0, 1})), "\"\"\r\n");
}

TEST_F(SchedulePageCsvTest, OutputRangeAndTentativeMark) {
  for (int day : {10, 20, 30}) AddEntry(day, 9, {ann_}, "Day");
  CQScheduleData tentative;
  tentative.subject = "Maybe";
  tentative.member_ids.Add(ann_);
  tentative.reserve = 1;
  // Each candidate date gets a row of its own, so this one tentative entry appears on both 4/15
  // and 4/16.
  for (int day : {15, 16}) {
    auto* candidate = new CQScheduleCandidate();
    candidate->date.Set(2025, 4, day);
    tentative.candidates.AddTail(candidate);
  }
  schedule().AddTentativeSchedule(tentative, 0, nullptr);
  Run(ann_);
  // Both ends of the range are inclusive and either may be left out. Starting at 3/20 keeps the
  // entry of that day; ending at 3/29 drops the one of 3/30, and ending at 3/30 keeps it.
  const struct {
    std::string range;
    std::string body;
  } cases[] = {
      {"",
       "\"2025/3/10\"\r\n\"2025/3/20\"\r\n\"2025/3/30\"\r\n"
       "\"2025/4/15\"\r\n\"2025/4/16\"\r\n"},
      {"&year=2025&month=3&day=20",
       "\"2025/3/20\"\r\n\"2025/3/30\"\r\n\"2025/4/15\"\r\n\"2025/4/16\"\r\n"},
      {"&endyear=2025&endmonth=3&endday=29",
       "\"2025/3/10\"\r\n\"2025/3/20\"\r\n"},
      {"&year=2025&month=3&day=11&endyear=2025&endmonth=3&endday=30",
       "\"2025/3/20\"\r\n\"2025/3/30\"\r\n"},
  };
  for (const auto& c : cases) {
    std::string body =
        Body(Output("_dl=a.csv&item=1&name1=Date&item1=date" + c.range));
    EXPECT_EQ(body, "\"Date\"\r\n" + c.body) << c.range;
  }
  std::string body = Body(Output(
      "_dl=a.csv&item=2&item1=subject&item2=name&year=2025&month=4&day=1"));
  EXPECT_EQ(body, std::string("\"\",\"\"\r\n") + "\"Maybe" + kTentative +
                      "\",\"Maybe" + kTentative + "\"\r\n\"Maybe" + kTentative +
                      "\",\"Maybe" + kTentative + "\"\r\n");
}

TEST_F(SchedulePageCsvTest, HeadingsAndTheDownloadNameCannotBreakOut) {
  AddEntry(12, 9, {ann_}, "Meeting");
  Run(ann_);
  // A heading is escaped like a cell: its quote cannot end the cell.
  std::string response = Output(
      "_dl=a.csv&item=2&item1=subject&name1=Say+%22hi%22&item2=memo"
      "&name2=two%0D%0Alines");
  EXPECT_EQ(Body(response),
            "\"Say \"\"hi\"\"\",\"two\nlines\"\r\n\"Meeting\",\"\"\r\n");
  // No columns: one empty line, whatever the entries.
  EXPECT_EQ(Body(Output("_dl=a.csv")), "\r\n");
  // A download name with a line break and quotes adds no header line.
  response = Output("_dl=a%22.csv%0D%0ASet-Cookie:+x%3D1%0D%0A%0D%0Ainjected");
  std::string head = Head(response);
  // The injected text may survive inside the file name; what matters is that it never starts a
  // line.
  EXPECT_FALSE(Has(head, "\r\nSet-Cookie: x")) << head;
  EXPECT_FALSE(Has(head, "\r\ninjected")) << head;
  // Had the encoded blank line got through, the body would begin at "injected" instead of being
  // this single empty line.
  EXPECT_EQ(Body(response), "\r\n");
  size_t lines = 0;
  for (size_t at = head.find("\r\n"); at != std::string::npos;
       at = head.find("\r\n", at + 2)) {
    ++lines;
  }
  // The content type, nosniff and the attachment.
  EXPECT_EQ(lines, 3u) << head;
  // Without a name nothing is written.
  system_->EndRun();
  EXPECT_EQ(ErrorOf([&] {
              tovi_test::HttpRequest http =
                  tovi_test::HttpRequest::Form("GET", "_dl=&item=1");
              http.program = dir_.Path("tovi");
              tovi_test::RequestRunner<SchedulePageSystem> request(http,
                                                                   dir_.path());
              request.system().users().SetLoginUserID(ann_);
              request.Target(request.system().schedule_app);
              // The response has to be read while the runner still exists, so it is checked here
              // and the error is thrown on for ErrorOf to return its code.
              try {
                request.Call("OutputSchedule");
              } catch (...) {
                EXPECT_EQ(request.Response(), "");
                throw;
              }
            }),
            7);
  Run(ann_);
}

TEST_F(SchedulePageCsvTest, ImportReadsAnUploadWithOrWithoutAHeading) {
  // The first record spans two lines through its quoted memo, an empty line follows, and the last
  // has no times and an "x" in the closed column.
  const std::string records =
      "2025/4/1,9:00,,10:00,Out,Kickoff,\"first\nsecond\",Ann;Bob,\r\n"
      "\r\n"
      "2025/4/2,,,,,All day,,Cid,x\r\n";
  PageResult page = Import(
      "Date,Time,EndDate,EndTime,Prefix,Subject,Memo,"
      "Members,Private\r\n" +
          records,
      "1");
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.location, "");
  IdList ids = AllIds();
  ASSERT_EQ(ids.size(), 2u);
  CQScheduleData data;
  ASSERT_TRUE(Load(ids[0], data));
  EXPECT_STREQ(data.subject.GetString(), "Kickoff");
  // The bare LF inside the quoted cell is stored as CR LF, the reverse of what the output does.
  EXPECT_STREQ(data.memo.GetString(), "first\r\nsecond");
  EXPECT_EQ(data.member_ids.GetCount(), 2);
  EXPECT_EQ(data.end_hour, 10);
  ASSERT_TRUE(Load(ids[1], data));
  // An empty time cell is stored as hour -1, the value AddEntry also uses for an untimed entry.
  EXPECT_EQ(data.hour, -1);
  EXPECT_EQ(data.closed, 1);
  EXPECT_EQ(ImportFiles(), 0u);

  // One bad record is listed with its record number, and nothing of the
  // file is stored.
  std::vector<std::string> errors = ImportErrors(
      "Heading\r\n" + records + "2025/4/3,25:00,,,,Late,,Ann,\r\n", 1103);
  EXPECT_EQ(errors, (std::vector<std::string>{"5:1024:25:00"}));
  // Still the two entries of the first import: the good records ahead of the bad one were not
  // added again.
  EXPECT_EQ(AllIds().size(), 2u);
  EXPECT_EQ(ImportFiles(), 0u);
  // A posted form without a file.
  EXPECT_EQ(ErrorOfPost("item=1", {ann_}, "ImportSchedule"), 503);
}

TEST_F(SchedulePageCsvTest, OutputInTheImportsOrderReadsBackToTheSameEntries) {
  CQScheduleData data;
  data.date.Set(2025, 3, 12);
  data.hour = 9;
  data.minute = 30;
  data.end_hour = 11;
  data.end_minute = 0;
  data.subject_prefix = "Out";
  data.subject = "Say \"hi\"";
  data.memo = "one\r\ntwo";
  data.closed = 1;
  data.member_ids.Add(ann_);
  data.member_ids.Add(bob_);
  schedule().AddSchedule(data, 0, nullptr);
  AddEntry(14, -1, {cid_, ann_}, "All day");
  CQScheduleData series;
  series.subject = "Weekly";
  series.repeat = 2;
  // Weekday 5 is Friday, which falls on March 7, 14, 21 and 28 in this range.
  series.repeat_wday = 5;
  series.repeat_begin.Set(2025, 3, 1);
  series.repeat_end.Set(2025, 3, 31);
  series.member_ids.Add(ann_);
  schedule().AddRepeatSchedule(series, 0, nullptr);
  Run(ann_);
  const std::string args = std::string("_dl=a.csv&") + kImportColumns;
  std::string first = Body(Output(args));

  // The date lies far beyond every entry, so the administrator's request empties the schedule and
  // whatever is found later came from the import.
  Post("year=2099&month=12&day=31", {0, 1}, "DeleteAll");
  ASSERT_EQ(AllIds().size(), 0u);
  // The output begins with a row of empty headings, so it is imported as a file with a heading,
  // like the others here.
  Import(first, "1");
  EXPECT_EQ(AllIds().size(), 6u);  // two entries and four Fridays
  // The import columns carry no repeat rule, so the series comes back as separate entries. The
  // rows still match exactly, including their order and the order of the members.
  EXPECT_EQ(Body(Output(args)), first);
}

}  // namespace
}  // namespace schedule_page_test
