/*
 * Connects to a mail server over TCP, moves bytes with a wait before each send or receive, and
 * copies the traffic to a log when one is open. Connect has to succeed before data can flow; a
 * negative socket_ marks the closed state that the other calls test. The mail layer builds on the
 * single Send and Receive: SendAll first empties stale input and then loops over partial sends,
 * while ReceiveUntil hands an end test to ReceiveReply, which gathers chunks until that test is
 * met. Failures are reported through return values and the shared g_MailErrorCode.
 */
#include "mail/connection.h"

#include <cstring>
#include <new>

#include "base/file.h"
#include "base/sjis.h"
#include "base/socket_startup.h"
#include "mail/mail_error.h"
#include "platform/os_socket_io.h"

namespace {

// Widens before multiplying: with a 32-bit int, 2148 seconds would already overflow as
// microseconds.
int64_t Microseconds(int seconds, int microseconds) {
  return static_cast<int64_t>(seconds) * 1000000 + microseconds;
}

const char kLogMask[] = "******";

}  // namespace

CQConnection::CQConnection()
    : socket_(-1), log_(nullptr), log_mask_(0), blocking_(0) {}

CQConnection::~CQConnection() {
  CloseSocket();
  CloseLog();
}

int CQConnection::IsConnected() const { return socket_ >= 0 ? 1 : 0; }

void CQConnection::SetBlocking(int flag) { blocking_ = flag; }

int CQConnection::IsBlocking() const { return blocking_; }

// Safe to call repeatedly: resetting socket_ to -1 makes a later call return early, so the
// destructor after Close does not give the library use back twice.
void CQConnection::CloseSocket() {
  if (socket_ < 0) return;
  OsSocketClose(socket_);
  socket_ = -1;
  CleanupWinSock();
}

int CQConnection::Connect(const char* host, uint16_t port, int seconds,
                          int microseconds) {
  if (IsConnected() || host == nullptr) return 0;
  if (!StartWinSock()) {
    g_MailErrorCode = kMailErrSocketLibrary;
    return 0;
  }
  socket_ = OsTcpSocket();
  if (socket_ < 0) {
    g_MailErrorCode = kMailErrSocket;
    // CloseSocket would return early here because socket_ is negative, so the library use is given
    // back directly.
    CleanupWinSock();
    return 0;
  }
  uint32_t address = 0;
  if (!OsResolveIPv4(host, &address)) {
    g_MailErrorCode = kMailErrHostName;
    CloseSocket();
    return 0;
  }
  if (blocking_) return ConnectAddress(address, port);
  return ConnectWithTimeout(address, port, seconds, microseconds);
}

int CQConnection::ConnectAddress(uint32_t address, uint16_t port) {
  if (OsConnectBlocking(socket_, address, port)) return 1;
  g_MailErrorCode = kMailErrConnect;
  CloseSocket();
  return 0;
}

int CQConnection::ConnectWithTimeout(uint32_t address, uint16_t port,
                                     int seconds, int microseconds) {
  int result = OsConnectWithTimeout(socket_, address, port,
                                    Microseconds(seconds, microseconds));
  // A negative result means the timed connect could not be tried, and the fallback then waits
  // without the caller's limit; 0 is a refusal or time-out.
  if (result < 0) return ConnectAddress(address, port);
  if (result > 0) return 1;
  g_MailErrorCode = kMailErrConnect;
  CloseSocket();
  return 0;
}

int CQConnection::Close() {
  if (!IsConnected()) return 0;
  CloseSocket();
  return 1;
}

long CQConnection::Send(const void* data, int length, int seconds,
                        int microseconds) {
  if (data == nullptr) {
    g_MailErrorCode = kMailErrNullData;
    return -1;
  }
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return -1;
  }
  if (OsWaitWritable(socket_, Microseconds(seconds, microseconds)) <= 0) {
    g_MailErrorCode = kMailErrSendWait;
    return -1;
  }
  long sent = OsSocketSend(socket_, data, static_cast<size_t>(length));
  if (sent <= 0) {
    g_MailErrorCode = kMailErrSend;
    return -1;
  }
  // Only the bytes that went out: after a partial send SendAll sends the
  // rest again, and the log must not hold them twice.
  WriteLog(data, static_cast<int>(sent));
  return sent;
}

long CQConnection::Receive(void* buffer, int size, int seconds,
                           int microseconds) {
  if (size == 0) {
    g_MailErrorCode = kMailErrEmptyArgument;
    return -1;
  }
  if (buffer == nullptr) {
    g_MailErrorCode = kMailErrNullData;
    return -1;
  }
  if (!IsConnected()) {
    g_MailErrorCode = kMailErrNotOpen;
    return -1;
  }
  // No code is set here because SendAll's drain normally ends with this time-out; ReceiveReply
  // fills in a code where silence is a failure.
  if (OsWaitReadable(socket_, Microseconds(seconds, microseconds)) <= 0) {
    return -1;
  }
  // A count of 0 means the peer has closed; it is turned into -1, so callers see one kind of
  // failure.
  long received = OsSocketReceive(socket_, buffer, static_cast<size_t>(size));
  if (received <= 0) {
    g_MailErrorCode = kMailErrReceive;
    return -1;
  }
  WriteLog(buffer, static_cast<int>(received));
  return received;
}

int CQConnection::OpenLog(const char* path) {
  CloseLog();
  CQFile* file = new (std::nothrow) CQFile();
  if (file == nullptr) {
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  int flags = CQFile::modeReadWrite | CQFile::modeCreate |
              CQFile::modeNoTruncate | CQFile::shareExclusive |
              CQFile::typeBinary;
  if (path == nullptr || !file->Open(path, flags)) {
    delete file;
    g_MailErrorCode = kMailErrLogOpen;
    return 0;
  }
  // The file stays in a local until it is positioned, so log_ never points to a log that failed to
  // open. The exception arrives as a pointer and is deleted here.
  try {
    file->SeekToEnd();
  } catch (CQFileException* e) {
    delete e;
    delete file;
    g_MailErrorCode = kMailErrLogOpen;
    return 0;
  }
  log_ = file;
  return 1;
}

void CQConnection::CloseLog() {
  delete log_;
  log_ = nullptr;
}

int CQConnection::WriteLog(const void* data, int length) {
  if (log_ == nullptr || data == nullptr || length <= 0) return 0;
  // The flag is tested for both directions, so data received while it is set is masked too. Six
  // bytes are written whatever the length, which keeps the size of the hidden data out of the log.
  if (log_mask_) {
    log_->Write(kLogMask, sizeof(kLogMask) - 1);
  } else {
    log_->Write(data, static_cast<DWORD>(length));
  }
  log_->Flush();
  return 1;
}

CQMailConnection::CQMailConnection() : timeout_(60), buffer_size_(1024) {}

int CQMailConnection::GetTimeout() const { return timeout_; }

int CQMailConnection::GetBufferSize() const { return buffer_size_; }

void CQMailConnection::SetTimeout(int seconds) { timeout_ = seconds; }

void CQMailConnection::SetBufferSize(int bytes) { buffer_size_ = bytes; }

int CQMailConnection::SendAll(const char* data, int length) {
  if (data != nullptr && length < 0) length = static_cast<int>(strlen(data));
  if (data == nullptr || length == 0) {
    g_MailErrorCode = kMailErrEmptyArgument;
    return 0;
  }
  CQMemData buffer;
  char* scratch = AllocChunk(buffer);
  if (scratch == nullptr) return 0;
  // Reads until nothing more arrives within 10 microseconds. Input left waiting would otherwise be
  // taken for the reply to the text about to be sent.
  while (Receive(scratch, buffer_size_, 0, 10) > 0) {
  }
  int total = 0;
  // With 3000 bytes and a first send of 1400, the next pass offers the remaining 1600. The
  // time-out applies to each send, not to the whole text.
  while (total < length) {
    long sent = Send(data + total, length - total, timeout_, 0);
    if (sent < 0) {
      SetMailErrorIfClear(kMailErrSend);
      return 0;
    }
    total += static_cast<int>(sent);
  }
  return 1;
}

// For "+OK\r\nab" and the terminator "\r\n" the end test answers 3, leaving "+OK"; the terminator
// and the bytes after it are dropped.
int CQMailConnection::ReceiveUntil(CQString& out, const char* terminator) {
  return ReceiveReply(out, [terminator](const CQString& received) {
    if (terminator == nullptr) return received.GetLength();
    const char* text = received.GetString();
    const char* found = FindTextSjis(text, terminator);
    return found != nullptr ? static_cast<int>(found - text) : -1;
  });
}

int CQMailConnection::ReceiveReply(CQString& out, const ReplyEnd& end) {
  out.Empty();
  CQMemData buffer;
  char* chunk = AllocChunk(buffer);
  if (chunk == nullptr) return 0;
  for (;;) {
    if (ReceiveChunk(chunk) <= 0) {
      SetMailErrorIfClear(kMailErrReceive);
      return 0;
    }
    out.Append(chunk);
    // The test sees all text gathered so far, not just the new chunk, so a terminator split
    // between two chunks is still found.
    int length = end(out);
    if (length >= 0) {
      if (length < out.GetLength()) out = out.Left(length);
      return 1;
    }
  }
}

// Text is appended as a C string, so without this a chunk "a\0b" would lose everything after the
// "a".
int CQMailConnection::BlankNuls(char* buffer, int length) {
  for (int i = 0; i < length; ++i) {
    if (buffer[i] == '\0') buffer[i] = ' ';
  }
  return length;
}

char* CQMailConnection::AllocChunk(CQMemData& buffer) {
  if (buffer_size_ <= 0) {
    g_MailErrorCode = kMailErrInternal;
    return nullptr;
  }
  // The extra byte is for ReceiveChunk's NUL: a full chunk of 1024 bytes puts it at index 1024.
  // The returned pointer leads into `buffer` and must not outlive it.
  if (!buffer.Alloc(buffer_size_ + 1)) {
    g_MailErrorCode = kMailErrNoMemory;
    return nullptr;
  }
  return reinterpret_cast<char*>(buffer.GetBuffer());
}

long CQMailConnection::ReceiveChunk(char* chunk) {
  long n = Receive(chunk, buffer_size_, timeout_, 0);
  if (n <= 0) return n;
  BlankNuls(chunk, static_cast<int>(n));
  chunk[n] = '\0';
  return n;
}
