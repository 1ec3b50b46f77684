/*
 * Exercises the use count behind starting and releasing sockets, and checks that the host name
 * call's result agrees with its output text.
 */
#include "base/socket_startup.h"

#include <gtest/gtest.h>

namespace {

TEST(SocketStartupTest, UseCountStartsOnceAndReleasesAtZero) {
  ASSERT_EQ(GetWinSockUseCount(), 0);
  EXPECT_EQ(StartWinSock(), 1);
  EXPECT_EQ(StartWinSock(), 1);
  EXPECT_EQ(GetWinSockUseCount(), 2);
  CleanupWinSock();
  EXPECT_EQ(GetWinSockUseCount(), 1);
  CleanupWinSock();
  EXPECT_EQ(GetWinSockUseCount(), 0);
  CleanupWinSock();  // one release too many does not go below zero
  EXPECT_EQ(StartWinSock(), 1);
  EXPECT_EQ(GetWinSockUseCount(), 1);
  WinSockExitCleanup();
  EXPECT_EQ(GetWinSockUseCount(), 0);
}

TEST(SocketStartupTest, LocalHostNameIsEmptyExactlyWhenItFails) {
  CQString name("stale");
  int ok = GetLocalHostName(name);
  // Text left over from "stale" after a failure would give 1 against an ok of 0.
  EXPECT_EQ(ok, name.GetLength() > 0 ? 1 : 0);
}

}  // namespace
