// The mobile program's gate, run in-process: site password, password login,
// handset-id login from the carriers' gateways, logout, session expiry and
// the rule that a POST needs a logged-in session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/file_bytes.h"
#include "tests/mobile/mobile_test_support.h"

namespace mobile_test {
namespace {

// These helpers rely on the order of the Handsets table; reordering it would silently swap the
// carriers under test.
const Handset* DoCoMo() { return &Handsets()[0]; }
const Handset* Au() { return &Handsets()[1]; }
const Handset* SoftBank() { return &Handsets()[2]; }
const Handset* PC() { return &Handsets()[3]; }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the login page and the top page show.
constexpr char kLoginMark[] = "name=\"password\"";
// The user's name follows this mark directly, so the mark plus a name checks who is logged in, not
// just that somebody is.
constexpr char kTopMark[] = "<div id=\"user\">";

class MobileGateTest : public MobileSiteTest {
 protected:
  // The session file's entries.
  std::string SessionText(const std::string& id) {
    return ReadFileBytes(SessionFile(id));
  }
  // Asks for the file itself, because a session that has been logged out can exist with no entries
  // in it.
  bool SessionExists(const std::string& id) {
    struct stat info;
    return stat(SessionFile(id).c_str(), &info) == 0;
  }
  Response Top(const std::string& id, const Handset* handset = DoCoMo()) {
    return Get("_ss=" + id, handset);
  }
  // The password goes in without URL encoding, so callers must use characters that need none.
  std::string LoginBody(DWORD uid, const char* password) {
    return "_f=login&uid=" + std::to_string(uid) + "&password=" + password;
  }
  // A GET of the top page from `remote` with the handset id `xid`.
  Response HandsetGet(const std::string& query, const std::string& remote,
                      const std::string& xid,
                      const Handset* handset = DoCoMo()) {
    Request request;
    request.query = query;
    request.remote = remote;
    request.handset_id = xid;
    request.handset = handset;
    return Run(request);
  }
};

TEST_F(MobileGateTest, PasswordLoginStartsASessionForTheUser) {
  Response page = Get("");
  EXPECT_TRUE(Has(page.body, kLoginMark)) << page.body;
  EXPECT_TRUE(Has(page.body, ">Aoki</option>"));

  Response login = Post("", LoginBody(aoki_, "apw"));
  std::string id = login.SessionOfLocation();
  ASSERT_TRUE(IsValidSessionID(id.c_str())) << login.head << login.body;
  EXPECT_EQ(login.Location(), "/cgi-bin/kesra?_ss=" + id);
  EXPECT_EQ(SessionText(id), "login=" + std::to_string(aoki_) + "\r\n");

  Response top = Top(id);
  EXPECT_TRUE(Has(top.body, std::string(kTopMark) + "Aoki")) << top.body;
  EXPECT_TRUE(Has(top.body, "_ss=" + id));
}

TEST_F(MobileGateTest, WrongPasswordsLogNobodyIn) {
  // In turn: another password, an empty one, user 0, an unknown user and no user at all. They
  // share the message (303) and a single pause, so the code shown does not reveal whether the user
  // exists.
  for (const std::string& body :
       {LoginBody(aoki_, "bpw"), LoginBody(aoki_, ""), LoginBody(0, "apw"),
        LoginBody(999, "apw"), std::string("_f=login&password=apw")}) {
    Response login = Post("", body);
    EXPECT_EQ(login.Location(), "") << body;
    EXPECT_TRUE(Has(login.body, "(303)")) << body << login.body;
    EXPECT_EQ(login.pauses, 1) << body;
  }
  // The session directory may be missing or empty, but a refused login must not leave a session
  // file in it.
  EXPECT_FALSE(std::filesystem::exists(prog_ + "/db/session") &&
               !std::filesystem::is_empty(prog_ + "/db/session"));
}

// No session fixation: whatever session the login form carries, the login
// gets a new id, and the old file is gone.
TEST_F(MobileGateTest, EveryLoginStartsANewSession) {
  SetSitePassword("site");
  Response gate = Post("", "_f=gate&password=site");
  std::string old_id = gate.SessionOfLocation();
  ASSERT_TRUE(SessionExists(old_id));
  // The login form carries the session that passed the gate. Its entries have to move to a new id
  // and its file has to go, or whoever knew the old id would share the login.
  Response login = Post("", LoginBody(aoki_, "apw") + "&_ss=" + old_id);
  std::string id = login.SessionOfLocation();
  ASSERT_TRUE(IsValidSessionID(id.c_str())) << login.head;
  EXPECT_NE(id, old_id);
  EXPECT_FALSE(SessionExists(old_id));
  // The gate's pass goes along with the login.
  EXPECT_EQ(SessionText(id), "auth=" + DoCoMo()->agent +
                                 "\r\nlogin=" + std::to_string(aoki_) + "\r\n");
  // An id chosen by someone else never becomes the session.
  Response planted = Post("", LoginBody(aoki_, "apw") + "&_ss=abcdefghij");
  EXPECT_NE(planted.SessionOfLocation(), "abcdefghij");
}

TEST_F(MobileGateTest, LoginContinuesWithTheQueryButItsOwnSession) {
  // Decoded, the query is _d=m, _ss=abcdefghij, _f=i, _SS=x and flag. The session parameter is
  // dropped in either letter case, the bare flag survives, and the new id is added at the end.
  Response login =
      Post("", LoginBody(aoki_, "apw") +
                   "&_q=_d%3Dm%26_ss%3Dabcdefghij%26_f%3Di%26_SS%3Dx%26flag");
  std::string id = login.SessionOfLocation();
  EXPECT_EQ(login.Location(),
            "/cgi-bin/kesra?_d=m&_f=i&flag&_ss=" + id);
}

TEST_F(MobileGateTest, SitePasswordGate) {
  SetSitePassword("site");
  Response page = Get("_d=m&_f=i");
  EXPECT_TRUE(Has(page.body, "value=\"gate\"")) << page.body;
  // The query travels through the gate form in a field, with its ampersand escaped for HTML, and
  // comes back as _q below.
  EXPECT_TRUE(Has(page.body, "value=\"_d=m&amp;_f=i\""));

  Response wrong = Post("", "_f=gate&password=guess");
  EXPECT_TRUE(Has(wrong.body, "(311)")) << wrong.body;
  EXPECT_EQ(wrong.pauses, 1);
  EXPECT_EQ(wrong.Location(), "");

  Response right = Post("", "_f=gate&password=site&_q=_d%3Dm%26_f%3Di");
  std::string id = right.SessionOfLocation();
  ASSERT_TRUE(IsValidSessionID(id.c_str())) << right.head;
  EXPECT_EQ(right.Location(),
            "/cgi-bin/kesra?_d=m&_f=i&_ss=" + id);
  struct stat info;
  ASSERT_EQ(stat(SessionFile(id).c_str(), &info), 0);
  // Whoever can read the file learns whose login the id stands for, so only the owner gets access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The session passes the gate for its own handset only.
  EXPECT_TRUE(Has(Top(id).body, kLoginMark));
  // The gate's pass is stored as the agent of the handset that gave the password. The same id sent
  // with another agent is therefore asked for the site password again.
  EXPECT_TRUE(Has(Top(id, Au()).body, "value=\"gate\""));
  // The login page of the session keeps it in its form.
  EXPECT_TRUE(Has(Top(id).body, "name=\"_ss\" value=\"" + id + "\""));
}

TEST_F(MobileGateTest, HandsetIdsAreTrustedOnlyFromGatewaysOnGet) {
  SetGateways("192.0.2.0/24\r\n");
  for (const Handset* handset : {DoCoMo(), Au(), SoftBank()}) {
    // The address lies inside the gateway range and the id is the one kept for Aoki, so the top
    // page comes without a password. Changing either one below brings back the login page.
    Response top = HandsetGet("", "192.0.2.9", "AOKI-ID", handset);
    EXPECT_TRUE(Has(top.body, std::string(kTopMark) + "Aoki"))
        << handset->name << top.body;
    // A new session for the login, in the page's links.
    size_t at = top.body.find("_ss=");
    ASSERT_NE(at, std::string::npos);
    // Skips the four characters of _ss= and takes the ten that make up a session id.
    std::string id = top.body.substr(at + 4, 10);
    EXPECT_EQ(SessionText(id), "login=" + std::to_string(aoki_) + "\r\n");

    EXPECT_TRUE(Has(HandsetGet("", "198.51.100.9", "AOKI-ID", handset).body,
                    kLoginMark))
        << handset->name;
    EXPECT_TRUE(
        Has(HandsetGet("", "192.0.2.9", "OTHER", handset).body, kLoginMark));
  }
  // Not on a POST, and not from a browser without a carrier.
  Request post;
  post.method = "POST";
  post.query = "_d=common&_f=i";
  post.remote = "192.0.2.9";
  post.handset_id = "AOKI-ID";
  EXPECT_TRUE(Has(Run(post).body, kLoginMark));
  EXPECT_TRUE(
      Has(HandsetGet("", "192.0.2.9", "AOKI-ID", PC()).body, kLoginMark));
}

TEST_F(MobileGateTest, RefusedGatewayLinesTrustNobody) {
  for (const char* lines : {"0.0.0.0/0\r\n", "192.0.2.9/24\r\n",
                            "192.0.2.0\r\n", "192.0.2.0/24 x\r\n"}) {
    SetGateways(lines);
    EXPECT_TRUE(Has(HandsetGet("", "192.0.2.9", "AOKI-ID").body, kLoginMark))
        << lines;
  }
}

TEST_F(MobileGateTest, HandsetLoginPassesTheSitePasswordToo) {
  SetSitePassword("site");
  SetGateways("192.0.2.0/24\r\n");
  Response top = HandsetGet("_d=common&_f=i", "192.0.2.9", "AOKI-ID", Au());
  EXPECT_TRUE(Has(top.body, std::string(kTopMark) + "Aoki")) << top.body;
  size_t at = top.body.find("_ss=");
  ASSERT_NE(at, std::string::npos);
  std::string id = top.body.substr(at + 4, 10);
  // The handset login also writes the gate's pass into the new session. Without that entry, later
  // requests that rely on the session alone would be stopped at the gate.
  EXPECT_TRUE(Has(SessionText(id), "auth=" + Au()->agent));
  // From elsewhere the gate asks for the site password.
  EXPECT_TRUE(Has(HandsetGet("", "198.51.100.9", "AOKI-ID", Au()).body,
                  "value=\"gate\""));
}

TEST_F(MobileGateTest, DoCoMoWithoutItsIdIsAskedForItOnce) {
  SetGateways("192.0.2.0/24\r\n");
  // An empty id from a gateway address sends the handset round once with guid=ON added to its
  // query. That parameter is also what ends the detour: when it is present and the id is still
  // missing, the login page follows.
  Response first = HandsetGet("_d=m&_f=i", "192.0.2.9", "");
  EXPECT_EQ(first.Location(),
            "/cgi-bin/kesra?_d=m&_f=i&guid=ON");
  Response again = HandsetGet("_d=m&_f=i&guid=ON", "192.0.2.9", "");
  EXPECT_EQ(again.Location(), "");
  EXPECT_TRUE(Has(again.body, kLoginMark));
  // Other carriers and other addresses are never sent round.
  EXPECT_EQ(HandsetGet("_d=m&_f=i", "192.0.2.9", "", Au()).Location(), "");
  EXPECT_EQ(HandsetGet("_d=m&_f=i", "198.51.100.9", "").Location(), "");
}

TEST_F(MobileGateTest, KeepLoginStoresTheHandsetIdFromGatewaysOnly) {
  SetGateways("192.0.2.0/24\r\n");
  Request login;
  login.method = "POST";
  login.body = LoginBody(baba_, "bpw") + "&kl=1";
  login.remote = "198.51.100.9";
  login.handset_id = "BABA-ID";
  ASSERT_NE(Run(login).SessionOfLocation(), "");
  EXPECT_TRUE(Has(HandsetGet("", "192.0.2.9", "BABA-ID").body, kLoginMark));

  login.remote = "192.0.2.9";
  ASSERT_NE(Run(login).SessionOfLocation(), "");
  Response top = HandsetGet("", "192.0.2.9", "BABA-ID");
  EXPECT_TRUE(Has(top.body, std::string(kTopMark) + "Baba")) << top.body;

  // Aoki's handset passed to Baba: it logs Baba in from now on.
  login.handset_id = "AOKI-ID";
  ASSERT_NE(Run(login).SessionOfLocation(), "");
  EXPECT_TRUE(Has(HandsetGet("", "192.0.2.9", "AOKI-ID").body,
                  std::string(kTopMark) + "Baba"));
}

TEST_F(MobileGateTest, LogoutEndsTheSessionsLoginAndTheKeptHandset) {
  // The range is needed for the last check: from an untrusted address the login page would appear
  // even if Aoki's handset id were still kept.
  SetGateways("192.0.2.0/24\r\n");
  std::string id = LoginSession(aoki_, "apw");
  Response out = Get("_d=common&_f=logout&_ss=" + id);
  EXPECT_TRUE(Has(out.body, "_ss=" + id)) << out.body;
  // Logging out empties the session but keeps its id in use, as the links of the page show.
  EXPECT_EQ(SessionText(id), "");
  EXPECT_TRUE(Has(Top(id).body, kLoginMark));
  // Aoki's handset no longer logs in by itself.
  EXPECT_TRUE(Has(HandsetGet("", "192.0.2.9", "AOKI-ID").body, kLoginMark));
}

TEST_F(MobileGateTest, IdleSessionsExpire) {
  std::string id = LoginSession(aoki_, "apw");
  // Sixty seconds beyond the lifetime keep the test clear of the exact limit. Access and
  // modification time are both set back, since the session's age is taken from its file.
  INT64 old = static_cast<INT64>(time(nullptr)) - kSessionLifetime - 60;
  struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, SessionFile(id).c_str(), times, 0), 0);
  EXPECT_TRUE(Has(Top(id).body, kLoginMark));
  // The request that finds the session expired also removes its file.
  EXPECT_FALSE(SessionExists(id));
}

TEST_F(MobileGateTest, MalformedSessionIdsAreNoSession) {
  std::string id = LoginSession(aoki_, "apw");
  // One character too many, one too few, a path leading to the real session file, and capitals of
  // the right length. A live session exists throughout, so a lenient reading of the first three
  // could reach it.
  for (const std::string& text :
       {id + "0", id.substr(0, 9), std::string("../db/session/") + id,
        std::string("ABCDEFGHIJ")}) {
    Response page = Top(text);
    EXPECT_TRUE(Has(page.body, kLoginMark)) << text;
    // The request's text never comes back in a link.
    EXPECT_FALSE(Has(page.body, text)) << text;
  }
}

TEST_F(MobileGateTest, PostsNeedALoggedInSession) {
  std::string body = "memoid=" + std::to_string(memo_id_) + "&done=OK";
  Response refused = Post("_d=m&_f=d", body);
  EXPECT_EQ(refused.Location(), "");
  EXPECT_TRUE(Has(refused.body, kLoginMark)) << refused.head << refused.body;
  // Naming a session that does not exist is no better than naming none.
  refused = Post("_d=m&_f=d", body + "&_ss=abcdefghij");
  EXPECT_TRUE(Has(refused.body, kLoginMark));
  std::string id = LoginSession(aoki_, "apw");
  // The memo is still listed after both refused posts, which shows that they changed nothing. This
  // has to be checked before the accepted post below takes it off the list.
  EXPECT_TRUE(Has(Get("_d=m&_f=i&_ss=" + id).body, "Tanaka"));

  Response done = Post("_d=m&_f=d", body + "&_ss=" + id);
  EXPECT_EQ(done.Location(),
            "/cgi-bin/kesra?_d=m&_f=i&_ss=" + id);
  EXPECT_FALSE(Has(Get("_d=m&_f=i&_ss=" + id).body, "Tanaka"));
}

TEST_F(MobileGateTest, EmojiAndElementsPerCarrier) {
  struct Case {
    const Handset* handset;
    // The emoji is expected directly before the submit button. For the PC it is empty, so that row
    // checks just the button and the plain closing bracket, and would not notice an emoji placed
    // in front.
    std::string login_emoji, close;
  } cases[] = {
      {DoCoMo(), "\xF8\xC4", ">"},
      {Au(), "<img localsrc=\"112\" />", " />"},
      {SoftBank(), "\x1B$GV\x0F", ">"},
      {PC(), "", ">"},
  };
  for (const Case& c : cases) {
    Response page = Get("", c.handset);
    EXPECT_TRUE(Has(page.body, c.login_emoji + "<input type=\"submit\""))
        << c.handset->name;
    EXPECT_TRUE(Has(page.body, "<br" + c.close)) << c.handset->name;
    EXPECT_TRUE(Has(page.body, "name=\"password\" size=\"12\"" + c.close))
        << c.handset->name;
    EXPECT_TRUE(Has(page.head, "Cache-Control: no-cache") ||
                Has(page.head, "Pragma: no-cache"))
        << page.head;
  }
}

}  // namespace
}  // namespace mobile_test
