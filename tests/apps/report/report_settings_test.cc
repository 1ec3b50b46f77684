// The report settings: defaults, limits and validation of every field,
// the rest periods (also an older store's single period), the work-time
// rule and the change counter, each surviving a reopen.
#include <memory>
#include <string>
#include <vector>

#include "apps/report/ja_texts.h"
#include "tests/apps/report/report_test_support.h"

namespace report_test {
namespace {

// A string list of the texts (the lists cannot be copied).
std::unique_ptr<CQStringList> Strings(const std::vector<std::string>& texts) {
  // In a call such as SetForms(*Strings(...)) the temporary pointer lives until the end of the
  // full expression, so the list outlasts the setter that reads it.
  auto list = std::make_unique<CQStringList>();
  for (const std::string& text : texts) list->AddTail(text.c_str());
  return list;
}

std::vector<std::string> Texts(const CQStringList& list) {
  std::vector<std::string> texts;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    texts.push_back(list.GetNext(pos)->GetString());
  }
  return texts;
}

// Hands out a raw pointer that goes straight into a CQPtrList; the tests do not delete it
// themselves.
CQReportRestData* Rest(const CQTime& start, const CQTime& end) {
  auto* rest = new CQReportRestData();
  rest->RestStart = start;
  rest->RestEnd = end;
  return rest;
}

class ReportSettingsTest : public ReportTest {
 protected:
  // Reads the setting anew on every call, so it can be used both after a Commit and after a
  // Discard to see what is really kept.
  std::vector<std::string> Forms() {
    CQStringList out;
    logic().GetForms(out);
    return Texts(out);
  }
  std::vector<std::string> Types() {
    CQStringList out;
    logic().GetTypes(out);
    return Texts(out);
  }
};

TEST_F(ReportSettingsTest, DefaultsWithoutAnySetting) {
  // Starts non-empty to show that the getter clears its argument when nothing is stored.
  CQString content("x");
  logic().GetDefaultContent(content);
  EXPECT_TRUE(content.IsEmpty());
  EXPECT_EQ(logic().GetAccess(), 0);
  EXPECT_EQ(logic().GetAccessModify(), 0);
  EXPECT_EQ(logic().GetChopDetail(), 400u);
  EXPECT_EQ(logic().GetMaxHour(), 23u);
  EXPECT_EQ(logic().GetEndHour(), 23u);
  EXPECT_STREQ(logic().GetTypeName(), kReportTypeNameDefault);
  EXPECT_STREQ(logic().GetBenefitName(), kReportBenefitNameDefault);
  EXPECT_STREQ(logic().GetMode(), "");
  EXPECT_STREQ(logic().GetPrintStyle(), "");
  EXPECT_FALSE(logic().IsScheduleMemo());
  EXPECT_FALSE(logic().IsPrjRequired());
  EXPECT_TRUE(Forms().empty());
  CQPtrList<CQReportRestData> rests;
  logic().GetRests(rests);
  EXPECT_EQ(rests.GetCount(), 0);
  EXPECT_EQ(logic().GetReportConfig(0), nullptr);  // nothing made by reading
  // The fallback for the type's name depends on the site's custom number. Nothing is stored here
  // either; only the default changes.
  site().custom_no = 2;
  EXPECT_STREQ(logic().GetTypeName(), kReportTypeNameProjectTitles);
}

TEST_F(ReportSettingsTest, TextsFlagsAndNumbersSurviveAReopen) {
  // Each value differs from its default, such as 120 against 400 for ChopDetail, so a getter that
  // fell back to the default would be noticed.
  logic().SetDefaultContent("Today:");
  logic().SetAccess(6, 1);
  logic().SetTypeName("Kind");
  logic().SetBenefitName("Extra");
  logic().SetMode("s");
  logic().SetPrintStyle("wide");
  logic().SetScheduleMemo(1);
  logic().SetPrjRequired(1);
  logic().SetPrjCode(1);
  logic().SetCSVTime(1);
  logic().SetCSVContent(1);
  logic().SetChopDetail(120);
  Commit();
  CQString content;
  logic().GetDefaultContent(content);
  EXPECT_STREQ(content.GetString(), "Today:");
  EXPECT_EQ(logic().GetAccess(), 6);
  EXPECT_EQ(logic().GetAccessModify(), 1);
  EXPECT_STREQ(logic().GetTypeName(), "Kind");
  EXPECT_STREQ(logic().GetBenefitName(), "Extra");
  EXPECT_STREQ(logic().GetMode(), "s");
  EXPECT_STREQ(logic().GetPrintStyle(), "wide");
  EXPECT_TRUE(logic().IsScheduleMemo() && logic().IsPrjRequired() &&
              logic().IsPrjCode() && logic().IsCSVTime() &&
              logic().IsCSVContent());
  EXPECT_EQ(logic().GetChopDetail(), 120u);

  // Cleared flags and empty texts remove their fields.
  logic().SetTypeName("");
  logic().SetMode(nullptr);
  logic().SetCSVTime(0);
  logic().ClearChopDetail();
  Commit();
  CQObject* config = logic().GetReportConfig(0);
  // A null property proves that the field is gone, which the getters alone could not show, since
  // they answer with the default in either case.
  for (const char* name : {"TypeName", "Mode", "CSVTime", "ChopDetail"}) {
    EXPECT_EQ(logic().GetProperty(config, name), nullptr) << name;
  }
  EXPECT_STREQ(logic().GetTypeName(), kReportTypeNameDefault);
  EXPECT_EQ(logic().GetChopDetail(), 400u);
  // Clearing CSVTime must not touch the flag beside it, which was set earlier in this test.
  EXPECT_TRUE(logic().IsCSVContent());
}

TEST_F(ReportSettingsTest, DefaultContentLimit) {
  logic().SetDefaultContent(std::string(4096, 'a').c_str());
  // ErrorOf runs the call and returns the error code it failed with, or 0 when it went through.
  // 4096 bytes are still accepted, one more gives 406.
  EXPECT_EQ(ErrorOf([&] {
              logic().SetDefaultContent(std::string(4097, 'a').c_str());
            }),
            406);
}

TEST_F(ReportSettingsTest, FormsSkipEmptyLinesAndKeepTheirLimits) {
  logic().SetForms(*Strings({"A", "", "B"}));
  Commit();
  EXPECT_EQ(Forms(), (std::vector<std::string>{"A", "B"}));

  // Ten is the most that is accepted; the table below starts with eleven.
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("F" + std::to_string(i));
  logic().SetForms(*Strings(ten));
  Commit();
  EXPECT_EQ(Forms(), ten);

  // Empty lines are dropped before the list is judged, so two empty ones count as no form and give
  // 404 just like an empty list. A form may have eight characters: "12345678" passes, "123456789"
  // gives 406.
  struct Case {
    std::vector<std::string> forms;
    int error;
  } cases[] = {
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, 1306},
      {{"", ""}, 404},
      {{}, 404},
      {{"12345678"}, 0},
      {{"123456789"}, 406},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { logic().SetForms(*Strings(c.forms)); }), c.error)
        << c.forms.size();
    // Needed after the run that succeeds as well: without it the single form "12345678" would
    // replace the ten that are expected after the loop.
    Discard();
  }
  EXPECT_EQ(Forms(), ten);  // the failed runs changed nothing
}

TEST_F(ReportSettingsTest, TypeAndBenefitLimitsCountBytes) {
  // Eight double-byte characters are 16 bytes.
  std::string sixteen;
  for (int i = 0; i < 8; ++i) sixteen += "\x8d\x48";
  logic().SetTypes(*Strings({sixteen, "", "Z"}));
  Commit();
  EXPECT_EQ(Types(), (std::vector<std::string>{sixteen, "Z"}));
  // One byte above the limit, 17 in all, although it is only nine characters.
  EXPECT_EQ(ErrorOf([&] { logic().SetTypes(*Strings({sixteen + "a"})); }), 406);
  Discard();
  // Unlike the forms, where an empty list is refused with 404.
  logic().SetTypes(*Strings({}));  // no type at all is allowed
  Commit();
  EXPECT_TRUE(Types().empty());

  // Benefits have a smaller limit than types: ten bytes pass, eleven give 406.
  logic().SetBenefits(*Strings({"0123456789"}));
  EXPECT_EQ(ErrorOf([&] { logic().SetBenefits(*Strings({"01234567890"})); }),
            406);
}

TEST_F(ReportSettingsTest, MaxHourAndEndHourWidenTheWorkTime) {
  EXPECT_TRUE(logic().IsValidWorkTime(Time(23, 59, 59)));
  EXPECT_FALSE(logic().IsValidWorkTime(Time(24, 0)));
  // A maximum below the default of 23 is not kept: no field is written and the getter goes on
  // answering 23.
  logic().SetMaxHour(20);
  Commit();
  EXPECT_EQ(logic().GetProperty(logic().GetReportConfig(0), "MaxHour"),
            nullptr);
  EXPECT_EQ(logic().GetMaxHour(), 23u);
  // The maximum hour is itself still allowed with all its minutes, so 26 admits 26:30 and refuses
  // 27:00.
  logic().SetMaxHour(26);
  Commit();
  EXPECT_EQ(logic().GetMaxHour(), 26u);
  EXPECT_TRUE(logic().IsValidWorkTime(Time(26, 30)));
  EXPECT_FALSE(logic().IsValidWorkTime(Time(27, 0)));

  logic().SetMaxHour(23);
  logic().SetEndHour(25);
  Commit();
  EXPECT_EQ(logic().GetEndHour(), 25u);
  // The getter shows the cleared value at once, without a Commit in between.
  logic().ClearEndHour();
  EXPECT_EQ(logic().GetEndHour(), 23u);

  // By now MaxHour is back at 23. Minutes and seconds end at 59, negative parts are refused, and
  // an unset time is not valid either.
  struct Case {
    CQTime time;
    bool valid;
  } cases[] = {
      {Time(0, 0), true},   {Time(12, 60), false}, {Time(12, 0, 60), false},
      {Time(-1, 0), false}, {Time(9, -1), false},  {CQTime(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logic().IsValidWorkTime(c.time), c.valid)
        << c.time.hour << ":" << c.time.minute << ":" << c.time.second;
  }
}

TEST_F(ReportSettingsTest, RestPeriods) {
  CQPtrList<CQReportRestData> rests;
  rests.AddTail(Rest(Time(12, 0), Time(13, 0)));
  rests.AddTail(Rest(Time(15, 0), Time(15, 15)));
  logic().SetRests(rests);
  Commit();
  CQPtrList<CQReportRestData> read;
  // The stray entry would make the count 3 if GetRests only appended.
  read.AddTail(Rest(Time(1, 0), Time(2, 0)));  // emptied first
  logic().GetRests(read);
  ASSERT_EQ(read.GetCount(), 2);
  EXPECT_EQ(read.GetAt(read.FindIndex(1))->RestEnd.Compare(Time(15, 15)), 0);

  // A period must end after it starts, so equal times are refused too. The third pair is in order
  // and fails only on its hour, which is beyond the default maximum of 23; the last fails on
  // minute 60.
  struct Case {
    CQTime start, end;
  } refused[] = {
      {Time(12, 0), Time(12, 0)},
      {Time(13, 0), Time(12, 0)},
      {Time(24, 0), Time(24, 30)},
      {Time(12, 0), Time(12, 60)},
  };
  for (const Case& c : refused) {
    CQPtrList<CQReportRestData> bad;
    bad.AddTail(Rest(c.start, c.end));
    EXPECT_EQ(ErrorOf([&] { logic().SetRests(bad); }), 405)
        << c.start.hour << ":" << c.start.minute;
    Discard();
  }
  // A null entry is reported as 401, not as the 405 of a bad period.
  CQPtrList<CQReportRestData> with_null;
  with_null.AddTail(nullptr);
  EXPECT_EQ(ErrorOf([&] { logic().SetRests(with_null); }), 401);
  Discard();

  // Setting an empty list is the way to remove all periods, and it is not an error.
  CQPtrList<CQReportRestData> none;
  logic().SetRests(none);
  Commit();
  logic().GetRests(read);
  EXPECT_EQ(read.GetCount(), 0);
}

TEST_F(ReportSettingsTest, OlderStoresKeepOneRestPeriodInConfig) {
  // The two fields are written directly into the config record, since SetRests would produce the
  // newer list.
  CQObject* config = logic().GetReportConfig(1);
  logic().SetTimeProperty(config, "RestStart", Time(12, 0));
  logic().SetTimeProperty(config, "RestEnd", Time(12, 45));
  Commit();
  CQPtrList<CQReportRestData> read;
  logic().GetRests(read);
  ASSERT_EQ(read.GetCount(), 1);
  EXPECT_EQ(read.GetAt(read.GetHeadPosition())->RestEnd.Compare(Time(12, 45)),
            0);
  // A "Rests" list wins over the old fields, and records lacking a time
  // are passed over.
  CQObject* rests = logic().GetRestsList(1);
  CQObject* half = logic().CreateObject(rests, 2);
  logic().SetTimeProperty(half, "RestStart", Time(10, 0));
  ASSERT_TRUE(logic().ToDBList(rests)->AddTail(half));
  Commit();
  logic().GetRests(read);
  EXPECT_EQ(read.GetCount(), 0);
}

TEST_F(ReportSettingsTest, ChangeCounterStartsAtOne) {
  // Zero means that no change has been counted yet; each increment returns the new value.
  EXPECT_EQ(logic().GetUpdateNo(0), 0u);
  EXPECT_EQ(logic().IncrementUpdateNo(), 1u);
  EXPECT_EQ(logic().IncrementUpdateNo(), 2u);
  Commit();
  EXPECT_EQ(logic().GetUpdateNo(0), 2u);
  EXPECT_EQ(logic().IncrementUpdateNo(), 3u);
  // The 3 handed out above is taken back with the rest of the uncommitted work, so the same number
  // can be given out again.
  Discard();
  EXPECT_EQ(logic().GetUpdateNo(0), 2u);
}

TEST_F(ReportSettingsTest, SettersFailWith401WithoutTheDatabase) {
  Commit();
  // The directory is removed beneath a logic that is already set up, so the next access finds no
  // database.
  std::filesystem::remove_all(dir_.Path("report"));
  EXPECT_EQ(ErrorOf([&] { logic().SetMode("s"); }), 401);
  EXPECT_EQ(ErrorOf([&] { logic().IncrementUpdateNo(); }), 401);
  // A getter fails as well; the default of 400 stands for a missing field, not for a missing
  // database.
  EXPECT_EQ(ErrorOf([&] { logic().GetChopDetail(); }), 401);
}

}  // namespace
}  // namespace report_test
