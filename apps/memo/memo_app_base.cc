/*
 * The constructor sets the text limit and creates the CQMemoLogic that GetMemoLogic later returns
 * by static cast.
 */
#include "apps/memo/memo_app_base.h"

#include "apps/memo/memo_logic.h"

CQMemoAppBase::CQMemoAppBase(CQSystem* system) : CQCGIAppBase(system) {
  SetMaxTextLength(kMaxTextLength);
  MakeLogic<CQMemoLogic>();
}

CQMemoAppBase::~CQMemoAppBase() = default;

CQMemoLogic* CQMemoAppBase::GetMemoLogic() {
  return static_cast<CQMemoLogic*>(GetLogic());
}
