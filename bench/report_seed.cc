/*
 * Fills a report store through the application logics and maps the seed's 0-based indexes to the
 * ids those logics return. AddUsers and AddProjects append the ids to two vectors, and Write looks
 * them up there without a range check, so the users and projects a report refers to must be added
 * first. The names are computed from the index alone, so Write can repeat them without reading a
 * record back.
 */
#include "bench/report_seed.h"

#include "apps/project/project_data.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_data.h"
#include "apps/report/report_logic.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"

std::string SeedUserName(int user) {
  return "User " + std::to_string(user + 1);
}
std::string SeedProjectCode(int project) {
  return "P-" + std::to_string(1000 + project);
}
std::string SeedProjectName(int project) {
  return "Project " + std::to_string(project + 1);
}

void ReportSeedWriter::AddUsers(CQUserLogic& users, int count) {
  // Numbering restarts at 0 on each call while uids_ keeps growing, so SeedUserName(i) belongs to
  // uids_[i] only after a single call.
  for (int u = 0; u < count; ++u) {
    CQUserData data;
    data.last_name = SeedUserName(u).c_str();
    data.email = ("user" + std::to_string(u + 1) + "@bench.test").c_str();
    uids_.push_back(users.AddUser(data));
  }
}

void ReportSeedWriter::AddProjects(CQProjectLogic& projects, int count) {
  for (int p = 0; p < count; ++p) {
    CQProjectData data;
    data.code = SeedProjectCode(p).c_str();
    data.name = SeedProjectName(p).c_str();
    pids_.push_back(projects.AddProject(data, 0));
  }
}

void ReportSeedWriter::Write(CQUserLogic& users, CQReportLogic& reports,
                             const SeedReport& seed) {
  CQReportData data;
  data.Date = seed.date;
  data.Content = seed.content.c_str();
  for (const SeedRow& row : seed.rows) {
    auto* work = new CQReportWorkData();
    work->Subject = row.subject.c_str();
    work->PID = pids_[row.project];
    work->Project = SeedProjectName(row.project).c_str();
    for (const SeedMember& member : row.members) {
      auto* line = new CQReportWorkMemberData();
      line->UID = uids_[member.user];
      line->User = SeedUserName(member.user).c_str();
      line->Form = "day";
      // 95 minutes become hour 1, minute 35.
      line->Time.hour = member.minutes / 60;
      line->Time.minute = member.minutes % 60;
      line->Time.second = 0;
      work->Members.AddTail(line);
    }
    data.Works.AddTail(work);
  }
  for (int user : seed.recipients) {
    auto* recipient = new CQReportRecipientData();
    recipient->UID = uids_[user];
    data.Recipients.AddTail(recipient);
  }
  // The author is not part of data, so the login must be set before WriteReport; it stays set
  // afterwards.
  users.SetLoginUserID(uids_[seed.user]);
  reports.WriteReport(data, CQDWordArray());
}
