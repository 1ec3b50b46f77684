// HeldDatabase: another process that holds a database open for writing, as
// a running request holds it (its file locks taken), until the test lets it
// go.
#ifndef TOVI_TESTS_HELD_DATABASE_H_
#define TOVI_TESTS_HELD_DATABASE_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/exception.h"
#include "db/database.h"
#include "db/object_creator.h"

class HeldDatabase {
 public:
  // Forks the holder and waits until it has opened database `name` in
  // `directory` for writing (see held()).
  HeldDatabase(const std::string& directory, const char* name) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) Hold(directory, name);
    char opened = 0;
    held_ = pid_ > 0 && read(ready_[0], &opened, 1) == 1 && opened == 1;
  }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;
  // Lets the database go now and waits for the holder to end.
  ~HeldDatabase() {
    ReleaseAfter(0);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  // Whether the holder has the database open.
  bool held() const { return held_; }
  // The holder closes the database `ms` milliseconds from now (only the
  // first call counts); answers at once.
  void ReleaseAfter(int ms) {
    if (released_ || pid_ <= 0) return;
    released_ = true;
    (void)!write(go_[1], &ms, sizeof(ms));
  }

 private:
  [[noreturn]] void Hold(const std::string& directory, const char* name) {
    CQDBObjectCreator creator;
    CQDatabase database(directory.c_str(), name, &creator);
    char opened = 0;
    try {
      opened = database.Open(kDBWrite) == 1;
    } catch (CQException&) {
    }
    (void)!write(ready_[1], &opened, 1);
    int ms = 0;
    if (read(go_[0], &ms, sizeof(ms)) == sizeof(ms) && ms > 0) {
      usleep(static_cast<useconds_t>(ms) * 1000);
    }
    database.Close();
    _exit(0);
  }

  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
  bool released_ = false;
};

#endif  // TOVI_TESTS_HELD_DATABASE_H_
