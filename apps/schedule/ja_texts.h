// The fixed Japanese texts of the schedule application, in Shift_JIS: the
// words of its mails (notices, list mails, reminders), of the repeat rule
// texts and of the CSV output. Each text is written here once, with its
// Japanese and its meaning beside it.
#ifndef TOVI_APPS_SCHEDULE_JA_TEXTS_H_
#define TOVI_APPS_SCHEDULE_JA_TEXTS_H_

// "仮": "tentative", the mark of a tentative entry.
inline constexpr char kScheduleTentative[] = "\x89\xbc";
// "非公開": "private", the mark of a private entry.
inline constexpr char kSchedulePrivate[] = "\x94\xf1\x8c\xf6\x8a\x4a";
// "■": the black square that opens an entry's block in a mail.
inline constexpr char kScheduleBullet[] = "\x81\xa1";
// "【" and "】": the brackets around a heading in a mail.
inline constexpr char kScheduleHeadingOpen[] = "\x81\x79";
inline constexpr char kScheduleHeadingClose[] = "\x81\x7a";
// "候補日時": "candidate dates", the heading of a tentative entry's dates.
inline constexpr char kScheduleCandidatesHeading[] =
    "\x8c\xf3\x95\xe2\x93\xfa\x8e\x9e";
// "終日": "all day", the mark of an entry without a start time.
inline constexpr char kScheduleAllDay[] = "\x8f\x49\x93\xfa";
// "メンバー": "members", the heading of the member names.
inline constexpr char kScheduleMembersHeading[] =
    "\x83\x81\x83\x93\x83\x6f\x81\x5b";
// "メモ": "memo", the heading of the memo.
inline constexpr char kScheduleMemoHeading[] = "\x83\x81\x83\x82";

// Repeat rules.
// "毎日": "every day".
inline constexpr char kScheduleEveryDay[] = "\x96\x88\x93\xfa";
// "毎週": "every week".
inline constexpr char kScheduleEveryWeek[] = "\x96\x88\x8f\x54";
// "毎月": "every month".
inline constexpr char kScheduleEveryMonth[] = "\x96\x88\x8c\x8e";
// "曜日": "(week)day", after a weekday letter.
inline constexpr char kScheduleWeekday[] = "\x97\x6a\x93\xfa";
// "末日": "the last day (of the month)".
inline constexpr char kScheduleLastDay[] = "\x96\x96\x93\xfa";
// "日": "day", after a day of the month.
inline constexpr char kScheduleDay[] = "\x93\xfa";
// "最終": "the last", before a weekday.
inline constexpr char kScheduleLastWeek[] = "\x8d\xc5\x8f\x49";
// "第": "number", before the n of the n-th weekday.
inline constexpr char kScheduleNth[] = "\x91\xe6";
// "休業日は除く": "holidays excepted".
inline constexpr char kScheduleExceptHoliday[] =
    "\x8b\x78\x8b\xc6\x93\xfa\x82\xcd\x8f\x9c\x82\xad";
// "日", "月", "火", "水", "木", "金", "土": the weekday letters, Sunday to
// Saturday.
inline constexpr const char* kScheduleWeekdayLetters[] = {
    "\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85",
    "\x96\xd8", "\x8b\xe0", "\x93\x79"};

// Notices.
// "登録", "変更", "削除", "確定": "registered", "changed", "deleted",
// "fixed", the verbs of the notice kinds 1 to 4.
inline constexpr char kScheduleVerbAdd[] = "\x93\x6f\x98\x5e";
inline constexpr char kScheduleVerbModify[] = "\x95\xcf\x8d\x58";
inline constexpr char kScheduleVerbDelete[] = "\x8d\xed\x8f\x9c";
inline constexpr char kScheduleVerbFix[] = "\x8a\x6d\x92\xe8";
// "予定の": "the schedule's ...", before the verb in a notice's subject.
inline constexpr char kScheduleNoticeSubject[] = "\x97\x5c\x92\xe8\x82\xcc";
// "さんが以下の予定を": "(name) has ... the following entry", after the
// actor's name.
inline constexpr char kScheduleNoticeLead[] =
    "\x82\xb3\x82\xf1\x82\xaa\x88\xc8\x89\xba\x82\xcc\x97\x5c\x92\xe8\x82\xf0";
// "しました。": "done.", after the verb.
inline constexpr char kScheduleNoticeDone[] =
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";

// List mails and reminders.
// "さんの予定": "(name)'s schedule", the subject of a list mail.
inline constexpr char kScheduleListSubject[] =
    "\x82\xb3\x82\xf1\x82\xcc\x97\x5c\x92\xe8";
// "予定は登録されていません。": "no entry is registered.", for an empty day.
inline constexpr char kScheduleNoEntry[] =
    "\x97\x5c\x92\xe8\x82\xcd\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "予定開始のお知らせ": "notice of an entry's start", the reminder's
// subject.
inline constexpr char kScheduleReminderSubject[] =
    "\x97\x5c\x92\xe8\x8a\x4a\x8e\x6e\x82\xcc\x82\xa8\x92\x6d\x82\xe7\x82\xb9";

#endif  // TOVI_APPS_SCHEDULE_JA_TEXTS_H_
