// CQAppSearch: a keyword search over one stored map of an application,
// read one page at a time.
//
// To the conditions of CQSearch it adds what a list page needs to show a
// page of results and move to the next or previous one: the criteria as
// the user typed them (so they can be stored and shown again), the page
// size and order, the anchors of the page, the ids found and the ids just
// outside the page. Derived searches say which map is searched
// (GetTargetMap), which key an id has (GetKeyOfID), the key range
// (GetMinKey, GetMaxKey) and which extra criteria they keep
// (LoadArguments, SaveArguments).
//
// Paging: a page starts at the head id (0: the start of the range) or,
// when the tail id is set, ends at the tail id. The next page starts at
// the next id of the page shown; the previous page ends at its previous
// id.
#ifndef TOVI_FRAMEWORK_APP_SEARCH_H_
#define TOVI_FRAMEWORK_APP_SEARCH_H_

#include "base/dword_array.h"
#include "base/object.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"
#include "db/search.h"

class CQAppSearch : public CQSearch {
 public:
  // Match-all, normalise on, option -1; serial 0, empty criteria,
  // operator 0, not reversed, page size and page number -1, no anchors,
  // no ids.
  CQAppSearch();
  ~CQAppSearch() override;

  // Keeps the text, the item name and the operator as typed, then the
  // CQSearch setter (conditions cleared, match-any set, one property
  // condition per keyword).
  void SetCondition(const char* text, const char* name, int op,
                    int match_any) override;

  // Read and write the derived search's own extra criteria in a stored
  // search record; nothing here.
  virtual void LoadArguments(CQObject* record) {}
  virtual void SaveArguments(CQObject* record) {}
  // Runs the search: the page as a read-only list view of the target map
  // (also CQIFDBSubSet: the ids just before and after the page), kept and
  // freed by the map; null without a target map or when the target is no
  // stored map.
  virtual CQObject* Execute();
  // The key under which the target map holds `id` (the anchor key of a
  // page) into `out`: 1, or 0 when there is none (here always).
  virtual int GetKeyOfID(DWORD id, CQValue& out) { return 0; }
  // The lowest / highest key of the range searched into `out`: 1, or 0
  // for an open end (here always).
  virtual int GetMinKey(CQValue& out) { return 0; }
  virtual int GetMaxKey(CQValue& out) { return 0; }
  // The stored map that is searched; none here.
  virtual CQObject* GetTargetMap() { return nullptr; }

  DWORD GetSerial() const { return serial_; }
  void SetSerial(DWORD serial) { serial_ = serial; }
  const char* GetCriteriaText() const { return criteria_.GetString(); }
  const char* GetItemName() const { return item_name_.GetString(); }
  int GetOperator() const { return operator_; }
  int GetReverse() const { return reverse_; }
  void SetReverse(int flag) { reverse_ = flag; }
  int GetPageSize() const { return page_size_; }
  void SetPageSize(int size) { page_size_ = size; }
  int GetPageNumber() const { return page_number_; }
  void SetPageNumber(int number) { page_number_ = number; }
  DWORD GetHeadID() const { return head_id_; }
  void SetHeadID(DWORD id) { head_id_ = id; }
  DWORD GetTailID() const { return tail_id_; }
  void SetTailID(DWORD id) { tail_id_ = id; }
  CQDWordArray& GetResultIDs() { return result_ids_; }
  DWORD GetPrevID() const { return prev_id_; }
  void SetPrevID(DWORD id) { prev_id_ = id; }
  DWORD GetNextID() const { return next_id_; }
  void SetNextID(DWORD id) { next_id_ = id; }

 private:
  DWORD serial_;
  CQString criteria_;
  CQString item_name_;
  int operator_;
  int reverse_;
  int page_size_;
  int page_number_;
  DWORD head_id_;
  DWORD tail_id_;
  CQDWordArray result_ids_;
  DWORD prev_id_;
  DWORD next_id_;
};

#endif  // TOVI_FRAMEWORK_APP_SEARCH_H_
