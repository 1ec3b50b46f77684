// Runs the same work on the object database and on SQLite in one run and
// prints one line per comparison:
//   bench <name>: ratio <ours/peer> (<ours> vs <peer> <unit>)
// A ratio below 1 means the object database was faster.
//
// SQLite runs at matched durability (journal_mode=DELETE, synchronous=FULL),
// with one connection per simulated process and one transaction per
// request; the object database opens, works and commits through a fresh
// CQDBManager per request, as a CGI run does. Both work on files in the same
// directory of the same disk.
//
//   open_close  open a database, read its root record, close it
//   request     2 databases written, 2 read: 200 records loaded (50 each),
//               20 changed (10 in each written one), one commit
//   insert_100k 100,000 inserts of a 200-byte text, committed every 200
//
// Usage: db_bench [DIRECTORY]  (default: a new directory under /tmp)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/value.h"
#include "bench/sqlite_peer.h"
#include "db/database_manager.h"
#include "db/stored_record.h"
#include "platform/os_heap.h"

namespace {

// Times three workloads on two classes with the same four methods, Ours for the object database
// and Peer for SQLite. main fills w1, w2, r1 and r2 on both sides before any timing starts, then
// passes each pair of timings to Report. For the request workload each side has its own generator
// with the same seed, so the two must draw random numbers in the same order and number to do
// matching work. The bulk inserts go into a separate database that only that step uses.
constexpr DWORD kUnit = 0x40000;
constexpr int kRecords = 1000;
constexpr int kInserts = 100000;
constexpr int kBatch = 200;
// main fills these four databases from its own list of literals, so a name changed here must be
// changed there too.
const char* const kWritten[2] = {"w1", "w2"};
const char* const kRead[2] = {"r1", "r2"};

// The steady clock never jumps when the system time is adjusted, so a timing can't come out
// negative or skewed by that.
double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Median of `runs` timings of `work`, in seconds.
double Median(int runs, const std::function<void()>& work) {
  // `runs` must be at least 1, since the index below needs an element. With 5 runs the sorted
  // times give index 2, the middle one; an even count would give the upper of the two middle ones.
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Takes both times in seconds; `scale` turns them into `unit` for printing and doesn't touch the
// ratio. Times of 0.00002 and 0.00004 with scale 1e6 print as ratio 0.50 (20.0 vs 40.0 us).
void Report(const char* name, double ours, double peer, const char* unit,
            double scale) {
  printf("bench %s: ratio %.2f (%.1f vs %.1f %s)\n", name, ours / peer,
         ours * scale, peer * scale, unit);
  // Shows each result as soon as it is known, even when stdout is a pipe and would otherwise be
  // buffered until the end.
  fflush(stdout);
}

std::string Text(int i) {
  std::string text = "record " + std::to_string(i) + " ";
  // Pads to exactly 200 bytes whatever the number's length: "record 7 " is 9 bytes and gets 191
  // x's.
  text.resize(200, 'x');
  return text;
}

// ---------------------------------------------------------------------------
// Object database

class Ours {
 public:
  explicit Ours(std::string dir) : dir_(std::move(dir)) {}

  void Fill(const char* name, int count) {
    CQDBManager manager(new CQDBObjectCreator);
    manager.OpenRoot(dir_.c_str(), name, kDBWrite, kUnit);
    CQDatabase* database = manager.FindDatabase(dir_.c_str(), name);
    for (int i = 0; i < count; ++i) Insert(database, i);
    manager.CommitAll();
    manager.CloseAll(1);
  }

  void OpenClose(const char* name) {
    CQDBManager manager(new CQDBObjectCreator);
    manager.OpenRoot(dir_.c_str(), name, kDBRead, kUnit);
    manager.CloseAll(1);
  }

  // Uses 201 random numbers: one for the new text, then 50 ids for each of the four databases.
  // Peer::Request draws in the same order; an extra draw on one side would make the two work on
  // different records from there on.
  void Request(std::mt19937& random) {
    CQDBManager manager(new CQDBObjectCreator);
    CQValue changed;
    changed.SetString(Text(static_cast<int>(random() % 1000)).c_str());
    for (int db = 0; db < 4; ++db) {
      const char* name = db < 2 ? kWritten[db] : kRead[db - 2];
      int mode = db < 2 ? kDBWrite : kDBRead;
      for (int i = 0; i < 50; ++i) {
        // Gives ids 2 to 1001, one above the id the SQLite side gets from the same draw. An id can
        // come up twice in a request.
        DWORD id = 2 + static_cast<DWORD>(random() % kRecords);
        CQObject* object =
            manager.GetObject(dir_.c_str(), name, id, mode, kUnit);
        if (db < 2 && i < 10) object->GetIFObject()->SetValue("Body", changed);
      }
    }
    manager.CommitAll();
    manager.CloseAll(1);
  }

  void Inserts(const char* name) {
    CQDBManager manager(new CQDBObjectCreator);
    manager.OpenRoot(dir_.c_str(), name, kDBWrite, kUnit);
    CQDatabase* database = manager.FindDatabase(dir_.c_str(), name);
    for (int i = 0; i < kInserts; ++i) {
      Insert(database, i);
      // Counts from i + 1 so that the first commit comes after 200 records (i = 199), not after
      // the first one.
      if ((i + 1) % kBatch == 0) database->Commit();
    }
    manager.CommitAll();
    manager.CloseAll(1);
  }

 private:
  static void Insert(CQDatabase* database, int i) {
    CQValue number;
    CQValue body;
    number.SetLong(i);
    body.SetString(Text(i).c_str());
    CQIFObject* record = database->NewObject(2)->GetIFObject();
    record->SetValue("N", number);
    record->SetValue("Body", body);
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// SQLite

class Peer {
 public:
  explicit Peer(std::string dir) : dir_(std::move(dir)) {}

  void Fill(const char* name, int count) {
    sqlite3* db = Open(name);
    SqliteExec(db,
               "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, body TEXT)");
    // Without an open transaction SQLite would commit, and sync, after every single row.
    SqliteExec(db, "BEGIN");
    sqlite3_stmt* insert =
        SqlitePrepare(db, "INSERT INTO t(n, body) VALUES(?, ?)");
    for (int i = 0; i < count; ++i) InsertRow(insert, i);
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
  }

  void OpenClose(const char* name) {
    sqlite3* db = Open(name);
    // Stepping this query makes SQLite load the schema and read a row, the counterpart of reading
    // the root record. Row 1 exists because the ids SQLite assigns in Fill start at 1.
    sqlite3_stmt* select = SqlitePrepare(db, "SELECT body FROM t WHERE id = 1");
    sqlite3_step(select);
    sqlite3_finalize(select);
    sqlite3_close(db);
  }

  // One connection for the request: the first written database, the other
  // three attached; one transaction.
  void Request(std::mt19937& random) {
    sqlite3* db = Open(kWritten[0]);
    const char* names[4] = {kWritten[0], kWritten[1], kRead[0], kRead[1]};
    const char* schemas[4] = {"main", "a1", "a2", "a3"};
    for (int i = 1; i < 4; ++i) {
      std::string attach = "ATTACH '" + Path(names[i]) + "' AS " + schemas[i];
      SqliteExec(db, attach.c_str());
      // SQLite keeps the synchronous setting per attached database, so each one needs its own. It
      // can't be changed inside a transaction, which is why BEGIN comes after this loop.
      SqliteExec(
          db,
          ("PRAGMA " + std::string(schemas[i]) + ".synchronous=FULL").c_str());
    }
    std::string text = Text(static_cast<int>(random() % 1000));
    SqliteExec(db, "BEGIN");
    for (int d = 0; d < 4; ++d) {
      std::string table = std::string(schemas[d]) + ".t";
      // A table name can't be a bound parameter, so both statements are prepared anew for each
      // database.
      sqlite3_stmt* select = SqlitePrepare(
          db, ("SELECT n, body FROM " + table + " WHERE id = ?").c_str());
      sqlite3_stmt* update = SqlitePrepare(
          db, ("UPDATE " + table + " SET body = ? WHERE id = ?").c_str());
      for (int i = 0; i < 50; ++i) {
        int id = 1 + static_cast<int>(random() % kRecords);
        sqlite3_bind_int(select, 1, id);
        sqlite3_step(select);
        // A statement must be reset before it can be bound again. One step is enough, as the
        // primary key matches at most one row.
        sqlite3_reset(select);
        if (d < 2 && i < 10) {
          // SQLITE_STATIC makes SQLite use the buffer without copying it, so `text` must stay
          // alive and unchanged until the statement is finalized.
          sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_int(update, 2, id);
          sqlite3_step(update);
          sqlite3_reset(update);
        }
      }
      sqlite3_finalize(select);
      sqlite3_finalize(update);
    }
    // Covers the changes in both written files, so they are committed as one.
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
  }

  void Inserts(const char* name) {
    sqlite3* db = Open(name);
    SqliteExec(db,
               "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, body TEXT)");
    sqlite3_stmt* insert =
        SqlitePrepare(db, "INSERT INTO t(n, body) VALUES(?, ?)");
    SqliteExec(db, "BEGIN");
    for (int i = 0; i < kInserts; ++i) {
      InsertRow(insert, i);
      if ((i + 1) % kBatch == 0) {
        SqliteExec(db, "COMMIT");
        SqliteExec(db, "BEGIN");
      }
    }
    // The last batch ends at i = 99999 and has already opened another transaction, so this closes
    // an empty one.
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }

 private:
  std::string Path(const char* name) { return dir_ + "/" + name + ".sqlite"; }

  sqlite3* Open(const char* name) { return SqliteOpenDurable(Path(name)); }

  static void InsertRow(sqlite3_stmt* insert, int i) {
    std::string text = Text(i);
    sqlite3_bind_int(insert, 1, i);
    // The binding outlives this call, since a reset keeps it, while `text` does not;
    // SQLITE_TRANSIENT has SQLite take its own copy.
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }

  std::string dir_;
};

}  // namespace

int main(int argc, char** argv) {
  // The heap as the products set it up (platform/os_heap.h).
  OsReserveHeap(0);
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/tovi_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  std::string ours_dir = dir + "/ours";
  std::string peer_dir = dir + "/sqlite";
  MakeDirectory(ours_dir.c_str());
  MakeDirectory(peer_dir.c_str());
  Ours ours(ours_dir);
  Peer peer(peer_dir);
  for (const char* name : {"w1", "w2", "r1", "r2"}) {
    ours.Fill(name, kRecords);
    peer.Fill(name, kRecords);
  }

  constexpr int kOpens = 200;
  // Each of the 5 timings covers 200 opens, and dividing by kOpens gives the time of one.
  double ours_open = Median(5,
                            [&] {
                              for (int i = 0; i < kOpens; ++i)
                                ours.OpenClose("r1");
                            }) /
                     kOpens;
  double peer_open = Median(5,
                            [&] {
                              for (int i = 0; i < kOpens; ++i)
                                peer.OpenClose("r1");
                            }) /
                     kOpens;
  Report("open_close", ours_open, peer_open, "us", 1e6);

  constexpr int kRequests = 50;
  // Equal seeds give both sides the same sequence. The generators live outside the timed work, so
  // later requests go on to new records instead of repeating the first ones.
  std::mt19937 ours_random(1);
  std::mt19937 peer_random(1);
  double ours_request = Median(5,
                               [&] {
                                 for (int i = 0; i < kRequests; ++i)
                                   ours.Request(ours_random);
                               }) /
                        kRequests;
  double peer_request = Median(5,
                               [&] {
                                 for (int i = 0; i < kRequests; ++i)
                                   peer.Request(peer_random);
                               }) /
                        kRequests;
  Report("request", ours_request, peer_request, "ms", 1e3);

  // Run once rather than through Median: Peer::Inserts creates its table, which would fail on a
  // second call with the same file.
  double ours_inserts = Seconds([&] { ours.Inserts("bulk"); });
  double peer_inserts = Seconds([&] { peer.Inserts("bulk"); });
  Report("insert_100k", ours_inserts, peer_inserts, "s", 1);

  // Only the temporary directory made above is removed; one given by the caller stays, with the
  // databases in it.
  if (argc <= 1) RemoveDirectoryTree(dir.c_str());
  return 0;
}
