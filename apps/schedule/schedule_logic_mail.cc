/*
 * Builds and sends the mails about schedules: notices of a change, lists for a span of days and
 * reminders ahead of an entry. Each path fills a CQMailComposer; notices and lists share
 * GetScheduleText, while reminders write a shorter text of their own. AddNoticeMail,
 * AddDeliveryMails and AddReminderMails send nothing themselves but queue composers in the
 * caller's list. NotifySchedule and the periodic methods return failures as codes, whereas
 * SendSchedule and AddNoticeMail let exceptions through.
 */
#include <memory>

#include "apps/schedule/ja_texts.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/schedule/schedule_texts.h"
#include "base/date.h"
#include "base/exception.h"
#include "common/ja_texts.h"
#include "common/tovi_user_logic.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "framework/system.h"
#include "mail/mail_composer.h"

namespace {

// FormatDate flags of mail texts: the Japanese form with the weekday.
constexpr int kMailDateFlags = 0x20 | 0x40;

// The longest schedule list a mail carries, in days.
constexpr int kMaxListSpan = 366;

// Keeps null pointers away from CQString and from "%s", where they would be undefined behaviour.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

// "【<heading>】" and a line end.
void AppendHeading(const char* heading, CQString& out) {
  CQString line;
  line.Format("%s%s%s\r\n", kScheduleHeadingOpen, heading,
              kScheduleHeadingClose);
  out.Append(line);
}

// An unknown kind gives an empty verb, so the notice still goes out, without a word for the
// change.
const char* NoticeVerb(int kind) {
  switch (kind) {
    case 1:
      return kScheduleVerbAdd;
    case 2:
      return kScheduleVerbModify;
    case 3:
      return kScheduleVerbDelete;
    case 4:
      return kScheduleVerbFix;
    default:
      return "";
  }
}

}  // namespace

// ---- Texts ----

void CQScheduleLogic::GetScheduleText(const CQScheduleData& data, int list_mode,
                                      int omit_memo, int omit_members,
                                      int omit_link, CQString& out) {
  // Appends to out without clearing it: ComposeNotice has already put its lead line there, and
  // GetListBody adds one entry after another. In list mode the date is left out, as the list
  // prints it once above each day.
  CQSystem* system = GetSystem();
  CQString part;
  out.Append(kScheduleBullet);
  out.Append(" ");
  // A tentative entry shows a mark in place of date and time. Its candidates follow on lines of
  // their own, except in list mode.
  if (data.reserve) {
    part.Format("(%s) ", kScheduleTentative);
    out.Append(part);
  } else {
    if (!list_mode) {
      AppendRepeatRuleText(data, out);
      if (data.repeat != 0 && data.except_holiday) {
        part.Format("(%s)", kScheduleExceptHoliday);
        out.Append(part);
        out.Append(" ");
      }
      system->FormatDate(data.repeat != 0 ? data.repeat_begin : data.date, part,
                         kMailDateFlags);
      out.Append(part);
      out.Append(" ");
      if (data.repeat != 0 && data.end_date.Compare(data.date) != 0) {
        system->FormatDate(data.repeat_end, part, kMailDateFlags);
        out.Append(kTimeRangeMark);
        out.Append(part);
        out.Append(" ");
      }
    }
    // A negative hour means that the entry has no time of day; 0 is midnight and is printed.
    if (data.hour >= 0) {
      FormatTimeRange(data.hour, data.minute, data.end_hour, data.end_minute,
                      part);
      out.Append(part);
      out.Append(" ");
    }
  }
  if (!data.subject_prefix.IsEmpty()) {
    part.Format("[%s]", data.subject_prefix.GetString());
    out.Append(part);
  }
  if (!data.project.IsEmpty()) {
    out.Append(data.project);
    if (!data.subject.IsEmpty()) out.Append(":");
  }
  out.Append(data.subject);
  if (data.closed) {
    part.Format(" (%s)", kSchedulePrivate);
    out.Append(part);
  }
  out.Append("\r\n");
  if (data.reserve && !list_mode) {
    AppendHeading(kScheduleCandidatesHeading, out);
    for (CQPosition pos = data.candidates.GetHeadPosition(); pos != nullptr;) {
      const CQScheduleCandidate* candidate = data.candidates.GetNext(pos);
      system->FormatDate(candidate->date, part, kMailDateFlags);
      out.Append(part);
      if (candidate->hour >= 0) {
        FormatTimeRange(candidate->hour, candidate->minute, candidate->end_hour,
                        candidate->end_minute, part);
        out.Append(" ");
        out.Append(part);
      }
      out.Append("\r\n");
    }
  }
  if (!omit_members && !data.member_ids.IsEmpty()) {
    AppendHeading(kScheduleMembersHeading, out);
    CQString names;
    for (int i = 0; i < data.member_ids.GetCount(); ++i) {
      const char* name = GetUserName(data.member_ids.GetAt(i), 0);
      // The comma below depends on the text so far and not on i, so a first member without a name
      // leaves no leading comma.
      if (name == nullptr) continue;
      if (!names.IsEmpty()) names.Append(", ");
      names.Append(name);
    }
    out.Append(names);
    out.Append("\r\n");
  }
  if (!omit_memo && !data.memo.IsEmpty()) {
    AppendHeading(kScheduleMemoHeading, out);
    out.Append(data.memo);
    out.Append("\r\n");
  }
  if (omit_link) return;
  // For sid 42 the program address is followed by "?_d=schedule&_f=view&sid=42". If no absolute
  // address can be made, the text ends without a link.
  CQString address;
  system->MakeAbsoluteUrl(GetProgramName(), address, 0);
  if (address.IsEmpty()) return;
  part.Format("\r\n%s?%s=%s&%s=%s&%s=%u\r\n", address.GetString(), "_d",
              "schedule", "_f", "view", "sid", data.sid);
  out.Append(part);
}

void CQScheduleLogic::GetMailAddress(DWORD uid, int kind, CQString& out) {
  GetUserMailTo(uid, kind, out, 0);
}

// ---- Notices ----

void CQScheduleLogic::AddNoticeAddresses(const CQDWordArray& members,
                                         CQString& out) {
  // The logged-in user is left out, and so are users without an address. out may therefore stay
  // empty, which ComposeNotice takes as nobody to notify.
  out.Empty();
  DWORD login = GetLoginUserID();
  for (int i = 0; i < members.GetCount(); ++i) {
    DWORD uid = members.GetAt(i);
    if (uid == login) continue;
    CQScheduleMailConfig config;
    GetToviUserLogic()->GetScheduleMailSettings(uid, config);
    CQString address;
    GetMailAddress(uid, config.mail_to, address);
    if (address.IsEmpty()) continue;
    if (!out.IsEmpty()) out.Append(",");
    out.Append(address);
  }
}

// Returns 1 with composer filled, or 0 if there is nobody to notify. Recipients are settled before
// the sender is looked at, so a missing sender address raises kErrNoSender only when there is a
// mail to write. members, if given, replaces the member list of data as the source of recipients.
int CQScheduleLogic::ComposeNotice(const CQScheduleData& data, int kind,
                                   CQMailComposer& composer,
                                   const CQDWordArray* members) {
  CQString to;
  AddNoticeAddresses(members != nullptr ? *members : data.member_ids, to);
  if (to.IsEmpty()) return 0;
  CQString from(TextOr(GetLoginUserEMail(0)));
  from.Trim();
  if (from.IsEmpty()) ThrowError(kErrNoSender);
  CQScheduleMailContents omit;
  GetNotifyConfig(omit, 0);
  // A deleted entry can no longer be opened, so its notice carries no link.
  if (kind == 3) omit.url = 1;
  const char* verb = NoticeVerb(kind);
  CQString subject;
  subject.Format("%s%s", kScheduleNoticeSubject, verb);
  CQString text;
  text.Format("%s%s%s%s\r\n\r\n", TextOr(GetLoginUserName(0)),
              kScheduleNoticeLead, verb, kScheduleNoticeDone);
  GetScheduleText(data, 0, omit.memo, omit.member, omit.url, text);
  to.Trim();
  composer.to = to;
  composer.from = from;
  composer.subject = subject;
  composer.text = text;
  return 1;
}

// The unique_ptr frees the composer if ComposeNotice throws or finds nobody to notify. After
// release() the pointer in the list is the only one left.
int CQScheduleLogic::AddNoticeMail(const CQScheduleData& data, int kind,
                                   CQPtrList<CQMailComposer>& mails,
                                   const CQDWordArray* members) {
  auto composer = std::make_unique<CQMailComposer>();
  if (!ComposeNotice(data, kind, *composer, members)) return 0;
  mails.AddTail(composer.release());
  return 1;
}

// A result of 0 covers both a mail that went out and a change with nobody to notify; other values
// are the error code of composing or sending.
int CQScheduleLogic::NotifySchedule(const CQScheduleData& data, int kind,
                                    const CQDWordArray* members) {
  CQMailComposer composer;
  int composed = 0;
  int code =
      Quietly([&] { composed = ComposeNotice(data, kind, composer, members); });
  if (code != 0 || !composed) return code;
  return SendNotice(composer);
}

int CQScheduleLogic::SendNotice(CQMailComposer& composer) {
  if (composer.to.IsEmpty()) return 0;
  return Quietly([&] { SendMail(composer); });
}

int CQScheduleLogic::SendNotices(CQPtrList<CQMailComposer>& mails) {
  return Quietly([&] { SendMails(mails); });
}

// ---- Schedule lists ----

void CQScheduleLogic::GetListSubject(const char* name, const CQDate& first,
                                     const CQDate& last, CQString& out) {
  // A single day reads "(2024/3/1)"; a longer span adds the range mark and the last day before the
  // bracket closes.
  out.Format("%s%s(%d/%d/%d", TextOr(name), kScheduleListSubject, first.year,
             first.month, first.day);
  if (last.Compare(first) != 0) {
    CQString end;
    end.Format("%s%d/%d/%d", kTimeRangeMark, last.year, last.month, last.day);
    out.Append(end);
  }
  out.Append(")");
}

// Covers first to last, both included, with a dashed line between days. The entries are loaded for
// viewer, the person who will read the list, and not for the owner uid.
void CQScheduleLogic::GetListBody(DWORD viewer, DWORD uid, const CQDate& first,
                                  const CQDate& last, int omit_memo,
                                  int omit_members, int omit_link,
                                  CQString& out) {
  out.Empty();
  CQString part;
  CQDate day;
  day.Assign(first);
  for (int i = 0; day.Compare(last) <= 0; ++i, day.NextDay()) {
    if (i > 0) out.Append("----------------\r\n");
    GetSystem()->FormatDate(day, part, kMailDateFlags);
    out.Append(part);
    out.Append("\r\n");
    CQPtrList<CQScheduleData> entries;
    GetDateSchedules(uid, day, entries, 0, viewer);
    GetDaySchedules(uid, day, entries, 0, viewer);
    // Both loads above fill the same list, so this text appears only if neither found an entry.
    if (entries.IsEmpty()) {
      out.Append("\r\n");
      out.Append(kScheduleNoEntry);
      out.Append("\r\n");
    }
    for (CQPosition pos = entries.GetHeadPosition(); pos != nullptr;) {
      out.Append("\r\n");
      GetScheduleText(*entries.GetNext(pos), 1, omit_memo, omit_members,
                      omit_link, out);
    }
  }
}

// Throws unless the recipient has an address, uid exists and the date and span are acceptable. The
// recipient is passed on as the viewer of the list, and the fixed 1 for omit_link keeps links out
// of it.
void CQScheduleLogic::ComposeScheduleList(DWORD recipient, int kind,
                                          DWORD sender, DWORD uid, int year,
                                          int month, int day, int span,
                                          int omit_memo, int omit_members,
                                          CQMailComposer& composer) {
  CQString to;
  GetMailAddress(recipient, kind, to);
  if (to.IsEmpty()) ThrowError(kErrNoRecipientAddress);
  CQString from(TextOr(GetUserEMail(sender, 0)));
  if (!UserExists(uid, 0)) ThrowError(kErrUserMissing);
  CQString name(TextOr(GetAnyUserName(uid, 0)));
  CQDate first;
  if (!first.Set(year, month, day) || span > kMaxListSpan) {
    ThrowError(kErrBadValue);
  }
  CQDate last;
  last.Assign(first);
  // first already counts as one day: a span of 7 from 3/1 takes six steps and ends on 3/7. A span
  // of 1 or less gives a single day.
  for (int i = 1; i < span; ++i) last.NextDay();
  from.Trim();
  to.Trim();
  composer.from = from;
  composer.to = to;
  GetListSubject(name.GetString(), first, last, composer.subject);
  GetListBody(recipient, uid, first, last, omit_memo, omit_members, 1,
              composer.text);
}

// Access is checked for the recipient, who gets to read the entries, and not for the sender.
void CQScheduleLogic::SendSchedule(DWORD recipient, int kind, DWORD sender,
                                   DWORD uid, int year, int month, int day,
                                   int span, int omit_memo, int omit_members) {
  if (!CanAccessSchedule(uid, recipient)) ThrowError(kErrScheduleHidden);
  CQMailComposer composer;
  ComposeScheduleList(recipient, kind, sender, uid, year, month, day, span,
                      omit_memo, omit_members, composer);
  CQObject* send = GetSend();
  if (send == nullptr) ThrowError(kErrRecordUnavailable);
  // The choices are stored only once the mail is composed, so a refused date or address leaves the
  // former ones in place. An option that is off is stored by removing its property.
  SetLongProperty(send, "MailTo", kind);
  for (auto [name, omit] :
       {std::pair{"Memo", omit_memo}, std::pair{"Member", omit_members}}) {
    if (omit)
      SetLongProperty(send, name, 1);
    else
      DeleteProperty(send, name);
  }
  SendMail(composer);
}

// ---- The periodic mails ----

int CQScheduleLogic::AddDeliveryMails(CQPtrList<CQMailComposer>& mails) {
  // Hour and minute must match a user's setting exactly, so this has to run once in every minute:
  // a run at 8:01 skips a user set to 8:00, and two runs within 8:00 queue the list twice. Each
  // user is handled in a Quietly call of their own, so one failure does not keep the others from
  // their mail; the first error code is returned.
  CQDateTime now;
  GetNowDateTime(now);
  CQDate today;
  today.Set(now.year, now.month, now.day);
  int holiday = -1;  // asked once, when a user skips holidays
  CQDWordArray users;
  GetUserIDs(users, 0);
  int failed = 0;
  for (int i = 0; i < users.GetCount(); ++i) {
    DWORD uid = users.GetAt(i);
    int code = Quietly([&] {
      CQScheduleMailConfig config;
      GetToviUserLogic()->GetScheduleMailSettings(uid, config);
      if (config.span == 0 || config.hour != now.hour ||
          config.minute != now.minute) {
        return;
      }
      if (config.holiday) {
        if (holiday == -1) holiday = IsHoliday(today, 0) != 0;
        if (holiday) return;
      }
      auto composer = std::make_unique<CQMailComposer>();
      ComposeScheduleList(uid, config.mail_to, uid, uid, today.year,
                          today.month, today.day, config.span, config.memo,
                          config.member, *composer);
      mails.AddTail(composer.release());
    });
    if (failed == 0) failed = code;
  }
  return failed;
}

// Looks ahead by each user's remind_time, in minutes, and queues a mail for what starts at that
// moment. Like the delivery it has to run once a minute. Only the time index is searched, so
// entries filed by date alone bring no reminder.
int CQScheduleLogic::AddReminderMails(CQPtrList<CQMailComposer>& mails) {
  CQDWordArray users;
  GetUserIDs(users, 0);
  int failed = 0;
  for (int i = 0; i < users.GetCount(); ++i) {
    DWORD uid = users.GetAt(i);
    int code = Quietly([&] {
      CQScheduleMailConfig config;
      GetToviUserLogic()->GetScheduleMailSettings(uid, config);
      if (config.remind_time == 0) return;
      CQObject* member = GetScheduleMember(uid, 0);
      CQObject* index =
          member != nullptr ? GetLinked(member, "TimeIndex", -1) : nullptr;
      if (index == nullptr) return;
      // The seconds are cleared because the index is searched for an exact key. At 8:50:23 with a
      // remind_time of 10 the sum is 9:00:23, which becomes 9:00:00 and finds an entry at 9:00.
      CQDateTime target(GetNow() + static_cast<INT64>(config.remind_time) * 60);
      target.second = 0;
      CQValue key;
      key.SetDateTime(target);
      // One key leads to a list, as several entries can start at the same minute; each gets a mail
      // of its own.
      CQObject* found = ToMap(index)->Find(key);
      CQIFList* entries = found != nullptr ? ToList(found) : nullptr;
      for (int j = 0; entries != nullptr && j < entries->GetCount(); ++j) {
        CQObject* entry = entries->GetAt(j);
        if (entry != nullptr) {
          GetReminderBody(uid, config.mail_to, entry, mails);
        }
      }
    });
    if (failed == 0) failed = code;
  }
  return failed;
}

// Queues nothing if the user has no address. The mail goes from the user's address to the same
// address, so no other sender is needed. Its text is a line with the times, the subject and, if
// there is one, the memo.
void CQScheduleLogic::GetReminderBody(DWORD uid, int kind, CQObject* entry,
                                      CQPtrList<CQMailComposer>& mails) {
  CQString address;
  GetMailAddress(uid, kind, address);
  address.Trim();
  if (address.IsEmpty()) return;
  CQString text;
  CQString part;
  const CQTime* start = GetTimeProperty(entry, "Time");
  if (start != nullptr) {
    part.Format("%d:%02d", start->hour, start->minute);
    text.Append(part);
  }
  const CQTime* end = GetTimeProperty(entry, "EndTime");
  if (end != nullptr) {
    part.Format("%s%d:%02d", kTimeRangeMark, end->hour, end->minute);
    text.Append(part);
  }
  text.Append("\r\n");
  text.Append(TextOr(GetStringProperty(entry, "Subject")));
  if (GetLongProperty(entry, "Closed", 0) != 0) {
    part.Format(" (%s)", kSchedulePrivate);
    text.Append(part);
  }
  text.Append("\r\n\r\n");
  const char* memo = TextOr(GetStringProperty(entry, "Memo"));
  if (memo[0] != '\0') {
    text.Append(memo);
    text.Append("\r\n");
  }
  auto composer = std::make_unique<CQMailComposer>();
  composer->from = address;
  composer->to = address;
  composer->subject = kScheduleReminderSubject;
  composer->text = text;
  mails.AddTail(composer.release());
}
