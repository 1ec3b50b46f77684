// CQMemoAppBase: the application "Memo" with its memo logic. The page class
// of the main program (CQMemoCGIApp) and the memo application of the mobile
// program derive from it.
#ifndef TOVI_APPS_MEMO_MEMO_APP_BASE_H_
#define TOVI_APPS_MEMO_MEMO_APP_BASE_H_

#include "framework/cgi_app_base.h"

class CQMemoLogic;

class CQMemoAppBase : public CQCGIAppBase {
 public:
  // Text arguments up to 4096 bytes; makes the memo logic (kErrNoMemory (1)
  // when it cannot be allocated, kErrNoObject (7) without a system). The base
  // deletes it.
  explicit CQMemoAppBase(CQSystem* system);
  ~CQMemoAppBase() override;

  const char* GetName() override { return "Memo"; }
  // The logic as the memo logic (kErrNoObject (7) when there is none).
  CQMemoLogic* GetMemoLogic();
};

#endif  // TOVI_APPS_MEMO_MEMO_APP_BASE_H_
