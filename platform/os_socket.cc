/*
 * Ignores SIGPIPE at socket start-up and finds the machine's own name through the resolver.
 */
#include "platform/os_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

int OsSocketStartup() {
  signal(SIGPIPE, SIG_IGN);
  return 1;
}

void OsSocketCleanup() {}

int OsLocalHostName(std::string* out) {
  out->clear();
  char name[1025] = {0};
  // The last byte is kept out of the call, so the zeroed buffer stays terminated even when a long
  // name is cut.
  if (gethostname(name, sizeof(name) - 1) < 0) return 0;
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
    return 0;
  }
  if (found->ai_canonname != nullptr && found->ai_canonname[0] != '\0') {
    out->assign(found->ai_canonname);
  } else {
    char dotted[INET_ADDRSTRLEN] = {0};
    const auto* address =
        reinterpret_cast<const struct sockaddr_in*>(found->ai_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof(dotted))) {
      out->assign(dotted);
    }
  }
  // Both branches have copied their text by now; the result list owns the memory they read from.
  freeaddrinfo(found);
  return out->empty() ? 0 : 1;
}
