// CQTaskMinutes: the minutes that the periodic task has worked through, and
// the lock that lets one task run at a time.
//
// The file (task_last.txt in the data file directory) holds one line: the
// last minute worked, as seconds since 1970 (a multiple of 60), a blank and
// the same minute as "Y/M/D H:MM" of the system's local time for people.
// Minutes are counted on the system clock, never on the wall clock of the
// zone, so a change to or from daylight saving time neither repeats nor
// skips one.
//
// Lock holds the file open with an exclusive lock until the object goes:
// a second run meets the lock and leaves the work to the holder. Plan then
// names the minutes to work, up to the run's own minute:
//   - none worked yet (no file, or a line that does not read): the run's
//     minute alone;
//   - the last worked minute before the run's: every minute after it, but
//     at most the kCatchUpMinutes latest, so that a run that comes late
//     after a busy or stopped machine still does what was due meanwhile
//     and a machine that was off for hours does not send stale mail;
//   - the run's minute or a later one (two runs in one minute, or a clock
//     set back a little): nothing;
//   - more than kCatchUpMinutes ahead of the run (a clock set back further):
//     the run's minute alone, as after a fresh start.
// MarkDone writes a minute as worked right after its work, so a minute is
// worked at most once even when a later minute of the same run fails.
//
// Errors: kErrFileOpen (3) (text: the path) when the file can be neither
// opened nor created for another reason than the lock; the file's write
// errors pass on (CQFileException*).
#ifndef TOVI_PRODUCT_TASK_MINUTES_H_
#define TOVI_PRODUCT_TASK_MINUTES_H_

#include "base/qstring.h"
#include "base/stdio_file.h"
#include "base/types.h"

class CQTaskMinutes {
 public:
  // The longest stretch of missed minutes that a run catches up.
  static constexpr INT64 kCatchUpMinutes = 60;

  CQTaskMinutes();
  CQTaskMinutes(const CQTaskMinutes&) = delete;
  CQTaskMinutes& operator=(const CQTaskMinutes&) = delete;
  // Gives the lock back.
  virtual ~CQTaskMinutes();

  // Opens and locks the file at `path` (its directories made) and reads
  // the last worked minute: 1, or 0 when another run holds it.
  virtual int Lock(const char* path);
  // The minutes to work for a run started at `now` (seconds since 1970):
  // `first` to `last` (each the start of a minute, in seconds); `first`
  // is greater than `last` when there is nothing to do.
  virtual void Plan(INT64 now, INT64& first, INT64& last) const;
  // Records `minute` (seconds) as the last worked minute.
  virtual void MarkDone(INT64 minute);
  // The last worked minute in seconds; -1 when none.
  INT64 GetLastDone() const { return last_done_; }

 private:
  CQStdioFile file_;
  INT64 last_done_;
};

#endif  // TOVI_PRODUCT_TASK_MINUTES_H_
