// CQToviLogicBase: the users through the user logic, change stamps, the
// other applications' logic and the cross-application operations.
#include "common/tovi_logic_base.h"

#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/value.h"
#include "common/tovi_user_logic.h"
#include "framework/cgi_app_base.h"
#include "framework/system.h"

namespace {

// The logic of the application `name` of `system` as a T; error 7 when
// there is no such CGI application or its logic is not a T.
template <typename T>
T* AppLogicAs(CQSystem* system, const char* name) {
  // A null result of FindApplication passes through dynamic_cast as null, so an unknown name and
  // an application that is not a CGI application both end at the single test below.
  auto* app = dynamic_cast<CQCGIAppBase*>(system->FindApplication(name));
  if (app == nullptr) ThrowError(kErrNoObject);
  // The real type of the logic object decides here. The same "User" application can satisfy a
  // request for CQUserLogic and still fail one for CQToviUserLogic.
  T* logic = dynamic_cast<T*>(app->GetLogic());
  if (logic == nullptr) ThrowError(kErrNoObject);
  return logic;
}

}  // namespace

// The base class receives the pointer before the body tests it. When the test throws, construction
// fails, so no caller ever holds a logic without a system.
CQToviLogicBase::CQToviLogicBase(CQSystem* system)
    : CQAppLogicBase(system), app_system_(system) {
  if (system == nullptr) ThrowError(kErrNoObject);
}

// app_system_ is a plain pointer that is not deleted here, so the system has to outlive the logic.
CQToviLogicBase::~CQToviLogicBase() = default;

// ---- The logged-in user and the users ----

CQUserLogic* CQToviLogicBase::GetUserLogic() {
  // The lookup runs again on each call and nothing is cached. The user methods below go through
  // this virtual method, so overriding it redirects them all, and a missing "User" application
  // makes each of them raise error 7.
  return AppLogicAs<CQUserLogic>(GetSystem(), "User");
}

DWORD CQToviLogicBase::RequireLoginUserID() {
  DWORD uid = GetLoginUserID();
  // User id 0 stands for nobody logged in. Callers that can live without a user take
  // GetLoginUserID and test for 0 themselves.
  if (uid == 0) ThrowError(kErrLogin);
  return uid;
}

DWORD CQToviLogicBase::GetLoginUserID() {
  return GetUserLogic()->GetLoginUserID();
}

int CQToviLogicBase::GetLoginUserData(int writable, CQUserData& out) {
  return GetUserLogic()->GetLoginUserData(writable, out);
}

const char* CQToviLogicBase::GetLoginUserName(int writable) {
  return GetUserLogic()->GetLoginUserName(writable);
}

const char* CQToviLogicBase::GetLoginUserEMail(int writable) {
  DWORD uid = GetLoginUserID();
  // The test for 0 comes first so that GetUserEMail is not asked for the address of user 0.
  return uid == 0 ? nullptr : GetUserEMail(uid, writable);
}

int CQToviLogicBase::GetLoginUserGroupID(int writable) {
  return GetUserLogic()->GetLoginUserGroupID(writable);
}

int CQToviLogicBase::IsAdmin() {
  // The gate gives "_IsAdmin" a value only when the administrator test
  // passed; the system's fallback to the request arguments must not let a
  // request claim it.
  CQSystem* system = GetSystem();
  CQValue* value = system->GetValue("_IsAdmin");
  // This compares addresses, not contents. If a request carries "_IsAdmin" and the gate set
  // nothing, GetValue falls back to the request's own object, both pointers are equal and the
  // result is 0. A value set by the gate is a different object and gives 1, whatever it contains.
  return value != nullptr && value != system->GetRequestArg("_IsAdmin");
}

void CQToviLogicBase::GetUserIDs(CQDWordArray& out, int writable) {
  GetUserLogic()->GetUserIDs(out, writable);
}

int CQToviLogicBase::UserExists(DWORD uid, int writable) {
  return GetUserLogic()->UserExists(uid, writable);
}

int CQToviLogicBase::GetUserData(DWORD uid, int writable, CQUserData& out) {
  return GetUserLogic()->GetUserData(uid, writable, out);
}

void CQToviLogicBase::GetUserGroupIDs(DWORD uid, CQDWordArray& out,
                                      int writable) {
  GetUserLogic()->GetUserGroupIDs(uid, out, writable);
}

// The pointer comes straight from the user logic without a copy, so how long the text stays valid
// is decided there.
const char* CQToviLogicBase::GetUserName(DWORD uid, int writable) {
  return GetUserLogic()->GetUserName(uid, writable);
}

const char* CQToviLogicBase::GetAnyUserName(DWORD uid, int writable) {
  return GetUserLogic()->GetAnyUserName(uid, writable);
}

const char* CQToviLogicBase::GetUserEMail(DWORD uid, int writable) {
  return GetUserLogic()->GetUserEMail(uid, writable);
}

const char* CQToviLogicBase::GetUserMobileAddress(DWORD uid, int writable) {
  return GetUserLogic()->GetUserMobileAddress(uid, writable);
}

void CQToviLogicBase::GetGroupIDs(CQDWordArray& out, int writable) {
  GetUserLogic()->GetGroupIDs(out, writable);
}

int CQToviLogicBase::GroupExists(DWORD gid, int writable) {
  return GetUserLogic()->GroupExists(gid, writable);
}

int CQToviLogicBase::GetGroupData(DWORD gid, int writable, CQGroupData& out) {
  return GetUserLogic()->GetGroupData(gid, writable, out);
}

void CQToviLogicBase::GetGroupMemberIDs(DWORD gid, CQDWordArray& out,
                                        int writable) {
  GetUserLogic()->GetGroupMemberIDs(gid, out, writable);
}

int CQToviLogicBase::IsGroupMember(DWORD gid, DWORD uid, int writable) {
  return GetUserLogic()->IsGroupMember(gid, uid, writable);
}

int CQToviLogicBase::IsMemberOfAnyGroup(const CQDWordArray& gids, DWORD uid,
                                        int writable) {
  return GetUserLogic()->IsMemberOfAnyGroup(gids, uid, writable);
}

CQObject* CQToviLogicBase::OpenUserDatabase(DWORD uid, int writable) {
  return GetUserLogic()->OpenUserDatabase(uid, writable);
}

CQObject* CQToviLogicBase::OpenLoginUserDatabase(int writable) {
  return GetUserLogic()->OpenLoginUserDatabase(writable);
}

CQObject* CQToviLogicBase::GetUserPersonalRecord(DWORD uid, const char* link,
                                                 int writable, int type_id) {
  CQObject* root = OpenUserDatabase(uid, writable);
  // FindOrCreateLinked needs a root to search, so a database that does not open ends the call
  // here, even when `writable` asks for the record to be made.
  if (root == nullptr) return nullptr;
  return FindOrCreateLinked(root, link, writable, type_id);
}

CQObject* CQToviLogicBase::GetLoginUserPersonalRecord(const char* link,
                                                      int writable,
                                                      int type_id) {
  // No user id is fetched here. The user logic finds the logged-in user while opening, and a null
  // root covers the case of nobody being logged in.
  CQObject* root = OpenLoginUserDatabase(writable);
  if (root == nullptr) return nullptr;
  return FindOrCreateLinked(root, link, writable, type_id);
}

DWORD CQToviLogicBase::GetSuperiorID(DWORD uid, int writable) {
  return GetUserLogic()->GetSuperiorID(uid, writable);
}

void CQToviLogicBase::GetSuperiorIDs(DWORD uid, CQDWordArray& out,
                                     int writable) {
  GetUserLogic()->GetSuperiorIDs(uid, out, writable);
}

int CQToviLogicBase::IsSuperior(DWORD uid, DWORD other, int writable) {
  CQDWordArray superiors;
  GetSuperiorIDs(uid, superiors, writable);
  // Find gives a position, and 0 is a hit. With the chain {3, 5}, top-most first, asking for 3
  // finds position 0, so the test must be >= 0 and not > 0.
  return superiors.Find(other) >= 0;
}

void CQToviLogicBase::GetStaffIDs(DWORD uid, CQDWordArray& out, int writable,
                                  int recursive) {
  GetUserLogic()->GetStaffIDs(uid, out, writable, recursive);
}

int CQToviLogicBase::HasStaffs(DWORD uid, int writable) {
  return GetUserLogic()->HasStaffs(uid, writable);
}

void CQToviLogicBase::GetRelativeUserIDs(CQDWordArray& out, int writable) {
  GetUserLogic()->GetRelativeUserIDs(out, writable);
}

// The user logic answers this directly, so overriding GetStaffIDs does not change it. IsSuperior
// differs: it is worked out from GetSuperiorIDs and follows an override of that.
int CQToviLogicBase::IsStaff(DWORD uid, DWORD other, int writable,
                             int recursive) {
  return GetUserLogic()->IsStaff(uid, other, writable, recursive);
}

// ---- Change stamps ----

void CQToviLogicBase::SetCreateStamp(CQObject* record, DWORD uid,
                                     const CQDateTime* when) {
  // Only the creation pair is written. A new record that should also carry "MUID" and "MDT" needs
  // a separate call of SetModifyStamp.
  SetStamp(record, "CUID", "CDT", uid, when);
}

void CQToviLogicBase::SetModifyStamp(CQObject* record, DWORD uid,
                                     const CQDateTime* when) {
  SetStamp(record, "MUID", "MDT", uid, when);
}

void CQToviLogicBase::SetStamp(CQObject* record, const char* uid_name,
                               const char* time_name, DWORD uid,
                               const CQDateTime* when) {
  // GetLoginUserID is used rather than RequireLoginUserID, so a run without a login stores 0 as
  // the user instead of failing.
  SetDWordProperty(record, uid_name, uid != 0 ? uid : GetLoginUserID());
  // Declared outside the block because `when` may point to it until the time is written at the
  // end.
  CQDateTime now;
  if (when == nullptr) {
    GetNowDateTime(now);
    when = &now;
  }
  SetDateTimeProperty(record, time_name, *when);
}

// ---- Other applications' logic ----

CQSystem* CQToviLogicBase::GetAppSystem() {
  if (app_system_ == nullptr) ThrowError(kErrNoObject);
  return app_system_;
}

// The result is typed as the common base, and virtual dispatch reaches the application's own
// override. "User" cannot be fetched this way, as its logic is not a CQToviLogicBase.
CQToviLogicBase* CQToviLogicBase::FindAppLogic(const char* name) {
  return AppLogicAs<CQToviLogicBase>(GetAppSystem(), name);
}

CQToviLogicBase* CQToviLogicBase::Owner(CQToviLogicBase* owner) {
  // Example: IsHoliday called on the memo logic fetches the "System" logic, a different object,
  // and runs its override. If "System" has no override, this base version runs again on the
  // "System" object itself, finds itself as owner and stops here instead of recursing.
  if (owner == this) ThrowError(kErrNoObject);
  return owner;
}

CQToviUserLogic* CQToviLogicBase::GetToviUserLogic() {
  // Uses AppLogicAs directly because FindAppLogic would reject this type.
  return AppLogicAs<CQToviUserLogic>(GetAppSystem(), "User");
}

CQToviLogicBase* CQToviLogicBase::GetReportLogic() {
  return FindAppLogic("Report");
}

CQToviLogicBase* CQToviLogicBase::GetProjectLogic() {
  return FindAppLogic("Project");
}

CQToviLogicBase* CQToviLogicBase::GetScheduleLogic() {
  return FindAppLogic("Schedule");
}

// None of the forwarding operations below goes through this one.
CQToviLogicBase* CQToviLogicBase::GetMemoLogic() {
  return FindAppLogic("Memo");
}

CQToviLogicBase* CQToviLogicBase::GetSystemLogic() {
  return FindAppLogic("System");
}

// ---- Cross-application operations ----

int CQToviLogicBase::GetTopPageUsers(CQDWordArray& out, int& myself) {
  // No Owner test is needed: a CQToviUserLogic is not a CQToviLogicBase, so it cannot be this
  // object and the call cannot come back here.
  return GetToviUserLogic()->GetTopPageUsers(out, myself);
}

int CQToviLogicBase::GetCustomNo() {
  // Reached only on a logic that does not override the operation; the "System" logic's own
  // override replaces this body. The other forwards through Owner work the same way.
  return Owner(GetSystemLogic())->GetCustomNo();
}

const char* CQToviLogicBase::GetProductName() {
  return Owner(GetSystemLogic())->GetProductName();
}

const char* CQToviLogicBase::GetProgramName() {
  return Owner(GetSystemLogic())->GetProgramName();
}

// Despite the name, this is a site-wide word and not the name of one project, so "System" answers
// it and not "Project".
const char* CQToviLogicBase::GetProjectName() {
  return Owner(GetSystemLogic())->GetProjectName();
}

const char* CQToviLogicBase::GetProjectItemName() {
  return Owner(GetSystemLogic())->GetProjectItemName();
}

const char* CQToviLogicBase::GetAnniversaryName(const CQDate& date,
                                                int writable) {
  return Owner(GetSystemLogic())->GetAnniversaryName(date, writable);
}

int CQToviLogicBase::IsHoliday(const CQDate& date, int writable) {
  return Owner(GetSystemLogic())->IsHoliday(date, writable);
}

int CQToviLogicBase::PreviousWorkingDay(CQDate& date, int writable) {
  // `date` is passed by reference, so the owner moves the caller's own object. Keep a copy if the
  // starting day is still needed.
  return Owner(GetSystemLogic())->PreviousWorkingDay(date, writable);
}

int CQToviLogicBase::GetScheduleAccessGroups(DWORD uid, CQDWordArray& out) {
  return GetToviUserLogic()->GetScheduleAccessGroups(uid, out);
}

int CQToviLogicBase::CanAccessSchedule(DWORD uid, DWORD viewer) {
  return GetToviUserLogic()->CanAccessSchedule(uid, viewer);
}

void CQToviLogicBase::FilterScheduleUsers(CQDWordArray& ids) {
  // The caller's array is filtered in place, so ids that are removed are lost to the caller.
  GetToviUserLogic()->FilterScheduleUsers(ids);
}

int CQToviLogicBase::GetProjectData(CQProjectData& data, int writable,
                                    int unload) {
  // `data` works in both directions: the caller sets the id, and the owner reads it and fills in
  // the rest.
  return Owner(GetProjectLogic())->GetProjectData(data, writable, unload);
}

int CQToviLogicBase::GetProjectCount(int writable) {
  return Owner(GetProjectLogic())->GetProjectCount(writable);
}

const char* CQToviLogicBase::GetProjectShortName(DWORD pid, int writable) {
  return Owner(GetProjectLogic())->GetProjectShortName(pid, writable);
}

int CQToviLogicBase::HasProjectWorks(DWORD pid, int writable, int unload) {
  // The question concerns a project, but the work rows belong to the reports, so the "Report"
  // logic is asked.
  return Owner(GetReportLogic())->HasProjectWorks(pid, writable, unload);
}

const char* CQToviLogicBase::GetProjectCode(DWORD pid, int writable) {
  return Owner(GetProjectLogic())->GetProjectCode(pid, writable);
}

void CQToviLogicBase::CloseProjectDatabase() {
  // Even this release needs a "Project" application. Without one it raises error 7, which matters
  // to callers that use it while cleaning up.
  Owner(GetProjectLogic())->CloseProjectDatabase();
}

int CQToviLogicBase::GetScheduleData(CQScheduleData& data, int writable,
                                     int unload) {
  return Owner(GetScheduleLogic())->GetScheduleData(data, writable, unload);
}

void CQToviLogicBase::GetDateSchedules(DWORD uid, const CQDate& date,
                                       CQPtrList<CQScheduleData>& out,
                                       int writable, DWORD viewer) {
  // `viewer` goes on unchanged, 0 included; the schedule logic turns 0 into the logged-in user.
  Owner(GetScheduleLogic())->GetDateSchedules(uid, date, out, writable, viewer);
}

void CQToviLogicBase::GetDaySchedules(DWORD uid, const CQDate& date,
                                      CQPtrList<CQScheduleData>& out,
                                      int writable, DWORD viewer) {
  // Holds only the timed entries. Since both methods append, calling GetDateSchedules first and
  // this one second on the same list gives the all-day entries followed by the timed ones.
  Owner(GetScheduleLogic())->GetDaySchedules(uid, date, out, writable, viewer);
}

int CQToviLogicBase::IsMailSendable(int writable) {
  return Owner(GetSystemLogic())->IsMailSendable(writable);
}

int CQToviLogicBase::GetSMTPServer(CQSMTPServerInfo& info, int writable) {
  // A result of 0 is handed back and not turned into an error, so the caller must test it before
  // using `info`.
  return Owner(GetSystemLogic())->GetSMTPServer(info, writable);
}
