// A throw-away site for the tests that run a CGI program, the one that
// the suite names in TOVI_TEST_APP (the framework's test program
// tests/framework/test_app, the gate's program or tovi): a temporary
// directory with the program directory "prog" (the program as "tovi",
// env.ini, html, db, file), the command-line runs of the program, and
// lighttpd serving it on a free loopback port (scripts/web-server.sh) with
// a small HTTP client whose forms are the site's own: a POST carries the
// site's Origin, the form session cookie and the form token of that
// session.
#ifndef TOVI_TESTS_FRAMEWORK_TEST_SITE_H_
#define TOVI_TESTS_FRAMEWORK_TEST_SITE_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/qstring.h"
#include "base/signed_token.h"
#include "platform/os_crypto.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

// One HTTP response as received.
struct HttpResponse {
  int status = 0;
  std::string head;  // status line and header lines, CR LF kept
  std::string body;

  // The value of the first header `name` (exact case), "" when none.
  std::string Header(const std::string& name) const {
    std::string key = "\r\n" + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
  // Every value of header `name`.
  std::vector<std::string> Headers(const std::string& name) const {
    std::vector<std::string> values;
    std::string key = "\r\n" + name + ": ";
    for (size_t at = head.find(key); at != std::string::npos;
         at = head.find(key, at + 1)) {
      size_t start = at + key.size();
      values.push_back(head.substr(start, head.find("\r\n", start) - start));
    }
    return values;
  }
};

class TestSite {
 public:
  TestSite() {
    dir = temp_.path();
    prog = dir + "/prog";
    html = prog + "/html";
    db = prog + "/db";
    file = prog + "/file";
    mkdir(prog.c_str(), 0755);
    mkdir(html.c_str(), 0755);
    if (symlink(TOVI_TEST_APP, (prog + "/tovi").c_str()) != 0) {
      ADD_FAILURE() << "symlink";
    }
    Write(prog + "/env.ini", "# test site\r\nHTML = " + html + "/\r\nDB=" + db +
                                 "\r\nFILE=" + file + "\r\n");
  }
  ~TestSite() { StopServer(); }

  static void Write(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
  }
  static std::string Read(const std::string& path) {
    return ReadFileBytes(path);
  }
  static bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }
  // A template below the template directory, `name` without ".html".
  void Page(const std::string& name, const std::string& text) {
    Write(html + "/" + name + ".html", text);
  }

  // Runs the program from the command line (without the CGI variables) and
  // answers what it printed.
  std::string Console(const std::vector<std::string>& words) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "<pipe>";
    pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], 1);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      unsetenv("SERVER_PROTOCOL");
      unsetenv("GATEWAY_INTERFACE");
      std::string program = prog + "/tovi";
      std::vector<char*> argv{program.data()};
      std::vector<std::string> copies(words);
      for (std::string& word : copies) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0) {
      output.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
  }

  // Starts lighttpd for the program directory; `timeout` > 0 sets its CGI
  // time-out instead of the project's setting.
  void StartServer(int timeout = 0) {
    web_ = dir + "/web";
    std::string command = "";
    if (timeout > 0) command = "CGI_TIMEOUT=" + std::to_string(timeout) + " ";
    command += std::string(TOVI_SOURCE_DIR) + "/scripts/web-server.sh start '" +
               web_ + "' '" + prog + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    if (fscanf(out, "%d", &port) != 1) port = 0;
    ASSERT_EQ(pclose(out), 0) << command;
    ASSERT_GT(port, 0);
  }
  void StopServer() {
    if (web_.empty()) return;
    std::string command = std::string(TOVI_SOURCE_DIR) +
                          "/scripts/web-server.sh stop '" + web_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
    web_.clear();
    port = 0;
  }
  std::string ServerDirectory() const { return web_; }

  // Sends `request` (a whole HTTP/1.0 request) to the server and reads the
  // response until the server closes the connection.
  HttpResponse Send(const std::string& request) {
    HttpResponse response;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!client_address.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, client_address.c_str(), &local.sin_addr);
      if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ADD_FAILURE() << "bind to " << client_address;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
        0) {
      close(fd);
      ADD_FAILURE() << "connect to " << port;
      return response;
    }
    for (size_t sent = 0; sent < request.size();) {
      ssize_t n =
          send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    std::string all;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
      all.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    size_t end = all.find("\r\n\r\n");
    response.head =
        all.substr(0, end == std::string::npos ? all.size() : end + 2);
    if (end != std::string::npos) response.body = all.substr(end + 4);
    if (all.size() > 12) response.status = atoi(all.c_str() + 9);
    return response;
  }
  // GET (or another body-less method) of the program with `query`.
  HttpResponse Get(const std::string& query, const std::string& headers = "",
                   const std::string& method = "GET") {
    return Send(method + " /cgi-bin/tovi?" + query + " HTTP/1.0\r\n" + Host() +
                headers + "\r\n");
  }
  // A form of the site itself (see FormPost).
  HttpResponse Post(const std::string& query, const std::string& type,
                    const std::string& body) {
    return Send(FormPost(query, type, body, ""));
  }
  // The request of a POST of the site's own form: Origin, the session
  // cookie (with `cookies`, a "name=value; ..." text) and the form token.
  std::string FormPost(const std::string& query, const std::string& type,
                       const std::string& body, const std::string& cookies) {
    std::string sent = WithFormToken(type, body);
    return "POST /cgi-bin/tovi?" + query + " HTTP/1.0\r\n" + Host() +
           "Origin: " + Origin() + "\r\nCookie: " + cookies +
           (cookies.empty() ? "" : "; ") + "SESSIONP=" + kSession +
           "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(sent.size()) + "\r\n\r\n" +
           sent;
  }
  std::string Host() const {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  std::string Origin() const {
    return "http://127.0.0.1:" + std::to_string(port);
  }
  // The form token of the session cookie on this site (its secret is made
  // when missing, as the program would).
  std::string FormToken() const {
    mkdir(db.c_str(), 0755);
    std::string secret;
    EXPECT_EQ(OsReadOrCreateSecret((db + "/secret.key").c_str(), 32, &secret),
              0);
    CQString token;
    MakeKeyedDigest(secret, "csrf", kSession, token);
    return token.GetString();
  }
  // `body` with "_csrf" added: a field after the url-encoded ones, or a
  // first part of a multipart body (boundary from `type`).
  std::string WithFormToken(const std::string& type,
                            const std::string& body) const {
    size_t at = type.find("boundary=");
    if (at == std::string::npos) {
      return body + (body.empty() ? "" : "&") + "_csrf=" + FormToken();
    }
    return "--" + type.substr(at + 9) +
           "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" +
           FormToken() + "\r\n" + body;
  }

  static constexpr char kSession[] = "feedfacefeedfacefeedfacefeedface";

  std::string dir;
  std::string prog;
  std::string html;
  std::string db;
  std::string file;
  int port = 0;
  // The loopback address the requests come from ("" lets the system
  // choose: 127.0.0.1); another one such as 127.0.0.2 is a second client.
  std::string client_address;

 private:
  TempDir temp_{"site"};
  std::string web_;
};

#endif  // TOVI_TESTS_FRAMEWORK_TEST_SITE_H_
