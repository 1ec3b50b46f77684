// The machine answer commands of the product on the page "api", the
// detail lists of the CSV import errors on the error page, and the
// console's project import.
#include <gtest/gtest.h>

#include <string>

#include "apps/project/ja_texts.h"
#include "apps/project/project_app_base.h"
#include "apps/project/project_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/system/system_cgi_app.h"
#include "apps/system/system_logic.h"
#include "base/exception.h"
#include "product/tovi_system.h"
#include "tests/error_of.h"
#include "tests/file_bytes.h"
#include "tests/product/product_site.h"

namespace {

using product_test::ProductSiteTest;
using product_test::SiteSetup;

// Five project records of which the second and the fifth have no code.
constexpr char kTwoBadRecords[] =
    "P1,One\r\n,Two\r\nP3,Three\r\nP4,Four\r\n,Five\r\n";

// Gives each test a site with one user, whose id and password go with every request to the page.
class ApiCommandTest : public ProductSiteTest {
 protected:
  void SetUp() override {
    SiteSetup setup(ProgramPath());
    uid_ = std::to_string(setup.AddUser("Sato", "pw"));
  }
  // The answer of the page "api" to a POST of `args` with the user's login.
  std::string Api(const std::string& args) {
    // The arguments are joined on as they are, so callers must pass them already percent-encoded.
    return Post("_f=api", "uid=" + uid_ + "&password=pw&" + args);
  }
  // Opens the site anew for each count, so the number comes from what the requests have stored.
  int ProjectCount() {
    SiteSetup setup(ProgramPath());
    return setup.system().GetProjectApp()->GetProjectLogic()->GetProjectCount(
        0);
  }
  // "(<record>) 404 コード": a record refused for its missing code.
  static std::string MissingCode(int record) {
    // The line break comes first, so several records can be appended straight after the error
    // code.
    return "\n(" + std::to_string(record) + ") 404 " + kProjectCodeLabel;
  }

  std::string uid_;
};

TEST_F(ApiCommandTest, CommandsAnswerSuccessOrTheirError) {
  struct Case {
    const char* args;
    std::string answer;
  };
  // Command names match in either case. An empty, unknown or absent command gives 702, while an
  // import without data is a known command that fails with its own error.
  const Case cases[] = {
      {"command=report", "success"},   {"command=Report", "success"},
      {"command=export", "error 702"}, {"command=", "error 702"},
      {"other=1", "error 702"},        {"command=import", "error 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(Api(c.args), c.answer) << c.args;
}

TEST_F(ApiCommandTest, ImportInCapitalsImportsTheProjects) {
  EXPECT_EQ(Api("command=IMPORT&data=P1,One%0D%0AP2,Two%0D%0A"), "success");
  EXPECT_EQ(ProjectCount(), 2);
}

TEST_F(ApiCommandTest, ImportTakesATextLongerThanTheRequestLimit) {
  std::string data;
  for (int i = 0; i < 300; ++i) {
    // Codes run from C1000 to C1299, so all are distinct. A record takes 20 to 22 characters with
    // its encoded line end, 6490 in all.
    data += "C" + std::to_string(1000 + i) + ",Project" + std::to_string(i) +
            "%0D%0A";
  }
  // Guards the test itself: a shorter text would pass without trying the long case.
  ASSERT_GT(data.size(), 4096u);
  EXPECT_EQ(Api("command=import&data=" + data), "success");
  EXPECT_EQ(ProjectCount(), 300);
}

TEST_F(ApiCommandTest, RefusedRecordsAreListedAndNothingIsStored) {
  std::string data = kTwoBadRecords;
  std::string encoded;
  for (char c : data) {
    // Only the line ends need encoding, as the records hold nothing else but letters, digits and
    // commas.
    encoded += c == '\r' ? "%0D" : c == '\n' ? "%0A" : std::string(1, c);
  }
  EXPECT_EQ(Api("command=import&data=" + encoded),
            "error 1202" + MissingCode(2) + MissingCode(5));
  // Records 1, 3 and 4 are good, yet they are not stored either: one bad record refuses the whole
  // import.
  EXPECT_EQ(ProjectCount(), 0);
}

TEST_F(ApiCommandTest, TheConsoleImportsAProjectFile) {
  std::string path = dir_.path() + "/projects.csv";
  WriteFileBytes(path, "P1,One\r\nP2,Two\r\n");
  EXPECT_EQ(Console({"import", path}), "OK\r\n");
  EXPECT_EQ(ProjectCount(), 2);
}

// The error view of the system after a failed import.
class ErrorDetailTest : public ProductSiteTest {
 protected:
  // Must be given the same system object that ran the failed import, since the view shows the
  // error left by it.
  std::string ViewError(CQToviSystem& system) {
    CQString output;
    EXPECT_EQ(system.DispatchOperation("ViewError", output), 1);
    return output.GetString();
  }
};

// Runs three failing imports on one system and views the error after each, so a later list must
// replace the earlier one and not add to it. `system` refers into `setup`, which has to outlive
// it.
TEST_F(ErrorDetailTest, ImportErrorsListTheRefusedRecords) {
  SiteSetup setup(ProgramPath());
  CQToviSystem& system = setup.system();
  ASSERT_EQ(
      ErrorOf([&] {
        system.GetProjectApp()->GetProjectLogic()->ImportText(kTwoBadRecords);
      }),
      kErrProjectCsv);
  // Lines are counted from 1 and good records are left out of the list. The detail names the
  // missing field.
  EXPECT_EQ(ViewError(system),
            std::string("{ error:'1202', detail:[ { line:'2', error:'404', "
                        "detail:'") +
                kProjectCodeLabel + "' }, { line:'5', error:'404', detail:'" +
                kProjectCodeLabel + "' } ] }");
  ASSERT_EQ(
      ErrorOf([&] {
        system.GetSystemApp()->GetSystemLogic()->ImportText("bad,Day\r\n");
      }),
      kErrAnniversaryCsv);
  // Here the detail is the refused text itself, not a field name.
  EXPECT_EQ(ViewError(system),
            "{ error:'1023', detail:[ { line:'1', error:'1021', detail:'bad' "
            "} ] }");
  ASSERT_EQ(ErrorOf([&] {
              system.GetScheduleApp()->GetScheduleLogic()->ImportText("x\r\n");
            }),
            kErrScheduleCsv);
  EXPECT_EQ(ViewError(system),
            "{ error:'1103', detail:[ { line:'1', error:'404', detail:'' } ] "
            "}");
}

// Sets the error by hand, without an import. A code that is not one of the import errors has no
// record list, so the detail is the message as a plain string.
TEST_F(ErrorDetailTest, OtherCodesShowTheErrorText) {
  SiteSetup setup(ProgramPath());
  g_Error.SetCode(kErrRecordMissing);
  g_Error.SetMessage("line 3");
  EXPECT_EQ(ViewError(setup.system()), "{ error:'403', detail:'line 3' }");
}

}  // namespace
