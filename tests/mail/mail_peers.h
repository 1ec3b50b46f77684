// Real exim4 and dovecot servers on free loopback ports for a test suite,
// started by scripts/mail-peers.sh in a scratch directory and stopped with
// it. Mailboxes "alice" and "bob" (password "secret") deliver into Maildirs
// below the run directory.
//
// MailPeersTest<Base> is the base of every suite that needs them: the
// servers start before the suite's first test and stop after its last,
// and every test fails in SetUp when they did not start.
#ifndef TOVI_TESTS_MAIL_MAIL_PEERS_H_
#define TOVI_TESTS_MAIL_MAIL_PEERS_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mail/server_info.h"
#include "tests/mail/mail_test_util.h"
#include "tests/temp_dir.h"

class MailPeers {
 public:
  // Starts the servers; the ports stay 0 when they did not start.
  MailPeers() : dir_("tovi-peers-") {
    chmod(dir_.path().c_str(), 0755);  // the servers run as their own users
    std::string env = RunCommand("'" + Script() + "' start '" + run_dir() +
                                 "' >&2 && cat '" + run_dir() + "/ports.env'");
    size_t smtp = env.find("SMTP_PORT=");
    size_t pop = env.find("POP_PORT=");
    if (smtp != std::string::npos && pop != std::string::npos) {
      smtp_port_ = std::stoi(env.substr(smtp + 10));
      pop_port_ = std::stoi(env.substr(pop + 9));
    }
  }
  MailPeers(const MailPeers&) = delete;
  MailPeers& operator=(const MailPeers&) = delete;
  ~MailPeers() { RunCommand("'" + Script() + "' stop '" + run_dir() + "'"); }

  int smtp_port() const { return smtp_port_; }
  int pop_port() const { return pop_port_; }
  // The servers' working directory (configuration, logs, Maildirs).
  std::string run_dir() const { return dir_.path() + "/run"; }
  // Where new mail for `user` arrives.
  std::string Mailbox(const std::string& user) const {
    return run_dir() + "/maildirs/" + user + "/Maildir/new";
  }

 private:
  static std::string Script() {
    return std::string(TOVI_SOURCE_DIR) + "/scripts/mail-peers.sh";
  }

  TempDir dir_;
  int smtp_port_ = 0;
  int pop_port_ = 0;
};

// A suite of `Base` (::testing::Test or a fixture derived from it) over
// one MailPeers. A suite that overrides SetUp calls this one first.
template <typename Base = ::testing::Test>
class MailPeersTest : public Base {
 public:
  static void SetUpTestSuite() { peers_ = new MailPeers(); }
  static void TearDownTestSuite() {
    delete peers_;
    peers_ = nullptr;
  }

 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_GT(smtp_port(), 0) << "mail peers did not start";
  }

  static int smtp_port() { return peers_->smtp_port(); }
  static int pop_port() { return peers_->pop_port(); }
  static std::string run_dir() { return peers_->run_dir(); }

  // Settings that send through the peers with `auth_mode` as alice, whose
  // POP server (for POP before SMTP) is the peers' too.
  static CQSMTPServerInfo PeerSettings(int auth_mode,
                                       const char* password = "secret") {
    CQSMTPServerInfo info;
    info.SetHost("127.0.0.1");
    info.SetPort(smtp_port());
    info.SetTimeout(10);
    info.SetAuthMode(auth_mode);
    info.SetAccount("alice", password);
    info.SetPOPServer("127.0.0.1", pop_port(), nullptr, 0, 10);
    return info;
  }

  // The files of the mail delivered to `user` so far.
  static std::vector<std::string> Mails(const std::string& user) {
    std::vector<std::string> paths;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(peers_->Mailbox(user), ignored)) {
      paths.push_back(entry.path().string());
    }
    return paths;
  }
  static void ClearMailbox(const std::string& user) {
    std::error_code ignored;
    for (const std::string& path : Mails(user)) {
      std::filesystem::remove(path, ignored);
    }
  }
  // The files of `user`'s mail once `count` arrived, or what arrived in
  // 10 s.
  static std::vector<std::string> WaitForMails(const std::string& user,
                                               size_t count) {
    std::vector<std::string> paths = Mails(user);
    for (int attempt = 0; attempt < 200 && paths.size() < count; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      paths = Mails(user);
    }
    return paths;
  }

 private:
  inline static MailPeers* peers_ = nullptr;
};

#endif  // TOVI_TESTS_MAIL_MAIL_PEERS_H_
