/*
 * Holds a session's entries in a list in memory and carries them to and from one locked text file.
 * Create and Open both begin with Close and set the id and path only once the file is held, so a
 * failed attempt leaves the object closed. SetValue and RemoveValue touch only the list: without a
 * Save before Close or destruction, their changes are lost.
 */
#include "mobile/session.h"

#include <cstring>
#include <ctime>
#include <new>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "platform/os_crypto.h"

namespace {

// The terminating NUL is not counted, which leaves 36 characters. The limit below is then 256 / 36
// = 7, times 36 = 252, so bytes 252 to 255 are drawn again.
constexpr int kAlphabetSize = sizeof(kSessionIdAlphabet) - 1;
// The largest multiple of the alphabet size that a byte can hold: bytes
// from it up are drawn again, so that every character is equally likely.
constexpr int kUnbiasedLimit = 256 / kAlphabetSize * kAlphabetSize;

// The two bytes that stand for a line break inside a stored value.
constexpr char kStoredLineBreak[] = "\x07\x08";

// `value` with every CR LF pair and every other LF as 07 08.
void EncodeValue(const char* value, CQString& out) {
  out.Empty();
  for (const char* at = value; *at != '\0'; ++at) {
    // Reading at[1] stays inside the string, as it is at worst the terminator. A CR without an LF
    // is copied unchanged.
    if (*at == '\r' && at[1] == '\n') {
      out.Append(kStoredLineBreak);
      ++at;
    } else if (*at == '\n') {
      out.Append(kStoredLineBreak);
    } else {
      out.AppendChar(*at);
    }
  }
}

// `stored` with every 07 08 as CR LF.
void DecodeValue(const char* stored, CQString& out) {
  out.Empty();
  for (const char* at = stored; *at != '\0'; ++at) {
    if (at[0] == kStoredLineBreak[0] && at[1] == kStoredLineBreak[1]) {
      out.Append("\r\n");
      ++at;
    } else {
      out.AppendChar(*at);
    }
  }
}

}  // namespace

int IsValidSessionID(const char* id) {
  if (id == nullptr || strlen(id) != kSessionIdLength) return 0;
  for (const char* at = id; *at != '\0'; ++at) {
    if (memchr(kSessionIdAlphabet, *at, kAlphabetSize) == nullptr) return 0;
  }
  return 1;
}

CQSession::CQSession() = default;

CQSession::~CQSession() {
  // Close can raise a file exception, and one that left a destructor would terminate the program.
  try {
    Close();
  } catch (CQFileException* e) {
    delete e;
  }
}

const char* CQSession::GetValue(const char* name) {
  CQParameter* entry = entries_.Find(name);
  return entry != nullptr ? entry->GetValue() : nullptr;
}

void CQSession::SetValue(const char* name, const char* value) {
  CQParameter* entry = entries_.Find(name);
  if (entry != nullptr) {
    entry->SetValue(value);
    return;
  }
  entries_.AddTail(CheckAllocated(new (std::nothrow) CQParameter(name, value)));
}

void CQSession::RemoveValue(const char* name) {
  for (CQPosition pos = entries_.GetHeadPosition(); pos != nullptr;) {
    // The position is kept before GetNext moves on, so removing the node leaves the loop's own
    // position valid.
    CQPosition here = pos;
    CQParameter* entry = entries_.GetNext(pos);
    if (CompareNoCaseSjis(entry->GetName(), name) == 0) {
      entries_.RemoveNode(here, 1);
    }
  }
}

INT64 CQSession::GetNow() { return static_cast<INT64>(time(nullptr)); }

int CQSession::IsExpired(INT64 modified) {
  // The bound is strict: at time 100000 a file written at 13600 still counts, one written at 13599
  // has expired.
  return modified < GetNow() - kSessionLifetime;
}

void CQSession::DrawID(CQString& out) {
  out.Empty();
  unsigned char bytes[32];
  while (out.GetLength() < kSessionIdLength) {
    if (OsRandomBytes(bytes, sizeof(bytes)) != 0) {
      ThrowError(kErrFileOpen, "getrandom");
    }
    for (unsigned char byte : bytes) {
      // Byte 253 is skipped, while byte 40 gives 40 % 36 = 4, the character '4'.
      if (byte >= kUnbiasedLimit) continue;
      out.AppendChar(kSessionIdAlphabet[byte % kAlphabetSize]);
      if (out.GetLength() == kSessionIdLength) break;
    }
  }
}

void CQSession::Create(const char* directory, CQString& id) {
  Close();
  RemoveExpired(directory);
  CQString path;
  path.Format("%s/%s", directory, "x");
  MakeDirectories(path.GetString(), 1);
  // A clash with an existing id (or a planted file) only draws again.
  CQString drawn;
  for (;;) {
    DrawID(drawn);
    path.Format("%s/%s", directory, drawn.GetString());
    if (file_.Open(path.GetString(),
                   CQFile::modeReadWrite | CQFile::shareExclusive |
                       CQFile::modeCreateNew | CQFile::typeText)) {
      break;
    }
    // Only a name already taken is worth another draw. With nothing at the path, the failure has
    // another cause and would repeat without end.
    if (IsFile(path.GetString()) || IsDirectory(path.GetString())) continue;
    ThrowError(kErrFileOpen, path.GetString());
  }
  id_ = drawn;
  path_ = path;
  id = drawn;
}

void CQSession::Delete() {
  // Close empties path_, so the path is copied first.
  CQString path = path_;
  Close();
  if (!path.IsEmpty()) RemoveFile(path.GetString());
}

int CQSession::Open(const char* directory, const char* id) {
  Close();
  if (!IsValidSessionID(id)) return 0;
  CQString path;
  path.Format("%s/%s", directory, id);
  if (!file_.Open(path.GetString(), CQFile::modeReadWrite |
                                        CQFile::shareExclusive |
                                        CQFile::typeText)) {
    return 0;
  }
  INT64 modified = 0;
  // The time is checked while the lock is held. A file whose time cannot be read is treated as
  // expired.
  if (!GetFileModifiedTime(path.GetString(), &modified) ||
      IsExpired(modified)) {
    file_.Close();
    RemoveFile(path.GetString());
    return 0;
  }
  id_ = id;
  path_ = path;
  ReadEntries();
  return 1;
}

void CQSession::ReadEntries() {
  CQString line;
  CQString value;
  while (file_.ReadString(line)) {
    int equal = line.FindChar('=');
    // Lines without "=" are dropped. "a=b=c" gives the name "a" and the value "b=c".
    if (equal < 0) continue;
    DecodeValue(line.GetString() + equal + 1, value);
    CQString name = line.Left(equal);
    entries_.AddTail(CheckAllocated(
        new (std::nothrow) CQParameter(name.GetString(), value.GetString())));
  }
}

void CQSession::Save() {
  if (!file_.IsOpen()) return;
  CQString text;
  CQString stored;
  for (CQPosition pos = entries_.GetHeadPosition(); pos != nullptr;) {
    CQParameter* entry = entries_.GetNext(pos);
    EncodeValue(entry->GetValue(), stored);
    text.Append(entry->GetName());
    text.AppendChar('=');
    text.Append(stored);
    text.Append("\r\n");
  }
  // The text is complete before the old content is cut off. Truncating keeps a shorter text from
  // leaving an old tail, and the seek is needed because reading or an earlier Save moved the file
  // position.
  file_.SetLength(0);
  file_.SeekToBegin();
  file_.Write(text.GetString(), static_cast<DWORD>(text.GetLength()));
  file_.Flush();
}

void CQSession::Close() {
  // The state is cleared before the file is closed, so it is gone even if closing raises an
  // exception.
  entries_.DeleteAll();
  id_.Empty();
  path_.Empty();
  if (file_.IsOpen()) file_.Close();
}

void CQSession::RemoveExpired(const char* directory) {
  CQStringList files;
  CQStringList directories;
  ListDirectory(directory, files, directories);
  CQString path;
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    path.Format("%s/%s", directory, files.GetNext(pos)->GetString());
    INT64 modified = 0;
    // Unlike in Open, a file whose time cannot be read is left alone.
    if (GetFileModifiedTime(path.GetString(), &modified) &&
        IsExpired(modified)) {
      RemoveFile(path.GetString());
    }
  }
}
