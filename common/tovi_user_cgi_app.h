// The product's user application ("User"): CQToviUserAppBase gives the
// user pages the product user logic (common/tovi_user_logic.h), and
// CQToviUserCGIApp adds the template operations of the personal settings.
//
// CQToviUserCGIApp compares operation names without regard to ASCII case,
// handles its own first and passes every other name to CQUserCGIApp.
// Write operations do nothing and answer 1 unless the request is a POST;
// then they store for the logged-in user (SetScheduleUserAccess: for the
// user "uid", by the administrator only: it asks the system's
// CheckAdminRight, kErrAdminRight (313)), redirect to the return page and
// answer 0. View operations
// write a view (framework/view_item.h) and answer 1.
//
//   "SetTopPage"        "member" nonzero: every "uid", gid -2; else "gid"
//                       and "myself"
//   "SetReloadTime"     "reload" (milliseconds)
//   "SetScheduleMail"   "mailto", "remindtime", "deliver"; with "deliver"
//                       nonzero also "hour", "minute", "span", "holiday",
//                       and the omit flags from "memo" and "member": 1
//                       when the parameter is absent, 0 when present
//   "SetScheduleUserAccess"  "uid", "access"; for 2 every "access_gids"
//   "SetReportMail"     "notify" (with it "notify_modify"),
//                       "notify_comment", "mailto" (default 1)
//   "SetReportView"     "member" nonzero: every "uid", gid -2; else "gid";
//                       "toread_once"
//   "ViewTopPageConfig" { gid, uids (gid -2) | myself "true"/"false" }
//   "GetReloadTime"     the milliseconds as "%d"
//   "ViewScheduleMail"  { mobile_address, mailto, remindtime (nonzero);
//                       with a span: hour, minute, span, and memo, member,
//                       holiday "true" when set }
//   "ViewScheduleAccessUsers"  WriteScheduleAccess of the members of "gid"
//                       (every user for 0)
//   "ViewScheduleUserAccess"   WriteScheduleAccess of "uid"
//   "ViewScheduleLoginUserAccess"  that of the logged-in user
//   "ViewScheduleUsers", "ViewScheduleGroups", "ViewScheduleRelativeUsers"
//                       users, groups (members filtered) and the relative
//                       users whose schedule the logged-in user may see
//   "ViewReportMail"    { mobile_address, notify, notify_modify,
//                       notify_comment, mailto }
//   "ViewReportView"    { gid, uids (gid -2), toread_once }
//   "Logout"            logs out on a POST (a link cannot log anybody
//                       out) and answers 1
//
// Errors: kErrUserMissing (306) WriteScheduleAccess for an unknown user; and
// the logic's.
#ifndef TOVI_COMMON_TOVI_USER_CGI_APP_H_
#define TOVI_COMMON_TOVI_USER_CGI_APP_H_

#include "apps/user/user_cgi_app.h"
#include "common/schedule_mail_config.h"

class CQToviUserLogic;

class CQToviUserAppBase : public CQUserCGIApp {
 public:
  explicit CQToviUserAppBase(CQSystem* system);
  ~CQToviUserAppBase() override;

  // A new CQToviUserLogic for the application's system (kErrNoMemory (1) when
  // it cannot be allocated).
  CQUserLogic* CreateLogic() override;
  // GetLogic as the product user logic.
  virtual CQToviUserLogic* GetToviUserLogic();
};

class CQToviUserCGIApp : public CQToviUserAppBase {
 public:
  explicit CQToviUserCGIApp(CQSystem* system);
  ~CQToviUserCGIApp() override;

  int DispatchOperation(const char* name, CQString& output) override;
  // LogoutUser on a POST only; 1, so the page goes on.
  int Logout() override;
  // The logged-in user's mobile address from "mobile_address"; with
  // "smtp" in the request also the schedule mail form as "SetScheduleMail"
  // reads it.
  void StoreFirstLoginSettings() override;

  // ---- Write operations ----

  virtual int SetTopPage();
  virtual int SetReloadTime();
  virtual int SetScheduleMail();
  virtual int SetScheduleUserAccess();
  virtual int SetReportMail();
  virtual int SetReportView();

  // ---- View operations ----

  virtual int ViewTopPageConfig(CQString& output);
  virtual int GetReloadTime(CQString& output);
  virtual int ViewScheduleMail(CQString& output);
  virtual int ViewScheduleAccessUsers(CQString& output);
  virtual int ViewScheduleUserAccess(CQString& output);
  virtual int ViewScheduleLoginUserAccess(CQString& output);
  // "id", "name" (also of a deleted user; kErrUserMissing (306) when the id has
  // no name), "access" and, when that is nonzero, "access_gids".
  virtual void WriteScheduleAccess(DWORD uid, CQViewObjectItem* view);
  virtual int ViewScheduleUsers(CQString& output);
  virtual int ViewScheduleGroups(CQString& output);
  virtual int ViewScheduleRelativeUsers(CQString& output);
  virtual int ViewReportMail(CQString& output);
  virtual int ViewReportView(CQString& output);

 private:
  // The schedule mail form of "SetScheduleMail".
  void ReadScheduleMailForm(CQScheduleMailConfig& config);
  // "member" nonzero: every "uid" into `ids` and -2; else "gid".
  int ReadViewChoice(CQDWordArray& ids);
  // RedirectToPage to the return page; 0.
  int RedirectBack();
  // An array property of the ids as DWORD items.
  void SetIDs(CQViewObjectItem* object, const char* name,
              const CQDWordArray& ids);
  // "true" or "false".
  void SetBoolean(CQViewObjectItem* object, const char* name, int value);
};

#endif  // TOVI_COMMON_TOVI_USER_CGI_APP_H_
