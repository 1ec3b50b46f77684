// The mobile system object: carrier, directories, prologue, applications,
// template values and operations, back page and element forms.
#include "mobile/mobile_system.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "apps/project/project_app_base.h"
#include "apps/system/system_cgi_app.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "base/string_list.h"
#include "common/tovi_user_cgi_app.h"
#include "mobile/ja_texts.h"
#include "mobile/memo_mobile_app.h"
#include "mobile/project_mobile_app.h"
#include "mobile/report_mobile_app.h"
#include "mobile/schedule_mobile_app.h"
#include "mobile/user_mobile_app.h"

namespace {

// A line "<code>: '<message>'" (anything after the last quote ignored):
// 1 with the code and the message between the first and the last quote.
// The quote is never the second byte of a Shift_JIS character.
int ParseMessageLine(const char* line, int& code, CQString& message) {
  // Tested first because strtol would also accept leading blanks and a sign. The cast matters for
  // Shift_JIS lines, whose high bytes may be negative as char, which isdigit does not allow.
  if (!isdigit(static_cast<unsigned char>(*line))) return 0;
  char* end = nullptr;
  long number = strtol(line, &end, 10);
  if (strncmp(end, ": '", 3) != 0) return 0;
  const char* text = end + 3;
  // Searching from the end lets the message contain quotes itself: 12: 'Can't open', gives code 12
  // and the message Can't open, without the comma.
  const char* close = strrchr(text, '\'');
  if (close == nullptr) return 0;
  code = static_cast<int>(number);
  message.Empty();
  message.AppendN(text, static_cast<int>(close - text));
  return 1;
}

// The carrier headers that mark a SoftBank handset.
constexpr const char* kJPhoneHeaders[] = {
    "HTTP_X_JPHONE_COLOR", "HTTP_X_JPHONE_DISPLAY", "HTTP_X_JPHONE_MSNAME",
    "HTTP_X_JPHONE_SOUND"};

}  // namespace

CQToviMobileSystem::CQToviMobileSystem()
    : carrier_(kCarrierNone),
      session_tried_(0),
      session_login_(0),
      post_refused_(0),
      mobile_auto_login_done_(0) {}

CQToviMobileSystem::~CQToviMobileSystem() = default;

const char* CQToviMobileSystem::RequestText(const char* name) {
  // Null means the argument was not sent, empty text that it was sent empty; callers such as
  // SetBackPage depend on the difference.
  CQValue* value = GetRequestArg(name);
  return value != nullptr ? value->GetString() : nullptr;
}

// ---------------------------------------------------------------------------
// Carrier and emoji

void CQToviMobileSystem::DetectCarrier() {
  CQCGIController& controller = GetController();
  int jphone = 0;
  for (const char* header : kJPhoneHeaders) {
    // The presence of a header is enough; its value is not looked at.
    if (controller.GetEnv(header) != nullptr) jphone = 1;
  }
  // The leading "::" selects the free function; the member of the same name would hide it. The
  // emoji and closing mark wrappers below do the same and pass carrier_ along.
  carrier_ = ::DetectCarrier(controller.GetEnv("HTTP_USER_AGENT"), jphone);
}

int CQToviMobileSystem::WriteEmoji(CQEmojiID emoji, CQString& out, int append) {
  return ::WriteEmoji(carrier_, emoji, out, append);
}

int CQToviMobileSystem::HasCarrierEmoji(const char* text) {
  return ::HasCarrierEmoji(carrier_, text);
}

void CQToviMobileSystem::CheckEmojiInput(const char* text) {
  if (HasCarrierEmoji(text)) ThrowError(kErrMobileEmoji);
}

const char* CQToviMobileSystem::GetEmptyTagClose() {
  return ::GetEmptyTagClose(carrier_);
}

// ---------------------------------------------------------------------------
// Directories, prologue, applications

void CQToviMobileSystem::SetDefaultDirectories() {
  CQSystem::SetDefaultDirectories();
  // Copied before "/mobile" is appended, because GetErrorMessage still reads the error page of the
  // main tree.
  main_html_dir_ = html_dir_;
  html_dir_.Append("/mobile");
}

void CQToviMobileSystem::MakeImageUrl(CQValue& value) {
  CQValue* page = GetPageUrlValue();
  CQString url;
  // With the page URL "/app" the result is "/app/image/mobile"; without a page value it is
  // "/image/mobile".
  url.Format("%s/%s/%s", page != nullptr ? page->GetString() : "", "image",
             "mobile");
  value.SetString(url.GetString());
}

void CQToviMobileSystem::BeginRequest() {
  // Comes before the base's work, since handset ids, emoji and closing marks all depend on
  // carrier_.
  DetectCarrier();
  CQToviBaseSystem::BeginRequest();
  if (IsConsoleMode()) return;
  GetController().SetNoCache(1);
  SetNoAdditions(1);
  // session_login_ must be settled by this point; a POST whose session holds no valid login goes
  // on to the form test below.
  if (!IsPostRequest() || session_login_) return;
  // A POST changes something only within a logged-in session; the site
  // password and the login are the two forms posted before one exists.
  const char* directory = RequestText("_d");
  const char* name = RequestText("_f");
  // The exception holds only without a directory: the login page's name in "_f" together with
  // "_d=memo" is still refused.
  if (directory == nullptr || *directory == '\0') {
    for (const char* page : {"gate", GetGatePageName(), GetLoginPageName()}) {
      if (name != nullptr && strcmp(name, page) == 0) return;
    }
  }
  // The login page replaces the requested one, and the flag also makes the Login operation return
  // without acting during this request.
  post_refused_ = 1;
  SetPage("", GetLoginPageName());
}

void CQToviMobileSystem::VerifyPostRequest() {
  if (IsConsoleMode() || !GetController().IsPostRequest()) return;
  const char* origin = GetController().GetEnv("HTTP_ORIGIN");
  const char* referer = GetController().GetEnv("HTTP_REFERER");
  // An empty header counts as not sent. When neither header came there is nothing to compare, and
  // the post is not stopped here.
  int sent = (origin != nullptr && *origin != '\0') ||
             (referer != nullptr && *referer != '\0');
  if (sent && !IsFromSiteOrigin()) ThrowError(kErrCrossSite);
}

void CQToviMobileSystem::OutputPage() {
  if (HasDownloadFile()) {
    // Written before the base writes its output, as it belongs among the response headers; it
    // tells browsers not to guess another type for the download.
    GetController().Write("X-Content-Type-Options: nosniff\r\n");
  }
  CQToviBaseSystem::OutputPage();
}

void CQToviMobileSystem::GetLineBreakTag(CQString& out) {
  out.Format("<br%s>\r\n", GetEmptyTagClose());
}

void CQToviMobileSystem::RegisterApplications() {
  CQAppList& apps = GetAppList();
  apps.AddTail(CreateToviUserMobileApp());
  apps.AddTail(CreateReportMobileApp());
  apps.AddTail(CreateScheduleMobileApp());
  apps.AddTail(CreateMemoMobileApp());
  apps.AddTail(CreateProjectMobileApp());
  apps.AddTail(CreateSystemMobileApp());
}

CQApplication* CQToviMobileSystem::CreateToviUserMobileApp() {
  // With std::nothrow a failed allocation yields null, which CheckAllocated can see; plain new
  // would throw before reaching it. The other factories follow the same pattern.
  return CheckAllocated(new (std::nothrow) CQToviUserMobileApp(this));
}

CQApplication* CQToviMobileSystem::CreateReportMobileApp() {
  return CheckAllocated(new (std::nothrow) CQReportMobileApp(this));
}

CQApplication* CQToviMobileSystem::CreateScheduleMobileApp() {
  return CheckAllocated(new (std::nothrow) CQScheduleMobileApp(this));
}

CQApplication* CQToviMobileSystem::CreateMemoMobileApp() {
  return CheckAllocated(new (std::nothrow) CQMemoMobileApp(this));
}

CQApplication* CQToviMobileSystem::CreateProjectMobileApp() {
  return CheckAllocated(new (std::nothrow) CQProjectMobileApp(this));
}

CQApplication* CQToviMobileSystem::CreateSystemMobileApp() {
  return CheckAllocated(new (std::nothrow) CQSystemMobileApp(this));
}

// ---------------------------------------------------------------------------
// Template values and operations

CQValue* CQToviMobileSystem::GetValue(const char* name) {
  // Names match without regard to case, compared as Shift_JIS. The names tested here win over
  // those of the base, which is asked last.
  auto is = [name](const char* key) {
    return CompareNoCaseSjis(name, key) == 0;
  };
  if (is("_e")) return TextValue(GetEmptyTagClose());
  if (is("_au")) return TextValue(IsAu() ? "_au" : "");
  // Never the request's text: the id of the session that opened.
  if (is("_ss")) return TextValue(GetSessionID());
  if (is("_qs")) {
    // Templates get the query without its session pair, so they can add "_ss" themselves without
    // doubling it: "_d=a&_ss=12" gives "_d=a".
    CQString query;
    DropSessionPairs(GetController().GetEnv("QUERY_STRING"), query);
    return TextValue(query.GetString());
  }
  CQEmojiID emoji = FindEmojiVariable(name);
  // kEmojiCount is the answer for a name that is no emoji variable.
  if (emoji != kEmojiCount) {
    CQString text;
    WriteEmoji(emoji, text, 0);
    return TextValue(text.GetString());
  }
  return CQToviBaseSystem::GetValue(name);
}

int CQToviMobileSystem::DispatchOperation(const char* name, CQString& output) {
  auto is = [name](const char* operation) {
    return CompareNoCaseSjis(name, operation) == 0;
  };
  // Emptied first, so operations that write nothing, such as SetBackPage, leave no earlier text
  // behind.
  output.Empty();
  if (is("Login")) return Login();
  if (is("Logout")) return Logout();
  if (is("ResetBackPage")) {
    ResetBackPage();
    return 1;
  }
  if (is("SetBackPage")) {
    SetBackPage();
    return 1;
  }
  if (is("ViewErrorMessage")) {
    GetErrorMessage(g_Error.GetCode(), output);
    return 1;
  }
  return CQToviBaseSystem::DispatchOperation(name, output);
}

// ---------------------------------------------------------------------------
// Error page

void CQToviMobileSystem::GetErrorMessage(int code, CQString& out) {
  out.Empty();
  CQString path;
  path.Format("%s/%s%s", main_html_dir_.GetString(), GetErrorPageName(),
              ".html");
  CQStdioFile file;
  // A missing or unreadable page leaves the message empty instead of raising a second error while
  // the first is being shown.
  if (!IsFile(path.GetString()) ||
      !file.Open(path.GetString(), CQFile::modeRead | CQFile::shareDenyWrite |
                                       CQFile::typeText)) {
    return;
  }
  CQString line;
  CQString fallback;
  int number = 0;
  CQString message;
  while (file.ReadString(line)) {
    // The page is an ordinary file with message lines in it; lines of any other form are skipped.
    if (!ParseMessageLine(line.GetString(), number, message)) continue;
    if (number == code) {
      out = message;
      break;
    }
    // The message of code 0 stands in for unlisted codes. As reading stops at the match, it also
    // serves a matching line with an empty message only if it came earlier.
    if (number == 0) fallback = message;
  }
  file.Close();
  if (out.IsEmpty()) out = fallback;
}

// ---------------------------------------------------------------------------
// Back page and element forms

void CQToviMobileSystem::DropSessionPairs(const char* query, CQString& out) {
  // Emptied before the query is read, so `query` must not point into `out`.
  out.Empty();
  CQStringList pairs;
  SplitText(query != nullptr ? query : "", "&", pairs);
  for (CQPosition pos = pairs.GetHeadPosition(); pos != nullptr;) {
    CQString* pair = pairs.GetNext(pos);
    if (pair->IsEmpty()) continue;
    int equal = pair->FindChar('=');
    // A pair without "=" is a name as a whole, so a bare "_ss" is dropped too. For example
    // "_ss=12&&_d=a&x" becomes "_d=a&x".
    CQString name = equal >= 0 ? pair->Left(equal) : *pair;
    if (CompareNoCaseSjis(name.GetString(), "_ss") == 0) continue;
    int control = 0;
    for (const char* at = pair->GetString(); *at != '\0'; ++at) {
      // The result is used in redirect URLs, where a raw CR or LF would break the header line, so
      // a pair with a control character is dropped whole. The cast keeps Shift_JIS bytes from 0x80
      // up from counting as negative, and so as below 0x20. An encoded "%0D" is three printable
      // characters and stays.
      if (static_cast<BYTE>(*at) < 0x20 || *at == 0x7F) control = 1;
    }
    if (control) continue;
    if (!out.IsEmpty()) out.AppendChar('&');
    out.Append(*pair);
  }
}

void CQToviMobileSystem::MakeSessionUrl(const char* query, CQString& out) {
  CQString pairs;
  DropSessionPairs(query, pairs);
  // The id is that of the open session, never the one in `query`. With session 12, "_d=a&_ss=7"
  // gives "_d=a&_ss=12" after the program name and "?".
  const char* id = GetSessionID();
  if (*id != '\0') {
    if (!pairs.IsEmpty()) pairs.AppendChar('&');
    pairs.Append("_ss=");
    pairs.Append(id);
  }
  out.Format("%s?%s", GetExecutableName(), pairs.GetString());
}

void CQToviMobileSystem::SetBackPage() {
  CQString query;
  // Stored without the session pair because StartLoginSession may change the id; GetBackUrl adds
  // the current one when the link is made.
  DropSessionPairs(GetController().GetEnv("QUERY_STRING"), query);
  SetSessionValue("bp", query.GetString());
  const char* caption = RequestText("caption");
  if (caption != nullptr) {
    SetSessionValue("bc", caption);
  } else {
    // A caption left from an earlier back page would otherwise label this one.
    RemoveSessionValue("bc");
  }
  SaveSession();
}

void CQToviMobileSystem::ResetBackPage() {
  RemoveSessionValue("bp");
  RemoveSessionValue("bc");
  SaveSession();
}

int CQToviMobileSystem::GetBackUrl(CQString& url) {
  const char* back = GetSessionValue("bp");
  // The URL is filled in either case: without a back page it is the program with just the session
  // pair, and the result 0 tells the caller so.
  MakeSessionUrl(back, url);
  return back != nullptr;
}

int CQToviMobileSystem::GetBackLink(CQString& url, CQString& caption) {
  int back = GetBackUrl(url);
  // The "&" between the pairs has to be escaped for use in a link's attribute.
  EscapeText(url, 0);
  if (!back) {
    caption = kJaToTopPage;
    return 0;
  }
  CQString stored(GetSessionValue("bc"));
  // The caption was stored as the request sent it, so it is escaped here, on the way out.
  EscapeText(stored, kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks);
  caption = stored;
  // kJaTo joins a caption to kJaGoBack; a back page stored without caption shows kJaGoBack alone.
  if (!stored.IsEmpty()) caption.Append(kJaTo);
  caption.Append(kJaGoBack);
  return 1;
}

void CQToviMobileSystem::WriteRule(CQString& out, const char* color) {
  // Replaces `out`, unlike the WriteRule of CQToviMobileAppBase, which appends. The colour is
  // written unescaped, so it must be a constant such as kColorHeading; null leaves the attribute
  // out.
  out = "<hr";
  if (color != nullptr) {
    out.Append(" color=\"");
    out.Append(color);
    out.AppendChar('"');
  }
  out.Append(GetEmptyTagClose());
  out.Append(">\r\n");
}
