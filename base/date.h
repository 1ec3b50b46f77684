// Dates and times: plain records of integers in the Gregorian calendar and in
// local time.
//
// -1 in every field means "not set". No operation enforces validity on
// storage; operations that need a valid record test it themselves. The year
// is never range-checked.
//
// Local time is derived with one fixed offset from UTC, measured at the moment
// of the call (see LocalTime64), so a whole run works in one time zone without
// daylight-saving shifts.
#ifndef TOVI_BASE_DATE_H_
#define TOVI_BASE_DATE_H_

#include <ctime>

#include "base/types.h"

// A calendar date: year (full year such as 2024), month 1-12, day 1-31.
class CQDate {
 public:
  // All three fields -1 (null).
  CQDate();

  // Stores the three fields, whatever they are. Returns 1 when they form a
  // valid date, else 0.
  int Set(int new_year, int new_month, int new_day);

  // Today's local date. Returns 1, or 0 (fields unchanged) when the current
  // time cannot be converted.
  int SetToday();

  // Month 1-12 and day 1..GetDaysInMonth().
  int IsValid() const;
  // All three fields are -1.
  int IsNull() const;
  // The year equals the year of today's local date.
  int IsCurrentYear() const;

  // 0 Sunday .. 6 Saturday; -1 for an invalid date.
  int GetDayOfWeek() const;
  // 28-31 for the month of this year (Gregorian leap years); -1 when the
  // month is not 1-12.
  int GetDaysInMonth() const;

  // Day steps across month and year ends. An invalid date stays unchanged.
  void PrevDay();
  void NextDay();
  // Moves n days, one day at a time (backwards for negative n).
  void AddDays(int n);
  // The first day of the following month (December: January 1 of next year).
  void NextMonth();

  // Orders by year, then month, then day: negative, 0 or positive. Only the
  // sign is meaningful.
  int Compare(const CQDate& other) const;
  // Copies the three fields.
  void Assign(const CQDate& other);

  int year;
  int month;
  int day;
};

// A time of day: hour 0-23, minute 0-59, second 0-59 when valid.
class CQTime {
 public:
  // All three fields -1 (null).
  CQTime();

  // Hour 0-23, minute 0-59, second 0-59.
  int IsValid() const;

  // Adds the other time with carry: seconds into minutes, minutes into hours.
  // The hour is not wrapped at 24 and negative fields are not normalised.
  void Add(const CQTime& other);

  // Orders by hour, then minute, then second (sign only).
  int Compare(const CQTime& other) const;
  // Copies the three fields.
  void Assign(const CQTime& other);

  int hour;
  int minute;
  int second;
};

// A date and a time of day. The fields are year, month, day, hour, minute,
// second in that order: the CQDate base is the date part and the CQTime base
// the time part, so a pointer to either part may be handed out on its own.
class CQDateTime : public CQDate, public CQTime {
 public:
  // All six fields -1.
  CQDateTime();
  // The local time of the given moment (SetTime64).
  explicit CQDateTime(INT64 seconds);

  // The local time of the fields as seconds since 1970 (daylight saving
  // off); -1 when the record is not valid.
  INT64 ToTime64() const;
  // The fields of the given moment in local time; all six -1 when the moment
  // cannot be converted.
  void SetTime64(INT64 seconds);

  // The date part is valid and the time part is valid.
  int IsValid() const;
  // The first difference from year down to second; 0 when equal.
  int Compare(const CQDateTime& other) const;
  // Copies the six fields.
  void Assign(const CQDateTime& other);
};

// Broken-down local time of the given moment: UTC of the moment shifted by
// the local zone's distance from UTC now (daylight saving not applied).
// Returns 1, or 0 when the moment cannot be converted.
int LocalTime64(INT64 seconds, struct tm* out);

// Reads a date written as eight digits YYYYMMDD; bytes after the eighth are
// ignored. Returns 1 with *out set, or 0 with *out unchanged when the text is
// null, shorter than 8 bytes, not numeric or not a valid date.
int ParseYmdText(CQDate* out, const char* text);

#endif  // TOVI_BASE_DATE_H_
