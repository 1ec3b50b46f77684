// The CGI program of the gate's end-to-end test: the web application's
// system object with the user application, "system" as the administration
// area and every other directory as the application area. A wrong
// password is counted as in the product but answered without the pause, so
// that the tests can send many guesses. Console words besides the
// gate's: "adduser" with "last=...&email=...&password=..." adds a user
// (making the user database on first use) and prints its id; "passwords"
// with "site=...&admin=...&uid=...&password=...&expire=..." stores each
// password that is given (and the automatic-login days) as the
// administrator's pages would.
#include <cstdio>
#include <filesystem>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/sjis.h"
#include "common/cgi_app_system.h"
#include "framework/program_main.h"

namespace {

class QuickUserLogic : public CQUserLogic {
 public:
  explicit QuickUserLogic(CQSystem* system) : CQUserLogic(system) {}
  void PauseAfterWrongPassword(DWORD milliseconds) override {}
};

class QuickUserApp : public CQUserCGIApp {
 public:
  explicit QuickUserApp(CQSystem* system) : CQUserCGIApp(system) {}
  CQUserLogic* CreateLogic() override {
    return new QuickUserLogic(GetSystem());
  }
};

class GateAppSystem : public CQCGIAppSystem {
 public:
  CQUserCGIApp* CreateUserApp() override { return new QuickUserApp(this); }
  void PauseAfterWrongPassword(DWORD milliseconds) override {}
  int SetPageArea(const char* directory) override {
    if (*directory == '\0') {
      area_ = kAreaPublic;
    } else if (CompareNoCaseSjis(directory, "system") == 0) {
      area_ = kAreaSystem;
    } else {
      area_ = kAreaApplication;
    }
    return 0;
  }

  void RunConsoleCommand(int argc, char** argv) override {
    if (CompareNoCaseSjis(GetConsoleCommand(), "adduser") == 0) {
      AddUser();
    } else if (CompareNoCaseSjis(GetConsoleCommand(), "passwords") == 0) {
      StorePasswords();
    } else {
      CQCGIAppSystem::RunConsoleCommand(argc, argv);
    }
  }

 private:
  void AddUser() {
    CQUserLogic* logic = GetUserApp()->GetUserLogic();
    CQString user_file;
    user_file.Format("%s/user/user.dbf", GetDatabaseDirectory());
    if (!std::filesystem::exists(user_file.GetString())) {
      std::filesystem::create_directories(std::string(GetDatabaseDirectory()) +
                                          "/user");
      logic->CreateDatabase("user", "user", 1, kLogicUnitSize);
    }
    CQUserData data;
    data.last_name = GetRequestArgText("last");
    data.email = GetRequestArgText("email");
    DWORD uid = logic->AddUser(data);
    logic->SetPassword(uid, GetRequestArgText("password"));
    CQString line;
    line.Format("%u\n", uid);
    GetController().Write(line.GetString());
  }
  void StorePasswords() {
    const char* site = GetRequestArgText("site");
    const char* admin = GetRequestArgText("admin");
    if (*site != '\0') StoreGatePassword(site, site);
    if (*admin != '\0') StoreAdminPassword(admin, admin);
    CQUserLogic* logic = GetUserApp()->GetUserLogic();
    CQValue* uid = GetRequestArg("uid");
    if (uid != nullptr) {
      logic->SetPassword(uid->GetDWord(), GetRequestArgText("password"));
    }
    CQValue* expire = GetRequestArg("expire");
    if (expire != nullptr) {
      logic->GetLoginRecord(1);
      logic->SetLoginExpire(expire->GetLong());
    }
  }
};

GateAppSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
