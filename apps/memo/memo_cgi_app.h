// CQMemoCGIApp: the phone memo pages. Templates reach the application
// "Memo" by name to write, change and delete memos, to move them between
// the to-do and done lists, to set the forwarding mode and to show the
// lists, counts and forwarding addresses.
//
// Operations (names compared without regard to ASCII case):
//   form  "AddMemo", "ModifyMemo", "Operation", "DeleteMemos",
//         "SetForward": only on a POST request (any other method: nothing,
//         1); after the logic's work a redirect to the return page
//         ("_rf", "_rd" or "_d", "_ra"), 0.
//   view  "ViewToDoCount", "ViewIndex", "ViewForward",
//         "ViewForwardSetting": the view in the output, 1.
//   script "CallAjax": the answer to a script request as the whole page, 0.
// Any other name goes to the base class.
//
// Request parameters: "uid", "memoid", "headid", "tailid" unsigned (0 when
// absent); "etc", "callback", "forward" signed (0); "year", "month", "day"
// signed (-1); "name", "tel", "memo", "view", "ope" texts of at most 4096 bytes
// (kErrTextTooLong (406) before any change).
//
// Errors of the logic pass through to the error page; a failed forward of
// a new memo does not: its code reaches the next page as "_me".
#ifndef TOVI_APPS_MEMO_MEMO_CGI_APP_H_
#define TOVI_APPS_MEMO_MEMO_CGI_APP_H_

#include "apps/memo/memo_app_base.h"
#include "apps/memo/memo_data.h"
#include "base/qstring.h"

class CQViewObjectItem;

class CQMemoCGIApp : public CQMemoAppBase {
 public:
  // Memos on one page of the done and sent lists.
  static constexpr int kPageSize = 20;

  explicit CQMemoCGIApp(CQSystem* system);
  ~CQMemoCGIApp() override;

  int DispatchOperation(const char* name, CQString& output) override;

  // "uid", "etc", "name", "callback", "tel", "memo": a new memo; redirect
  // with "&uid=<uid>&view=sent", and "&_me=<code>" when the forward
  // failed.
  virtual int AddMemo();
  // "memoid" and the fields of AddMemo; redirect with "&uid=<uid>".
  virtual int ModifyMemo();
  // Every "memoid" (request order) moved back to the to-do list ("todo"
  // present), else marked done ("done"), else deleted ("delete"); with
  // none of the three nothing is done. Redirect keeping "view", "headid"
  // and "tailid" (each when not empty or 0).
  virtual int Operation();
  // "year", "month", "day": the received memos (all when no date is given,
  // else those created before it).
  virtual int DeleteMemos();
  // "forward": the logged-in user's forwarding mode.
  virtual int SetForward();
  // The number of open memos; releases the memo database.
  virtual int ViewToDoCount(CQString& output);
  // A view array of memos: "view" "done" or "sent" a page of 20 anchored
  // at "headid" (forward) or "tailid" (backward), the neighbours' ids put
  // into the request as "previd" and "nextid" when not 0; any other
  // "view" every open memo.
  virtual int ViewIndex(CQString& output);
  // The memo's properties: "id", "uid", "username", "done" (only when
  // done), "forward" (only when not empty), "etc" (only when set), "name",
  // "callback" (only when set), "tel", "memo" (with line-break tags),
  // "CUID", "CName", "CDT" (only when valid).
  virtual void BuildMemoItem(CQViewObjectItem* object, const CQMemoData& memo);
  // The forwarding addresses of "uid" as plain text (empty when mail is
  // off).
  virtual int ViewForward(CQString& output);
  // {mobile_address, forward} of the logged-in user.
  virtual int ViewForwardSetting(CQString& output);
  // With a logged-in user and "ope" "get_forward": {forward: the
  // addresses of "uid"}; otherwise nothing. Always 0.
  virtual int CallAjax(CQString& output);

 private:
  // The text argument, "" when absent.
  const char* ArgText(const char* name);
  // The fields of the memo form into `data`.
  void ReadMemoForm(CQMemoData& data);
  // RedirectToPage (the return page) with the extra text; 0.
  int RedirectWith(const char* extra);
};

#endif  // TOVI_APPS_MEMO_MEMO_CGI_APP_H_
