/*
 * Turns the stored paging state into one page request on the target map. Execute asks the derived
 * search for the map, the anchor key and the range ends, then passes itself along with them.
 */
#include "framework/app_search.h"

#include "db/btree_interfaces.h"

CQAppSearch::CQAppSearch()
    : serial_(0),
      operator_(0),
      reverse_(0),
      page_size_(-1),
      page_number_(-1),
      head_id_(0),
      tail_id_(0),
      prev_id_(0),
      next_id_(0) {
  SetMatchAny(0);
  SetNormalize(1);
  SetOption(-1);
}

CQAppSearch::~CQAppSearch() = default;

void CQAppSearch::SetCondition(const char* text, const char* name, int op,
                               int match_any) {
  criteria_.Assign(text);
  item_name_.Assign(name);
  operator_ = op;
  CQSearch::SetCondition(text, name, op, match_any);
}

CQObject* CQAppSearch::Execute() {
  CQObject* target = GetTargetMap();
  CQIFDBMap* map = target != nullptr ? target->GetIFDBMap() : nullptr;
  if (map == nullptr) return nullptr;
  // The tail id wins when both are set, as in the branch below: head 10 and tail 25 give a page
  // ending at 25.
  DWORD anchor_id = tail_id_ != 0 ? tail_id_ : head_id_;
  CQValue anchor, low, high;
  // A null pointer, not an empty value, tells the map that a key is absent.
  const CQValue* anchor_key = GetKeyOfID(anchor_id, anchor) ? &anchor : nullptr;
  const CQValue* low_key = GetMinKey(low) ? &low : nullptr;
  const CQValue* high_key = GetMaxKey(high) ? &high : nullptr;
  if (tail_id_ != 0) {
    return map->CreateEntryPageBefore(page_size_, reverse_, this, anchor_key,
                                      anchor_id, low_key, 0, high_key, 0);
  }
  return map->CreateEntryPage(page_size_, reverse_, this, anchor_key, anchor_id,
                              low_key, 0, high_key, 0);
}
