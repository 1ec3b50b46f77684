// The project logic: deletion by creation period, stored searches, CSV
// import (records, errors, whole files) and the export round trip.
#include <fstream>
#include <string>
#include <vector>

#include "apps/project/ja_texts.h"
#include "apps/project/project_search.h"
#include "tests/apps/project/project_test_support.h"
#include "tests/framework/memory_streams.h"

namespace project_test {
namespace {

// Checks the logic's bulk operations by comparing the index maps and single records before and
// after. The period fixture moves the system's start time between adds, so projects get different
// creation days. Import tests feed CSV text or a file and read the records back, and the export
// test captures the response in memory and imports that same text again. Commit stands for a
// successful run and Discard for a failed one, so the choice between them decides what the next
// step finds. The two words here are the values of the CSV status column.
const std::string kComplete = kProjectCompleteWord;
const std::string kIncomplete = kProjectIncompleteWord;

// Uses the same month as StartTime, so Day(5) is the day on which a project added at StartTime(5)
// was created.
CQDate Day(int day) {
  CQDate date;
  date.Set(2024, 4, day);
  return date;
}

// Projects created on April 1, 5 and 10; those ending in 9 are complete.
class ProjectPeriodTest : public ProjectTest {
 protected:
  ProjectPeriodTest() {
    const struct {
      int day;
      const char* code;
      int status;
    } projects[] = {{1, "D01", 0}, {1, "D09", 1}, {5, "D51", 0},
                    {5, "D52", 0}, {5, "D59", 1}, {10, "DA1", 0}};
    for (const auto& p : projects) {
      // The start time must be set before the add, because the creation time comes from it. The
      // commit after each add makes every project a run of its own.
      system_.SetStartTime(StartTime(p.day));
      ids_[p.code] = Add(p.code, "", p.status);
      Commit();
    }
  }
  std::map<std::string, DWORD> ids_;
};

TEST_F(ProjectPeriodTest, DeletesByPeriodAndStatus) {
  // Day -1 leaves that end of the period open. Status 0 here deletes regardless of status and 1
  // only complete projects: from 2 to 9 the first removes D51, D52 and D59, the second only D59.
  // Both ends are inclusive, as "from 5" takes the projects of the 5th and "to 1" takes D09 of the
  // 1st.
  const struct {
    int from, to, status;
    Strings left;
  } cases[] = {
      {2, 9, 0, {"D01", "D09", "DA1"}},
      {2, 9, 1, {"D01", "D09", "D51", "D52", "DA1"}},
      {5, -1, 0, {"D01", "D09"}},
      {-1, 1, 1, {"D01", "D51", "D52", "D59", "DA1"}},
      {-1, -1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    logic().DeleteProjects(c.from > 0 ? Day(c.from) : CQDate(),
                           c.to > 0 ? Day(c.to) : CQDate(), c.status, 0);
    EXPECT_EQ(Codes("Projects"), c.left);
    Strings active;
    // The last character of a code tells its status in this fixture, so the expected active index
    // follows from the expected list.
    for (const std::string& code : c.left) {
      if (code.back() != '9') active.push_back(code);
    }
    EXPECT_EQ(Codes("ActiveIndex"), active);
    // Drops the deletions, so each case starts again from the six committed projects.
    Discard();
  }
}

TEST_F(ProjectPeriodTest, KeepsProjectsWithReportWorkRows) {
  // With the last argument 1 the deletion asks the report logic about each of the six projects and
  // spares the two with work rows. With 0 the rows do not matter and both go as well.
  reports().worked = {ids_["D52"], ids_["DA1"]};
  logic().DeleteProjects(CQDate(), CQDate(), 0, 1);
  EXPECT_EQ(reports().asked, 6);
  Commit();
  EXPECT_EQ(Codes("Projects"), Strings({"D52", "DA1"}));
  logic().DeleteProjects(CQDate(), CQDate(), 0, 0);
  EXPECT_EQ(Codes("Projects"), Strings{});
}

TEST_F(ProjectTest, StoredSearchRunsOnceAndKeepsItsCriteria) {
  // X1 is the one code without an S, so a search that took the wrong criteria would be noticed.
  for (const char* code : {"S1", "S2", "S3", "X1", "S4", "S5"}) Add(code);
  Commit();
  CQProjectSearch search(&logic());
  search.SetPageSize(2);
  search.SetPageNumber(0);
  search.SetStatus(0);
  // The lower-case "s" finds S1 to S5, five matches in pages of two.
  search.SetCondition("s", "", kSearchContains, 0);
  logic().ExecuteSearch(&search, admin_);
  // The serial is given out by the search itself and is what a later request needs to continue it.
  DWORD serial = search.GetSerial();
  EXPECT_NE(serial, 0u);
  ASSERT_EQ(search.GetResultIDs().GetCount(), 2);
  DWORD next = search.GetNextID();
  Commit();

  // The next page under the same serial: the stored criteria (not the
  // ones of the request) decide.
  CQProjectSearch again(&logic());
  again.SetPageSize(2);
  again.SetSerial(serial);
  again.SetPageNumber(1);
  // The head id is the first project of the wanted page, here S3, as returned by the first search.
  again.SetHeadID(next);
  again.SetCondition("x", "", kSearchContains, 0);
  logic().ExecuteSearch(&again, admin_);
  // The second request asked for "x", which would have found only X1. Getting "s" back shows that
  // the stored criteria replaced it.
  EXPECT_EQ(std::string(again.GetCriteriaText()), "s");
  EXPECT_EQ(again.GetStatus(), 0);
  ASSERT_EQ(again.GetResultIDs().GetCount(), 2);
  EXPECT_EQ(Read(again.GetResultIDs().GetAt(0)).code.GetString(),
            std::string("S3"));
  Commit();
  // A result is stored per user, serial and page: page 1 was just run, page 2 was not, and Bob has
  // no search under this serial.
  EXPECT_TRUE(logic().FindSearchResult(admin_, serial, 1, 0));
  EXPECT_FALSE(logic().FindSearchResult(admin_, serial, 2, 0));
  EXPECT_FALSE(logic().FindSearchResult(bob_, serial, 1, 0));
}

// Shift_JIS CSV lines of the import tests.
std::string Csv(const Strings& lines) {
  // Every record ends with CR LF, the last one too.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(ProjectTest, ImportTextStoresRecordsAndListsFailures) {
  // Lines may stop after any field, and an empty status is allowed. Only the fifth line, without a
  // code, and the sixth, with a kanji in the code, are refused.
  std::string text = Csv({
      "A001,Name A,AA," + kComplete + ",Place A,Detail A",
      "B001,Name B,BB," + kIncomplete,
      "C001,Name C,,",
      "D001",
      ",no code",
      "E\x8d\x48,kanji",
      "F001,\"quoted, with comma\"",
  });
  // Error 1202 stands for the import as a whole. The refusals are collected one by one with line
  // numbers counted from 1, and the second entry shows that the import goes on after the first.
  EXPECT_EQ(ErrorOf([&] { logic().ImportText(text.c_str()); }), 1202);
  struct Expected {
    int line, code;
    const char* text;
  } expected[] = {{5, 404, kProjectCodeLabel}, {6, 407, kProjectCodeLabel}};
  CQPtrList<CQCSVError>& errors = logic().GetErrors();
  ASSERT_EQ(errors.GetCount(), 2);
  CQPosition pos = errors.GetHeadPosition();
  for (const Expected& e : expected) {
    CQCSVError* error = errors.GetNext(pos);
    EXPECT_EQ(error->GetLine(), e.line);
    EXPECT_EQ(error->GetCode(), e.code);
    EXPECT_STREQ(error->GetText(), e.text);
  }
  Discard();  // a failed import commits nothing
  EXPECT_EQ(Codes("Projects"), Strings{});

  text = Csv({"A001,Name A,AA," + kComplete + ",Place A,Detail A",
              "B001,Name B,BB," + kIncomplete, "C001,Name C,,", "D001",
              "F001,\"quoted, with comma\""});
  // The same logic object is used again after a failed import, so the two earlier errors must not
  // make this one fail.
  logic().ImportText(text.c_str());
  Commit();
  EXPECT_EQ(Codes("Projects"),
            Strings({"A001", "B001", "C001", "D001", "F001"}));
  // Only the word for complete sets the status. An empty field (C001) and a missing one (D001)
  // both leave the project active.
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"A001"}));
  CQObject* d = logic().FindProjectByCode(Data("D001"), 0);
  ASSERT_NE(d, nullptr);
  CQProjectData read = Read(logic().GetObjectID(d));
  EXPECT_EQ(std::string(read.name.GetString()), "");
  EXPECT_EQ(read.status, 0);
  // The quotes keep the comma inside the name instead of starting a new field.
  CQObject* f = logic().FindProjectByCode(Data("F001"), 0);
  EXPECT_EQ(std::string(Read(logic().GetObjectID(f)).name.GetString()),
            "quoted, with comma");
}

TEST_F(ProjectTest, ImportOfAnExistingCodeKeepsMissingFields) {
  logic().ImportText(
      Csv({"A001,Name,AB," + kComplete + ",Here,There"}).c_str());
  Commit();
  DWORD pid = logic().GetObjectID(logic().FindProjectByCode(Data("A001"), 0));
  // A later day and another user make it visible which stamps the second import changes: creation
  // stays with the admin, the last change goes to Bob.
  system_.SetStartTime(StartTime(2));
  Login(bob_);
  // A field missing from the line keeps its stored value, so the status stays 1.
  logic().ImportText(Csv({"A001"}).c_str());
  Commit();
  CQProjectData only_code = Read(pid);
  EXPECT_EQ(std::string(only_code.name.GetString()), "Name");
  EXPECT_EQ(std::string(only_code.detail.GetString()), "There");
  EXPECT_EQ(only_code.status, 1);
  EXPECT_EQ(only_code.cuid, admin_);
  EXPECT_EQ(only_code.muid, bob_);
  EXPECT_GT(only_code.mdt.Compare(only_code.cdt), 0);

  // Fields that are present but empty are written: the abbreviation is cleared and the project
  // moves back to the active index.
  logic().ImportText(Csv({"A001,New name,,"}).c_str());  // empty status: 0
  Commit();
  EXPECT_EQ(Read(pid).status, 0);
  EXPECT_EQ(std::string(Read(pid).abbr.GetString()), "");
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"A001"}));
}

TEST_F(ProjectTest, ImportFileAndItsErrors) {
  std::string path = dir_.Path("import.csv");
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the import opens it.
  std::ofstream(path, std::ios::binary) << Csv({"A001,One", "B001,Two"});
  ASSERT_EQ(ErrorOf([&] { logic().ImportFile(path.c_str()); }), 0);
  Commit();
  EXPECT_EQ(Codes("Projects"), Strings({"A001", "B001"}));

  std::ofstream(path, std::ios::binary) << Csv({"C001,Three", ",none"});
  EXPECT_EQ(ErrorOf([&] { logic().ImportFile(path.c_str()); }), 1202);
  EXPECT_NE(std::string(g_Error.GetMessage().GetString()).find("(2) 404"),
            std::string::npos);
  Discard();
  EXPECT_EQ(
      ErrorOf([&] { logic().ImportFile(dir_.Path("missing.csv").c_str()); }),
      3);
}

// Exports through the system's response stream.
std::string Export(CQSystem& system, CQProjectLogic& logic, int kind) {
  // No input stream is set, since only the output matters. The text is taken before the streams go
  // out of scope.
  tovi_test::MemoryStreams streams;
  system.GetController().SetStreams(nullptr, streams.out());
  logic.ExportProjects(kind);
  return streams.Written();
}

TEST_F(ProjectTest, ExportQuotesFieldsAndRoundTrips) {
  // The values hold what CSV has to protect: quotes in the name, a comma in the place and, in the
  // memo, quotes and a line break.
  CQProjectData a = Data("A001", "Name \"A\"", 1);
  a.abbr = "AA";
  a.place = "Place, A";
  a.detail = "Detail A";
  logic().AddProject(a, 1);
  logic().SetMemo(a.id, "say \"hi\"\r\nbye");
  Add("B001", "Name B");
  Commit();

  std::string text = Export(system_, logic(), -1);
  // Each field is quoted, even an empty one, and inner quotes are doubled: Name "A" becomes "Name
  // ""A""". The line break inside the memo comes out as a single LF, while records end with CR LF.
  EXPECT_EQ(text, "\"A001\",\"Name \"\"A\"\"\",\"AA\",\"" + kComplete +
                      "\",\"Place, A\",\"Detail A\",\"say \"\"hi\"\"\nbye\"\r\n"
                      "\"B001\",\"Name B\",\"\",\"" +
                      kIncomplete + "\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(Export(system_, logic(), 0).find("A001"), std::string::npos);
  Discard();

  // Wipe the register, import the export: the same projects again.
  logic().DeleteDatabase("project", "project");
  // The database is created with the same arguments as in the fixture, so the import starts from
  // an empty register.
  logic().CreateDatabase("project", "project", 1, kLogicUnitSize);
  logic().ImportText(text.c_str());
  Commit();
  EXPECT_EQ(Codes("Projects"), Strings({"A001", "B001"}));
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"A001"}));
  CQObject* record = logic().FindProjectByCode(Data("A001"), 0);
  CQProjectData back = Read(logic().GetObjectID(record));
  EXPECT_EQ(std::string(back.name.GetString()), "Name \"A\"");
  EXPECT_EQ(std::string(back.abbr.GetString()), "AA");
  EXPECT_EQ(std::string(back.place.GetString()), "Place, A");
  EXPECT_EQ(std::string(back.detail.GetString()), "Detail A");
  EXPECT_EQ(back.status, 1);
  // Memos are not imported.
  EXPECT_EQ(std::string(back.memo.GetString()), "");
  // The second export must equal the first except for the memo, so that field is replaced by an
  // empty quoted one. The searched text has the LF form in which the memo was exported.
  std::string without_memo = text;
  std::string memo = "\"say \"\"hi\"\"\nbye\"";
  without_memo.replace(without_memo.find(memo), memo.size(), "\"\"");
  EXPECT_EQ(Export(system_, logic(), -1), without_memo);
}

}  // namespace
}  // namespace project_test
