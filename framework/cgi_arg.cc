/*
 * Builds and searches the lists that carry CGI arguments, parameters, cookies and multipart header
 * lines. Lookups walk a list from head to tail and stop at the first match, so with duplicate
 * names the earliest item wins. SetText and SetValue go through Add, which hands back an existing
 * item or appends a fresh one, and then fill in the value. Parse splits a header into name, value
 * and an inner attribute list that GetAttribute searches. Pointers handed back by the lookups
 * still belong to their list and die with the item.
 */
#include "framework/cgi_arg.h"

#include <new>

#include "base/exception.h"
#include "base/sjis.h"

namespace {

// Allocates a T or raises error 1.
template <typename T>
T* NewOrThrow() {
  // The nothrow form yields null on failure, so callers see the program's own error and not
  // std::bad_alloc.
  T* item = new (std::nothrow) T();
  if (item == nullptr) ThrowError(kErrNoMemory);
  return item;
}

// Appends `item` to `list`; deletes it and raises error 1 when the node
// cannot be allocated.
template <typename T>
void AppendOrThrow(CQPtrList<T>& list, T* item) {
  if (list.AddTail(item) == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
}

// Removes every CR LF pair, then blanks and TABs at both ends (a header
// continued on a line that starts with a TAB reads as one line).
void CleanHeaderText(CQString& text) {
  // The pairs go first, so blanks they were hiding at either end are trimmed too; a TAB in the
  // middle stays: " a\r\n\tb " becomes "a\tb".
  text.Replace("\r\n", "");
  int start = 0;
  int end = text.GetLength();
  while (start < end &&
         (text.GetAt(start) == ' ' || text.GetAt(start) == '\t')) {
    ++start;
  }
  // For a text of blanks alone, start has already reached end, so this loop does not run and Mid
  // takes zero characters.
  while (end > start &&
         (text.GetAt(end - 1) == ' ' || text.GetAt(end - 1) == '\t')) {
    --end;
  }
  text = text.Mid(start, end - start);
}

}  // namespace

CQFileData::CQFileData() : data_(nullptr), size_(0) {}

CQFileData::~CQFileData() = default;

void CQFileData::Set(const BYTE* data, int size, const char* file_name,
                     const char* content_type) {
  data_ = data;
  size_ = size;
  file_name_.Assign(file_name);
  content_type_.Assign(content_type);
}

CQCGIArg::CQCGIArg() = default;

CQCGIArg::~CQCGIArg() = default;

CQParameter::CQParameter() = default;

CQParameter::CQParameter(const char* name, const char* value)
    : name_(name), value_(value) {}

CQParameter::~CQParameter() = default;

CQCookie::CQCookie() : lifetime_(0), protected_(0) {}

CQParameter* CQParamList::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQParameter* item = GetNext(pos);
    if (CompareNoCaseSjis(item->GetName(), name) == 0) return item;
  }
  return nullptr;
}

void CQHeaderElement::Parse(const char* text) {
  SetName("");
  SetValue("");
  // The previous result is cleared up front, so one element can parse several headers in turn and
  // a text without ':' leaves nothing old behind.
  attributes_.DeleteAll();
  CQString all(text);
  int colon = all.FindChar(':');
  if (colon < 0) return;
  CQString name = all.Left(colon);
  CleanHeaderText(name);
  SetName(name.GetString());
  int semicolon = all.FindChar(';', colon + 1);
  CQString value = semicolon < 0 ? all.Mid(colon + 1)
                                 : all.Mid(colon + 1, semicolon - colon - 1);
  CleanHeaderText(value);
  SetValue(value.GetString());
  // `semicolon` marks the separator before the current segment and moves on before the segment is
  // examined, so skipping a segment without '=' still advances. The last segment sets it to -1,
  // which ends the loop.
  while (semicolon >= 0) {
    int start = semicolon + 1;
    semicolon = all.FindChar(';', start);
    CQString segment =
        semicolon < 0 ? all.Mid(start) : all.Mid(start, semicolon - start);
    int equal = segment.FindChar('=');
    if (equal < 0) continue;
    CQString attr_name = segment.Left(equal);
    CleanHeaderText(attr_name);
    CQString attr_value = segment.Mid(equal + 1);
    attr_value.Replace("\"", "");
    CleanHeaderText(attr_value);
    CQParameter* attribute = NewOrThrow<CQParameter>();
    attribute->SetName(attr_name.GetString());
    attribute->SetValue(attr_value.GetString());
    AppendOrThrow(attributes_, attribute);
  }
}

const char* CQHeaderElement::GetAttribute(const char* name) const {
  // The text returned is held by the attribute, so the next Parse deletes it.
  CQParameter* attribute = attributes_.Find(name);
  return attribute != nullptr ? attribute->GetValue() : nullptr;
}

CQCookie* CQCookieList::Find(const char* name) const {
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQCookie* item = GetNext(pos);
    if (CompareNoCaseSjis(item->GetName(), name) == 0) return item;
  }
  return nullptr;
}

CQCGIArg* CQCGIArgList::Find(const char* name) const {
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* item = GetNext(pos);
    if (CompareNoCaseSjis(item->GetName(), name) == 0) return item;
  }
  return nullptr;
}

void CQCGIArgList::FindAll(const char* name, CQValues& values) const {
  values.RemoveAll();
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* item = GetNext(pos);
    if (CompareNoCaseSjis(item->GetName(), name) == 0) {
      values.Add(*item->GetValue());
    }
  }
}

CQValue* CQCGIArgList::GetValue(const char* name) const {
  CQCGIArg* arg = Find(name);
  return arg != nullptr ? arg->GetValue() : nullptr;
}

CQCGIArg* CQCGIArgList::FindInBody(const char* name) const {
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    CQCGIArg* item = GetNext(pos);
    // An argument of the same name from the query string may stand earlier in the list; the flag
    // makes the search pass over it.
    if (item->IsFromBody() && CompareNoCaseSjis(item->GetName(), name) == 0) {
      return item;
    }
  }
  return nullptr;
}

CQCGIArg* CQCGIArgList::SetText(const char* name, const char* text,
                                int replace) {
  CQCGIArg* arg = Add(name, replace);
  arg->SetValueText(text);
  return arg;
}

CQCGIArg* CQCGIArgList::SetValue(const char* name, const CQValue& value,
                                 int replace) {
  CQCGIArg* arg = Add(name, replace);
  arg->SetValue(value);
  return arg;
}

int CQCGIArgList::RemoveAll(const char* name) {
  int removed = 0;
  for (CQPosition pos = GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on before the item is deleted, so the walk does not continue from a node
    // that is gone.
    CQPosition here = pos;
    CQCGIArg* item = GetNext(pos);
    if (CompareNoCaseSjis(item->GetName(), name) == 0) {
      DeleteAt(here);
      ++removed;
    }
  }
  return removed;
}

CQCGIArg* CQCGIArgList::Add(const char* name, int replace) {
  if (replace) {
    // The item found keeps its place in the list and its spelling of the name, and later
    // duplicates stay; RemoveAll(name) is the call that clears them.
    CQCGIArg* existing = Find(name);
    if (existing != nullptr) return existing;
  }
  CQCGIArg* arg = NewOrThrow<CQCGIArg>();
  arg->SetName(name);
  AppendOrThrow<CQCGIArg>(*this, arg);
  return arg;
}
