// The machine answer page "api": a short text answer ("success", or
// "error <code>" and a message line) instead of an HTML page.
#include <cstring>

#include "base/exception.h"
#include "common/cgi_app_system.h"

int CQCGIAppSystem::IsApiPage(const char* page) {
  return page != nullptr && strcmp(page, "api") == 0;
}

int CQCGIAppSystem::IsApiRequest() { return IsApiPage(GetPageName()); }

int CQCGIAppSystem::RunApiCommand(const char* command, CQString& output) {
  return 0;
}

void CQCGIAppSystem::HandleApiRequest(CQString& output) {
  if (!IsPostRequest()) {
    FormatApiErrorCode(output, kErrApiNotPost);
    return;
  }
  if (GetRequestArg("command") == nullptr) {
    FormatApiErrorCode(output, kErrApiCommand);
    return;
  }
  output.Empty();
  if (RunApiCommand(GetRequestArgText("command"), output)) {
    output = "success";
  } else if (output.IsEmpty()) {
    FormatApiErrorCode(output, kErrApiCommand);
  }
}

void CQCGIAppSystem::FormatApiErrorCode(CQString& output, int code) {
  output.Format("%s %d", "error", code);
}

void CQCGIAppSystem::FormatApiError(CQString& output, int code,
                                    const char* message) {
  FormatApiErrorCode(output, code);
  if (message != nullptr && *message != '\0') {
    output.Append("\n");
    output.Append(message);
  }
}

int CQCGIAppSystem::RenderTemplate(const char* path, CQString& out) {
  if (!IsApiRequest()) return CQSystem::RenderTemplate(path, out);
  // The answer takes the place of the page; no template is read.
  out.Empty();
  if (g_Error.GetCode() != 0) {
    CQString message(g_Error.GetMessage());
    FormatApiError(out, g_Error.GetCode(), message.GetString());
  } else {
    HandleApiRequest(out);
  }
  return 1;
}
