/*
 * Keeps the last worked minute in a locked one-line file and works out which minutes are due. Lock
 * has to succeed first, as it loads last_done_ for Plan and opens the file that MarkDone rewrites;
 * the lock lasts as long as the file stays open.
 */
#include "product/task_minutes.h"

#include <cstdlib>

#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"

namespace {

// The start of the minute of `seconds`.
INT64 MinuteOf(INT64 seconds) {
  // Division rounds towards zero, so a negative time needs the step back: -30 gives 0, then -60.
  // 125 gives 120.
  INT64 minute = seconds / 60 * 60;
  return minute > seconds ? minute - 60 : minute;
}

}  // namespace

CQTaskMinutes::CQTaskMinutes() : last_done_(-1) {}

CQTaskMinutes::~CQTaskMinutes() {
  try {
    file_.Close();
  } catch (CQFileException* e) {
    delete e;
  }
}

int CQTaskMinutes::Lock(const char* path) {
  MakeDirectories(path, 1);
  CQFileException error(0, "");
  // modeNoTruncate keeps the stored line, which is read below.
  if (!file_.Open(path,
                  CQFile::modeCreate | CQFile::modeNoTruncate |
                      CQFile::modeReadWrite | CQFile::shareExclusive |
                      CQFile::typeText,
                  &error)) {
    if (error.GetCause() == CQFileException::kSharingViolation) return 0;
    ThrowError(kErrFileOpen, path);
  }
  CQString line;
  last_done_ = -1;
  if (file_.ReadString(line)) {
    char* end = nullptr;
    long long seconds = strtoll(line.GetString(), &end, 10);
    // "120 1970/1/1 0:02" reads as 120; "125" is refused as no multiple of 60, and last_done_
    // stays -1.
    if (end != line.GetString() && (*end == ' ' || *end == '\0') &&
        seconds >= 0 && seconds % 60 == 0) {
      last_done_ = static_cast<INT64>(seconds);
    }
  }
  return 1;
}

void CQTaskMinutes::Plan(INT64 now, INT64& first, INT64& last) const {
  last = MinuteOf(now);
  first = last;
  if (last_done_ < 0 || last_done_ > last + kCatchUpMinutes * 60) return;
  first = last_done_ + 60;
  // With last 7200 and last_done_ 0, first moves from 60 to 3660, leaving exactly 60 minutes.
  INT64 earliest = last - (kCatchUpMinutes - 1) * 60;
  if (first < earliest) first = earliest;
}

void CQTaskMinutes::MarkDone(INT64 minute) {
  CQDateTime when(minute);
  CQString line;
  line.Format("%lld %d/%d/%d %d:%02d\n", static_cast<long long>(minute),
              when.year, when.month, when.day, when.hour, when.minute);
  file_.SeekToBegin();
  file_.WriteString(line.GetString());
  // Cuts off what remains of a longer earlier line.
  file_.SetLength(file_.GetPosition());
  file_.Flush();
  // Set last, so a write error leaves the earlier minute in place.
  last_done_ = minute;
}
