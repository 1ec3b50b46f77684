// The CGI program of the gate's end-to-end test: the web application's
// system object with the user application, "system" as the administration
// area and every other directory as the application area. From the
// command line, "adduser" with "last=...&email=...&password=..." adds a
// user (making the user database on first use) and prints its id.
#include <cstdio>
#include <filesystem>

#include "apps/user/user_cgi_app.h"
#include "apps/user/user_data.h"
#include "apps/user/user_logic.h"
#include "base/sjis.h"
#include "common/cgi_app_system.h"
#include "framework/program_main.h"

namespace {

class GateAppSystem : public CQCGIAppSystem {
 public:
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
    if (CompareNoCaseSjis(GetConsoleCommand(), "adduser") != 0) {
      CQCGIAppSystem::RunConsoleCommand(argc, argv);
      return;
    }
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
};

GateAppSystem g_System;

}  // namespace

int main(int argc, char** argv) { return RunProgramMain(g_System, argc, argv); }
