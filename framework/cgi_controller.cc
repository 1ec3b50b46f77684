/*
 * Reads one CGI request from the environment and the input stream, and writes the response to the
 * output stream. ReadRequest sorts the query string, the cookies and a POST body into argument and
 * cookie lists; uploaded files point into the body buffer, which must therefore stay unchanged
 * while they are used. Cookies, extra headers, the download name and a redirect are collected in
 * members and must be set before WriteResponse or SendFile, which put out the header lines first.
 * Header and page text passes through WriteBytes, which also feeds the optional debug log. The
 * escaping methods prepare text for the current content type.
 */
#include "framework/cgi_controller.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/jcode.h"
#include "base/mime_coder.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "base/url_code.h"
#include "platform/os_process.h"

namespace {

// Upper limit in bytes for one read in SendFile, so a large file is not held in memory whole.
const int kSendBlockSize = 0x10000;

// The text without CR and LF bytes (a header value must stay one line).
CQString HeaderSafe(const char* text) {
  CQString out;
  // A null text gives an empty result. A line break left in a value would end the header line
  // early and turn the rest into a header of its own.
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p != '\r' && *p != '\n') out.AppendChar(*p);
  }
  return out;
}

// 1 when the `length` bytes at `data` begin with `prefix`.
int StartsWith(const BYTE* data, int length, const char* prefix,
               int prefix_length) {
  // The length test comes first, so memcmp does not read past the end of the buffer.
  return length >= prefix_length && memcmp(data, prefix, prefix_length) == 0;
}

// The start of the line after the first CR LF at or after `pos` whose two
// bytes lie inside the buffer; -1 when there is none.
int NextLine(const BYTE* data, int size, int pos) {
  // The last byte is left out of the search because a CR there has no partner inside the buffer.
  // With "ab\r\ncd" (size 6, pos 0) the CR is at 2 and the result is 4.
  while (pos < size - 1) {
    const void* cr = memchr(data + pos, '\r', size - 1 - pos);
    if (cr == nullptr) return -1;
    int at = static_cast<int>(static_cast<const BYTE*>(cr) - data);
    if (data[at + 1] == '\n') return at + 2;
    // A CR without LF is ordinary data; the search resumes right behind it, so "\r\r\n" is still
    // found at its second CR.
    pos = at + 1;
  }
  return -1;
}

// The start of the header line after the one at `pos`: the position after
// the next LF that is not followed by a blank or TAB; -1 when none.
int NextHeaderLine(const BYTE* data, int size, int pos) {
  for (int i = pos; i < size; ++i) {
    if (data[i] != '\n') continue;
    // A line starting with a blank or TAB continues the header before it, so both go to the parser
    // as one text.
    if (i + 1 < size && (data[i + 1] == ' ' || data[i + 1] == '\t')) continue;
    return i + 1;
  }
  return -1;
}

// The attachment name as a header value: an ASCII fallback in quotes and
// the exact name as RFC 5987 UTF-8 percent-encoding.
CQString EncodeAttachmentName(const char* name) {
  CQString fallback;
  for (const BYTE* p = reinterpret_cast<const BYTE*>(name); *p != 0; ++p) {
    // A double-byte character becomes a single '_'. Both bytes are consumed together because the
    // second one can have the value of an ASCII character such as '\\' and must not be judged
    // alone.
    if (IsSjisLeadByte(*p) && p[1] != 0) {
      fallback.AppendChar('_');
      ++p;
    } else if (*p < 0x20 || *p >= 0x7F || *p == '"' || *p == '\\' ||
               *p == '%' || *p == ';') {
      fallback.AppendChar('_');
    } else {
      fallback.AppendChar(static_cast<char>(*p));
    }
  }
  CQString utf8(name);
  ConvertSjisToUtf8(utf8);
  CQString encoded;
  static const char kHex[] = "0123456789ABCDEF";
  for (const BYTE* p = reinterpret_cast<const BYTE*>(utf8.GetString()); *p != 0;
       ++p) {
    BYTE c = *p;
    // The loop stops at the zero byte, so strchr is not asked for 0, which it would find at the
    // end of its own string.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9') || strchr("!#$&+-.^_`|~", c) != nullptr) {
      encoded.AppendChar(static_cast<char>(c));
    } else {
      encoded.AppendChar('%');
      encoded.AppendChar(kHex[c >> 4]);
      encoded.AppendChar(kHex[c & 15]);
    }
  }
  CQString value;
  // For "a b.txt" this gives filename="a b.txt"; filename*=UTF-8''a%20b.txt. Browsers that know
  // the second form prefer it.
  value.Format("filename=\"%s\"; filename*=UTF-8''%s", fallback.GetString(),
               encoded.GetString());
  return value;
}

// A file name of an upload reduced to a plain name that cannot name a
// directory: the directory part goes, control bytes become '_', and "."
// or ".." becomes "_".
void SanitizeUploadName(CQString& name) {
  StripDirectory(name);
  CQString clean;
  for (const char* p = name.GetString(); *p != '\0'; ++p) {
    // Working byte by byte is enough here, since the second byte of a Shift_JIS character is 0x40
    // or higher.
    clean.AppendChar(static_cast<BYTE>(*p) < 0x20 ? '_' : *p);
  }
  if (clean.Compare(".") == 0 || clean.Compare("..") == 0) clean = "_";
  name = clean;
}

}  // namespace

CQCGIController::CQCGIController()
    : method_(kNone),
      content_type_("text/html"),
      charset_("Shift_JIS"),
      no_cache_(0),
      debug_log_(nullptr),
      response_started_(0),
      input_(stdin),
      output_(stdout) {}

CQCGIController::~CQCGIController() { CloseDebugLog(); }

// A null argument keeps the stream in use. The destructor closes neither stream, so they stay the
// caller's to close.
void CQCGIController::SetStreams(FILE* input, FILE* output) {
  if (input != nullptr) input_ = input;
  if (output != nullptr) output_ = output;
}

// Returns 1 when the log is ready and 0 when the file cannot be opened or written, in which case
// logging stays off. A log already open is closed first.
int CQCGIController::OpenDebugLog(const char* path) {
  CloseDebugLog();
  CQFile* file = new (std::nothrow) CQFile();
  if (file == nullptr) ThrowError(kErrNoMemory);
  if (!file->Open(path, CQFile::modeReadWrite | CQFile::modeCreate |
                            CQFile::modeNoTruncate | CQFile::typeBinary |
                            CQFile::shareExclusive)) {
    delete file;
    return 0;
  }
  debug_log_ = file;
  try {
    // Moving to the end first puts this run's output after what the file already holds; the CR LF
    // separates the two.
    debug_log_->SeekToEnd();
    debug_log_->Write("\r\n", 2);
  } catch (CQFileException* e) {
    delete e;
    CloseDebugLog();
    return 0;
  }
  return 1;
}

// Returns 0 when no log was open. An error on closing is swallowed, and the pointer is reset in
// either case, so the destructor may call this again after an explicit close.
int CQCGIController::CloseDebugLog() {
  if (debug_log_ == nullptr) return 0;
  try {
    debug_log_->Close();
  } catch (CQFileException* e) {
    delete e;
  }
  delete debug_log_;
  debug_log_ = nullptr;
  return 1;
}

const char* CQCGIController::GetCookie(const char* name) const {
  CQParameter* cookie = cookies_in_.Find(name);
  return cookie != nullptr ? cookie->GetValue() : nullptr;
}

void CQCGIController::SetCookie(const char* name, const char* value,
                                INT64 lifetime, const char* path) {
  // Setting a name again changes the waiting cookie, so the response carries one Set-Cookie line
  // per name, with the latest value.
  CQCookie* cookie = cookies_out_.Find(name);
  if (cookie == nullptr) {
    cookie = new (std::nothrow) CQCookie();
    if (cookie == nullptr) ThrowError(kErrNoMemory);
    if (cookies_out_.AddTail(cookie) == nullptr) {
      delete cookie;
      ThrowError(kErrNoMemory);
    }
  }
  cookie->SetName(name);
  cookie->SetValue(value);
  cookie->SetLifetime(lifetime);
  cookie->SetProtected(IsProtectedCookieName(name));
  if (path != nullptr) {
    cookie->SetPath(path);
  } else {
    CQString directory;
    // Without a path the cookie is limited to the directory of the script.
    GetScriptDirectory(directory);
    cookie->SetPath(directory.GetString());
  }
}

void CQCGIController::ReadRequest() {
  const char* method = GetEnv("REQUEST_METHOD");
  if (CompareNoCaseSjis(method, "get") == 0) {
    method_ = kGet;
  } else if (CompareNoCaseSjis(method, "post") == 0) {
    method_ = kPost;
  } else if (CompareNoCaseSjis(method, "head") == 0) {
    method_ = kHead;
  } else {
    method_ = kOther;
  }
  path_info_.Assign(GetEnv("PATH_INFO"));
  // The query string is parsed before the body, so its arguments come first in the list and Find
  // prefers them; FindInBody reaches the posted ones.
  ParseQueryString(GetEnv("QUERY_STRING"));
  ParseCookies(GetEnv("HTTP_COOKIE"));
  if (method_ != kPost) return;
  const char* length_text = GetEnv("CONTENT_LENGTH");
  long length = length_text != nullptr ? atol(length_text) : 0;
  if (length <= 0) return;
  // The buffer is one byte longer than the body, so INT_MAX itself is refused: adding 1 would
  // overflow int.
  if (length >= INT_MAX || !body_.Alloc(static_cast<int>(length) + 1)) {
    ThrowError(kErrNoMemory);
  }
  size_t done = 0;
  while (done < static_cast<size_t>(length)) {
    // fread may deliver less than asked, so reading goes on behind the bytes already stored. Zero
    // means end of input or an error, and the request is handled with what has arrived.
    size_t got = fread(body_.GetBuffer() + done, 1, length - done, input_);
    if (got == 0) break;
    done += got;
  }
  CQString type(GetEnv("CONTENT_TYPE"));
  // 19 is the length of "multipart/form-data"; the parameters behind it, such as the boundary, do
  // not take part in the comparison.
  if (type.Left(19).CompareNoCase("multipart/form-data") == 0) {
    // In the body each delimiter line carries two hyphens before the boundary value given in the
    // header.
    CQString boundary("--");
    int at = type.Find("boundary=");
    if (at >= 0) {
      CQString rest = type.Mid(at + 9);
      int comma = rest.FindChar(',');
      boundary.Append(comma < 0 ? rest : rest.Left(comma));
    }
    ParseMultipartBody(boundary.GetString());
  } else {
    ParseQueryString(body_.GetString(), 1);
  }
}

void CQCGIController::ParseQueryString(const char* text, int from_body) {
  if (text == nullptr) return;
  CQString all(text);
  int hash = all.FindChar('#');
  // A '#' that belongs to a value has to arrive as %23, which is decoded only after this cut.
  if (hash >= 0) all = all.Left(hash);
  CQStringList pieces;
  SplitText(all.GetString(), "&", pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    CQString* piece = pieces.GetNext(pos);
    int equal = piece->FindChar('=');
    // Pieces with an empty name or an empty value create no argument: in "a=" the '=' is at 1, the
    // last index of a length of 2. "a=b=c" splits at the first '=' and gives the value "b=c".
    if (equal <= 0 || equal == piece->GetLength() - 1) continue;
    CQString name = piece->Left(equal);
    CQString value = piece->Mid(equal + 1);
    // Decoding follows the splitting, so a %26 or %3D in a value becomes '&' or '=' without being
    // taken for a separator.
    if (!UrlDecode(value)) ThrowError(kErrNoMemory);
    // Replace is 0, so repeated names, as sent by a group of checkboxes, each get their own
    // argument for FindAll to collect.
    args_.SetText(name.GetString(), value.GetString(), 0)
        ->SetFromBody(from_body);
  }
}

// Walks the body line by line through three states: before the first delimiter, in the headers of
// a part, and in its data. An argument is created only when the delimiter after its data is
// reached, so a part that is cut off is dropped.
void CQCGIController::ParseMultipartBody(const char* boundary) {
  const BYTE* data = body_.GetData();
  int size = body_.GetSize();
  if (data == nullptr || boundary == nullptr) return;
  int boundary_length = static_cast<int>(strlen(boundary));
  enum { kBefore, kHeaders, kData } state = kBefore;
  CQString name, file_name, content_type;
  int data_start = 0;
  int pos = 0;
  while (pos >= 0 && pos < size) {
    const BYTE* line = data + pos;
    int left = size - pos;
    if (state == kBefore) {
      if (StartsWith(line, left, boundary, boundary_length)) state = kHeaders;
      pos = NextLine(data, size, pos);
    } else if (state == kHeaders) {
      // An empty line ends the headers; the data begins right behind it.
      if (left >= 2 && line[0] == '\r' && line[1] == '\n') {
        data_start = pos + 2;
        state = kData;
        pos = data_start;
        continue;
      }
      int next = NextHeaderLine(data, size, pos);
      if (next < 0) return;
      CQString header_text(reinterpret_cast<const char*>(line), next - pos);
      CQHeaderElement header;
      header.Parse(header_text.GetString());
      if (CompareNoCaseSjis(header.GetName(), "Content-Disposition") == 0) {
        name.Assign(header.GetAttribute("Name"));
        file_name.Assign(header.GetAttribute("FileName"));
        if (file_name.Left(2).Compare("=?") == 0) DecodeMimeWords(file_name);
        // This follows the decoding, because a directory part may show up only once the encoded
        // words are resolved.
        if (!file_name.IsEmpty()) SanitizeUploadName(file_name);
      } else if (CompareNoCaseSjis(header.GetName(), "Content-Type") == 0) {
        content_type.Assign(header.GetValue());
      }
      pos = next;
    } else if (StartsWith(line, left, boundary, boundary_length)) {
      // The CR LF before the delimiter belongs to the delimiter and not to the data. With
      // data_start 100 and the delimiter at 112, the part holds 10 bytes. An empty field gives 0
      // and creates no argument.
      int length = pos - data_start - 2;
      if (length > 0 && !name.IsEmpty()) {
        CQCGIArg* arg = file_name.IsEmpty() ? new (std::nothrow) CQCGIArg()
                                            : new (std::nothrow)
                                                  CQCGIMultiPartArg();
        if (arg == nullptr) ThrowError(kErrNoMemory);
        // From here the list owns the argument, so an error raised while it is being filled does
        // not leak it.
        if (args_.AddTail(arg) == nullptr) {
          delete arg;
          ThrowError(kErrNoMemory);
        }
        arg->SetName(name.GetString());
        arg->SetFromBody(1);
        const BYTE* start = data + data_start;
        if (CQFileData* file = arg->GetFileData()) {
          // The file refers to the bytes in the body buffer, while a plain field below gets its
          // own text.
          file->Set(start, length, file_name.GetString(),
                    content_type.GetString());
        } else {
          CQString text(reinterpret_cast<const char*>(start), length);
          arg->SetValueText(text.GetString());
        }
      }
      // Two hyphens behind the boundary mark the last delimiter; what follows is ignored. The
      // length test keeps both reads inside the buffer.
      if (left >= boundary_length + 2 && line[boundary_length] == '-' &&
          line[boundary_length + 1] == '-') {
        return;
      }
      // Without this reset, a part lacking a file name would take over that of the part before it
      // and become a file.
      name.Empty();
      file_name.Empty();
      content_type.Empty();
      state = kHeaders;
      pos = NextLine(data, size, pos);
    } else {
      pos = NextLine(data, size, pos);
    }
  }
}

void CQCGIController::ParseCookies(const char* text) {
  if (text == nullptr) return;
  CQStringList pieces;
  SplitText(text, ";", pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    CQString* piece = pieces.GetNext(pos);
    int equal = piece->FindChar('=');
    if (equal < 0) continue;
    CQString name = piece->Left(equal);
    CQString value = piece->Mid(equal + 1);
    // Browsers send "a=1; b=2", so after splitting at ';' the second name still has a leading
    // blank.
    name.Trim();
    value.Trim();
    if (name.IsEmpty() || value.IsEmpty()) continue;
    CQParameter* cookie =
        new (std::nothrow) CQParameter(name.GetString(), value.GetString());
    if (cookie == nullptr) ThrowError(kErrNoMemory);
    if (cookies_in_.AddTail(cookie) == nullptr) {
      delete cookie;
      ThrowError(kErrNoMemory);
    }
  }
}

void CQCGIController::AddHeader(const char* name, const char* value) {
  // The temporaries from HeaderSafe live until the end of this full expression, long enough for
  // the constructor to read them. Names are not checked for duplicates, so adding one twice writes
  // two lines.
  CQParameter* header = new (std::nothrow)
      CQParameter(HeaderSafe(name).GetString(), HeaderSafe(value).GetString());
  if (header == nullptr) ThrowError(kErrNoMemory);
  if (headers_.AddTail(header) == nullptr) {
    delete header;
    ThrowError(kErrNoMemory);
  }
}

// Without a redirect the order is type and extra headers, attachment, cookies, then the empty line
// that ends the headers; HEAD gets no page. With a redirect, the page, the extra headers and the
// attachment name are not sent, but the cookies are.
void CQCGIController::WriteResponse(const char* page) {
  if (redirect_url_.IsEmpty()) {
    WriteContentType();
    WriteAttachmentHeader();
    WriteCookies();
    Write("\r\n");
    if (method_ != kHead) Write(page);
    return;
  }
  CQString location(redirect_url_);
  // The hex digits may be written in either case, hence four forms. The change is made on a copy,
  // so redirect_url_ keeps its text.
  for (const char* form : {"%0D%0A", "%0D%0a", "%0d%0A", "%0d%0a"}) {
    location.Replace(form, "");
  }
  // A client redirect even for a path of the site: the web server must not
  // serve the path itself in place of the redirect.
  Write("Status: 302 Found\r\n");
  Write("Location: ");
  Write(HeaderSafe(location.GetString()).GetString());
  Write("\r\n");
  WriteCookies();
  Write("\r\n");
}

void CQCGIController::WriteSetCookie(const CQCookie* cookie) {
  if (cookie == nullptr) return;
  CQString line;
  line.Format("Set-Cookie: %s=%s", HeaderSafe(cookie->GetName()).GetString(),
              HeaderSafe(cookie->GetValue()).GetString());
  // A lifetime of 3600 gives a date one hour ahead. A negative one gives a date in the past, which
  // makes the browser delete the cookie. With 0 no date is written.
  if (cookie->GetLifetime() != 0) {
    time_t when = static_cast<time_t>(time(nullptr) + cookie->GetLifetime());
    struct tm utc;
    char date[64] = "";
    if (gmtime_r(&when, &utc) != nullptr) {
      strftime(date, sizeof(date), "%A, %d-%b-%y %H:%M:%S GMT", &utc);
    }
    line.Append("; expires=");
    line.Append(date);
  }
  line.Append("; path=");
  line.Append(HeaderSafe(cookie->GetPath()));
  if (cookie->IsProtected()) {
    line.Append("; HttpOnly; SameSite=Lax");
    if (IsSecureRequest()) line.Append("; Secure");
  }
  line.Append("\r\n");
  // Cookies carry logins: the debug log never sees them.
  WriteBytes(line.GetString(), static_cast<size_t>(line.GetLength()), 0);
}

void CQCGIController::WriteCookies() {
  for (CQPosition pos = cookies_out_.GetHeadPosition(); pos != nullptr;) {
    WriteSetCookie(cookies_out_.GetNext(pos));
  }
}

void CQCGIController::WriteContentType() {
  CQString line("Content-Type: ");
  line.Append(content_type_.IsEmpty() ? CQString("text/html")
                                      : HeaderSafe(content_type_.GetString()));
  if (!charset_.IsEmpty()) {
    line.Append("; charset=");
    line.Append(HeaderSafe(charset_.GetString()));
  }
  line.Append("\r\n");
  for (CQPosition pos = headers_.GetHeadPosition(); pos != nullptr;) {
    CQParameter* header = headers_.GetNext(pos);
    // Name and value were freed of CR and LF in AddHeader, so they are written as they are.
    line.Append(header->GetName());
    line.Append(": ");
    line.Append(header->GetValue());
    line.Append("\r\n");
  }
  Write(line.GetString());
  // The browser takes the type as given and never guesses another one.
  Write("X-Content-Type-Options: nosniff\r\n");
  // For a download these lines are left out even when no_cache_ is set.
  if (no_cache_ && download_name_.IsEmpty()) {
    Write("Cache-Control: no-cache\r\n");
    Write("Pragma: no-cache\r\n");
    Write("Expires: Sun, 10 Jan 1990 01:01:01 GMT\r\n");
  }
}

void CQCGIController::WriteAttachmentHeader() {
  if (download_name_.IsEmpty()) return;
  CQString line("Content-Disposition: attachment; ");
  // HeaderSafe runs first so that CR and LF vanish; the encoder would turn them into '_' and
  // %0D%0A.
  line.Append(
      EncodeAttachmentName(HeaderSafe(download_name_.GetString()).GetString()));
  line.Append("\r\n");
  Write(line.GetString());
}

void CQCGIController::SendFile(const char* path) {
  WriteContentType();
  WriteAttachmentHeader();
  Write("\r\n");
  // The headers are already out at this point, so a path that is not a file gives a response with
  // an empty body.
  if (!IsFile(path)) return;
  CQFile file;
  if (!file.Open(path, CQFile::modeRead | CQFile::shareDenyWrite |
                           CQFile::typeBinary)) {
    ThrowError(kErrFileOpen);
  }
  UINT64 length = file.GetLength();
  if (length == 0) return;
  // A file of 1000 bytes gets a buffer of that size. One of 200000 bytes is sent as three blocks
  // of 65536 and one of 3392.
  int block =
      length < kSendBlockSize ? static_cast<int>(length) : kSendBlockSize;
  CQMemData buffer;
  if (!buffer.Alloc(block)) ThrowError(kErrNoMemory);
  for (;;) {
    DWORD got = file.Read(buffer.GetBuffer(), block);
    if (got == 0) break;
    // File contents go straight to the output stream and do not enter the debug log.
    fwrite(buffer.GetData(), 1, got, output_);
  }
}

void CQCGIController::Write(const char* text) {
  if (text == nullptr) return;
  WriteBytes(text, strlen(text), 1);
}

void CQCGIController::WriteBytes(const char* data, size_t length, int log) {
  if (length == 0) return;
  // Set before the first byte goes out, and from then on a new set of headers can no longer be
  // sent.
  response_started_ = 1;
  fwrite(data, 1, length, output_);
  if (debug_log_ == nullptr || !log) return;
  try {
    debug_log_->Write(data, static_cast<DWORD>(length));
  } catch (CQFileException* e) {
    // A failing log must not disturb the response, so the error is dropped and the page goes on.
    delete e;
  }
}

const char* CQCGIController::GetEnv(const char* name) const {
  return name != nullptr ? getenv(name) : nullptr;
}

void CQCGIController::SetEnv(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return;
  OsSetEnvironment(name, value);
}

void CQCGIController::GetScriptDirectory(CQString& out) const {
  out.Empty();
  CQString script(GetEnv("SCRIPT_NAME"));
  const char* last = FindLastCharSjis('/', script.GetString());
  if (last == nullptr) return;
  // The slash is kept: for "/cgi-bin/app.cgi" the last one is at 8 and the result is "/cgi-bin/".
  // Without a script name or slash the result stays empty.
  out = script.Left(static_cast<int>(last - script.GetString()) + 1);
}

int CQCGIController::IsCGIRequest() const {
  // A web server sets this variable for each CGI request, so its absence points to a start from
  // the command line.
  return GetEnv("SERVER_PROTOCOL") != nullptr;
}

int CQCGIController::IsHtmlOutput() const {
  // The whole text is compared, so content_type_ must hold the bare type; the charset is kept in
  // its own member.
  return content_type_.CompareNoCase("text/html") == 0;
}

int CQCGIController::IsXmlOutput() const {
  return content_type_.CompareNoCase("text/xml") == 0;
}

int CQCGIController::IsCsvOutput() const {
  return content_type_.CompareNoCase("text/csv") == 0;
}

// For content types other than HTML, XML and CSV the text stays unchanged.
void CQCGIController::EscapeForOutput(CQString& text) const {
  if (IsHtmlOutput()) {
    EscapeHtml(text);
  } else if (IsXmlOutput()) {
    EscapeXml(text);
  } else if (IsCsvOutput()) {
    EscapeCsv(text);
  }
}

void CQCGIController::EscapeHtml(CQString& text) const { EscapeXml(text); }

void CQCGIController::EscapeXml(CQString& text) const {
  // '&' has to come first; otherwise the "&lt;" made from '<' would become "&amp;lt;".
  text.Replace("&", "&amp;");
  text.Replace("\"", "&quot;");
  text.Replace("'", "&#39;");
  text.Replace("<", "&lt;");
  text.Replace(">", "&gt;");
}

void CQCGIController::EscapeCsv(CQString& text) const {
  // A quote inside a field is doubled, so a"b becomes a""b. The quotes around the field are left
  // to the caller.
  text.Replace("\"", "\"\"");
  text.Replace("\r\n", "\n");
}

int CQCGIController::IsUrlChar(BYTE c) const {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9')) {
    return 1;
  }
  // strchr also matches the terminating zero, so 0 has to be ruled out separately.
  return c != 0 && strchr("#%&+,-./:;=?\\_|~", c) != nullptr;
}

int CQCGIController::IsLinkChar(BYTE c) const {
  if (c == '"' || c == '[' || c == ']') return 1;
  // IsUrlChar accepts these three, so they must be turned down before it is asked.
  if (c == ',' || c == ';' || c == '?') return 0;
  return IsUrlChar(c);
}

void CQCGIController::EscapeScriptString(CQString& text) const {
  // Most texts hold none of the bytes below: six searches saved.
  if (strpbrk(text.GetString(), "\\\"'\r\n") == nullptr) return;
  // The backslash goes first, or those added by the later steps would be doubled. CR LF goes
  // before the single bytes so that one line break gives one \n and not two.
  text.Replace("\\", "\\\\");
  text.Replace("\"", "\\\"");
  text.Replace("'", "\\'");
  text.Replace("\r\n", "\\n");
  text.Replace("\r", "\\n");
  text.Replace("\n", "\\n");
}

// The leading :: picks the global function; without it the method would call itself without end.
void CQCGIController::UrlEncode(CQString& text) const { ::UrlEncode(text); }

int CQCGIController::IsSecureRequest() const {
  const char* https = GetEnv("HTTPS");
  // A missing variable or "off" in any case means plain HTTP.
  return https != nullptr && CompareNoCaseSjis(https, "off") != 0;
}

// SetCookie stores this result in the cookie, and WriteSetCookie derives the HttpOnly, SameSite
// and Secure attributes from it. A new cookie that carries a login has to be listed here.
int CQCGIController::IsProtectedCookieName(const char* name) {
  for (const char* protected_name :
       {"AUTHP", "ADMINP", "LOGINP", "ALOGINP", "LASTLOGINID", "SESSIONP"}) {
    if (CompareNoCaseSjis(name, protected_name) == 0) return 1;
  }
  return 0;
}
