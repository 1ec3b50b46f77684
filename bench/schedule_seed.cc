// The site of the schedule benchmark (bench/schedule_bench.sh): a fresh site
// of the program at PROGRAM (its env.ini names the directories), made as its
// first run makes it, with USERS users in one group, each with a year of
// entries: one timed entry on every weekday and one all-day entry every
// Monday, from half a year before today. Prints the group's id and the login
// cookie of its first user:
//   schedule_seed PROGRAM USERS
//   gid=<id> cookie=<name>=<value>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "common/schedule_data.h"
#include "common/tovi_user_cgi_app.h"
#include "framework/cgi_arg.h"
#include "framework/cgi_controller.h"
#include "product/tovi_system.h"

namespace {

constexpr char kPassword[] = "bench";

CQToviSystem g_System;

DWORD AddUser(CQUserLogic& users, CQToviUserAppBase& app, int number) {
  CQUserData data;
  std::string name = "user" + std::to_string(number);
  data.last_name = name.c_str();
  data.email = (name + "@bench.test").c_str();
  DWORD uid = users.AddUser(data);
  app.StoreFormPassword(uid, kPassword, kPassword);
  return uid;
}

void AddEntry(CQScheduleLogic& schedule, DWORD uid, const CQDate& date,
              int hour) {
  CQScheduleData data;
  data.date.Assign(date);
  data.hour = hour;
  data.minute = hour >= 0 ? 0 : -1;
  data.end_hour = hour >= 0 ? hour + 1 : -1;
  data.end_minute = hour >= 0 ? 30 : -1;
  data.subject = hour >= 0 ? "Site meeting" : "Out of office";
  data.memo = "Plans and the week's work";
  data.member_ids.Add(uid);
  schedule.AddSchedule(data, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: schedule_seed PROGRAM USERS\n");
    return 2;
  }
  int count = std::atoi(argv[2]);
  try {
    g_System.SetExecutablePath(argv[1]);
    g_System.SetDefaultDirectories();
    g_System.RegisterApplications();
    g_System.PrepareSite();
    CQToviUserAppBase& app = *g_System.GetToviUserApp();
    CQUserLogic& users = *app.GetUserLogic();
    CQScheduleLogic& schedule = *g_System.GetScheduleApp()->GetScheduleLogic();
    CQGroupData group;
    group.name = "Bench";
    DWORD gid = users.AddGroup(group);
    DWORD first = 0;
    for (int i = 0; i < count; ++i) {
      DWORD uid = AddUser(users, app, i + 1);
      if (first == 0) first = uid;
      users.AddGroupMember(gid, uid);
      CQDate date;
      date.SetToday();
      date.AddDays(-182);
      for (int day = 0; day < 365; ++day, date.NextDay()) {
        int wday = date.GetDayOfWeek();
        if (wday == 1) AddEntry(schedule, uid, date, -1);
        if (wday != 0 && wday != 6) AddEntry(schedule, uid, date, 9 + i % 8);
      }
      // Every user a run of its own, as a long import commits.
      g_System.FlushAllDatabases();
      g_System.CloseAllDatabases();
    }
    app.LoginUser(first, kPassword, 0);
    CQCookie* cookie =
        g_System.GetController().GetOutgoingCookies().Find("LOGINP");
    g_System.FlushAllDatabases();
    g_System.CloseAllDatabases();
    if (cookie == nullptr) {
      std::fprintf(stderr, "schedule_seed: no login cookie\n");
      return 1;
    }
    std::printf("gid=%u cookie=%s=%s\n", gid, cookie->GetName(),
                cookie->GetValue());
  } catch (...) {
    std::fprintf(stderr, "schedule_seed: error %d %s\n", g_Error.GetCode(),
                 g_Error.GetMessage().GetString());
    return 1;
  }
  return 0;
}
