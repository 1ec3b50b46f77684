// The schedule mail options of one user, exchanged between the user
// settings (common/tovi_user_logic.h) and the schedule application.
//
// CQScheduleMailContents holds three flags that choose what a schedule
// mail leaves out: the memo, the member list and the link. As read from a
// user's delivery settings, Memo and Member are the daily mail's omit
// flags; the user settings never touch the link flag.
//
// CQScheduleMailConfig adds where and when the user's schedule mail goes:
// the destination kind (0 the e-mail address, 1 the mobile address, 2
// both), the reminder setting in minutes (0 none), the time of day of the
// daily mail (-1 in each part while unset), the number of days it covers
// (0: no daily mail) and whether holidays are skipped.
#ifndef TOVI_COMMON_SCHEDULE_MAIL_CONFIG_H_
#define TOVI_COMMON_SCHEDULE_MAIL_CONFIG_H_

class CQScheduleMailContents {
 public:
  // Every flag 0.
  CQScheduleMailContents() = default;
  virtual ~CQScheduleMailContents() = default;

  int memo = 0;
  int member = 0;
  int url = 0;
};

class CQScheduleMailConfig : public CQScheduleMailContents {
 public:
  // The numbers 0, the time parts -1.
  CQScheduleMailConfig() = default;

  int mail_to = 0;
  int remind_time = 0;
  int hour = -1;
  int minute = -1;
  int second = -1;
  int span = 0;
  int holiday = 0;
};

#endif  // TOVI_COMMON_SCHEDULE_MAIL_CONFIG_H_
