// CQConnection: the TCP client socket of the mail layer, with a time-out on
// the connect and on every send and receive, and an optional protocol log.
// CQMailConnection adds what the line-oriented mail protocols need: a
// per-connection time-out and receive chunk size, sending a whole text and
// receiving until a terminator. The SMTP and POP3 clients derive from it.
//
// Failures never throw: operations answer 0 (or -1 for byte counts) and
// leave a code in g_MailErrorCode (mail/mail_error.h). One connection is
// used by one caller at a time.
//
// Protocol log: while a log file is open every byte sent and received is
// appended to it raw, in order, without timestamps or direction marks. While
// the mask flag is set, the data of a send is written as "******" instead;
// the clients set it around every send that carries a password or an
// authentication answer.
//
// The socket library use count (StartWinSock) is taken once per socket made
// in Connect and given back exactly once: by Close, by the destructor, or by
// the failure path that closes the socket.
#ifndef TOVI_MAIL_CONNECTION_H_
#define TOVI_MAIL_CONNECTION_H_

#include <cstdint>
#include <functional>

#include "base/mem_data.h"
#include "base/qstring.h"

class CQFile;

class CQConnection {
 public:
  CQConnection();
  CQConnection(const CQConnection&) = delete;
  CQConnection& operator=(const CQConnection&) = delete;
  // Closes the socket as Close does (no protocol) and closes the log.
  virtual ~CQConnection();

  // 1 when the socket is open.
  virtual int IsConnected() const;

  // When set, Connect uses one plain blocking connect without time-out.
  virtual void SetBlocking(int flag);
  virtual int IsBlocking() const;

  // One blocking connect. Failure: kMailErrConnect (603), the socket is
  // closed.
  virtual int ConnectAddress(uint32_t address, uint16_t port);

  // Connects to `host` (a dotted address, or a name looked up through the
  // resolver) and `port` within seconds + microseconds. Answers 0 without a
  // code when already connected or `host` is null. Codes:
  // kMailErrSocketLibrary (601), kMailErrSocket (600), kMailErrHostName (602),
  // kMailErrConnect (603) refused or timed out. A failed connect always
  // leaves the connection closed.
  virtual int Connect(const char* host, uint16_t port, int seconds,
                      int microseconds);

  // Shuts the socket down and closes it; gives the socket library use back.
  // Sends no protocol command. 0 when not connected, else 1.
  virtual int Close();

  // Waits until the socket can send (kMailErrSendWait (607) on failure or
  // time-out), makes one send and writes the bytes that went out to the
  // protocol log. Answers the bytes sent (possibly fewer than `length`) or
  // -1. Codes: kMailErrNullData (605), kMailErrNotOpen (606) not connected,
  // kMailErrSend (608) the send failed.
  virtual long Send(const void* data, int length, int seconds,
                    int microseconds);

  // Waits until the socket can be read, then makes one recv of at most
  // `size` bytes, logs them and answers their count. A time-out or failed
  // wait answers -1 without a code; kMailErrReceive (609) for a failed recv
  // or a peer that has closed. Codes: kMailErrEmptyArgument (604) size 0,
  // kMailErrNullData (605) null buffer, kMailErrNotOpen (606) not connected.
  virtual long Receive(void* buffer, int size, int seconds, int microseconds);

  // Opens (creating when missing, never truncating, exclusively) the log
  // file at `path` and positions at its end; an open log is closed first.
  // Failure: kMailErrLogOpen (610).
  virtual int OpenLog(const char* path);
  virtual void CloseLog();
  // Appends `length` bytes (or "******" while masked) and flushes. 0 when
  // there is no log or no data. File errors surface as CQFileException*.
  virtual int WriteLog(const void* data, int length);

  // The non-blocking connect with time-out (see OsConnectWithTimeout). When
  // the socket cannot be made non-blocking, ConnectAddress is used.
  // Failure: kMailErrConnect (603), the socket is closed.
  virtual int ConnectWithTimeout(uint32_t address, uint16_t port, int seconds,
                                 int microseconds);

  // The log mask flag (see the file comment).
  void SetLogMask(int flag) { log_mask_ = flag; }
  int IsLogMasked() const { return log_mask_; }
  int HasLog() const { return log_ != nullptr; }

 protected:
  // Closes the socket without protocol and gives the library use back.
  void CloseSocket();

 private:
  int socket_;
  CQFile* log_;
  int log_mask_;
  int blocking_;
};

class CQMailConnection : public CQConnection {
 public:
  CQMailConnection();

  // Seconds every send and receive of SendAll and ReceiveUntil waits (60).
  virtual int GetTimeout() const;
  // Bytes of one receive chunk (1024).
  virtual int GetBufferSize() const;
  virtual void SetTimeout(int seconds);
  virtual void SetBufferSize(int bytes);

  // Sends `length` bytes of `data` (-1: up to its NUL) whole. Input that has
  // arrived unasked is first read and dropped (it stands in the log once).
  // Codes: kMailErrEmptyArgument (604) nothing to send, kMailErrNoMemory (1)
  // or kMailErrInternal (10000) no buffer, else Send's code (kMailErrSend
  // (608) when Send left none).
  virtual int SendAll(const char* data, int length);

  // Receives chunks (NUL bytes made blanks) into `out` until `terminator`
  // occurs in it (found on Shift_JIS character boundaries); `out` is then
  // cut before the terminator. Without a terminator answers after the first
  // chunk. A failing receive (error, time-out, closed peer) answers 0 with
  // kMailErrReceive (609) when no code was set.
  virtual int ReceiveUntil(CQString& out, const char* terminator);

  // Every NUL in the first `length` bytes becomes a blank; answers length.
  virtual int BlankNuls(char* buffer, int length);

 protected:
  // Where the reply held in `received` ends once it is whole: the length to
  // keep (0 or more), or -1 while more must be received.
  using ReplyEnd = std::function<int(const CQString& received)>;

  // The receive loop of the clients: chunks (NUL bytes made blanks) are
  // appended to `out`, emptied first, and `end` is asked after each one;
  // once it answers a length, `out` is cut to it and the answer is 1. A
  // failing receive (error, time-out, closed peer) answers 0 with code 609
  // when no code was set; `out` keeps what had arrived.
  int ReceiveReply(CQString& out, const ReplyEnd& end);
  // Makes `buffer` hold one receive chunk and its NUL and answers its
  // bytes; null with kMailErrInternal (10000) (no chunk size) or
  // kMailErrNoMemory (1).
  char* AllocChunk(CQMemData& buffer);
  // One Receive into `chunk` (from AllocChunk) within the time-out, NULs
  // made blanks and a NUL after the data. Answers the count; <= 0 when the
  // receive failed (a time-out leaves no code).
  long ReceiveChunk(char* chunk);

 private:
  int timeout_;
  int buffer_size_;
};

#endif  // TOVI_MAIL_CONNECTION_H_
