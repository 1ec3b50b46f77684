// The mobile program behind the real web server: handsets of the three
// carriers (their user agents and headers) and a PC browser talk to kesra
// through lighttpd from the gateway address 127.0.0.1 and from 127.0.0.2,
// an address outside every range of mobileip.ini.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>

#include "mobile/project_mobile_app.h"
#include "tests/framework/test_site.h"
#include "tests/mobile/mobile_test_support.h"

namespace mobile_test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Tests tell from these marks which page came back: the user login, the question for the site
// password, or the top page, where the user's name follows kTopMark directly.
constexpr char kLoginMark[] = "name=\"password\"";
constexpr char kGateMark[] = "value=\"gate\"";
constexpr char kTopMark[] = "<div id=\"user\">";

// The HTTP header line of a CGI variable ("HTTP_X_UP_SUBNO" ->
// "X-Up-Subno: ").
std::string HeaderLine(const std::string& cgi_name, const std::string& value) {
  std::string name;
  bool upper = true;
  // The first five characters, "HTTP_", are cut off, so a shorter name would make substr throw. An
  // underscore sets the flag for the next letter: X_UP_SUBNO gives X-Up-Subno.
  for (char c : cgi_name.substr(5)) {
    if (c == '_') {
      name += '-';
      upper = true;
    } else {
      name += upper ? c : static_cast<char>(tolower(c));
      upper = false;
    }
  }
  return name + ": " + value + "\r\n";
}

class MobileWebTest : public MobileSiteTest {
 protected:
  MobileWebTest() {
    site_.prog = prog_;
    if (symlink(TOVI_KESRA, (prog_ + "/kesra").c_str()) != 0) {
      ADD_FAILURE() << "symlink";
    }
    SetGateways("127.0.0.1/32\r\n");
    site_.StartServer();
  }

  // A request of `handset` from `from` (with its handset id when given).
  HttpResponse Send(const std::string& method, const std::string& query,
                    const std::string& body, const Handset& handset,
                    const std::string& xid = "",
                    const std::string& from = "127.0.0.1") {
    std::string request = method + " /cgi-bin/kesra?" + query +
                          " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                          "User-Agent: " + handset.agent + "\r\n";
    for (const auto& [name, value] : handset.headers) {
      request += HeaderLine(name, value);
    }
    // The PC entry has an empty id_header, so no handset id may be passed with it: HeaderLine
    // would get an empty name and its substr(5) would throw.
    if (!xid.empty()) request += HeaderLine(handset.id_header, xid);
    if (method == "POST") {
      request +=
          "Content-Type: application/x-www-form-urlencoded\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\n";
    }
    site_.client_address = from;
    return site_.Send(request + "\r\n" + body);
  }
  HttpResponse Get(const std::string& query,
                   const Handset& handset = Handsets()[0]) {
    return Send("GET", query, "", handset, "", "127.0.0.2");
  }
  HttpResponse Post(const std::string& query, const std::string& body,
                    const Handset& handset = Handsets()[0]) {
    return Send("POST", query, body, handset, "", "127.0.0.2");
  }
  static std::string SessionOf(const HttpResponse& response) {
    std::string location = response.Header("Location");
    // An id is ten characters long, so cutting there drops any parameters after it. A redirect
    // without _ss, or no redirect, gives "".
    size_t at = location.find("_ss=");
    return at == std::string::npos ? "" : location.substr(at + 4, 10);
  }
  std::string Login(DWORD uid, const char* password) {
    HttpResponse response = Post(
        "", "_f=login&uid=" + std::to_string(uid) + "&password=" + password);
    EXPECT_EQ(response.status, 302) << response.head << response.body;
    return SessionOf(response);
  }

  TestSite site_;
};

TEST_F(MobileWebTest, CarriersGetTheirOwnEmojiAndElements) {
  struct Case {
    const Handset& handset;
    std::string emoji;  // the login emoji
    std::string close;  // the closing mark of empty elements
  } cases[] = {
      {Handsets()[0], "\xF8\xC4", ""},
      {Handsets()[1], "<img localsrc=\"112\" />", " /"},
      {Handsets()[2], "\x1B$GV\x0F", ""},
      {Handsets()[3], "", ""},
  };
  for (const Case& c : cases) {
    HttpResponse page = Get("", c.handset);
    ASSERT_EQ(page.status, 200) << c.handset.name << page.head;
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=Shift_JIS");
    EXPECT_EQ(page.Header("Cache-Control"), "no-cache");
    // The emoji has to stand directly before the submit button. For the PC browser it is empty, so
    // there the line checks no more than the button.
    EXPECT_TRUE(Has(page.body, c.emoji + "<input type=\"submit\""))
        << c.handset.name;
    EXPECT_TRUE(Has(page.body, "<br" + c.close + ">")) << c.handset.name;
    // From 127.0.0.2 the keep-login box is never offered.
    EXPECT_FALSE(Has(page.body, "name=\"kl\"")) << c.handset.name;
  }
  // No address is given, so this request comes from the gateway, where the keep-login box has to
  // appear.
  HttpResponse gateway = Send("GET", "", "", Handsets()[1]);
  EXPECT_TRUE(
      Has(gateway.body, "<input type=\"checkbox\" name=\"kl\" value=\"1\" />"))
      << gateway.body;
}

TEST_F(MobileWebTest, SitePasswordThenPasswordLoginThenLogout) {
  // The password file is written while the server is already running and has to count from the
  // next request on.
  SetSitePassword("site");
  HttpResponse page = Get("_d=m&_f=i");
  EXPECT_TRUE(Has(page.body, kGateMark)) << page.body;
  HttpResponse wrong = Post("", "_f=gate&password=guess");
  EXPECT_TRUE(Has(wrong.body, "(311)")) << wrong.body;

  // _q carries the page first asked for. It is percent-encoded so that _d=m&_f=i arrives as one
  // value and is not split at its ampersand.
  HttpResponse gate = Post("", "_f=gate&password=site&_q=_d%3Dm%26_f%3Di");
  ASSERT_EQ(gate.status, 302) << gate.head;
  std::string gate_id = SessionOf(gate);
  EXPECT_TRUE(Has(Get("_ss=" + gate_id).body, kLoginMark));
  // Another handset with that id is asked for the site password again.
  EXPECT_TRUE(Has(Get("_ss=" + gate_id, Handsets()[2]).body, kGateMark));

  HttpResponse login =
      Post("", "_f=login&uid=" + std::to_string(aoki_) +
                   "&password=apw&_ss=" + gate_id + "&_q=_d%3Dm%26_f%3Di");
  ASSERT_EQ(login.status, 302) << login.head << login.body;
  std::string id = SessionOf(login);
  // The login answers with a fresh id, so an id known from before the login is not the one that
  // carries it.
  EXPECT_NE(id, gate_id);
  EXPECT_TRUE(Has(login.Header("Location"), "kesra?_d=m&_f=i&_ss=" + id));
  EXPECT_TRUE(Has(Get("_ss=" + id).body, std::string(kTopMark) + "Aoki"));

  HttpResponse out = Get("_d=common&_f=logout&_ss=" + id);
  EXPECT_EQ(out.status, 200);
  EXPECT_TRUE(Has(Get("_ss=" + id).body, kLoginMark));
}

TEST_F(MobileWebTest, HandsetIdLogsInFromTheGatewayOnly) {
  // The PC entry is left out, as it has no header for a handset id.
  for (const Handset* handset :
       {&Handsets()[0], &Handsets()[1], &Handsets()[2]}) {
    HttpResponse top = Send("GET", "", "", *handset, "AOKI-ID");
    EXPECT_TRUE(Has(top.body, std::string(kTopMark) + "Aoki"))
        << handset->name << top.body;
    // Same header, other address: the id must count only when it comes through the gateway.
    HttpResponse elsewhere =
        Send("GET", "", "", *handset, "AOKI-ID", "127.0.0.2");
    EXPECT_TRUE(Has(elsewhere.body, kLoginMark)) << handset->name;
  }
  // The DoCoMo handset that sends no id is asked for it once.
  HttpResponse ask = Send("GET", "_d=m&_f=i", "", Handsets()[0]);
  EXPECT_EQ(ask.status, 302);
  EXPECT_TRUE(Has(ask.Header("Location"), "kesra?_d=m&_f=i&guid=ON"));
}

TEST_F(MobileWebTest, SessionsExpireAndAreNeverServed) {
  std::string id = Login(aoki_, "apw");
  ASSERT_TRUE(IsValidSessionID(id.c_str()));
  // Written out by hand because Send always asks for the kesra path. Even the correct name of an
  // existing session file has to be answered with 403.
  HttpResponse file = site_.Send("GET /cgi-bin/db/session/" + id +
                                 " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(file.status, 403);
  // The session file is dated one minute beyond the lifetime instead of waiting for it to run out.
  // Both of its timestamps, access and modification, are set.
  INT64 old = static_cast<INT64>(time(nullptr)) - kSessionLifetime - 60;
  struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, SessionFile(id).c_str(), times, 0), 0);
  EXPECT_TRUE(Has(Get("_ss=" + id).body, kLoginMark));
}

TEST_F(MobileWebTest, ProjectPickedFromTheListAndBySearch) {
  std::string id = Login(aoki_, "apw");
  // The closing quote is part of the match, so the button of project 1 is not found in that of
  // project 12.
  auto button = [](DWORD pid) {
    return "name=\"p_" + std::to_string(pid) + "\"";
  };
  HttpResponse active = Get("_d=p&_f=i&_ss=" + id);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Has(active.body, button(project_ids_[i]))) << active.body;
  }
  // Index 3 is P004, the one project that Seed stores with status 1; v=1 below shows the opposite
  // group.
  EXPECT_FALSE(Has(active.body, button(project_ids_[3])));
  HttpResponse completed = Get("_d=p&_f=i&v=1&_ss=" + id);
  EXPECT_TRUE(Has(completed.body, button(project_ids_[3])));
  EXPECT_FALSE(Has(completed.body, button(project_ids_[0])));
  // The links of the picker stay in the session.
  EXPECT_TRUE(Has(completed.body, "_d=p&amp;_f=i&amp;_ss=" + id + "&amp;v=0"));

  // A search stored for Aoki, continued by the picker through "sn".
  DWORD serial;
  {
    // The inner block ends this system before the request below. The flush puts the search into
    // the files, where the kesra process started by the server can find it by its serial.
    CQToviMobileSystem system;
    system.SetExecutablePath((prog_ + "/kesra").c_str());
    system.SetDefaultDirectories();
    system.RegisterApplications();
    system.GetToviUserApp()->GetUserLogic()->SetLoginUserID(aoki_);
    auto* picker =
        dynamic_cast<CQProjectMobileApp*>(system.FindApplication("Project"));
    serial = picker->StartProjectSearch("P002", -1);
    system.FlushAllDatabases();
    system.CloseAllDatabases();
  }
  HttpResponse found =
      Get("_d=p&_f=i&sn=" + std::to_string(serial) + "&_ss=" + id);
  EXPECT_TRUE(Has(found.body, button(project_ids_[1]))) << found.body;
  EXPECT_FALSE(Has(found.body, button(project_ids_[0])));
  EXPECT_TRUE(Has(found.body, "value=\"P002\""));
}

TEST_F(MobileWebTest, MemoReadAndMarkedDone) {
  std::string id = Login(aoki_, "apw");
  std::string memo = std::to_string(memo_id_);
  HttpResponse list = Get("_d=m&_f=i&_ss=" + id);
  // The page turns blanks into non-breaking ones and escapes the angle brackets, so the stored
  // name has to be looked for in this form.
  EXPECT_TRUE(Has(list.body, "Tanaka&nbsp;&lt;Co&gt;")) << list.body;
  EXPECT_TRUE(
      Has(list.body, "_d=m&amp;_f=v&amp;memoid=" + memo + "&amp;_ss=" + id));

  HttpResponse view = Get("_d=m&_f=v&memoid=" + memo + "&_ss=" + id);
  EXPECT_TRUE(Has(view.body, "call&nbsp;back")) << view.head << view.body;
  EXPECT_TRUE(Has(view.body, "name=\"done\""));
  // Baba wrote it: Baba may read it but not mark it.
  std::string baba = Login(baba_, "bpw");
  HttpResponse writer = Get("_d=m&_f=v&memoid=" + memo + "&_ss=" + baba);
  EXPECT_TRUE(Has(writer.body, "call&nbsp;back"));
  EXPECT_FALSE(Has(writer.body, "name=\"done\""));

  // Not without the logged-in session.
  HttpResponse refused = Post("_d=m&_f=d", "memoid=" + memo + "&done=OK");
  EXPECT_TRUE(Has(refused.body, kLoginMark));
  HttpResponse done =
      Post("_d=m&_f=d", "memoid=" + memo + "&done=OK&_ss=" + id);
  EXPECT_EQ(done.status, 302) << done.head << done.body;
  EXPECT_TRUE(Has(done.Header("Location"), "kesra?_d=m&_f=i&_ss=" + id));
  // A memo marked done drops out of the list, so the caller's name must be gone from it.
  EXPECT_FALSE(Has(Get("_d=m&_f=i&_ss=" + id).body, "Tanaka"));
}

}  // namespace
}  // namespace mobile_test
