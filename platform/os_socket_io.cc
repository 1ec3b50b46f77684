/*
 * Opens, connects, waits on and moves bytes over IPv4 TCP sockets given as plain descriptors. A
 * caller makes a socket, resolves the host and connects with the resolved address, then sends and
 * receives, waiting first where a time limit is wanted. PollFor does the waiting for the timed
 * connect as well as for both wait calls. No state is kept here, so the caller owns the descriptor
 * until OsSocketClose.
 */
#include "platform/os_socket_io.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

struct sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  struct sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  // The address is already in network order and is stored unchanged; only the port is converted.
  sa.sin_addr.s_addr = address;
  return sa;
}

int SetNonBlocking(int fd, bool on) {
  // The current flags are read first so that the others survive the change.
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return 0;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0 ? 1 : 0;
}

int PollFor(int fd, short events, int64_t timeout_us) {
  struct timespec limit;
  // For example 2500000 microseconds become 2 seconds and 500000000 nanoseconds. For a negative
  // time-out the limit is computed but not passed on.
  limit.tv_sec = timeout_us / 1000000;
  limit.tv_nsec = (timeout_us % 1000000) * 1000;
  struct pollfd p;
  p.fd = fd;
  p.events = events;
  p.revents = 0;
  for (;;) {
    int n = ppoll(&p, 1, timeout_us >= 0 ? &limit : nullptr, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // Errors and hang-ups count as ready: the next call reports them.
    return n == 0 ? 0 : 1;
  }
}

}  // namespace

int OsTcpSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

int OsResolveIPv4(const char* host, uint32_t* address) {
  struct in_addr dotted;
  // inet_pton answers 1 only for a well-formed dotted address, so a host name falls through to the
  // resolver.
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    *address = dotted.s_addr;
    return 1;
  }
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    return 0;
  }
  *address = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr)
                 ->sin_addr.s_addr;
  freeaddrinfo(found);
  return 1;
}

int OsConnectBlocking(int fd, uint32_t address, uint16_t port) {
  struct sockaddr_in sa = MakeAddress(address, port);
  for (;;) {
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0) {
      return 1;
    }
    if (errno != EINTR) return 0;
  }
}

int OsConnectWithTimeout(int fd, uint32_t address, uint16_t port,
                         int64_t timeout_us) {
  if (!SetNonBlocking(fd, true)) return -1;
  struct sockaddr_in sa = MakeAddress(address, port);
  int connected = 0;
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) == 0) {
    // An interrupted connect on a non-blocking socket goes on in the background, so it is waited
    // for like one in progress.
    connected = 1;
  } else if (errno == EINPROGRESS || errno == EINTR) {
    // A time-out (0) and a failed wait (-1) both leave connected at 0.
    if (PollFor(fd, POLLOUT, timeout_us) > 0) {
      int error = 0;
      socklen_t length = sizeof(error);
      // SO_ERROR holds the outcome of the background connect; 0 means it succeeded.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
          error == 0) {
        connected = 1;
      }
    }
  }
  SetNonBlocking(fd, false);
  return connected;
}

int OsWaitWritable(int fd, int64_t timeout_us) {
  return PollFor(fd, POLLOUT, timeout_us);
}

int OsWaitReadable(int fd, int64_t timeout_us) {
  return PollFor(fd, POLLIN, timeout_us);
}

long OsSocketSend(int fd, const void* data, size_t length) {
  for (;;) {
    // One send may take fewer bytes than `length`; the caller sees this in the count and has to
    // send the rest itself.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long OsSocketReceive(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void OsSocketClose(int fd) {
  // Lets a caller pass on the -1 of a failed OsTcpSocket.
  if (fd < 0) return;
  // Unlike close alone, shutdown ends the connection even while another process holds a copy of
  // the descriptor.
  shutdown(fd, SHUT_RDWR);
  close(fd);
}
