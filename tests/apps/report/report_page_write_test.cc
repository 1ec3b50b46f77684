// The report form and the actions on a stored report: the form read into
// a report, refused forms storing nothing, drafts with their attachments,
// changes by one who may change but not read, notices and their failures
// as "_me", comments, deletion with the files, the member editor and the
// read marks.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "mail/smtp_connection.h"
#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

// The helpers post forms and take ids from the redirect or the page output, so most tests need no
// id known beforehand. Stored data is then read back apart from the page to check what was really
// kept.
class ReportWritePageTest : public ReportPageTest {
 protected:
  // The project is added before the first run, so its id in `bridge_` can be used in the form
  // arguments of each test.
  ReportWritePageTest() {
    bridge_ = AddProject("P-1", "Bridge", "Brg");
    Run(aoki_);
  }
  // The form of May `day` with more arguments, posted by `login`: the
  // page's result.
  PageResult WriteForm(DWORD login, int day, const std::string& extra) {
    // `extra` follows the day directly and so must be empty or begin with "&".
    return Post("year=2024&month=5&day=" + std::to_string(day) + extra, login,
                "WriteReport");
  }
  // The same, expected to succeed: the new report's id.
  DWORD Write(DWORD login, int day, const std::string& extra = "") {
    PageResult page = WriteForm(login, day, extra);
    EXPECT_EQ(page.status, 0);
    return Number(page.location, "&rid=");
  }
  // The decimal number after `key` in `text`, 0 when none.
  static DWORD Number(const std::string& text, const std::string& key) {
    // The first match counts, and stoul stops at the first non-digit: "&rid=12&_me=1013" with
    // "&rid=" gives 12. Digits must follow the key, since stoul throws when it finds none.
    size_t at = text.find(key);
    return at == std::string::npos
               ? 0
               : static_cast<DWORD>(std::stoul(text.substr(at + key.size())));
  }
  // A view value of the output: the first `name:'<digits>'`.
  static DWORD ViewNumber(const std::string& output, const std::string& name) {
    // This is a plain text search, so a longer name that ends in `name` would match as well if it
    // came earlier in the output.
    return Number(output, name + ":'");
  }
  // Mail on, through a server that cannot be reached: every send fails.
  void UnreachableMailServer() {
    CQObject* record = site().GetSMTPRecord(1);
    // Loopback with port 1 keeps the attempt on this machine, where no mail server is expected to
    // listen, and the short timeout keeps the tests quick if the connection hangs.
    site().SetStringProperty(record, "Name", "127.0.0.1");
    site().SetDWordProperty(record, "Port", 1);
    site().SetLongProperty(record, "Timeout", 2);
    Run(aoki_);
    // If mail counted as switched off, no send would be tried and the tests of failed notices
    // would prove nothing.
    ASSERT_TRUE(site().IsMailSendable(0));
  }
  void NotifyAll(DWORD uid) {
    CQReportMailSettings settings;
    settings.notify_put = settings.notify_modify = settings.notify_comment = 1;
    users().SetReportMailSettings(uid, settings);
  }

  DWORD bridge_ = 0;
};

// The order of the repeated `works` and `members` arguments decides the stored order, not the
// numbers in them. The numbers only tie the fields together: subject_w5 belongs to works=5, and
// uid_w5_m1 to its members=1.
TEST_F(ReportWritePageTest, TheFormBecomesTheReportInItsOrder) {
  std::string p = Id(bridge_), a = Id(aoki_), d = Id(doi_);
  // The numbers run downwards on purpose, 5 before 2 and 1 before 0, so sorting by number would
  // swap the rows and members and fail the checks below.
  PageResult page = WriteForm(
      aoki_, 12,
      "&content=Done&works=5&works=2"
      "&wid_w5=0&start_hour_w5=9&end_hour_w5=12&end_minute_w5=30"
      "&subject_w5=Survey&content_w5=Measured&pid_w5=" +
          p +
          "&project_w5=Bridge&members_w5=1&members_w5=0"
          "&uid_w5_m1=" +
          a +
          "&hour_w5_m1=8&form_w5_m1=day&type_w5_m1=civil&benefit_w5_m1=meal"
          "&uid_w5_m0=" +
          d +
          "&form_w5_m0=half"
          // A row without project carries neither project nor members.
          "&subject_w2=Desk&pid_w2=0&project_w2=X&members_w2=0&uid_w2_m0=" +
          a + "&uid=" + Id(baba_) + "&uid=" + Id(chiba_));
  EXPECT_EQ(page.status, 0);
  DWORD rid = Number(page.location, "&rid=");
  ASSERT_NE(rid, 0u) << page.location;
  // `_me` would carry the code of a failed notice to the next page, so its absence means that none
  // failed.
  EXPECT_FALSE(Has(page.location, "_me")) << page.location;
  ASSERT_EQ(page.notices.size(), 1u);
  // A new report gives one notice of kind 1, whose ids are "-" and not a list of users as for a
  // change.
  EXPECT_EQ(page.notices[0].kind, 1);
  EXPECT_EQ(page.notices[0].ids, "-");

  std::unique_ptr<CQReportData> stored = Stored(rid);
  EXPECT_EQ(stored->CUID, aoki_);
  EXPECT_STREQ(stored->Content.GetString(), "Done");
  ASSERT_EQ(stored->Works.GetCount(), 2);
  CQReportWorkData* survey = stored->Works.GetHead();
  EXPECT_STREQ(survey->Subject.GetString(), "Survey");
  EXPECT_EQ(survey->StartTime.hour, 9);
  // An hour without its minute means the full hour, so start_hour 9 alone becomes 9:00. The
  // reverse, a minute without an hour, is refused in a later test.
  EXPECT_EQ(survey->StartTime.minute, 0);
  EXPECT_EQ(survey->EndTime.minute, 30);
  EXPECT_EQ(survey->PID, bridge_);
  ASSERT_EQ(survey->Members.GetCount(), 2);
  CQReportWorkMemberData* first = survey->Members.GetHead();
  EXPECT_EQ(first->UID, aoki_);
  EXPECT_EQ(first->Time.hour, 8);
  EXPECT_EQ(first->Time.minute, 0);
  EXPECT_STREQ(first->Benefit.GetString(), "meal");
  EXPECT_EQ(survey->Members.GetTail()->UID, doi_);
  // -1 marks a time that was not given, which keeps it apart from hour 0, midnight.
  EXPECT_EQ(survey->Members.GetTail()->Time.hour, -1);
  CQReportWorkData* desk = stored->Works.GetTail();
  EXPECT_STREQ(desk->Subject.GetString(), "Desk");
  EXPECT_EQ(desk->PID, 0u);
  // The form did send project name "X" and one member for this row; both are dropped because its
  // project id is 0.
  EXPECT_STREQ(desk->Project.GetString(), "");
  EXPECT_EQ(desk->Members.GetCount(), 0);
  EXPECT_EQ(desk->StartTime.hour, -1);
  ASSERT_EQ(stored->Recipients.GetCount(), 2);
  EXPECT_EQ(stored->Recipients.GetHead()->UID, baba_);
  EXPECT_EQ(stored->Recipients.GetTail()->UID, chiba_);
}

// Sends each changing action as a GET, with arguments that would work in a POST, and checks that
// the report is untouched. A followed link must not change data.
TEST_F(ReportWritePageTest, FormActionsDoNothingWithoutAPost) {
  // The report has content, a recipient, a row and a member, so each action in the table has
  // something it could damage.
  DWORD rid = Write(aoki_, 12,
                    "&content=one&uid=" + Id(baba_) +
                        "&works=1&subject_w1=S&pid_w1=" + Id(bridge_) +
                        "&members_w1=1&uid_w1_m1=" + Id(aoki_));
  std::unique_ptr<CQReportData> stored = Stored(rid);
  // Row and member ids are given out on storing, so they have to be read back before the member
  // actions can name them.
  std::string member = "&wid=" + Id(stored->Works.GetHead()->WID) + "&mid=" +
                       Id(stored->Works.GetHead()->Members.GetHead()->MID);
  const struct {
    const char* operation;
    DWORD login;
    std::string args;
  } cases[] = {
      {"WriteReport", aoki_, "year=2024&month=5&day=13"},
      {"WriteReport", aoki_, "year=2024&month=5&day=13&draft=1"},
      {"ModifyReport", aoki_, "year=2024&month=5&day=12&content=two"},
      {"DeleteReport", aoki_, ""},
      {"SetComment", baba_, "comment" + Id(rid) + "=hi"},
      {"ModifyWorkMember", aoki_,
       member + "&uid=" + Id(doi_) + "&pid=" + Id(bridge_) + "&form=x"},
      {"DeleteWorkMember", aoki_, member},
  };
  for (const auto& c : cases) {
    PageResult page =
        Get("rid=" + Id(rid) + "&" + c.args, c.login, c.operation);
    // Status 1 is what a page without a completed action returns here; a successful POST gives 0
    // and a redirect location.
    EXPECT_EQ(page.status, 1) << c.operation;
    EXPECT_EQ(page.location, "") << c.operation;
    EXPECT_TRUE(page.notices.empty()) << c.operation;
  }
  EXPECT_EQ(ReportOn(aoki_, 2024, 5, 13), 0u);
  EXPECT_FALSE(reports().HasDraft(Date(2024, 5, 13)));
  // Read again after all requests. Each value answers one case: "one" would be "two" after the
  // change, the comment would be "hi", and the member would be Doi or gone.
  stored = Stored(rid);
  EXPECT_STREQ(stored->Content.GetString(), "one");
  EXPECT_STREQ(stored->Recipients.GetHead()->Comment.GetString(), "");
  ASSERT_EQ(stored->Works.GetHead()->Members.GetCount(), 1);
  EXPECT_EQ(stored->Works.GetHead()->Members.GetHead()->UID, aoki_);
}

// Each case breaks one rule of the form and must leave no report behind, neither on the date used
// nor on an impossible one.
TEST_F(ReportWritePageTest, RefusedFormsStoreNothing) {
  // Takes May 10, so that the case for that date meets an existing report by the same author and
  // gets 1301.
  Write(aoki_, 10);
  // A missing date part gives 404, while an impossible date or time gives 405, including an end
  // before its start such as 18 to 9. Content of 4097 characters gives 406, and no login gives 303
  // for reports and drafts alike.
  const struct {
    DWORD login;
    std::string args;
    int code;
  } cases[] = {
      {aoki_, "year=2024&month=5", 404},
      {aoki_, "year=2024&month=2&day=30", 405},
      // A minute without its hour stays a half-set time.
      {aoki_, "year=2024&month=5&day=12&works=1&start_minute_w1=15", 405},
      {aoki_, "year=2024&month=5&day=12&works=1&start_hour_w1=18&end_hour_w1=9",
       405},
      {aoki_, "year=2024&month=5&day=10", 1301},
      {aoki_, "year=2024&month=5&day=12&content=" + std::string(4097, 'x'),
       406},
      {0, "year=2024&month=5&day=12", 303},
      {0, "year=2024&month=5&day=12&draft=1", 303},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, as one case holds thousands of letters that would flood the failure
    // message.
    SCOPED_TRACE(c.args.substr(0, 60));
    EXPECT_EQ(ErrorOf([&] { Post(c.args, c.login, "WriteReport"); }), c.code);
    // Some cases post without a login, so the lookups are made after a fresh run as Aoki.
    Run(aoki_);
    EXPECT_EQ(ReportOn(aoki_, 2024, 5, 12), 0u);
    EXPECT_EQ(ReportOn(aoki_, 2024, 2, 30), 0u);
  }
}

TEST_F(ReportWritePageTest, AttachmentsUpTo30MiB) {
  const std::vector<std::pair<std::string, std::string>> form = {
      {"year", "2024"}, {"month", "5"}, {"day", "12"}};
  // Exactly the largest size allowed; the refused upload adds a single byte to it, so both sides
  // of the limit are tested.
  std::string limit(CQReportCGIApp::kMaxAttachmentSize, 'a');
  // The first file is acceptable and the second is one byte too big. The whole form is refused,
  // and the checks after it make sure that the small file was not left in the report folder.
  EXPECT_EQ(ErrorOf([&] {
              Page(Multipart(form, {{"file", "small.txt", "text/plain", "ok"},
                                    {"file", "big.bin", "", limit + "b"}}),
                   aoki_, "WriteReport");
            }),
            1307);
  Run(aoki_);
  EXPECT_EQ(ReportOn(aoki_, 2024, 5, 12), 0u);
  EXPECT_EQ(FilesIn("report"), 0);

  // The field name is in capitals here and still counts as a file field.
  PageResult page = Page(
      Multipart(form, {{"FILE", "big.bin", "application/octet-stream", limit}}),
      aoki_, "WriteReport");
  std::unique_ptr<CQReportData> stored = Stored(Number(page.location, "&rid="));
  ASSERT_EQ(stored->Files.GetCount(), 1);
  EXPECT_EQ(stored->Files.GetHead()->Size,
            static_cast<DWORD>(CQReportCGIApp::kMaxAttachmentSize));
  // Checks the bytes on disk as well as the size in the record, so a file cut short while being
  // stored would be noticed.
  EXPECT_EQ(StoredFile("report", stored->Files.GetHead()->FID).size(),
            limit.size());
}

// Follows one draft from saving to report. Its file lies in the author's personal folder while it
// is a draft, and the files of the written report lie in the report folder.
TEST_F(ReportWritePageTest, DraftReloadedChangedAndWrittenOnAnotherDate) {
  std::vector<std::pair<std::string, std::string>> form = {
      {"year", "2024"},       {"month", "5"},     {"day", "14"},
      {"content", "half"},    {"uid", Id(baba_)}, {"works", "1"},
      {"subject_w1", "Plan"}, {"draft", "1"}};
  PageResult page = Page(
      Multipart(form, {{"file", "first.txt", "text/plain", "first bytes"}}),
      aoki_, "WriteReport");
  EXPECT_EQ(page.status, 0);
  // A draft has no report id, so the redirect returns to the form by date.
  EXPECT_TRUE(Has(page.location, "&year=2024&month=5&day=14")) << page.location;
  EXPECT_FALSE(Has(page.location, "rid=")) << page.location;
  EXPECT_TRUE(page.notices.empty());
  EXPECT_EQ(ReportOn(aoki_, 2024, 5, 14), 0u);
  EXPECT_TRUE(reports().HasDraft(Date(2024, 5, 14)));
  EXPECT_EQ(FilesIn("user/" + Id(aoki_)), 1);

  // The form comes back with the draft of its date.
  std::string src =
      Get("year=2024&month=5&day=14", aoki_, "ViewSrcReport").output;
  // Both ids come from the form's output, as a browser would get them; they are sent back below to
  // name the draft and the file to delete.
  DWORD did = ViewNumber(src, "did");
  DWORD fid = ViewNumber(src, "fid");
  ASSERT_NE(did, 0u) << src;
  EXPECT_TRUE(Has(src, "rid:'0'")) << src;
  EXPECT_TRUE(Has(src, "content:'half'")) << src;
  EXPECT_TRUE(Has(src, "name:'first.txt'")) << src;
  EXPECT_TRUE(Has(src, "{ uid:'" + Id(baba_) + "'")) << src;
  EXPECT_EQ(StoredFile("user/" + Id(aoki_), fid), "first bytes");
  // Its file is served from the personal folder to its owner only.
  page = Page(tovi_test::HttpRequest::Form(
                  "GET", "rid=0&year=2024&month=5&day=14&fid=" + Id(fid)),
              aoki_, "DownloadFile", false, true);
  EXPECT_TRUE(Has(page.response, "\r\n\r\nfirst bytes")) << page.response;
  // The same request with Baba's login must not reach Aoki's folder, even though he is named as
  // the draft's recipient and the file id is right.
  EXPECT_EQ(ErrorOf([&] {
              Get("rid=0&year=2024&month=5&day=14&fid=" + Id(fid), baba_,
                  "DownloadFile");
            }),
            403);

  // The first file deleted, another uploaded, the date moved: written.
  form = {{"did", Id(did)},   {"year", "2024"},   {"month", "5"},
          {"day", "15"},      {"content", "all"}, {"uid", Id(baba_)},
          {"delete", Id(fid)}};
  // `did` ties the form to the draft, and without `draft` it is written as a report. The draft was
  // saved for May 14 and the report is dated May 15, so it must be found by its id and not by the
  // new date.
  page = Page(
      Multipart(form, {{"file", "second.txt", "text/plain", "second bytes"}}),
      aoki_, "WriteReport");
  DWORD rid = Number(page.location, "&rid=");
  ASSERT_NE(rid, 0u) << page.location;
  EXPECT_EQ(ReportOn(aoki_, 2024, 5, 15), rid);
  std::unique_ptr<CQReportData> stored = Stored(rid);
  // One file remains: "first.txt" was deleted by its id and "second.txt" came with this form.
  ASSERT_EQ(stored->Files.GetCount(), 1);
  EXPECT_STREQ(stored->Files.GetHead()->Name.GetString(), "second.txt");
  EXPECT_EQ(StoredFile("report", stored->Files.GetHead()->FID), "second bytes");
  // Writing uses the draft up: it is gone from its old date, none appears on the new one, and no
  // file stays in the personal folder.
  EXPECT_FALSE(reports().HasDraft(Date(2024, 5, 14)));
  EXPECT_FALSE(reports().HasDraft(Date(2024, 5, 15)));
  EXPECT_EQ(FilesIn("user/" + Id(aoki_)), 0);
  EXPECT_EQ(FilesIn("report"), 1);
  // A date that has its report takes no draft any more.
  EXPECT_EQ(ErrorOf([&] { WriteForm(aoki_, 15, "&draft=1"); }), 1301);
}

// A change is kept even if its notice cannot be sent. The redirect then carries the error code in
// `_me`, checked here for writing, changing and commenting.
TEST_F(ReportWritePageTest, NoticeFailuresReachTheNextPageAndKeepTheChange) {
  UnreachableMailServer();
  for (DWORD uid : {aoki_, baba_, chiba_, doi_}) NotifyAll(uid);
  Run(aoki_);
  PageResult page = WriteForm(aoki_, 12, "&content=one&uid=" + Id(baba_));
  DWORD rid = Number(page.location, "&rid=");
  ASSERT_NE(rid, 0u);
  ASSERT_EQ(page.notices.size(), 1u);
  // The exact code depends on how the connection fails, so the test asks for a code other than 0
  // and then for the same one in the redirect.
  EXPECT_NE(page.notices[0].code, 0);
  EXPECT_TRUE(Has(page.location, "&rid=" + Id(rid) + "&_me=" +
                                     std::to_string(page.notices[0].code)))
      << page.location;
  EXPECT_NE(Stored(rid), nullptr);

  // A writer without an address: 1013, and the report stays.
  DWORD fujita = AddUser("Fujita");
  // Setting the address to null removes it from the user's record, which leaves the notice without
  // a sender address.
  users().SetOrDeleteProperty(users().FindUserRecord(fujita, 1), "EMail",
                              nullptr);
  Run(fujita);
  page = WriteForm(fujita, 12, "&uid=" + Id(baba_));
  EXPECT_TRUE(Has(page.location, "&_me=1013")) << page.location;
  EXPECT_NE(ReportOn(fujita, 2024, 5, 12), 0u);

  page = Post("rid=" + Id(rid) +
                  "&year=2024&month=5&day=12&content=two&uid=" + Id(baba_),
              aoki_, "ModifyReport");
  EXPECT_TRUE(Has(page.location, "&_me=")) << page.location;
  // The notice has failed by now, yet the new content is in the store.
  EXPECT_STREQ(Stored(rid)->Content.GetString(), "two");
  page = Post("rid=" + Id(rid) + "&comment" + Id(rid) + "=fine", baba_,
              "SetComment");
  EXPECT_TRUE(Has(page.location, "&_me=")) << page.location;
  EXPECT_STREQ(Stored(rid)->Recipients.GetHead()->Comment.GetString(), "fine");
}

// A change sends one notice to those who already had the report and a second to recipients added
// by the form. The two lists stay apart, as the kinds 2 and 6 show.
TEST_F(ReportWritePageTest, ChangeNoticesGoToTheFormerRecipientsAndTheAdded) {
  SCOPED_TRACE("restricted reading; superiors may change");
  // `superior` is not set, so Chiba cannot read his staff's reports, while modify=0 lets him
  // change them.
  Post("access=1&modify=0", 0, "SetAccess", true);
  // Baba is the one recipient at first, which makes him the former recipient in the next step.
  DWORD rid = Write(aoki_, 12, "&content=one&uid=" + Id(baba_));
  // The author adds Doi: Baba hears of the change, Doi of a new report.
  PageResult page =
      Post("rid=" + Id(rid) +
               "&year=2024&month=5&day=12&content=two&uid=" + Id(doi_),
           aoki_, "ModifyReport");
  EXPECT_EQ(page.status, 0);
  EXPECT_FALSE(Has(page.location, "_me")) << page.location;
  ASSERT_EQ(page.notices.size(), 2u);
  EXPECT_EQ(page.notices[0].kind, 2);
  EXPECT_EQ(page.notices[0].ids, Id(baba_));
  EXPECT_EQ(page.notices[1].kind, 6);
  EXPECT_EQ(page.notices[1].ids, Id(doi_));

  // Chiba may change his staff's report but not read it: the change holds
  // (the page after it is not allowed to undo it), and the author hears.
  page = Post("rid=" + Id(rid) + "&year=2024&month=5&day=13&content=three",
              chiba_, "ModifyReport");
  EXPECT_EQ(page.status, 0);
  ASSERT_EQ(page.notices.size(), 2u);
  // The recipients come in stored order, followed by the author, because the change was made by
  // someone else. When Aoki changed the report himself, he was not in the list.
  EXPECT_EQ(page.notices[0].ids, Id(baba_) + "," + Id(doi_) + "," + Id(aoki_));
  // This form names no recipients, so none are added and the second notice has an empty list.
  EXPECT_EQ(page.notices[1].ids, "");
  std::unique_ptr<CQReportData> stored = Stored(rid);
  EXPECT_STREQ(stored->Content.GetString(), "three");
  EXPECT_EQ(stored->Date.day, 13);
  // Recipients missing from a form are kept: Baba was not in Aoki's form and neither was in
  // Chiba's, yet both remain.
  EXPECT_EQ(stored->Recipients.GetCount(), 2);
  EXPECT_EQ(ReportOn(aoki_, 2024, 5, 13), rid);
  EXPECT_EQ(ErrorOf([&] { Get("rid=" + Id(rid), chiba_, "ViewReport"); }),
            1302);

  // Others may not change it; nothing of their form is kept.
  for (DWORD login : {baba_, eto_}) {
    // Baba is a recipient and Eto has no part in the report; both get 1303, so being a recipient
    // gives no right to change it.
    EXPECT_EQ(ErrorOf([&] {
                Post(
                    "rid=" + Id(rid) + "&year=2024&month=5&day=13&content=four",
                    login, "ModifyReport");
              }),
              1303);
  }
  EXPECT_EQ(ErrorOf([&] {
              Post("rid=999&year=2024&month=5&day=13", aoki_, "ModifyReport");
            }),
            403);
  EXPECT_EQ(ErrorOf([&] {
              Post("rid=" + Id(rid) + "&year=2024&month=5&day=13", 0,
                   "ModifyReport");
            }),
            303);
  Run(aoki_);
  // The refused forms carried "four" or no content at all, so "three" shows that none of them got
  // through.
  EXPECT_STREQ(Stored(rid)->Content.GetString(), "three");
}

// A comment belongs to the recipient's entry in the report. Setting one and clearing one count as
// separate operations, 4 and 5.
TEST_F(ReportWritePageTest, CommentsByRecipientsOnly) {
  DWORD rid = Write(aoki_, 12, "&uid=" + Id(baba_));
  std::string field = "&comment" + Id(rid) + "=";
  PageResult page =
      Post("rid=" + Id(rid) + field + "good", baba_, "SetComment");
  EXPECT_EQ(page.status, 0);
  ASSERT_EQ(page.notices.size(), 1u);
  EXPECT_EQ(page.notices[0].kind, 4);
  std::unique_ptr<CQReportData> stored = Stored(rid);
  EXPECT_STREQ(stored->Recipients.GetHead()->Comment.GetString(), "good");
  EXPECT_EQ(stored->LastOperation, 4);

  // The author is refused like an outsider, because he is not among the recipients. An unknown
  // report gives 1305 too, not the 403 of other actions, since it has no entry for the user.
  const struct {
    DWORD login;
    std::string args;
    int code;
  } refused[] = {
      {eto_, "rid=" + Id(rid) + field + "x", 1305},
      {aoki_, "rid=" + Id(rid) + field + "x", 1305},
      {baba_, "rid=999&comment999=x", 1305},
      {0, "rid=" + Id(rid) + field + "x", 303},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ErrorOf([&] { Post(c.args, c.login, "SetComment"); }), c.code);
  }
  Run(aoki_);
  // A form without the comment field counts as an empty comment and clears the stored one.
  Post("rid=" + Id(rid), baba_, "SetComment");
  stored = Stored(rid);
  EXPECT_STREQ(stored->Recipients.GetHead()->Comment.GetString(), "");
  EXPECT_EQ(stored->LastOperation, 5);
  // Clearing an empty comment is no change.
  EXPECT_EQ(ErrorOf([&] { Post("rid=" + Id(rid), baba_, "SetComment"); }), 405);
}

// Refused attempts come first and the real deletion last, so the checks between them can show that
// the report and its file outlived each refusal.
TEST_F(ReportWritePageTest, OnlyTheAuthorDeletesAndTheFilesGoWithIt) {
  PageResult page = Page(
      Multipart(
          {{"year", "2024"}, {"month", "5"}, {"day", "12"}, {"uid", Id(baba_)}},
          {{"file", "a.txt", "text/plain", "bytes"}}),
      aoki_, "WriteReport");
  DWORD rid = Number(page.location, "&rid=");
  ASSERT_EQ(FilesIn("report"), 1);
  // A recipient, the superior and an outsider are all refused with 1304; the superior's place
  // gives no right to delete.
  for (DWORD login : {baba_, chiba_, eto_}) {
    EXPECT_EQ(ErrorOf([&] { Post("rid=" + Id(rid), login, "DeleteReport"); }),
              1304);
  }
  // Even the author's own request does nothing as a GET; the report and the file are checked right
  // after it.
  EXPECT_EQ(Get("rid=" + Id(rid), aoki_, "DeleteReport").status, 1);
  Run(aoki_);
  EXPECT_NE(Stored(rid), nullptr);
  EXPECT_EQ(FilesIn("report"), 1);
  page = Post("rid=" + Id(rid), aoki_, "DeleteReport");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(Stored(rid), nullptr);
  EXPECT_EQ(FilesIn("report"), 0);
  // The report is gone, so a second deletion gets 403 for an unknown report.
  EXPECT_EQ(ErrorOf([&] { Post("rid=" + Id(rid), aoki_, "DeleteReport"); }),
            403);
}

TEST_F(ReportWritePageTest, MemberEditorWithinTheReportAndItsRights) {
  DWORD rid = Write(aoki_, 12,
                    "&works=1&subject_w1=Survey&pid_w1=" + Id(bridge_) +
                        "&project_w1=Bridge&members_w1=1&members_w1=2"
                        "&uid_w1_m1=" +
                        Id(aoki_) + "&form_w1_m1=day&uid_w1_m2=" + Id(doi_) +
                        "&form_w1_m2=half");
  std::unique_ptr<CQReportData> stored = Stored(rid);
  CQReportWorkData* row = stored->Works.GetHead();
  // The ids are copied into strings because `row` belongs to the report held by `stored`, which is
  // replaced further down. The tail is the second member, Doi.
  std::string wid = Id(row->WID), mid = Id(row->Members.GetTail()->MID);
  std::string member = "rid=" + Id(rid) + "&wid=" + wid + "&mid=" + mid;
  // Holds all the fields a change needs. The deletion is tried with it too and needs just the
  // report, row and member ids.
  std::string change = member + "&uid=" + Id(doi_) + "&pid=" + Id(bridge_) +
                       "&subject=Survey&form=night&hour=7&minute=30";
  // The project id is missing here, and without it the change is refused as incomplete before
  // anything is stored.
  EXPECT_EQ(
      ErrorOf([&] { Post(member + "&uid=1", aoki_, "ModifyWorkMember"); }),
      404);
  EXPECT_EQ(ErrorOf([&] { Post("rid=" + Id(rid), aoki_, "DeleteWorkMember"); }),
            404);
  for (const char* operation : {"ModifyWorkMember", "DeleteWorkMember"}) {
    // Eto is neither the author nor Aoki's superior, so the right to change the report also guards
    // its single members.
    EXPECT_EQ(ErrorOf([&] { Post(change, eto_, operation); }), 1303)
        << operation;
    // A member of another report's row is not found through this one.
    EXPECT_EQ(ErrorOf([&] {
                Post("rid=999&wid=" + wid + "&mid=" + mid + "&uid=1&pid=1",
                     aoki_, operation);
              }),
              403)
        << operation;
  }
  PageResult page = Post(change, aoki_, "ModifyWorkMember");
  EXPECT_EQ(page.status, 0);
  stored = Stored(rid);
  // The report is read again, as the copy in `stored` does not follow changes made by later
  // requests. The changed member is still the last one.
  CQReportWorkMemberData* line = stored->Works.GetHead()->Members.GetTail();
  EXPECT_STREQ(line->Form.GetString(), "night");
  EXPECT_EQ(line->Time.hour, 7);
  EXPECT_EQ(line->Time.minute, 30);
  Post(member, aoki_, "DeleteWorkMember");
  // The row had two members; the one named by `mid` is gone and the row itself stays.
  EXPECT_EQ(Stored(rid)->Works.GetHead()->Members.GetCount(), 1);
}

// ReadReport and SetReportCGIArgs work on a GET, unlike the form actions, and both end with status
// 1.
TEST_F(ReportWritePageTest, ReadMarksAndTheReportsRequestArguments) {
  DWORD rid = Write(aoki_, 12, "&uid=" + Id(baba_));
  Run(baba_);
  // The report starts unread for its recipient; this check makes the false after ReadReport
  // meaningful.
  EXPECT_TRUE(reports().IsUnread(rid, 0));
  EXPECT_EQ(Get("rid=" + Id(rid), baba_, "ReadReport").status, 1);
  EXPECT_FALSE(reports().IsUnread(rid, 0));
  // An id of 0 names no report and is passed over without an error.
  EXPECT_EQ(Get("rid=0", baba_, "ReadReport").status, 1);

  PageResult page = Get("rid=" + Id(rid), baba_, "SetReportCGIArgs");
  EXPECT_EQ(page.status, 1);
  // The arguments now name the report's author and date, not Baba, who sent the request; the
  // request itself held nothing but the id.
  EXPECT_EQ(page.arg("uid"), Id(aoki_));
  EXPECT_EQ(page.arg("year") + "/" + page.arg("month") + "/" + page.arg("day"),
            "2024/5/12");
  page = Get("rid=999&uid=7", baba_, "SetReportCGIArgs");
  // With an unknown report the arguments stay as sent: uid keeps its 7, and no date is filled in.
  EXPECT_EQ(page.arg("uid"), "7");
  EXPECT_EQ(page.arg("year"), "<none>");
}

}  // namespace
}  // namespace report_page_test
