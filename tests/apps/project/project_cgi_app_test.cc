// The project pages, one in-process request at a time: writes only by
// POST, the index and search pages, the project views, options, access,
// the CSV download and the stepwise import.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "framework/view_item.h"
#include "tests/apps/project/project_test_support.h"

namespace project_test {
namespace {

// Every value of the view property `name`, in order.
Strings Values(const std::string& view, const std::string& name) {
  Strings values;
  // The name must stand at the start or after a space, brace or comma, so "id" does not match
  // inside "previd:'5'". Only values in single quotes are found, and `name` goes into the pattern
  // as it is, so it must not hold regex characters.
  std::regex pattern("(^|[ {,])" + name + ":'([^']*)'");
  for (std::sregex_iterator it(view.begin(), view.end(), pattern), end;
       it != end; ++it) {
    // Group 1 is the separator before the name; group 2 is the text between the quotes.
    values.push_back((*it)[2]);
  }
  return values;
}

std::string Value(const std::string& view, const std::string& name) {
  Strings values = Values(view, name);
  return values.empty() ? "<none>" : values.front();
}

class ProjectPagesTest : public ProjectTest {
 protected:
  // The ids from AddNumbered in the order of their codes: ids_[2] belongs to "C002".
  std::vector<DWORD> ids_;
};

TEST_F(ProjectPagesTest, IndexPagesThroughAllAndNotCompleteProjects) {
  // Every third project, from C000 on, is complete. Of 45 that makes 15 complete and 30 active
  // ones, shown 20 to a page.
  ids_ = AddNumbered(45);
  std::string first = Get("", admin_)->View("ViewIndex");
  EXPECT_EQ(Values(first, "code"), NumberedCodes(0, 19));
  EXPECT_EQ(Value(first, "total"), "45");
  EXPECT_EQ(Value(first, "previd"), "<none>");
  // `nextid` is the first project of the next page and goes back as `headid`; `previd` is the last
  // one of the page before and goes back as `tailid`.
  EXPECT_EQ(Value(first, "nextid"), std::to_string(ids_[20]));

  std::string second =
      Get("headid=" + Value(first, "nextid"), admin_)->View("ViewIndex");
  EXPECT_EQ(Values(second, "code"), NumberedCodes(20, 39));
  EXPECT_EQ(Value(second, "previd"), std::to_string(ids_[19]));

  std::string back =
      Get("tailid=" + Value(second, "previd"), admin_)->View("ViewIndex");
  EXPECT_EQ(Values(back, "code"), NumberedCodes(0, 19));

  std::string active = Get("view=0", admin_)->View("ViewIndex");
  EXPECT_EQ(Value(active, "total"), "30");
  EXPECT_EQ(Values(active, "status"), Strings(20, "0"));
  std::string complete = Get("view=1&rev=1", admin_)->View("ViewIndex");
  EXPECT_EQ(Value(complete, "total"), "15");
  // rev=1 turns the order round, so the list starts with the last complete project: 42 is the
  // highest multiple of 3 below 45.
  EXPECT_EQ(Values(complete, "code").front(), "C042");
}

TEST_F(ProjectPagesTest, WritesNeedPostAndRedirect) {
  // A GET is answered with status 1 and no exception, and nothing is written even for the
  // administrator.
  EXPECT_EQ(Get("code=N001&name=New", admin_)->Call("AddProject"), 1);
  EXPECT_EQ(Codes("Projects"), Strings{});

  auto add = Post("code=N001&name=New&status=1", admin_);
  EXPECT_EQ(add->Call("AddProject"), 0);
  // Commit stores the run and reset ends it, before the fixture looks at the lists. A reset
  // without Commit drops the changes, which the failed import below relies on. The location is
  // copied out in between because it is read through the request.
  add->Commit();
  std::string location = add->Location();
  add.reset();
  // Status 1 lists the project as complete; the change to status 0 below moves it to the active
  // index.
  ASSERT_EQ(Codes("CompleteIndex"), Strings({"N001"}));
  DWORD pid = logic().GetObjectID(logic().FindProjectByCode(Data("N001"), 0));
  EXPECT_NE(location.find("&pid=" + std::to_string(pid)), std::string::npos)
      << location;

  std::string id = std::to_string(pid);
  auto modify = Post("pid=" + id + "&code=N002&name=Renamed&status=0", admin_);
  EXPECT_EQ(modify->Call("ModifyProject"), 0);
  modify->Commit();
  modify.reset();
  EXPECT_EQ(Codes("ActiveIndex"), Strings({"N002"}));

  EXPECT_EQ(Get("pid=" + id, admin_)->Call("DeleteProject"), 1);
  EXPECT_TRUE(logic().ProjectExists(pid, 0));
  auto remove = Post("pid=" + id, admin_);
  EXPECT_EQ(remove->Call("DeleteProject"), 0);
  remove->Commit();
  remove.reset();
  EXPECT_FALSE(logic().ProjectExists(pid, 0));

  // Errors of the logic pass through.
  auto anonymous = Post("code=N003", 0);
  // A request without a login gets the exception from the logic, not a status like the refused
  // GET.
  EXPECT_EQ(ErrorOf([&] { anonymous->Call("AddProject"); }), 303);
}

TEST_F(ProjectPagesTest, DeleteProjectsKeepsThoseWithReports) {
  ids_ = AddNumbered(4);
  auto request = Post("report=1&year=2024&month=4&day=1", admin_);
  // This names C002 as the one project with reports. It is set on this request's own report
  // application, so it has to come before the call.
  request->apps().report->logic->worked = {ids_[2]};
  EXPECT_EQ(request->Call("DeleteProjects"), 0);
  request->Commit();
  request.reset();
  // C000, C001 and C003 are gone, complete and active ones alike.
  EXPECT_EQ(Codes("Projects"), Strings({"C002"}));
}

TEST_F(ProjectPagesTest, ProjectViewsTagAndPlainForms) {
  CQProjectData data = Data("V001", "A&B");
  // The ampersand and the CRLF let the two forms be compared for HTML escaping and for the
  // treatment of line breaks.
  data.detail = "one & two\r\nthree";
  logic().AddProject(data, 1);
  logic().SetMemo(data.id, "memo <b>");
  std::string pid = "pid=" + std::to_string(data.id);

  std::string tag = Get(pid, admin_)->View("ViewProjectTag");
  EXPECT_EQ(Value(tag, "name"), "A&amp;B");
  // The view is script text, so the line break arrives as a br tag whose opening bracket is
  // written as the escape \x3c; the C++ literal doubles the backslash.
  EXPECT_NE(tag.find("two\\x3cbr />"), std::string::npos) << tag;
  EXPECT_EQ(Value(tag, "memo_value"), "memo &lt;b&gt;");
  EXPECT_EQ(Value(tag, "memo_uid"), std::to_string(admin_));
  EXPECT_NE(Value(tag, "memo_user").find("Admin"), std::string::npos);
  EXPECT_NE(Value(tag, "CName").find("Admin"), std::string::npos);
  EXPECT_NE(Value(tag, "CDT"), "<none>");
  // Never changed after its creation: no modification stamps.
  EXPECT_EQ(Value(tag, "MUID"), "<none>");
  EXPECT_EQ(Value(tag, "MDT"), "<none>");

  // The plain form leaves out the links and line-break tags, never the
  // HTML escaping.
  std::string plain = Get(pid, admin_)->View("ViewProject");
  EXPECT_EQ(Value(plain, "name"), "A&amp;B");
  // In the plain form the CRLF becomes the two characters backslash and n, not a tag, and the
  // ampersand is still escaped.
  EXPECT_EQ(Value(plain, "detail"), "one &amp; two\\nthree");
  EXPECT_EQ(Value(plain, "memo_value"), "<none>");

  // A later start time and another login come before the change, so that its stamps can be told
  // from those of the creation.
  system_.SetStartTime(StartTime(3));
  Login(bob_);
  data.name = "Changed";
  logic().ModifyProject(data, 1);
  Commit();
  std::string changed = Get(pid, admin_)->View("ViewProjectTag");
  EXPECT_EQ(Value(changed, "MUID"), std::to_string(bob_));
  EXPECT_NE(Value(changed, "MName").find("Bob"), std::string::npos);
  EXPECT_NE(Value(changed, "MDT"), Value(changed, "CDT"));

  auto missing = Get("pid=999999", admin_);
  EXPECT_EQ(ErrorOf([&] { missing->View("ViewProject"); }), 403);
}

TEST_F(ProjectPagesTest, SearchPageStoresTheSearchOfTheUser) {
  CQProjectData bridge = Data("B001", "Bridge");
  logic().AddProject(bridge, 1);
  logic().SetMemo(bridge.id, "steel girder");
  Add("R001", "Road", 1);
  Add("T001", "Tunnel");
  Commit();

  // Without text: every project of the chosen status.
  EXPECT_EQ(Values(Get("", 0)->View("ViewSearchResult"), "code"),
            Strings({"B001", "R001", "T001"}));
  // "Road" was added with status 1, so status=0 leaves it out.
  EXPECT_EQ(Values(Get("status=0", 0)->View("ViewSearchResult"), "code"),
            Strings({"B001", "T001"}));
  // Only the memo holds "girder"; full-width "ＲＯＡＤ" finds "Road".
  EXPECT_EQ(Values(Get("text=girder", 0)->View("ViewSearchResult"), "code"),
            Strings({"B001"}));
  // The match ignores both width and letter case: the search text is in full-width capitals, the
  // stored name is "Road".
  EXPECT_EQ(
      Values(Get("text=%82%71%82%6e%82%60%82%63", 0)->View("ViewSearchResult"),
             "code"),
      Strings({"R001"}));

  // The plus decodes to a space, which makes two words. The view returns them as display text,
  // url-encoded for links, and as a list. `suid` names the user for whom the search is stored.
  auto stored = Get("text=u+n&suid=" + std::to_string(admin_), admin_);
  std::string view = stored->View("ViewSearchResult");
  // Without this commit the later requests, which run on their own, would not find the stored
  // search.
  stored->Commit();
  stored.reset();
  EXPECT_EQ(Values(view, "code"), Strings({"T001"})) << view;
  EXPECT_EQ(Value(view, "text"), "u n");
  EXPECT_EQ(Value(view, "urltext"), "u+n");
  EXPECT_NE(view.find("words:[ 'u', 'n' ]"), std::string::npos) << view;
  EXPECT_NE(Value(view, "sno"), "0");
  std::string args = "suid=" + std::to_string(admin_) +
                     "&sno=" + Value(view, "sno") + "&page=0";
  std::string out;
  Get(args, admin_)->Call("IsSearchResult", &out);
  EXPECT_EQ(out, "true");
  // The arguments are the same as for the administrator, so the answer depends on who is logged in
  // and not on `suid` alone.
  Get(args, bob_)->Call("IsSearchResult", &out);
  EXPECT_EQ(out, "false");
}

TEST_F(ProjectPagesTest, SearchPagesForwardAndBack) {
  ids_ = AddNumbered(45);
  std::string suid = "&suid=" + std::to_string(admin_);
  // All codes from C000 to C044 contain "c0" when case is ignored, so only the status narrows the
  // result: 30 projects, 20 on page 0 and 10 on page 1.
  auto first = Get("text=c0&status=0" + suid, admin_);
  std::string page0 = first->View("ViewSearchResult");
  first->Commit();
  first.reset();
  Strings active;
  for (int i = 0; i < 45; ++i) {
    // Multiples of 3 are complete, so the expected list begins C001, C002, C004.
    if (i % 3 != 0) active.push_back(NumberedCodes(i, i).front());
  }
  EXPECT_EQ(Values(page0, "code"),
            Strings(active.begin(), active.begin() + 20));
  // The search view writes "0" when there is no neighbouring page, whereas the index leaves the
  // property out.
  EXPECT_EQ(Value(page0, "previd"), "0");
  std::string sno = "&sno=" + Value(page0, "sno");

  // The next page with the stored serial: the stored criteria apply.
  auto second =
      Get("page=1&headid=" + Value(page0, "nextid") + sno + suid, admin_);
  std::string page1 = second->View("ViewSearchResult");
  second->Commit();
  second.reset();
  EXPECT_EQ(Values(page1, "code"), Strings(active.begin() + 20, active.end()));
  EXPECT_EQ(Value(page1, "nextid"), "0");
  EXPECT_EQ(Value(page1, "text"), "c0");
  EXPECT_EQ(Value(page1, "status"), "0");

  // Back: the stored first page comes again.
  std::string again =
      Get("page=0&tailid=" + Value(page1, "previd") + sno + suid, admin_)
          ->View("ViewSearchResult");
  EXPECT_EQ(Values(again, "code"), Values(page0, "code"));
}

TEST_F(ProjectPagesTest, OptionsExistingIdsAndAccess) {
  ids_ = AddNumbered(6);
  std::string options = Get("rows=2", admin_)->View("ViewOptions");
  EXPECT_EQ(Values(options, "code"), Strings({"C001", "C002"}));
  EXPECT_EQ(Values(options, "text"), Strings({"C001", "C002"}));
  // C003 is complete and therefore skipped, so after two rows the next active project is C004,
  // which is ids_[4].
  EXPECT_EQ(Value(options, "nextid"), std::to_string(ids_[4]));

  std::string exist = Get("pid=" + std::to_string(ids_[3]) +
                              "&pid=77777&pid=" + std::to_string(ids_[1]),
                          admin_)
                          ->View("ViewExistProjectIDs");
  // The unknown id 77777 is dropped, and the others keep the order of the request, not the order
  // of their codes.
  EXPECT_EQ(exist, "[ '" + std::to_string(ids_[3]) + "', '" +
                       std::to_string(ids_[1]) + "' ]");

  EXPECT_EQ(Get("", admin_)->View("ViewAccess"), "{  }");
  auto set = Post("access=1&uids=" + std::to_string(bob_), admin_);
  EXPECT_EQ(set->Call("SetAccess"), 0);
  set->Commit();
  set.reset();
  std::string access = Get("", admin_)->View("ViewAccess");
  EXPECT_EQ(Value(access, "access"), "true");
  EXPECT_NE(access.find("uids:[ '" + std::to_string(bob_) + "' ]"),
            std::string::npos)
      << access;
  std::string out;
  Get("", admin_)->Call("IsAccess", &out);
  // Once access is limited to the listed users, the administrator is refused too, because only Bob
  // is on the list.
  EXPECT_EQ(out, "false");
  Get("", bob_)->Call("IsAccess", &out);
  EXPECT_EQ(out, "true");
}

TEST_F(ProjectPagesTest, CsvDownload) {
  Add("A001", "One");
  Add("B001", "Two", 1);
  auto plain = Get("_dl=projects.csv&status=-1", admin_);
  EXPECT_EQ(plain->Call("OutputProject"), 0);
  std::string response = plain->Response();
  EXPECT_NE(response.find("text/csv"), std::string::npos);
  EXPECT_NE(response.find("projects.csv"), std::string::npos);
  // An empty line ends the response headers, so the first record follows directly: without column
  // names no heading row is written.
  EXPECT_NE(response.find("\r\n\r\n\"A001\",\"One\""), std::string::npos)
      << response;
  EXPECT_NE(response.find("\"B001\",\"Two\""), std::string::npos);

  // `item` gives the number of columns, and name1 and name2 hold their headings.
  auto headed = Get("_dl=p.csv&item=2&name1=Code&name2=Name", admin_);
  EXPECT_EQ(headed->Call("OutputProject"), 0);
  response = headed->Response();
  EXPECT_NE(response.find("\r\n\r\n\"Code\",\"Name\"\r\n\"A001\""),
            std::string::npos)
      << response;
  EXPECT_EQ(response.find("B001"), std::string::npos);  // status 0 default

  auto unnamed = Get("_dl=", admin_);
  EXPECT_EQ(ErrorOf([&] { unnamed->Call("OutputProject"); }), 7);
}

TEST_F(ProjectPagesTest, StepwiseImportContinuesAfterTheLinePassedOn) {
  std::filesystem::create_directories(dir_.Path("file/project"));
  std::string csv = "Code,Name\r\n";
  for (int i = 1; i <= 2500; ++i) {
    csv +=
        "P" + std::to_string(10000 + i) + ",Name " + std::to_string(i) + "\r\n";
  }
  std::ofstream(dir_.Path("file/project/project.csv"), std::ios::binary) << csv;

  std::string args = "line=0&item=1";
  const char* expected_lines[] = {"1001", "2001"};
  for (const char* line : expected_lines) {
    auto step = Get(args, admin_);
    // The redirect of an unfinished step leads back to the current page, so the page has to be set
    // before the call for "_f=import" to appear.
    step->system().SetPage("project", "import");
    EXPECT_EQ(step->Call("ImportProject"), 0);
    step->Commit();
    std::string location = step->Location();
    EXPECT_NE(location.find("_f=import"), std::string::npos) << location;
    EXPECT_NE(location.find(std::string("&line=") + line + "&_nn=1"),
              std::string::npos)
        << location;
    // The next request passes on the line from the redirect. It leaves out `item`, since the
    // heading line is already behind it.
    args = std::string("line=") + line;
  }
  auto last = Get(args, admin_);
  EXPECT_EQ(last->Call("ImportProject"), 0);
  last->Commit();
  // No line in the redirect means that the import is finished; only then may the file be removed,
  // as each step reads from it.
  EXPECT_EQ(last->Location().find("&line="), std::string::npos);
  last.reset();
  EXPECT_FALSE(dir_.Exists("file/project/project.csv"));
  EXPECT_EQ(logic().GetProjectCountOf(-1, 0), 2500);
  EXPECT_EQ(Codes("Projects").front(), "P10001");
  EXPECT_EQ(Codes("Projects").back(), "P12500");
}

TEST_F(ProjectPagesTest, FailedImportStepKeepsTheFileAndListsErrors) {
  std::filesystem::create_directories(dir_.Path("file/project"));
  std::ofstream(dir_.Path("file/project/project.csv"), std::ios::binary)
      << "A001,One\r\n,lost\r\n";
  auto step = Get("line=0", admin_);
  // The step as a whole fails with 1202, while the error of the single line is kept in the logic's
  // list, so the list must be read before the request is destroyed.
  EXPECT_EQ(ErrorOf([&] { step->Call("ImportProject"); }), 1202);
  CQViewObjectItem view;
  CQProjectCGIApp& app = *step->apps().project;
  app.ViewCSVErrors(step->apps().logic().GetErrors(), &view);
  CQString out;
  view.Write(out);
  EXPECT_EQ(Value(out.GetString(), "line"), "2");
  EXPECT_EQ(Value(out.GetString(), "error"), "404");
  step.reset();  // the run ends without a commit
  EXPECT_TRUE(dir_.Exists("file/project/project.csv"));
  // A001 was a valid line but is not stored either: a failed step leaves nothing behind, and the
  // kept file can be imported again.
  EXPECT_EQ(Codes("Projects"), Strings{});

  auto resumed = Get("line=7", admin_);
  CQViewObjectItem again;
  resumed->apps().project->ViewCSVErrors(resumed->apps().logic().GetErrors(),
                                         &again);
  // Fetched only after ViewCSVErrors has run, because the check is about the state in which that
  // call leaves the argument.
  CQValue* line = resumed->system().GetRequestArg("line");
  EXPECT_EQ(line->GetType(), 2);  // a number now, no longer the text
  EXPECT_EQ(line->GetLong(), 7);
}

}  // namespace
// Only forms of the site itself reach the project writes, and the
// deletion by period and the management list are the administrator's.
TEST_F(ProjectPagesTest, WritesRefuseForgedPostsAndVisitorsWithoutTheRight) {
  struct Operation {
    const char* name;
    bool administrator;
  } operations[] = {{"AddProject", false},    {"ModifyProject", false},
                    {"DeleteProject", false}, {"DeleteProjects", true},
                    {"SetMemo", false},       {"SetAccess", true}};
  for (const Operation& op : operations) {
    for (const tovi_test::ForgedPost& forged : tovi_test::ForgedPosts()) {
      SCOPED_TRACE(std::string(op.name) + ": " + forged.what);
      tovi_test::HttpRequest http =
          tovi_test::HttpRequest::Form("POST", "code=P1&name=x");
      // `http` is built anew for each round because the forging changes it. The login is the
      // administrator's, so the refusal cannot come from a missing right.
      forged.forge(http);
      auto request = Start(http, admin_);
      EXPECT_EQ(ErrorOf([&] { request->Call(op.name); }), kErrCrossSite);
    }
    SCOPED_TRACE(op.name);
    auto visitor = Post("code=P1&name=x", bob_);
    // The right is taken away on this request's own system, after the login and before the call.
    visitor->system().admin_right = 0;
    int error = ErrorOf([&] { visitor->Call(op.name); });
    // For the other operations any result except kErrAdminRight passes, including 0 or an error
    // about the arguments, since one and the same form is posted to all of them.
    EXPECT_EQ(error == kErrAdminRight, op.administrator) << error;
  }
}

}  // namespace project_test
