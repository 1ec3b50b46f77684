// Fixtures for the per-user settings tests: a site's user database whose
// records are made with the settings record classes, driven through the
// product user logic or through one CGI request at a time run in-process
// against the product user application.
#ifndef TOVI_TESTS_COMMON_TOVI_USER_TEST_SUPPORT_H_
#define TOVI_TESTS_COMMON_TOVI_USER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/tovi_user_cgi_app.h"
#include "common/tovi_user_logic.h"
#include "product/tovi_db_object_creator.h"
#include "tests/apps/user/user_app_support.h"
#include "tests/framework/request_runner.h"

namespace tovi_user_test {

using user_test::Ids;
using user_test::ToVector;

// The system of a request (or of logic calls) over the database directory.
class SettingsSystem : public user_app_test::AppSystem {
 public:
  using AppSystem::AppSystem;
  CQDBManager* CreateDBManager() override {
    return new CQDBManager(new CQToviDBObjectCreator());
  }
};

// One request against the product user application; `uid` is logged in
// (as the product system does when it acts for a user) unless 0.
class Request : public tovi_test::RequestRunner<SettingsSystem> {
 public:
  Request(const std::string& db_dir, const tovi_test::HttpRequest& request,
          DWORD uid)
      : RequestRunner(request, db_dir), app_(&system()) {
    Target(&app_);
    if (uid != 0) logic()->SetLoginUserID(uid);
  }

  CQToviUserCGIApp& app() { return app_; }
  CQToviUserLogic* logic() { return app_.GetToviUserLogic(); }

 private:
  CQToviUserCGIApp app_;
};

// A site with an empty user database and the product user logic.
class ToviUserTest
    : public user_test::UserDatabaseTest<SettingsSystem, CQToviUserLogic> {
 protected:
  DWORD AddUser(const char* last, const char* mobile = "",
                std::initializer_list<DWORD> groups = {}) {
    CQUserData data;
    data.last_name = last;
    data.email = (std::string(last) + "@mail.test").c_str();
    data.mobile_address = mobile;
    data.group_ids = Ids(groups);
    return logic_.AddUser(data);
  }
  // A request of the product user application; the logic's databases are
  // closed first, so the request opens them afresh.
  std::unique_ptr<Request> Start(const char* method, const std::string& args,
                                 DWORD uid) {
    Discard();
    return std::make_unique<Request>(
        dir_.path(), tovi_test::HttpRequest::Form(method, args), uid);
  }
};

}  // namespace tovi_user_test

#endif  // TOVI_TESTS_COMMON_TOVI_USER_TEST_SUPPORT_H_
