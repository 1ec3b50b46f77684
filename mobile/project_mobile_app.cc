/*
 * Writes the part of a handset page in which a project is picked: a list selector and search
 * field, the buttons of one page of projects, then paging and list links. DispatchOperation leads
 * to ViewSelectForm, which takes its whole state from the request arguments. A non-zero "sn" shows
 * a page of a stored search, otherwise "v" picks one of three lists. Both branches leave their
 * neighbour addresses in prev_url and next_url, and WritePaging turns them into links. Addresses
 * stay plain while pairs are added and are HTML-escaped just before they are written.
 */
#include "mobile/project_mobile_app.h"

#include "apps/project/project_logic.h"
#include "apps/project/project_search.h"
#include "base/ptr_list.h"
#include "base/sjis.h"
#include "framework/system.h"
#include "mobile/ja_texts.h"
#include "mobile/mobile_system.h"

namespace {

// For the project word and the button labels; the search text and the URLs are escaped with 0
// instead.
constexpr int kNameFlags = kFlagLinks | kFlagNoMailLinks | kFlagNoUrlLinks;

// The three lists of the picker, by "v".
enum PickerList { kListAll = -1, kListActive = 0, kListCompleted = 1 };

// Folds every value but 0 and 1 to -1, so that the result plus 1 is a valid index into the three
// captions: "v" = 7 gives -1 and captions[0].
int ListOf(int v) {
  return v == kListActive || v == kListCompleted ? v : kListAll;
}

}  // namespace

CQProjectMobileApp::CQProjectMobileApp(CQSystem* system)
    : CQToviMobileAppBase(system), CQProjectAppBase(system) {}

CQProjectMobileApp::~CQProjectMobileApp() = default;

int CQProjectMobileApp::DispatchOperation(const char* name, CQString& output) {
  if (CompareNoCaseSjis(name, "ViewSelectForm") == 0) {
    return ViewSelectForm(output);
  }
  output.Empty();
  return 1;
}

// The choice travels in the button's name: id 12 gives "p_12". `append` governs the button only;
// the label and the line break are added after it in either case.
void CQProjectMobileApp::WriteProjectButton(CQString& output,
                                            const CQProjectData& data,
                                            int append) {
  CQString name;
  name.Format("%s%u", "p_", data.id);
  WriteSubmit(output, name.GetString(), kJaChoose, append);
  CQString label(GetProjectLogic()->GetDataShortName(data));
  GetMobileSystem()->EscapeText(label, kNameFlags);
  output.Append(label);
  WriteLineBreak(output);
}

void CQProjectMobileApp::WriteNoData(CQString& output) {
  output.Format("(%s%s%s)", kJaMatching, kJaData, kJaNone);
  WriteLineBreak(output);
}

// The URL must come HTML-escaped, since it is handed to WriteLink unchanged.
void CQProjectMobileApp::WriteListLink(CQString& output, const char* caption,
                                       const char* url) {
  CQString text;
  text.Format("%s%s", caption, kJaList);
  WriteLink(output, text.GetString(), url, 0, '\0', nullptr);
  WriteLineBreak(output);
}

void CQProjectMobileApp::MakeBaseUrl(CQString& out) {
  CQToviMobileSystem* system = GetMobileSystem();
  CQString directory(GetArgText("_d", 0));
  // The directory is text of the request; URL-encoding keeps a "&" or "=" in it from starting
  // another pair. The finished address already holds a query, so callers add their pairs with "&".
  system->ApplyEscaping(directory, kFlagRaw | kFlagUrl);
  CQString query;
  query.Format("%s=%s&%s=%s", "_d", directory.GetString(), "_f",
               system->GetPageName());
  system->MakeSessionUrl(query.GetString(), out);
}

void CQProjectMobileApp::WritePaging(CQString& output, const CQString& prev_url,
                                     const CQString& next_url) {
  CQToviMobileSystem* system = GetMobileSystem();
  if (!prev_url.IsEmpty()) {
    // EscapeText works in place, so a copy is escaped. An empty URL means that there is no page in
    // that direction and no link is written.
    CQString url(prev_url);
    system->EscapeText(url, 0);
    WritePrevLink(output, url.GetString(), 1);
  }
  if (!next_url.IsEmpty()) {
    CQString url(next_url);
    system->EscapeText(url, 0);
    WriteNextLink(output, url.GetString(), 1);
  }
}

int CQProjectMobileApp::ViewSelectForm(CQString& output) {
  output.Empty();
  CQToviMobileSystem* system = GetMobileSystem();
  CQProjectLogic* logic = GetProjectLogic();
  CQString item(logic->GetProjectItemName());
  // Escaped once here; the captions and the "undef" text are built from the result and must not be
  // escaped again.
  system->EscapeText(item, kNameFlags);
  CQString captions[3];  // all, active, completed
  captions[0].Format("%s%s%s", kJaAll, kJaOf, item.GetString());
  captions[1].Format("%s%s%s", kJaActive, kJaOf, item.GetString());
  captions[2].Format("%s%s%s", kJaCompleted, kJaOf, item.GetString());
  DWORD anchor = GetArgDWord("h", 0, 0);
  int backward = GetArgLong("b", 0, 0);
  int list = ListOf(GetArgLong("v", 0, 0));
  DWORD serial = GetArgDWord("sn", 0, 0);

  CQProjectSearch search(logic);
  // The search runs before anything is written because its criteria text fills the input field
  // above the results.
  if (serial != 0) {
    search.SetSerial(serial);
    search.SetPageSize(kPageSize);
    search.SetPageNumber(GetArgLong("pg", 0, 0));
    // The anchor bounds the page on one side: going back it is the tail, going forward the head.
    if (backward) {
      search.SetTailID(anchor);
    } else {
      search.SetHeadID(anchor);
    }
    logic->ExecuteSearch(&search, logic->GetLoginUserID());
  }

  system->WriteEmoji(kEmojiList, output, 1);
  CQString options;
  // Never marked as selected: when the list is -1 no option is marked, and a drop-down then shows
  // its first entry, which is this one.
  WriteOption(options, "-1", 0, captions[0].GetString(), 1);
  WriteOption(options, "0", list == kListActive, captions[1].GetString(), 1);
  WriteOption(options, "1", list == kListCompleted, captions[2].GetString(), 1);
  WriteSelect(output, "v", options.GetString(), 1);
  WriteLineBreak(output);
  CQString text(serial != 0 ? search.GetCriteriaText() : "");
  system->EscapeText(text, 0);
  WriteTextInput(output, "t", text.GetString(), 1, kInputModeText, 0, 255);
  WriteSubmit(output, "sx", kJaSearch, 1);
  WriteRule(output, nullptr);

  CQString base;
  MakeBaseUrl(base);
  CQString prev_url;
  CQString next_url;
  if (serial != 0) {
    output.Append(kJaSearch);
    output.Append(kJaResults);
    output.Append(kJaOf);
    output.Append(kJaList);
    WriteLineBreak(output);
    CQDWordArray& ids = search.GetResultIDs();
    int shown = 0;
    for (int i = 0; i < ids.GetCount(); ++i) {
      CQProjectData data;
      data.id = ids.GetAt(i);
      // A project that cannot be read is passed over. `shown` counts the buttons really written,
      // so a page whose ids all fail still gets the no-data line.
      if (!logic->GetProjectData(data, 0, 0)) continue;
      WriteProjectButton(output, data, 1);
      ++shown;
    }
    if (shown == 0) {
      // WriteNoData replaces its output; a separate string keeps what the page already holds.
      CQString none;
      WriteNoData(none);
      output.Append(none);
    }
    int page = search.GetPageNumber();
    // An id of 0 means no earlier page. With serial 7, page 2 and previous id 31 the address ends
    // in "&h=31&b=1&sn=7&pg=1"; the forward link leaves out "b" and counts the page up.
    if (search.GetPrevID() != 0) {
      prev_url.Format("%s&%s=%u&%s=1&%s=%u&%s=%d", base.GetString(), "h",
                      search.GetPrevID(), "b", "sn", search.GetSerial(), "pg",
                      page - 1);
    }
    if (search.GetNextID() != 0) {
      next_url.Format("%s&%s=%u&%s=%u&%s=%d", base.GetString(), "h",
                      search.GetNextID(), "sn", search.GetSerial(), "pg",
                      page + 1);
    }
  } else {
    CQPtrList<CQProjectData> projects;
    DWORD prev_id = 0;
    DWORD next_id = 0;
    int total = 0;
    if (list == kListActive) {
      logic->ListActiveProjects(0, kPageSize, anchor, backward, projects,
                                prev_id, next_id, total);
    } else if (list == kListCompleted) {
      logic->ListCompleteProjects(0, kPageSize, anchor, backward, projects,
                                  prev_id, next_id, total);
    } else {
      logic->ListAllProjects(0, kPageSize, anchor, backward, projects, prev_id,
                             next_id, total);
    }
    // Shifts -1, 0 and 1 to the caption indexes 0, 1 and 2.
    output.Append(captions[list + 1]);
    output.Append(kJaList);
    WriteLineBreak(output);
    for (CQPosition pos = projects.GetHeadPosition(); pos != nullptr;) {
      WriteProjectButton(output, *projects.GetNext(pos), 1);
    }
    if (total == 0) {
      CQString none;
      WriteNoData(none);
      output.Append(none);
    }
    // "v" is carried along so that paging stays in the same list: completed projects before id 40
    // give "&h=40&b=1&v=1".
    if (prev_id != 0) {
      prev_url.Format("%s&%s=%u&%s=1&%s=%d", base.GetString(), "h", prev_id,
                      "b", "v", list);
    }
    if (next_id != 0) {
      next_url.Format("%s&%s=%u&%s=%d", base.GetString(), "h", next_id, "v",
                      list);
    }
  }
  WritePaging(output, prev_url, next_url);

  if (GetArgLong("undef", 0, 0) != 0) {
    WriteRule(output, nullptr);
    WriteSubmit(output, "cx", kJaChoose, 1);
    output.Append("(");
    output.Append(item);
    output.Append(kJaNone);
    output.Append(")");
  }
  WriteRule(output, nullptr);
  for (int other : {kListAll, kListActive, kListCompleted}) {
    // Search results belong to none of the three lists, so all three links follow them; below a
    // list its own link is left out.
    if (serial == 0 && other == list) continue;
    CQString url;
    url.Format("%s&%s=%d", base.GetString(), "v", other);
    system->EscapeText(url, 0);
    CQString link;
    WriteListLink(link, captions[other + 1].GetString(), url.GetString());
    output.Append(link);
  }
  return 1;
}
