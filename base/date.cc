/*
 * Keeps dates and times as plain integer fields and does the calendar arithmetic on them directly.
 * The C library comes in where fields meet a count of seconds: ToTime64 goes through mktime, while
 * SetToday and SetTime64 go through LocalTime64, which shifts the moment by LocalOffset and splits
 * it as UTC. The stepping methods test validity first and rely on GetDaysInMonth for month ends.
 */
#include "base/date.h"

#include <cstdlib>
#include <cstring>

#include "base/sjis.h"

namespace {

int IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// -1, 0 or 1 as a is below, equal to or above b.
int Order(int a, int b) { return (a > b) - (a < b); }

// The local zone's distance from UTC now, in seconds, daylight saving not
// applied: now minus the UTC fields of now read back as local time.
int LocalOffset(INT64* offset) {
  time_t now = time(nullptr);
  struct tm utc;
  if (gmtime_r(&now, &utc) == nullptr) return 0;
  utc.tm_isdst = 0;
  // mktime takes the UTC fields for local ones. In a zone nine hours ahead of UTC the result lies
  // nine hours before now, so the offset becomes +32400.
  time_t as_local = mktime(&utc);
  if (as_local == static_cast<time_t>(-1)) return 0;
  *offset = static_cast<INT64>(now) - static_cast<INT64>(as_local);
  return 1;
}

// Converts the digits text[0..n-1] after checking them with IsNumericText.
int ReadNumber(const char* text, int n, int* out) {
  if (!IsNumericText(n, text)) return 0;
  // Holds at most seven digits and the NUL, so n must stay below 8; the callers pass 4 and 2.
  char buffer[8];
  // The copy ends the number after n digits; atol on the text itself would read "20240315" whole
  // instead of the year 2024.
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  *out = static_cast<int>(atol(buffer));
  return 1;
}

}  // namespace

// ---- CQDate ----------------------------------------------------------------

CQDate::CQDate() : year(-1), month(-1), day(-1) {}

int CQDate::Set(int new_year, int new_month, int new_day) {
  year = new_year;
  month = new_month;
  day = new_day;
  return IsValid();
}

int CQDate::SetToday() {
  struct tm now;
  if (!LocalTime64(static_cast<INT64>(time(nullptr)), &now)) return 0;
  Set(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  return 1;
}

int CQDate::IsValid() const {
  // The month is tested before GetDaysInMonth, which gives -1 for a month outside 1-12.
  return month >= 1 && month <= 12 && day >= 1 && day <= GetDaysInMonth();
}

int CQDate::IsNull() const { return year == -1 && month == -1 && day == -1; }

int CQDate::IsCurrentYear() const {
  CQDate today;
  if (!today.SetToday()) return 0;
  return year == today.year;
}

int CQDate::GetDayOfWeek() const {
  static const int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (!IsValid()) return -1;
  // January and February count with the year before, so a leap day falls at the end of the counted
  // year. For 2024-03-15 the sum is 2024 + 506 - 20 + 5 + 2 + 15 = 2532, and 2532 mod 7 = 5, a
  // Friday.
  int y = month < 3 ? year - 1 : year;
  return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[month - 1] + day) % 7;
}

int CQDate::GetDaysInMonth() const {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return -1;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

void CQDate::PrevDay() {
  if (!IsValid()) return;
  if (day > 1) {
    --day;
  } else if (month == 1) {
    --year;
    month = 12;
    day = 31;
  } else {
    // The month must change before its length is asked for: 2024-03-01 steps to month 2 and then
    // takes day 29.
    --month;
    day = GetDaysInMonth();
  }
}

void CQDate::NextDay() {
  if (!IsValid()) return;
  if (day < GetDaysInMonth()) {
    ++day;
  } else if (month == 12) {
    ++year;
    month = 1;
    day = 1;
  } else {
    ++month;
    day = 1;
  }
}

void CQDate::AddDays(int n) {
  // At most one of the two loops runs, depending on the sign of n; the time taken grows with the
  // number of days.
  for (; n > 0; --n) NextDay();
  for (; n < 0; ++n) PrevDay();
}

void CQDate::NextMonth() {
  if (!IsValid()) return;
  if (month == 12) {
    ++year;
    month = 1;
  } else {
    ++month;
  }
  // Setting day 1 keeps the result valid whatever the lengths of the months: January 31 becomes
  // February 1.
  day = 1;
}

// Plain integer order without a validity test, so an unset date (-1) sorts before any date with a
// year of 0 or later.
int CQDate::Compare(const CQDate& other) const {
  if (year != other.year) return Order(year, other.year);
  if (month != other.month) return Order(month, other.month);
  return Order(day, other.day);
}

void CQDate::Assign(const CQDate& other) {
  year = other.year;
  month = other.month;
  day = other.day;
}

// ---- CQTime ----------------------------------------------------------------

CQTime::CQTime() : hour(-1), minute(-1), second(-1) {}

int CQTime::IsValid() const {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
         second >= 0 && second <= 59;
}

// 23:50:40 plus 0:15:30 gives 70 seconds, so 10 and a carry; then 66 minutes, so 6 and a carry;
// the result is 24:06:10, which IsValid refuses.
void CQTime::Add(const CQTime& other) {
  second += other.second;
  if (second >= 60) {
    minute += second / 60;
    second %= 60;
  }
  minute += other.minute;
  if (minute >= 60) {
    hour += minute / 60;
    minute %= 60;
  }
  hour += other.hour;
}

int CQTime::Compare(const CQTime& other) const {
  if (hour != other.hour) return Order(hour, other.hour);
  if (minute != other.minute) return Order(minute, other.minute);
  return Order(second, other.second);
}

void CQTime::Assign(const CQTime& other) {
  hour = other.hour;
  minute = other.minute;
  second = other.second;
}

// ---- CQDateTime ------------------------------------------------------------

CQDateTime::CQDateTime() {}

CQDateTime::CQDateTime(INT64 seconds) { SetTime64(seconds); }

INT64 CQDateTime::ToTime64() const {
  // Needed because mktime would accept fields out of range and normalise them, turning February 30
  // into a day in March.
  if (!IsValid()) return -1;
  struct tm fields;
  memset(&fields, 0, sizeof(fields));
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  return static_cast<INT64>(mktime(&fields));
}

void CQDateTime::SetTime64(INT64 seconds) {
  struct tm fields;
  if (!LocalTime64(seconds, &fields)) {
    CQDate::Set(-1, -1, -1);
    hour = minute = second = -1;
    return;
  }
  CQDate::Set(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  hour = fields.tm_hour;
  minute = fields.tm_min;
  second = fields.tm_sec;
}

// Both bases have a method of this name, so an unqualified call would be ambiguous without this
// one.
int CQDateTime::IsValid() const {
  return CQDate::IsValid() && CQTime::IsValid();
}

int CQDateTime::Compare(const CQDateTime& other) const {
  int result = CQDate::Compare(other);
  return result != 0 ? result : CQTime::Compare(other);
}

void CQDateTime::Assign(const CQDateTime& other) {
  CQDate::Assign(other);
  CQTime::Assign(other);
}

// ---- Free functions --------------------------------------------------------

int LocalTime64(INT64 seconds, struct tm* out) {
  INT64 offset;
  if (!LocalOffset(&offset)) return 0;
  INT64 shifted_seconds;
  // The sum is checked because signed overflow near the INT64 limits is undefined.
  if (__builtin_add_overflow(seconds, offset, &shifted_seconds)) return 0;
  time_t shifted = static_cast<time_t>(shifted_seconds);
  // The offset is already in the moment, so it is split as UTC; a local conversion would apply the
  // zone twice.
  return gmtime_r(&shifted, out) != nullptr;
}

int ParseYmdText(CQDate* out, const char* text) {
  if (text == nullptr || strlen(text) <= 7) return 0;
  // Parsed into a local date, so a failure halfway, such as day 30 in "20240230", leaves *out as
  // it was.
  CQDate date;
  if (!ReadNumber(text, 4, &date.year) ||
      !ReadNumber(text + 4, 2, &date.month) ||
      !ReadNumber(text + 6, 2, &date.day) || !date.IsValid()) {
    return 0;
  }
  out->Assign(date);
  return 1;
}
