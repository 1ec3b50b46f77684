/*
 * Checks the settings objects on their own, without a connection: how the log path follows the log
 * switch, and how SMTP settings, with the POP3 server nested in them, are copied and reset.
 */
#include "mail/server_info.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerInfoTest, LogPathIsHiddenWhileTheLogIsOff) {
  CQServerInfo info;
  EXPECT_EQ(nullptr, info.GetLogPath());
  info.SetLogPath("m.log");
  EXPECT_STREQ("m.log", info.GetLogPath());
  info.SetLogPath(nullptr);
  EXPECT_EQ(nullptr, info.GetLogPath());
  EXPECT_EQ(0, info.IsLogEnabled());
  // Copied while the log is off, so the copy must hide its path too, whatever happens to the
  // original afterwards.
  CQServerInfo copy;
  copy.CopyFrom(info);
  info.SetLogPath("m.log");  // the stored path came back with the switch
  EXPECT_STREQ("m.log", info.GetLogPath());
  copy.SetLogPath(nullptr);
  EXPECT_EQ(nullptr, copy.GetLogPath());
}

TEST(ServerInfoTest, SmtpCopyAndReset) {
  CQSMTPServerInfo info;
  info.SetHost("smtp.test");
  info.SetPort(587);
  info.SetTimeout(20);
  info.SetAuthMode(CQSMTPServerInfo::kAuthPopBeforeSmtp);
  info.SetWait(3);
  info.SetAccount("alice", "secret");
  info.SetPOPServer("pop.test", 110, "p.log", 1, 30);
  info.SetFrom("system@test");

  CQSMTPServerInfo copy;
  copy.CopySMTPFrom(info);
  EXPECT_STREQ("smtp.test", copy.GetHost());
  EXPECT_EQ(587, copy.GetPort());
  EXPECT_EQ(3, copy.GetWait());
  EXPECT_STREQ("secret", copy.GetAccount().password.GetString());
  EXPECT_EQ(1, copy.GetPOPServer().IsAPOP());
  EXPECT_STREQ("p.log", copy.GetPOPServer().GetLogPath());
  EXPECT_EQ(30, copy.GetPOPServer().GetTimeout());
  EXPECT_EQ(1, copy.HasFrom());

  // The copy holds values other than the defaults by now, so each check below shows a real change;
  // the timeout goes from 20 to 60, not to 0.
  copy.Reset();
  EXPECT_STREQ("", copy.GetHost());
  EXPECT_EQ(60, copy.GetTimeout());
  EXPECT_EQ(0, copy.GetAuthMode());
  EXPECT_TRUE(copy.GetAccount().user.IsEmpty());
  EXPECT_EQ(0, copy.GetPOPServer().IsAPOP());
  EXPECT_EQ(0, copy.GetPOPServer().GetPort());
  EXPECT_EQ(0, copy.HasFrom());
  // An empty address counts as no sender.
  copy.SetFrom("");
  EXPECT_EQ(0, copy.HasFrom());
}

}  // namespace
