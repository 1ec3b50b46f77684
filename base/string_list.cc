/*
 * Wraps a pointer list so that callers hand in and get back plain texts while the list keeps
 * CQString objects of its own. With auto-delete switched on in the constructor, the inner list
 * frees the strings it drops. The adding methods that take a text allocate a string, try to link
 * it and delete it again if no node was made. SplitText builds on this, cutting a text with the
 * Shift_JIS search and handing each piece to the list.
 */
#include "base/string_list.h"

#include <cstring>
#include <new>

#include "base/sjis.h"

namespace {

// Lets the getters pass on the null of an empty list or a null position without a check of their
// own.
const char* TextOf(const CQString* item) {
  return item != nullptr ? item->GetString() : nullptr;
}

}  // namespace

CQStringList::CQStringList() { list_.SetAutoDelete(1); }

CQStringList::~CQStringList() {}

int CQStringList::IsEmpty() const { return list_.IsEmpty(); }

int CQStringList::GetCount() const { return list_.GetCount(); }

int CQStringList::GetSize() const { return list_.GetSize(); }

const char* CQStringList::GetHead() const { return TextOf(list_.GetHead()); }

const char* CQStringList::GetTail() const { return TextOf(list_.GetTail()); }

CQPosition CQStringList::GetHeadPosition() const {
  return list_.GetHeadPosition();
}

CQPosition CQStringList::GetTailPosition() const {
  return list_.GetTailPosition();
}

const char* CQStringList::GetAt(CQPosition pos) const {
  return TextOf(list_.GetAt(pos));
}

CQString* CQStringList::GetNext(CQPosition& pos) const {
  return list_.GetNext(pos);
}

CQString* CQStringList::GetPrev(CQPosition& pos) const {
  return list_.GetPrev(pos);
}

CQPosition CQStringList::FindIndex(int index) const {
  return list_.FindIndex(index);
}

CQPosition CQStringList::Find(const char* text, int ignore_case) const {
  if (text == nullptr) return nullptr;
  for (CQPosition pos = list_.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on, so the node being tested is remembered for the answer.
    CQPosition here = pos;
    const CQString* item = list_.GetNext(pos);
    if (item == nullptr) continue;
    int differs = ignore_case ? CompareNoCaseSjis(item->GetString(), text)
                              : item->Compare(text);
    if (differs == 0) return here;
  }
  return nullptr;
}

// Goes from tail to head because each copy lands in front of the last: adding {a, b} to {x} gives
// {b, x}, then {a, b, x}.
void CQStringList::AddHeadList(const CQStringList* other) {
  if (other == nullptr) return;
  // Walk down to the other list's current head only, so adding a list to
  // itself copies it once.
  CQPosition first = other->GetHeadPosition();
  for (CQPosition pos = other->GetTailPosition(); pos != nullptr;) {
    CQPosition here = pos;
    AddHead(TextOf(other->GetPrev(pos)));
    if (here == first) break;
  }
}

CQPosition CQStringList::AddHeadItem(CQString* item) {
  return list_.AddHead(item);
}

CQPosition CQStringList::AddHead(const char* text) {
  CQString* item = new (std::nothrow) CQString(text);
  if (item == nullptr) return nullptr;
  CQPosition pos = list_.AddHead(item);
  // Without a node the list has not taken the string over, so it must be freed here.
  if (pos == nullptr) delete item;
  return pos;
}

void CQStringList::AddTailList(const CQStringList* other) {
  if (other == nullptr) return;
  // Walk up to the other list's current tail only, so appending a list to
  // itself copies it once.
  CQPosition last = other->GetTailPosition();
  for (CQPosition pos = other->GetHeadPosition(); pos != nullptr;) {
    CQPosition here = pos;
    AddTail(TextOf(other->GetNext(pos)));
    // In a self-append the copies follow the old tail, so without this stop the walk would go on
    // into them and never end.
    if (here == last) break;
  }
}

CQPosition CQStringList::AddTailItem(CQString* item) {
  return list_.AddTail(item);
}

CQPosition CQStringList::AddTail(const char* text) {
  CQString* item = new (std::nothrow) CQString(text);
  if (item == nullptr) return nullptr;
  CQPosition pos = list_.AddTail(item);
  if (pos == nullptr) delete item;
  return pos;
}

CQPosition CQStringList::InsertBefore(CQPosition pos, const char* text) {
  if (pos == nullptr) return nullptr;
  CQString* item = new (std::nothrow) CQString(text);
  if (item == nullptr) return nullptr;
  CQPosition added = list_.InsertBefore(pos, item);
  if (added == nullptr) delete item;
  return added;
}

CQPosition CQStringList::InsertAfter(CQPosition pos, const char* text) {
  if (pos == nullptr) return nullptr;
  CQString* item = new (std::nothrow) CQString(text);
  if (item == nullptr) return nullptr;
  CQPosition added = list_.InsertAfter(pos, item);
  if (added == nullptr) delete item;
  return added;
}

void CQStringList::DeleteHead() { list_.DeleteHead(); }

void CQStringList::DeleteTail() { list_.DeleteTail(); }

void CQStringList::DeleteAt(CQPosition pos) { list_.DeleteAt(pos); }

void CQStringList::DeleteAll() { list_.DeleteAll(); }

// `text` and `separator` must not point into a string held by `out`, because `out` is emptied
// before they are read. Splitting "a,,b," at "," gives "a", "", "b" and "".
void SplitText(const char* text, const char* separator, CQStringList& out) {
  out.DeleteAll();
  if (text == nullptr || *text == '\0') return;
  if (separator == nullptr || *separator == '\0') {
    out.AddTail(text);
    return;
  }
  int separator_length = static_cast<int>(strlen(separator));
  const char* rest = text;
  // The search steps over whole characters, so a separator "\\" (0x5C) does not match the trail
  // byte of 0x83 0x5C: the bytes 83 5C 5C 41 give the pieces 83 5C and 41.
  for (const char* found = FindTextSjis(rest, separator); found != nullptr;
       found = FindTextSjis(rest, separator)) {
    CQString* piece =
        new (std::nothrow) CQString(rest, static_cast<int>(found - rest));
    if (piece != nullptr && out.AddTailItem(piece) == nullptr) delete piece;
    rest = found + separator_length;
  }
  // After a trailing separator `rest` is empty; the search finds nothing in an empty text, and the
  // last, empty piece is added here.
  out.AddTail(rest);
}
