// The site of the report page benchmark (bench/report_page_bench.sh): a
// fresh site of the program at PROGRAM (its env.ini names the directories),
// made as its first run makes it, holding a firm's daily reports: 200 users
// each writing one report on each of the DAYS working days (Monday to
// Friday) that end today, with three work rows on the firm's 100 projects
// and two recipients. The users form ten teams of 20; each team reports to
// the manager, the first user of the next team, and to a colleague of the
// team (the member after the author among the 19 non-first members; the
// first member's colleague is the second). So user 1 manages the 20 users
// of the last team (stored as its superior) and gets their reports, and no
// one else's, to read; its report view is set to all users. Nobody has
// read anything. The reports are committed every 1,000, as a
// long import does. Prints the manager's id and login cookie:
//   report_page_seed PROGRAM DAYS
//   uid=<id> cookie=<name>=<value>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/project/project_app_base.h"
#include "apps/report/report_app_base.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "bench/report_seed.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "framework/cgi_arg.h"
#include "framework/cgi_controller.h"
#include "product/tovi_system.h"

namespace {

constexpr char kPassword[] = "bench";
constexpr int kUsers = 200;
constexpr int kTeam = 20;
constexpr int kProjects = 100;
constexpr int kBatch = 1000;

CQToviSystem g_System;

// The first of `days` working days that end today (or the last weekday).
CQDate FirstWorkingDay(int days) {
  CQDate date;
  date.SetToday();
  for (int left = days;; date.PrevDay()) {
    int wday = date.GetDayOfWeek();
    if (wday != 0 && wday != 6 && --left == 0) return date;
  }
}

// The report of user `u` on its `n`th working day.
SeedReport MakeReport(int u, int n, const CQDate& date) {
  const int team = u / kTeam;
  const int member = u % kTeam;
  const int manager = (team + 1) % (kUsers / kTeam) * kTeam;
  const int colleague = team * kTeam + (member % (kTeam - 1)) + 1;
  const int i = n * kUsers + u;
  SeedReport seed;
  seed.user = u;
  seed.date = date;
  seed.content = "Day " + std::to_string(n + 1) +
                 ": visits, drawings and the weekly plans of the team";
  seed.rows.push_back({"design " + std::to_string(i % 97),
                       (i * 7) % kProjects,
                       {{u, 240 + (i % 5) * 15}, {colleague, 120}}});
  seed.rows.push_back(
      {"site " + std::to_string(i % 31), (i * 13 + 5) % kProjects, {{u, 90}}});
  seed.rows.push_back(
      {"meeting", (i * 3 + 11) % kProjects, {{u, 60 + (i % 4) * 15}}});
  seed.recipients = {manager, colleague};
  return seed;
}

void Commit() {
  g_System.FlushAllDatabases();
  g_System.CloseAllDatabases();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: report_page_seed PROGRAM DAYS\n");
    return 2;
  }
  const int days = std::atoi(argv[2]);
  try {
    g_System.SetExecutablePath(argv[1]);
    g_System.SetDefaultDirectories();
    g_System.RegisterApplications();
    g_System.PrepareSite();
    CQToviUserAppBase& app = *g_System.GetToviUserApp();
    CQUserLogic& users = *app.GetUserLogic();
    CQReportLogic& reports = *g_System.GetReportApp()->GetReportLogic();
    ReportSeedWriter writer;
    writer.AddUsers(users, kUsers);
    writer.AddProjects(*g_System.GetProjectApp()->GetProjectLogic(), kProjects);
    const DWORD manager = writer.uid(0);
    app.StoreFormPassword(manager, kPassword, kPassword);
    CQDWordArray staff;
    for (int u = kUsers - kTeam; u < kUsers; ++u) staff.Add(writer.uid(u));
    users.SetSuperior(manager, 0, staff);
    app.GetToviUserLogic()->SetReportView(manager, 0, CQDWordArray(), 0);
    Commit();
    CQDate date = FirstWorkingDay(days);
    int written = 0;
    for (int n = 0; n < days; date.NextDay()) {
      int wday = date.GetDayOfWeek();
      if (wday == 0 || wday == 6) continue;
      for (int u = 0; u < kUsers; ++u) {
        writer.Write(users, reports, MakeReport(u, n, date));
        if (++written % kBatch == 0) Commit();
      }
      ++n;
    }
    users.SetLoginUserID(0);
    Commit();
    app.LoginUser(manager, kPassword, 0);
    CQCookie* cookie =
        g_System.GetController().GetOutgoingCookies().Find("LOGINP");
    Commit();
    if (cookie == nullptr) {
      std::fprintf(stderr, "report_page_seed: no login cookie\n");
      return 1;
    }
    std::printf("uid=%u cookie=%s=%s\n", manager, cookie->GetName(),
                cookie->GetValue());
  } catch (...) {
    std::fprintf(stderr, "report_page_seed: error %d %s\n", g_Error.GetCode(),
                 g_Error.GetMessage().GetString());
    return 1;
  }
  return 0;
}
