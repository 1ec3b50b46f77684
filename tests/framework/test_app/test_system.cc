/*
 * Backs a small test program whose template operations and console words drive the framework's
 * request, response, database, file queue and CSV import paths. An operation name reaches one
 * dispatcher, which reads request arguments through a helper that never yields null and touches
 * databases through one helper that opens a root record or raises an error. Storing text is shared
 * by the page operations, the CSV record import and the console seeding, so all of them write the
 * same way. Failures leave as raised errors, while the dispatcher's return value tells the
 * template engine whether to go on with the page.
 */
#include "tests/framework/test_app/test_system.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/exception.h"
#include "base/sjis.h"
#include "db/database_file.h"
#include "db/database_manager.h"
#include "db/file_queue.h"
#include "framework/safe_path.h"

namespace {

const DWORD kUnitSize = 0x40000;

// The text of a request argument; "" when missing.
const char* Arg(CQSystem* system, const char* name) {
  CQValue* value = system->GetRequestArg(name);
  const char* text = value != nullptr ? value->GetString() : nullptr;
  // A missing argument and a value without text both become "", so callers can pass the result
  // straight to atoi or a store.
  return text != nullptr ? text : "";
}

// The scripting interface of the root record of a database in the
// database directory.
CQIFObject* Root(CQSystem* system, const char* name, int mode) {
  CQObject* root = system->GetDBManager()->OpenRoot(
      system->GetDatabaseDirectory(), name, mode, kUnitSize);
  // Callers use the returned pointer unchecked, so a root that fails to open and one without a
  // scripting interface both end here.
  if (root == nullptr || root->GetIFObject() == nullptr) ThrowError(403);
  return root->GetIFObject();
}

void StoreText(CQSystem* system, const char* database, const char* name,
               const char* text) {
  CQValue value;
  value.SetString(text);
  Root(system, database, kDBWrite)->SetValue(name, value);
}

// The file queue holds these bytes until the run commits.
const char kQueuedText[] = "queued by a request that failed\n";

}  // namespace

int CQTestCsvLogic::ImportRecord(CQStringList& fields, CQString& message) {
  // Exactly two fields make head the key and tail the value; with a single field both calls would
  // name the same one.
  if (fields.GetCount() != 2) return 78;
  const char* key = fields.GetHead();
  const char* value = fields.GetTail();
  if (strcmp(value, "bad") == 0) {
    // The message is filled before the nonzero return, and the refused record is not stored.
    message.Format("refused %s", key);
    return 77;
  }
  StoreText(system_, "csv", key, value);
  return 0;
}

void CQTestCsvLogic::GetImportDirectory(CQString& out) {
  out.Format("%s/%s", system_->GetFileDirectory(), "import");
}

CQTestApp::CQTestApp(CQSystem* system) : CQApplication(system), csv_(system) {}

int CQTestApp::DispatchOperation(const char* name, CQString& output) {
  CQSystem* system = GetSystem();
  // An unknown name matches no branch, so it ends with empty text and the answer 1.
  output.Empty();
  auto is = [name](const char* word) {
    return CompareNoCaseSjis(name, word) == 0;
  };
  if (is("Hello")) {
    output = "Hello <world> & you";
  } else if (is("Store")) {
    StoreText(system, "test", "stored", Arg(system, "v"));
  } else if (is("Read")) {
    CQValue* value = Root(system, "test", kDBRead)->GetValue("stored");
    output = value != nullptr ? value->GetString() : "none";
  } else if (is("Fail")) {
    StoreText(system, "test", "stored", Arg(system, "v"));
    CQString path;
    path.Format("%s/%s", system->GetFileDirectory(), "queued.txt");
    // The size leaves out the string's terminating zero byte.
    system->GetFileManager()->AddSaveFile(path.GetString(), kQueuedText,
                                          sizeof(kQueuedText) - 1, 0);
    // Raised only after the store and the queued file, so the failing request has pending work of
    // both kinds.
    ThrowError(404, "no such thing");
  } else if (is("Upload")) {
    CQFileData* file = system->GetUploadedFile("file");
    if (file == nullptr) ThrowError(503);
    system->QueueSaveFile("uploads", file->GetFileName(), file, 0);
    output.Format("%s %d", file->GetFileName(), file->GetSize());
  } else if (is("Login")) {
    system->SetCookie("LOGINP", "token-1", 0, nullptr);
    system->SetCookie("theme", "dark", 86400, nullptr);
    system->RedirectToPage(nullptr, "welcome", "", 0);
    // Answering 0 ends the page here, so no markers after this one are expanded.
    return 0;
  } else if (is("Cookie")) {
    const char* value = system->GetCookie(Arg(system, "name"));
    output = value != nullptr ? value : "";
  } else if (is("Download")) {
    system->SetDownloadFile("downloads", "report.csv", "report.csv");
    return 0;
  } else if (is("Sleep")) {
    sleep(static_cast<unsigned>(atoi(Arg(system, "s"))));
    output = "awake";
  } else if (is("SaveCsv")) {
    CQFileData* file = system->GetUploadedFile("csv");
    if (file == nullptr) ThrowError(503);
    csv_.SaveImportFile(system, file);
  } else if (is("ImportCsv")) {
    int first = atoi(Arg(system, "first"));
    if (csv_.ImportStoredFile(first, 1)) {
      output = "done";
    } else {
      // With 200 records counted so far this prints "more 201", the value to send as "first" next
      // time.
      output.Format("more %d", csv_.GetRecordCount() + 1);
    }
  } else if (is("CsvErrors")) {
    CQString line;
    CQPtrList<CQCSVError>& errors = csv_.GetErrors();
    for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
      CQCSVError* error = errors.GetNext(pos);
      line.Format("%d %d %s\n", error->GetLine(), error->GetCode(),
                  error->GetText());
      output.Append(line);
    }
  } else if (is("CsvCount")) {
    CQIFObject* root = Root(system, "csv", kDBRead);
    int count = 0;
    for (CQPosition pos = root->GetFirstValuePosition(); pos != nullptr;) {
      // Called only to advance the position; the value itself is not needed.
      root->GetNextValue(pos);
      ++count;
    }
    output.Format("%d", count);
  }
  return 1;
}

void CQTestSystem::RegisterApplications() {
  CQTestApp* app = new CQTestApp(this);
  GetAppList().AddTail(app);
}

void CQTestSystem::RunConsoleCommand(int argc, char** argv) {
  const char* word = GetConsoleCommand();
  if (word == nullptr) return;
  if (CompareNoCaseSjis(word, "seed") == 0) {
    StoreText(this, "test", "stored", "seeded");
    // Returns here so that the framework's own handler does not see the word.
    return;
  }
  if (CompareNoCaseSjis(word, "fail") == 0) ThrowError(404, "console boom");
  CQSystem::RunConsoleCommand(argc, argv);
}
