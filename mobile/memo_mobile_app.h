// CQMemoMobileApp ("Memo"): the phone memos on a handset, a small reading
// view over the memo logic of the main program (apps/memo/memo_logic.h):
//   "ViewToDo"  the logged-in user's open memos, newest first as the logic
//               lists them: each the caller's name and a link (session
//               kept) to the page "_d=m&_f=v" of the memo; "(該当ﾃﾞｰﾀなし)"
//               when there is none; 1
//   "ViewMemo"  the memo "memoid" for its recipient or writer (else
//               kErrMemoNotParty (1032); kErrRecordMissing (403) for an
//               unknown id): the caller, number, message (line breaks kept)
//               and time, every text HTML-escaped; for the recipient of an
//               open memo the hidden "memoid" and a submit "done"; 1
//   "SetDone"   POST within the logged-in session: the memo "memoid" marked
//               done (the logic checks the recipient), then a redirect to
//               the list "_d=m&_f=i" of the session; 0. Any other method:
//               nothing, 1.
// Any other operation name: empty output and 1.
#ifndef TOVI_MOBILE_MEMO_MOBILE_APP_H_
#define TOVI_MOBILE_MEMO_MOBILE_APP_H_

#include "apps/memo/memo_app_base.h"
#include "mobile/mobile_app_base.h"

class CQMemoMobileApp : public CQToviMobileAppBase, public CQMemoAppBase {
 public:
  explicit CQMemoMobileApp(CQSystem* system);
  ~CQMemoMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;
  virtual int ViewToDo(CQString& output);
  virtual int ViewMemo(CQString& output);
  virtual int SetDone();
};

#endif  // TOVI_MOBILE_MEMO_MOBILE_APP_H_
