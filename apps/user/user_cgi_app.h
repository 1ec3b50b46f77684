// CQUserCGIApp: the user application ("User"). Templates reach it by name
// to list, show, add, change, order and delete users and groups, to let a
// user edit the own profile and finish the first login, to ask about
// superiors and staff, to show the reporting tree and to read or set the
// daily backup time. It also carries the login: the gate runs AutoLogin
// once per request and passes its "Login" and "Logout" operations here.
//
// The logic object is a CQUserLogic, made on first use (CreateLogic).
//
// Login cookies (browser-session unless a lifetime is given):
//   "LOGINP"       login token (base/signed_token.h, kind 'L': the user id,
//                  an expiry kLoginTokenAge after the login and the user's
//                  login generation, signed with the server secret); set at
//                  login, on a password change of the logged-in user, after
//                  an automatic login
//   "ALOGINP"      a token of kind 'A' for "Expire" x 86400 seconds; set at
//                  a login that asks for automatic login while "Expire" of
//                  the "Login" record is not 0
//   "LASTLOGINID"  the user id, for 10 days
//   "ADMINP"       the administrator cookie of the gate; emptied at logout
// A token ends at its expiry, at the user's logout (in every browser) and
// at a change of the user's password: both raise the generation. A bad,
// stale or forged cookie never raises: the request stays without a login
// (a forged one counts as a wrong guess of the client's address).
//
// Credentials are read only from the body of a POST ("Login"); a password
// in a URL logs nobody in.
//
// Operations. Write operations act only on a POST request (any other
// method: nothing, 1); after their work they redirect to the return page
// with their extra arguments and return 0. View operations write a view
// (framework/view_item.h) into the output text and return 1; every text
// is escaped for a quoted script string and for HTML (whatever "_ne" says;
// e-mail, mobile address and memo also with links and line breaks in the
// "...Tag" views).
//
// The administrator's writes (users, groups, orders, the import and the
// backup time) first ask the system's CheckAdminRight: kErrAdminRight
// (313) unless the administrator test passed on an administration page.
//
// Errors: kErrNoMemory (1); kErrRetypeDiffers (301) password and retype differ;
// kErrLogin (303) a wrong login or a wrong current password;
// kErrTooManyAttempts (312) too many wrong passwords lately; kErrUserMissing
// (306) an unknown user (ViewUser) or nobody logged in; kErrRecordUnavailable
// (401) the first-login page with nobody logged in; kErrRecordMissing (403) an
// unknown group (ViewGroup); kErrArgMissing (404) a group without "name";
// kErrTextTooLong (406) a text over 4096 bytes; kErrNoUpload (503) "ImportUser"
// without a file; kErrUserCsv (308) the import found errors; and the logic's
// errors.
#ifndef TOVI_APPS_USER_USER_CGI_APP_H_
#define TOVI_APPS_USER_USER_CGI_APP_H_

#include "apps/user/user_data.h"
#include "base/qstring.h"
#include "base/types.h"
#include "framework/cgi_app_base.h"

class CQTime;
class CQUserLogic;
class CQUserTreeData;
class CQViewArrayItem;
class CQViewObjectItem;

// Kinds of the login tokens, and the lifetime of the browser-session one.
constexpr char kLoginTokenKind = 'L';
constexpr char kAutoLoginTokenKind = 'A';
constexpr INT64 kLoginTokenAge = 86400;

class CQUserCGIApp : public CQCGIAppBase {
 public:
  // No logic until first use.
  explicit CQUserCGIApp(CQSystem* system);
  ~CQUserCGIApp() override;

  const char* GetName() override { return "User"; }
  // The user logic, made with CreateLogic when there is none yet.
  CQLogicBase* GetLogic() override;
  // GetLogic as the user logic.
  CQUserLogic* GetUserLogic();

  // The operations of the table in user_cgi_app.cc; any other name: empty
  // output and 1.
  int DispatchOperation(const char* name, CQString& output) override;

  // A new CQUserLogic for the application's system (kErrNoMemory (1) when it
  // cannot be allocated).
  virtual CQUserLogic* CreateLogic();

  // ---- Login and cookies (user_cgi_app_login.cc) ----

  // Logs in from "LOGINP", or, when the request carries no "LOGINP" at all
  // (not even an empty one) and automatic login is on, from "ALOGINP"; a
  // login from "ALOGINP" also sets "LOGINP". Silent on any fault.
  virtual void AutoLogin();
  // The logic's Login with `password` (kErrTooManyAttempts (312), or
  // kErrLogin (303) after the pause), then "LOGINP", with `auto_login`
  // "ALOGINP", and "LASTLOGINID". 1.
  virtual int LoginUser(DWORD uid, const char* password, int auto_login);
  // The logged-in user's login generation is raised (every token of the
  // user ends); nobody logged in; "LOGINP", "ALOGINP" and "ADMINP"
  // emptied; the system's "_AExpire" := 0.
  virtual void LogoutUser();
  // The password form rule: the placeholder pair ("????????????????" and
  // "****************") changes nothing (0); a retype that differs raises
  // kErrRetypeDiffers (301); else the password is stored as a hash
  // (kErrUserMissing (306) for an unknown user; an empty one leaves the
  // account without a password that could log in), which ends the user's
  // tokens, and for the logged-in user "LOGINP" is renewed (1).
  virtual int StoreFormPassword(DWORD uid, const char* password,
                                const char* retype);
  virtual const char* GetLoginCookieName() { return "LOGINP"; }
  // 0 for the placeholder pair, 1 for anything else (a new password).
  static int IsPasswordChange(const char* password, const char* retype);
  // A signed token of `kind` for the user, valid `lifetime` seconds from
  // the run's start, carrying the user's login generation.
  virtual void MakeLoginToken(DWORD uid, char kind, INT64 lifetime,
                              CQString& out);
  // The user id of a token of `kind` that holds (signed, unexpired, of the
  // user's current generation, for a user with a password); 0 otherwise.
  virtual int ReadLoginToken(const char* token, char kind);
  // "LOGINP" := a token of kind 'L', for the browser session.
  virtual void SetLoginCookie(DWORD uid);
  virtual const char* GetAutoLoginCookieName() { return "ALOGINP"; }
  // Nothing while "Expire" is 0; else "ALOGINP" := the token for
  // "Expire" x 86400 seconds, and the system's "_AExpire" := that number.
  virtual void SetAutoLoginCookie(DWORD uid);
  virtual const char* GetLastLoginCookieName() { return "LASTLOGINID"; }
  // 10 days.
  virtual INT64 GetLastLoginCookieAge() { return 864000; }
  virtual const char* GetAdminCookieName() { return "ADMINP"; }
  // Forwarders to the logic.
  virtual int IsLoggedIn();
  virtual const char* GetLoginUserName();
  virtual DWORD GetLoginUserID();
  // The request's "LASTLOGINID" cookie, or null.
  virtual const char* GetLastLoginID();
  virtual const char* GetLoginUserEMail();
  virtual const char* GetLoginUserMobileAddress();
  virtual int GetLoginUserGroupID();

  // ---- Forwarders (user_cgi_app.cc) ----

  virtual int GetUserCount();
  virtual void CloseUserDatabase();

  // ---- Template operations of the gate (user_cgi_app_login.cc) ----

  // POST only (else nothing, 1): "uid", "password", "autologin" of the
  // request body to LoginUser; on the first login the argument "_q" :=
  // "_f=first_login". 1.
  virtual int Login();
  // With POST: LogoutUser, a redirect to the return page, 0.
  virtual int Logout();

  // ---- Write operations (user_cgi_app.cc) ----

  virtual int AddUser();
  virtual int ModifyUser();
  virtual int DeleteUser();
  virtual int DeleteAllUser();
  virtual int SetUserOrder();
  virtual int AddGroup();
  virtual int ModifyGroup();
  virtual int DeleteGroup();
  virtual int DeleteAllGroup();
  virtual int SetGroupOrder();
  // Only while the first login holds (else kErrRecordUnavailable (401)):
  // marks the first login done, stores the form's settings and password,
  // and redirects to the default page with "_nc=1".
  virtual int SetFirstLogin();
  // The uploaded "file" imported as users by the logic (kErrUserCsv (308) when
  // any record failed); kErrNoUpload (503) without an upload.
  virtual int ImportUser();

  // ---- View operations (user_cgi_app.cc) ----

  virtual int ViewUser(CQString& output, int detail, int tag);
  virtual int ViewUsers(CQString& output, int detail, int tag);
  virtual int ViewUserMobileAddresses(CQString& output, int tag);
  virtual int ViewGroupUsers(CQString& output, int detail, int tag);
  virtual int ViewGroup(CQString& output, int detail, int tag);
  virtual int ViewGroups(CQString& output, int detail, int tag);
  // The logged-in user's own profile and password (write operation); a new
  // password (not the placeholder pair) needs the current one in the
  // body's "current" (checked as a login: kErrLogin (303) after the pause).
  virtual int SetLoginUser();
  // "true" or "false": "uid" is above the logged-in user / below it at
  // any depth.
  virtual int IsSuperior(CQString& output);
  virtual int IsStaff(CQString& output);
  virtual int ViewRelativeUsers(CQString& output);
  // The failed records of the user import into `view` (the gate's error page
  // for kErrUserCsv (308)).
  virtual void ViewImportErrors(CQViewObjectItem* view);
  // The logic's backup time: 1, or 0 when none is set.
  virtual int GetBackupTime(CQTime& out);
  virtual int SetBackupTime();
  virtual int ViewBackupTime(CQString& output);

  // ---- User tree (user_cgi_app.cc) ----

  // One object for the node in `array`, with "users" for its children.
  virtual void WriteUserTreeNode(CQUserTreeData* node, int admin,
                                 CQViewArrayItem* array);
  // The whole reporting tree as an array of top-level users.
  virtual int ViewUserTree(int admin, CQString& output);

  // ---- Views of one record (user_cgi_app.cc) ----

  // Texts are always HTML-escaped: no request argument turns that off.
  virtual void WriteUserView(CQUserData& data, CQViewObjectItem* object,
                             int detail, int tag);
  virtual void WriteUserMobileView(CQUserData& data, CQViewObjectItem* object,
                                   int tag);
  virtual void WriteGroupView(CQGroupData& data, CQViewObjectItem* object,
                              int detail, int tag);

  // ---- Hooks (nothing here) ----

  virtual void OnUserAdded(DWORD uid) {}
  virtual void OnUserModified(DWORD uid) {}
  virtual void StoreFirstLoginSettings() {}

 private:
  // Whether the request's Cookie header names `name`, with any value
  // (the request's cookie list leaves out cookies with an empty value).
  int RequestCarriesCookie(const char* name);
  // A CQUserData from the form fields of AddUser and ModifyUser.
  void ReadUserForm(CQUserData& data);
  // The text of an argument, "" when missing (406 over 4096 bytes).
  const char* ArgText(const char* name);
  // The text flags of the views: kFlagScript (HTML and script string);
  // `tag` adds links and line breaks.
  static int TextFlags(int tag);
  // RedirectToPage to the return page with `extra`; 0.
  int RedirectWith(const char* extra);
  // A view array of the users of `ids` written by WriteUserView (mobile:
  // WriteUserMobileView).
  void WriteUserList(const CQDWordArray& ids, int detail, int tag, int mobile,
                     CQString& output);
  // The group `gid` for WriteGroupView; without `detail` only its id and
  // name, so that a list of groups does not load every member. 0 when the
  // group is unknown.
  int ReadGroupView(DWORD gid, int detail, CQGroupData& data);
  // "true" when `ids` holds "uid", else "false".
  void WriteMembership(const CQDWordArray& ids, CQString& output);
};

#endif  // TOVI_APPS_USER_USER_CGI_APP_H_
