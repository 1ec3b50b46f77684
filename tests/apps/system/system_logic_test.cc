// The site settings logic: edition defaults and wording, links, weekly
// holidays and anniversaries, the working-day walk, and the settings
// surviving a new run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/value_collection.h"
#include "db/stored_list.h"
#include "tests/apps/system/system_test_support.h"

namespace system_test {
namespace {

// Shift_JIS texts of the defaults.
const std::string kRamona = "\x83\x89\x83\x82\x83\x69";
const std::string kPireto = "\x83\x73\x83\x8c\x83\x67";
const std::string kKojiData = "\x8d\x48\x8e\x96\x83\x66\x81\x5b\x83\x5e";
const std::string kProject = "\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";
const std::string kKoji = "\x8d\x48\x8e\x96";
const std::string kMidashi = "\x8c\xa9\x8f\x6f\x82\xb5";

using SettingsTest = SiteTest;

// The std::string members copy the texts, so a set once taken stays as it was when a later setter
// changes the site.
struct Words {
  std::string product, project, item;
};

Words WordsOf(CQSystemLogic& site) {
  return {site.GetProductName(), site.GetProjectName(),
          site.GetProjectItemName()};
}

// Custom number 0 and 2 each bring their own default words, and a stored word takes precedence
// over both. The test walks from no record, through edition 2 and stored words, back to edition 0,
// so each step relies on the state left by the one before.
TEST_F(SettingsTest, EditionDefaultsAndStoredWords) {
  // No "Config" record at all.
  Words words = WordsOf(site());
  EXPECT_EQ(words.product, kRamona);
  EXPECT_EQ(words.project, kKojiData);
  EXPECT_EQ(words.item, kKoji);
  EXPECT_EQ(site().GetTitleName(), kMidashi);
  EXPECT_EQ(site().GetCustomNo(), 0);
  EXPECT_FALSE(site().UsesProjectTitles());
  // The getters above fell back to defaults without making a record: a look-up with 0 still finds
  // none.
  EXPECT_EQ(site().GetConfigRecord(0), nullptr);

  site().SetCustomNo(2);
  words = WordsOf(site());
  EXPECT_EQ(words.product, kPireto);
  EXPECT_EQ(words.project, kProject);
  // Edition 2 uses one word for both project and item, where edition 0 has two different ones.
  EXPECT_EQ(words.item, kProject);
  EXPECT_TRUE(site().UsesProjectTitles());

  // A stored word wins over both editions' defaults; an empty one removes
  // it again.
  site().SetProductName("Site");
  site().SetProjectName("Jobs");
  site().SetProjectItemName("Job");
  site().SetTitleName("Head");
  words = WordsOf(site());
  EXPECT_EQ(words.product, "Site");
  EXPECT_EQ(words.project, "Jobs");
  EXPECT_EQ(words.item, "Job");
  EXPECT_STREQ(site().GetTitleName(), "Head");
  // Going back to edition 0 must not disturb the stored name, which does not depend on the
  // edition.
  site().SetCustomNo(0);
  EXPECT_EQ(site().GetProductName(), std::string("Site"));
  // An empty text and a null pointer both clear a stored word. The defaults that return are those
  // of edition 0, because the custom number was set back just before.
  site().SetProductName("");
  site().SetProjectName(nullptr);
  EXPECT_EQ(site().GetProductName(), kRamona);
  EXPECT_EQ(site().GetProjectName(), kKojiData);
  // Clearing takes the property out of the record instead of storing an empty text. Custom number
  // 0 is likewise kept as no property, so a value set back to its default looks the same as one
  // never set.
  CQObject* config = site().GetConfigRecord(0);
  EXPECT_EQ(site().GetProperty(config, "ProductName"), nullptr);
  EXPECT_EQ(site().GetProperty(config, "CustomNo"), nullptr);
}

// The main program's name goes into the links of notice mails as it is:
// one plain file name or nothing.
TEST_F(SettingsTest, ProgramNameIsOnePlainName) {
  EXPECT_STREQ(site().GetProgramName(), "tovi");
  // The cases run in order on one site, and stored is the name expected after the call, with null
  // standing for the case's own name. A refused name leaves the last accepted one in place, which
  // is why the 405 rows expect my-tovi_2 from the second row; moving rows changes what they must
  // expect. The length limit lies between 64 characters, accepted, and 65, refused.
  struct Case {
    std::string name;
    int code;
    const char* stored;
  } cases[] = {
      {"tovi.cgi", 0, "tovi.cgi"},
      {"my-tovi_2", 0, "my-tovi_2"},
      {"../tovi", 405, "my-tovi_2"},
      {"tovi?x=1", 405, "my-tovi_2"},
      {"to vi", 405, "my-tovi_2"},
      {"a\r\nb", 405, "my-tovi_2"},
      {"C:\\tovi.exe", 405, "my-tovi_2"},
      {std::string(65, 'a'), 405, "my-tovi_2"},
      {std::string(64, 'a'), 0, nullptr},
      {"", 0, "tovi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { site().SetProgramName(c.name.c_str()); }), c.code)
        << c.name;
    EXPECT_EQ(site().GetProgramName(),
              std::string(c.stored != nullptr ? c.stored : c.name.c_str()))
        << c.name;
  }
}

// Values are written in one run and read back after Reopen, then a change is dropped with Discard,
// then the switches are turned off and read back after another Reopen.
TEST_F(SettingsTest, SettingsSurviveANewRun) {
  site().SetCustomNo(2);
  site().SetProductName("Site");
  // Cloud is kept as a flag: the 5 given here is read back as 1.
  site().SetCloud(5);
  site().SetHolidays(1, 0, 0, 0, 0, 0, 1, 1);
  site().PutAnniversary(Date(2024, 5, 3), "Holiday");
  // Just the id is carried across Reopen, and the new run finds the link again through it.
  DWORD lid = site().GetObjectID(site().AddLink("Home", "http://a.test/"));
  site().SetMailLog(1, 2024, 6, 12);
  Reopen();
  EXPECT_EQ(site().GetCustomNo(), 2);
  EXPECT_STREQ(site().GetProductName(), "Site");
  EXPECT_EQ(site().GetCloud(), 1);
  EXPECT_TRUE(site().IsSundayHoliday(0));
  EXPECT_FALSE(site().IsMondayHoliday(0));
  EXPECT_TRUE(site().IsSaturdayHoliday(0));
  EXPECT_TRUE(site().IsAnniversaryHoliday(0));
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 5, 3), 0), "Holiday");
  ASSERT_NE(site().FindLinkRecord(lid, 0), nullptr);
  CQDateTime log;
  ASSERT_TRUE(site().GetMailLog(log));
  EXPECT_EQ(log.day, 12);
  // The log setting takes a date without a time and is read back as the last second of that day:
  // 23 * 10000 + 59 * 100 + 59 = 235959.
  EXPECT_EQ(log.hour * 10000 + log.minute * 100 + log.second, 235959);

  // A failed run keeps nothing of its changes.
  site().SetProductName("Lost");
  // The name returns to Site, the value in place at the last Reopen.
  Discard();
  EXPECT_STREQ(site().GetProductName(), "Site");

  // Switching off has to survive a new run just as switching on does. GetMailLog then returns
  // false, so log is not looked at again.
  site().SetCloud(0);
  site().SetMailLog(0, 0, 0, 0);
  Reopen();
  EXPECT_EQ(site().GetCloud(), 0);
  EXPECT_FALSE(site().GetMailLog(log));
}

TEST_F(SettingsTest, WritersNeedTheSettingsDatabase) {
  // The databases are closed before the file is removed, so that the next writer has to open the
  // file again and finds it gone.
  site().CloseSystemDatabase();
  system_->CloseAllDatabases();
  std::filesystem::remove(dir_.Path("db/system.dbf"));
  EXPECT_EQ(ErrorOf([&] { site().SetProductName("x"); }), 401);
  // Switching mail off is quietly skipped.
  EXPECT_EQ(ErrorOf([&] { site().DisableSMTPServer(); }), 0);
  // Neither the refused write nor the skipped switch may bring the file back as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("db/system.dbf")));
}

// ---- Links ----

std::vector<std::string> LinkNames(CQSystemLogic& site) {
  std::vector<std::string> names;
  CQObject* list = site.GetLinkList(0);
  // A site without a link list and one with an empty list both give an empty vector, so callers
  // cannot tell the two apart here.
  if (list == nullptr) return names;
  CQIFDBList* links = site.ToDBList(list);
  for (int i = 0; i < links->GetCount(); ++i) {
    names.push_back(site.GetStringProperty(links->GetAt(i), "Name"));
  }
  return names;
}

using LinkTest = SiteTest;

// The first half covers adding, changing and the refused calls; the second starts again from a
// discarded run to cover deletion.
TEST_F(LinkTest, AddModifyDeleteAndErrors) {
  DWORD a = site().GetObjectID(site().AddLink("A", "http://a/"));
  DWORD b = site().GetObjectID(site().AddLink("B", "http://b/"));
  EXPECT_EQ(LinkNames(site()), (std::vector<std::string>{"A", "B"}));

  site().ModifyLink(a, "A2", "http://a2/");
  EXPECT_STREQ(site().GetStringProperty(site().FindLinkRecord(a, 0), "URL"),
               "http://a2/");

  // Each call is kept as a function and run later inside ErrorOf, so building the table changes
  // nothing. An unknown id is reported differently by the two operations: 403 when modifying, 401
  // when deleting.
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"empty name", [&] { site().AddLink("", "http://c/"); }, 404},
      {"empty url", [&] { site().ModifyLink(a, "A", ""); }, 404},
      {"modify unknown", [&] { site().ModifyLink(999, "X", "http://x/"); },
       403},
      {"delete unknown", [&] { site().DeleteLink(999); }, 401},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.call), c.code) << c.what;
  }
  Discard();  // the failed calls end their runs
  // The first two links were added in the run just discarded and went with it. The old ids are
  // therefore replaced by those of the new links; the later check for B alone would fail if the
  // earlier pair were still there.
  a = site().GetObjectID(site().AddLink("A", "http://a/"));
  b = site().GetObjectID(site().AddLink("B", "http://b/"));
  site().DeleteLink(a);
  // A deleted link must be gone from both ways of reaching it: the look-up by id and the list
  // itself.
  EXPECT_EQ(site().FindLinkRecord(a, 0), nullptr);
  EXPECT_EQ(site().GetObjectByID(site().GetLinkList(0), a), nullptr);
  EXPECT_EQ(LinkNames(site()), (std::vector<std::string>{"B"}));
  site().DeleteAllLinks();
  EXPECT_TRUE(LinkNames(site()).empty());
  EXPECT_EQ(site().GetObjectByID(site().GetLinkList(0), b), nullptr);
}

// The order given may name just some of the links. Those come first in the given order, and the
// rest follow in the order they had.
TEST_F(LinkTest, ReorderMovesTheGivenIdsToTheHead) {
  std::vector<DWORD> ids;
  for (const char* name : {"1", "2", "3", "4", "5"}) {
    ids.push_back(site().GetObjectID(site().AddLink(name, "http://x/")));
  }
  CQValues order;
  // Indices 4 and 2 pick the links named 5 and 3, so the list 1 2 3 4 5 becomes 5 3 1 2 4.
  for (int index : {4, 2}) {
    CQValue id;
    id.SetDWord(ids[index]);
    order.Add(id);
  }
  site().ReorderLinks(order);
  EXPECT_EQ(LinkNames(site()),
            (std::vector<std::string>{"5", "3", "1", "2", "4"}));
  // An id that belongs to no link is refused with 403 instead of being passed over.
  CQValues unknown;
  CQValue id;
  id.SetDWord(9999);
  unknown.Add(id);
  EXPECT_EQ(ErrorOf([&] { site().ReorderLinks(unknown); }), 403);
}

// ---- Holidays and anniversaries ----

using HolidayTest = SiteTest;

TEST_F(HolidayTest, WeekdayFlagsAndTheAnniversaryFlag) {
  site().PutAnniversary(Date(2024, 5, 1), "Founding");  // a Wednesday
  // The first seven arguments are the weekday flags and the eighth is the anniversary flag. With
  // that one at 0, the Wednesday anniversary counts as a working day.
  site().SetHolidays(1, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_TRUE(site().IsHoliday(Date(2024, 5, 4), 0));   // Saturday
  EXPECT_TRUE(site().IsHoliday(Date(2024, 5, 5), 0));   // Sunday
  EXPECT_FALSE(site().IsHoliday(Date(2024, 5, 6), 0));  // Monday
  EXPECT_FALSE(site().IsHoliday(Date(2024, 5, 1), 0));  // flag clear
  // The flag is given as 7 to show that it is stored as 1, which the record is checked for below.
  site().SetHolidays(1, 0, 0, 0, 0, 0, 1, 7);
  EXPECT_TRUE(site().IsHoliday(Date(2024, 5, 1), 0));
  CQObject* record = site().GetHolidayRecord(0);
  EXPECT_EQ(site().GetLongProperty(record, "Anniversary", 0), 1);
  // An invalid date is only tested for an anniversary.
  EXPECT_FALSE(site().IsHoliday(Date(2024, 2, 30), 0));
}

// The date is both input and result: the walk starts at the day before it, so a working day given
// is not returned itself.
TEST_F(HolidayTest, PreviousWorkingDayWalksBackOverHolidays) {
  site().SetHolidays(1, 0, 0, 0, 0, 0, 1, 0);
  CQDate date = Date(2025, 3, 1);  // Saturday
  EXPECT_TRUE(site().PreviousWorkingDay(date, 0));
  EXPECT_EQ(date.Compare(Date(2025, 2, 28)), 0);
  date = Date(2024, 3, 4);  // Monday; 2 and 3 March are the weekend
  EXPECT_TRUE(site().PreviousWorkingDay(date, 0));
  EXPECT_EQ(date.Compare(Date(2024, 3, 1)), 0);
  // From Monday 1 January the walk passes Sunday 31 and Saturday 30 December and stops on Friday
  // the 29th, crossing the year.
  date = Date(2024, 1, 1);
  EXPECT_TRUE(site().PreviousWorkingDay(date, 0));
  EXPECT_EQ(date.Compare(Date(2023, 12, 29)), 0);

  // With each weekday a holiday the walk has to end by itself. It gives up with false and leaves
  // the date at the last day reached: from 1 March, 29 days back is 1 February 2024, and two more
  // make 30 January.
  site().SetHolidays(1, 1, 1, 1, 1, 1, 1, 0);
  date = Date(2024, 3, 1);
  EXPECT_FALSE(site().PreviousWorkingDay(date, 0));
  EXPECT_EQ(date.Compare(Date(2024, 1, 30)), 0);  // 31 days back
}

using AnniversaryTest = SiteTest;

// A date missing from the calendar gives 405 and a date already taken gives 1022. 29 February
// passes in 2024 but not in 2023.
TEST_F(AnniversaryTest, DatesAreCheckedAndUnique) {
  EXPECT_EQ(ErrorOf([&] { site().PutAnniversary(Date(2023, 2, 29), "x"); }),
            405);
  EXPECT_EQ(ErrorOf([&] { site().PutAnniversary(Date(2024, 13, 1), "x"); }),
            405);
  site().PutAnniversary(Date(2024, 2, 29), "Leap");
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 2, 29), 0), "Leap");
  EXPECT_EQ(ErrorOf([&] { site().PutAnniversary(Date(2024, 2, 29), "y"); }),
            1022);
  EXPECT_EQ(site().GetAnniversaryName(Date(2024, 3, 1), 0), nullptr);
}

TEST_F(AnniversaryTest, ModifyRenamesOrMoves) {
  site().PutAnniversary(Date(2024, 4, 1), "A");
  site().PutAnniversary(Date(2024, 4, 2), "B");
  // Source and target are the same date, so this is a plain rename and must not be refused as a
  // date already taken.
  site().ModifyAnniversary(Date(2024, 4, 1), Date(2024, 4, 1), "A2");
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 4, 1), 0), "A2");
  site().ModifyAnniversary(Date(2024, 4, 1), Date(2024, 4, 10), "A3");
  EXPECT_EQ(site().FindAnniversary(Date(2024, 4, 1), 0), nullptr);
  CQObject* moved = site().FindAnniversary(Date(2024, 4, 10), 0);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(site().GetStringProperty(moved, "Name"), "A3");
  // A move has to change the stored Date property along with the place where the record is found,
  // or look-ups and listings would disagree.
  EXPECT_EQ(site().GetDateProperty(moved, "Date")->day, 10);

  // At this point 10 April and 2 April are taken. The rows try a target held by another record, a
  // source with no record, and a target that does not exist.
  struct Case {
    CQDate from, to;
    int code;
  } cases[] = {
      {Date(2024, 4, 10), Date(2024, 4, 2), 1022},
      {Date(2024, 4, 5), Date(2024, 4, 6), 403},
      {Date(2024, 4, 10), Date(2024, 4, 31), 405},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { site().ModifyAnniversary(c.from, c.to, "n"); }),
              c.code);
  }
}

TEST_F(AnniversaryTest, DeleteOneAndMonthRange) {
  for (int day : {1, 15, 30}) site().PutAnniversary(Date(2024, 4, day), "x");
  // The day after 30 April checks that the month's range stops at its end: the count below must be
  // 3, not 4.
  site().PutAnniversary(Date(2024, 5, 1), "next");
  CQIFDBList* april = site().ToDBList(site().GetAnniversaries(2024, 4, 0));
  ASSERT_EQ(april->GetCount(), 3);
  EXPECT_EQ(site().GetDateProperty(april->GetAt(2), "Date")->day, 30);
  site().DeleteAnniversary(Date(2024, 4, 15));
  EXPECT_EQ(site().ToDBList(site().GetAnniversaries(2024, 4, 0))->GetCount(),
            2);
  // A valid date with no record gives 401, while 31 April is refused with 405 as no date at all.
  EXPECT_EQ(ErrorOf([&] { site().DeleteAnniversary(Date(2024, 4, 15)); }), 401);
  EXPECT_EQ(ErrorOf([&] { site().DeleteAnniversary(Date(2024, 4, 31)); }), 405);
}

std::vector<int> Days(CQSystemLogic& site) {
  std::vector<int> days;
  CQIFMap* map = site.ToMap(site.GetAnniversaryMap(0));
  // Two null bounds ask for the whole map, whatever the dates.
  CQIFDBList* all = site.ToDBList(map->CreateRange(nullptr, nullptr));
  for (int i = 0; i < all->GetCount(); ++i) {
    const CQDate* date = site.GetDateProperty(all->GetAt(i), "Date");
    // The date is packed into one readable number, so 1 March 2024 becomes 20240301 and whole
    // lists can be compared at once.
    days.push_back(date->year * 10000 + date->month * 100 + date->day);
  }
  return days;
}

TEST_F(AnniversaryTest, DeleteRangeWithOpenEnds) {
  // A default-constructed date stands for an end without a limit.
  const CQDate open;
  auto fill = [&] {
    for (const CQDate& date :
         {Date(2023, 12, 31), Date(2024, 1, 1), Date(2024, 2, 29),
          Date(2024, 3, 1), Date(2025, 1, 1)}) {
      site().PutAnniversary(date, "x");
    }
  };
  fill();
  // The end date itself is deleted too: 29 February goes and 1 March stays.
  site().DeleteAnniversaryRange(open, Date(2024, 2, 29));
  EXPECT_EQ(Days(site()), (std::vector<int>{20240301, 20250101}));
  site().DeleteAnniversaryRange(Date(2024, 3, 2), open);
  EXPECT_EQ(Days(site()), (std::vector<int>{20240301}));
  site().DeleteAnniversaryRange(open, open);
  EXPECT_TRUE(Days(site()).empty());
  // The range with both ends open has emptied the map, which this second fill needs, since
  // PutAnniversary refuses dates already taken.
  fill();
  // Both bounds are themselves stored dates and both must go, leaving just the dates outside the
  // range.
  site().DeleteAnniversaryRange(Date(2024, 1, 1), Date(2024, 2, 29));
  EXPECT_EQ(Days(site()), (std::vector<int>{20231231, 20240301, 20250101}));
}

}  // namespace
}  // namespace system_test
