// The in-memory form of a schedule entry, exchanged between the schedule
// pages (and the other applications that read entries) and CQScheduleLogic
// (apps/schedule/schedule_logic.h).
//
// CQScheduleData is one entry (or one occurrence of a repeat series); its
// SID is the id of the stored record, 0 while it is not stored. A time
// whose hour is -1 is absent: an entry without a start hour is an all-day
// entry. CQScheduleCandidate is one candidate date of a tentative entry;
// its SID is the stored entry that stands for that candidate.
#ifndef TOVI_COMMON_SCHEDULE_DATA_H_
#define TOVI_COMMON_SCHEDULE_DATA_H_

#include "base/date.h"
#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"
#include "common/schedule_mail_config.h"

class CQScheduleCandidate {
 public:
  // SID 0, date 0/0/0, both times -1.
  CQScheduleCandidate() { date.Set(0, 0, 0); }
  virtual ~CQScheduleCandidate() = default;

  DWORD sid = 0;
  CQDate date;
  int hour = -1;
  int minute = -1;
  int end_hour = -1;
  int end_minute = -1;
};

class CQScheduleData {
 public:
  // Numbers 0, dates 0/0/0, times and stamps -1, texts and lists empty.
  CQScheduleData();
  CQScheduleData(const CQScheduleData&) = delete;
  CQScheduleData& operator=(const CQScheduleData&) = delete;
  virtual ~CQScheduleData() = default;

  DWORD sid = 0;
  CQDate date;
  CQDate end_date;  // last day of a multi-day entry (read only)
  int hour = -1;    // -1: all-day entry
  int minute = -1;
  int end_hour = -1;  // -1: no end time
  int end_minute = -1;
  CQString subject_prefix;
  CQString subject;
  DWORD pid = 0;  // project id, 0 none
  CQString project;
  CQString memo;   // at most 4096 bytes when written
  int closed = 0;  // private entry
  CQDWordArray member_ids;
  int dup = 0;          // overlap level within a day list
  int repeat = 0;       // 0 none, 1 daily, 2 weekly, 3 monthly on a
                        // day, 4 monthly on the n-th weekday
  int repeat_day = 0;   // rule 3; -1 the month's last day
  int repeat_wday = 0;  // rules 2 and 4; 0 Sunday .. 6 Saturday
  int repeat_week = 0;  // rule 4; -1 the last such weekday
  int except_holiday = 0;
  CQDate repeat_begin;
  CQDate repeat_end;
  int reserve = 0;                            // tentative entry
  CQPtrList<CQScheduleCandidate> candidates;  // owns its items
  DWORD cuid = 0;
  CQDateTime cdt;
  DWORD muid = 0;
  CQDateTime mdt;
};

inline CQScheduleData::CQScheduleData() {
  for (CQDate* d : {&date, &end_date, &repeat_begin, &repeat_end}) {
    d->Set(0, 0, 0);
  }
}

#endif  // TOVI_COMMON_SCHEDULE_DATA_H_
