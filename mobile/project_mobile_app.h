// CQProjectMobileApp ("Project"): the project picker of the mobile forms.
// Its one operation "ViewSelectForm" writes a page section from which a
// handset chooses a project for the entry it is editing: the active,
// completed or all projects 50 at a time in the order of their codes, or a
// page of the logged-in user's stored project search, each with a submit
// button "p_<id>"; the application whose form is being filled handles the
// button (and the search button "sx" with the text "t", by
// CQToviMobileAppBase::StartProjectSearch, continuing with "sn").
//
// Request parameters: "v" (0 active, the default; 1 completed; any other
// value all), "h" (anchor project id), "b" (non-zero: the page ends before
// the anchor), "sn" (serial of the stored search: its results instead of a
// list), "pg" (page of the search), "undef" (non-zero: a button "cx" for no
// project). Links lead to the same page: "_d" of the request (URL-encoded),
// "_f" the page being expanded, and the session's own "_ss".
//
// Texts: the site's project word (CQToviLogicBase::GetProjectItemName) is
// HTML-escaped; the search text and the project names too. Any other
// operation name: empty output and 1.
//
// Errors: kErrNoObject (7) without the mobile system object; the search and
// list errors of the project logic pass through.
#ifndef TOVI_MOBILE_PROJECT_MOBILE_APP_H_
#define TOVI_MOBILE_PROJECT_MOBILE_APP_H_

#include "apps/project/project_app_base.h"
#include "apps/project/project_data.h"
#include "mobile/mobile_app_base.h"

class CQProjectMobileApp : public CQToviMobileAppBase, public CQProjectAppBase {
 public:
  // Projects on one page of the picker.
  static constexpr int kPageSize = 50;

  explicit CQProjectMobileApp(CQSystem* system);
  ~CQProjectMobileApp() override;

  int DispatchOperation(const char* name, CQString& output) override;

  // The picker, replacing the output; 1.
  virtual int ViewSelectForm(CQString& output);
  // A submit "p_<id>" captioned "選択", the escaped short name, a line break.
  virtual void WriteProjectButton(CQString& output, const CQProjectData& data,
                                  int append);
  // "(該当ﾃﾞｰﾀなし)" and a line break, replacing the output.
  virtual void WriteNoData(CQString& output);
  // A link captioned `caption` + "一覧" without access key, and a line
  // break, replacing the output.
  virtual void WriteListLink(CQString& output, const char* caption,
                             const char* url);

 private:
  // The picker's own address: the program, "_d", "_f" and "_ss".
  void MakeBaseUrl(CQString& out);
  // WritePrevLink / WriteNextLink of a plain URL (HTML-escaped here).
  void WritePaging(CQString& output, const CQString& prev_url,
                   const CQString& next_url);
};

#endif  // TOVI_MOBILE_PROJECT_MOBILE_APP_H_
