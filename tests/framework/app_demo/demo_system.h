// The demonstration program of the application base: a system with two
// applications, "Notes" and "Echo", served by the web server in the tests.
//
//   Notes.Save  POST: stores a note from typed request arguments ("title",
//               "count", "id", "big", "y"/"m"/"d", every "tag"), then
//               redirects to the return page. Any other method: nothing.
//   Notes.View  the stored note as a view object for a page's script.
//   Echo.Args   the typed arguments of the request as a view object.
//   Echo.Home   POST: redirects to the index page of "_d". Otherwise
//               nothing.
#ifndef TOVI_TESTS_FRAMEWORK_APP_DEMO_DEMO_SYSTEM_H_
#define TOVI_TESTS_FRAMEWORK_APP_DEMO_DEMO_SYSTEM_H_

#include "framework/cgi_app_base.h"
#include "framework/system.h"

class CQDemoSystem : public CQSystem {
 public:
  void RegisterApplications() override;
  // The return page, directory and arguments from "_rf", "_rd" (else
  // "_d") and "_ra".
  const char* GetReturnPage() override;
  const char* GetReturnDirectory() override;
  const char* GetReturnArgs() override;

 private:
  const char* ArgText(const char* name);
};

class CQNotesApp : public CQCGIAppBase {
 public:
  explicit CQNotesApp(CQSystem* system);
  const char* GetName() override { return "Notes"; }
  int DispatchOperation(const char* name, CQString& output) override;

 private:
  int Save();
  void View(CQString& output);
};

class CQEchoApp : public CQCGIAppBase {
 public:
  explicit CQEchoApp(CQSystem* system);
  const char* GetName() override { return "Echo"; }
  int DispatchOperation(const char* name, CQString& output) override;
};

#endif  // TOVI_TESTS_FRAMEWORK_APP_DEMO_DEMO_SYSTEM_H_
