// The administration pages run in-process as CGI requests: write
// operations only by POST with their redirects, the link, anniversary,
// holiday and calendar views, the SMTP view without the password, the mail
// log view, the upload of anniversaries and the script requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/exception.h"
#include "mail/server_info.h"
#include "tests/apps/system/system_test_support.h"

namespace system_test {
namespace {

using PageTest = SitePageTest;

// ---- Dispatch and links ----

TEST_F(PageTest, AddLinkOnlyByPostAndRedirectsWithTheNewId) {
  // A write operation sent by GET returns 1 and does nothing. The commit that follows would make
  // any stray write visible, and the link list is still null after it.
  auto get = Get("name=A&url=http://a/");
  EXPECT_EQ(get->Call("AddLink"), 1);
  get->Commit();
  EXPECT_EQ(get->site().GetLinkList(0), nullptr);

  auto post = Post("name=A&url=http://a/");
  EXPECT_EQ(post->Call("addlink"), 0);  // names ignore ASCII case
  CQSystemLogic& logic = post->site();
  // The GET before left the list empty, so the link at index 0 is the one just added, and the
  // redirect has to carry its id.
  DWORD lid = logic.GetObjectID(logic.ToDBList(logic.GetLinkList(0))->GetAt(0));
  EXPECT_NE(post->Location().find("&lid=" + std::to_string(lid)),
            std::string::npos)
      << post->Location();
  post->Commit();

  // The url field is missing, so the call ends with 404 and not with a link that leads nowhere.
  auto missing = Post("name=B");
  EXPECT_EQ(ErrorOf([&] { missing->Call("AddLink"); }), 404);
}

TEST_F(PageTest, LinkViewsOrderAndErrors) {
  std::vector<DWORD> ids;
  for (const char* name : {"one", "two", "three", "four", "five"}) {
    ids.push_back(site().GetObjectID(site().AddLink(name, "http://x/")));
  }
  // The new name and address contain a quote, angle brackets and an ampersand, which the view has
  // to escape because it puts them inside quoted script strings.
  site().ModifyLink(ids[0], "it's <b>", "http://x/?a=1&b=2");
  Commit();

  // Only the fifth and the third link are named. They move to the front in that order, and the
  // links not named follow them.
  std::string order =
      "lid=" + std::to_string(ids[4]) + "&lid=" + std::to_string(ids[2]);
  auto reorder = Post(order);
  EXPECT_EQ(reorder->Call("SetLinkOrder"), 0);
  reorder->Commit();

  auto view = Get("lid=" + std::to_string(ids[0]));
  std::string links = view->View("ViewLinks");
  // The first link was renamed above, so it is searched for by its id and not by the word "one".
  size_t five = links.find("five"), three = links.find("three"),
         one = links.find("id:'" + std::to_string(ids[0]));
  EXPECT_TRUE(five < three && three < one) << links;
  EXPECT_EQ(view->View("ViewLink"),
            "{ id:'" + std::to_string(ids[0]) +
                "', name:'it&#39;s &lt;b&gt;', url:'http://x/?a=1&amp;b=2' }");

  auto unknown = Get("lid=9999");
  EXPECT_EQ(ErrorOf([&] { unknown->Call("ViewLink"); }), 403);
  auto bad_order = Post("lid=9999");
  EXPECT_EQ(ErrorOf([&] { bad_order->Call("SetLinkOrder"); }), 403);
}

// Views have to work on a site where nothing was ever stored: an empty list is still a valid
// script array, and an unknown view name gives empty text and not an error.
TEST_F(PageTest, EmptySiteGivesEmptyViews) {
  auto request = Get("");
  EXPECT_EQ(request->View("ViewLinks"), "[  ]");
  EXPECT_EQ(request->View("IsMailSendable"), "false");
  EXPECT_EQ(request->View("NoSuchOperation"), "");
}

// ---- Anniversaries ----

TEST_F(PageTest, PutModifyDeleteAnniversaryRedirects) {
  auto put = Post("year=2024&month=4&day=1&name=A");
  EXPECT_EQ(put->Call("PutAnniversary"), 0);
  EXPECT_NE(put->Location().find("&year=2024&month=4&day=1"), std::string::npos)
      << put->Location();
  put->Commit();

  // The src_ fields name the day to change and the plain fields the day it moves to. The redirect
  // shows the new day, 6 May, since 1 April no longer has an entry.
  auto modify = Post(
      "src_year=2024&src_month=4&src_day=1&year=2024&month=5&day=6&name=B");
  EXPECT_EQ(modify->Call("ModifyAnniversary"), 0);
  EXPECT_NE(modify->Location().find("&year=2024&month=5&day=6"),
            std::string::npos);
  modify->Commit();
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 5, 6), 0), "B");

  auto name = Get("year=2024&month=5&day=6");
  EXPECT_EQ(name->View("GetAnniversaryName"), "B");

  auto remove = Post("year=2024&month=5&day=6");
  EXPECT_EQ(remove->Call("DeleteAnniversary"), 0);
  // After a delete the redirect keeps the year and month but leaves out the day, whose anniversary
  // no longer exists.
  EXPECT_NE(remove->Location().find("&year=2024&month=5"), std::string::npos);
  EXPECT_EQ(remove->Location().find("&day="), std::string::npos);
  remove->Commit();
  EXPECT_EQ(site().GetAnniversaryName(Date(2024, 5, 6), 0), nullptr);

  auto unnamed = Post("year=2024&month=5&day=7");
  EXPECT_EQ(ErrorOf([&] { unnamed->Call("PutAnniversary"); }), 404);
}

TEST_F(PageTest, DeleteAllAnniversaryRanges) {
  // Restores the four dates before each range is tried. It puts in just those that are missing,
  // because earlier deletes leave some of them in place.
  auto fill = [&] {
    for (const CQDate& date : {Date(2024, 12, 31), Date(2025, 1, 1),
                               Date(2025, 2, 28), Date(2025, 3, 1)}) {
      if (site().FindAnniversary(date, 0) == nullptr) {
        site().PutAnniversary(date, "x");
      }
    }
    Commit();
  };
  // The map may not exist at all, which counts as zero entries.
  auto count = [&] {
    CQObject* map = site().GetAnniversaryMap(0);
    return map != nullptr ? site().ToMap(map)->GetCount() : 0;
  };
  fill();
  // A year alone opens the range on 1 January and leaves the end open: the three dates of 2025 go
  // and 31 December 2024 stays.
  auto from = Post("year=2025");
  EXPECT_EQ(from->Call("DeleteAllAnniversary"), 0);
  from->Commit();
  EXPECT_EQ(count(), 1);
  EXPECT_NE(site().FindAnniversary(Date(2024, 12, 31), 0), nullptr);

  fill();
  // An end month without a day reaches to the last day of that month, and without a start the
  // range begins at the earliest entry. So 28 February 2025 is deleted and 1 March is kept.
  auto until = Post("endyear=2025&endmonth=2");
  EXPECT_EQ(until->Call("DeleteAllAnniversary"), 0);
  until->Commit();
  EXPECT_EQ(count(), 1);
  EXPECT_NE(site().FindAnniversary(Date(2025, 3, 1), 0), nullptr);

  // A month needs the year of its own side: "month=3" has no year, and "endmonth=3" has no endyear
  // even though a start year is given. Both are refused before anything is deleted.
  for (const char* body : {"month=3", "year=2025&endmonth=3"}) {
    auto bad = Post(body);
    EXPECT_EQ(ErrorOf([&] { bad->Call("DeleteAllAnniversary"); }), 405) << body;
  }
  // Without bounds the range is open on both sides, so an empty form deletes every anniversary.
  auto all = Post("");
  EXPECT_EQ(all->Call("DeleteAllAnniversary"), 0);
  all->Commit();
  EXPECT_EQ(count(), 0);
}

TEST_F(PageTest, AnniversaryViews) {
  site().PutAnniversary(Date(2024, 2, 3), "Setsubun");
  site().PutAnniversary(Date(2024, 2, 29), "Leap");
  site().PutAnniversary(Date(2024, 3, 1), "March");
  site().PutAnniversary(Date(2025, 1, 1), "Next year");
  Commit();

  // The second argument sets the clock of the request. With no year in the query the view takes
  // 2024 from it and also stores it as the request's "year", where the page can read it. The
  // result has twelve lists, one per month, empty ones included.
  auto year = Get("", LocalTime(2024, 2, 10));
  std::string months = year->View("ViewAnniversaries");
  EXPECT_EQ(year->Arg("year"), "2024");
  EXPECT_EQ(months,
            "[ [  ], [ { year:'2024', month:'2', day:'3', name:'Setsubun' }, "
            "{ year:'2024', month:'2', day:'29', name:'Leap' } ], "
            "[ { year:'2024', month:'3', day:'1', name:'March' } ], "
            "[  ], [  ], [  ], [  ], [  ], [  ], [  ], [  ], [  ] ]");
  auto other = Get("year=2025", LocalTime(2024, 2, 10));
  EXPECT_NE(other->View("ViewAnniversaries").find("Next year"),
            std::string::npos);

  // February of a leap year: 29 days.
  auto month = Get("", LocalTime(2024, 2, 10));
  std::string days = month->View("ViewThisMonthAnniversaries");
  // One slot per day and no comma in the names, so the 29 days of February show as 28 commas; the
  // 31 days of March give 30 below.
  EXPECT_EQ(std::count(days.begin(), days.end(), ','), 28) << days;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // Setsubun has to be in the third slot, for the 3rd.
  EXPECT_EQ(days.rfind("[ '', '', 'Setsubun', ''", 0), 0u) << days;
  EXPECT_NE(days.find("'Leap' ]"), std::string::npos) << days;
  std::string next = month->View("ViewNextMonthAnniversaries");
  EXPECT_EQ(std::count(next.begin(), next.end(), ','), 30);
  EXPECT_EQ(next.rfind("[ 'March', ''", 0), 0u) << next;

  // Seven days from the start date; a day beyond the month is ignored.
  auto week = Get("year=2024&month=2&day=27", LocalTime(2025, 6, 15));
  // The slots run from 27 February to 4 March, so the week crosses the month end with the leap day
  // in the third slot and 1 March in the fourth.
  EXPECT_EQ(week->View("ViewWeekAnniversaries"),
            "[ '', '', 'Leap', 'March', '', '', '' ]");
  // The missing year comes from the clock. Since February has no 31st, the day also falls back to
  // the clock, here the 1st, and the week covers 1 to 7 February.
  auto clipped = Get("month=2&day=31", LocalTime(2024, 5, 1));
  EXPECT_EQ(clipped->View("ViewWeekAnniversaries"),
            "[ '', '', 'Setsubun', '', '', '', '' ]");
  // Today the 31st and "month" 2: the week starts on 29 February.
  auto month_end = Get("year=2024&month=2", LocalTime(2024, 5, 31));
  EXPECT_EQ(month_end->View("ViewWeekAnniversaries"),
            "[ 'Leap', 'March', '', '', '', '', '' ]");
}

// ---- Holidays and calendars ----

TEST_F(PageTest, HolidaySettingAndCalendars) {
  auto get = Get("sunday=1&saturday=1&anniversary=1");
  EXPECT_EQ(get->Call("SetHoliday"), 1);
  get->Commit();
  EXPECT_FALSE(site().IsSundayHoliday(0));
  auto set = Post("sunday=1&saturday=1&anniversary=1");
  EXPECT_EQ(set->Call("SetHoliday"), 0);
  set->Commit();
  // 12 February 2024 is a Monday, so it can appear among the holidays only through the anniversary
  // option and not through the weekend ones.
  site().PutAnniversary(Date(2024, 2, 12), "Monday off");
  Commit();

  auto view = Get("", LocalTime(2024, 2, 10));
  // The first seven slots are the weekdays from Sunday to Saturday, the eighth tells whether
  // anniversaries count as holidays. An option that is off is an empty string, not 'false'.
  EXPECT_EQ(view->View("ViewHolidaySetting"),
            "[ 'true', '', '', '', '', '', 'true', 'true' ]");
  // The Saturdays 3, 10, 17, 24 and the Sundays 4, 11, 18, 25 are merged with the anniversary on
  // the 12th into one ascending list.
  EXPECT_EQ(view->View("ViewThisMonthHolidays"),
            "[ '3', '4', '10', '11', '12', '17', '18', '24', '25' ]");
  EXPECT_EQ(view->View("ViewNextMonthHolidays"),
            "[ '2', '3', '9', '10', '16', '17', '23', '24', '30', '31' ]");
  EXPECT_EQ(view->View("ViewMonthCalendar"),
            "{ anniversaries:[ '12' ], holidays:[ '3', '4', '10', '11', "
            "'12', '17', '18', '24', '25' ] }");

  auto other = Get("c_y=2024&c_m=3", LocalTime(2024, 2, 10));
  EXPECT_EQ(other->View("ViewMonthCalendar"),
            "{ anniversaries:[  ], holidays:[ '2', '3', '9', '10', '16', "
            "'17', '23', '24', '30', '31' ] }");
  // A month of 13 gives a calendar with empty lists; the view neither raises an error nor falls
  // back to the current month.
  auto bad = Get("c_y=2024&c_m=13", LocalTime(2024, 2, 10));
  EXPECT_EQ(bad->View("ViewMonthCalendar"),
            "{ anniversaries:[  ], holidays:[  ] }");
}

TEST_F(PageTest, CallAjaxAnswersLoggedInUsersAndTheAdministrator) {
  site().PutAnniversary(Date(2024, 2, 12), "Off");
  DWORD uid = AddUser("Taro", "taro@mail.test");
  Commit();
  const std::string query =
      "ope=get_calendar&id=c1&name_form=f&name_day=d'&year=2024&month=2";

  auto anonymous = Get(query);
  // The output starts with a text of its own, so an empty result proves that the refused request
  // overwrote it.
  std::string out = "x";
  EXPECT_EQ(anonymous->Call("CallAjax", &out), 0);
  EXPECT_EQ(out, "");

  auto user = Get(query);
  user->system().users().SetLoginUserID(uid);
  EXPECT_EQ(user->Call("CallAjax", &out), 0);
  // The id and the field names are echoed in escaped form, so the script can tell which calendar
  // the answer is for. The holidays are empty although the 12th has an anniversary, because this
  // site has no holiday setting.
  EXPECT_EQ(out,
            "{ id:'c1', name_form:'f', name_day:'d&#39;', "
            "anniversaries:[ '12' ], holidays:[  ] }");

  auto other = Get("ope=other");
  other->system().users().SetLoginUserID(uid);
  EXPECT_EQ(other->Call("CallAjax", &out), 0);
  EXPECT_EQ(out, "");

  // Nobody is logged in here; the administrator flag alone is enough for an answer. Parameters
  // left out are echoed as empty strings, and month 13 gives empty lists.
  auto admin = Get("ope=get_calendar&year=2024&month=13");
  admin->system().admin = 1;
  EXPECT_EQ(admin->Call("CallAjax", &out), 0);
  EXPECT_EQ(out,
            "{ id:'', name_form:'', name_day:'', anniversaries:[  ], "
            "holidays:[  ] }");
}

// ---- Anniversary upload ----

TEST_F(PageTest, ImportAnniversaryUpload) {
  auto none = Post("x=1");
  EXPECT_EQ(ErrorOf([&] { none->Call("ImportAnniversary"); }), 503);

  auto upload = Upload("2024/7/1,Summer\r\n", {});
  EXPECT_EQ(upload->Call("ImportAnniversary"), 0);
  upload->Commit();
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 7, 1), 0), "Summer");

  // The second line names 1 July, which the first upload has already filled. That one line is
  // enough to fail the import with 1023, and the error list holds one item because the line for 2
  // July is acceptable.
  auto failing = Upload("2024/7/2,Fine\r\n2024/7/1,Again\r\n", {});
  EXPECT_EQ(ErrorOf([&] { failing->Call("ImportAnniversary"); }), 1023);
  EXPECT_EQ(failing->site().GetErrors().GetCount(), 1);
}

// ---- SMTP settings and mail log ----

TEST_F(PageTest, SmtpViewNeverShowsThePassword) {
  // The record stores one mode number, which the view splits into two fields: Auth 4 is shown as
  // auth 2 with authtype 2. Port 25 and timeout 60 were never stored and are defaults. The
  // password is shown as sixteen question marks, so not even the length of the stored one, six
  // letters, can be read from the page.
  CQObject* record = site().GetSMTPRecord(1);
  site().SetStringProperty(record, "Name", "smtp.test");
  site().SetLongProperty(record, "Auth", 4);
  site().SetStringProperty(record, "UserName", "alice");
  site().SetStringProperty(record, "Password", "secret");
  site().SetStringProperty(record, "From", "site@mail.test");
  Commit();

  auto view = Get("");
  std::string smtp = view->View("ViewSMTPServer");
  EXPECT_EQ(smtp,
            "{ name:'smtp.test', port:'25', timeout:'60', auth:'2', "
            "authtype:'2', username:'alice', password:'????????????????"
            "', "
            "from:'true', address:'site@mail.test' }");
  EXPECT_EQ(view->View("IsMailSendable"), "true");

  // POP before SMTP shows its server; no mode shows no account.
  site().SetLongProperty(site().GetSMTPRecord(1), "Auth", 1);
  site().SetStringProperty(site().GetSMTPRecord(1), "POP", "pop.test");
  site().SetLongProperty(site().GetSMTPRecord(1), "APOP", 1);
  Commit();
  auto pop = Get("");
  EXPECT_EQ(pop->View("ViewSMTPServer"),
            "{ name:'smtp.test', port:'25', timeout:'60', auth:'1', "
            "pop:'pop.test', authport:'110', wait:'0', apop:'true', "
            "username:'alice', password:'????????????????"
            "', from:'true', "
            "address:'site@mail.test' }");
  // The account is still in the record, but with mode 0 the view leaves the password field out
  // altogether, mask included.
  site().SetLongProperty(site().GetSMTPRecord(1), "Auth", 0);
  Commit();
  auto plain = Get("");
  EXPECT_EQ(plain->View("ViewSMTPServer").find("password"), std::string::npos);

  auto disable = Post("");
  EXPECT_EQ(disable->Call("DisableSMTPServer"), 0);
  disable->Commit();
  EXPECT_FALSE(site().IsMailSendable(0));
}

// Checks how the two form fields combine into one mode: auth 2 with authtype 1 is 3 and with
// authtype 2 is 4. An unknown authtype such as 7 leaves 2, and an unknown auth such as 5 becomes
// 0.
TEST_F(PageTest, SmtpFormIsRead) {
  struct Case {
    const char* auth;
    int mode;
  } cases[] = {{"auth=1", 1},
               {"auth=2&authtype=1", 3},
               {"auth=2&authtype=2", 4},
               {"auth=2&authtype=7", 2},
               {"auth=5", 0}};
  for (const Case& c : cases) {
    // The same full set of fields is sent with each mode, and all of them are expected back, so
    // the POP fields are read even when the mode makes no use of them.
    auto request = Post(std::string(c.auth) +
                        "&smtp=h&port=587&timeout=7&username=u&password=p"
                        "&pop=ph&authport=995&apop=1&wait=2&from=1"
                        "&address=a@b");
    CQSMTPServerInfo info;
    // The form reader is called directly, which shows the values as read without storing them
    // first.
    request->system().system_app->ReadSMTPForm(info, 1);
    EXPECT_EQ(info.GetAuthMode(), c.mode) << c.auth;
    EXPECT_STREQ(info.GetHost(), "h");
    EXPECT_EQ(info.GetPort(), 587);
    EXPECT_EQ(info.GetTimeout(), 7);
    EXPECT_STREQ(info.GetAccount().password.GetString(), "p");
    EXPECT_STREQ(info.GetPOPServer().GetHost(), "ph");
    EXPECT_EQ(info.GetPOPServer().GetPort(), 995);
    // The form has a single timeout, which applies to the mail server and the POP server alike.
    EXPECT_EQ(info.GetPOPServer().GetTimeout(), 7);
    EXPECT_TRUE(info.GetPOPServer().IsAPOP());
    EXPECT_EQ(info.GetWait(), 2);
    EXPECT_STREQ(info.GetFrom(), "a@b");
  }
  auto get = Get("smtp=h");
  EXPECT_EQ(get->Call("SetSMTPServer"), 1);
  // The host is the one field that cannot be left out here; without it the settings are refused
  // with 404.
  auto no_host = Post("port=25");
  EXPECT_EQ(ErrorOf([&] { no_host->Call("SetSMTPServer"); }), 404);
}

TEST_F(PageTest, MailLogViewAndSwitch) {
  auto off = Get("", LocalTime(2024, 6, 12, 9));
  EXPECT_EQ(off->View("ViewMailLog"), "false");
  // While the log is off, the view still fills in year, month and day, taken from the clock of the
  // request, so the form can offer a date.
  EXPECT_EQ(off->Arg("year") + "/" + off->Arg("month") + "/" + off->Arg("day"),
            "2024/6/12");

  auto on = Post("log=1&year=2024&month=6&day=20");
  EXPECT_EQ(on->Call("SetMailLog"), 0);
  on->Commit();
  auto view = Get("", LocalTime(2024, 6, 12, 9));
  EXPECT_EQ(view->View("ViewMailLog"), "true");
  // Once the log is on, the stored date wins over the clock: the day is 20 although the request
  // runs on the 12th.
  EXPECT_EQ(view->Arg("day"), "20");

  auto clear = Post("log=0");
  EXPECT_EQ(clear->Call("SetMailLog"), 0);
  clear->Commit();
  CQDateTime log;
  EXPECT_FALSE(site().GetMailLog(log));
}

// Every write operation of the administration pages is the
// administrator's, and only a form of the site itself reaches it.
TEST_F(PageTest, WritesRefuseForgedPostsAndVisitorsWithoutTheRight) {
  // A new write operation of these pages belongs in this list, since the checks below cover just
  // the names given here.
  const char* kOperations[] = {"AddLink",           "ModifyLink",
                               "DeleteLink",        "DeleteAllLinks",
                               "SetLinkOrder",      "PutAnniversary",
                               "ModifyAnniversary", "DeleteAnniversary",
                               "ImportAnniversary", "DeleteAllAnniversary",
                               "SetHoliday",        "SetSMTPServer",
                               "DisableSMTPServer", "SetMailLog"};
  for (const char* op : kOperations) {
    for (const tovi_test::ForgedPost& forged : tovi_test::ForgedPosts()) {
      SCOPED_TRACE(std::string(op) + ": " + forged.what);
      // The form is empty apart from what forge changes. Operations that need fields would
      // otherwise report a missing one, so getting kErrCrossSite shows that the origin is checked
      // before any field is read.
      tovi_test::HttpRequest http = tovi_test::HttpRequest::Form("POST", "");
      forged.forge(http);
      auto request = Start(http, 0);
      EXPECT_EQ(ErrorOf([&] { request->Call(op); }), kErrCrossSite);
    }
    SCOPED_TRACE(op);
    // This post comes from the site itself, so it passes the origin check and fails on the missing
    // right alone. The empty location shows that a refused write sends no redirect.
    auto visitor = Post("");
    visitor->system().admin_right = 0;
    EXPECT_EQ(ErrorOf([&] { visitor->Call(op); }), kErrAdminRight);
    EXPECT_EQ(visitor->Location(), "");
  }
}

}  // namespace
}  // namespace system_test
