// The SQLite side of the benchmarks: a database opened as the durable peer
// they compare with (rollback journal, synchronous=FULL), and statements
// that end the run with a message when SQLite refuses them.
#ifndef TOVI_BENCH_SQLITE_PEER_H_
#define TOVI_BENCH_SQLITE_PEER_H_

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void SqliteExec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s: %s\n", sql, error);
    exit(1);
  }
}

inline sqlite3_stmt* SqlitePrepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
    exit(1);
  }
  return statement;
}

inline sqlite3* SqliteOpenDurable(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    fprintf(stderr, "sqlite open failed: %s\n", path.c_str());
    exit(1);
  }
  SqliteExec(db, "PRAGMA journal_mode=DELETE");
  SqliteExec(db, "PRAGMA synchronous=FULL");
  return db;
}

#endif  // TOVI_BENCH_SQLITE_PEER_H_
