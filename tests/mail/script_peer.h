// A scripted TCP peer on 127.0.0.1 for the mail client tests: it accepts
// one connection and plays a list of steps (send a text, possibly in pieces;
// read a line or up to a terminator; pause; close; answer through a
// function), recording everything it received. It runs on its own thread;
// the destructor waits for it.
#ifndef TOVI_TESTS_MAIL_SCRIPT_PEER_H_
#define TOVI_TESTS_MAIL_SCRIPT_PEER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// 127.0.0.1:`port`; port 0 lets bind choose a free one.
inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

class ScriptPeer {
 public:
  // Makes an answer from the text of the last read (terminator included)
  // and the client's address ("127.0.0.1").
  using Answerer = std::function<std::string(const std::string& request,
                                             const std::string& client)>;

  struct Step {
    enum Kind { kSend, kRead, kPause, kClose } kind;
    std::string text;           // kSend: bytes; kRead: terminator
    int ms = 0;                 // kPause: milliseconds; kSend: pause before
    Answerer answer = nullptr;  // kSend: when set, makes the bytes to send
  };

  // Sends `text` at once.
  static Step Send(std::string text) {
    return {Step::kSend, std::move(text), 0};
  }
  // Sends `text` after a pause, so that it arrives as a chunk of its own.
  static Step SendLater(std::string text, int ms = 60) {
    return {Step::kSend, std::move(text), ms};
  }
  // Reads until `terminator` has arrived (default: one line).
  static Step Read(std::string terminator = "\r\n") {
    return {Step::kRead, std::move(terminator), 0};
  }
  static Step Pause(int ms) { return {Step::kPause, "", ms}; }
  static Step Close() { return {Step::kClose, "", 0}; }
  // Sends what `answer` makes of the last request, at the moment it is due.
  static Step Answer(Answerer answer) {
    return {Step::kSend, "", 0, std::move(answer)};
  }

  // Listens at once; with `backlog_only` it never accepts (connections
  // queue in the kernel until the listen backlog is full).
  explicit ScriptPeer(std::vector<Step> steps, bool backlog_only = false)
      : steps_(std::move(steps)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa = LoopbackAddress(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    listen(listener_, backlog_only ? 0 : 4);
    socklen_t length = sizeof(sa);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &length);
    port_ = ntohs(sa.sin_port);
    if (!backlog_only) thread_ = std::thread([this] { Run(); });
  }

  ~ScriptPeer() {
    Wait();
    close(listener_);
  }

  int port() const { return port_; }

  // Everything received so far.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  // Waits until the script has run to its end (at most 20 s); a peer that
  // nobody has connected to by now ends at once.
  void Wait() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  // The one connection, or -1 after 20 s or once Wait finds none waiting.
  int Accept(std::string* client) {
    for (int waited = 0; waited < 20000; waited += 50) {
      bool last = stopping_;
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, last ? 0 : 50) > 0) {
        sockaddr_in sa{};
        socklen_t length = sizeof(sa);
        int fd = accept(listener_, reinterpret_cast<sockaddr*>(&sa), &length);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text));
        *client = text;
        return fd;
      }
      if (last) break;
    }
    return -1;
  }

  void Run() {
    std::string client;
    int fd = Accept(&client);
    if (fd < 0) return;
    std::string pending;
    std::string request;
    for (const Step& step : steps_) {
      if (step.kind == Step::kSend) {
        if (step.ms > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
        std::string text =
            step.answer ? step.answer(request, client) : step.text;
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
      } else if (step.kind == Step::kRead) {
        if (!ReadUntil(fd, step.text, &pending, &request)) break;
      } else if (step.kind == Step::kPause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
      } else {
        break;
      }
    }
    close(fd);
  }

  bool ReadUntil(int fd, const std::string& terminator, std::string* pending,
                 std::string* request) {
    for (;;) {
      size_t at = pending->find(terminator);
      if (at != std::string::npos) {
        *request = pending->substr(0, at + terminator.size());
        pending->erase(0, at + terminator.size());
        return true;
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      pending->append(buffer, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  std::vector<Step> steps_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::string received_;
};

// A loopback port that nobody listens on (bound, then closed again).
inline int ClosedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = LoopbackAddress(0);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

#endif  // TOVI_TESTS_MAIL_SCRIPT_PEER_H_
