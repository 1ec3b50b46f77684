// CQStringList: an owning list of CQString, and SplitText.
//
// The list always owns its strings: operations taking a text make a new
// CQString from it; operations taking a CQString pointer take it over. The
// strings still held are deleted with the list. Positions are those of the
// inner CQPtrList<CQString> (see base/ptr_list.h).
#ifndef TOVI_BASE_STRING_LIST_H_
#define TOVI_BASE_STRING_LIST_H_

#include "base/ptr_list.h"
#include "base/qstring.h"

class CQStringList {
 public:
  CQStringList();
  CQStringList(const CQStringList&) = delete;
  CQStringList& operator=(const CQStringList&) = delete;
  // Deletes every string.
  virtual ~CQStringList();

  virtual int IsEmpty() const;
  virtual int GetCount() const;
  virtual int GetSize() const;

  // Text of the first or last string; null for an empty list.
  virtual const char* GetHead() const;
  virtual const char* GetTail() const;

  virtual CQPosition GetHeadPosition() const;
  virtual CQPosition GetTailPosition() const;

  // Text of the string at `pos`; null for a null position.
  virtual const char* GetAt(CQPosition pos) const;

  // The string (not its text) at `pos`; `pos` moves to the next or previous
  // node. A null position gives null.
  virtual CQString* GetNext(CQPosition& pos) const;
  virtual CQString* GetPrev(CQPosition& pos) const;

  // The node at the 0-based `index`, null when out of range.
  virtual CQPosition FindIndex(int index) const;

  // Position of the first string equal to `text` (CompareNoCaseSjis when
  // `ignore_case` is set, else CQString::Compare); null when `text` is null
  // or nothing matches.
  virtual CQPosition Find(const char* text, int ignore_case) const;

  // Copies every text of `other` to the front, keeping its order; a null
  // list adds nothing.
  virtual void AddHeadList(const CQStringList* other);
  // Takes `item` over at the front; returns its position (null when the
  // node cannot be allocated; the item then stays with the caller).
  virtual CQPosition AddHeadItem(CQString* item);
  // A new string made from `text` (null: empty) at the front; returns its
  // position, or null (the new string is deleted again) on failure.
  virtual CQPosition AddHead(const char* text);

  virtual void AddTailList(const CQStringList* other);
  virtual CQPosition AddTailItem(CQString* item);
  virtual CQPosition AddTail(const char* text);

  // A new string made from `text` around `pos`; a null position adds
  // nothing and returns null.
  virtual CQPosition InsertBefore(CQPosition pos, const char* text);
  virtual CQPosition InsertAfter(CQPosition pos, const char* text);

  // Unlink and delete strings.
  virtual void DeleteHead();
  virtual void DeleteTail();
  virtual void DeleteAt(CQPosition pos);
  virtual void DeleteAll();

 private:
  CQPtrList<CQString> list_;
};

// Cuts `text` at every occurrence of `separator` found on a character
// boundary into `out` (emptied first). Empty pieces are kept, also the one
// after a trailing separator; a null or empty text gives no piece. The
// separator must not be empty (an empty or null one yields the whole text
// as one piece).
void SplitText(const char* text, const char* separator, CQStringList& out);

#endif  // TOVI_BASE_STRING_LIST_H_
