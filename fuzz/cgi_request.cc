// Fuzz target: the CGI request parser and the response headers built from
// what a request carried.
//
// Input: the environment the web server gives, one NAME=value per line, an
// empty line, then the request body:
//
//   REQUEST_METHOD=POST
//   CONTENT_TYPE=multipart/form-data; boundary=xyz
//   HTTP_COOKIE=LOGINP=1
//
//   --xyz ...
//
// Only the CGI variables (and HTTP_*) are taken. A POST without
// CONTENT_LENGTH gets the body's length, as from a web server; a length
// beyond the body stands for a client that sent less than it announced.
//
// After the request is read, its arguments are escaped in every form, the
// first ones become outgoing cookies, "url" a redirect, "_ct" the content
// type and the first upload's name the attachment name; the header block
// of the response must still be made only of whole header lines.
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/exception.h"
#include "base/sjis.h"
#include "framework/cgi_controller.h"
#include "fuzz/fuzz_input.h"

namespace {

const char* const kCGIVariables[] = {
    "REQUEST_METHOD", "QUERY_STRING", "CONTENT_TYPE",    "CONTENT_LENGTH",
    "HTTP_COOKIE",    "PATH_INFO",    "SCRIPT_NAME",     "SERVER_PROTOCOL",
    "HTTPS",          "REMOTE_ADDR",  "HTTP_USER_AGENT",
};

// The response header names the controller may write.
const char* const kHeaderNames[] = {
    "Content-Type: ",           "Cache-Control: ", "Pragma: ",   "Expires: ",
    "Content-Disposition: ",    "Set-Cookie: ",    "Location: ", "Status: ",
    "X-Content-Type-Options: ",
};

bool IsCGIVariable(const std::string& name) {
  if (name.compare(0, 5, "HTTP_") == 0 && name.size() > 5) return true;
  for (const char* known : kCGIVariables) {
    if (name == known) return true;
  }
  return false;
}

// Sets the environment of the request; unsets what the last one set.
void SetEnvironment(const std::string& block, size_t body_size) {
  static std::set<std::string> last;
  for (const std::string& name : last) unsetenv(name.c_str());
  last.clear();
  std::string method;
  bool has_length = false;
  for (const std::string& line : SplitSections(block, "\n")) {
    size_t equal = line.find('=');
    if (equal == std::string::npos || equal == 0) continue;
    std::string name = line.substr(0, equal);
    std::string value = line.substr(equal + 1);
    if (!IsCGIVariable(name) || value.find('\0') != std::string::npos) continue;
    if (name == "CONTENT_LENGTH") {
      // A web server never passes more than a little beyond what comes.
      long announced = atol(value.c_str());
      if (announced > static_cast<long>(body_size) + 1024)
        value = std::to_string(body_size);
      has_length = true;
    }
    if (name == "REQUEST_METHOD") method = value;
    setenv(name.c_str(), value.c_str(), 1);
    last.insert(name);
  }
  if (!has_length && strcasecmp(method.c_str(), "post") == 0) {
    setenv("CONTENT_LENGTH", std::to_string(body_size).c_str(), 1);
    last.insert("CONTENT_LENGTH");
  }
}

// Every escaping of every argument's text; HTML escaping must leave no
// markup character byte at all.
void EscapeArguments(CQCGIController& cgi) {
  CQCGIArgList& args = cgi.GetArgs();
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* arg = args.GetNext(pos);
    if (CQFileData* file = arg->GetFileData()) {
      FUZZ_CHECK(file->GetSize() >= 0);
      unsigned sum = 0;
      for (int i = 0; i < file->GetSize(); i++) sum += file->GetData()[i];
      (void)sum;
      // Byte by byte: the file system knows no Shift_JIS, and '/' is
      // never a trail byte.
      CQString name(file->GetFileName());
      FUZZ_CHECK(strchr(name.GetString(), '/') == nullptr);
      FUZZ_CHECK(name.Compare(".") != 0 && name.Compare("..") != 0);
      continue;
    }
    CQString text(arg->GetValue()->GetString());
    CQString html(text);
    cgi.EscapeHtml(html);
    // Byte by byte, as a browser reads it: markup characters are never
    // trail bytes, so none may stay even after a lead byte.
    FUZZ_CHECK(strpbrk(html.GetString(), "<>\"") == nullptr);
    CQString other(text);
    cgi.EscapeCsv(other);
    other = text;
    cgi.EscapeScriptString(other);
    FUZZ_CHECK(FindCharSjis(other.GetString(), '\n') == nullptr);
    other = text;
    cgi.UrlEncode(other);
    other = text;
    cgi.EscapeForOutput(other);
  }
}

// Builds a response from the request's own texts.
void SetResponse(CQCGIController& cgi) {
  CQCGIArgList& args = cgi.GetArgs();
  int cookies = 0;
  for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* arg = args.GetNext(pos);
    if (CQFileData* file = arg->GetFileData()) {
      if (*cgi.GetDownloadName() == '\0')
        cgi.SetDownloadName(file->GetFileName());
      continue;
    }
    const char* text = arg->GetValue()->GetString();
    if (CompareNoCaseSjis(arg->GetName(), "url") == 0) {
      cgi.SetRedirectUrl(text);
    } else if (CompareNoCaseSjis(arg->GetName(), "_ct") == 0) {
      cgi.SetContentType(text);
    } else if (cookies++ < 4) {
      cgi.SetCookie(arg->GetName(), text, cookies % 2 ? 0 : 86400,
                    cookies % 3 ? nullptr : text);
    }
  }
  cgi.SetNoCache(cookies % 2);
}

// The header block of `response` must be whole "Name: value" lines.
void CheckHeaderBlock(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos);
  std::string block = response.substr(0, end + 2);
  size_t start = 0;
  while (start < block.size()) {
    size_t line_end = block.find("\r\n", start);
    FUZZ_CHECK(line_end != std::string::npos);
    std::string line = block.substr(start, line_end - start);
    FUZZ_CHECK(line.find('\r') == std::string::npos &&
               line.find('\n') == std::string::npos);
    bool known = false;
    for (const char* name : kHeaderNames)
      known = known || line.compare(0, strlen(name), name) == 0;
    FUZZ_CHECK(known);
    start = line_end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = InputBytes(data, size);
  size_t split = bytes.find("\n\n");
  std::string block = bytes.substr(0, split);
  std::string body =
      split == std::string::npos ? std::string() : bytes.substr(split + 2);
  SetEnvironment(block, body.size());

  FILE* input = body.empty() ? fopen("/dev/null", "rb")
                             : fmemopen(body.data(), body.size(), "rb");
  char* response = nullptr;
  size_t response_size = 0;
  FILE* output = open_memstream(&response, &response_size);
  FUZZ_CHECK(input != nullptr && output != nullptr);
  {
    CQCGIController cgi;
    cgi.SetStreams(input, output);
    try {
      cgi.ReadRequest();
      EscapeArguments(cgi);
      SetResponse(cgi);
      cgi.WriteResponse("<html></html>");
    } catch (const CQException&) {
      FUZZ_CHECK(g_Error.GetCode() != 0);
    }
  }
  fclose(input);
  fclose(output);
  std::string written(response, response_size);
  free(response);
  if (!written.empty()) CheckHeaderBlock(written);
  return 0;
}
