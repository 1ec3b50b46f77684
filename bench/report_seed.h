// Seeding the report store for the benchmarks: users, projects and reports
// written through the logics' own writes (AddUser, AddProject and
// WriteReport as the report form does), so the store holds every index a
// real one does. The seed names users and projects by 0-based index; the
// writer keeps their ids in the order they were added.
#ifndef TOVI_BENCH_REPORT_SEED_H_
#define TOVI_BENCH_REPORT_SEED_H_

#include <string>
#include <vector>

#include "base/date.h"
#include "base/types.h"

class CQProjectLogic;
class CQReportLogic;
class CQUserLogic;

struct SeedMember {
  int user;  // index of a seeded user
  int minutes;
};

struct SeedRow {
  std::string subject;
  int project;  // index of a seeded project
  std::vector<SeedMember> members;
};

// One report: its author, date, text, work rows and recipients (user
// indexes).
struct SeedReport {
  int user;
  CQDate date;
  std::string content;
  std::vector<SeedRow> rows;
  std::vector<int> recipients;
};

// "User <n>", "P-<1000 + n>", "Project <n>" (n counted from 1 for names).
std::string SeedUserName(int user);
std::string SeedProjectCode(int project);
std::string SeedProjectName(int project);

class ReportSeedWriter {
 public:
  // Adds `count` users named by SeedUserName (mail user<n>@bench.test).
  void AddUsers(CQUserLogic& users, int count);
  // Adds `count` projects with SeedProjectCode and SeedProjectName.
  void AddProjects(CQProjectLogic& projects, int count);
  // Writes the report as its author (logged in on `users` for the write).
  void Write(CQUserLogic& users, CQReportLogic& reports,
             const SeedReport& seed);

  DWORD uid(int user) const { return uids_[user]; }
  DWORD pid(int project) const { return pids_[project]; }

 private:
  std::vector<DWORD> uids_;
  std::vector<DWORD> pids_;
};

#endif  // TOVI_BENCH_REPORT_SEED_H_
