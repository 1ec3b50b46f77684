// Real exim4 and dovecot servers on free loopback ports for a test suite,
// started by scripts/mail-peers.sh in a scratch directory and stopped with
// it. Mailboxes "alice" and "bob" (password "secret") deliver into Maildirs
// below the run directory.
#ifndef TOVI_TESTS_MAIL_MAIL_PEERS_H_
#define TOVI_TESTS_MAIL_MAIL_PEERS_H_

#include <sys/stat.h>

#include <string>

#include "tests/mail/mail_test_util.h"
#include "tests/temp_dir.h"

class MailPeers {
 public:
  // Starts the servers; the ports stay 0 when they did not start.
  explicit MailPeers(const std::string& prefix) : dir_(prefix) {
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

#endif  // TOVI_TESTS_MAIL_MAIL_PEERS_H_
