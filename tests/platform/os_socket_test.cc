#include "platform/os_socket.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After start-up a send to a peer that has gone must fail with EPIPE instead
// of ending the process with SIGPIPE.
TEST(OsSocketTest, SendToAClosedPeerFailsInsteadOfKilling) {
  ASSERT_EQ(OsSocketStartup(), 1);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  EXPECT_EQ(send(pair[0], "x", 1, 0), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pair[0]);
  OsSocketCleanup();
}

}  // namespace
