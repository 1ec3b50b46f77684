// CQSystemLogic: the logic of the administration application ("System"),
// keeper of the site-wide settings in the database "system" (the file
// system.dbf directly in the database directory, opened with unit size
// 0x40000 and never created here).
//
// Root links of the database (made with the type shown when a writer asks
// for them; a reader gets none for a missing one):
//   "Config"       2    "CustomNo" (long), "ProductName", "ProjectName",
//                       "ProjectItem", "TitleName" (texts), "Cloud" (flag),
//                       "ProgramName" (the main program as installed)
//   "Links"        212  id list of the site links (213: "Name", "URL"; the
//                       object id is the link id)
//   "Anniversary"  214  unique date map to anniversaries (215: "Date",
//                       "Name"), in date order
//   "Holiday"      211  weekly holiday flags "Sunday" ... "Saturday" and
//                       "Anniversary" (every anniversary is a holiday)
//   "SMTPServer"   211  "Name", "Port" (DWORD), "Timeout", "Auth" (long),
//                       "UserName", "Password", "POP", "POPPort" (DWORD),
//                       "APOP" (flag), "Wait" (long), "From", "Disable"
//                       (flag), "Log" (date-time: the mail protocol log is
//                       written while the run starts at or before it)
//   "POP3Server"   211  kept for the pages; nothing is read from it
// A flag is the long 1, removed when cleared; a text setting is removed
// when set empty. Absent settings read as their defaults (the project
// edition, CustomNo 2, has its own product and project words).
//
// The SMTP password is stored protected (apps/system/smtp_password.h) with
// the key file beside the program; no view ever shows it, the pages show
// and send back the mask "????????????????", which keeps the stored one.
//
// The mail protocol log of a day is <file dir>/mYYYYMMDD.log, dated by the
// run's start time.
//
// The anniversary CSV (the second base, framework/app_csv.h) is stored as
// <file dir>/system/anniversary.csv: one record "year/month/day,name" per
// anniversary; an empty first field skips the record.
//
// Errors: kErrRecordUnavailable (401) the database or a record cannot be opened
// writable, a list or map refuses an add or delete, a link id to delete is not
// in the list, an anniversary to delete is missing; kErrRecordMissing (403) an
// unknown link id to modify or reorder, an old anniversary date without one;
// kErrArgMissing (404) an empty link name or URL, no SMTP host, a CSV record
// without a name; kErrBadValue (405) an invalid anniversary date;
// kErrSmtpTest (1011) the SMTP test session failed (the message holds the
// server's reply); kErrPopBeforeSmtp (1015) POP before SMTP failed;
// kErrBadDate (1021) a CSV date that does not parse;
// kErrAnniversaryTaken (1022) a date that already has an anniversary;
// kErrAnniversaryCsv (1023) the import collected errors (GetErrors lists them).
#ifndef TOVI_APPS_SYSTEM_SYSTEM_LOGIC_H_
#define TOVI_APPS_SYSTEM_SYSTEM_LOGIC_H_

#include "apps/system/system_records.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "base/value_collection.h"
#include "common/tovi_logic_base.h"
#include "framework/app_csv.h"

class CQDate;
class CQDateTime;
class CQFileData;
class CQObject;
class CQSMTPConnection;
class CQSMTPServerInfo;

// The mask that stands for the stored SMTP password on the pages.
extern const char kSmtpPasswordMask[];

class CQSystemLogic : public CQToviLogicBase, public CQAppCSV {
 public:
  explicit CQSystemLogic(CQSystem* system);
  ~CQSystemLogic() override;

  // ---- Answers to the other logics (system_logic.cc) ----

  // "CustomNo" of "Config", 0 when absent.
  int GetCustomNo() override;
  // The stored word, else the default of the edition.
  const char* GetProductName() override;
  const char* GetProjectName() override;
  const char* GetProjectItemName() override;
  // "Name" of the date's anniversary; null when none.
  const char* GetAnniversaryName(const CQDate& date, int writable) override;
  // The weekday's flag, else (with the "Anniversary" flag) whether the
  // date has an anniversary. An invalid date skips the weekday test.
  int IsHoliday(const CQDate& date, int writable) override;
  // Steps back a day at a time, at most 31 times, until a day is no
  // holiday: 1 then; 0 after 31 holidays (the date 31 days back).
  int PreviousWorkingDay(CQDate& date, int writable) override;
  // "SMTPServer" exists, holds "Name" and no "Disable".
  int IsMailSendable(int writable) override;
  // "ProgramName", else "tovi": the file name of the main program as it is
  // installed, which the links of notice mails name.
  const char* GetProgramName() override;
  // (system_logic_mail.cc) Defaults first (port 25; POP server without
  // host, port 110, no log, no APOP, time-out 60), then the stored
  // settings with the password in clear and the log path of the mail log
  // switch. 0 when there is no record or "Disable" is set (the settings
  // are filled all the same).
  int GetSMTPServer(CQSMTPServerInfo& info, int writable) override;

  // ---- Edition and wording (system_logic.cc) ----

  // Nonzero stores "CustomNo", 0 removes it.
  virtual void SetCustomNo(int number);
  // "CustomNo" of the record equals 2.
  virtual int UsesProjectTitlesRecord(CQObject* config);
  // The same on "Config"; 0 when there is none.
  virtual int UsesProjectTitles();
  // Each stores its text; null or empty removes it.
  virtual void SetProductName(const char* text);
  virtual void SetProjectName(const char* text);
  virtual void SetProjectItemName(const char* text);
  // One plain file name (letters, digits, '.', '_', '-'; at most 64 bytes),
  // since the notices put it into a URL as it is: kErrBadValue (405)
  // otherwise. Empty removes it.
  virtual void SetProgramName(const char* text);
  // "TitleName", else "見出し".
  virtual const char* GetTitleName();
  virtual void SetTitleName(const char* text);
  // "Cloud" (0 when absent); nonzero stores 1, 0 removes it.
  virtual int GetCloud();
  virtual void SetCloud(int number);
  virtual CQObject* GetConfigRecord(int create);

  // ---- Links (system_logic.cc) ----

  // The link when `lid` is in "Links", else null.
  virtual CQObject* FindLinkRecord(DWORD lid, int writable);
  virtual CQObject* GetLinkList(int create);
  // A new link at the tail of the list; the caller takes its id.
  virtual CQObject* AddLink(const char* name, const char* url);
  virtual void ModifyLink(DWORD lid, const char* name, const char* url);
  // Removes the id from the list, which deletes the record.
  virtual void DeleteLink(DWORD lid);
  virtual void DeleteAllLinks();
  // The ids of `order` to the head in that order, the others after them
  // in their former order.
  virtual void ReorderLinks(CQIFValues& order);
  // A type-213 record appended to the list (opened writable).
  virtual CQObject* NewLinkRecord();
  virtual void StoreLink(CQObject* record, const char* name, const char* url);

  // ---- Anniversaries (system_logic_anniversary.cc) ----

  // The map's range view (a CQIFDBList owned by the map, valid until the
  // map changes) of the month's anniversaries in date order; null when
  // there is no map or the month is not 1-12.
  virtual CQObject* GetAnniversaries(int year, int month, int writable);
  virtual void PutAnniversary(const CQDate& date, const char* name);
  virtual void ModifyAnniversary(const CQDate& old_date, const CQDate& new_date,
                                 const char* name);
  virtual void DeleteAnniversary(const CQDate& date);
  // Stores the upload, imports every record and removes the file again.
  virtual void ImportAnniversaryFile(CQFileData* file);
  // Deletes the anniversaries from `from` to `to`, both included; a date
  // whose three parts are -1 leaves that end open.
  virtual void DeleteAnniversaryRange(const CQDate& from, const CQDate& to);
  virtual CQObject* GetAnniversaryMap(int create);
  virtual CQObject* FindAnniversary(const CQDate& date, int writable);

  // ---- Weekly holidays (system_logic.cc) ----

  virtual int IsSundayHoliday(int writable);
  virtual int IsMondayHoliday(int writable);
  virtual int IsTuesdayHoliday(int writable);
  virtual int IsWednesdayHoliday(int writable);
  virtual int IsThursdayHoliday(int writable);
  virtual int IsFridayHoliday(int writable);
  virtual int IsSaturdayHoliday(int writable);
  virtual int IsAnniversaryHoliday(int writable);
  // Sunday ... Saturday, then Anniversary: nonzero stores 1, 0 removes.
  virtual void SetHolidays(int sunday, int monday, int tuesday, int wednesday,
                           int thursday, int friday, int saturday,
                           int anniversary);
  virtual CQObject* GetHolidayRecord(int create);

  // ---- SMTP settings and the mail log (system_logic_mail.cc) ----

  // Tests the connection's settings with a real session (every database
  // committed and closed first) and stores them after it succeeded. A
  // password equal to the mask stands for the stored one only while host,
  // port, user name and authentication mode are the stored ones; for any
  // other account it stands for an empty password.
  virtual void SetSMTPServer(CQSMTPConnection& connection);
  // The record's host, port, user name and authentication mode are the
  // info's.
  virtual int IsSameSMTPAccount(CQObject* record, CQSMTPServerInfo& info);
  // Stores `password` in the current protected form (apps/system/
  // smtp_password.h) when the settings can be written; nothing otherwise.
  virtual void StoreSmtpPassword(const char* password);
  // "Disable" := 1, the record made when missing; nothing on failure.
  virtual void DisableSMTPServer();
  // The info's log path: today's mail log while the record's "Log" is not
  // before the run's start time; else the log off.
  virtual void GetRecordMailLogPath(CQObject* record, CQSMTPServerInfo& info);
  // The same on the stored record; nothing when there is none.
  virtual void GetMailLogPath(CQSMTPServerInfo& info, int writable);
  // <log dir>/mYYYYMMDD.log of the run's start date (framework/system.h
  // GetLogDirectory), made with mode 0600 when missing.
  virtual void MailLogFileName(CQString& out);
  // On: "Log" := that day at 23:59:59; off: "Log" removed.
  virtual void SetMailLog(int on, int year, int month, int day);
  // Copies "Log": 1, or 0 when absent.
  virtual int GetRecordMailLog(CQObject* record, CQDateTime& out);
  virtual int GetMailLog(CQDateTime& out);
  virtual CQObject* GetSMTPRecord(int create);
  virtual CQObject* GetPOP3Record(int create);
  // <program dir>/smtp.key.
  virtual void GetSmtpKeyPath(CQString& out);

  // ---- Records and names (system_logic.cc) ----

  // The logged-in user's personal "TopPage" record (2), made when missing.
  virtual CQObject* GetTopPageRecord();
  // Closes the database "system" and drops it from the manager.
  virtual void CloseSystemDatabase();
  // OpenLinked on the database "system".
  virtual CQObject* GetNamedRecord(const char* link, int create, int type_id);
  virtual const char* GetDatabaseName() { return "system"; }
  virtual const char* GetLinkListName() { return "Links"; }
  virtual int GetLinkListTypeID() { return kSystemLinkListType; }
  virtual int GetLinkTypeID() { return kSystemLinkObjectType; }
  virtual const char* GetSMTPRecordName() { return "SMTPServer"; }
  virtual int GetSMTPRecordTypeID() { return kSystemConfigObjectType; }
  virtual const char* GetPOP3RecordName() { return "POP3Server"; }
  virtual int GetPOP3RecordTypeID() { return kSystemConfigObjectType; }

  // ---- The CSV engine's hooks (system_logic_anniversary.cc) ----

  // One anniversary: 0 stored or skipped; kErrBadDate (1021),
  // kErrArgMissing (404) or the code of PutAnniversary (kErrBadValue (405),
  // kErrAnniversaryTaken (1022), kErrRecordUnavailable (401)) with its message.
  int ImportRecord(CQStringList& fields, CQString& message) override;
  // <file dir>/system and "anniversary.csv".
  void GetImportDirectory(CQString& out) override;
  void GetImportFileName(CQString& out) override;
  // 1023.
  int GetImportErrorCode() override;

 private:
  // The holiday flag `name`: whether the property exists.
  int IsHolidayFlag(const char* name, int writable);
  // The text setting of "Config", or `def` when absent.
  const char* GetConfigText(const char* name, const char* def);
  // Stores a text setting of "Config"; null or empty removes it.
  void SetConfigText(const char* name, const char* text);
  // A record of the database "system" opened writable; 401 when missing.
  CQObject* RequireWritable(CQObject* record);
  // kErrBadValue (405) unless the date is valid.
  void CheckAnniversaryDate(const CQDate& date);
};

#endif  // TOVI_APPS_SYSTEM_SYSTEM_LOGIC_H_
