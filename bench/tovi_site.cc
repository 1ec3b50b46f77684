// The site of the page benchmark (bench/tovi_bench.sh): the program's first
// run on a fresh site, then `users` users in groups of 50, each user in
// one group. Only the first user gets a password (hashing one per user
// would only slow the set-up down); its id is printed. With YEARS, the
// first user has also received the phone memos of that many years (three
// a working day from the second user), all but the last five done.
//
// Usage: tovi_site PROGRAM USERS PASSWORD [YEARS]
//   PROGRAM is the path of the site's tovi (its env.ini lies beside it).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "apps/memo/memo_app_base.h"
#include "apps/memo/memo_data.h"
#include "apps/memo/memo_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "common/tovi_user_cgi_app.h"
#include "product/tovi_system.h"

namespace {

constexpr int kGroupSize = 50;
constexpr int kMemosPerYear = 250 * 3;
constexpr int kOpenMemos = 5;

// The users and groups; the user ids in order.
std::vector<DWORD> AddUsers(CQToviSystem& system, int users,
                            const char* password) {
  CQToviUserAppBase* app = system.GetToviUserApp();
  CQUserLogic* logic = app->GetUserLogic();
  std::vector<DWORD> uids;
  DWORD gid = 0;
  for (int i = 0; i < users; ++i) {
    if (i % kGroupSize == 0) {
      CQGroupData group;
      group.name.Format("Group %d", i / kGroupSize + 1);
      gid = logic->AddGroup(group);
    }
    CQUserData data;
    data.last_name.Format("User%04d", i + 1);
    data.first_name = "Bench";
    data.email.Format("user%04d@example.jp", i + 1);
    data.tel.Format("03-0000-%04d", i + 1);
    DWORD uid = logic->AddUser(data);
    logic->AddGroupMember(gid, uid);
    if (i == 0) app->StoreFormPassword(uid, password, password);
    uids.push_back(uid);
  }
  return uids;
}

// The memos of `years` years from `from` to `to`.
void AddMemos(CQToviSystem& system, DWORD from, DWORD to, int years) {
  CQMemoLogic* logic = system.GetMemoApp()->GetMemoLogic();
  int count = years * kMemosPerYear;
  std::vector<DWORD> ids;
  system.SetLoginUserID(from);
  for (int i = 0; i < count; ++i) {
    CQMemoData data;
    data.uid = to;
    data.name.Format("Caller %d", i % 97 + 1);
    data.tel.Format("06-1234-%04d", i % 10000);
    data.callback = i % 3 == 0;
    data.memo = "Please call back about the estimate for the next project.";
    CQException error;
    ids.push_back(logic->AddMemo(data, error));
  }
  system.SetLoginUserID(to);
  for (int i = 0; i + kOpenMemos < count; ++i) logic->SetDone(ids[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tovi_site PROGRAM USERS PASSWORD [YEARS]\n");
    return 2;
  }
  CQToviSystem system;
  try {
    system.SetExecutablePath(argv[1]);
    system.SetDefaultDirectories();
    system.RegisterApplications();
    system.PrepareSite();
    std::vector<DWORD> uids = AddUsers(system, std::atoi(argv[2]), argv[3]);
    int years = argc == 5 ? std::atoi(argv[4]) : 0;
    if (years > 0 && uids.size() >= 2) AddMemos(system, uids[1], uids[0], years);
    system.FlushAllDatabases();
    system.CloseAllDatabases();
    std::printf("%u\n", uids.empty() ? 0 : uids[0]);
  } catch (const CQException& error) {
    std::fprintf(stderr, "tovi_site: error %d %s\n", error.GetCode(),
                 error.GetMessage().GetString());
    return 1;
  }
  return 0;
}
