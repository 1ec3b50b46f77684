// RunInChild: runs a piece of test code in a child process, a fork of the
// test, and answers how the child ended. The child has its own file locks,
// resource limits and loaded objects, as another request would; it ends
// with _exit, so nothing of the test process runs down twice.
#ifndef TOVI_TESTS_CHILD_PROCESS_H_
#define TOVI_TESTS_CHILD_PROCESS_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// The exit code that `body` answers in the child; 100 + the signal when a
// signal ended it; -1 when no child could be made or waited for.
inline int RunInChild(const std::function<int()>& body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

#endif  // TOVI_TESTS_CHILD_PROCESS_H_
