/*
 * Creates the program's applications, puts them in the application list and sends error page, api
 * and console work on to their logics. Registration has to come first, because the rest finds its
 * application in that list, by name or through getters such as GetProjectApp. Refused CSV records
 * stay in the logic that ran the import; the error page and the api answer read them there
 * afterwards, picking the logic by error code. The api path turns product exceptions into answer
 * text itself, while the console path lets them reach its caller. Error codes and console words
 * not handled here go to CQToviBaseSystem.
 */
#include "product/tovi_system.h"

#include <new>

#include "apps/memo/memo_cgi_app.h"
#include "apps/project/project_cgi_app.h"
#include "apps/project/project_logic.h"
#include "apps/report/report_cgi_app.h"
#include "apps/schedule/schedule_cgi_app.h"
#include "apps/system/system_cgi_app.h"
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "common/tovi_user_cgi_app.h"
#include "db/file_queue.h"
#include "framework/app_csv.h"
#include "framework/view_item.h"

namespace {

// The error codes of the product's CSV imports and the application whose
// logic keeps the list of refused records.
struct CQCsvErrorSource {
  int code;
  const char* application;
};
// The names are looked up with FindApplication, so they must match the names the applications
// register under; a name that is not found only costs the record list, not the error page.
const CQCsvErrorSource kCsvErrorSources[] = {
    {kErrAnniversaryCsv, "System"},
    {kErrScheduleCsv, "Schedule"},
    {kErrProjectCsv, "Project"},
};

}  // namespace

CQToviSystem::CQToviSystem() = default;

CQToviSystem::~CQToviSystem() = default;

// ---------------------------------------------------------------------------
// Applications

void CQToviSystem::RegisterApplications() {
  CQAppList& apps = GetAppList();
  apps.AddTail(CreateToviUserApp());
  apps.AddTail(CreateReportApp());
  apps.AddTail(CreateScheduleApp());
  apps.AddTail(CreateMemoApp());
  apps.AddTail(CreateProjectApp());
  apps.AddTail(CreateSystemApp());
}

CQToviUserAppBase* CQToviSystem::CreateToviUserApp() {
  // The nothrow form answers null instead of raising std::bad_alloc, so a failed allocation
  // reaches CheckAllocated and becomes the product's own error. The other factories rely on the
  // same pairing.
  return CheckAllocated(new (std::nothrow) CQToviUserCGIApp(this));
}

CQReportAppBase* CQToviSystem::CreateReportApp() {
  return CheckAllocated(new (std::nothrow) CQReportCGIApp(this));
}

CQScheduleAppBase* CQToviSystem::CreateScheduleApp() {
  return CheckAllocated(new (std::nothrow) CQScheduleCGIApp(this));
}

CQMemoAppBase* CQToviSystem::CreateMemoApp() {
  return CheckAllocated(new (std::nothrow) CQMemoCGIApp(this));
}

CQProjectAppBase* CQToviSystem::CreateProjectApp() {
  return CheckAllocated(new (std::nothrow) CQProjectCGIApp(this));
}

CQSystemAppBase* CQToviSystem::CreateSystemApp() {
  return CheckAllocated(new (std::nothrow) CQSystemCGIApp(this));
}

void CQToviSystem::SetLoginUserID(DWORD uid) {
  GetToviUserApp()->GetUserLogic()->SetLoginUserID(uid);
}

// ---------------------------------------------------------------------------
// Pages

void CQToviSystem::MakeImageUrl(CQValue& value) {
  MakeStaticUrl("image", value);
}

void CQToviSystem::GetDefaultPageDirectory(CQString& out) { out = "common"; }

void CQToviSystem::AddErrorDetails(CQViewObjectItem* object) {
  for (const CQCsvErrorSource& source : kCsvErrorSources) {
    if (g_Error.GetCode() != source.code) continue;
    auto* app =
        dynamic_cast<CQCGIAppBase*>(FindApplication(source.application));
    auto* csv =
        app != nullptr ? dynamic_cast<CQAppCSV*>(app->GetLogic()) : nullptr;
    if (csv != nullptr) {
      app->ViewCSVErrors(csv->GetErrors(), object);
      return;
    }
    // The codes in the table differ, so no later row can match. A missing application or a logic
    // that is no CQAppCSV ends up at the shared details below.
    break;
  }
  CQToviBaseSystem::AddErrorDetails(object);
}

// ---------------------------------------------------------------------------
// The page "api"

int CQToviSystem::RunApiCommand(const char* command, CQString& output) {
  auto is = [command](const char* word) {
    return CompareNoCaseSjis(command, word) == 0;
  };
  try {
    if (is("import")) {
      RunApiImport();
      return 1;
    }
    if (is("report")) {
      RunApiReport();
      return 1;
    }
    // An unknown word leaves `output` untouched; a failed command also answers 0, but with its
    // error text written there.
    return 0;
  } catch (const CQException&) {
    // g_Error holds the code and text for the answer.
  } catch (CQFileException* error) {
    // This exception is thrown as a pointer and belongs to the handler, so the path has to be read
    // before the delete. Filling g_Error lets the code below answer both kinds of exception alike.
    g_Error.SetCode(kErrFileOpen);
    g_Error.SetMessage(error->GetPath().GetString());
    delete error;
  }
  // The run would commit what the command stored before it failed.
  CloseAllDatabases();
  if (file_manager_ != nullptr) file_manager_->Clear();
  CQString message(g_Error.GetMessage());
  FormatApiError(output, g_Error.GetCode(), message.GetString());
  return 0;
}

void CQToviSystem::RunApiImport() {
  CQProjectAppBase* app = GetProjectApp();
  // 0 lifts the length limit. It is set before "data" is read, or a long CSV text would be
  // refused.
  app->SetMaxTextLength(0);
  app->GetProjectLogic()->ImportText(app->GetArgText("data", 0));
}

// The lookup is the whole command: it raises when the application is missing, otherwise the
// command counts as done.
void CQToviSystem::RunApiReport() { GetReportApp(); }

void CQToviSystem::FormatApiError(CQString& output, int code,
                                  const char* message) {
  if (code != kErrProjectCsv) {
    CQToviBaseSystem::FormatApiError(output, code, message);
    return;
  }
  FormatApiErrorCode(output, code);
  const CQPtrList<CQCSVError>& errors =
      GetProjectApp()->GetProjectLogic()->GetErrors();
  for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
    const CQCSVError* error = errors.GetNext(pos);
    CQString line;
    line.Format("\n(%d) %d", error->GetLine(), error->GetCode());
    output.Append(line);
    if (*error->GetText() != '\0') {
      output.Append(" ");
      output.Append(error->GetText());
    }
  }
}

// ---------------------------------------------------------------------------
// Console

void CQToviSystem::RunConsoleCommand(int argc, char** argv) {
  const char* word = GetConsoleCommand();
  if (word != nullptr && CompareNoCaseSjis(word, "import") == 0) {
    // For "tovi import a.csv" argc is 3 and argv[2] is the path. Without a path an empty string is
    // passed on instead of the null that ends argv. "OK" is written only when the import raised
    // nothing.
    GetProjectApp()->GetProjectLogic()->ImportFile(argc > 2 ? argv[2] : "");
    GetController().Write("OK\r\n");
    return;
  }
  CQToviBaseSystem::RunConsoleCommand(argc, argv);
}
