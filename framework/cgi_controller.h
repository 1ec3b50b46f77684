// CQCGIController: the program's only contact with the web server.
//
// It reads one CGI request (environment variables, and the body from the
// input stream) into a list of named arguments and a list of incoming
// cookies, keeps what the response needs (content type, charset, attachment
// name, redirect address, outgoing cookies, the no-cache switch) and writes
// the header block and body to the output stream. A console run only parses
// its command-line argument as a query string.
//
// Streams: standard input and output unless SetStreams gave others, which
// lets a whole run be driven from a test.
//
// Uploaded files are never copied: their CQFileData points into the one
// body buffer, which lives as long as the controller.
//
// Header safety: CR and LF bytes never reach a header value; every
// response says "X-Content-Type-Options: nosniff"; the attachment
// name is written as an RFC 5987 filename* (UTF-8) with an ASCII fallback;
// cookies that carry a login or a password digest (IsProtectedCookieName)
// are written HttpOnly and SameSite=Lax, and Secure when the request came
// over HTTPS.
#ifndef TOVI_FRAMEWORK_CGI_CONTROLLER_H_
#define TOVI_FRAMEWORK_CGI_CONTROLLER_H_

#include <cstdio>

#include "base/file.h"
#include "base/mem_data.h"
#include "base/qstring.h"
#include "framework/cgi_arg.h"

class CQCGIController {
 public:
  // Request methods.
  enum Method { kNone = 0, kGet = 1, kPost = 2, kHead = 3, kOther = 4 };

  // Content type "text/html", charset "Shift_JIS", everything else empty.
  CQCGIController();
  CQCGIController(const CQCGIController&) = delete;
  CQCGIController& operator=(const CQCGIController&) = delete;
  // Closes the debug log.
  virtual ~CQCGIController();

  // Uses `input` for the request body and `output` for the response (null
  // keeps the current stream).
  void SetStreams(FILE* input, FILE* output);
  FILE* GetOutputStream() const { return output_; }
  FILE* GetInputStream() const { return input_; }

  // Opens (creating, keeping the content, denied to others) the debug log
  // that receives a copy of everything written, and writes "\r\n" at its
  // end. 0 when it cannot be opened (the run goes on without a log).
  virtual int OpenDebugLog(const char* path);
  // Closes the debug log; 0 when there was none.
  virtual int CloseDebugLog();

  virtual CQCGIArgList& GetArgs() { return args_; }
  virtual const char* GetContentType() const {
    return content_type_.GetString();
  }
  virtual void SetContentType(const char* type) { content_type_.Assign(type); }
  virtual const char* GetCharset() const { return charset_.GetString(); }
  virtual void SetCharset(const char* charset) { charset_.Assign(charset); }
  // The attachment name: when set, the response carries a
  // Content-Disposition header.
  virtual const char* GetDownloadName() const {
    return download_name_.GetString();
  }
  virtual void SetDownloadName(const char* name) {
    download_name_.Assign(name);
  }
  // Adds a header line "<name>: <value>" to the response of a page or a
  // file, written after the Content-Type line (not on a redirect).
  virtual void AddHeader(const char* name, const char* value);
  virtual const char* GetRedirectUrl() const {
    return redirect_url_.GetString();
  }
  virtual void SetRedirectUrl(const char* url) { redirect_url_.Assign(url); }
  virtual void ClearRedirectUrl() { redirect_url_.Empty(); }
  // The value of the first incoming cookie of that name; null when none.
  virtual const char* GetCookie(const char* name) const;
  // Updates the outgoing cookie of that name or appends a new one. A null
  // path takes GetScriptDirectory (empty when that is empty too).
  virtual void SetCookie(const char* name, const char* value, INT64 lifetime,
                         const char* path);

  // Reads the request: method, PATH_INFO, QUERY_STRING, HTTP_COOKIE and,
  // for a POST, CONTENT_LENGTH bytes of body (url-encoded or multipart).
  virtual void ReadRequest();
  // Appends the name=value pairs of a query string (cut at '#'; pieces
  // without '=' or with an empty side skipped; values URL-decoded); with
  // `from_body` the arguments are marked as read from the request body.
  virtual void ParseQueryString(const char* text, int from_body = 0);
  // Appends the parts of the multipart body (marked as read from the
  // body); `boundary` is the boundary line ("--" and the boundary).
  virtual void ParseMultipartBody(const char* boundary);
  // Appends the cookies of a Cookie header text.
  virtual void ParseCookies(const char* text);

  // Writes the response: a redirect (Location, cookies, no body), or the
  // header block and, unless the request is HEAD, `page`.
  virtual void WriteResponse(const char* page);
  virtual void WriteSetCookie(const CQCookie* cookie);
  virtual void WriteCookies();
  virtual void WriteContentType();
  virtual void WriteAttachmentHeader();
  // Writes the header block without cookies and then the file at `path` in
  // blocks of at most 64 KiB; a path that is no regular file gives the header
  // block alone. kErrFileOpen (3) when the file cannot be opened.
  virtual void SendFile(const char* path);
  // Writes the text to the output (and the debug log); null writes nothing.
  virtual void Write(const char* text);

  // The environment variable, or null when unset.
  virtual const char* GetEnv(const char* name) const;
  // Puts name=value into the process environment (nothing for a null side).
  virtual void SetEnv(const char* name, const char* value);
  // SCRIPT_NAME up to and including its last '/'; empty when there is none.
  virtual void GetScriptDirectory(CQString& out) const;
  // SERVER_PROTOCOL is set.
  virtual int IsCGIRequest() const;
  virtual int IsPostRequest() const { return method_ == kPost; }
  virtual int IsHtmlOutput() const;
  virtual int IsXmlOutput() const;
  virtual int IsCsvOutput() const;

  // Escapings in place (on Shift_JIS character boundaries).
  virtual void EscapeForOutput(CQString& text) const;
  virtual void EscapeHtml(CQString& text) const;
  virtual void EscapeXml(CQString& text) const;
  virtual void EscapeCsv(CQString& text) const;
  // Characters of an automatic URL link.
  virtual int IsUrlChar(BYTE c) const;
  // Characters of an e-mail address of an automatic mail link.
  virtual int IsLinkChar(BYTE c) const;
  // For a text between quotes in a script: backslashes doubled, quotes
  // escaped, every line end as backslash and n.
  virtual void EscapeScriptString(CQString& text) const;
  // Form URL encoding.
  virtual void UrlEncode(CQString& text) const;

  // 1 once anything of the response has been written.
  int IsResponseStarted() const { return response_started_; }
  int GetMethod() const { return method_; }
  const char* GetPathInfo() const { return path_info_.GetString(); }
  int GetNoCache() const { return no_cache_; }
  void SetNoCache(int flag) { no_cache_ = flag; }
  CQCookieList& GetOutgoingCookies() { return cookies_out_; }
  // The request came over HTTPS (HTTPS set and not "off").
  int IsSecureRequest() const;
  // The cookies that carry a login, a password token or the form session:
  // "AUTHP", "ADMINP", "LOGINP", "ALOGINP", "LASTLOGINID", "SESSIONP".
  static int IsProtectedCookieName(const char* name);

 private:
  // Writes `length` bytes to the output and, with `log`, the debug log.
  void WriteBytes(const char* data, size_t length, int log);

  int method_;
  CQString path_info_;
  CQMemData body_;
  CQCGIArgList args_;
  CQParamList cookies_in_;
  CQString content_type_;
  CQString charset_;
  CQString download_name_;
  CQParamList headers_;
  int no_cache_;
  CQString redirect_url_;
  CQCookieList cookies_out_;
  CQFile* debug_log_;
  int response_started_;
  FILE* input_;
  FILE* output_;
};

#endif  // TOVI_FRAMEWORK_CGI_CONTROLLER_H_
