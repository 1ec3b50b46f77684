// Page output of CQSystem: the response at the end of a request (download,
// redirect or page with its head and body additions), the error page,
// downloads, cookies and redirects.
#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/sjis.h"
#include "base/socket_startup.h"
#include "framework/safe_path.h"
#include "framework/system.h"

namespace {

// 100 MiB: at or below this free space pages carry the disk warning.
const UINT64 kLowDiskSpace = 0x6400000;

}  // namespace

void CQSystem::OutputPage() {
  if (HasDownloadFile()) {
    controller_.SendFile(GetDownloadFilePath());
    return;
  }
  if (*controller_.GetDownloadName() != '\0') return;
  InsertContentTypeMeta();
  InsertRobotsMeta();
  if (controller_.GetNoCache()) InsertNoCacheMeta();
  if (!no_additions_) {
    InsertBodyStart();
    InsertBodyEnd();
  }
  InsertHtmlLanguage();
  if (output_.Find("<head>") >= 0) {
    CQString page(GetDocType());
    page.Append(output_);
    controller_.WriteResponse(page.GetString());
  } else {
    controller_.WriteResponse(output_.GetString());
  }
}

void CQSystem::InsertAfterHead(const char* text) {
  int head = output_.Find("<head>");
  if (head < 0) return;
  ReplaceInOutput(head + 6, 0, text);
}

void CQSystem::ReplaceInOutput(int at, int length, const char* text) {
  CQString page = output_.Left(at);
  page.Append(text);
  page.Append(output_.GetString() + at + length);
  output_ = page;
}

void CQSystem::InsertContentTypeMeta() {
  InsertAfterHead(
      "<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=Shift_JIS\">");
}

void CQSystem::InsertCompatibleMeta() {
  InsertAfterHead("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=5\">");
}

void CQSystem::InsertRobotsMeta() {
  InsertAfterHead("<meta name=\"ROBOTS\" content=\"NONE\">");
}

void CQSystem::InsertNoCacheMeta() {
  InsertAfterHead(
      "<meta http-equiv=\"Pragma\" content=\"no-cache\">"
      "<meta http-equiv=\"Cache-Control\" content=\"no-cache\">"
      "<meta http-equiv=\"Expires\" content=\"Sun, 10 Jan 1990 01:01:01 "
      "GMT\">");
}

void CQSystem::InsertHtmlLanguage() {
  int html = output_.Find("<html>");
  if (html < 0) return;
  ReplaceInOutput(html, 6, "<html lang=\"ja\">");
}

void CQSystem::InsertBodyStart() {
  CQString text;
  GetBodyStartText(text);
  if (text.IsEmpty()) return;
  int body = output_.Find("<body");
  if (body < 0) return;
  int close = output_.FindChar('>', body + 5);
  if (close < 0) return;
  ReplaceInOutput(close + 1, 0, text.GetString());
}

void CQSystem::GetBodyStartText(CQString& out) {
  if (!IsDiskSpaceLow()) return;
  CQString path, warning;
  GetDiskWarningPagePath(path);
  if (RenderTemplate(path.GetString(), warning)) out.Append(warning);
}

int CQSystem::IsDiskSpaceLow() {
  return disk_check_ && free_space_ != 0 && free_space_ <= kLowDiskSpace;
}

void CQSystem::GetDiskWarningPagePath(CQString& out) {
  out.Format("%s/%s%s", GetHtmlDirectory(), GetDiskWarningPageName(), ".html");
}

void CQSystem::InsertBodyEnd() {
  CQString text;
  GetBodyEndText(text);
  if (text.IsEmpty()) return;
  int end = output_.Find("</body>");
  if (end < 0) return;
  ReplaceInOutput(end, 0, text.GetString());
}

void CQSystem::GetBodyEndText(CQString& out) { GetCopyrightText(out); }

void CQSystem::GetCopyrightText(CQString& out) {
  out = "<p class=\"footer\">Powered by the tovi web framework</p>";
}

void CQSystem::ShowErrorPage() {
  output_.Empty();
  ClearDownloadFile();
  controller_.ClearRedirectUrl();
  no_additions_ = 1;
  CQString path;
  GetErrorPagePath(path);
  RenderTemplate(path.GetString(), output_);
  controller_.SetContentType("text/html");
  // An attachment name set by an operation that has not written its own
  // response yet would silence the error page: the failure must show.
  if (!controller_.IsResponseStarted()) controller_.SetDownloadName("");
}

void CQSystem::GetErrorPagePath(CQString& out) {
  out.Format("%s/%s%s", GetHtmlDirectory(), GetErrorPageName(), ".html");
}

void CQSystem::SetDownloadFile(const char* sub, const char* name,
                               const char* attachment_name) {
  if (!IsSafeName(name)) ThrowError(kErrNoObject, name);
  if (sub != nullptr && *sub != '\0') {
    if (!IsSafeRelativePath(sub)) ThrowError(kErrNoObject, sub);
    download_path_.Format("%s/%s/%s", GetFileDirectory(), sub, name);
  } else {
    download_path_.Format("%s/%s", GetFileDirectory(), name);
  }
  if (attachment_name != nullptr) {
    controller_.SetDownloadName(attachment_name);
  }
}

const char* CQSystem::GetCookie(const char* name) {
  return controller_.GetCookie(name);
}

void CQSystem::SetCookie(const char* name, const char* value, INT64 lifetime,
                         const char* path) {
  controller_.SetCookie(name, value, lifetime, path);
}

void CQSystem::Redirect(const char* address) {
  if (address == nullptr) return;
  if (strncmp(address, "http", 4) == 0) {
    controller_.SetRedirectUrl(address);
    return;
  }
  CQString absolute;
  MakeAbsoluteUrl(address, absolute, 0);
  if (absolute.IsEmpty()) {
    controller_.ClearRedirectUrl();
  } else {
    controller_.SetRedirectUrl(absolute.GetString());
  }
}

void CQSystem::MakeAbsoluteUrl(const char* path, CQString& out, int resolve) {
  out.Empty();
  const char* server_name = controller_.GetEnv("SERVER_NAME");
  if (server_name == nullptr || *server_name == '\0') return;
  CQString server(server_name);
  if (resolve && server.CompareNoCase("localhost") == 0) {
    StartWinSock();
    CQString host;
    if (GetLocalHostName(host) && !host.IsEmpty()) server = host;
    CleanupWinSock();
  }
  const char* port_text = controller_.GetEnv("SERVER_PORT");
  int port = port_text != nullptr ? atoi(port_text) : 80;
  CQString directory;
  controller_.GetScriptDirectory(directory);
  if (port == 80 || port == 443) {
    out.Format("%s://%s%s%s", port == 80 ? "http" : "https", server.GetString(),
               directory.GetString(), path);
  } else {
    out.Format("%s://%s:%s%s%s",
               controller_.GetEnv("HTTPS") != nullptr ? "https" : "http",
               server.GetString(), port_text, directory.GetString(), path);
  }
}

void CQSystem::RedirectToPage(const char* extra_args, const char* page,
                              const char* directory, int absolute) {
  CQString base;
  if (absolute) {
    MakeAbsoluteUrl(GetExecutableName(), base, 1);
  } else {
    base = GetExecutableName();
  }
  if (page == nullptr) page = GetReturnPage();
  if (directory == nullptr) directory = GetReturnDirectory();
  CQString tail(GetReturnArgs());
  tail.Append(extra_args);
  CQString address;
  if (product_code_.IsEmpty()) {
    address.Format("%s?%s=%s&%s=%s%s", base.GetString(), "_d",
                   directory != nullptr ? directory : "", "_f",
                   page != nullptr ? page : "", tail.GetString());
  } else {
    address.Format("%s?%s=%s&%s=%s&%s=%s%s", base.GetString(), "_a",
                   product_code_.GetString(), "_d",
                   directory != nullptr ? directory : "", "_f",
                   page != nullptr ? page : "", tail.GetString());
  }
  Redirect(address.GetString());
}
