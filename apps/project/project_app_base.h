// CQProjectAppBase: the application "Project" with its project logic. The
// page class (CQProjectCGIApp) derives from it.
#ifndef TOVI_APPS_PROJECT_PROJECT_APP_BASE_H_
#define TOVI_APPS_PROJECT_PROJECT_APP_BASE_H_

#include "framework/cgi_app_base.h"

class CQProjectLogic;

class CQProjectAppBase : public CQCGIAppBase {
 public:
  // Text arguments up to 4096 bytes; makes the project logic (kErrNoMemory (1)
  // when it cannot be allocated, kErrNoObject (7) without a system). The base
  // deletes it.
  explicit CQProjectAppBase(CQSystem* system);
  ~CQProjectAppBase() override;

  const char* GetName() override { return "Project"; }
  // The logic as the project logic.
  CQProjectLogic* GetProjectLogic();
};

#endif  // TOVI_APPS_PROJECT_PROJECT_APP_BASE_H_
