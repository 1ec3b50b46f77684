// The project logic: field checks, code uniqueness, status indexes,
// deletion, the management right, memos, paging, keyword search and the
// answers to other logics.
#include <string>
#include <vector>

#include "apps/project/ja_texts.h"
#include "base/width_fold.h"
#include "tests/apps/project/project_test_support.h"

namespace project_test {
namespace {

// Exercises the project logic in process and judges it by what can be read back afterwards. Data
// and Add build records, ErrorOf turns a refusal into its error code with 0 for success, and Read
// and Codes show the stored fields and the keys of the index maps. Commit ends a run and closes
// the databases, so later checks see stored state, while Discard closes them and drops what was
// not committed. The paging fixture adds 45 committed projects whose ids serve as page anchors.
const std::string kKanji = "\x8d\x48\x8e\x96";  // a kanji pair

// Returns a reference into `data`, so the same helper sets a field before the add and reads it
// after. Any name without a branch here ends at `detail`, so a new field in the table needs its
// own branch.
CQString& FieldOf(CQProjectData& data, const std::string& field) {
  if (field == "code") return data.code;
  if (field == "name") return data.name;
  if (field == "abbr") return data.abbr;
  if (field == "place") return data.place;
  return data.detail;
}

// `length` is the number of characters put into the field and `code` the expected error, with 0
// for accepted. `detail` is the expected error message and is compared only when an error is
// expected.
struct FieldCase {
  const char* field;
  int length;
  int code;
  const char* detail;
};

TEST_F(ProjectTest, FieldLimitsAndTheirErrors) {
  // Each limit is probed on both sides, the longest accepted length and one more: 13 and 14 for
  // the code, 16 and 17 for the abbreviation. Only the code is also tried empty, which gives 404
  // instead of 406.
  const FieldCase cases[] = {
      {"code", 13, 0, ""},
      {"code", 14, 406, kProjectCodeLabel},
      {"code", 0, 404, kProjectCodeLabel},
      {"name", 80, 0, ""},
      {"name", 81, 406, kProjectNameLabel},
      {"abbr", 16, 0, ""},
      {"abbr", 17, 406, kProjectAbbrLabel},
      {"place", 60, 0, ""},
      {"place", 61, 406, kProjectPlaceLabel},
      {"detail", 4096, 0, ""},
      {"detail", 4097, 406, kProjectDetailLabel},
  };
  int serial = 0;
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
    // A new code for each case (P1, P2, ...) keeps the uniqueness check out of the way, since
    // accepted cases stay stored while the loop runs.
    CQProjectData data = Data(("P" + std::to_string(++serial)).c_str());
    std::string text(c.length, 'x');
    FieldOf(data, c.field) = text.c_str();
    EXPECT_EQ(ErrorOf([&] { logic().AddProject(data, 1); }), c.code);
    if (c.code != 0) {
      EXPECT_STREQ(g_Error.GetMessage().GetString(), c.detail);
    } else {
      // AddProject writes the new id into the record it is given, which is why `data.id` can be
      // read back here.
      CQProjectData stored = Read(data.id);
      EXPECT_EQ(std::string(FieldOf(stored, c.field).GetString()), text);
    }
  }
  // The code is only five bytes long, well under the limit of 13, so the refusal comes from its
  // characters and not from its length.
  CQProjectData kanji = Data(("A" + kKanji).c_str());
  EXPECT_EQ(ErrorOf([&] { logic().AddProject(kanji, 1); }), 407);
  EXPECT_STREQ(g_Error.GetMessage().GetString(), kProjectCodeLabel);
}

TEST_F(ProjectTest, CodesAreUniqueAndIndexesFollowCodeAndStatus) {
  DWORD a = Add("A001", "first");
  DWORD b = Add("B001", "second", 1);
  // The name differs, so the code alone decides about uniqueness.
  EXPECT_EQ(ErrorOf([&] { Add("A001", "again"); }), 1201);
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"A001"}));
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"B001"}));
  Commit();

  // Refusals write nothing: an import goes on after a refused record and
  // commits what it stored.
  CQProjectData other = Read(b);
  // The code is taken and the name is changed too. If fields were written before the check, the
  // later read of `b` would show the new name.
  other.code = "A001";
  other.name = "overwritten";
  EXPECT_EQ(ErrorOf([&] { logic().ModifyProject(other, 1); }), 1201);
  // Putting back the record's own code removes the conflict, so the 17-character abbreviation is
  // the only reason left for a refusal.
  other.code = "B001";
  other.abbr = std::string(17, 'x').c_str();
  EXPECT_EQ(ErrorOf([&] { logic().ModifyProject(other, 1); }), 406);
  EXPECT_EQ(std::string(Read(b).name.GetString()), "second");
  // A refused add must not use up an id either, so the last id is compared before and after.
  DWORD last_id =
      logic().GetDatabaseLastID("project", "project", 0, kLogicUnitSize);
  EXPECT_EQ(ErrorOf([&] { Add(std::string(14, 'x').c_str()); }), 406);
  EXPECT_EQ(logic().GetDatabaseLastID("project", "project", 0, kLogicUnitSize),
            last_id);
  Discard();

  // A record that keeps its code must not collide with itself in the uniqueness check.
  CQProjectData same = Read(a);
  same.name = "renamed";
  logic().ModifyProject(same, 1);
  EXPECT_EQ(Codes("Projects"), Strings({"A001", "B001"}));
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"A001"}));

  // Code and status change in one call: the old key A001 has to leave both the full map and the
  // active index, and C001 has to enter the complete index.
  CQProjectData moved = Read(a);
  moved.code = "C001";
  moved.status = 1;
  logic().ModifyProject(moved, 1);
  EXPECT_EQ(Codes("Projects"), Strings({"B001", "C001"}));
  EXPECT_EQ(Codes("ActiveIndex"), Strings{});
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"B001", "C001"}));

  moved.status = 2;  // anything but 1 is not complete
  logic().ModifyProject(moved, 1);
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"C001"}));
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"B001"}));
  // Status 0 counts the active index, so C001 with status 2 is included. Status 1 counts the
  // complete ones and -1 counts both.
  EXPECT_EQ(logic().GetProjectCountOf(0, 0), 1);
  EXPECT_EQ(logic().GetProjectCountOf(1, 0), 1);
  EXPECT_EQ(logic().GetProjectCountOf(-1, 0), 2);
  Commit();
  // Survives the end of the run.
  EXPECT_EQ(Read(a).code.GetString(), std::string("C001"));
  EXPECT_EQ(Read(a).status, 2);
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"C001"}));
}

TEST_F(ProjectTest, DeleteAndIdsThatAreNoProjects) {
  DWORD a = Add("A001");
  Add("B001", "", 1);
  Commit();
  logic().DeleteProject(987654, 1);  // unknown: nothing happens
  DWORD map_id = logic().GetObjectID(logic().GetProjectList(0));
  DWORD config_id = logic().GetObjectID(logic().GetConfigRecord(1));
  // Ids of other objects of the database are no projects.
  logic().DeleteProject(map_id, 1);
  EXPECT_FALSE(logic().ProjectExists(config_id, 0));
  CQProjectData fake = Data("X001");
  fake.id = config_id;
  // Changing a record or its memo through an id that is no project gives 403, whereas deleting
  // through such an id returns quietly.
  EXPECT_EQ(ErrorOf([&] { logic().ModifyProject(fake, 1); }), 403);
  EXPECT_EQ(ErrorOf([&] { logic().SetMemo(config_id, "m"); }), 403);
  Discard();

  // The deleted project has to leave the full map and the index of its status, while the complete
  // B001 stays in both of its maps.
  logic().DeleteProject(a, 1);
  Commit();
  EXPECT_FALSE(logic().ProjectExists(a, 0));
  EXPECT_EQ(Codes("Projects"), Strings({"B001"}));
  EXPECT_EQ(Codes("ActiveIndex"), Strings{});
  EXPECT_EQ(Codes("CompleteIndex"), Strings({"B001"}));
}

TEST_F(ProjectTest, ManagementRight) {
  CQDWordArray none;
  // With nobody logged in the answer is 303, distinct from the 1203 given to a logged-in user
  // without the right.
  Login(0);
  EXPECT_EQ(ErrorOf([&] { Add("A001"); }), 303);
  EXPECT_FALSE(logic().CanAccess(0, 0));

  Login(admin_);
  // The first argument switches the list on. An empty list in force shuts out everybody, the admin
  // included.
  logic().SetAccessUserIDs(1, none);  // list in force, nobody listed
  for (DWORD uid : {admin_, bob_}) {
    Login(uid);
    EXPECT_FALSE(logic().CanAccess(0, 0));
    EXPECT_EQ(ErrorOf([&] { Add("A001"); }), 1203);
  }
  CQDWordArray bob;
  bob.Add(bob_);
  logic().SetAccessUserIDs(1, bob);
  Login(bob_);
  DWORD pid = Add("A001");
  Login(carol_);
  EXPECT_EQ(ErrorOf([&] { logic().DeleteProject(pid, 1); }), 1203);
  // The memo asks no right.
  logic().SetMemo(pid, "call back");
  // The memo keeps its own writer and time, so Carol is recorded although Bob created the project.
  EXPECT_EQ(Read(pid).memo_uid, carol_);
  EXPECT_EQ(std::string(Read(pid).memo.GetString()), "call back");
  EXPECT_TRUE(Read(pid).memo_dt.IsValid());

  logic().SetAccessUserIDs(0, none);  // the list is kept but not used
  EXPECT_TRUE(logic().CanAccess(0, 1));
  Commit();
  CQDWordArray ids;
  // The return value tells whether the list is in force, and the ids come back through the
  // argument.
  EXPECT_FALSE(logic().GetAccessUserIDs(ids, 0));
  logic().SetAccessUserIDs(1, bob);
  EXPECT_TRUE(logic().GetAccessUserIDs(ids, 0));
  EXPECT_EQ(ids.GetCount(), 1);
}

TEST_F(ProjectTest, MemoLimitAndMissingProject) {
  DWORD pid = Add("A001");
  EXPECT_EQ(
      ErrorOf([&] { logic().SetMemo(pid, std::string(4097, 'm').c_str()); }),
      406);
  // Only one project exists, so an id 100 higher belongs to none.
  EXPECT_EQ(ErrorOf([&] { logic().SetMemo(pid + 100, "m"); }), 403);
  // Exactly 4096 characters are accepted. The call is not wrapped in ErrorOf, so an error would
  // fail the test.
  logic().SetMemo(pid, std::string(4096, 'm').c_str());
}

// Codes C000..C044: 45 projects; every third one complete.
class ProjectPagingTest : public ProjectTest {
 protected:
  // The base fixture is built first, so the database exists and the admin is logged in when the
  // projects are added. `ids_[n]` is the id of the project with number n in its code.
  ProjectPagingTest() : ids_(AddNumbered(45)) {}
  struct Page {
    Strings codes;
    DWORD prev = 0, next = 0;
    int total = 0;
  };
  // Returns one page of at most 20 projects: kind 0 lists active ones, 1 complete ones, anything
  // else all. Anchor 0 starts at the beginning of the chosen order. Otherwise the anchor is the
  // first project of a forward page or the last one of a backward page.
  Page List(int kind, int reverse, DWORD anchor, int backward) {
    CQPtrList<CQProjectData> list;
    Page page;
    if (kind == 0) {
      logic().ListActiveProjects(reverse, 20, anchor, backward, list, page.prev,
                                 page.next, page.total);
    } else if (kind == 1) {
      logic().ListCompleteProjects(reverse, 20, anchor, backward, list,
                                   page.prev, page.next, page.total);
    } else {
      logic().ListAllProjects(reverse, 20, anchor, backward, list, page.prev,
                              page.next, page.total);
    }
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      page.codes.push_back(list.GetNext(pos)->code.GetString());
    }
    return page;
  }
  std::vector<DWORD> ids_;
};

TEST_F(ProjectPagingTest, ForwardBackwardAndReversed) {
  Page first = List(-1, 0, 0, 0);
  EXPECT_EQ(first.codes, NumberedCodes(0, 19));
  EXPECT_EQ(first.prev, 0u);
  // `next` names the first project of the following page, C020, and not the last one shown. In the
  // same way `prev` of the second page is C019, the end of the page before.
  EXPECT_EQ(first.next, ids_[20]);
  EXPECT_EQ(first.total, 45);

  Page second = List(-1, 0, first.next, 0);
  EXPECT_EQ(second.codes, NumberedCodes(20, 39));
  EXPECT_EQ(second.prev, ids_[19]);
  Page last = List(-1, 0, second.next, 0);
  EXPECT_EQ(last.codes, NumberedCodes(40, 44));
  EXPECT_EQ(last.next, 0u);

  Page back = List(-1, 0, last.prev, 1);  // the page ending at C039
  EXPECT_EQ(back.codes, NumberedCodes(20, 39));

  // Reversed order starts at the highest code, so 20 entries run from C044 down to C025.
  Page reversed = List(-1, 1, 0, 0);
  EXPECT_EQ(reversed.codes, NumberedCodes(44, 25, -1));

  // The complete projects are C000, C003, ... C042, 15 in all, and fit on one page. The 30 active
  // ones do not, which shows that the total is not cut to the page size.
  Page complete = List(1, 0, 0, 0);
  EXPECT_EQ(complete.total, 15);
  EXPECT_EQ(complete.codes, NumberedCodes(0, 42, 3));
  EXPECT_EQ(List(0, 0, 0, 0).total, 30);
}

TEST_F(ProjectTest, KeywordMatch) {
  CQProjectData data = Data("K001", "Bridge");
  data.abbr = "BR";
  data.place = "River side";
  logic().AddProject(data, 1);
  logic().SetMemo(data.id, "concrete order");
  CQObject* record = logic().GetProjectRecord(data.id, 0);
  // Full-width "ＢＲＩＤＧＥ" folds to the half-width word.
  CQString wide_key;
  NormalizeSearchText("\x82\x61\x82\x71\x82\x68\x82\x63\x82\x66\x82\x64",
                      wide_key);
  // An empty keyword matches, and a part of a word is enough, as "ridg" in "Bridge". "concrete"
  // stands only in the memo, so it is found only with `long_fields` set.
  struct Case {
    const char* keyword;
    int normalize, long_fields, match;
  } cases[] = {
      {"", 0, 0, 1},         {"K00", 0, 0, 1},      {"ridg", 0, 0, 1},
      {"concrete", 0, 0, 0}, {"concrete", 0, 1, 1}, {"side", 1, 1, 1},
      {"nothing", 1, 1, 0},
  };
  // A search hands its keywords over in the search form when it
  // normalises.
  for (const Case& c : cases) {
    CQString keyword(c.keyword);
    if (c.normalize) NormalizeSearchText(c.keyword, keyword);
    EXPECT_EQ(logic().MatchSearchText(record, keyword.GetString(), c.normalize,
                                      c.long_fields),
              c.match)
        << c.keyword;
  }
  // The stored name is "Bridge", so this match needs the record's text brought into the search
  // form as well. Without normalising, the full-width letters do not match the half-width "BR".
  EXPECT_TRUE(logic().MatchSearchText(record, wide_key.GetString(), 1, 0));
  EXPECT_FALSE(logic().MatchSearchText(record, "\x82\x61\x82\x71", 0, 0));
}

TEST_F(ProjectTest, AnswersToOtherLogics) {
  DWORD full = Add("F001", "Full name");
  CQProjectData data = Data("S001", "Short name");
  data.abbr = "SN";
  logic().AddProject(data, 1);
  DWORD bare = Add("B001");
  Commit();
  // Another logic reaches the project logic through the base.
  CQToviLogicBase& other = reports();
  // The short name is the abbreviation if there is one, else the name, else the code. An unknown
  // id gives a null pointer and not an empty string.
  EXPECT_STREQ(other.GetProjectShortName(full, 0), "Full name");
  EXPECT_STREQ(other.GetProjectShortName(data.id, 0), "SN");
  EXPECT_STREQ(other.GetProjectShortName(bare, 0), "B001");
  EXPECT_EQ(other.GetProjectShortName(bare + 1000, 0), nullptr);
  EXPECT_STREQ(other.GetProjectCode(data.id, 0), "S001");
  EXPECT_EQ(other.GetProjectCode(bare + 1000, 0), nullptr);
  EXPECT_EQ(other.GetProjectCount(0), 3);
  other.CloseProjectDatabase();
  CQProjectData read;
  read.id = data.id;
  // The project logic must still be able to read after another logic has closed the project
  // database.
  EXPECT_TRUE(logic().GetProjectData(read, 0, 1));
  EXPECT_EQ(std::string(read.abbr.GetString()), "SN");
  EXPECT_EQ(read.cuid, admin_);
  // A new record gets the same time for creation and last change.
  EXPECT_EQ(read.cdt.Compare(read.mdt), 0);
}

}  // namespace
}  // namespace project_test
