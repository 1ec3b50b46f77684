// The mobile schedule pages in-process: the views, the entry forms over
// several pages with their state in the session, and every action.
#include <gtest/gtest.h>

#include <string>

#include "mobile/ja_texts.h"
#include "tests/mobile/mobile_pages_support.h"

namespace mobile_test {
namespace {

// The helpers put entries in through the pages and read them back through the schedule logic, so a
// test compares what was posted with what was stored. The entry form keeps its state in the
// session under keys starting with "sp:", which SessionValue lets a test look at directly.
class SchedulePagesTest : public MobilePagesTest {
 protected:
  // Adds an entry of today through the new-entry form; its id.
  DWORD PutEntry(const std::string& fields, const std::string& session) {
    Page("_d=s&_f=pt", session);  // starts the form: Aoki the only member
    // The fields may leave out the button: one caller passes no ox=1, and the post still adds the
    // entry.
    Response put =
        Form("_d=s&_f=pt", DateArgs(TodayDate()) + "&" + fields, session);
    // These checks do not end the function, as a fatal assertion is not possible where a value is
    // returned. The caller goes on with whatever id the address holds.
    EXPECT_TRUE(!put.Location().empty()) << put.body;
    EXPECT_TRUE(Has(put.Location(), "_d=s&_f=v&s=")) << put.Location();
    return static_cast<DWORD>(atol(QueryValue(put.Location(), "s").c_str()));
  }
  // Tests read into the same entry object several times. The member and candidate lists are
  // emptied first, so that the counts checked afterwards belong to this read and not to an earlier
  // one.
  void ReadEntry(DWORD sid, DWORD viewer, CQScheduleData& entry) {
    entry.sid = sid;
    entry.member_ids.RemoveAll();
    entry.candidates.DeleteAll();
    int found = 0;
    AsUser(viewer, [&](CQToviMobileSystem& system) {
      found = Schedules(system).GetScheduleData(entry, 0, 0);
    });
    ASSERT_TRUE(found) << sid;
  }
  std::string SessionValue(const std::string& id, const std::string& name) {
    CQSession session;
    session.Open((prog_ + "/db/session").c_str(), id.c_str());
    const char* value = session.GetValue(name.c_str());
    return value != nullptr ? value : "<none>";
  }
};

TEST_F(SchedulePagesTest, TopPageWeekAndDay) {
  Response top = Page("", aoki_ss_);
  EXPECT_TRUE(Has(top.body, kJaNoEntries)) << top.body;
  // NextDay carries into the next month or year, so the expected link is right on the last day of
  // a month too.
  CQDate tomorrow = TodayDate();
  tomorrow.NextDay();
  EXPECT_TRUE(Has(top.body, "_d=s&amp;_f=w&amp;u=" + std::to_string(aoki_) +
                                "&amp;y=" + std::to_string(tomorrow.year) +
                                "&amp;m=" + std::to_string(tomorrow.month) +
                                "&amp;d=" + std::to_string(tomorrow.day)))
      << top.body;
  DWORD sid = PutEntry("bh=9&bm=00&eh=10&em=30&sb=Plan&nf=0", aoki_ss_);
  top = Page("", aoki_ss_);
  // DoCoMo: the schedule emoji, the time and the linked subject.
  EXPECT_TRUE(Has(top.body, "\xF9\x5E<a href=\"kesra?_d=s&amp;_f=v&amp;s=" +
                                std::to_string(sid) + "&amp;_ss=" + aoki_ss_ +
                                "\">9:00" + kJaTilde + "10:30 Plan</a>"))
      << top.body;

  // The week from a day in a leap year's March steps back into February.
  Response week = Page("_d=s&_f=w&y=2024&m=3&d=3", aoki_ss_, &Handsets()[3]);
  // A week back from 3 March 2024 is 25 February because that February has 29 days; counted with
  // 28 days it would be the 24th.
  EXPECT_TRUE(Has(week.body, "y=2024&amp;m=2&amp;d=25")) << week.body;
  // The link back to the current week is offered on other weeks only; the page opened without a
  // date, which shows the current week, does not have it.
  EXPECT_TRUE(Has(week.body, kJaThisWeek));
  EXPECT_TRUE(Has(week.body, kJaNoEntries));
  Response this_week = Page("_d=s&_f=w", aoki_ss_);
  EXPECT_FALSE(Has(this_week.body, kJaThisWeek));
  EXPECT_TRUE(Has(this_week.body, "Plan"));
  Response day = Page("_d=s&_f=d&g=0&y=2024&m=12&d=31", aoki_ss_);
  // The step to the next day from 31 December has to change day, month and year together.
  EXPECT_TRUE(Has(day.body, "y=2025&amp;m=1&amp;d=1")) << day.body;
  EXPECT_TRUE(Has(day.body, std::string("Baba") + kJaUsersSchedule));
  // 30 February does not exist even in a leap year. The date is refused and not moved on to 1
  // March.
  EXPECT_TRUE(Has(Page("_d=s&_f=w&y=2024&m=2&d=30", aoki_ss_).body, "(405)"));
}

// One form state is followed through a new entry, a copy and a change. Each of the three starts
// with a GET without _c=1, which sets up the state, and its posts then rely on what that state
// holds.
TEST_F(SchedulePagesTest, EntryAddedCopiedChangedWithItsFormState) {
  // Typed text comes back in the field as it was typed.
  Page("_d=s&_f=pt", aoki_ss_);
  Response to_members =
      Form("_d=s&_f=pt",
           DateArgs(TodayDate()) +
               "&bh=13&bm=05&eh=&em=&sb=A%26B+%3Cx%3E++two&mm=line&nf=1&mx=1",
           aoki_ss_);
  EXPECT_TRUE(Has(to_members.Location(), "_d=s&_f=sm&_ss=")) << to_members.head;
  // A field posted empty is not kept as an empty value but is missing from the state, while the
  // start hour is kept as the text that was typed.
  EXPECT_EQ(SessionValue(aoki_ss_, "sp:eh"), "<none>");
  EXPECT_EQ(SessionValue(aoki_ss_, "sp:bh"), "13");
  Response picker = Page("_d=s&_f=sm&g=0", aoki_ss_);
  // The state started with Aoki as the one member, so she alone is checked; Baba is listed without
  // the mark.
  EXPECT_TRUE(Has(picker.body, "name=\"u\" value=\"" + std::to_string(aoki_) +
                                   "\" checked=\"checked\">Aoki"))
      << picker.body;
  EXPECT_TRUE(Has(picker.body,
                  "name=\"u\" value=\"" + std::to_string(baba_) + "\">Baba"));
  // The field u is repeated, once for each chosen member. The redirect goes back to the form with
  // _c=1, so the typed fields are still there.
  Response chosen = Form(
      "_d=s&_f=sm",
      "u=" + std::to_string(aoki_) + "&u=" + std::to_string(baba_) + "&ox=1",
      aoki_ss_);
  EXPECT_TRUE(Has(chosen.Location(), "_d=s&_f=pt&_c=1&_ss=" + aoki_ss_ + "#u"))
      << chosen.Location();
  Response form = Page("_d=s&_f=pt&_c=1", aoki_ss_);
  // The field keeps both spaces between the words as typed and escapes the rest: & becomes &amp;
  // and the brackets &lt; and &gt;.
  EXPECT_TRUE(Has(form.body, "name=\"sb\" value=\"A&amp;B &lt;x&gt;  two\""))
      << form.body;
  EXPECT_TRUE(Has(form.body, "name=\"bh\" value=\"13\""));
  EXPECT_TRUE(Has(form.body, "name=\"eh\" value=\"\""));
  EXPECT_TRUE(Has(form.body, "Baba"));

  // No member is posted here, so the two members found in the stored entry come from the state the
  // picker filled.
  Response put = Form(
      "_d=s&_f=pt",
      DateArgs(TodayDate()) + "&bh=13&bm=05&sb=A%26B+%3Cx%3E++two&mm=line&ox=1",
      aoki_ss_);
  ASSERT_TRUE(!put.Location().empty()) << put.body;
  DWORD sid = static_cast<DWORD>(atol(QueryValue(put.Location(), "s").c_str()));
  CQScheduleData entry;
  // Read as Baba, which shows that the entry reached the second member as well.
  ReadEntry(sid, baba_, entry);
  EXPECT_STREQ(entry.subject.GetString(), "A&B <x>  two");
  EXPECT_EQ(entry.member_ids.GetCount(), 2);
  // An end that was left open is stored as hour -1, which is not the same as midnight, hour 0.
  EXPECT_EQ(entry.end_hour, -1);

  Response view = Page("_d=s&_f=v&s=" + std::to_string(sid), aoki_ss_);
  // On the view page both spaces become &nbsp;, as a browser would otherwise draw them as one.
  EXPECT_TRUE(Has(view.body, "A&amp;B&nbsp;&lt;x&gt;&nbsp;&nbsp;two"))
      << view.body;
  for (const char* page : {"md", "dl", "pt"}) {
    EXPECT_TRUE(Has(
        view.body, std::string("_f=") + page + "&amp;s=" + std::to_string(sid)))
        << page;
  }
  // Fixing a date belongs to tentative entries, and this one is not tentative.
  EXPECT_FALSE(Has(view.body, "_f=fx"));

  // A copy starts from the entry and goes back to it.
  Response copy = Page("_d=s&_f=pt&s=" + std::to_string(sid), aoki_ss_);
  EXPECT_TRUE(Has(copy.body, "value=\"A&amp;B &lt;x&gt;  two\"")) << copy.body;
  EXPECT_TRUE(Has(copy.body, "_f=v&amp;s=" + std::to_string(sid)));
  // The post does not name the entry copied from. The copy gets an id of its own, and its two
  // members were taken over when the GET above filled the state.
  Response copied =
      Form("_d=s&_f=pt", DateArgs(TodayDate()) + "&sb=copy&ox=1", aoki_ss_);
  DWORD copy_id =
      static_cast<DWORD>(atol(QueryValue(copied.Location(), "s").c_str()));
  ASSERT_NE(copy_id, sid);
  ReadEntry(copy_id, aoki_, entry);
  EXPECT_EQ(entry.member_ids.GetCount(), 2);

  // A change keeps what is not posted from the form state.
  Page("_d=s&_f=md&s=" + std::to_string(sid), aoki_ss_);
  // Neither the entry's id nor its members are posted; both are held by the state the change form
  // started with. The redirect shows that the same entry was changed and no new one made.
  Response changed = Form(
      "_d=s&_f=md",
      DateArgs(TodayDate()) + "&bh=14&bm=00&eh=15&em=00&sb=moved&nf=0&ox=1",
      aoki_ss_);
  EXPECT_TRUE(Has(changed.Location(), "_d=s&_f=v&s=" + std::to_string(sid)))
      << changed.Location() << changed.body;
  ReadEntry(sid, aoki_, entry);
  EXPECT_STREQ(entry.subject.GetString(), "moved");
  EXPECT_EQ(entry.hour, 14);
  EXPECT_EQ(entry.end_hour, 15);
  EXPECT_EQ(entry.member_ids.GetCount(), 2);
  // Carrier emoji are refused.
  Response emoji =
      Form("_d=s&_f=md", DateArgs(TodayDate()) + "&sb=%F9%87&ox=1", aoki_ss_);
  EXPECT_TRUE(Has(emoji.body, "(1003)")) << emoji.body;
  // A GET of an action changes nothing.
  Response get = Page("_d=s&_f=md&_c=1&sb=x&ox=1", aoki_ss_);
  // The request carries the button and a new subject but comes as a GET. It gets no redirect,
  // which is the sign of an action carried out, and the stored subject stays.
  EXPECT_TRUE(get.Location().empty());
  ReadEntry(sid, aoki_, entry);
  EXPECT_STREQ(entry.subject.GetString(), "moved");
}

TEST_F(SchedulePagesTest, LeavingKeepsTheEntryForTheOtherMember) {
  Page("_d=s&_f=pt", aoki_ss_);
  // The members are set by a direct post to the picker, without a button; that is enough to store
  // them in the state for the entry added next.
  Form("_d=s&_f=sm",
       "u=" + std::to_string(aoki_) + "&u=" + std::to_string(baba_), aoki_ss_);
  Response put =
      Form("_d=s&_f=pt", DateArgs(TodayDate()) + "&sb=both&ox=1", aoki_ss_);
  std::string sid = QueryValue(put.Location(), "s");
  Response form = Page("_d=s&_f=dl&s=" + sid, aoki_ss_);
  EXPECT_TRUE(Has(form.body, "name=\"mb\" value=\"1\" checked=\"checked\""))
      << form.body;
  EXPECT_FALSE(Has(form.body, kJaNoticeMail));  // mail is off on this site
  // With mb=1 the entry is taken from the posting member alone. Without it, as in Baba's later
  // post, the whole entry goes.
  Response left = Form("_d=s&_f=dl", "s=" + sid + "&mb=1&ox=1", aoki_ss_);
  ASSERT_TRUE(!left.Location().empty()) << left.body;
  CQScheduleData entry;
  ReadEntry(static_cast<DWORD>(atol(sid.c_str())), baba_, entry);
  // Fatal, because the next check reads the first member and needs the list not to be empty.
  ASSERT_EQ(entry.member_ids.GetCount(), 1);
  EXPECT_EQ(entry.member_ids.GetAt(0), baba_);
  // No longer in Aoki's day; Baba deletes it for good.
  EXPECT_FALSE(Has(Page("", aoki_ss_).body, "both"));
  std::string baba_ss = LoginSession(baba_, "bpw");
  Response gone = Form("_d=s&_f=dl", "s=" + sid + "&ox=1", baba_ss);
  EXPECT_TRUE(!gone.Location().empty());
  EXPECT_TRUE(Has(Page("_d=s&_f=v&s=" + sid, baba_ss).body, "(403)"));
}

// A tentative entry goes through its whole course: it starts with one candidate date, gets a
// second, loses that one again and is then fixed. The id returned for the new entry stays valid
// throughout.
TEST_F(SchedulePagesTest, TentativeEntryCandidatesAndFix) {
  DWORD first = PutEntry("bh=9&bm=00&eh=10&em=00&rs=1&sb=pick&ox=1", aoki_ss_);
  std::string s = std::to_string(first);
  Response view = Page("_d=s&_f=v&s=" + s, aoki_ss_);
  EXPECT_TRUE(Has(view.body, kJaTentativeMark)) << view.body;
  EXPECT_TRUE(Has(view.body, "_f=ca&amp;s=" + s));
  EXPECT_FALSE(Has(view.body, "_f=cd"));  // one candidate only
  EXPECT_TRUE(Has(Page("_d=s&_f=md&s=" + s, aoki_ss_).body, kJaIsTentative));

  // The candidate needs no end time. Its date lies far from today, so finding it on the view page
  // cannot be due to the entry's own date.
  Response added = Form(
      "_d=s&_f=ca", "s=" + s + "&y=2030&m=5&d=7&bh=11&bm=30&ox=1", aoki_ss_);
  ASSERT_TRUE(!added.Location().empty()) << added.body;
  view = Page("_d=s&_f=v&s=" + s, aoki_ss_);
  EXPECT_TRUE(Has(view.body, kJaOtherCandidates)) << view.body;
  EXPECT_TRUE(Has(view.body, "2030/5/7"));
  EXPECT_TRUE(Has(view.body, "_f=cd&amp;s=" + s));
  CQScheduleData entry;
  ReadEntry(first, aoki_, entry);
  // The entry's own date counts as a candidate, so adding one makes two, and deleting that one
  // leaves one.
  ASSERT_EQ(entry.candidates.GetCount(), 2);
  // The added candidate is last in the list and has an id of its own, by which the delete page
  // names it.
  DWORD second = entry.candidates.GetTail()->sid;

  // Deleting a candidate leaves one; then the entry is fixed.
  Response cd =
      Form("_d=s&_f=cd", "c=" + std::to_string(second) + "&ox=1", aoki_ss_);
  ASSERT_TRUE(!cd.Location().empty()) << cd.body;
  ReadEntry(first, aoki_, entry);
  EXPECT_EQ(entry.candidates.GetCount(), 1);
  // 16:00 is neither the 9:00 nor the 11:30 proposed before, so the hour read back shows that the
  // posted time was used and not that of a candidate.
  Response fixed = Form(
      "_d=s&_f=fx",
      "s=" + s + "&" + DateArgs(TodayDate()) + "&bh=16&bm=00&ox=1", aoki_ss_);
  ASSERT_TRUE(!fixed.Location().empty()) << fixed.body;
  ReadEntry(first, aoki_, entry);
  // Fixing clears the tentative mark, and from then on the candidate pages refuse the entry.
  EXPECT_FALSE(entry.reserve);
  EXPECT_EQ(entry.hour, 16);
  // Candidates of an entry that is not tentative: 401.
  EXPECT_TRUE(Has(Page("_d=s&_f=cd&s=" + s, aoki_ss_).body, "(401)"));
}

TEST_F(SchedulePagesTest, ProjectPickerAnswersTheEntryForm) {
  Page("_d=s&_f=pt", aoki_ss_);
  Form("_d=s&_f=pt", DateArgs(TodayDate()) + "&sb=site&px=1", aoki_ss_);
  // The chosen project is read from the field's name, p_ followed by its id; the value x carries
  // nothing. That suits a list of submit buttons, one for each project.
  Response picked = Form(
      "_d=s&_f=sp", "p_" + std::to_string(project_ids_[1]) + "=x", aoki_ss_);
  EXPECT_TRUE(Has(picked.Location(), "_d=s&_f=pt&_c=1")) << picked.Location();
  Response form = Page("_d=s&_f=pt&_c=1", aoki_ss_);
  // The picked project has become an option of the entry form, its name written with &nbsp; for
  // the space.
  EXPECT_TRUE(Has(form.body, "<option value=\"" +
                                 std::to_string(project_ids_[1]) +
                                 "\">Bridge&nbsp;P002</option>"))
      << form.body;
  // A search is answered by a redirect to the picker with an sn argument and not by the result
  // page itself, so reloading the result does not post the search again.
  Response search = Form("_d=s&_f=sp", "t=P003&v=-1&sx=1", aoki_ss_);
  EXPECT_TRUE(Has(search.Location(), "_d=s&_f=sp&sn=")) << search.Location();
}

}  // namespace
}  // namespace mobile_test
