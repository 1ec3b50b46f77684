// CQLoginThrottle: counts of wrong passwords kept on disk, so that they
// hold across requests and processes.
//
// Every path that checks a password (the login form, the login cookies,
// the api page, the site-password page, the administrator password) counts
// a failure under two keys: the account (a user, the site password, the
// administrator password) and the client's address. Within one window of
// kLoginFailureWindow seconds, the n-th failure is answered after a pause
// that doubles from 2000 ms up to 30000 ms (PauseFor), and once a key has
// kLoginFailureLimit failures every further check under it is refused
// (kErrTooManyAttempts (312)) until the window has passed. A right
// password clears its account's count (not the address's).
//
// Storage: one file per key, "<directory>/<key>", holding "<failures>
// <start of the window>" in decimal; a key is reduced to ASCII letters,
// digits, '.', '-' and '_' (any other byte becomes '_'). The files are read
// and written under an exclusive lock (retried while another process holds
// it), so parallel guesses are all counted. A missing or unreadable file
// counts as no failure.
#ifndef TOVI_FRAMEWORK_LOGIN_THROTTLE_H_
#define TOVI_FRAMEWORK_LOGIN_THROTTLE_H_

#include "base/qstring.h"
#include "base/types.h"

// Failures under one key that close it for the rest of the window.
constexpr int kLoginFailureLimit = 10;
// Seconds of one window of failures.
constexpr INT64 kLoginFailureWindow = 900;

class CQLoginThrottle {
 public:
  explicit CQLoginThrottle(const char* directory);

  // 1 when `key` has kLoginFailureLimit failures in the window at `now`.
  int IsBlocked(const char* key, INT64 now);
  // Counts one failure under `key` (a new window when the last has passed);
  // the number of failures in the window after it.
  int AddFailure(const char* key, INT64 now);
  // Forgets the failures of `key`.
  void Clear(const char* key);
  // The pause after the `count`-th failure of a window, in milliseconds.
  static DWORD PauseFor(int count);

 private:
  void KeyPath(const char* key, CQString& out);
  // The failures of `key` in the window at `now` (0 when it has passed);
  // with `add`, one more is stored. -1 when the file cannot be used.
  int Update(const char* key, INT64 now, int add);

  CQString directory_;
};

#endif  // TOVI_FRAMEWORK_LOGIN_THROTTLE_H_
