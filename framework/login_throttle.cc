/*
 * Keeps a failure count and a window start per key in a small text file, which processes share
 * through its lock. Checking and counting go through one routine that opens, parses, expires and,
 * when counting, rewrites the file. Clearing deletes the file, so the next failure begins a new
 * window.
 */
#include "framework/login_throttle.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/file_system.h"
#include "platform/os_file.h"

namespace {

constexpr DWORD kFirstPauseMs = 2000;
constexpr DWORD kLongestPauseMs = 30000;
// Tries to take a count file that another process holds (10 ms apart).
constexpr int kLockTries = 200;

}  // namespace

CQLoginThrottle::CQLoginThrottle(const char* directory)
    : directory_(directory) {}

void CQLoginThrottle::KeyPath(const char* key, CQString& out) {
  CQString name;
  for (const char* p = key; p != nullptr && *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    name.AppendChar(isalnum(c) || c == '.' || c == '-' ? *p : '_');
  }
  // An empty key still gets a file name, and ".." becomes "_..", which stays inside the directory.
  if (name.IsEmpty() || name.GetString()[0] == '.') name.Insert(0, '_');
  out.Format("%s/%s", directory_.GetString(), name.GetString());
}

int CQLoginThrottle::Update(const char* key, INT64 now, int add) {
  CQString path;
  KeyPath(key, path);
  if (add) MakeDirectories(path.GetString(), 1);
  int fd = -1;
  int error = EWOULDBLOCK;
  for (int i = 0; i < kLockTries && error == EWOULDBLOCK; ++i) {
    if (i > 0) OsSleepMilliseconds(10);
    error = OsOpenFile(path.GetString(), add ? kOsReadWrite : kOsRead,
                       add ? kOsLockExclusive : kOsLockShared,
                       add ? kOsOpenOrCreate : kOsOpenExisting, &fd);
  }
  if (error == ENOENT && !add) return 0;
  if (error != 0) return -1;
  char text[64] = "";
  size_t done = 0;
  OsReadFile(fd, text, sizeof(text) - 1, &done);
  text[done] = '\0';
  long long count = 0;
  long long start = 0;
  // A window started at 1000 still counts at 1899 and restarts at 1900; a start later than `now`
  // restarts it too.
  if (sscanf(text, "%lld %lld", &count, &start) != 2 ||
      now - start >= kLoginFailureWindow || now < start) {
    count = 0;
    start = now;
  }
  if (add) {
    ++count;
    char line[64];
    int length = snprintf(line, sizeof(line), "%lld %lld\n", count, start);
    int64_t position = 0;
    // Rewinding and emptying after the read keeps old digits from surviving behind a shorter line.
    OsSeekFile(fd, 0, 0, &position);
    OsTruncateFile(fd, 0);
    OsWriteFile(fd, line, static_cast<size_t>(length), &done);
  }
  OsCloseFile(fd);
  return static_cast<int>(count);
}

int CQLoginThrottle::IsBlocked(const char* key, INT64 now) {
  return Update(key, now, 0) >= kLoginFailureLimit;
}

int CQLoginThrottle::AddFailure(const char* key, INT64 now) {
  int count = Update(key, now, 1);
  // An unusable file gives -1, which is answered as a first failure.
  return count < 1 ? 1 : count;
}

void CQLoginThrottle::Clear(const char* key) {
  CQString path;
  KeyPath(key, path);
  RemoveFile(path.GetString());
}

DWORD CQLoginThrottle::PauseFor(int count) {
  DWORD pause = kFirstPauseMs;
  // Count 4 gives 16000; count 5 reaches 32000, cut to 30000. Stopping there also keeps large
  // counts from overflowing.
  for (int i = 1; i < count && pause < kLongestPauseMs; ++i) pause *= 2;
  return pause < kLongestPauseMs ? pause : kLongestPauseMs;
}
