// The mobile report lists: the unread reports, the user's change index and
// the keyword search, ten reports a page.
#include "apps/report/report_logic.h"
#include "apps/report/report_search.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"
#include "mobile/report_mobile_app.h"

namespace {

// Builds the mobile report list pages and runs the keyword search. No list position is kept here:
// the paging links carry it, with "h" holding the anchor report ID and "b" set to 1 to go
// backward, and each view hands both to its query. A search takes two requests: SearchReport runs
// the posted condition and redirects with the serial of the search, then ViewSearchForm reloads
// the results by that serial, for later pages too. The views empty `output` first and end with
// their links.
constexpr int kListSize = 10;
constexpr char kRuleColor[] = "#66CC66";

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

void CQReportMobileApp::WriteToReadLink(CQString& output, int count) {
  // A count of zero or less writes nothing at all, so a caller can pass the count without testing
  // it.
  if (count <= 0) return;
  GetMobileSystem()->WriteEmoji(kEmojiUnread, output, 1);
  CQString caption;
  caption.Format("%s(%d%s)", kJaUnreadReports, count, kJaCount);
  CQString url;
  PageLink("n", "", url);
  WriteLink(output, caption.GetString(), url.GetString(), 1, '\0', nullptr);
  WriteLineBreak(output);
}

// Turns the two neighbour IDs of a list query into link arguments. An ID of 0 means there is no
// page on that side and leaves its string empty, which WriteListPaging reads as "no link". With
// prev 57 and next 40 the results are "&h=57&b=1" and "&h=40".
void CQReportMobileApp::AnchorPairs(DWORD prev, DWORD next,
                                    CQString& prev_pairs,
                                    CQString& next_pairs) {
  prev_pairs.Empty();
  next_pairs.Empty();
  if (prev != 0) prev_pairs.Format("&%s=%u&%s=1", "h", prev, "b");
  if (next != 0) next_pairs.Format("&%s=%u", "h", next);
}

void CQReportMobileApp::WriteListPaging(CQString& output, const char* page,
                                        int empty, const CQString& prev_pairs,
                                        const CQString& next_pairs) {
  if (empty) WriteNoData(output);
  // With a single page there is nothing to separate, so a line break takes the place of the rule
  // and the links.
  if (prev_pairs.IsEmpty() && next_pairs.IsEmpty()) {
    WriteLineBreak(output);
    return;
  }
  WriteRule(output, nullptr);
  CQString url;
  if (!prev_pairs.IsEmpty()) {
    PageLink(page, prev_pairs.GetString(), url);
    WritePrevLink(output, url.GetString(), 1);
  }
  if (!next_pairs.IsEmpty()) {
    PageLink(page, next_pairs.GetString(), url);
    WriteNextLink(output, url.GetString(), 1);
  }
}

// ---------------------------------------------------------------------------
// The unread list and the change index

int CQReportMobileApp::ViewToRead(CQString& output) {
  output.Empty();
  CQReportLogic& logic = Logic();
  DWORD uid = logic.GetLoginUserID();
  // The unread state is refreshed before the query, so that the list below reads the refreshed
  // state.
  logic.RefreshToRead(uid);
  CQPtrList<CQReportData> reports;
  DWORD prev = 0;
  DWORD next = 0;
  logic.ListToReadReports(uid, kListSize, GetArgDWord("h", 0, 0),
                          GetArgLong("b", 0, 0), 1, reports, prev, next);
  for (CQPosition pos = reports.GetHeadPosition(); pos != nullptr;) {
    WriteReportItem(output, *reports.GetNext(pos), 1, 1);
    WriteLineBreak(output);
  }
  CQString prev_pairs;
  CQString next_pairs;
  AnchorPairs(prev, next, prev_pairs, next_pairs);
  // The page name given here must be the one that leads back to this view, because the previous
  // and next links are built from it.
  WriteListPaging(output, "n", reports.IsEmpty(), prev_pairs, next_pairs);
  return 1;
}

int CQReportMobileApp::ViewUpdateIndex(CQString& output) {
  output.Empty();
  CQReportLogic& logic = Logic();
  CQPtrList<CQReportData> reports;
  DWORD prev = 0;
  DWORD next = 0;
  logic.ListUpdatedReports(logic.GetLoginUserID(), kListSize,
                           GetArgDWord("h", 0, 0), GetArgLong("b", 0, 0),
                           reports, prev, next);
  // The entries are already in `reports`, so the database is released before the page is written.
  ReleaseReportDatabase();
  for (CQPosition pos = reports.GetHeadPosition(); pos != nullptr;) {
    WriteReportItemMarked(output, *reports.GetNext(pos), 1);
    WriteLineBreak(output);
  }
  CQString prev_pairs;
  CQString next_pairs;
  AnchorPairs(prev, next, prev_pairs, next_pairs);
  WriteListPaging(output, "i", reports.IsEmpty(), prev_pairs, next_pairs);
  WriteRule(output, kRuleColor);
  WriteToReadLink(output, logic.GetToReadCount());
  CQString url;
  PageLink("sd", "", url);
  WriteLink(output, kJaSubmitReport, url.GetString(), 1, '5', nullptr);
  WriteLineBreak(output);
  PageLink("s", "", url);
  WriteLink(output, kJaSearchReports, url.GetString(), 1, '6', nullptr);
  WriteLineBreak(output);
  return 1;
}

// ---------------------------------------------------------------------------
// Search

int CQReportMobileApp::SearchReport(CQString& output) {
  // Only a posted form starts a search; any other request returns with `output` untouched.
  if (!IsPostRequest()) return 1;
  CQReportLogic& logic = Logic();
  CQReportSearch search(&logic);
  search.SetNormalize(1);
  search.SetReverse(1);
  // ViewSearchForm sets the same page size when it reloads the search, so the two must stay equal
  // for the page boundaries to agree.
  search.SetPageSize(kListSize);
  search.UID = GetArgDWord("u", 0, 0);
  search.SetCondition(GetArgText("t", 0), "", 3, 0);
  logic.ExecuteSearch(&search, logic.GetLoginUserID());
  CQString pairs;
  pairs.Format("&%s=%u", "sn", search.GetSerial());
  // The redirect carries only the serial, so reloading the result page does not post the form
  // again.
  return RedirectTo("s", pairs.GetString(), "");
}

int CQReportMobileApp::ViewSearchForm(CQString& output) {
  output.Empty();
  CQToviMobileSystem* system = GetMobileSystem();
  CQReportLogic& logic = Logic();
  CQReportSearch search(&logic);
  DWORD serial = GetArgDWord("sn", 0, 0);
  // Without a serial the search object stays as constructed, and its fields fill an empty form
  // below.
  if (serial != 0) {
    // The report view leads back to these results.
    system->SetBackPage();
    search.SetSerial(serial);
    search.SetPageSize(kListSize);
    search.SetPageNumber(GetArgLong("pg", 0, 0));
    DWORD anchor = GetArgDWord("h", 0, 0);
    // Going backward, the anchor bounds the page at its tail; going forward, at its head. Without
    // an anchor neither bound is set.
    if (anchor != 0 && GetArgLong("b", 0, 0) == 1) {
      search.SetTailID(anchor);
    } else if (anchor != 0) {
      search.SetHeadID(anchor);
    }
    logic.ExecuteSearch(&search, logic.GetLoginUserID());
  }

  system->WriteEmoji(kEmojiList, output, 1);
  CQString everybody;
  everybody.Format("(%s)", kJaEverybody);
  CQString options;
  // The search has already run when a serial was given, so the form shows the user and text held
  // by the search object. A UID of 0 selects the entry for everybody.
  WriteOption(options, "0", search.UID == 0, everybody.GetString(), 1);
  WriteUserOptions(options, 1, search.UID);
  WriteSelect(output, "u", options.GetString(), 1);
  output.Append(kJaOfReports);
  WriteLineBreak(output);
  // Put back with the plain escape: the form posted again searches the
  // same text.
  CQString text(search.GetCriteriaText());
  system->EscapeText(text, 0);
  WriteTextInput(output, "t", text.GetString(), 1, kInputModeText, 0, 255);
  WriteSubmit(output, "sx", kJaSearch, 1);
  WriteLineBreak(output);

  if (serial != 0) {
    WriteRule(output, nullptr);
    output.Append(kJaSearchResultList);
    WriteLineBreak(output);
    CQDWordArray& ids = search.GetResultIDs();
    int shown = 0;
    for (int i = 0; i < ids.GetCount(); ++i) {
      // A report gone or no longer readable since the page was stored is
      // passed over.
      CQReportData data;
      data.RID = ids.GetAt(i);
      if (!logic.ReadReport(data, 0, 0, 0)) continue;
      WriteReportItemMarked(output, data, 1);
      WriteLineBreak(output);
      ++shown;
    }
    // The page number only travels along in the links; the anchor ID says where the page begins or
    // ends. From page 2 the links carry pg=1 and pg=3.
    int page = search.GetPageNumber();
    CQString prev_pairs;
    CQString next_pairs;
    if (search.GetPrevID() != 0) {
      prev_pairs.Format("&%s=%u&%s=1&%s=%u&%s=%d", "h", search.GetPrevID(), "b",
                        "sn", search.GetSerial(), "pg", page - 1);
    }
    if (search.GetNextID() != 0) {
      next_pairs.Format("&%s=%u&%s=%u&%s=%d", "h", search.GetNextID(), "sn",
                        search.GetSerial(), "pg", page + 1);
    }
    // Emptiness is judged by the rows written and not by the stored IDs, so a page whose reports
    // were all passed over still shows the no-data text. Its paging links stay.
    WriteListPaging(output, "s", shown == 0, prev_pairs, next_pairs);
  } else {
    WriteLineBreak(output);
  }

  WriteRule(output, kRuleColor);
  CQString url;
  PageLink("i", "", url);
  WriteLink(output, kJaReportList, url.GetString(), 1, '4', nullptr);
  WriteLineBreak(output);
  PageLink("sd", "", url);
  WriteLink(output, kJaSubmitReport, url.GetString(), 1, '5', nullptr);
  WriteRule(output, nullptr);
  // This address comes straight from the session and not from PageLink, so it is escaped here
  // before it goes into the link.
  system->MakeSessionUrl("", url);
  system->EscapeText(url, 0);
  WriteLink(output, kJaToTopPage, url.GetString(), 1, '0', nullptr);
  return 1;
}
