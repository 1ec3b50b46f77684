/*
 * Sets up the base application for projects and hands it its logic object.
 */
#include "apps/project/project_app_base.h"

#include "apps/project/project_logic.h"

CQProjectAppBase::CQProjectAppBase(CQSystem* system) : CQCGIAppBase(system) {
  SetMaxTextLength(kMaxTextLength);
  MakeLogic<CQProjectLogic>();
}

CQProjectAppBase::~CQProjectAppBase() = default;

// The unchecked cast relies on the constructor having made a CQProjectLogic.
CQProjectLogic* CQProjectAppBase::GetProjectLogic() {
  return static_cast<CQProjectLogic*>(GetLogic());
}
