// The operations that templates call on the system object: first set-up,
// the two passwords, automatic login, downloads, the error and
// environment views and the backup warning.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/file.h"
#include "base/file_system.h"
#include "base/password_hash.h"
#include "tests/common/gate_test_support.h"

namespace {

using gate_test::Digest;
using gate_test::GateSystem;
using gate_test::Response;

// Sends whole GET and POST requests through the gate and checks the body, headers, cookies and
// files that come of them. A test first writes templates with Page, whose "/?Name?/" marks call
// the operation under test, then runs requests with Get, Post or Run and reads the Response. What
// one request leaves for the next lies in files under db_ and prog_, so the order of requests
// within a test matters. Several tests send a GET first to show that reading a page changes
// nothing.
class SystemOperationsTest : public gate_test::GateTest {};

// ---------------------------------------------------------------------------
// Initialize

TEST_F(SystemOperationsTest, InitializeSetsUpOnlyOnTheFirstPost) {
  // The operation name is matched without regard to ASCII case.
  Page("init", "/?initialize?/after");
  // "after" stands behind the operation in the template, so seeing it proves that on GET the page
  // simply goes on.
  Response get = Get("_f=init");
  EXPECT_EQ(get.body, "after");
  EXPECT_EQ(get.setups, 0);
  EXPECT_FALSE(Exists("db/setup.txt"));

  // On POST a redirect replaces the page, hence the empty body. _rf and _rd become _f and _d of
  // the target.
  Response first = Post("_f=init", "_rf=done&_rd=common");
  EXPECT_EQ(first.setups, 1);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(first.Location(), "/cgi-bin/tovi?_d=common&_f=done");
  EXPECT_TRUE(Exists("db/setup.txt"));

  // The mark left by the first post turns this one into a plain redirect. Without _rd the target
  // takes the request's own _d, which is empty here.
  Response second = Post("_f=init", "_rf=done");
  EXPECT_EQ(second.setups, 0);
  EXPECT_EQ(second.Location(), "/cgi-bin/tovi?_d=&_f=done");
}

// The mark counts by its content, not by its existence: an empty setup.txt left behind by a run
// that broke off must not block the set-up for good.
TEST_F(SystemOperationsTest, InitializeWhileAnotherFirstRunHoldsTheMark) {
  Page("init", "/?Initialize?/");
  // The mark is opened before any request has run, so its directory must be there already.
  std::filesystem::create_directories(db_);
  {
    // Lives only in this inner block, so the exclusive hold ends before the posts below.
    CQFile other;
    ASSERT_TRUE(other.Open(
        (db_ + "/setup.txt").c_str(),
        CQFile::modeCreate | CQFile::modeReadWrite | CQFile::shareExclusive));
    // The loser of the race neither sets up nor fails: it is redirected like a late caller.
    Response busy = Post("_f=init", "");
    EXPECT_EQ(busy.setups, 0);
    EXPECT_NE(busy.Location(), "");
  }
  // The other run ended without writing its mark: the site is not set up.
  EXPECT_EQ(Post("_f=init", "").setups, 1);
  // The post before this one completed the mark, so now the site counts as set up.
  EXPECT_EQ(Post("_f=init", "").setups, 0);
}

TEST_F(SystemOperationsTest, OnlyOneOfSimultaneousFirstRunsSetsUp) {
  Page("init", "/?Initialize?/");
  // The children wait until the pipe closes, then post at the same moment;
  // each answers the number of set-ups it ran.
  int go[2];
  // A starting gate: read blocks as long as any process still has the write end open, and returns
  // 0 once the last one is closed.
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    // Empties the stdio buffers, or a child could write out its inherited copy of the parent's
    // pending text.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // The child's own copy of the write end would keep the pipe open, and its read below would
      // never end.
      close(go[1]);
      char byte;
      while (read(go[0], &byte, 1) > 0) {
      }
      // _exit skips the destructors and the test's clean-up, which belong to the parent. The exit
      // status carries the count back.
      _exit(Post("_f=init", "").setups);
    }
    children.push_back(pid);
  }
  close(go[0]);
  // Closes the parent's write end, which lets the waiting children go.
  close(go[1]);
  int setups = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that died by a signal adds 100, so a crash cannot pass for a set-up that lost the
    // race. A good run adds up to 1+0+0+0+0+0.
    setups += WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }
  EXPECT_EQ(setups, 1);
}

// A set-up that fails must leave no mark, or the site would count as ready and the next post would
// skip the work.
TEST_F(SystemOperationsTest, FailedSetupCanBeRepeated) {
  Page("init", "/?Initialize?/");
  // The callback alters the system of this one request only, so the Post at the end runs with a
  // working set-up.
  Response failed = Run(Request("POST", "_f=init"),
                        [](GateSystem& system) { system.fail_setup = 1; });
  EXPECT_EQ(failed.body, "error 404 ");
  EXPECT_FALSE(Exists("db/setup.txt"));
  EXPECT_EQ(Post("_f=init", "").setups, 1);
}

// ---------------------------------------------------------------------------
// The two passwords

// The operation that stores one kind of password, its file and its cookie.
struct PasswordKind {
  // Also the name shown in the trace when a check fails.
  const char* operation;
  // Relative to the program directory prog_.
  const char* file;
  const char* cookie;
  const char* switch_on;  // the extra form field that keeps it on
};

// Only the site password has a switch in its form. The administrator's row leaves it empty and
// otherwise goes through the same steps.
const PasswordKind kKinds[] = {
    {"SetAuthPassword", "auth.txt", "AUTHP", "auth=1&"},
    {"SetAdminPassword", "ap.txt", "ADMINP", ""},
};

// The steps build on each other: "abc" is stored, kept by the placeholder, kept again after a
// mismatch and at last removed.
TEST_F(SystemOperationsTest, StoringPasswords) {
  for (const PasswordKind& kind : kKinds) {
    SCOPED_TRACE(kind.operation);
    std::string path = prog_ + "/" + kind.file;
    // Both rows use the same directories, so each starts from one known state: no site password,
    // and "boss" for the administrator.
    RemoveFile((prog_ + "/auth.txt").c_str());
    StoreAdminPassword("boss");
    Page("system/store", std::string("/?") + kind.operation + "?/not stored");
    // The administrator's browser keeps the cookies it is sent.
    std::map<std::string, std::string> jar;
    // Drops the 7 characters of "ADMINP=" and keeps the bare value, since the jar holds names and
    // values apart.
    jar["ADMINP"] = AdminCookie("boss").substr(7);
    auto cookies = [&jar]() {
      std::string header;
      for (const auto& [name, value] : jar) {
        // Two entries give "ADMINP=x; AUTHP=y", one gives no separator.
        header += (header.empty() ? "" : "; ") + name + "=" + value;
      }
      return header;
    };
    // Takes over the cookies of each answer. Storing a new administrator password replaces ADMINP,
    // and the following posts have to send the new one.
    auto store = [&](const std::string& form) {
      Response response =
          Post("_d=system&_f=store", kind.switch_on + form, cookies());
      for (const char* name : {"AUTHP", "ADMINP"}) {
        if (response.Cookie(name) != "<none>")
          jar[name] = response.Cookie(name);
      }
      return response;
    };
    // Asks CheckPassword instead of comparing text, so the test does not depend on how the file
    // stores the password.
    auto holds = [&](const char* password) {
      return CheckPassword(
                 password,
                 dir_.Read(std::string("prog/") + kind.file).c_str()) ==
             kPasswordRight;
    };

    // GET changes nothing.
    EXPECT_EQ(Get("_d=system&_f=store&password=abc&retype=abc", cookies()).body,
              "not stored");
    // The GET created no auth.txt, while ap.txt is there from StoreAdminPassword.
    EXPECT_EQ(IsFile(path.c_str()), std::string(kind.file) == "ap.txt");

    // _ra decodes to "&x=1" and is appended to the redirect as it is.
    Response stored = store("password=abc&retype=abc&_rf=done&_ra=%26x%3D1");
    EXPECT_TRUE(holds("abc"));
    EXPECT_NE(stored.Cookie(kind.cookie), "<none>");
    EXPECT_NE(stored.Cookie(kind.cookie), "");
    // The browser must not be handed the plain digest of the password.
    EXPECT_EQ(stored.Cookie(kind.cookie).find(Digest("abc")),
              std::string::npos);
    EXPECT_FALSE(stored.expires[kind.cookie]);
    EXPECT_EQ(stored.Location(), "/cgi-bin/tovi?_d=system&_f=done&x=1");

    // The untouched form sends question marks in one field and asterisks in the other. Though they
    // differ, this means "no change": no error and no new cookie.
    Response kept = store("password=????????????????&retype=****************");
    EXPECT_TRUE(holds("abc"));
    EXPECT_EQ(kept.Cookie(kind.cookie), "<none>");

    Response differs = store("password=abc&retype=abd");
    EXPECT_NE(differs.body.find("error 301"), std::string::npos);
    // The placeholder with another retype is compared like a typed one.
    EXPECT_NE(
        store("password=????????????????&retype=x").body.find("error 301"),
        std::string::npos);
    EXPECT_TRUE(holds("abc"));

    // Two empty fields remove the password: the file goes and the cookie is cleared. Without _rf
    // the target's _f stays empty.
    Response removed = store("password=&retype=&_rd=common");
    EXPECT_FALSE(IsFile(path.c_str()));
    EXPECT_EQ(removed.Cookie(kind.cookie), "");
    EXPECT_EQ(removed.Location(), "/cgi-bin/tovi?_d=common&_f=");
  }
}

// auth=0 outweighs a password typed in the same form: "new" is not stored and the existing file
// goes.
TEST_F(SystemOperationsTest, SitePasswordOffRemovesTheFile) {
  WriteFile("auth.txt", Digest("site"));
  StoreAdminPassword("boss");
  std::string site = SiteCookie("site");
  std::string admin = AdminCookie("boss", site);
  Page("system/store", "/?SetAuthPassword?/");
  Response off = Post("_d=system&_f=store", "auth=0&password=new&retype=new",
                      site + "; " + admin);
  EXPECT_FALSE(Exists("auth.txt"));
  EXPECT_EQ(off.Cookie("AUTHP"), "");
}

// A writer that cannot get the file reports error 3 with the full path, instead of waiting or
// redirecting as if it had stored.
TEST_F(SystemOperationsTest, PasswordFileHeldByAnotherWriterRaises3) {
  StoreAdminPassword("boss");
  std::string admin = AdminCookie("boss");
  Page("system/store", "/?SetAdminPassword?/");
  CQFile other;
  ASSERT_TRUE(other.Open((prog_ + "/ap.txt").c_str(),
                         CQFile::modeReadWrite | CQFile::shareExclusive));
  Response response = Post("_d=system&_f=store", "password=a&retype=a", admin);
  EXPECT_EQ(response.body, "error 3 " + prog_ + "/ap.txt");
}

// ---------------------------------------------------------------------------
// Automatic login

TEST_F(SystemOperationsTest, SetAutoLoginStoresTheDays) {
  StoreAdminPassword("boss");
  std::string admin = AdminCookie("boss");
  Page("system/auto", "/?SetAutoLogin?/not stored");
  // A probe page that prints the stored number of days, 0 standing for no automatic login.
  Page("expire", "/%_LExpire%/");
  EXPECT_EQ(Get("_d=system&_f=auto&autologin=1&expire=30", admin).body,
            "not stored");
  EXPECT_EQ(Get("_f=expire").body, "0");

  Response on =
      Post("_d=system&_f=auto", "autologin=1&expire=30&_rf=done", admin);
  EXPECT_EQ(on.Location(), "/cgi-bin/tovi?_d=system&_f=done");
  EXPECT_EQ(Get("_f=expire").body, "30");
  // With the switch off the 12 days are ignored. The next post has the switch on but no days,
  // which gives 0 as well.
  Post("_d=system&_f=auto", "autologin=0&expire=12", admin);
  EXPECT_EQ(Get("_f=expire").body, "0");
  Post("_d=system&_f=auto", "autologin=1", admin);
  EXPECT_EQ(Get("_f=expire").body, "0");
}

// ---------------------------------------------------------------------------
// Download

TEST_F(SystemOperationsTest, DownloadOnlyFromTheDownloadDirectory) {
  // The same name lies in three directories with different text, so the body tells which file was
  // sent.
  WriteFile("file/a.txt", "TOP");
  WriteFile("file/docs/a.txt", "DOCS");
  WriteFile("file/download/a.txt", "DL");
  WriteFile("secret.txt", "SECRET");
  Page("dl", "before/?Download?/after");
  // A refusal ends the page at the operation, so "before" comes without "after". A download drops
  // even "before" and sends the file alone.
  struct Case {
    const char* query;
    const char* body;
  } cases[] = {
      {"id=a.txt&_sd=download", "DL"},
      // The file directory itself and any other directory of it hold logs,
      // imports and attachments: never downloaded here.
      {"id=a.txt", "before"},
      {"id=a.txt&_sd=docs", "before"},
      {"", "before"},
      {"_sd=docs", "before"},
      {"id=a.txt&_sd=..", "before"},
      {"id=../secret.txt", "before"},
      {"id=..&_sd=docs", "before"},
      {"id=/etc/passwd", "before"},
      {"id=%5Cetc%5Cpasswd", "before"},
      {"id=a.txt&_sd=/tmp", "before"},
      {"id=a.txt&_sd=docs/../..", "before"},
      {"id=C:a.txt", "before"},
      {"id=a.txt&_sd=C:", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Get(std::string("_f=dl&") + c.query).body, c.body);
  }
  // _dl changes only the name offered to the browser and makes the answer an attachment. The file
  // is still found by id.
  Response named = Get("_f=dl&id=a.txt&_sd=download&_dl=report.txt");
  EXPECT_EQ(named.body, "DL");
  EXPECT_NE(named.head.find(
                "Content-Disposition: attachment; filename=\"report.txt\""),
            std::string::npos);
}

// A download goes out with a passive type by its name, never as a page:
// a stored HTML file is an attachment of "application/octet-stream",
// whatever "_ct" asks, and every answer says "nosniff".
TEST_F(SystemOperationsTest, DownloadsGetASafeType) {
  WriteFile("file/download/page.html", "<script>alert(1)</script>");
  WriteFile("file/download/pic.png", "PNG");
  WriteFile("file/download/note.txt", "NOTE");
  WriteFile("file/download/data", "DATA");
  Page("dl", "/?Download?/");
  // The type follows the offered name, which is _dl if given and otherwise id: note.txt offered as
  // x.html becomes octet-stream, page.html offered as page.txt becomes plain text.
  struct Case {
    const char* query;
    const char* type;
    const char* disposition;  // "" for none
  } cases[] = {
      {"id=page.html", "application/octet-stream", "filename=\"page.html\""},
      {"id=page.html&_ct=text/html", "application/octet-stream",
       "filename=\"page.html\""},
      {"id=note.txt&_dl=x.html", "application/octet-stream",
       "filename=\"x.html\""},
      {"id=data", "application/octet-stream", "filename=\"data\""},
      {"id=pic.png", "image/png", ""},
      {"id=note.txt&_ct=text/html", "text/plain; charset=Shift_JIS", ""},
      {"id=page.html&_dl=page.txt", "text/plain; charset=Shift_JIS",
       "filename=\"page.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Response response = Get(std::string("_f=dl&_sd=download&") + c.query);
    // The line end belongs to the search, so a type with anything added behind it does not match.
    EXPECT_NE(
        response.head.find(std::string("Content-Type: ") + c.type + "\r\n"),
        std::string::npos)
        << response.head;
    EXPECT_NE(response.head.find("X-Content-Type-Options: nosniff\r\n"),
              std::string::npos);
    size_t attachment = response.head.find("Content-Disposition: attachment");
    // An image or text without _dl is shown in place and must carry no attachment header at all.
    if (*c.disposition == '\0') {
      EXPECT_EQ(attachment, std::string::npos) << response.head;
    } else {
      EXPECT_NE(response.head.find(c.disposition), std::string::npos)
          << response.head;
    }
  }
}

// ---------------------------------------------------------------------------
// Views

TEST_F(SystemOperationsTest, ViewErrorEscapesTheDetail) {
  Page("error", "/?&ViewError?/");
  // A page name that is a safe name but holds HTML and quotes.
  Response response = Get("_f=no%3Cpe%22x%27");
  EXPECT_EQ(response.body,
            "{ error:'11', detail:'" + html_ + "/no&lt;pe&quot;x&#39;.html' }");
}

TEST_F(SystemOperationsTest, ViewErrorListsTheUserImportErrors) {
  Page("error", "/?&ViewError?/");
  Page("system/import", "/?User.ImportUser?/");
  StoreAdminPassword("boss");
  // Built by hand because it carries a file, so the query, program path, cookie and form token are
  // set here.
  tovi_test::HttpRequest upload =
      tovi_test::HttpRequest::Upload("u.csv", "only,two\r\n", "text/csv");
  upload.query = "_d=system&_f=import";
  upload.program = prog_ + "/tovi";
  upload.cookies = AdminCookie("boss");
  upload.form_token = tovi_test::FormTokenFor(db_);
  Response response = Run(upload);
  // rfind from position 0 tests for a prefix. The outer error 308 wraps a list with an entry for
  // the bad line, and that entry has its own number.
  EXPECT_EQ(response.body.rfind("{ error:'308', detail:[ { line:'1', ", 0), 0u)
      << response.body;
  EXPECT_NE(response.body.find("error:'404'"), std::string::npos);
}

TEST_F(SystemOperationsTest, ViewEnvShowsTheVariablesEscaped) {
  Page("env", "/?&ViewEnv?/");
  // The cookies never show: a page script must not read a login.
  std::string body = Get("_f=env&q=<'>", "LOGINP=L.secret").body;
  EXPECT_EQ(body.find("HTTP_COOKIE"), std::string::npos) << body;
  EXPECT_EQ(body.find("L.secret"), std::string::npos) << body;
  EXPECT_EQ(body.rfind("{ REQUEST_METHOD:'GET', PATH_INFO:'', ", 0), 0u)
      << body;
  EXPECT_NE(body.find(", QUERY_STRING:'_f=env&amp;q=&lt;&#39;&gt;', "),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(", SCRIPT_NAME:'/cgi-bin/tovi', "), std::string::npos);
  // The program directory closes the list, so the end of the body is compared.
  std::string tail = ", dir:'" + prog_ + "/' }";
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
}

// ---------------------------------------------------------------------------
// Backup warning

TEST_F(SystemOperationsTest, BackupWarningFromTenDaysOn) {
  Page("backup_warning", "WARN");
  Page("backup", "[/?&CheckBackup?/]");
  // The limit is ten days of 86400 seconds, 864000 in all, counted from this moment.
  const INT64 start = 1767225600;  // a moment with a whole second
  // Sets the clock of a single run, so days pass without waiting.
  auto at = [this](INT64 seconds) {
    return Run(Request("GET", "_f=backup"),
               [seconds](GateSystem& system) { system.SetStartTime(seconds); })
        .body;
  };
  // No stored time: this run's time is stored and nothing shows.
  EXPECT_EQ(at(start), "[]");
  {
    // Reads the stored time through a second system on the same database, which is closed again
    // before the next request.
    user_test::UserSystem seed(db_);
    user_test::TestUserLogic logic(&seed);
    CQDateTime last;
    ASSERT_TRUE(logic.GetLastBackupTime(last));
    EXPECT_EQ(last.ToTime64(), start);
    seed.CloseAllDatabases();
  }
  // One second short of ten days stays silent, and the full ten days warn.
  EXPECT_EQ(at(start + 863999), "[]");
  EXPECT_EQ(at(start + 864000), "[WARN]");
  // Showing the warning does not renew the stored time, so it comes again on later runs.
  EXPECT_EQ(at(start + 900000), "[WARN]");
}

}  // namespace
