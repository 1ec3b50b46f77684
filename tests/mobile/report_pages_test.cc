// The mobile report pages in-process: a report written over several pages
// from the day's schedule, viewed, commented, changed and deleted; drafts;
// the form state that cannot be turned on another user's report; work rows
// that end before they start; attachments sent by their stored id.
#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "framework/cgi_arg.h"
#include "mobile/ja_texts.h"
#include "mobile/report_mobile_app.h"
#include "tests/file_bytes.h"
#include "tests/mobile/mobile_pages_support.h"

namespace mobile_test {
namespace {

CQTime At(int hour, int minute) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = 0;
  return time;
}

// GoogleTest builds a new fixture object for every test, so the rest, the superior and the two
// schedule entries set up by the constructor are there before a test's first request, and a report
// written by one test is not part of the object the next one gets. The user ids, Aoki's session
// and the project ids are not declared here; they come from the base class.
class ReportPagesTest : public MobilePagesTest {
 protected:
  ReportPagesTest() {
    today_ = DateArgs(TodayDate());
    // The rest 12:00-13:00; Baba is Aoki's superior; an open entry of
    // today 8:00-17:30 on project P001 and a private one.
    AsUser(aoki_, [&](CQToviMobileSystem& system) {
      CQPtrList<CQReportRestData> rests;
      auto* rest = new CQReportRestData();
      rest->RestStart = At(12, 0);
      // This one-hour rest enters the work times checked below: 8:00-17:30 spans 9:30, and less
      // 12:00-13:00 leaves 8:30. Changing the rest changes the prefilled member time and the
      // CalcWorkDuration results.
      rest->RestEnd = At(13, 0);
      rests.AddTail(rest);
      Reports(system).SetRests(rests);
      CQDWordArray staff;
      // The link matters twice: Baba is preselected as recipient of Aoki's reports, and as
      // superior she is shown the change link on a report she did not write.
      system.GetToviUserApp()->GetUserLogic()->SetSuperior(aoki_, baba_, staff);
      // The first pass adds the open entry, the second the private one at 18:00-19:00 with no
      // project. The angle brackets in the open subject let the tests see that the pages escape
      // it, and the word "secret" lets them see that the private entry stays out of the form.
      for (int closed : {0, 1}) {
        CQScheduleData entry;
        entry.date = TodayDate();
        entry.hour = closed ? 18 : 8;
        entry.minute = closed ? 0 : 0;
        entry.end_hour = closed ? 19 : 17;
        entry.end_minute = closed ? 0 : 30;
        entry.subject_prefix = "Site";
        entry.subject = closed ? "secret" : "Pour <slab>";
        entry.pid = closed ? 0 : project_ids_[0];
        entry.project = "Bridge P001";
        entry.closed = closed;
        entry.member_ids.Add(aoki_);
        Schedules(system).AddSchedule(entry, 0, nullptr);
      }
    });
  }

  // Writes today's report of Aoki over the form's pages; its id.
  DWORD WriteReport(const std::string& extra = "") {
    // This GET starts the form state in Aoki's session. The post below sends neither date nor
    // recipients, so both come from that state; without the GET the post would have no day to
    // write for.
    Page("_d=r&_f=pt&" + today_, aoki_ss_);
    // In the field names w_1 is the first work row and w_1m_1 the first member of that row; th and
    // tm are the member's hours and minutes, u the user id. The button ox=1 writes the report,
    // where other buttons of the same form lead to another page.
    Response written = Form(
        "_d=r&_f=pt",
        "w_1bh=8&w_1bm=00&w_1eh=17&w_1em=30&w_1sp=Site&w_1ct=Pour+%3Cslab%3E"
        "&w_1m_1fm=&w_1m_1th=8&w_1m_1tm=30&w_1m_1u=" +
            std::to_string(aoki_) + "&ct=done" + extra + "&ox=1",
        aoki_ss_);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
    // here and the calling test runs on.
    EXPECT_TRUE(Has(written.Location(), "_d=r&_f=v")) << written.body;
    return static_cast<DWORD>(
        atol(QueryValue(written.Location(), "r").c_str()));
  }
  // Reads as the given viewer, so the test also shows that this user may see the report. The
  // result goes into a parameter because ASSERT_TRUE needs a void function; when it fails it ends
  // this helper, not the calling test.
  void ReadReport(DWORD rid, DWORD viewer, CQReportData& data) {
    data.RID = rid;
    int found = 0;
    AsUser(viewer, [&](CQToviMobileSystem& system) {
      found = Reports(system).ReadReport(data, 0, 0, 0);
    });
    ASSERT_TRUE(found) << rid;
  }
  // Changes the form state behind the pages' back, between two requests. Open gives nothing while
  // another holder has the session, so no request may be running, and without Save the value would
  // not reach the file that the next request reads.
  void SetSessionValue(const std::string& id, const char* name,
                       const std::string& value) {
    CQSession session;
    ASSERT_TRUE(session.Open((prog_ + "/db/session").c_str(), id.c_str()));
    session.SetValue(name, value.c_str());
    session.Save();
  }

  // The date as request arguments. The same text serves in a query string, to start a form for the
  // day, and in a posted body.
  std::string today_;
};

TEST_F(ReportPagesTest, ReportWrittenOverSeveralPagesFromTheSchedule) {
  Response top = Page("", aoki_ss_);
  EXPECT_TRUE(Has(top.body, kJaSubmitTodaysReport)) << top.body;

  // The form starts from the open entry: 8:00-17:30 less the rest is 8:30.
  Response form = Page("_d=r&_f=pt&" + today_, aoki_ss_);
  EXPECT_TRUE(Has(form.body, "name=\"w_1bh\" value=\"8\"")) << form.body;
  EXPECT_TRUE(Has(form.body, "name=\"w_1m_1th\" value=\"8\""));
  // The minutes are a selection list, unlike the hours, so the 30 of 8:30 shows up as the selected
  // option and not as an input's value.
  EXPECT_TRUE(Has(form.body, "<option value=\"30\" selected=\"selected\">30"));
  EXPECT_TRUE(Has(form.body, ">Pour &lt;slab&gt;</textarea>"));
  EXPECT_FALSE(Has(form.body, "secret"));
  // The private entry makes no row either, not even an empty one with its times: the day has two
  // entries but the form one row.
  EXPECT_FALSE(Has(form.body, "name=\"w_2bh\""));
  EXPECT_TRUE(Has(form.body, "Baba"));  // the superior as recipient

  // A second row; its fields survive the trip to the recipient page.
  Response added = Form("_d=r&_f=pt", "w_1ct=first&ct=so+far&wx=1", aoki_ss_);
  // The answer is a redirect back to the form. With _c=1 the form is shown from the state in the
  // session; without it the form would start again from the schedule and lose the new row. The
  // anchor leads to the row just added.
  EXPECT_TRUE(Has(added.Location(), "_d=r&_f=pt&_ss=" + aoki_ss_ + "&_c=1#w_2"))
      << added.Location();
  Response to_recipients = Form(
      "_d=r&_f=pt", "w_1ct=first&w_2bh=18&w_2bm=00&w_2eh=19&w_2ct=second&rx=1",
      aoki_ss_);
  EXPECT_TRUE(Has(to_recipients.Location(), "_d=r&_f=sr"));
  // Nobody has been chosen yet, so the check mark on Baba comes from the superior set up in the
  // fixture.
  Response chooser = Page("_d=r&_f=sr&g=0", aoki_ss_);
  EXPECT_TRUE(Has(chooser.body, "name=\"u\" value=\"" + std::to_string(baba_) +
                                    "\" checked=\"checked\""))
      << chooser.body;
  Response chosen =
      Form("_d=r&_f=sr", "u=" + std::to_string(baba_) + "&ox=1", aoki_ss_);
  EXPECT_TRUE(Has(chosen.Location(), "_d=r&_f=pt&_ss=" + aoki_ss_ + "&_c=1#u"));
  // The chooser's post carried nothing but user ids, so the second row seen here was stored by the
  // earlier post that left for the chooser.
  form = Page("_d=r&_f=pt&_c=1", aoki_ss_);
  EXPECT_TRUE(Has(form.body, ">second</textarea>")) << form.body;
  EXPECT_TRUE(Has(form.body, "name=\"w_2bh\" value=\"18\""));

  // The last post sends the rows again but no date, project or recipient. The second row has an
  // end hour without minutes, which is accepted: the report is written with both rows.
  Response written = Form(
      "_d=r&_f=pt",
      "w_1bh=8&w_1bm=00&w_1eh=17&w_1em=30&w_1ct=first&w_1m_1th=8&w_1m_1tm=30"
      "&w_1m_1u=" +
          std::to_string(aoki_) +
          "&w_2bh=18&w_2bm=00&w_2eh=19&w_2ct=second&ct=all+done&ox=1",
      aoki_ss_);
  ASSERT_TRUE(Has(written.Location(), "_d=r&_f=v")) << written.body;
  DWORD rid =
      static_cast<DWORD>(atol(QueryValue(written.Location(), "r").c_str()));
  CQReportData data;
  ReadReport(rid, baba_, data);
  ASSERT_EQ(data.Works.GetCount(), 2);
  const CQReportWorkData* row = data.Works.GetHead();
  // The project was never posted; it was taken from the schedule entry when the form started and
  // kept in the session until the write.
  EXPECT_EQ(row->PID, project_ids_[0]);
  ASSERT_EQ(row->Members.GetCount(), 1);
  EXPECT_EQ(row->Members.GetHead()->Time.hour, 8);
  EXPECT_EQ(row->Members.GetHead()->Time.minute, 30);
  EXPECT_STREQ(data.Content.GetString(), "all done");
  ASSERT_EQ(data.Recipients.GetCount(), 1);
  EXPECT_EQ(data.Recipients.GetHead()->UID, baba_);
  // Today's report is there: the date page no longer offers today.
  EXPECT_FALSE(Has(Page("", aoki_ss_).body, kJaSubmitTodaysReport));
  EXPECT_TRUE(
      Has(Form("_d=r&_f=sd", today_ + "&dx=1", aoki_ss_).body, "(1301)"));
}

// Baba is both recipient and superior, Aoki the author. The test walks through what each role is
// offered, and asks for the refused actions directly as well, since a missing link alone does not
// stop a request.
TEST_F(ReportPagesTest, ViewedCommentedChangedAndDeleted) {
  DWORD rid = WriteReport();
  std::string r = std::to_string(rid);
  std::string baba_ss = LoginSession(baba_, "bpw");
  Response view = Page("_d=r&_f=v&r=" + r, baba_ss);
  // The view page writes spaces as &nbsp; besides escaping the brackets. Text put back into a
  // textarea, as on the comment form below, keeps plain spaces, or the user would post the &nbsp;
  // characters back.
  EXPECT_TRUE(Has(view.body, "Pour&nbsp;&lt;slab&gt;")) << view.body;
  EXPECT_TRUE(Has(view.body, "<textarea name=\"c\""));  // Baba, a recipient
  EXPECT_FALSE(Has(view.body, "_f=dl"));                // not the author
  EXPECT_TRUE(Has(view.body, "_f=md&amp;r=" + r));      // the superior
  EXPECT_TRUE(
      Has(Form("_d=r&_f=v", "r=" + r + "&c=&ox=1", baba_ss).body, "(405)"));
  Response commented =
      Form("_d=r&_f=v", "r=" + r + "&c=Good+%3Cwork%3E&ox=1", baba_ss);
  EXPECT_TRUE(Has(commented.Location(), "_d=r&_f=v&r=" + r))
      << commented.Location() << commented.body;
  view = Page("_d=r&_f=v&r=" + r, baba_ss);
  EXPECT_TRUE(Has(view.body, "Good&nbsp;&lt;work&gt;")) << view.body;
  // Now that Baba has a comment of her own, the view links to the page that changes it, which
  // starts with the stored text.
  EXPECT_TRUE(Has(view.body, "_f=cm&amp;r=" + r));
  EXPECT_TRUE(Has(Page("_d=r&_f=cm&r=" + r, baba_ss).body,
                  ">Good &lt;work&gt;</textarea>"));
  // Aoki is no recipient: no comment form, but the author's links.
  view = Page("_d=r&_f=v&r=" + r, aoki_ss_);
  EXPECT_FALSE(Has(view.body, "<textarea name=\"c\""));
  EXPECT_TRUE(Has(view.body, "_f=dl&amp;r=" + r));
  EXPECT_TRUE(Has(view.body, "_f=sd&amp;r=" + r));
  EXPECT_TRUE(Has(Page("_d=r&_f=cm&r=" + r, aoki_ss_).body, "(1305)"));

  // A change keeps the stored recipients and the date.
  Response form = Page("_d=r&_f=md&r=" + r, aoki_ss_);
  EXPECT_TRUE(Has(form.body, ">done</textarea>")) << form.body;
  // The report id is not in this post; it comes from the state started by the GET of the change
  // form just before. The posted 7:00 fits the new span: 9:00-17:00 is 8 hours, less the one-hour
  // rest.
  Response changed = Form(
      "_d=r&_f=md",
      "w_1bh=9&w_1bm=00&w_1eh=17&w_1em=00&w_1ct=changed&w_1m_1th=7&w_1m_1tm=00"
      "&w_1m_1u=" +
          std::to_string(aoki_) + "&ct=changed+too&ox=1",
      aoki_ss_);
  ASSERT_TRUE(Has(changed.Location(), "_d=r&_f=v")) << changed.body;
  CQReportData data;
  ReadReport(rid, aoki_, data);
  EXPECT_STREQ(data.Content.GetString(), "changed too");
  EXPECT_EQ(data.Works.GetHead()->StartTime.hour, 9);
  EXPECT_EQ(data.Recipients.GetCount(), 1);

  // Only the author deletes (a handset is never the administrator, also on
  // a site without an administrator password).
  EXPECT_TRUE(Has(Page("_d=r&_f=dl&r=" + r, baba_ss).body, "(1304)"));
  // The post is checked apart from the confirmation page, as it can be sent without opening that
  // page first.
  EXPECT_TRUE(
      Has(Form("_d=r&_f=dl", "r=" + r + "&ox=1", baba_ss).body, "(1304)"));
  Response deleted = Form("_d=r&_f=dl", "r=" + r + "&ox=1", aoki_ss_);
  EXPECT_TRUE(Has(deleted.Location(), "kesra?_ss=" + aoki_ss_))
      << deleted.Location();
  // Even the author gets an error for a report that is gone, not an empty page.
  EXPECT_TRUE(Has(Page("_d=r&_f=v&r=" + r, aoki_ss_).body, "(403)"));
}

// Two spans are refused: 10 to 9, which runs backwards, and 10:30 to 10:30, which is empty. The
// end has to lie after the start; being equal is not enough.
TEST_F(ReportPagesTest, WorkRowEndingBeforeItStartsIsRefused) {
  for (const char* times : {"w_1bh=10&w_1eh=9",
                            "w_1bh=10&w_1bm=30&w_1eh=10"
                            "&w_1em=30"}) {
    // Starts the form anew for each case, so that the second does not inherit the rows the first
    // one left in the session.
    Page("_d=r&_f=pt&" + today_, aoki_ss_);
    Response refused =
        Form("_d=r&_f=pt", std::string(times) + "&w_1ct=x&ox=1", aoki_ss_);
    EXPECT_TRUE(Has(refused.body, "(405)")) << times << refused.body;
    // The form keeps what was posted.
    EXPECT_TRUE(Has(Page("_d=r&_f=pt&_c=1", aoki_ss_).body, ">x</textarea>"));
  }
  int none = 0;
  AsUser(aoki_, [&](CQToviMobileSystem& system) {
    // An id of 0 means that there is no report for the day, so neither refused post wrote one.
    none = Reports(system).GetReportIdByDate(aoki_, TodayDate(), 0, nullptr,
                                             nullptr) == 0;
  });
  EXPECT_TRUE(none);
  // A member row added to a row without a forward span gets no time.
  CQToviMobileSystem system;
  system.SetExecutablePath((prog_ + "/kesra").c_str());
  system.SetDefaultDirectories();
  system.RegisterApplications();
  // FindApplication hands out the general application type; the cast reaches CalcWorkDuration,
  // which belongs to the report application.
  auto* app =
      dynamic_cast<CQReportMobileApp*>(system.FindApplication("Report"));
  CQTime time;
  EXPECT_FALSE(app->CalcWorkDuration(time, 10, 0, 9, 0));
  // An hour of -1 stands for a time not given, and a span with an open start has no duration.
  EXPECT_FALSE(app->CalcWorkDuration(time, -1, 0, 9, 0));
  // 9:00-12:00 ends just where the rest begins, so nothing is taken off and 3 hours remain.
  ASSERT_TRUE(app->CalcWorkDuration(time, 9, 0, 12, 0));
  EXPECT_EQ(time.hour, 3);
  // This span contains the whole rest: 9:30 less 1:00 is 8:30, or 510 minutes.
  ASSERT_TRUE(app->CalcWorkDuration(time, 8, 0, 17, 30));
  EXPECT_EQ(time.hour * 60 + time.minute, 8 * 60 + 30);
  system.CloseAllDatabases();
}

TEST_F(ReportPagesTest, FormStateCannotWriteIntoAnotherUsersReport) {
  // Baba's report of today.
  std::string baba_ss = LoginSession(baba_, "bpw");
  Page("_d=r&_f=pt&" + today_, baba_ss);
  Response baba_report = Form("_d=r&_f=pt", "ct=mine&ox=1", baba_ss);
  DWORD baba_rid =
      static_cast<DWORD>(atol(QueryValue(baba_report.Location(), "r").c_str()));
  // The cases below plant this id in Aoki's state. With 0 they would no longer point at a report
  // of Baba's and would prove nothing, so the test stops here.
  ASSERT_NE(baba_rid, 0u) << baba_report.body;

  // Each case replaces one value of the form state in Aoki's session by one that belongs to Baba;
  // the key names the value as the pages store it.
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"rp:cu", std::to_string(baba_)},     // a new report as Baba
      {"rp:r", std::to_string(baba_rid)},   // Baba's report as Aoki's
      {"rp:dr", std::to_string(baba_rid)},  // an id that is no draft of his
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so that one value at a time is wrong and the refusal can be put
    // down to it.
    Page("_d=r&_f=pt&" + today_, aoki_ss_);
    SetSessionValue(aoki_ss_, c.key, c.value);
    // The buttons that merely add a row or leave for the recipients are refused like the one that
    // writes: the state is checked before the button is acted on.
    for (const char* button : {"ox=1", "wx=1", "rx=1"}) {
      Response refused =
          Form("_d=r&_f=pt", std::string("ct=hijack&") + button, aoki_ss_);
      EXPECT_TRUE(Has(refused.body, "(1303)")) << c.key << button;
    }
    // The recipient page and the redisplayed form work on the same state, so they have to refuse
    // it too.
    EXPECT_TRUE(Has(Form("_d=r&_f=sr", "u=1", aoki_ss_).body, "(1303)"));
    EXPECT_TRUE(Has(Page("_d=r&_f=pt&_c=1", aoki_ss_).body, "(1303)"));
  }
  CQReportData data;
  ReadReport(baba_rid, baba_, data);
  EXPECT_STREQ(data.Content.GetString(), "mine");
  // Not without a logged-in session.
  Response anonymous = Post("_d=r&_f=pt", "ct=x&ox=1");
  EXPECT_TRUE(Has(anonymous.body, "name=\"password\"")) << anonymous.body;
}

TEST_F(ReportPagesTest, DraftSavedAndLoadedAgain) {
  Page("_d=r&_f=pt&" + today_, aoki_ss_);
  Response saved = Form("_d=r&_f=pt", "w_1ct=half&ct=later&sx=1", aoki_ss_);
  EXPECT_TRUE(Has(saved.Location(), "_d=r&_f=sv")) << saved.body;
  EXPECT_TRUE(Has(Page("_d=r&_f=sd", aoki_ss_).body, kJaDraft));
  // Without _c=1 the form does not go on with the state in the session, so the texts found here
  // were read back from the saved draft.
  Response form = Page("_d=r&_f=pt&" + today_, aoki_ss_);
  EXPECT_TRUE(Has(form.body, ">later</textarea>")) << form.body;
  EXPECT_TRUE(Has(form.body, ">half</textarea>"));
}

// Both files are stored with the type text/html, whatever they hold. The test shows that the
// answer does not rely on that stored type: the picture is sent as an image and the page as a
// download.
TEST_F(ReportPagesTest, AttachmentsAreSentByTheirStoredId) {
  DWORD rid = 0;
  DWORD fids[2] = {0, 0};
  std::string bytes[2] = {"GIF89a picture", "<script>alert(1)</script>"};
  // Declared outside the lambda because each report file keeps a pointer to its upload; the
  // uploads have to live until WriteReport has run.
  CQFileData uploads[2];
  AsUser(aoki_, [&](CQToviMobileSystem& system) {
    CQReportData data;
    data.Date = TodayDate();
    const char* names[2] = {"photo.gif", "page.html"};
    for (int i = 0; i < 2; ++i) {
      uploads[i].Set(reinterpret_cast<const BYTE*>(bytes[i].data()),
                     static_cast<int>(bytes[i].size()), names[i], "text/html");
      auto* file = new CQReportFileData();
      file->Name = names[i];
      file->MIME = "text/html";
      file->Size = static_cast<DWORD>(bytes[i].size());
      file->Upload = &uploads[i];
      data.Files.AddTail(file);
    }
    CQDWordArray none;
    rid = Reports(system).WriteReport(data, none);
    // WriteReport fills in the ids of the files in the caller's data, so they can be read only
    // after it. The order of the list is that of the names: the picture first, the page last.
    fids[0] = data.Files.GetHead()->FID;
    fids[1] = data.Files.GetTail()->FID;
  });
  std::string r = std::to_string(rid);
  Response image =
      Page("_d=r&_f=fd&r=" + r + "&fl=" + std::to_string(fids[0]), aoki_ss_);
  EXPECT_EQ(image.body, bytes[0]);
  EXPECT_TRUE(Has(image.head, "Content-Type: image/gif")) << image.head;
  EXPECT_TRUE(Has(image.head, "X-Content-Type-Options: nosniff"));
  // The picture may be shown in place, so it has no disposition header.
  EXPECT_FALSE(Has(image.head, "Content-Disposition"));
  Response page =
      Page("_d=r&_f=fd&r=" + r + "&fl=" + std::to_string(fids[1]), aoki_ss_);
  EXPECT_EQ(page.body, bytes[1]);
  // Sent as an attachment, the page is saved and not opened within the site, where its script
  // would run with the user's session. The nosniff header keeps a browser from guessing another
  // type from the bytes.
  EXPECT_TRUE(Has(page.head, "Content-Disposition: attachment")) << page.head;
  EXPECT_TRUE(Has(page.head, "X-Content-Type-Options: nosniff"));
  // A path in "fl", or the id of no file of the report, sends nothing.
  for (const std::string& fl :
       {std::string("..%2F..%2Fenv.ini"), std::string("1"), std::string("")}) {
    Response refused = Page("_d=r&_f=fd&r=" + r + "&fl=" + fl, aoki_ss_);
    EXPECT_TRUE(Has(refused.body, "(403)")) << fl << refused.head;
  }
}

}  // namespace
}  // namespace mobile_test
