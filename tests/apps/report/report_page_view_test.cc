// One report as view values (plain, edit and display forms, the read
// right), what the report form starts with, and attachment downloads:
// shown only for passive types, always with nosniff, names that keep the
// header whole, and the read right.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

// Reports are made through the WriteReport action and read back through page output, so these
// tests cover the whole path from form fields to view values.
class ReportViewPageTest : public ReportPageTest {
 protected:
  // `extra` is appended straight after the day, so it must be empty or start with "&". The new id
  // is read from the redirect: 5 is the length of "&rid=", and stoul stops at the first non-digit.
  // A missing id is a non-fatal failure and gives 0, since ASSERT cannot be used in a function
  // that returns a value.
  DWORD Write(DWORD login, int day, const std::string& extra) {
    PageResult page =
        Post("year=2024&month=5&day=" + std::to_string(day) + extra, login,
             "WriteReport");
    size_t at = page.location.find("&rid=");
    EXPECT_NE(at, std::string::npos) << page.location;
    return at == std::string::npos
               ? 0
               : static_cast<DWORD>(std::stoul(page.location.substr(at + 5)));
  }
  std::string View(const char* operation, DWORD rid, DWORD login) {
    return Get("rid=" + Id(rid), login, operation).output;
  }
};

TEST_F(ReportViewPageTest, OneReportInItsThreeForms) {
  DWORD bridge = AddProject("P-1", "Bridge", "Brg");
  Run(aoki_);
  // The values are chosen so that each form must treat them differently: a CR LF pair and a tag in
  // the content, an unpadded minute, no end time, and a project name that differs from the one in
  // the register.
  DWORD rid =
      Write(aoki_, 12,
            "&content=Line+1%0D%0A%3Ci%3E&uid=" + Id(baba_) +
                "&works=1&start_hour_w1=9&start_minute_w1=5&subject_w1=S"
                "&pid_w1=" +
                Id(bridge) + "&project_w1=Old+name&members_w1=1" +
                "&uid_w1_m1=" + Id(doi_) + "&form_w1_m1=day");
  // The field name carries the report's id, as in "comment7" for report 7, so a comment field for
  // another id would not match.
  Post("rid=" + Id(rid) + "&comment" + Id(rid) + "=See+http%3A%2F%2Fa.test",
       baba_, "SetComment");

  std::string plain = View("ViewReport", rid, aoki_);
  // May 12, 2024 is a Sunday, hence weekday 0.
  EXPECT_TRUE(Has(plain, "{ rid:'" + Id(rid) +
                             "', year:'2024', month:'5', "
                             "day:'12', wday:'0', CUID:'" +
                             Id(aoki_) + "', CName:'Aoki'"))
      << plain;
  // The CR LF pair arrives as a backslash and an n, the script escape for a line break, and the
  // tag's angle brackets as entities.
  EXPECT_TRUE(Has(plain, "content:'Line 1\\n&lt;i&gt;'")) << plain;
  EXPECT_TRUE(Has(plain, "modify:'true'")) << plain;
  // Nobody has changed the report yet, so the fields about the last change are left out rather
  // than sent empty.
  EXPECT_FALSE(Has(plain, "MUID")) << plain;
  // Minutes are padded to two digits and hours are not: 9 and 5 become '9' and '05'. The end time
  // was never given, so its fields are absent.
  EXPECT_TRUE(Has(plain, "start_hour:'9', start_minute:'05'")) << plain;
  EXPECT_FALSE(Has(plain, "end_hour")) << plain;
  EXPECT_TRUE(Has(plain, "project:'Old name'")) << plain;
  EXPECT_TRUE(Has(plain, "members:[ { mid:'")) << plain;
  EXPECT_TRUE(Has(plain, "user:'Doi', form:'day'")) << plain;
  EXPECT_TRUE(Has(plain, "comment:'See http://a.test', CDT:'")) << plain;
  EXPECT_FALSE(Has(plain, "comment_value")) << plain;
  // Setting a comment leaves 4 as the last operation, and Baba's comment came after the writing.
  EXPECT_TRUE(Has(plain, "last_operation:'4'")) << plain;

  std::string tag = View("ViewReportTag", rid, baba_);
  // For display, spaces become &nbsp; and the line break becomes a br tag. The tag's "<" is
  // written as \x3c, which the script reads back as "<".
  EXPECT_TRUE(Has(tag, "content:'Line&nbsp;1\\x3cbr />")) << tag;
  // In this form `comment` holds markup with a link, so the text as typed is sent beside it as
  // `comment_value`; the plain form needs no such second field.
  EXPECT_TRUE(Has(tag, "comment_value:'See http://a.test'")) << tag;
  EXPECT_TRUE(Has(tag, "\\x3ca href=")) << tag;
  // Baba is a recipient and reads the report, but that gives him no right to change it.
  EXPECT_FALSE(Has(tag, "modify:'true'")) << tag;

  // The edit form takes the project's name from the register, with its
  // code in front when the site shows codes.
  EXPECT_TRUE(Has(View("ViewReportEdit", rid, aoki_), "project:'Brg'"));
  reports().SetPrjCode(1);
  Run(aoki_);
  EXPECT_TRUE(Has(View("ViewReportEdit", rid, aoki_), "project:'P-1 Brg'"));
  // The setting affects the edit form; the plain view keeps the name stored with the row when the
  // report was written.
  EXPECT_TRUE(Has(View("ViewReport", rid, aoki_), "project:'Old name'"));

  // A later change shows who changed it and when.
  start_ = LocalTime(2024, 5, 13, 11);
  Run(chiba_);
  // Chiba is Aoki's superior and may change the report here. The changer then differs from the
  // author, so MUID and CUID cannot be mixed up unnoticed.
  Post("rid=" + Id(rid) + "&year=2024&month=5&day=12&content=new", chiba_,
       "ModifyReport");
  std::string changed = View("ViewReport", rid, aoki_);
  EXPECT_TRUE(Has(changed, "MUID:'" + Id(chiba_) + "', MName:'Chiba', MDT:'"))
      << changed;
  EXPECT_TRUE(Has(changed, "update_user:'Chiba'")) << changed;
  EXPECT_TRUE(Has(View("ViewReport", rid, chiba_), "modify:'true'"));
}

// Each pair of report and login is tried with both view operations; code 0 in the table means that
// the view succeeds.
TEST_F(ReportViewPageTest, ViewReportNeedsAReadableReport) {
  DWORD rid = Write(aoki_, 12, "&uid=" + Id(baba_));
  // Under these settings the author, the recipient and the superior can read, and others get 1302.
  // The report is written first, so the restriction acts on one that already exists.
  Post("access=1&superior=1&modify=1", 0, "SetAccess", true);
  const struct {
    DWORD rid;
    DWORD login;
    int code;
  } cases[] = {
      {rid, aoki_, 0},   {rid, baba_, 0}, {rid, chiba_, 0}, {rid, doi_, 1302},
      {rid, eto_, 1302}, {rid, 0, 303},   {0, aoki_, 403},  {999, aoki_, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rid) + " by " + std::to_string(c.login));
    // Both forms carry the same content, so both must refuse the same logins; a check made in one
    // of them would leave the other open.
    for (const char* operation : {"ViewReport", "ViewReportTag"}) {
      EXPECT_EQ(ErrorOf([&] { View(operation, c.rid, c.login); }), c.code);
    }
  }
}

// Follows the sources of a new form in turn: site defaults, the user's last recipients, and an
// existing report named by `rid`. Each step relies on what the earlier ones stored.
TEST_F(ReportViewPageTest, TheFormStartsFromACopyADraftOrTheDefaults) {
  Post("content=Today%3A", 0, "SetDefault", true);
  // No stored recipients yet: the superior.
  std::string src = Get("", aoki_, "ViewSrcReport").output;
  // The id 0 marks a form not yet stored; the date is the test clock's today, May 13.
  EXPECT_TRUE(Has(src, "{ rid:'0', year:'2024', month:'5', day:'13'")) << src;
  EXPECT_TRUE(Has(src, "content:'Today:'")) << src;
  EXPECT_TRUE(Has(src, "recipients:[ { uid:'" + Id(chiba_) + "', user:'Chiba'"))
      << src;
  // Doi has neither defaults nor a superior; a day beyond the month keeps
  // today's.
  src = Get("year=2023&month=2&day=30", doi_, "ViewSrcReport").output;
  // February 2023 has 28 days, so day 30 is dropped while the requested year and month are kept,
  // giving February 13.
  EXPECT_TRUE(Has(src, "year:'2023', month:'2', day:'13'")) << src;
  EXPECT_TRUE(Has(src, "recipients:[  ]")) << src;

  // A file can be sent only in a multipart form. This report has a row, a recipient and a file, so
  // the copy below can show which of them are carried over.
  PageResult page = Page(Multipart({{"year", "2024"},
                                    {"month", "5"},
                                    {"day", "10"},
                                    {"content", "old"},
                                    {"uid", Id(baba_)},
                                    {"works", "1"},
                                    {"subject_w1", "Kept"}},
                                   {{"file", "a.txt", "text/plain", "x"}}),
                         aoki_, "WriteReport");
  DWORD rid = static_cast<DWORD>(
      std::stoul(page.location.substr(page.location.find("&rid=") + 5)));
  // The last recipients become the defaults.
  EXPECT_TRUE(Has(Get("", aoki_, "ViewSrcReport").output,
                  "recipients:[ { uid:'" + Id(baba_) + "'"));
  // A copy: today's, with its rows and recipients, without files or id.
  src = Get("rid=" + Id(rid), doi_, "ViewSrcReport").output;
  // The source is dated May 10, so day 13 proves that the copy takes today's date. Doi is neither
  // author nor recipient and can copy because reading is not restricted yet.
  EXPECT_TRUE(Has(src, "{ rid:'0', year:'2024', month:'5', day:'13'")) << src;
  EXPECT_TRUE(Has(src, "subject:'Kept'")) << src;
  EXPECT_TRUE(Has(src, "files:[  ]")) << src;
  // A report the user may not read is no source; a missing one is none.
  Post("access=1&modify=1", 0, "SetAccess", true);
  EXPECT_EQ(ErrorOf([&] { Get("rid=" + Id(rid), doi_, "ViewSrcReport"); }),
            1302);
  // An unknown id falls back to the default text without an error, unlike a report that exists but
  // may not be read.
  EXPECT_TRUE(
      Has(Get("rid=999", doi_, "ViewSrcReport").output, "content:'Today:'"));
  EXPECT_EQ(ErrorOf([&] { Get("", 0, "ViewSrcReport"); }), 303);
}

class ReportDownloadTest : public ReportViewPageTest {
 protected:
  // The report of May 12 with the files, its id; the files' ids in order.
  DWORD WriteWithFiles(const std::vector<FilePart>& files,
                       std::vector<DWORD>& fids) {
    // Baba is the recipient, so the tests can download with a reader's login that is not the
    // author's.
    PageResult page = Page(Multipart({{"year", "2024"},
                                      {"month", "5"},
                                      {"day", "12"},
                                      {"uid", Id(baba_)}},
                                     files),
                           aoki_, "WriteReport");
    DWORD rid = static_cast<DWORD>(
        std::stoul(page.location.substr(page.location.find("&rid=") + 5)));
    std::unique_ptr<CQReportData> stored = Stored(rid);
    // GetNext returns the current file and moves `pos` on, which is why the loop has no step of
    // its own. Ids are appended, so the caller passes an empty vector if its indexes are to match
    // `files`.
    for (CQPosition pos = stored->Files.GetHeadPosition(); pos != nullptr;) {
      fids.push_back(stored->Files.GetNext(pos)->FID);
    }
    return rid;
  }
  // The response to the download; the head and the body apart.
  tovi_test::HttpResponse Download(const std::string& args, DWORD login) {
    PageResult page =
        Page(tovi_test::HttpRequest::Form("GET", args, "_d=report"), login,
             "DownloadFile", false, true);
    EXPECT_EQ(page.status, 0);
    return tovi_test::HttpResponse::Parse(page.response);
  }
};

// The sent type follows the file name's extension, and a file is shown inline only if its stored
// type agrees. So "fake.png" stored as text/html goes out as image/png, but as an attachment.
TEST_F(ReportDownloadTest, ShownOnlyForPassiveTypesAndNeverSniffed) {
  const struct {
    FilePart file;
    const char* type;
    bool shown;
  } cases[] = {
      {{"file", "photo.png", "image/png", "PNG"}, "image/png", true},
      {{"file", "photo.jpg", "IMAGE/JPEG", "JPG"}, "image/jpeg", true},
      {{"file", "doc.pdf", "application/pdf", "PDF"}, "application/pdf", true},
      {{"file", "note.txt", "text/plain", "TXT"}, "text/plain", true},
      {{"file", "page.html", "text/html", "<script>1</script>"},
       "application/octet-stream",
       false},
      {{"file", "pic.svg", "image/svg+xml", "<svg/>"},
       "application/octet-stream",
       false},
      // The stored type never decides what the browser gets.
      {{"file", "fake.png", "text/html", "<b>"}, "image/png", false},
      {{"file", "fake.html", "text/plain", "<b>"},
       "application/octet-stream",
       false},
      {{"file", "tool.exe", "", "MZ"}, "application/octet-stream", false},
      {{"file", "odd.bin", "text/plain, text/html", "??"},
       "application/octet-stream",
       false},
  };
  std::vector<FilePart> files;
  for (const auto& c : cases) files.push_back(c.file);
  std::vector<DWORD> fids;
  DWORD rid = WriteWithFiles(files, fids);
  // The loop pairs fids[i] with cases[i], so a lost file must stop the test here before the
  // indexes run past the end or name the wrong case.
  ASSERT_EQ(fids.size(), std::size(cases));
  for (size_t i = 0; i < fids.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.file.name);
    // Each file is fetched as the browser would show it and then with _dl=1, which forces an
    // attachment even for types that may be shown.
    for (int dl : {0, 1}) {
      tovi_test::HttpResponse response = Download(
          "rid=" + Id(rid) + "&fid=" + Id(fids[i]) + (dl ? "&_dl=1" : ""),
          baba_);
      EXPECT_EQ(response.body, c.file.content);
      // The line end directly after the type is part of the match, so an added parameter would
      // fail it too.
      EXPECT_TRUE(
          Has(response.head, std::string("Content-Type: ") + c.type + "\r\n"))
          << response.head;
      EXPECT_TRUE(Has(response.head, "X-Content-Type-Options: nosniff\r\n"));
      bool attachment = Has(response.head, "Content-Disposition: attachment");
      // For photo.png this expects false with dl 0 and true with dl 1; for page.html it expects
      // true both times.
      EXPECT_EQ(attachment, dl == 1 || !c.shown) << response.head;
      if (attachment) {
        EXPECT_TRUE(Has(response.head, "filename=\"" + c.file.name + "\""));
      }
      EXPECT_FALSE(Has(response.head, "charset")) << response.head;
    }
  }
}

TEST_F(ReportDownloadTest, NamesNeverBreakTheHeader) {
  // "報告" in Shift_JIS, a quote, a semicolon and a backslash.
  std::string name = "\x95\xf1\x8d\x90\";x\\y.html";
  std::vector<DWORD> fids;
  // The .html name makes the response an attachment, so the header has to carry the file name.
  DWORD rid = WriteWithFiles({{"file", name, "text/html", "body"}}, fids);
  tovi_test::HttpResponse response =
      Download("rid=" + Id(rid) + "&fid=" + Id(fids[0]), baba_);
  EXPECT_EQ(response.body, "body");
  size_t at = response.head.find("Content-Disposition: ");
  ASSERT_NE(at, std::string::npos) << response.head;
  // Cuts out this one header line up to its CR LF, so quotes in other headers are not counted
  // below.
  std::string line =
      response.head.substr(at, response.head.find("\r\n", at) - at);
  // One quoted ASCII name without the quote, and the exact name encoded.
  EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2) << line;
  EXPECT_TRUE(Has(line, "filename*=UTF-8''")) << line;
  // These are the UTF-8 bytes of the two Japanese characters, so the name was converted from
  // Shift_JIS before it was encoded.
  EXPECT_TRUE(Has(line, "%E5%A0%B1%E5%91%8A")) << line;
  // Control characters could end or split the header line. The cast matters where char is signed:
  // a byte such as 0x95 would be negative there and fail the comparison wrongly.
  for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
}

TEST_F(ReportDownloadTest, OnlyReadersGetAFileOfTheirReport) {
  std::vector<DWORD> fids;
  DWORD rid = WriteWithFiles({{"file", "a.txt", "text/plain", "A"}}, fids);
  std::vector<DWORD> other_fids;
  // Doi's report names no recipients. Its file is real, so the refusal below comes from the
  // mismatch of report and file and not from an unknown file id.
  PageResult page =
      Page(Multipart({{"year", "2024"}, {"month", "5"}, {"day", "12"}},
                     {{"file", "b.txt", "text/plain", "B"}}),
           doi_, "WriteReport");
  std::unique_ptr<CQReportData> other = Stored(static_cast<DWORD>(
      std::stoul(page.location.substr(page.location.find("&rid=") + 5))));
  DWORD other_fid = other->Files.GetHead()->FID;
  Post("access=1&modify=1", 0, "SetAccess", true);
  std::string file = "rid=" + Id(rid) + "&fid=" + Id(fids[0]);
  // A login without the read right gets 1302 and no login gets 303. A reader with a missing file
  // id, another report's file or an unknown report gets 403.
  const struct {
    std::string args;
    DWORD login;
    int code;
  } cases[] = {
      {file, eto_, 1302},
      {file, doi_, 1302},
      {file, 0, 303},
      {"rid=" + Id(rid), baba_, 403},
      // A file of another report, named through this one.
      {"rid=" + Id(rid) + "&fid=" + Id(other_fid), baba_, 403},
      {"rid=999&fid=" + Id(fids[0]), baba_, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ErrorOf([&] { Download(c.args, c.login); }), c.code);
  }
  // The same arguments work for the recipient, so the refusals above are not due to a file that
  // cannot be served at all.
  EXPECT_EQ(Download(file, baba_).body, "A");
}

}  // namespace
}  // namespace report_page_test
