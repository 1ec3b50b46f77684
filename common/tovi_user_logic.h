// CQToviUserLogic: the user logic of the product. Beside the users and
// groups of CQUserLogic it keeps each user's personal settings that the
// report, schedule and mobile parts rely on: schedule reminders and the
// daily schedule mail, whose schedules the user may see, report notices and
// the report list view, the users on the top page and its reload interval,
// and the handset id of the mobile edition.
//
// Every settings record lies in the user database below the user record
// and is a CQUserConfigObject (type 202); its id lists are
// CQUserConfigValues (203) of DWORD ids:
//
//   user record
//     "Config"            container
//       "Schedule"        "MailTo" (long: 0 e-mail address, 1 mobile
//                         address, 2 both), "RemindTime" (long)
//         "Deliver"       "Span" (long days, 0 = no daily mail), "Time"
//                         (time of day), "Memo", "Member", "Holiday"
//       "Report"          "MailTo", "NotifyPut", "NotifyModify",
//                         "NotifyComment" (long 0/1), "GID" (long), "UIDs"
//                         (203), "ToReadOnce" (flag)
//       "TopPage"         "GID" (long), "UIDs" (203), "Myself" (flag),
//                         "Reload" (DWORD milliseconds)
//     "Access"            "Schedule" (long: 0 every user's schedule, 1 the
//                         members of the user's own groups, 2 the members
//                         of "ScheduleGIDs"), "ScheduleGIDs" (203)
//     "XID"               the handset id (text)
//
// A "GID" of -2 means the explicit user list "UIDs"; any other value is a
// group chosen on the page. A flag is a long 1 and is removed when cleared.
//
// The root link "XIDIndex" (type 204, a unique relation map) maps each
// handset id to its user record. Invariant: a handset id belongs to at most
// one user, and every stored "XID" is a key of the index.
//
// A settings record is a named link of its parent, made when missing only
// while the user database is open for writing. Writing operations open it
// for writing themselves; read operations never create anything.
//
// Errors: kErrNoObject (7) SetUserXID without a handset id;
// kErrUserMissing (306) SetUserXID or SetScheduleAccessGroups for an unknown
// user; kErrRecordUnavailable (401) a settings record or list that cannot be
// had (an unknown or logged-out user among them), a handset id another user
// holds; kErrNoMobileAddress (1002) mail to the mobile address chosen by a user
// without one.
#ifndef TOVI_COMMON_TOVI_USER_LOGIC_H_
#define TOVI_COMMON_TOVI_USER_LOGIC_H_

#include "apps/user/user_logic.h"
#include "base/dword_array.h"
#include "base/types.h"
#include "common/schedule_mail_config.h"

// The report notice settings of one user.
class CQReportMailSettings {
 public:
  // 0 the e-mail address, 1 the mobile address, 2 both.
  int mail_to = 0;
  // 1 for a notice when a report is written, changed, commented.
  int notify_put = 0;
  int notify_modify = 0;
  int notify_comment = 0;
};

// The top page reload interval when the user has chosen none.
constexpr DWORD kDefaultReloadTime = 300000;
// The "GID" that stands for the explicit user list "UIDs".
constexpr int kUserListGID = -2;

class CQToviUserLogic : public CQUserLogic {
 public:
  explicit CQToviUserLogic(CQSystem* system);
  ~CQToviUserLogic() override;

  // ---- Settings records (tovi_user_logic.cc) ----

  // The "Config" child of a user record.
  virtual CQObject* GetConfigRecordName(CQObject* user);
  // The user's "Config"; null for an unknown user.
  virtual CQObject* GetUserConfigRecord(DWORD uid, int writable);
  // The "Schedule" child of a "Config" record.
  virtual CQObject* GetScheduleConfigName(CQObject* config);
  virtual CQObject* GetScheduleConfigRecord(DWORD uid, int writable);
  // The "Deliver" child of a "Schedule" record.
  virtual CQObject* GetDeliverListName(CQObject* schedule);

  // ---- Schedule mail (tovi_user_logic.cc) ----

  // Fills `out` from the user's settings. Without a "Schedule" record:
  // ClearScheduleMailSettings. MailTo is the stored kind only while the
  // user has a mobile address, else 0. Span, and with a nonzero Span the
  // time (when stored), Memo, Member and Holiday, come from "Deliver";
  // Span is 0 without it. Fields not named stay as they were.
  virtual void GetScheduleMailSettings(DWORD uid, CQScheduleMailConfig& out);
  // MailTo, RemindTime and Span := 0.
  virtual void ClearScheduleMailSettings(CQScheduleMailConfig& config);
  // Stores MailTo and RemindTime, and in "Deliver" Span; with a nonzero Span
  // also the time, Memo, Member and Holiday (each flag removed when 0), with
  // Span 0 those four are removed. Errors kErrRecordUnavailable (401),
  // kErrNoMobileAddress (1002).
  virtual void SetScheduleMailSettings(DWORD uid,
                                       const CQScheduleMailConfig& config);

  // ---- Schedule visibility (tovi_user_logic.cc) ----

  // The user's access value (0 when none is stored); `out` gets the user's
  // own groups when it is 1, else the stored "ScheduleGIDs".
  virtual int GetScheduleAccessGroups(DWORD uid, CQDWordArray& out);
  // "Schedule" := access, "ScheduleGIDs" := gids. kErrUserMissing (306) for an
  // unknown user, kErrRecordUnavailable (401) when the list cannot be had.
  virtual void SetScheduleAccessGroups(DWORD uid, int access,
                                       const CQDWordArray& gids);
  // The user's "Access" record; null for an unknown user.
  virtual CQObject* GetAccessRecord(DWORD uid, int writable);
  // Whether the viewer (0: the logged-in user) may see the user's
  // schedule: always the own one; everyone's with access value 0; else
  // those of the members of the viewer's listed groups.
  virtual int CanAccessSchedule(DWORD uid, DWORD viewer);
  // Leaves in `ids`, in their order, the users whose schedule the
  // logged-in user may see.
  virtual void FilterScheduleUsers(CQDWordArray& ids);

  // ---- Report settings (tovi_user_logic.cc) ----

  // All four values 0 first; 0 without the user's "Report" record. MailTo
  // as for the schedule mail, the notices as 0 or 1. 1.
  virtual int GetReportMailSettings(DWORD uid, CQReportMailSettings& out);
  // Stores the four values (notices as 0 or 1). Errors
  // kErrRecordUnavailable (401), kErrNoMobileAddress (1002).
  virtual void SetReportMailSettings(DWORD uid,
                                     const CQReportMailSettings& settings);
  // The "ToReadOnce" flag (0 without the record).
  virtual int GetToReadOnce(DWORD uid);
  // "GID" of the user's "Report": -1 without the record, 0 when not
  // stored; for kUserListGID `out` gets "UIDs" in order.
  virtual int GetReportViewUsers(DWORD uid, CQDWordArray& out);
  // "GID" := gid; for kUserListGID also "UIDs" := ids; "ToReadOnce" set or
  // removed. kErrRecordUnavailable (401).
  virtual void SetReportView(DWORD uid, int gid, const CQDWordArray& ids,
                             int to_read_once);

  // ---- Top page of the logged-in user (tovi_user_logic.cc) ----

  // "GID" of the "TopPage" (-1 without the record, 0 when not stored);
  // for kUserListGID `out` gets "UIDs", otherwise `myself` the flag.
  virtual int GetTopPageUsers(CQDWordArray& out, int& myself);
  // "GID" := gid; for kUserListGID "UIDs" := ids and "Myself" stays, otherwise
  // "Myself" set or removed. kErrRecordUnavailable (401) (also with nobody
  // logged in).
  virtual void SetTopPage(int gid, const CQDWordArray& ids, int myself);
  // "Reload" in milliseconds; kDefaultReloadTime when not stored.
  virtual DWORD GetReloadTime();
  // "Reload" := milliseconds. kErrRecordUnavailable (401).
  virtual void SetReloadTime(DWORD milliseconds);

  // ---- Login and handset id (tovi_user_xid.cc) ----

  // "XID" of the user record, or null.
  virtual const char* GetRecordXID(CQObject* user);
  // The user's "XID"; null for an unknown user or none.
  virtual const char* GetUserXID(DWORD uid, int writable);
  // The user holding the handset id; 0 when none or when that user has
  // been deleted.
  virtual DWORD FindUserIDByXID(const char* xid, int writable);
  // Gives the user the handset id, keeping "XIDIndex" in step. The same id
  // again leaves the index alone. Errors kErrNoObject (7) (no id),
  // kErrUserMissing (306) (unknown user), kErrRecordUnavailable (401) (no
  // index, or the id belongs to another user: nothing changes).
  virtual void SetUserXID(DWORD uid, const char* xid);
  // Removes the user's handset id and its index entry; nothing for an
  // unknown user or a user without one.
  virtual void ClearUserXID(DWORD uid);

  // ---- Names ----

  // The "Report" child of a "Config" record, made with `create` while the
  // database is writable.
  virtual CQObject* GetReportConfigName(CQObject* config, int create);
  virtual CQObject* GetReportConfigRecord(DWORD uid, int writable);
  // The root link "XIDIndex", made with `create`.
  virtual CQObject* GetXIDIndex(int create);
  // The user record of the handset id; null for an empty id.
  virtual CQObject* FindRecordByXID(const char* xid, int writable);

 private:
  // The logged-in user's "TopPage"; null when nobody is logged in.
  CQObject* GetTopPageRecord(int writable);
  // The link `name` of `parent` (type 202, made while writable); null for
  // a null parent.
  CQObject* GetConfigChild(CQObject* parent, const char* name);
  // The record, or kErrRecordUnavailable (401) when it is null.
  static CQObject* Require(CQObject* record);
  // kErrNoMobileAddress (1002) for a mail kind 1 or 2 while the user has no
  // mobile address.
  void CheckMobileMailTo(DWORD uid, int mail_to);
  // The stored kind while the user has a mobile address, else 0.
  int ReadMailTo(DWORD uid, CQObject* record);
  // "name" := 1, or removed for 0.
  void SetFlag(CQObject* record, const char* name, int on);
  // The long "name" stored, or removed for 0.
  void SetOrRemoveLong(CQObject* record, const char* name, int value);
  // The DWORD ids of the value array `name` of the record (type 203).
  void ReadIDs(CQObject* record, const char* name, CQDWordArray& out);
  void WriteIDs(CQObject* record, const char* name, const CQDWordArray& ids);
};

#endif  // TOVI_COMMON_TOVI_USER_LOGIC_H_
