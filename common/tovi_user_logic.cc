// The product user logic: the settings records, schedule mail, schedule
// visibility, report settings and the top page. Handset ids are in
// tovi_user_xid.cc.
#include "common/tovi_user_logic.h"

#include "base/date.h"
#include "base/exception.h"
#include "common/tovi_user_records.h"

namespace {

// Link and property names of the settings records.
constexpr char kConfig[] = "Config";
// Serves two records: it names the schedule link under the config record, and the access value in
// the access record.
constexpr char kSchedule[] = "Schedule";
constexpr char kDeliver[] = "Deliver";
constexpr char kReport[] = "Report";
constexpr char kTopPage[] = "TopPage";
constexpr char kAccess[] = "Access";
constexpr char kMailTo[] = "MailTo";
// The report and top page records both use this name and the next for their choice of users.
constexpr char kGID[] = "GID";
constexpr char kUIDs[] = "UIDs";

int IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

CQToviUserLogic::CQToviUserLogic(CQSystem* system) : CQUserLogic(system) {}

CQToviUserLogic::~CQToviUserLogic() = default;

// ---- Helpers ----

CQObject* CQToviUserLogic::GetConfigChild(CQObject* parent, const char* name) {
  // Null passes through, so the record getters can be nested without checks and a missing user
  // ends as a null record.
  if (parent == nullptr) return nullptr;
  return GetLinked(parent, name, kUserConfigObjectType);
}

// Used on the write paths, where a missing record is an error. The read paths test for null
// themselves and answer with defaults.
CQObject* CQToviUserLogic::Require(CQObject* record) {
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  return record;
}

void CQToviUserLogic::CheckMobileMailTo(DWORD uid, int mail_to) {
  // The values 1 and 2 include the mobile address, as the kinds 1 and 2 do in GetUserMailTo; other
  // values need no address.
  if (mail_to != 1 && mail_to != 2) return;
  if (IsEmpty(GetUserMobileAddress(uid, 1))) ThrowError(kErrNoMobileAddress);
}

int CQToviUserLogic::ReadMailTo(DWORD uid, CQObject* record) {
  // The stored choice is hidden, not erased. A stored 2 reads as 0 while the mobile address is
  // empty and as 2 again once one is set.
  if (IsEmpty(GetUserMobileAddress(uid, 0))) return 0;
  return GetLongProperty(record, kMailTo, 0);
}

void CQToviUserLogic::SetFlag(CQObject* record, const char* name, int on) {
  SetOrRemoveLong(record, name, on ? 1 : 0);
}

// Zero is kept as a missing property. Readers have to pass 0 as the default for such names, as the
// getters here do.
void CQToviUserLogic::SetOrRemoveLong(CQObject* record, const char* name,
                                      int value) {
  if (value != 0) {
    SetLongProperty(record, name, value);
  } else {
    DeleteProperty(record, name);
  }
}

void CQToviUserLogic::ReadIDs(CQObject* record, const char* name,
                              CQDWordArray& out) {
  GetDWordArray(GetLinked(record, name, -1), out);
}

void CQToviUserLogic::WriteIDs(CQObject* record, const char* name,
                               const CQDWordArray& ids) {
  // Passes the list type where ReadIDs passes -1, and throws if there is still no list to write
  // to.
  SetDWordArray(Require(GetLinked(record, name, kUserConfigValuesType)), ids);
}

// ---- Settings records ----

CQObject* CQToviUserLogic::GetConfigRecordName(CQObject* user) {
  return GetConfigChild(user, kConfig);
}

CQObject* CQToviUserLogic::GetUserConfigRecord(DWORD uid, int writable) {
  return GetConfigRecordName(FindUserRecord(uid, writable));
}

CQObject* CQToviUserLogic::GetScheduleConfigName(CQObject* config) {
  return GetConfigChild(config, kSchedule);
}

CQObject* CQToviUserLogic::GetScheduleConfigRecord(DWORD uid, int writable) {
  return GetScheduleConfigName(GetUserConfigRecord(uid, writable));
}

CQObject* CQToviUserLogic::GetDeliverListName(CQObject* schedule) {
  return GetConfigChild(schedule, kDeliver);
}

CQObject* CQToviUserLogic::GetReportConfigName(CQObject* config, int create) {
  if (config == nullptr) return nullptr;
  // GetConfigChild passes the type on reads as well; here a read passes -1, so a user without
  // report settings gives null and the getters can tell that nothing was stored.
  return GetLinked(config, kReport, create ? kUserConfigObjectType : -1);
}

CQObject* CQToviUserLogic::GetReportConfigRecord(DWORD uid, int writable) {
  return GetReportConfigName(GetUserConfigRecord(uid, writable), writable);
}

CQObject* CQToviUserLogic::GetAccessRecord(DWORD uid, int writable) {
  // This record hangs directly on the user record, beside the config record and not below it.
  return GetConfigChild(FindUserRecord(uid, writable), kAccess);
}

// Takes no user id: top page settings and the reload time belong to the logged-in user.
CQObject* CQToviUserLogic::GetTopPageRecord(int writable) {
  return GetConfigChild(GetUserConfigRecord(GetLoginUserID(), writable),
                        kTopPage);
}

// ---- Schedule mail ----

void CQToviUserLogic::GetScheduleMailSettings(DWORD uid,
                                              CQScheduleMailConfig& out) {
  CQObject* schedule = GetScheduleConfigRecord(uid, 0);
  if (schedule == nullptr) {
    ClearScheduleMailSettings(out);
    return;
  }
  out.mail_to = ReadMailTo(uid, schedule);
  out.remind_time = GetLongProperty(schedule, "RemindTime", 0);
  CQObject* deliver = GetDeliverListName(schedule);
  // Without a stored span there is no delivery. The time and flags in the output keep what the
  // caller had, so callers must check the span before using them.
  if (deliver == nullptr || GetProperty(deliver, "Span") == nullptr) {
    out.span = 0;
    return;
  }
  out.span = GetLongProperty(deliver, "Span", 0);
  if (out.span == 0) return;
  const CQTime* time = GetTimeProperty(deliver, "Time");
  if (time != nullptr) {
    out.hour = time->hour;
    out.minute = time->minute;
    out.second = time->second;
  }
  out.memo = GetLongProperty(deliver, "Memo", 0);
  out.member = GetLongProperty(deliver, "Member", 0);
  out.holiday = GetLongProperty(deliver, "Holiday", 0);
}

// Leaves the time and flags as they are, since span 0 already marks them as unused.
void CQToviUserLogic::ClearScheduleMailSettings(CQScheduleMailConfig& config) {
  config.mail_to = 0;
  config.remind_time = 0;
  config.span = 0;
}

void CQToviUserLogic::SetScheduleMailSettings(
    DWORD uid, const CQScheduleMailConfig& config) {
  CQObject* schedule = Require(GetScheduleConfigRecord(uid, 1));
  // Checked before the first property is written, so a refused destination leaves the stored
  // settings as they were.
  CheckMobileMailTo(uid, config.mail_to);
  SetLongProperty(schedule, kMailTo, config.mail_to);
  SetLongProperty(schedule, "RemindTime", config.remind_time);
  CQObject* deliver = Require(GetDeliverListName(schedule));
  SetLongProperty(deliver, "Span", config.span);
  // Removes the values of an earlier delivery, so only span 0 remains in the record.
  if (config.span == 0) {
    DeleteProperty(deliver, "Time");
    DeleteProperty(deliver, "Memo");
    DeleteProperty(deliver, "Member");
    DeleteProperty(deliver, "Holiday");
    return;
  }
  CQTime time;
  time.hour = config.hour;
  time.minute = config.minute;
  time.second = config.second;
  SetTimeProperty(deliver, "Time", time);
  SetFlag(deliver, "Memo", config.memo);
  SetFlag(deliver, "Member", config.member);
  SetOrRemoveLong(deliver, "Holiday", config.holiday);
}

// ---- Schedule visibility ----

int CQToviUserLogic::GetScheduleAccessGroups(DWORD uid, CQDWordArray& out) {
  out.RemoveAll();
  CQObject* access = GetAccessRecord(uid, 0);
  int value = access != nullptr ? GetLongProperty(access, kSchedule, 0) : 0;
  // The groups are read afresh from the user's memberships, so a later change of group takes
  // effect without storing the access again. A stored "ScheduleGIDs" list is ignored for this
  // value.
  if (value == 1) {
    GetUserGroupIDs(uid, out, 0);
  } else if (access != nullptr) {
    ReadIDs(access, "ScheduleGIDs", out);
  }
  return value;
}

void CQToviUserLogic::SetScheduleAccessGroups(DWORD uid, int access,
                                              const CQDWordArray& gids) {
  CQObject* record = GetAccessRecord(uid, 1);
  if (record == nullptr) ThrowError(kErrUserMissing);
  SetLongProperty(record, kSchedule, access);
  // Written for each access value, so an empty list replaces the groups of an earlier setting.
  WriteIDs(record, "ScheduleGIDs", gids);
}

// The viewer's own setting decides, not that of the schedule's owner. With access 2 and group 3
// stored, a viewer sees the members of group 3 and their own schedule; with access 0 they see
// everyone's. Viewer 0 stands for the logged-in user.
int CQToviUserLogic::CanAccessSchedule(DWORD uid, DWORD viewer) {
  if (viewer == 0) viewer = GetLoginUserID();
  if (viewer == uid) return 1;
  CQDWordArray gids;
  if (GetScheduleAccessGroups(viewer, gids) == 0) return 1;
  return IsMemberOfAnyGroup(gids, uid, 0) ? 1 : 0;
}

void CQToviUserLogic::FilterScheduleUsers(CQDWordArray& ids) {
  DWORD viewer = GetLoginUserID();
  CQDWordArray gids;
  // Access 0 has no limit, so the list stays as it came.
  if (GetScheduleAccessGroups(viewer, gids) == 0) return;
  CQDWordArray kept;
  for (int i = 0; i < ids.GetCount(); ++i) {
    DWORD uid = ids.GetAt(i);
    // The same rule as CanAccessSchedule, with the viewer's groups read once for the whole list.
    // The order of the ids is kept.
    if (uid == viewer || IsMemberOfAnyGroup(gids, uid, 0)) kept.Add(uid);
  }
  ids.Copy(kept);
}

// ---- Report settings ----

int CQToviUserLogic::GetReportMailSettings(DWORD uid,
                                           CQReportMailSettings& out) {
  // Reset before the lookup, so the caller has defaults even when the answer is 0.
  out = CQReportMailSettings();
  CQObject* report = GetReportConfigRecord(uid, 0);
  if (report == nullptr) return 0;
  out.mail_to = ReadMailTo(uid, report);
  out.notify_put = GetLongProperty(report, "NotifyPut", 0) != 0;
  out.notify_modify = GetLongProperty(report, "NotifyModify", 0) != 0;
  out.notify_comment = GetLongProperty(report, "NotifyComment", 0) != 0;
  return 1;
}

void CQToviUserLogic::SetReportMailSettings(
    DWORD uid, const CQReportMailSettings& settings) {
  CQObject* report = Require(GetReportConfigRecord(uid, 1));
  // Comes before the first write, so a refusal leaves the stored report mail settings unchanged.
  CheckMobileMailTo(uid, settings.mail_to);
  SetLongProperty(report, kMailTo, settings.mail_to);
  SetLongProperty(report, "NotifyPut", settings.notify_put != 0);
  SetLongProperty(report, "NotifyModify", settings.notify_modify != 0);
  SetLongProperty(report, "NotifyComment", settings.notify_comment != 0);
}

int CQToviUserLogic::GetToReadOnce(DWORD uid) {
  CQObject* report = GetReportConfigRecord(uid, 0);
  if (report == nullptr) return 0;
  return GetLongProperty(report, "ToReadOnce", 0) != 0;
}

int CQToviUserLogic::GetReportViewUsers(DWORD uid, CQDWordArray& out) {
  out.RemoveAll();
  CQObject* report = GetReportConfigRecord(uid, 0);
  // -1 means no report record; a record without a "GID" answers 0.
  if (report == nullptr) return -1;
  int gid = GetLongProperty(report, kGID, 0);
  if (gid == kUserListGID) ReadIDs(report, kUIDs, out);
  return gid;
}

void CQToviUserLogic::SetReportView(DWORD uid, int gid, const CQDWordArray& ids,
                                    int to_read_once) {
  CQObject* report = Require(GetReportConfigRecord(uid, 1));
  SetLongProperty(report, kGID, gid);
  // With another gid an older id list stays in the record, but GetReportViewUsers reads it only
  // for kUserListGID.
  if (gid == kUserListGID) WriteIDs(report, kUIDs, ids);
  SetFlag(report, "ToReadOnce", to_read_once);
}

// ---- Top page ----

int CQToviUserLogic::GetTopPageUsers(CQDWordArray& out, int& myself) {
  out.RemoveAll();
  CQObject* top = GetTopPageRecord(0);
  // The caller's `myself` is not touched here or for kUserListGID, so it must hold a value
  // beforehand.
  if (top == nullptr) return -1;
  int gid = GetLongProperty(top, kGID, 0);
  if (gid == kUserListGID) {
    ReadIDs(top, kUIDs, out);
  } else {
    myself = GetLongProperty(top, "Myself", 0);
  }
  return gid;
}

void CQToviUserLogic::SetTopPage(int gid, const CQDWordArray& ids, int myself) {
  CQObject* top = Require(GetTopPageRecord(1));
  SetLongProperty(top, kGID, gid);
  // Only the part that fits the gid is written. The other may keep an old value, which does no
  // harm because GetTopPageUsers chooses by the gid as well.
  if (gid == kUserListGID) {
    WriteIDs(top, kUIDs, ids);
  } else {
    SetFlag(top, "Myself", myself);
  }
}

DWORD CQToviUserLogic::GetReloadTime() {
  CQObject* top = GetTopPageRecord(0);
  if (top == nullptr) return kDefaultReloadTime;
  // The default covers a record that exists for the sake of the gid but has no "Reload" yet.
  return GetDWordProperty(top, "Reload", kDefaultReloadTime);
}

void CQToviUserLogic::SetReloadTime(DWORD milliseconds) {
  // The number is stored as given, without a range check.
  SetDWordProperty(Require(GetTopPageRecord(1)), "Reload", milliseconds);
}
