// Fixtures for the tests of the product system: a throw-away site (a
// program directory with env.ini, the template, database and file
// directories) on which whole runs of CQToviSystem are made in-process, and
// a set-up run that puts users and passwords in place through the
// product's own logic, as an administrator would.
#ifndef TOVI_TESTS_PRODUCT_PRODUCT_SITE_H_
#define TOVI_TESTS_PRODUCT_PRODUCT_SITE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "common/tovi_user_cgi_app.h"
#include "product/tovi_system.h"
#include "tests/file_bytes.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"
#include "tests/temp_dir.h"

namespace product_test {

// One run of the product's system on the site of `program` that is not a
// request: env.ini read, the applications registered and the site
// prepared (its first run made when it is fresh). What the test stores is
// committed when the object goes.
class SiteSetup {
 public:
  explicit SiteSetup(const std::string& program) {
    system_.SetExecutablePath(program.c_str());
    system_.SetDefaultDirectories();
    system_.RegisterApplications();
    system_.PrepareSite();
  }
  ~SiteSetup() {
    system_.FlushAllDatabases();
    system_.CloseAllDatabases();
  }

  // A new user `name` (e-mail "<name>@example.jp") whose password is
  // `password`; its id.
  DWORD AddUser(const char* name, const char* password) {
    CQUserData data;
    data.last_name = name;
    data.email = (std::string(name) + "@example.jp").c_str();
    CQToviUserAppBase* app = system_.GetToviUserApp();
    DWORD uid = app->GetUserLogic()->AddUser(data);
    app->StoreFormPassword(uid, password, password);
    return uid;
  }
  // The site password.
  void SetSitePassword(const char* password) {
    system_.StoreGatePassword(password, password);
  }

  CQToviSystem& system() { return system_; }

 private:
  tovi_test::CgiEnvironment env_;
  CQToviSystem system_;
};

// A site in a scratch directory: "<dir>/prog" holds the program's env.ini
// (with the "PATH" line given) and the directories "html", "db" and "file".
class ProductSiteTest : public ::testing::Test {
 protected:
  ProductSiteTest() : prog_(dir_.path() + "/prog") { WriteEnv(""); }

  // env.ini with the three directories and, when not empty, `path_line`.
  void WriteEnv(const std::string& path_line) {
    std::string text = "HTML=" + prog_ + "/html\r\nDB=" + prog_ +
                       "/db\r\nFILE=" + prog_ + "/file\r\n";
    if (!path_line.empty()) text += path_line + "\r\n";
    WriteFileBytes(prog_ + "/env.ini", text);
  }
  // A template, `name` without ".html" and relative to the template
  // directory.
  void Page(const std::string& name, const std::string& text) {
    WriteFileBytes(prog_ + "/html/" + name + ".html", text);
  }
  std::string ProgramPath() const { return prog_ + "/tovi"; }
  std::string DatabasePath(const std::string& relative) const {
    return prog_ + "/db/" + relative;
  }

  // One whole run of a fresh system object for `request`.
  tovi_test::HttpResponse Run(tovi_test::HttpRequest request) {
    request.program = ProgramPath();
    CQToviSystem system;
    return tovi_test::RunRequest(system, request);
  }
  // The body of a GET of `query`.
  std::string Get(const std::string& query) {
    return Run(tovi_test::HttpRequest::Form("GET", query)).body;
  }
  // The body of a POST of the form `args` to the page `query`.
  std::string Post(const std::string& query, const std::string& args) {
    return Run(tovi_test::HttpRequest::Form("POST", args, query)).body;
  }
  // What a console run with `words` after the program name printed.
  std::string Console(std::vector<std::string> words) {
    words.insert(words.begin(), ProgramPath());
    tovi_test::CgiEnvironment env;
    CQToviSystem system;
    return tovi_test::RunSystem(system, words);
  }

  TempDir dir_{"tovi_prod_"};
  std::string prog_;
};

}  // namespace product_test

#endif  // TOVI_TESTS_PRODUCT_PRODUCT_SITE_H_
