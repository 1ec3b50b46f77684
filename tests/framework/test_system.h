// Fixtures for the framework tests: a scratch directory, a clean CGI
// environment, and a small system with one application whose operations
// exercise the run (output, stop, failure, queued files, redirects,
// downloads).
#ifndef TOVI_TESTS_FRAMEWORK_TEST_SYSTEM_H_
#define TOVI_TESTS_FRAMEWORK_TEST_SYSTEM_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/sjis.h"
#include "db/database_manager.h"
#include "framework/application.h"
#include "framework/system.h"
#include "tests/file_bytes.h"
#include "tests/framework/memory_streams.h"
#include "tests/temp_dir.h"

namespace tovi_test {

// A fresh directory, removed with everything in it at the end, with
// helpers for the files below it.
class ScratchDir : public TempDir {
 public:
  ScratchDir() : TempDir("tovi_fw_") {}
  // Writes `content` to the file at `relative`, creating directories.
  void Write(const std::string& relative, const std::string& content) const {
    WriteFileBytes(Path(relative), content);
  }
  std::string Read(const std::string& relative) const {
    return ReadFileBytes(Path(relative));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(Path(relative));
  }
};

// Clears every CGI variable the system reads, then sets the given ones;
// clears them again at the end.
class CgiEnvironment {
 public:
  explicit CgiEnvironment(const std::map<std::string, std::string>& vars = {}) {
    Clear();
    for (const auto& [name, value] : vars)
      setenv(name.c_str(), value.c_str(), 1);
  }
  ~CgiEnvironment() { Clear(); }

 private:
  static void Clear() {
    for (const char* name :
         {"SERVER_PROTOCOL", "GATEWAY_INTERFACE", "REQUEST_METHOD",
          "QUERY_STRING", "CONTENT_TYPE", "CONTENT_LENGTH", "HTTP_COOKIE",
          "PATH_INFO", "SCRIPT_NAME", "SERVER_NAME", "SERVER_PORT", "HTTPS",
          "HTTP_HOST", "HTTP_ORIGIN", "HTTP_REFERER", "REMOTE_ADDR"}) {
      unsetenv(name);
    }
  }
};

// The application "Test" of the test system.
class TestApp : public CQApplication {
 public:
  explicit TestApp(CQSystem* system) : CQApplication(system) {}
  const char* GetName() override { return "Test"; }

  int DispatchOperation(const char* name, CQString& output) override {
    CQSystem* system = GetSystem();
    output.Empty();
    auto is = [name](const char* op) {
      return CompareNoCaseSjis(name, op) == 0;
    };
    if (is("Hello")) {
      output = "<b>hi</b>";
      return 1;
    }
    if (is("Stop")) {
      output = "stopped";
      return 0;
    }
    if (is("Fail")) {
      // Queues a file and a redirect first: a failed run carries out
      // neither.
      CQFileData data;
      data.Set(reinterpret_cast<const BYTE*>("x"), 1, "f.txt", "text/plain");
      system->QueueSaveFile("queued", "f.txt", &data, 0);
      system->SetDownloadFile(nullptr, "down.txt", "down.txt");
      system->Redirect("http://example.com/");
      ThrowError(1301, "the detail <text>");
    }
    if (is("SaveUpload")) {
      CQFileData* file = system->GetUploadedFile("upload");
      if (file != nullptr) {
        system->QueueSaveFile("uploads", file->GetFileName(), file, 0);
        output.Format("%s %d", file->GetFileName(), file->GetSize());
      }
      return 1;
    }
    if (is("GoHome")) {
      system->SetCookie("LOGINP", "digest", 86400, nullptr);
      system->SetCookie("pref", "blue", 0, "/");
      system->RedirectToPage("&x=1", "home", "common", 0);
      return 0;
    }
    if (is("Download")) {
      system->SetDownloadFile("docs", "report.txt",
                              "\x95\xf1\x8d\x90 report.txt");
      return 0;
    }
    if (is("Store") || is("StoreFail") || is("Show")) {
      // The value "v" of the root record of the database "t".
      std::filesystem::create_directories(system->GetDatabaseDirectory());
      CQObject* root = system->GetDBManager()->OpenRoot(
          system->GetDatabaseDirectory(), "t", is("Show") ? 1 : 2, 0x40000);
      CQIFObject* record = root->GetIFObject();
      if (is("Show")) {
        CQValue* stored = record->GetValue("v");
        output = stored != nullptr ? stored->GetString() : "(none)";
        return 1;
      }
      record->SetValue("v", *system->GetRequestArg("v"));
      if (is("StoreFail")) ThrowError(1302);
      return 1;
    }
    if (is("Counter")) {
      output.Format("%d", ++counter_);
      return 1;
    }
    if (is("Link")) {
      output = "see http://ex.com/a?b=1&c=2 or mail a.b@ex.com";
      return 1;
    }
    return 1;
  }

  CQValue* GetValue(const char* name) override {
    if (CompareNoCaseSjis(name, "amp") == 0) {
      value_.SetString("A&B");
      return &value_;
    }
    if (CompareNoCaseSjis(name, "num") == 0) {
      value_.SetLong(42);
      return &value_;
    }
    return nullptr;
  }

 private:
  int counter_ = 0;
  CQValue value_;
};

// The test system: registers "Test", defaults to the directory "common",
// and can pretend a given free disk space.
class TestSystem : public CQSystem {
 public:
  void RegisterApplications() override {
    GetAppList().AddTail(new TestApp(this));
  }
  void GetDefaultPageDirectory(CQString& out) override { out = "common"; }
  void SetupEnvironment() override {
    CQSystem::SetupEnvironment();
    if (fake_free_space_ != 0) SetFreeSpace(fake_free_space_);
  }
  // Console command "fail" raises error 4242 for the error log.
  void RunConsoleCommand(int argc, char** argv) override {
    if (CompareNoCaseSjis(GetConsoleCommand(), "fail") == 0) {
      ThrowError(4242, "console detail");
    }
    CQSystem::RunConsoleCommand(argc, argv);
  }
  UINT64 fake_free_space_ = 0;
};

// Runs `system` in-process with `args` (the first is the program path) and
// `input` as standard input; answers everything written.
inline std::string RunSystem(CQSystem& system, std::vector<std::string> args,
                             const std::string& input = "") {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  MemoryStreams streams(input);
  system.GetController().SetStreams(streams.in(), streams.out());
  g_Error.SetCode(0);
  g_Error.SetMessage("");
  system.Run(static_cast<int>(args.size()), argv.data());
  return streams.Written();
}

// The body of a response (after the first empty line).
inline std::string BodyOf(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// The header block of a response (up to the empty line).
inline std::string HeadOf(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? response : response.substr(0, end + 2);
}

}  // namespace tovi_test

#endif  // TOVI_TESTS_FRAMEWORK_TEST_SYSTEM_H_
