/*
 * Maps operation names, compared without regard to ASCII case, to page fragments and login
 * actions. Login, logout, the carrier check and the back link are all delegated to the mobile
 * system object, so these classes hold no state of their own.
 */
#include "mobile/user_mobile_app.h"

#include "base/sjis.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

CQToviUserMobileApp::CQToviUserMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQToviUserAppBase(system) {}

CQToviUserMobileApp::~CQToviUserMobileApp() = default;

int CQToviUserMobileApp::DispatchOperation(const char* name, CQString& output) {
  auto is = [name](const char* operation) {
    return CompareNoCaseSjis(name, operation) == 0;
  };
  if (is("ViewUserSelect")) return ViewUserSelect(output);
  if (is("ViewAutoLoginCheck")) return ViewAutoLoginCheck(output);
  // Login and Logout take no output argument, so the output is cleared here for them.
  if (is("Login") || is("Logout")) {
    output.Empty();
    return is("Login") ? Login() : Logout();
  }
  // The qualified call runs the inherited dispatcher; an unqualified one would call this method
  // again without end.
  return CQUserCGIApp::DispatchOperation(name, output);
}

int CQToviUserMobileApp::Login() { return GetMobileSystem()->Login(); }

int CQToviUserMobileApp::Logout() { return GetMobileSystem()->Logout(); }

int CQToviUserMobileApp::ViewUserSelect(CQString& output) {
  WriteUserSelect(output, "uid", 0, 0);
  return 1;
}

int CQToviUserMobileApp::ViewAutoLoginCheck(CQString& output) {
  output.Empty();
  // Leaving the box out is a normal result, hence 1 with empty output.
  if (!GetMobileSystem()->IsCarrierAddress()) return 1;
  WriteCheckBox(output, "kl", "1", 0, 1);
  output.Append(kJaKeepLogin);
  WriteLineBreak(output);
  return 1;
}

CQSystemMobileApp::CQSystemMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQSystemAppBase(system) {}

CQSystemMobileApp::~CQSystemMobileApp() = default;

int CQSystemMobileApp::DispatchOperation(const char* name, CQString& output) {
  if (CompareNoCaseSjis(name, "ViewBackPage") == 0) {
    return ViewBackPage(output);
  }
  output.Empty();
  return 1;
}

int CQSystemMobileApp::ViewBackPage(CQString& output) {
  CQString url;
  CQString caption;
  GetMobileSystem()->GetBackLink(url, caption);
  WriteLink(output, caption.GetString(), url.GetString(), 0, '0', nullptr);
  return 1;
}
