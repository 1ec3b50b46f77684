// The B-tree maps and tables of the object database against SQLite's
// indexed tables, on the same work in one run; one line per comparison:
//   bench <name>: ratio <ours/peer> (<ours> vs <peer> <unit>)
// A ratio below 1 means the object database was faster.
//
// SQLite runs at matched durability (journal_mode=DELETE, synchronous=FULL).
// Both work on files in the same directory of the same disk.
//
//   map_insert_100k    100,000 records (n, f) added to a unique string map
//                      (a new record each), committed every 200; SQLite:
//                      rows (key TEXT PRIMARY KEY, n, f)
//   table_insert_100k  100,000 DWORD -> DWORD entries, committed every 200;
//                      SQLite: rows (k INTEGER PRIMARY KEY, v)
//   map_find_100k      100,000 random finds by key in a freshly opened
//                      database, each loading the record
//   page_1000          1,000 pages of 20 records, each anchored at the next
//                      entry of the one before (after the last page the
//                      first comes again); every record of a page is read
//   page_filter_1000   the same with a filter that rejects 90% of the
//                      records (SQLite: the same test in WHERE)
//
// Usage: btree_bench [DIRECTORY]  (default: a new directory under /tmp)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "base/value.h"
#include "bench/sqlite_peer.h"
#include "db/btree_typed.h"
#include "db/database.h"
#include "db/object_creator.h"
#include "db/search.h"
#include "platform/os_heap.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kBatch = 200;
constexpr int kFinds = 100000;
constexpr int kPages = 1000;
constexpr int kPageSize = 20;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

void Report(const char* name, double ours, double peer, const char* unit,
            double scale) {
  printf("bench %s: ratio %.2f (%.1f vs %.1f %s)\n", name, ours / peer,
         ours * scale, peer * scale, unit);
  fflush(stdout);
}

// Key of entry i: fixed width, so the text order is the numeric order.
std::string KeyText(int i) {
  char text[16];
  snprintf(text, sizeof(text), "key%07d", i);
  return text;
}

// Insertion order: a fixed shuffle, so both sides see random keys.
std::vector<int> Shuffled(int n, unsigned seed) {
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

// Filter flag of entry i: set on every tenth.
int Flag(int i) { return i % 10 == 0; }

class Ours {
 public:
  explicit Ours(const std::string& dir) : dir_(dir) {}

  void InsertMap() {
    Open();
    CQObject* map = db_->NewObject(42);  // unique string map
    Root()->SetObject("Map", map);
    db_->Commit();
    std::vector<int> order = Shuffled(kEntries, 1);
    for (int n = 0; n < kEntries; ++n) {
      int i = order[n];
      CQObject* record = db_->NewObject(2);
      CQValue value;
      value.SetLong(n);
      record->GetIFObject()->SetValue("n", value);
      value.SetLong(Flag(i));
      record->GetIFObject()->SetValue("f", value);
      value.SetString(KeyText(i).c_str());
      Map()->Add(value, record);
      if (n % kBatch == kBatch - 1) db_->Commit();
    }
    Close();
  }

  void InsertTable() {
    Open();
    Root()->SetObject("Table", db_->NewObject(95));  // DWORD table
    db_->Commit();
    CQIFTable* table = Root()->GetObject("Table")->GetIFTable();
    std::vector<int> order = Shuffled(kEntries, 2);
    CQValue key, value;
    for (int n = 0; n < kEntries; ++n) {
      key.SetDWord(static_cast<DWORD>(order[n]));
      value.SetDWord(static_cast<DWORD>(n));
      table->SetAt(key, value);
      if (n % kBatch == kBatch - 1) {
        db_->Commit();
        table = Root()->GetObject("Table")->GetIFTable();
      }
    }
    Close();
  }

  void Find() {
    Open();
    std::mt19937 rng(3);
    CQValue key;
    for (int n = 0; n < kFinds; ++n) {
      key.SetString(KeyText(static_cast<int>(rng() % kEntries)).c_str());
      if (Map()->Find(key) == nullptr) Fail("find");
    }
    Close();
  }

  void Pages(int filtered) {
    Open();
    CQSearch filter;
    CQValue one;
    one.SetLong(1);
    filter.AddPropertyCondition(one, "f", kSearchEqual);
    CQValue anchor;  // null: the first page
    for (int page = 0; page < kPages; ++page) {
      CQObject* view =
          Map()->CreatePage(kPageSize, 0, filtered ? &filter : nullptr, &anchor,
                            nullptr, nullptr);
      if (view->GetIFDBList()->GetCount() == 0) Fail("page");
      // A page is shown with its records, as SQLite reads its rows.
      CQIFIterator* rows = view->GetIFDBList()->CreateIterator();
      for (CQObject* row = rows->GetNext(); row != nullptr;
           row = rows->GetNext()) {
        if (row->GetIFObject()->GetValue("n") == nullptr) Fail("row");
      }
      const CQValue* next = view->GetIFDBSubSet()->GetNextPageKey();
      if (next != nullptr) {
        anchor.Assign(*next);
      } else {
        anchor.SetNull();  // past the last page: start again
      }
    }
    Close();
  }

 private:
  void Open() {
    db_ = std::make_unique<CQDatabase>(dir_.c_str(), "ours", &creator_);
    if (db_->Open(2) != 1) Fail("open");
  }
  void Close() {
    db_->Commit();
    db_.reset();
  }
  CQIFObject* Root() { return db_->GetRootObject()->GetIFObject(); }
  CQIFMap* Map() { return Root()->GetObject("Map")->GetIFMap(); }
  static void Fail(const char* what) {
    fprintf(stderr, "btree_bench: %s failed\n", what);
    exit(1);
  }

  std::string dir_;
  CQDBObjectCreator creator_;
  std::unique_ptr<CQDatabase> db_;
};

class Peer {
 public:
  explicit Peer(const std::string& dir) : path_(dir + "/peer.sqlite") {}

  void InsertMap() {
    sqlite3* db = Open();
    SqliteExec(db,
               "CREATE TABLE m (key TEXT PRIMARY KEY, n INTEGER, f INTEGER)");
    sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO m VALUES (?, ?, ?)");
    std::vector<int> order = Shuffled(kEntries, 1);
    SqliteExec(db, "BEGIN");
    for (int n = 0; n < kEntries; ++n) {
      int i = order[n];
      std::string key = KeyText(i);
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, n);
      sqlite3_bind_int(insert, 3, Flag(i));
      Step(insert);
      if (n % kBatch == kBatch - 1) {
        SqliteExec(db, "COMMIT");
        SqliteExec(db, "BEGIN");
      }
    }
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }

  void InsertTable() {
    sqlite3* db = Open();
    SqliteExec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)");
    sqlite3_stmt* insert =
        SqlitePrepare(db, "INSERT OR REPLACE INTO t VALUES (?, ?)");
    std::vector<int> order = Shuffled(kEntries, 2);
    SqliteExec(db, "BEGIN");
    for (int n = 0; n < kEntries; ++n) {
      sqlite3_bind_int(insert, 1, order[n]);
      sqlite3_bind_int(insert, 2, n);
      Step(insert);
      if (n % kBatch == kBatch - 1) {
        SqliteExec(db, "COMMIT");
        SqliteExec(db, "BEGIN");
      }
    }
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }

  void Find() {
    sqlite3* db = Open();
    sqlite3_stmt* find = SqlitePrepare(db, "SELECT n, f FROM m WHERE key = ?");
    std::mt19937 rng(3);
    SqliteExec(db, "BEGIN");
    for (int n = 0; n < kFinds; ++n) {
      std::string key = KeyText(static_cast<int>(rng() % kEntries));
      sqlite3_bind_text(find, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(find) != SQLITE_ROW) Fail("find");
      sqlite3_reset(find);
    }
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(find);
    sqlite3_close(db);
  }

  // Each page reads 21 rows: 20 shown and the anchor of the next page.
  void Pages(int filtered) {
    sqlite3* db = Open();
    sqlite3_stmt* page = SqlitePrepare(
        db, filtered ? "SELECT key, n FROM m WHERE key >= ? AND f = 1 "
                       "ORDER BY key LIMIT 21"
                     : "SELECT key, n FROM m WHERE key >= ? ORDER BY key "
                       "LIMIT 21");
    std::string anchor;  // empty: the first page
    SqliteExec(db, "BEGIN");
    for (int p = 0; p < kPages; ++p) {
      sqlite3_bind_text(page, 1, anchor.c_str(), -1, SQLITE_TRANSIENT);
      int rows = 0;
      anchor.clear();  // past the last page: start again
      while (sqlite3_step(page) == SQLITE_ROW) {
        if (++rows == kPageSize + 1) {
          anchor = reinterpret_cast<const char*>(sqlite3_column_text(page, 0));
        }
      }
      if (rows == 0) Fail("page");
      sqlite3_reset(page);
    }
    SqliteExec(db, "COMMIT");
    sqlite3_finalize(page);
    sqlite3_close(db);
  }

 private:
  sqlite3* Open() { return SqliteOpenDurable(path_); }
  static void Step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) Fail("insert");
    sqlite3_reset(statement);
  }
  static void Fail(const char* what) {
    fprintf(stderr, "btree_bench: sqlite %s failed\n", what);
    exit(1);
  }

  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  // The heap as the products set it up (platform/os_heap.h).
  OsReserveHeap(0);
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char pattern[] = "/tmp/btree_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  Ours ours(dir);
  Peer peer(dir);
  Report("map_insert_100k", Seconds([&] { ours.InsertMap(); }),
         Seconds([&] { peer.InsertMap(); }), "s", 1);
  Report("table_insert_100k", Seconds([&] { ours.InsertTable(); }),
         Seconds([&] { peer.InsertTable(); }), "s", 1);
  Report("map_find_100k", Seconds([&] { ours.Find(); }),
         Seconds([&] { peer.Find(); }), "ms", 1e3);
  Report("page_1000", Seconds([&] { ours.Pages(0); }),
         Seconds([&] { peer.Pages(0); }), "ms", 1e3);
  Report("page_filter_1000", Seconds([&] { ours.Pages(1); }),
         Seconds([&] { peer.Pages(1); }), "ms", 1e3);
  if (argc <= 1) std::filesystem::remove_all(dir);
  return 0;
}
