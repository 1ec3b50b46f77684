// CQSession: the state of one handset's visit, kept on the server in a
// small text file per session, because handsets keep no cookies. The
// session id travels in every mobile URL as "_ss".
//
// Storage. One directory holds the session files (the mobile system puts
// it below the database directory, which the web server never serves);
// the file's name is the session id. Content: one line per entry,
// "name=value\r\n", in the order of the entries; inside a value every
// CR LF pair and every other LF is written as the two bytes 07 08, and
// reading turns every 07 08 back into CR LF. Names hold no "=" and no line
// break (callers use fixed names); only the first "=" of a line separates.
//
// Ids. Exactly kSessionIdLength characters of kSessionIdAlphabet, each
// drawn uniformly (rejection sampling, no modulo bias) from the kernel's
// random source, so an id cannot be guessed from the time or from other
// ids. Open looks up only a text of that exact form: any other text
// (longer, shorter, upper case, a path separator) is no session and never
// reaches the file system as a name.
//
// Files are created exclusively (they must not exist, not even as a link)
// with mode 0600, and are held open with an exclusive lock from Create or
// Open until Close: a second request of the same session at the same moment
// finds no session.
//
// Lifetime. A session file not written for more than kSessionLifetime
// seconds is expired: Open refuses it (and removes it), and every Create
// first removes the expired files of the directory. Save renews the time.
//
// Changes live in memory until Save, which rewrites the whole file.
//
// Errors: kErrNoMemory (1) an entry cannot be allocated; kErrFileOpen (3)
// (the path) a session file cannot be created, or the random source fails;
// file write failures raise a CQFileException* (base/file.h).
#ifndef TOVI_MOBILE_SESSION_H_
#define TOVI_MOBILE_SESSION_H_

#include "base/qstring.h"
#include "base/stdio_file.h"
#include "base/types.h"
#include "framework/cgi_arg.h"

constexpr int kSessionIdLength = 10;
inline constexpr char kSessionIdAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyz";
// One day without a save ends a session.
constexpr INT64 kSessionLifetime = 86400;

// 1 when `id` is exactly kSessionIdLength characters of kSessionIdAlphabet.
int IsValidSessionID(const char* id);

class CQSession {
 public:
  CQSession();
  CQSession(const CQSession&) = delete;
  CQSession& operator=(const CQSession&) = delete;
  // Closes the file.
  virtual ~CQSession();

  // The id of the open session (its file name); "" while closed.
  virtual const char* GetID() { return id_.GetString(); }
  // The value of the first entry of that name (ASCII case ignored), or
  // null.
  virtual const char* GetValue(const char* name);
  // Changes the first entry of that name, or appends a new one.
  virtual void SetValue(const char* name, const char* value);
  // Removes every entry of that name.
  virtual void RemoveValue(const char* name);
  virtual int IsOpen() { return file_.IsOpen(); }

  // Close; RemoveExpired; makes `directory` and its parents; then a new,
  // empty session file under a fresh id, which goes to `id`.
  virtual void Create(const char* directory, CQString& id);
  // Closes and removes the session file.
  virtual void Delete();
  // Close; then opens the session `id` of `directory` and reads its
  // entries: 1. 0 (no session) for an id of another form, a missing file,
  // one held by another request, and an expired one (which is removed).
  virtual int Open(const char* directory, const char* id);
  // Rewrites the file with every entry and flushes it; nothing while
  // closed.
  virtual void Save();
  // Closes the file and forgets the id and the entries.
  virtual void Close();
  // Removes every file of `directory` (not its sub-directories) that was
  // last written more than kSessionLifetime seconds ago.
  virtual void RemoveExpired(const char* directory);

  // The current time, seconds since 1970.
  virtual INT64 GetNow();

 protected:
  // A fresh id from the random source.
  virtual void DrawID(CQString& out);
  // Whether a file last written at `modified` has expired.
  int IsExpired(INT64 modified);

 private:
  void ReadEntries();

  CQStdioFile file_;
  CQString id_;
  CQString path_;
  CQParamList entries_;
};

#endif  // TOVI_MOBILE_SESSION_H_
