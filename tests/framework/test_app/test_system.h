// A small program on the framework for the tests that drive it through a
// real web server and from the command line: a system object with one
// application, "Test", whose operations exercise the request, the
// response, the databases, the file queue and the CSV import engine.
//
// Operations of "Test" (template markers /?Test.Name?/):
//   Hello      the text "Hello <world> & you" (escaped by the marker)
//   Store      stores the argument "v" as the value "stored" of the root
//              record of the database "test"
//   Read       the stored value, or "none"
//   Fail       stores "v" like Store and queues a file "queued.txt", then
//              raises error 404 with the text "no such thing"
//   Upload     queues the uploaded file "file" as "uploads/<its name>";
//              prints the name and the size
//   Login      sets the cookies LOGINP (session) and theme (one day) and
//              redirects to the page "welcome"; answers 0
//   Cookie     the incoming cookie named by the argument "name"
//   Download   sends "downloads/report.csv" as "report.csv"; answers 0
//   Sleep      waits the seconds of the argument "s" silently, prints
//              "awake"
//   SaveCsv    stores the uploaded file "csv" as the import file
//   ImportCsv  imports the next chunk from record "first"; prints "done",
//              or "more N" with the first record of the next chunk
//   CsvErrors  the error list of the last import, one "line code text"
//              per line
//   CsvCount   how many records the database "csv" holds
// Console words: "seed" (stores "seeded" like Store), "fail" (raises
// error 404 "console boom"); then check, backup and optimize; then the
// framework's own words.
#ifndef TOVI_TESTS_FRAMEWORK_TEST_APP_TEST_SYSTEM_H_
#define TOVI_TESTS_FRAMEWORK_TEST_APP_TEST_SYSTEM_H_

#include "framework/app_csv.h"
#include "framework/application.h"
#include "framework/system.h"

// Imports "key,value" records into the root record of the database
// "csv"; a value "bad" is refused with code 77.
class CQTestCsvLogic : public CQAppCSV {
 public:
  explicit CQTestCsvLogic(CQSystem* system) : system_(system) {}
  int ImportRecord(CQStringList& fields, CQString& message) override;
  void GetImportDirectory(CQString& out) override;
  void GetImportFileName(CQString& out) override { out = "rows.csv"; }

 private:
  CQSystem* system_;
};

class CQTestApp : public CQApplication {
 public:
  explicit CQTestApp(CQSystem* system);
  const char* GetName() override { return "Test"; }
  int DispatchOperation(const char* name, CQString& output) override;

 private:
  CQTestCsvLogic csv_;
};

class CQTestSystem : public CQSystem {
 public:
  void RegisterApplications() override;
  void RunConsoleCommand(int argc, char** argv) override;
};

#endif  // TOVI_TESTS_FRAMEWORK_TEST_APP_TEST_SYSTEM_H_
