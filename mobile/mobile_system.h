// CQToviMobileSystem: the system object of the mobile program `kesra`, which
// serves the browsers of Japanese handsets on the data, settings,
// password digests and template tree of the main program.
//
// What differs from the main program's system:
//   - the template directory is the configured one with "/mobile"
//     appended; the default page is "i" of the directory "common";
//   - the request prologue first tells the handset's carrier
//     (mobile/carrier.h); pages are sent without caching and without the
//     disk-warning banner and footer;
//   - handsets keep no cookies: the state of a visit (site password
//     passed, user logged in, back page) lives in a server-side session
//     (mobile/session.h) whose id travels in every link as "_ss";
//   - the site-password gate, the automatic login from the session or from
//     the handset id and the operations Login and Logout (mobile_gate.cc,
//     below);
//   - the emoji variables, the back page and the element forms of
//     handsets; the six mobile applications.
//
// Sessions. The files lie in GetSessionDirectory, "session" below the
// database directory: with the data, never below a served directory. The
// session of a request is the one "_ss" names when it opens (strict id
// syntax, not expired, not held by another request); the id written into
// links and redirects is always the open session's own id, never the
// request's text ("_ss" as a template value answers the session's id, or
// nothing).
//
// The gate (IsGatePassed, AutoLogin, BeginRequest):
//   - without a site password (no auth.txt; its place is decided by
//     CQCGIAppSystem::GetGatePasswordFilePath, as for the main program) the
//     gate is open; with one, the session's "auth" must equal the request's
//     user agent, or the request must log in by handset id;
//   - a handset id (the carrier's header: DoCoMo HTTP_X_DCMGUID, au
//     HTTP_X_UP_SUBNO, SoftBank HTTP_X_JPHONE_UID) is trusted only on a
//     GET from an address of the carriers' gateways (mobileip.ini beside
//     the program, mobile/carrier_address.h) and logs in the user who
//     stored it;
//   - every login, by password or by handset id, starts a new session (a
//     new id; the old session file is removed, only its "auth" carried
//     over), written only once the login has succeeded;
//   - a POST is served only to the page "gate", to the login page, or
//     within a session that logged its user in, and never with the Origin
//     (else Referer) of another site; any other POST gets the
//     login page, whose Login then acts as for a GET (it shows the form);
//   - a DoCoMo handset on a gateway address that sends no id is sent
//     once to its own query with "guid=ON" (GET only).
//
// Template operations (ASCII case ignored): "Login" (POST: the login),
// "Logout", "ResetBackPage", "SetBackPage", "ViewErrorMessage" (the text of
// the failure's code, for the error page); other names go to the shared
// product layer (product/tovi_base_system.h), as do the product's values,
// dates, product code, page areas and the first run of a fresh site. Template
// values: "_e" (the closing mark), "_au", the emoji variables
// (mobile/carrier.h), "_ss", "_qs" (the request's query without its "_ss"
// pairs, for the "_q" of the gate and login forms); others as the shared
// product layer.
//
// Errors: kErrNoMemory (1) an application cannot be allocated;
// kErrFileOpen (3) (the path) a session file cannot be created;
// kErrNoObject (7) a missing application; kErrLogin (303) a wrong user
// password (after the pause); kErrSitePassword (311) a wrong site password
// (after the pause); kErrMobileEmoji (1003) carrier emoji in an input.
#ifndef TOVI_MOBILE_MOBILE_SYSTEM_H_
#define TOVI_MOBILE_MOBILE_SYSTEM_H_

#include "base/qstring.h"
#include "base/types.h"
#include "mobile/carrier.h"
#include "mobile/session.h"
#include "product/tovi_base_system.h"

class CQToviMobileSystem : public CQToviBaseSystem {
 public:
  CQToviMobileSystem();
  ~CQToviMobileSystem() override;

  // ---- Carrier and emoji (mobile_system.cc) ----

  // The carrier from the request's headers (mobile/carrier.h).
  virtual void DetectCarrier();
  int GetCarrier() const { return carrier_; }
  void SetCarrier(int carrier) { carrier_ = carrier; }
  int IsDoCoMo() const { return carrier_ == kCarrierDoCoMo; }
  int IsAu() const { return carrier_ == kCarrierAu; }
  int IsSoftBank() const { return carrier_ == kCarrierSoftBank; }
  // The emoji in the request's carrier's form (mobile/carrier.h WriteEmoji).
  virtual int WriteEmoji(CQEmojiID emoji, CQString& out, int append);
  // HasCarrierEmoji for the request's carrier.
  virtual int HasCarrierEmoji(const char* text);
  // kErrMobileEmoji (1003) when the text holds the carrier's emoji.
  virtual void CheckEmojiInput(const char* text);

  // ---- Sessions (mobile_gate.cc) ----

  // "session" below the database directory.
  virtual void GetSessionDirectory(CQString& out);
  // Opens the session "_ss" names, once per request: 1 when it is open.
  virtual int OpenRequestSession();
  // OpenRequestSession, else a new session; its id into `id`.
  virtual void OpenOrCreateSession(CQString& id);
  // The open session's id, "" when none is open.
  virtual const char* GetSessionID();
  virtual const char* GetSessionValue(const char* name);
  virtual void SetSessionValue(const char* name, const char* value);
  virtual void RemoveSessionValue(const char* name);
  // OpenOrCreateSession when none is open, then Save.
  virtual void SaveSession();
  // "auth" := the request's user agent.
  virtual void SetSessionAuth();
  // "login" := the user id in decimal.
  virtual void SetSessionLogin(DWORD uid);
  CQSession& GetSession() { return session_; }

  // ---- Gate and login (mobile_gate.cc) ----

  // The carrier's handset id header, or null (also for no handset).
  virtual const char* GetHandsetID();
  // REMOTE_ADDR lies in a range of mobileip.ini.
  virtual int IsCarrierAddress();
  // The executable directory and "mobileip.ini".
  virtual void GetCarrierAddressFilePath(CQString& out);
  // The request's method is GET.
  virtual int IsGetRequest();
  // The user of the trusted handset id of this request (GET from a
  // gateway), else 0.
  virtual DWORD FindHandsetUser();
  // Starts a new session for a login of `uid`: a fresh id holding the
  // old session's "auth" and "login" = uid, saved; the old session file
  // is removed.
  virtual void StartLoginSession(DWORD uid);
  // Operation "Login": not a POST: 1. Else the user logic checks "uid" and
  // "password" (kErrLogin (303) after the pause); with "kl" from a trusted
  // handset the handset id is stored on the user; then the new session,
  // and a redirect to it with the pairs of "_q" other than "_ss"; 0.
  virtual int Login();
  // Operation "Logout": the logged-in user's handset id is removed, the
  // user logic logs out and the session forgets its "login"; 1.
  virtual int Logout();
  // The DoCoMo handset on a gateway address without its id: the redirect
  // to the same query with "guid=ON" (GET only, once); 1 when it was set.
  virtual int RedirectForHandsetID();

  // ---- Back page and chrome (mobile_system.cc) ----

  // "bp" := the request's query without its "_ss" pairs, "bc" := the
  // parameter "caption"; saved.
  virtual void SetBackPage();
  // Removes "bp" and "bc"; saved.
  virtual void ResetBackPage();
  // With a back page: the program, "?", the stored query and the session's
  // own "_ss"; 1. Without: the session's top page (program, "?_ss=" and
  // the id); 0. The URL is plain (not escaped).
  virtual int GetBackUrl(CQString& url);
  // GetBackUrl and its caption: without a back page "ﾄｯﾌﾟﾍﾟｰｼﾞへ", else
  // "bc" (+ "へ" when not empty) + "戻る". Both HTML-escaped, ready for an
  // attribute and a text. The result of GetBackUrl.
  virtual int GetBackLink(CQString& url, CQString& caption);
  // "<hr", with a colour ' color="..."', the closing mark, ">", CR LF;
  // `out` is replaced.
  virtual void WriteRule(CQString& out, const char* color);
  // " /" for au, else "".
  virtual const char* GetEmptyTagClose();
  // The program, "?", the pairs of `query` (text after "?" in a link) and
  // "_ss" with the session's own id last: a link within the session.
  virtual void MakeSessionUrl(const char* query, CQString& out);

  // ---- Error page (mobile_system.cc) ----

  // The message of error `code` from the main program's error page, whose
  // table holds one line "<code>: '<message>'," per code: handsets run no
  // scripts, so the mobile error page gets the text from here. The
  // message of code 0 when the table has none for `code`; empty without
  // the page. Never raises.
  virtual void GetErrorMessage(int code, CQString& out);

  // ---- Applications (mobile_system.cc) ----

  // The six mobile applications, each built with this system
  // (kErrNoMemory (1) when one cannot be allocated).
  virtual CQApplication* CreateToviUserMobileApp();
  virtual CQApplication* CreateReportMobileApp();
  virtual CQApplication* CreateScheduleMobileApp();
  virtual CQApplication* CreateMemoMobileApp();
  virtual CQApplication* CreateProjectMobileApp();
  virtual CQApplication* CreateSystemMobileApp();

  // ---- Overrides ----

  void SetDefaultDirectories() override;
  void MakeImageUrl(CQValue& value) override;
  void GetDefaultPageName(CQString& out) override { out = "i"; }
  void GetDefaultPageDirectory(CQString& out) override { out = "common"; }
  void BeginRequest() override;
  void GetLineBreakTag(CQString& out) override;
  void RegisterApplications() override;
  void AutoLogin() override;
  int IsGatePassed() override;
  void VerifyGatePassword(const char* password) override;
  CQValue* GetValue(const char* name) override;
  int DispatchOperation(const char* name, CQString& output) override;
  // Never: the mobile program has no administration, and a handset sends no
  // administrator cookie (without this, a site whose administrator password
  // is not set would count every handset as its administrator).
  int IsAdmin() override { return 0; }
  // Handsets keep no cookies, so a POST carries no form token: it changes
  // something only within the logged-in session that its "_ss" names (an id
  // no other site can know; BeginRequest), and one whose Origin (else
  // Referer) header names another site is refused with kErrCrossSite (18).
  void VerifyPostRequest() override;
  // A file sent by the pages carries X-Content-Type-Options: nosniff, so
  // that no browser takes it for another type than the one sent.
  void OutputPage() override;

 protected:
  // The request argument's text, or null.
  const char* RequestText(const char* name);
  // Whether a session login of this request's session let the user in.
  int HasSessionLogin() const { return session_login_; }

 private:
  // The query text without its "_ss" pairs (and without pairs holding a
  // control character); pairs joined by "&".
  static void DropSessionPairs(const char* query, CQString& out);

  // The main program's template directory, whose "mobile" is this tree.
  CQString main_html_dir_;
  CQSession session_;
  int carrier_;
  int session_tried_;
  int session_login_;
  int post_refused_;
  int mobile_auto_login_done_;
};

#endif  // TOVI_MOBILE_MOBILE_SYSTEM_H_
