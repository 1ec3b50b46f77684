// The rights on a report through its pages: every access setting and
// change setting against every kind of viewer, for reading, changing,
// commenting and deleting.
#include <gtest/gtest.h>

#include <string>

#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

// The viewers of Aoki's report to Baba.
enum Viewer {
  kAuthor,
  kRecipient,
  kSuperior,
  kGrandSuperior,
  kGroupMember,
  kUnrelated,
  kAdministrator,  // the administrator's token, no user signed in
  kNobody,
  kViewers
};

class ReportRightsPageTest : public ReportPageTest {
 protected:
  ReportRightsPageTest() {
    grand_ = AddUser("Goto");
    CQDWordArray staff;
    staff.Add(chiba_);
    users().SetSuperior(grand_, 0, staff);
    Run(aoki_);
    PageResult page =
        Post("year=2024&month=5&day=12&uid=" + Id(baba_), aoki_, "WriteReport");
    rid_ = Id(static_cast<DWORD>(
        std::stoul(page.location.substr(page.location.find("&rid=") + 5))));
  }
  DWORD Login(Viewer viewer) {
    const DWORD logins[kViewers] = {aoki_, baba_, chiba_, grand_,
                                    doi_,  eto_,  0,      0};
    return logins[viewer];
  }
  // The error of the operation by the viewer (0: it was allowed).
  int Try(Viewer viewer, const char* operation, const std::string& args) {
    return ErrorOf([&] {
      Page(tovi_test::HttpRequest::Form("POST", "rid=" + rid_ + args,
                                        "_d=report"),
           Login(viewer), operation, viewer == kAdministrator);
    });
  }

  DWORD grand_ = 0;
  std::string rid_;
};

TEST_F(ReportRightsPageTest, AccessAndChangeSettingsAgainstEveryViewer) {
  // Who reads under each access setting, in the order of the viewers.
  const struct {
    int access;
    const char* superior;
    const char* group;
    const char* reads;
  } accesses[] = {
      {0, "0", "0", "111111--"}, {1, "0", "0", "11------"},
      {1, "1", "0", "1111----"}, {1, "0", "1", "11--1---"},
      {1, "1", "1", "11111---"},
  };
  for (const auto& a : accesses) {
    for (int modify : {0, 1}) {
      Post("access=" + std::to_string(a.access) + "&superior=" + a.superior +
               "&group=" + a.group + "&modify=" + std::to_string(modify),
           0, "SetAccess", true);
      for (int v = 0; v < kViewers; ++v) {
        Viewer viewer = static_cast<Viewer>(v);
        SCOPED_TRACE("access " + std::to_string(a.access) + a.superior +
                     a.group + ", modify " + std::to_string(modify) +
                     ", viewer " + std::to_string(v));
        bool signed_in = Login(viewer) != 0;
        bool reads = a.reads[v] == '1';
        EXPECT_EQ(Try(viewer, "ViewReport", ""), reads       ? 0
                                                 : signed_in ? 1302
                                                             : 303);
        bool changes =
            viewer == kAuthor ||
            (modify == 0 && (viewer == kSuperior || viewer == kGrandSuperior));
        EXPECT_EQ(
            Try(viewer, "ModifyReport", "&year=2024&month=5&day=12&content=x"),
            changes     ? 0
            : signed_in ? 1303
                        : 303);
        // A comment needs the report readable first, then a recipient.
        int comment = !signed_in             ? 303
                      : !reads               ? 1302
                      : viewer == kRecipient ? 0
                                             : 1305;
        EXPECT_EQ(Try(viewer, "SetComment",
                      "&comment" + rid_ + "=c" + std::to_string(v) +
                          std::to_string(a.access) + a.superior + a.group +
                          std::to_string(modify)),
                  comment);
      }
    }
  }
  // Deleting does not depend on the settings: the author or the
  // administrator.
  for (Viewer viewer : {kRecipient, kSuperior, kGrandSuperior, kGroupMember,
                        kUnrelated, kNobody}) {
    EXPECT_EQ(Try(viewer, "DeleteReport", ""), 1304) << viewer;
  }
  EXPECT_EQ(Try(kAdministrator, "DeleteReport", ""), 0);
  PageResult page =
      Post("year=2024&month=5&day=12&uid=" + Id(baba_), aoki_, "WriteReport");
  rid_ = Id(static_cast<DWORD>(
      std::stoul(page.location.substr(page.location.find("&rid=") + 5))));
  EXPECT_EQ(Try(kAuthor, "DeleteReport", ""), 0);
}

}  // namespace
}  // namespace report_page_test
