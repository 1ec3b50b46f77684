// The thin mobile applications of users and administration.
//
// CQToviUserMobileApp ("User") adds to the user pages of the shared user
// application the user select and the keep-login check box of the mobile
// login page:
//   "ViewUserSelect"      a select "uid" over every user in list order,
//                         none selected; the output is replaced; 1
//   "ViewAutoLoginCheck"  on a request from a carrier gateway
//                         (CQToviMobileSystem::IsCarrierAddress) a check box
//                         "kl" (value "1", not checked), "ﾛｸﾞｲﾝ状態を保持する"
//                         and a line break; else nothing; 1
//   "Login"               the mobile system's session login (never the
//                         cookie login of the main program)
//   "Logout"              the mobile system's Logout on any request method:
//                         the handset id is dropped, the user logged out and
//                         the session's login ended; 1, the page goes on
// Any other name goes to the shared user application (CQUserCGIApp).
//
// CQSystemMobileApp ("System") offers only "ViewBackPage": a link with the
// key '0' (its emoji on handsets, no fallback) to the session's back page
// (CQToviMobileSystem::GetBackLink); any other name: empty output and 1.
//
// Errors: kErrNoObject (7) without the mobile system object.
#ifndef TOVI_MOBILE_USER_MOBILE_APP_H_
#define TOVI_MOBILE_USER_MOBILE_APP_H_

#include "apps/system/system_cgi_app.h"
#include "common/tovi_user_cgi_app.h"
#include "mobile/mobile_app_base.h"

class CQToviUserMobileApp : public CQToviMobileAppBase,
                            public CQToviUserAppBase {
 public:
  explicit CQToviUserMobileApp(CQSystem* system);
  ~CQToviUserMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;
  int Login() override;
  int Logout() override;
  virtual int ViewUserSelect(CQString& output);
  virtual int ViewAutoLoginCheck(CQString& output);
};

class CQSystemMobileApp : public CQToviMobileAppBase, public CQSystemAppBase {
 public:
  explicit CQSystemMobileApp(CQSystem* system);
  ~CQSystemMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;
  virtual int ViewBackPage(CQString& output);
};

#endif  // TOVI_MOBILE_USER_MOBILE_APP_H_
