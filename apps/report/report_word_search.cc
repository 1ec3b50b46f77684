// The report search through the keyword index: the candidates of the index
// are paged as the scan of the search's date map would page them, so the
// results, their order and the neighbours of the page are the scan's.
//
// The scan (framework/app_search.h, db/btree_subset.h) walks the map in
// display order (date, then RID; reversed with the search's reverse flag)
// with the search as filter on every step. Entries of the map that are no
// candidates never pass the filter, so the walk over the map is the walk
// over the candidates, except where the walk starts: a page anchored at an
// entry starts at the map's first entry not before the anchor (a page
// ending at an anchor: the last entry not after it), and the neighbour
// steps begin there too, taking that entry first when it is a candidate;
// without such an entry the walk has nothing. Every candidate is checked
// with the search's Match (rights and keywords), at most once.
#include <algorithm>
#include <map>
#include <vector>

#include "apps/report/report_logic.h"
#include "apps/report/report_search.h"
#include "apps/report/report_word_index.h"
#include "base/value.h"
#include "db/btree_interfaces.h"

namespace {

// More candidates than this are left to the scan of the map, which looks
// at their keywords only (CQReportSearch::SetCandidates): paging them here
// would load each to learn its date, while the scan stops at a full page.
constexpr size_t kMostPagedCandidates = 2000;

// An entry of a date map.
struct Entry {
  CQDate date;
  DWORD rid = 0;
  CQObject* report = nullptr;
};

// The map's order: date, then RID.
int CompareEntries(const Entry& a, const Entry& b) {
  const int by_date = a.date.Compare(b.date);
  if (by_date != 0) return by_date;
  return a.rid < b.rid ? -1 : (a.rid > b.rid ? 1 : 0);
}

class CandidatePager {
 public:
  CandidatePager(CQReportLogic& logic, CQReportSearch& search)
      : logic_(logic), search_(search), reverse_(search.GetReverse()) {}

  void Run(const std::vector<DWORD>& candidates) {
    CQObject* target = search_.GetTargetMap();
    map_ = target != nullptr ? target->GetIFDBMap() : nullptr;
    if (map_ == nullptr) return;
    LoadBounds();
    LoadEntries(candidates);
    const DWORD anchor_id =
        search_.GetTailID() != 0 ? search_.GetTailID() : search_.GetHeadID();
    CQValue key;
    has_anchor_ = search_.GetKeyOfID(anchor_id, key);
    if (has_anchor_) {
      anchor_.date = *key.GetDate();
      anchor_.rid = anchor_id;
    }
    if (search_.GetTailID() != 0) {
      BuildToEnd();
    } else {
      BuildFromStart();
    }
  }

 private:
  // Whether `a` comes before `b` in display order.
  bool Before(const Entry& a, const Entry& b) const {
    const int order = CompareEntries(a, b);
    return reverse_ ? order > 0 : order < 0;
  }
  bool BeyondEnd(const Entry& e) const {
    return reverse_ ? (has_low_ && e.date.Compare(low_) < 0)
                    : (has_high_ && e.date.Compare(high_) > 0);
  }
  bool BeyondStart(const Entry& e) const {
    return reverse_ ? (has_high_ && e.date.Compare(high_) > 0)
                    : (has_low_ && e.date.Compare(low_) < 0);
  }

  void LoadBounds() {
    CQValue low, high;
    has_low_ = search_.GetMinKey(low);
    has_high_ = search_.GetMaxKey(high);
    if (has_low_) low_ = *low.GetDate();
    if (has_high_) high_ = *high.GetDate();
  }

  // The candidates that stand in the target map, in display order.
  void LoadEntries(const std::vector<DWORD>& candidates) {
    for (DWORD rid : candidates) {
      CQObject* report = logic_.FindReportById(rid, 0);
      const CQDate* date =
          report != nullptr ? logic_.GetDateProperty(report, "Date") : nullptr;
      if (date == nullptr) continue;
      CQValue key;
      key.SetDate(*date);
      if (map_->FindEntry(key, rid) == nullptr) continue;
      entries_.push_back({*date, rid, report});
    }
    std::sort(entries_.begin(), entries_.end(),
              [&](const Entry& a, const Entry& b) { return Before(a, b); });
  }

  // The map's entry where a walk anchored at the anchor stands: the first
  // not before it (`last` unset) or the last not after it, in display
  // order; 0 when there is none.
  int StandingEntry(int last, Entry& out) {
    CQValue key;
    key.SetDate(anchor_.date);
    // Ascending walks seek forwards for the first entry, backwards for the
    // last; descending ones the other way.
    const int backward = last ? !reverse_ : reverse_;
    CQIFMapIterator* it =
        map_->CreateEntryIteratorAt(key, anchor_.rid, backward);
    CQValue found;
    DWORD rid = 0;
    if (!(backward ? it->GetPrevEntry(found, rid)
                   : it->GetNextEntry(found, rid))) {
      return 0;
    }
    out.date = *found.GetDate();
    out.rid = rid;
    return 1;
  }

  // The index of the first entry not before `e` in display order.
  size_t FirstNotBefore(const Entry& e) const {
    return std::partition_point(entries_.begin(), entries_.end(),
                                [&](const Entry& x) { return Before(x, e); }) -
           entries_.begin();
  }

  bool Accepted(const Entry& e) {
    auto known = accepted_.find(e.rid);
    if (known != accepted_.end()) return known->second;
    const bool match = search_.Match(e.report) != 0;
    accepted_[e.rid] = match;
    return match;
  }

  // The accepted entries of the walk from the standing entry `at`: onwards
  // (display order) or backwards; `at` itself first when it is a
  // candidate. `visit` answers false to stop.
  template <typename Visit>
  void Walk(const Entry& at, bool onwards, Visit visit) {
    const size_t first = FirstNotBefore(at);
    const bool at_is_candidate =
        first < entries_.size() && CompareEntries(entries_[first], at) == 0;
    if (onwards) {
      for (size_t i = first; i < entries_.size(); ++i) {
        if (Accepted(entries_[i]) && !visit(entries_[i])) return;
      }
      return;
    }
    size_t i = at_is_candidate ? first + 1 : first;
    while (i-- > 0) {
      if (Accepted(entries_[i]) && !visit(entries_[i])) return;
    }
  }

  // The second accepted entry of a walk, when it passes `keep`.
  template <typename Keep>
  DWORD SecondOfWalk(const Entry& at, bool onwards, Keep keep) {
    int seen = 0;
    DWORD rid = 0;
    Walk(at, onwards, [&](const Entry& e) {
      if (++seen < 2) return true;
      if (keep(e)) rid = e.rid;
      return false;
    });
    return rid;
  }

  void BuildFromStart() {
    const int max_count = search_.GetPageSize();
    std::vector<DWORD> page;
    DWORD next = 0;
    auto collect = [&](const Entry& e) {
      if (BeyondEnd(e)) return false;
      if (max_count > 0 && static_cast<int>(page.size()) >= max_count) {
        next = e.rid;
        return false;
      }
      page.push_back(e.rid);
      return true;
    };
    DWORD prev = 0;
    if (has_anchor_) {
      Entry at;
      if (!StandingEntry(0, at)) return;
      if (max_count > 0) {
        prev = SecondOfWalk(at, false,
                            [&](const Entry& e) { return !BeyondStart(e); });
      }
      Walk(at, true, collect);
    } else {
      for (const Entry& e : entries_) {
        if (BeyondStart(e) || !Accepted(e)) continue;
        if (!collect(e)) break;
      }
    }
    Finish(page, prev, next);
  }

  void BuildToEnd() {
    const int max_count = search_.GetPageSize();
    std::vector<DWORD> page;
    DWORD prev = 0;
    auto collect = [&](const Entry& e) {
      if (BeyondStart(e)) return false;
      if (max_count > 0 && static_cast<int>(page.size()) >= max_count) {
        prev = e.rid;
        return false;
      }
      page.push_back(e.rid);
      return true;
    };
    DWORD next = 0;
    if (has_anchor_) {
      Entry at;
      if (!StandingEntry(1, at)) return;
      if (max_count > 0) {
        next = SecondOfWalk(at, true,
                            [&](const Entry& e) { return !BeyondEnd(e); });
      }
      Walk(at, false, collect);
    } else {
      for (size_t i = entries_.size(); i-- > 0;) {
        const Entry& e = entries_[i];
        if (BeyondEnd(e) || !Accepted(e)) continue;
        if (!collect(e)) break;
      }
    }
    std::reverse(page.begin(), page.end());
    Finish(page, prev, next);
  }

  void Finish(const std::vector<DWORD>& page, DWORD prev, DWORD next) {
    CQDWordArray& ids = search_.GetResultIDs();
    for (DWORD rid : page) ids.Add(rid);
    search_.SetPrevID(prev);
    search_.SetNextID(next);
  }

  CQReportLogic& logic_;
  CQReportSearch& search_;
  const int reverse_;
  CQIFDBMap* map_ = nullptr;
  bool has_low_ = false, has_high_ = false, has_anchor_ = false;
  CQDate low_, high_;
  Entry anchor_;
  std::vector<Entry> entries_;
  std::map<DWORD, bool> accepted_;
};

// Sets the candidates of a search for the length of a scope.
class CandidateScope {
 public:
  CandidateScope(CQReportSearch& search, const std::vector<DWORD>& rids)
      : search_(search) {
    search_.SetCandidates(&rids);
  }
  ~CandidateScope() { search_.SetCandidates(nullptr); }

 private:
  CQReportSearch& search_;
};

}  // namespace

void CQReportLogic::RunSearch(CQAppSearch* search) {
  auto* reports = dynamic_cast<CQReportSearch*>(search);
  std::vector<DWORD> candidates;
  if (reports == nullptr ||
      !CQReportWordIndex(*this).FindCandidates(*search, candidates)) {
    CQToviLogicBase::RunSearch(search);
    return;
  }
  if (candidates.size() > kMostPagedCandidates) {
    CandidateScope scope(*reports, candidates);
    CQToviLogicBase::RunSearch(search);
    return;
  }
  search->GetResultIDs().RemoveAll();
  search->SetPrevID(0);
  search->SetNextID(0);
  CandidatePager(*this, *reports).Run(candidates);
}
