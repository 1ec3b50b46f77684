// Fuzz target: the template engine inside a whole page request.
//
// Input: NUL-separated texts: the query string, then the files
// html/index.html (the page when "_d" and "_f" are absent), html/inc1.html
// and html/sub/inc2.html. The error page html/error.html is fixed.
//
// A system with one application, "Fuzz", runs the request as the web
// server would start it. Its operations: Echo (the argument "x"), Stop
// (ends the page), Fail (error 404), FileFail (a file exception),
// Redirect (to "x"), Cookie (sets "c" to "x"); its values: int, dword,
// int64, text ("x" with markup around it), date, time and datetime (from
// the arguments "y", "m", "d"), none (null).
//
// The run must end in the page or, when anything failed, in exactly the
// error page with the code of the failure.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value.h"
#include "framework/application.h"
#include "framework/safe_path.h"
#include "framework/system.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"

namespace {

const char kErrorPage[] = "<error>/%_ec%/</error>";

class FuzzApp : public CQApplication {
 public:
  explicit FuzzApp(CQSystem* system) : CQApplication(system) {}
  const char* GetName() override { return "Fuzz"; }

  int DispatchOperation(const char* name, CQString& output) override {
    output.Empty();
    const char* x = Arg("x");
    if (CompareNoCaseSjis(name, "Echo") == 0) {
      output = x;
    } else if (CompareNoCaseSjis(name, "Stop") == 0) {
      output = "stop";
      return 0;
    } else if (CompareNoCaseSjis(name, "Fail") == 0) {
      ThrowError(404, x);
    } else if (CompareNoCaseSjis(name, "FileFail") == 0) {
      ThrowFileException(CQFileException::kAccessDenied, x);
    } else if (CompareNoCaseSjis(name, "Redirect") == 0) {
      GetSystem()->GetController().SetRedirectUrl(x);
      return 0;
    } else if (CompareNoCaseSjis(name, "Cookie") == 0) {
      GetSystem()->SetCookie("c", x, 0, nullptr);
    }
    return 1;
  }

  CQValue* GetValue(const char* name) override {
    int y = atoi(Arg("y")), m = atoi(Arg("m")), d = atoi(Arg("d"));
    if (CompareNoCaseSjis(name, "int") == 0) {
      value_.SetLong(y);
    } else if (CompareNoCaseSjis(name, "dword") == 0) {
      value_.SetDWord(static_cast<DWORD>(m));
    } else if (CompareNoCaseSjis(name, "int64") == 0) {
      value_.SetInt64(static_cast<INT64>(y) * 1000000007LL + d);
    } else if (CompareNoCaseSjis(name, "text") == 0) {
      CQString text("<b>\"");
      text.Append(Arg("x"));
      text.Append("\"</b>\r\n");
      value_.SetString(text.GetString());
    } else if (CompareNoCaseSjis(name, "date") == 0) {
      CQDate date;
      date.Set(y, m, d);
      value_.SetDate(date);
    } else if (CompareNoCaseSjis(name, "time") == 0) {
      CQTime time;
      time.hour = y;
      time.minute = m;
      time.second = d;
      value_.SetTime(time);
    } else if (CompareNoCaseSjis(name, "datetime") == 0) {
      CQDateTime date_time(static_cast<INT64>(y) * 86400 + m * 60 + d);
      value_.SetDateTime(date_time);
    } else if (CompareNoCaseSjis(name, "none") == 0) {
      value_.SetNull();
    } else {
      return nullptr;
    }
    return &value_;
  }

 private:
  const char* Arg(const char* name) {
    CQValue* value = GetSystem()->GetRequestArg(name);
    return value != nullptr ? value->GetString() : "";
  }

  CQValue value_;
};

class FuzzSystem : public CQSystem {
 public:
  // The checks of what the request texts may become: HTML-escaped text
  // holds no markup byte (markup characters are never trail bytes, so none
  // may stay even after a lead byte), and a name that passes as safe names
  // no other directory.
  void CheckRequestTexts() {
    CQCGIArgList& args = GetRequestArgs();
    for (CQPosition pos = args.GetHeadPosition(); pos != nullptr;) {
      CQCGIArg* arg = args.GetNext(pos);
      for (const char* text : {arg->GetName(), arg->GetValue()->GetString()}) {
        if (text == nullptr) continue;
        CQString html(text);
        EscapeText(html, 0);
        FUZZ_CHECK(strpbrk(html.GetString(), "<>\"'") == nullptr);
        if (IsSafeName(text)) FUZZ_CHECK(strpbrk(text, "/") == nullptr);
        if (IsSafeRelativePath(text)) {
          for (const std::string& part : SplitSections(text, "/"))
            FUZZ_CHECK(part != ".." && part != ".");
        }
      }
    }
  }

  void RegisterApplications() override {
    FuzzApp* app = new (std::nothrow) FuzzApp(this);
    if (app == nullptr || GetAppList().AddTail(app) == nullptr) {
      delete app;
      ThrowError(1);
    }
  }
};

void SetRequest(const std::string& query) {
  setenv("SERVER_PROTOCOL", "HTTP/1.1", 1);
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("SCRIPT_NAME", "/cgi-bin/tovi", 1);
  setenv("QUERY_STRING", query.c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts =
      SplitSections(InputBytes(data, size), std::string(1, '\0'));
  const std::string& root = FuzzTempDir();
  std::string html = root + "/html";
  mkdir(html.c_str(), 0700);
  mkdir((html + "/sub").c_str(), 0700);
  WriteFuzzFile(html + "/error.html", kErrorPage);
  WriteFuzzFile(html + "/index.html", Section(texts, 1));
  WriteFuzzFile(html + "/inc1.html", Section(texts, 2));
  WriteFuzzFile(html + "/sub/inc2.html", Section(texts, 3));
  SetRequest(Section(texts, 0));

  char* response = nullptr;
  size_t response_size = 0;
  FILE* input = fopen("/dev/null", "rb");
  FILE* output = open_memstream(&response, &response_size);
  FUZZ_CHECK(input != nullptr && output != nullptr);
  g_Error.SetCode(0);
  {
    FuzzSystem system;
    system.GetController().SetStreams(input, output);
    std::string program = root + "/tovi";
    char* argv[] = {program.data(), nullptr};
    system.Run(1, argv);
    system.CheckRequestTexts();
  }
  fclose(input);
  fclose(output);
  std::string written(response, response_size);
  free(response);
  if (getenv("TOVI_FUZZ_DUMP") != nullptr) fputs(written.c_str(), stderr);

  size_t body = written.find("\r\n\r\n");
  FUZZ_CHECK(body != std::string::npos);
  if (g_Error.GetCode() != 0) {
    std::string error_page =
        "<error>" + std::to_string(g_Error.GetCode()) + "</error>";
    FUZZ_CHECK(written.substr(body + 4) == error_page);
  }
  return 0;
}
