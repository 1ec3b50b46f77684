// Fixtures for the memo application tests: a site in a scratch directory
// (user database, settings database "system" and an empty memo database),
// a system with the applications "User", "System" and "Memo", runs that
// end with a commit and start again at a chosen time, and in-process CGI
// requests (tests/framework/request_runner.h) against the memo pages.
#ifndef TOVI_TESTS_APPS_MEMO_MEMO_TEST_SUPPORT_H_
#define TOVI_TESTS_APPS_MEMO_MEMO_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/memo/memo_cgi_app.h"
#include "apps/memo/memo_logic.h"
#include "apps/system/system_logic.h"
#include "apps/user/user_logic.h"
#include "tests/apps/system/system_test_support.h"
#include "tests/error_of.h"
#include "tests/framework/request_runner.h"

namespace memo_test {

using IdList = std::vector<DWORD>;

using system_test::Date;
using system_test::LocalTime;

// 2024-05-01 10:00, when the fixture's runs start unless told otherwise.
inline INT64 DefaultStart() { return LocalTime(2024, 5, 1, 10); }

// The administration site's system with the memo application added.
class MemoSystem : public system_test::SiteSystem {
 public:
  explicit MemoSystem(const std::string& root) : SiteSystem(root) {
    memo_app = new CQMemoCGIApp(this);
    GetAppList().AddTail(memo_app);
  }
  CQMemoLogic& memo() { return *memo_app->GetMemoLogic(); }

  CQMemoCGIApp* memo_app;
};

// What one page operation did: its answer and output, the redirect and
// the request arguments "previd" and "nextid" ("" when not set).
struct PageResult {
  int status = -1;
  std::string output;
  std::string location;
  std::string previd, nextid;
};

// Runs one CGI request (method "GET" or "POST", url-encoded arguments) of
// `login` on the site: the operation is dispatched to the memo
// application and the run is committed as a successful request is.
inline PageResult RunPage(const std::string& root, const std::string& method,
                          const std::string& args, DWORD login,
                          const char* operation) {
  tovi_test::HttpRequest http =
      tovi_test::HttpRequest::Form(method, args, "_d=memo&_f=index");
  http.program = root + "/tovi";
  tovi_test::RequestRunner<MemoSystem> request(http, root);
  MemoSystem& system = request.system();
  system.SetStartTime(DefaultStart());
  if (login != 0) system.users().SetLoginUserID(login);
  request.Target(system.memo_app);
  PageResult result;
  result.status = request.Call(operation, &result.output);
  result.location = request.Location();
  for (auto [name, out] : {std::pair{"previd", &result.previd},
                           std::pair{"nextid", &result.nextid}}) {
    CQValue* value = system.GetRequestArg(name);
    if (value != nullptr) *out = std::to_string(value->GetDWord());
  }
  request.Commit();
  return result;
}

// A site with three users ("Aoki" 1, "Baba" 2, "Chiba" 3, who has no
// mobile address) and empty
// settings and memo databases; the logic is used through runs.
class MemoSiteTest : public ::testing::Test {
 protected:
  MemoSiteTest() {
    for (const char* sub : {"db/user", "db/memo", "file"}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    system_ = std::make_unique<MemoSystem>(dir_.path());
    users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    site().CreateDatabase("", "system", 1, kLogicUnitSize);
    memo().CreateDatabase("memo", "memo", 1, kLogicUnitSize);
    aoki_ = AddUser("Aoki", "aoki@mail.test", "aoki-m@mail.test");
    baba_ = AddUser("Baba", "baba@mail.test", "baba-m@mail.test");
    chiba_ = AddUser("Chiba", "chiba@mail.test", "");
    Run(aoki_);
  }
  ~MemoSiteTest() override { system_->CloseAllDatabases(); }

  CQUserLogic& users() { return system_->users(); }
  CQSystemLogic& site() { return system_->site(); }
  CQMemoLogic& memo() { return system_->memo(); }

  // One page request of `login` between two runs of the fixture: the run
  // so far is committed first, and a new one for `login` starts after it.
  PageResult Page(const std::string& method, const std::string& args,
                  DWORD login, const char* operation) {
    system_->EndRun();
    PageResult result = RunPage(dir_.path(), method, args, login, operation);
    Run(login);
    return result;
  }
  PageResult Post(const std::string& args, DWORD login, const char* operation) {
    return Page("POST", args, login, operation);
  }

  DWORD AddUser(const char* last, const char* email, const char* mobile) {
    CQUserData data;
    data.last_name = last;
    data.email = email;
    data.mobile_address = mobile;
    return users().AddUser(data);
  }

  // Commits the run so far and starts a new one for `login` (0: nobody)
  // at `start` (0: the fixture's default time).
  void Run(DWORD login, INT64 start = 0) {
    system_->EndRun();
    system_ = std::make_unique<MemoSystem>(dir_.path());
    system_->SetStartTime(start != 0 ? start : DefaultStart());
    if (login != 0) users().SetLoginUserID(login);
  }

  // A memo for `uid` from the logged-in user; its id.
  DWORD Write(DWORD uid, const char* name = "Tanaka", const char* text = "",
              int etc = 0, int callback = 0, const char* tel = "") {
    CQMemoData data;
    data.uid = uid;
    data.name = name;
    data.memo = text;
    data.etc = etc;
    data.callback = callback;
    data.tel = tel;
    CQException error;
    DWORD id = memo().AddMemo(data, error);
    EXPECT_EQ(error.GetCode(), 0) << error.GetMessage().GetString();
    return id;
  }

  // The ids of the logged-in user's lists.
  std::vector<DWORD> ToDoIds() {
    CQPtrList<CQMemoData> list;
    list.SetAutoDelete(1);
    memo().ListToDoMemos(list);
    return Ids(list);
  }
  std::vector<DWORD> DoneIds(int count = 20, DWORD anchor = 0,
                             int backward = 0) {
    return PageIds(0, count, anchor, backward);
  }
  std::vector<DWORD> SentIds(int count = 20, DWORD anchor = 0,
                             int backward = 0) {
    return PageIds(1, count, anchor, backward);
  }
  std::vector<DWORD> PageIds(int sent, int count, DWORD anchor, int backward,
                             DWORD* prev = nullptr, DWORD* next = nullptr) {
    CQPtrList<CQMemoData> list;
    list.SetAutoDelete(1);
    DWORD prev_id = 0, next_id = 0;
    if (sent) {
      memo().ListSentMemos(count, anchor, backward, list, prev_id, next_id);
    } else {
      memo().ListDoneMemos(count, anchor, backward, list, prev_id, next_id);
    }
    if (prev != nullptr) *prev = prev_id;
    if (next != nullptr) *next = next_id;
    return Ids(list);
  }
  static std::vector<DWORD> Ids(CQPtrList<CQMemoData>& list) {
    std::vector<DWORD> ids;
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      ids.push_back(list.GetNext(pos)->id);
    }
    return ids;
  }

  tovi_test::ScratchDir dir_;
  std::unique_ptr<MemoSystem> system_;
  DWORD aoki_ = 0, baba_ = 0, chiba_ = 0;
};

}  // namespace memo_test

#endif  // TOVI_TESTS_APPS_MEMO_MEMO_TEST_SUPPORT_H_
