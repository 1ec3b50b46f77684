// Page output of CQSystem: the response at the end of a request (download,
// redirect or page with its head and body additions), the error page,
// downloads, cookies and redirects.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/socket_startup.h"
#include "base/url_code.h"
#include "framework/safe_path.h"
#include "framework/system.h"

namespace {

// 100 MiB: at or below this free space pages carry the disk warning.
const UINT64 kLowDiskSpace = 0x6400000;

}  // namespace

namespace {

// A type by the name's extension that a browser shows without running
// anything in it; null for any other (sent as an attachment).
struct CQDownloadType {
  const char* extension;
  const char* type;
};
const CQDownloadType kInlineTypes[] = {
    {".txt", "text/plain"},  {".png", "image/png"}, {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".pdf", "application/pdf"},
};

// Only the last extension counts, in either case of letters: "PHOTO.JPG" gives image/jpeg, while
// "a.txt.html" compares ".html" and gives null, as does a name without a dot.
const char* InlineTypeOf(const char* name) {
  const char* dot = name != nullptr ? strrchr(name, '.') : nullptr;
  if (dot == nullptr) return nullptr;
  for (const CQDownloadType& known : kInlineTypes) {
    if (CompareNoCaseSjis(dot, known.extension) == 0) return known.type;
  }
  return nullptr;
}

}  // namespace

void CQSystem::SetSafeDownloadType() {
  CQString stored(GetDownloadFilePath());
  StripDirectory(stored);
  // The first name that is not empty decides the type: the attachment name, then
  // download_type_name_, then the stored file's own name.
  const char* name =
      *controller_.GetDownloadName() != '\0' ? controller_.GetDownloadName()
      : !download_type_name_.IsEmpty()       ? download_type_name_.GetString()
                                             : stored.GetString();
  const char* type = InlineTypeOf(name);
  if (type == nullptr) {
    controller_.SetContentType("application/octet-stream");
    controller_.SetCharset("");
    if (*controller_.GetDownloadName() == '\0')
      controller_.SetDownloadName(name);
    return;
  }
  controller_.SetContentType(type);
  if (strncmp(type, "text/", 5) != 0) controller_.SetCharset("");
}

// Tries the kinds of response in order: a download file, a response that an operation wrote
// itself, then the page in output_. The insertions edit output_ in place, so they must come before
// WriteResponse.
void CQSystem::OutputPage() {
  if (HasDownloadFile()) {
    SetSafeDownloadType();
    controller_.SendFile(GetDownloadFilePath());
    return;
  }
  // Without a download file, an attachment name means that an operation has written its own
  // response, so nothing may follow it.
  if (*controller_.GetDownloadName() != '\0') return;
  // These insert directly behind the head tag, so the last one called stands first in the page.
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

// Swaps `length` bytes at `at` for `text`; a length of 0 only inserts. The range must lie within
// output_, as the tail is read by pointer. The new page is built apart because output_ is still
// the source of both ends.
void CQSystem::ReplaceInOutput(int at, int length, const char* text) {
  CQString page = output_.Left(at);
  page.Append(text);
  page.Append(output_.GetString() + at + length);
  output_ = std::move(page);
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
  // The tag may carry attributes, so the text goes behind the next '>' rather than at a fixed
  // distance; the search starts 5 bytes on, past the tag's name.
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
  // A free space of 0 does not count as low. The limit itself does: 104857600 bytes give the
  // warning, one byte more does not.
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

// Drops the output, download and redirect that the failed request prepared, so that OutputPage
// sends the error page instead. With no_additions_ set it also skips the disk warning, whose
// template could raise a further error.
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
  // The checks come before download_path_ changes, so a refused name leaves the earlier download
  // in place.
  if (!IsSafeName(name)) ThrowError(kErrNoObject, name);
  if (sub != nullptr && *sub != '\0') {
    if (!IsSafeRelativePath(sub)) ThrowError(kErrNoObject, sub);
    download_path_.Format("%s/%s/%s", GetFileDirectory(), sub, name);
  } else {
    download_path_.Format("%s/%s", GetFileDirectory(), name);
  }
  download_type_name_.Empty();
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
  if (strncmp(address, "http", 4) == 0 || address[0] == '/') {
    controller_.SetRedirectUrl(address);
    return;
  }
  // A path of this site, from the script's own directory: never a host
  // name that the request could have chosen.
  CQString directory;
  controller_.GetScriptDirectory(directory);
  // Clearing, rather than just returning, removes a redirect that was set earlier.
  if (!controller_.IsCGIRequest() || directory.IsEmpty()) {
    controller_.ClearRedirectUrl();
    return;
  }
  directory.Append(address);
  controller_.SetRedirectUrl(directory.GetString());
}

namespace {

// `text` appended to a query: every byte that is not plain URL text is
// percent-encoded ('&', '=' and existing "%xx" escapes kept), so nothing
// appended can end the query or the header line.
void AppendQueryText(CQString& out, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  // Bytes are read unsigned: from a signed char, values above 0x7F would give a negative index
  // into kHex. A null text appends nothing.
  for (const BYTE* p = reinterpret_cast<const BYTE*>(text); p != nullptr && *p;
       ++p) {
    BYTE c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || strchr("-._~&=%+/:,", c) != nullptr) {
      out.AppendChar(static_cast<char>(c));
    } else {
      out.AppendChar('%');
      out.AppendChar(kHex[c >> 4]);
      out.AppendChar(kHex[c & 15]);
    }
  }
}

// The "#name" that ends `text` (a name of letters, digits, '_' and '-'),
// or null.
const char* FindTrailingFragment(const char* text) {
  // "&id=5#row-2" yields the pointer to "#row-2"; a lone '#' or a name with a space in it yields
  // null.
  const char* hash = text != nullptr ? strrchr(text, '#') : nullptr;
  if (hash == nullptr || hash[1] == '\0') return nullptr;
  for (const char* p = hash + 1; *p != '\0'; ++p) {
    if (!isalnum(static_cast<BYTE>(*p)) && *p != '_' && *p != '-') {
      return nullptr;
    }
  }
  return hash;
}

// "&name=value" with the value URL-encoded.
void AppendQueryArg(CQString& out, const char* name, const char* value) {
  CQString encoded(value != nullptr ? value : "");
  UrlEncode(encoded);
  out.Append(out.IsEmpty() ? "" : "&");
  out.Append(name);
  out.Append("=");
  out.Append(encoded);
}

}  // namespace

void CQSystem::MakeAbsoluteUrl(const char* path, CQString& out, int resolve) {
  out.Empty();
  const char* server_name = controller_.GetEnv("SERVER_NAME");
  if (server_name == nullptr || *server_name == '\0') return;
  CQString server(server_name);
  // With `resolve`, "localhost" gives way to the machine's own name, if one is found, because
  // other computers cannot reach this one under "localhost".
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
  // The default ports are left out and settle the scheme. Other ports are written out and the
  // HTTPS variable settles it: 8080 without HTTPS gives http with ":8080" behind the server name.
  // port_text cannot be null there, because a missing port counts as 80.
  if (port == 80 || port == 443) {
    out.Format("%s://%s%s%s", port == 80 ? "http" : "https", server.GetString(),
               directory.GetString(), path);
  } else {
    out.Format("%s://%s:%s%s%s",
               controller_.GetEnv("HTTPS") != nullptr ? "https" : "http",
               server.GetString(), port_text, directory.GetString(), path);
  }
}

// Builds the query from the product code, directory, page, return arguments and extra arguments,
// in this order, and hands the address to Redirect. A null page or directory stands for the one to
// return to.
void CQSystem::RedirectToPage(const char* extra_args, const char* page,
                              const char* directory, int absolute) {
  if (page == nullptr) page = GetReturnPage();
  if (directory == nullptr) directory = GetReturnDirectory();
  CQString query;
  if (!product_code_.IsEmpty()) {
    AppendQueryArg(query, "_a", product_code_.GetString());
  }
  AppendQueryArg(query, "_d", directory);
  AppendQueryArg(query, "_f", page);
  // These arguments are query text already, with their own '&' and '=', so they pass through
  // AppendQueryText; AppendQueryArg is for single values. Nothing is put before them, so they must
  // bring their own leading '&'.
  AppendQueryText(query, GetReturnArgs());
  // The fragment comes off before the encoding, which would turn its '#' into "%23", and returns
  // at the end of the address: "&id=5#row2" adds "&id=5" to the query and "#row2" behind it.
  const char* fragment = FindTrailingFragment(extra_args);
  CQString extra(extra_args != nullptr ? extra_args : "");
  if (fragment != nullptr) extra = extra.Left(int(fragment - extra_args));
  AppendQueryText(query, extra.GetString());
  CQString address;
  address.Format("%s?%s%s", GetExecutableName(), query.GetString(),
                 fragment != nullptr ? fragment : "");
  Redirect(address.GetString());
}
