// CQToviSystem: the periodic task and the daily maintenance
// (product/tovi_system.h).
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "apps/report/report_app_base.h"
#include "apps/report/report_logic.h"
#include "apps/schedule/schedule_app_base.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/stdio_file.h"
#include "common/tovi_logic_base.h"
#include "common/tovi_user_cgi_app.h"
#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "mail/smtp_connection.h"
#include "product/daily_maintenance.h"
#include "product/task_minutes.h"
#include "product/tovi_system.h"

namespace {

// task.txt counts as the stamp of a running task for this long.
constexpr INT64 kTaskAliveSeconds = 300;

// The test clock of the word "task".
constexpr char kTaskClockVariable[] = "TOVI_TASK_NOW";

// The mails of a minute go out only on every fifth minute.
constexpr int kMailMinuteStep = 5;

// "Y/M/D H:MM" of `seconds` in the system's local time.
CQString MinuteText(INT64 seconds) {
  CQDateTime when(seconds);
  CQString text;
  text.Format("%d/%d/%d %d:%02d", when.year, when.month, when.day, when.hour,
              when.minute);
  return text;
}

// Runs `work`; an error it raises is kept in `code` and `text`, 1 then.
int Guarded(const std::function<void()>& work, int& code, CQString& text) {
  try {
    work();
    return 0;
  } catch (const CQException&) {
    code = g_Error.GetCode() != 0 ? g_Error.GetCode() : kErrNoObject;
    text = g_Error.GetMessage();
  } catch (CQFileException* e) {
    code = kErrFileOpen;
    text = e->GetPath();
    delete e;
  }
  return 1;
}

// Mail failures after which no further message can go.
int StopsTheList(int mail_error) {
  switch (mail_error) {
    case kMailErrSocket:
    case kMailErrSocketLibrary:
    case kMailErrHostName:
    case kMailErrConnect:
    case kMailErrNotOpen:
    case kMailErrSmtpAuth:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

void CQToviSystem::GetTaskFilePath(CQString& out) {
  out.Format("%s/%s", GetFileDirectory(), "task.txt");
}

void CQToviSystem::GetTaskStatePath(CQString& out) {
  out.Format("%s/%s", GetFileDirectory(), "task_last.txt");
}

void CQToviSystem::GetBackupLogPath(CQString& out) {
  out.Format("%s/%s", GetFileDirectory(), "backup.txt");
}

int CQToviSystem::IsTaskAlive() {
  CQString path;
  GetTaskFilePath(path);
  INT64 modified = 0;
  if (!GetFileModifiedTime(path.GetString(), &modified)) return 0;
  return modified + kTaskAliveSeconds >= GetStartTime();
}

// ---------------------------------------------------------------------------
// The task

void CQToviSystem::RunPeriodicTask() {
  ReadTestClock();
  WriteTaskStamp();
  CQTaskMinutes minutes;
  CQString path;
  GetTaskStatePath(path);
  if (!minutes.Lock(path.GetString())) return;
  INT64 first = 0;
  INT64 last = 0;
  minutes.Plan(start_time_, first, last);
  const INT64 started = start_time_;
  int code = 0;
  CQString text;
  for (INT64 minute = first; minute <= last; minute += 60) {
    start_time_ = minute;
    RunTaskMinute(code, text);
    minutes.MarkDone(minute);
  }
  start_time_ = started;
  if (code != 0) ThrowError(code, text.GetString());
}

void CQToviSystem::ReadTestClock() {
  const char* clock = GetController().GetEnv(kTaskClockVariable);
  if (clock == nullptr) return;
  CQDateTime now;
  now.second = 0;
  if (sscanf(clock, "%d/%d/%d %d:%d", &now.year, &now.month, &now.day,
             &now.hour, &now.minute) != 5 ||
      !now.IsValid()) {
    ThrowError(kErrBadValue, clock);
  }
  start_time_ = now.ToTime64();
}

void CQToviSystem::WriteTaskStamp() {
  CQString path;
  GetTaskFilePath(path);
  MakeDirectories(path.GetString(), 1);
  CQStdioFile stamp;
  if (!stamp.Open(path.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                        CQFile::shareDenyWrite |
                                        CQFile::typeText)) {
    return;
  }
  stamp.WriteString(MinuteText(start_time_).GetString());
  stamp.Close();
}

void CQToviSystem::RunTaskMinute(int& code, CQString& text) {
  // What a step stored is committed when it succeeds and dropped when it
  // fails, whatever the later steps and minutes of the run do.
  auto step = [&](const std::function<void()>& work) {
    if (!Guarded(work, code, text)) {
      FlushAllDatabases();
      return;
    }
    CloseAllDatabases();
    CQString line;
    line.Format("%s %s", MinuteText(start_time_).GetString(), text.GetString());
    PrintFailure(code, line.GetString());
  };
  CQDateTime now(start_time_);
  if (now.minute % kMailMinuteStep == 0) step([&] { SendScheduleMails(); });
  step([&] { RunBackupTime(); });
}

void CQToviSystem::SendScheduleMails() {
  CQScheduleLogic* logic = GetScheduleApp()->GetScheduleLogic();
  if (!logic->IsMailSendable(0)) return;
  CQPtrList<CQMailComposer> mails;  // deletes its messages
  int failed = logic->AddDeliveryMails(mails);
  CQString composing(g_Error.GetMessage());
  int reminders = logic->AddReminderMails(mails);
  if (failed == 0 && reminders != 0) {
    failed = reminders;
    composing = g_Error.GetMessage();
  }
  SendTaskMails(logic, mails);
  if (failed != 0) ThrowError(failed, composing.GetString());
}

void CQToviSystem::SendTaskMails(CQToviLogicBase* logic,
                                 CQPtrList<CQMailComposer>& mails) {
  if (mails.IsEmpty()) return;
  CQSMTPConnection connection;
  logic->SetupSMTPConnection(connection);
  CQString first_reply;
  int failed = 0;
  for (CQPosition pos = mails.GetHeadPosition(); pos != nullptr;) {
    CQMailComposer* mail = mails.GetNext(pos);
    if (connection.SendMessage(*mail, 0)) continue;
    int mail_error = g_MailErrorCode;
    CQString reply(g_MailServerResponse);
    if (!failed) first_reply = reply;
    failed = 1;
    CQString line;
    line.Format("%s mail to %s: %d %s", MinuteText(start_time_).GetString(),
                mail->to.GetString(), mail_error, reply.GetString());
    PrintFailure(kErrSendMail, line.GetString());
    if (StopsTheList(mail_error)) break;
    // The next message starts from a clean session, on a new connection
    // when this one cannot be reset.
    if (connection.IsConnected() && !connection.ResetSession()) {
      connection.Close();
    }
  }
  // QUIT unless the last message left a mail error.
  connection.Close();
  if (!failed) return;
  logic->SetMailError(kErrSendMail, first_reply.GetString());
  ThrowError(kErrSendMail, CQString(g_Error.GetMessage()).GetString());
}

void CQToviSystem::RunBackupTime() {
  CQTime backup;
  if (!GetToviUserApp()->GetBackupTime(backup)) return;
  CQDateTime now(start_time_);
  if (backup.hour != now.hour || backup.minute != now.minute) return;
  if (!RunDailyMaintenance()) {
    ThrowError(kErrPeriodicTask, CQString(g_Error.GetMessage()).GetString());
  }
  CQUserLogic* users = GetToviUserApp()->GetUserLogic();
  users->SetLastBackupTime();
  // The day is backed up, even when a to-read list cannot be refreshed.
  FlushAllDatabases();
  CQDWordArray ids;
  users->GetUserIDs(ids, 0);
  CQReportLogic* reports = GetReportApp()->GetReportLogic();
  for (int i = 0; i < ids.GetCount(); ++i) reports->RefreshToRead(ids.GetAt(i));
}

// ---------------------------------------------------------------------------
// The daily maintenance

int CQToviSystem::RunDailyMaintenance() {
  CQDailyMaintenance maintenance(this);
  return maintenance.Run();
}
