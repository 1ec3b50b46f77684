// Thin POSIX layer under the mail connection: IPv4 TCP client sockets with
// time-outs.
//
// Every socket made here has TCP_NODELAY set (a command sent in several
// pieces must not stall on Nagle's algorithm) and is close-on-exec. Sends use
// MSG_NOSIGNAL, so a peer that has closed its end shows up as a failing send
// and never as SIGPIPE.
//
// Time-outs are given in microseconds; a negative time-out waits for ever.
// Calls never throw; failures are answered by the results stated below.
#ifndef TOVI_PLATFORM_OS_SOCKET_IO_H_
#define TOVI_PLATFORM_OS_SOCKET_IO_H_

#include <cstddef>
#include <cstdint>

// A new IPv4 stream socket, or -1.
int OsTcpSocket();

// Resolves `host` to an IPv4 address in network order. A dotted address is
// taken as it is without any name lookup; any other text is looked up
// through the resolver and its first address is used. Answers 1, or 0 when
// the text is no address and the lookup fails.
int OsResolveIPv4(const char* host, uint32_t* address);

// One blocking connect to `address`:`port` (address in network order,
// port in host order). Answers 1 when connected, else 0.
int OsConnectBlocking(int fd, uint32_t address, uint16_t port);

// Connects without blocking longer than `timeout_us`: the socket is switched
// to non-blocking, the connect is started, the socket is waited on for
// writability and then asked for its pending error (a refused connect also
// shows as writable), and the socket is switched back to blocking in every
// case. Answers 1 when connected, 0 when refused, failed or timed out, and
// -1 when the socket could not be switched to non-blocking (nothing tried).
int OsConnectWithTimeout(int fd, uint32_t address, uint16_t port,
                         int64_t timeout_us);

// Waits until the socket can be written (or read) without blocking. Answers
// 1 when it can, 0 on time-out, -1 on failure.
int OsWaitWritable(int fd, int64_t timeout_us);
int OsWaitReadable(int fd, int64_t timeout_us);

// One send (MSG_NOSIGNAL) or one recv; the byte count, 0 when the peer has
// closed (recv), or -1 on failure. Interrupted calls are repeated.
long OsSocketSend(int fd, const void* data, size_t length);
long OsSocketReceive(int fd, void* buffer, size_t size);

// Shuts both directions down and closes the socket.
void OsSocketClose(int fd);

#endif  // TOVI_PLATFORM_OS_SOCKET_IO_H_
