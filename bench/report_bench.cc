// The work-hour totals and the CSV export of the daily reports over
// 250,000 reports, on the report store and on SQLite holding the same rows
// in the tables a user would write for them, in one run. Prints
//   bench <name>: ratio <ours/peer> (<ours> vs <peer> <unit>)
// A ratio below 1 means the report store was faster.
//
// The report store is filled once per run through the report logic's own
// writes (WriteReport, as the report form does), committed every 1,000
// reports, so it has the total index (apps/report/report_total_index.h) a
// new site has, and the totals count through it; SQLite
// (journal_mode=DELETE, synchronous=FULL) gets the same
// reports, work rows and members, with the indexes their queries need.
// Each timed step is one request: a fresh system (or connection) that
// opens the databases, works and commits.
//
//   report_total   the totals of every project and member over all reports,
//                  stored for the user, and the first page of 20 projects
//                  with their members (SQLite: the grouping stored in a
//                  result table, and the page read from it)
//   report_csv     the CSV download of every member line of all reports,
//                  written to the response output (here a file) and
//                  flushed after each line as the download is (SQLite: the
//                  joined rows in report order, formatted alike and
//                  written the same way); both files must be
//                  byte-identical
//
// 50 users write one report a day for 5,000 days; each report has a row
// on one of 100 projects with the author and a colleague, and a row on
// another project with the author alone.
//
// Usage: report_bench [DIRECTORY]  (default: a new directory under /tmp)
//        REPORT_BENCH_REPORTS=<n> changes the number of reports.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/project/project_cgi_app.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "bench/report_seed.h"
#include "bench/sqlite_peer.h"
#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "db/database_manager.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"
#include "platform/os_heap.h"
#include "product/tovi_db_object_creator.h"

namespace {

constexpr int kUsers = 50;
constexpr int kProjects = 100;
constexpr int kBatch = 1000;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

double Median(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Report(const char* name, double ours, double peer, const char* unit,
            double scale) {
  printf("bench %s: ratio %.2f (%.1f vs %.1f %s)\n", name, ours / peer,
         ours * scale, peer * scale, unit);
  fflush(stdout);
}

// Report i: the author i % 50 on day i / 50 from 2010-01-01.
SeedReport MakeSeed(int i) {
  SeedReport seed;
  seed.user = i % kUsers;
  seed.date.Set(2010, 1, 1);
  seed.date.AddDays(i / kUsers);
  const int first = (i * 7) % kProjects;
  const int second = (i * 13 + 5) % kProjects;
  seed.rows.push_back(
      {"work " + std::to_string(i % 97),
       first,
       {{seed.user, 240 + (i % 5) * 15},
        {(seed.user + 1 + i % 7) % kUsers, 180 + (i % 3) * 30}}});
  seed.rows.push_back({"site " + std::to_string(i % 31),
                       second,
                       {{seed.user, 60 + i % 4 * 15}}});
  return seed;
}

// One quoted CSV field after a comma unless first; quotes doubled.
void AppendField(std::string& line, const std::string& text, bool first) {
  if (!first) line += ',';
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// ---------------------------------------------------------------------------
// The report store

// A system of one request with the user, project and report applications.
class BenchSystem : public CQSystem {
 public:
  explicit BenchSystem(const std::string& dir) {
    db_dir_ = (dir + "/db").c_str();
    file_dir_ = (dir + "/file").c_str();
    start_time_ = 1700000000;
    users_ = new CQToviUserCGIApp(this);
    projects_ = new CQProjectCGIApp(this);
    reports_ = new CQReportAppBase(this);
    GetAppList().AddTail(users_);
    GetAppList().AddTail(projects_);
    GetAppList().AddTail(reports_);
  }
  ~BenchSystem() override { CloseAllDatabases(); }
  CQDBManager* CreateDBManager() override {
    return new CQDBManager(new CQToviDBObjectCreator());
  }
  void Commit() {
    FlushAllDatabases();
    CloseAllDatabases();
  }
  CQToviUserLogic& users() { return *users_->GetToviUserLogic(); }
  CQProjectLogic& projects() { return *projects_->GetProjectLogic(); }
  CQReportLogic& reports() { return *reports_->GetReportLogic(); }

 private:
  CQToviUserCGIApp* users_;
  CQProjectCGIApp* projects_;
  CQReportAppBase* reports_;
};

class Ours {
 public:
  explicit Ours(std::string dir) : dir_(std::move(dir)) {}

  void Fill(int count) {
    for (const char* sub :
         {"/db", "/db/user", "/db/project", "/db/report", "/file"}) {
      MakeDirectory((dir_ + sub).c_str());
    }
    BenchSystem system(dir_);
    system.users().CreateDatabase("user", "user", 1, kLogicUnitSize);
    system.projects().CreateDatabase("project", "project", 1, kLogicUnitSize);
    system.reports().CreateDatabase("report", "report", 1, kLogicUnitSize);
    writer_.AddUsers(system.users(), kUsers);
    writer_.AddProjects(system.projects(), kProjects);
    system.Commit();
    for (int i = 0; i < count; ++i) {
      writer_.Write(system.users(), system.reports(), MakeSeed(i));
      if ((i + 1) % kBatch == 0) system.Commit();
    }
    system.Commit();
  }

  void Total() {
    BenchSystem system(dir_);
    system.users().SetLoginUserID(writer_.uid(0));
    CQReportTotalData data;
    system.reports().TotalWorks(data, CQReportLogic::kViewerAll);
    CQReportTotalData page;
    system.reports().ListTotalResults(page, 0);
    system.Commit();
  }

  // The download's way: the lines go to the response output, here a file.
  void Csv(const std::string& path) {
    BenchSystem system(dir_);
    system.users().SetLoginUserID(writer_.uid(0));
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) exit(1);
    system.GetController().SetStreams(nullptr, out);
    CQReportExportArgData cond;
    system.reports().WriteWorksCSV(cond, CQReportLogic::kViewerAll, nullptr);
    system.Commit();
    system.GetController().SetStreams(nullptr, stdout);
    fclose(out);
  }

 private:
  std::string dir_;
  ReportSeedWriter writer_;
};

// ---------------------------------------------------------------------------
// SQLite

const char kSchema[] =
    "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE projects(id INTEGER PRIMARY KEY, code TEXT, name TEXT);"
    "CREATE TABLE reports(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL"
    " REFERENCES users, date INTEGER NOT NULL, content TEXT);"
    "CREATE UNIQUE INDEX reports_by_user ON reports(uid, date);"
    "CREATE INDEX reports_by_date ON reports(date);"
    "CREATE TABLE works(id INTEGER PRIMARY KEY, rid INTEGER NOT NULL"
    " REFERENCES reports, seq INTEGER NOT NULL, subject TEXT, pid INTEGER"
    " REFERENCES projects, project TEXT, content TEXT);"
    "CREATE INDEX works_by_report ON works(rid, seq);"
    "CREATE INDEX works_by_project ON works(pid);"
    "CREATE TABLE members(id INTEGER PRIMARY KEY, wid INTEGER NOT NULL"
    " REFERENCES works, seq INTEGER NOT NULL, uid INTEGER, user TEXT,"
    " form TEXT, type TEXT, benefit TEXT, minutes INTEGER);"
    "CREATE INDEX members_by_work ON members(wid, seq);"
    "CREATE TABLE totals(viewer INTEGER, pid INTEGER, uid INTEGER,"
    " minutes INTEGER, PRIMARY KEY(viewer, pid, uid));";

class Peer {
 public:
  explicit Peer(std::string dir) : path_(dir + "/report.sqlite") {}

  void Fill(int count) {
    sqlite3* db = Open();
    SqliteExec(db, kSchema);
    SqliteExec(db, "BEGIN");
    sqlite3_stmt* user = SqlitePrepare(db, "INSERT INTO users VALUES(?, ?)");
    for (int u = 0; u < kUsers; ++u) {
      sqlite3_bind_int(user, 1, u + 1);
      sqlite3_bind_text(user, 2, SeedUserName(u).c_str(), -1, SQLITE_TRANSIENT);
      Step(user);
    }
    sqlite3_finalize(user);
    sqlite3_stmt* project =
        SqlitePrepare(db, "INSERT INTO projects VALUES(?, ?, ?)");
    for (int p = 0; p < kProjects; ++p) {
      sqlite3_bind_int(project, 1, p + 1);
      sqlite3_bind_text(project, 2, SeedProjectCode(p).c_str(), -1,
                        SQLITE_TRANSIENT);
      sqlite3_bind_text(project, 3, SeedProjectName(p).c_str(), -1,
                        SQLITE_TRANSIENT);
      Step(project);
    }
    sqlite3_finalize(project);
    SqliteExec(db, "COMMIT");
    sqlite3_stmt* report = SqlitePrepare(
        db, "INSERT INTO reports(uid, date, content) VALUES(?, ?, '')");
    sqlite3_stmt* work = SqlitePrepare(
        db,
        "INSERT INTO works(rid, seq, subject, pid, project, content) "
        "VALUES(?, ?, ?, ?, ?, '')");
    sqlite3_stmt* member = SqlitePrepare(
        db,
        "INSERT INTO members(wid, seq, uid, user, form, type, benefit, "
        "minutes) VALUES(?, ?, ?, ?, 'day', '', '', ?)");
    SqliteExec(db, "BEGIN");
    for (int i = 0; i < count; ++i) {
      const SeedReport seed = MakeSeed(i);
      sqlite3_bind_int(report, 1, seed.user + 1);
      sqlite3_bind_int(report, 2, DateNumber(seed.date));
      Step(report);
      const sqlite3_int64 rid = sqlite3_last_insert_rowid(db);
      for (size_t w = 0; w < seed.rows.size(); ++w) {
        const SeedRow& row = seed.rows[w];
        sqlite3_bind_int64(work, 1, rid);
        sqlite3_bind_int(work, 2, static_cast<int>(w));
        sqlite3_bind_text(work, 3, row.subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(work, 4, row.project + 1);
        sqlite3_bind_text(work, 5, SeedProjectName(row.project).c_str(), -1,
                          SQLITE_TRANSIENT);
        Step(work);
        const sqlite3_int64 wid = sqlite3_last_insert_rowid(db);
        for (size_t m = 0; m < row.members.size(); ++m) {
          sqlite3_bind_int64(member, 1, wid);
          sqlite3_bind_int(member, 2, static_cast<int>(m));
          sqlite3_bind_int(member, 3, row.members[m].user + 1);
          sqlite3_bind_text(member, 4,
                            SeedUserName(row.members[m].user).c_str(), -1,
                            SQLITE_TRANSIENT);
          sqlite3_bind_int(member, 5, row.members[m].minutes);
          Step(member);
        }
      }
      if ((i + 1) % kBatch == 0) {
        SqliteExec(db, "COMMIT");
        SqliteExec(db, "BEGIN");
      }
    }
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(report);
    sqlite3_finalize(work);
    sqlite3_finalize(member);
    sqlite3_close(db);
  }

  // The totals of every project and member stored for the viewer, then
  // the first page: 20 projects by total with their members by time.
  void Total() {
    sqlite3* db = Open();
    SqliteExec(db, "BEGIN");
    SqliteExec(db, "DELETE FROM totals WHERE viewer = 1");
    SqliteExec(db,
               "INSERT INTO totals(viewer, pid, uid, minutes)"
               " SELECT 1, w.pid, m.uid, SUM(m.minutes) FROM reports r"
               " JOIN works w ON w.rid = r.id JOIN members m ON m.wid = w.id"
               " WHERE w.pid IS NOT NULL AND m.minutes IS NOT NULL"
               " GROUP BY w.pid, m.uid");
    SqliteExec(db, "COMMIT");
    sqlite3_stmt* page = SqlitePrepare(
        db,
        "SELECT t.pid, p.name, SUM(t.minutes) AS total FROM totals t"
        " JOIN projects p ON p.id = t.pid WHERE t.viewer = 1"
        " GROUP BY t.pid ORDER BY total DESC LIMIT 20");
    sqlite3_stmt* users = SqlitePrepare(
        db,
        "SELECT t.uid, u.name, t.minutes FROM totals t JOIN users u"
        " ON u.id = t.uid WHERE t.viewer = 1 AND t.pid = ?"
        " ORDER BY t.minutes DESC, t.uid");
    while (sqlite3_step(page) == SQLITE_ROW) {
      sqlite3_bind_int(users, 1, sqlite3_column_int(page, 0));
      while (sqlite3_step(users) == SQLITE_ROW) {
      }
      sqlite3_reset(users);
    }
    sqlite3_finalize(page);
    sqlite3_finalize(users);
    sqlite3_close(db);
  }

  // The member lines of every report in date order, as the export writes
  // them: date, subject, user, project code, project, type, form, time,
  // benefit; the file flushed after each line.
  void Csv(const std::string& path) {
    sqlite3* db = Open();
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) exit(1);
    sqlite3_stmt* rows = SqlitePrepare(
        db,
        "SELECT r.date, w.subject, m.user, p.code, w.project, m.type, m.form,"
        " m.minutes, m.benefit FROM reports r"
        " JOIN works w ON w.rid = r.id JOIN members m ON m.wid = w.id"
        " LEFT JOIN projects p ON p.id = w.pid"
        " ORDER BY r.date, r.id, w.seq, m.seq");
    std::string line;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      line.clear();
      AppendField(line, std::to_string(sqlite3_column_int(rows, 0)), true);
      for (int c : {1, 2, 3, 4, 5, 6}) AppendField(line, Text(rows, c), false);
      std::string time;
      if (sqlite3_column_type(rows, 7) != SQLITE_NULL) {
        const int minutes = sqlite3_column_int(rows, 7);
        char text[16];
        snprintf(text, sizeof(text), "%d:%02d", minutes / 60, minutes % 60);
        time = text;
      }
      AppendField(line, time, false);
      AppendField(line, Text(rows, 8), false);
      line += "\r\n";
      fputs(line.c_str(), out);
      fflush(out);
    }
    sqlite3_finalize(rows);
    fclose(out);
    sqlite3_close(db);
  }

 private:
  static int DateNumber(const CQDate& date) {
    return date.year * 10000 + date.month * 100 + date.day;
  }
  static std::string Text(sqlite3_stmt* rows, int column) {
    const unsigned char* text = sqlite3_column_text(rows, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }

  sqlite3* Open() { return SqliteOpenDurable(path_); }
  static void Step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
      fprintf(stderr, "sqlite insert failed\n");
      exit(1);
    }
    sqlite3_reset(statement);
  }

  std::string path_;
};

std::string FileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.append(buffer, got);
  }
  fclose(file);
  return bytes;
}

// Both sides over `count` reports in `dir`; 0 when the CSV files agree.
int Run(const std::string& dir, int count) {
  const std::string ours_dir = dir + "/ours";
  const std::string peer_dir = dir + "/sqlite";
  MakeDirectory(ours_dir.c_str());
  MakeDirectory(peer_dir.c_str());
  Ours ours(ours_dir);
  Peer peer(peer_dir);
  const double ours_fill = Seconds([&] { ours.Fill(count); });
  const double peer_fill = Seconds([&] { peer.Fill(count); });
  fprintf(stderr, "report_bench: %d reports filled in %.1f s (SQLite %.1f s)\n",
          count, ours_fill, peer_fill);

  Report("report_total", Median(3, [&] { ours.Total(); }),
         Median(3, [&] { peer.Total(); }), "ms", 1e3);

  const std::string ours_csv = dir + "/ours.csv";
  const std::string peer_csv = dir + "/sqlite.csv";
  Report("report_csv", Median(3, [&] { ours.Csv(ours_csv); }),
         Median(3, [&] { peer.Csv(peer_csv); }), "ms", 1e3);
  if (FileBytes(ours_csv) == FileBytes(peer_csv)) return 0;
  fprintf(stderr, "report_bench: the two CSV files differ\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The heap as the products set it up (platform/os_heap.h).
  OsReserveHeap(0);
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char pattern[] = "/tmp/tovi_report_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  const char* count_text = getenv("REPORT_BENCH_REPORTS");
  int status = 1;
  try {
    status = Run(dir, count_text != nullptr ? atoi(count_text) : 250000);
  } catch (const CQException& error) {
    fprintf(stderr, "report_bench: error %d %s\n", error.GetCode(),
            error.GetMessage().GetString());
  }
  if (argc <= 1) RemoveDirectoryTree(dir.c_str());
  return status;
}
