/*
 * Maps each pair of neighbouring characters in the reports' texts to the RIDs of the reports
 * holding it, and answers a keyword search with the reports that hold all pairs of its keywords.
 * Around a change of texts, Take keeps the old pairs in `taken_` and Update writes only the
 * difference. A repair calls BeginFill, then Fill for each report, then EndFill, whose mark lets
 * FindCandidates use the index. Texts and keywords must be normalised and cut into characters
 * alike, or matching reports are missed.
 */
#include "apps/report/report_word_index.h"

#include <algorithm>
#include <iterator>

#include "apps/report/report_linked.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "base/width_fold.h"
#include "db/btree_interfaces.h"
#include "db/search.h"
#include "db/stored_list.h"

namespace {

// The pair key 0 with value 0: the index is complete.
constexpr DWORD kCompleteMark = 0;
// A running candidate set this small is narrowed by looking each
// candidate up under the remaining pairs instead of reading their values.
constexpr size_t kProbeLimit = 256;

// The character at `p` as a number and the bytes it takes, stepping as
// FindTextSjis does: a lead byte with a trail byte is one character.
DWORD CharAt(const char* p, int& width) {
  // The casts keep bytes from 0x80 up from turning negative. Reading the second byte is valid at
  // the last character too: it is then the closing 0, which is no trail byte. The bytes 0x83 0x41
  // give 0x8341 with width 2, an "a" gives 0x61 with width 1.
  const BYTE first = static_cast<BYTE>(p[0]);
  const BYTE second = static_cast<BYTE>(p[1]);
  if (IsSjisLeadByte(first) && IsSjisTrailByte(second)) {
    width = 2;
    return (static_cast<DWORD>(first) << 8) | second;
  }
  width = 1;
  return first;
}

// The characters of a text.
std::vector<DWORD> CharsOf(const char* text) {
  std::vector<DWORD> chars;
  int width = 0;
  for (const char* p = text; *p != '\0'; p += width) {
    chars.push_back(CharAt(p, width));
  }
  return chars;
}

// Appends the pair of each two neighbouring characters.
void AppendPairs(const std::vector<DWORD>& chars, std::vector<DWORD>& out) {
  // A text of no or one character has no pair; "ab" gives 0x00610062. CharsOf stops at the closing
  // 0, so neither half is ever 0 and no pair can equal kCompleteMark.
  for (size_t i = 1; i < chars.size(); ++i) {
    out.push_back((chars[i - 1] << 16) | chars[i]);
  }
}

// The binary searches in Update and the intersection of candidates need this ascending order.
void SortUnique(std::vector<DWORD>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The pairs of a keyword in the normalised form. A lead byte left alone
// at its end is dropped: in a text it may start a double-byte character.
std::vector<DWORD> KeywordPairs(const char* keyword) {
  std::vector<DWORD> chars = CharsOf(keyword);
  // A value below 0x100 is a single byte. For "a" followed by a lone 0x83 only "a" remains, which
  // makes no pair.
  if (!chars.empty() && chars.back() < 0x100 &&
      IsSjisLeadByte(static_cast<BYTE>(chars.back()))) {
    chars.pop_back();
  }
  std::vector<DWORD> pairs;
  AppendPairs(chars, pairs);
  SortUnique(pairs);
  return pairs;
}

// Both inputs must be ascending, and so is the result, which can be intersected again.
std::vector<DWORD> Intersect(const std::vector<DWORD>& a,
                             const std::vector<DWORD>& b) {
  std::vector<DWORD> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                        std::back_inserter(out));
  return out;
}

}  // namespace

// A field that the search matches must be listed here: its pairs would otherwise be missing, and a
// report matching only there would never become a candidate.
int ForEachSearchedText(CQReportLogic& logic, CQObject* report,
                        const std::function<bool(const char*)>& visit) {
  auto texts = [&](CQObject* record, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // A missing property is skipped. The first true answer ends the walk through all levels.
      const char* text = logic.GetStringProperty(record, name);
      if (text != nullptr && visit(text)) return true;
    }
    return false;
  };
  if (texts(report, {"Content"})) return 1;
  int found = AnyLinked(logic, report, "Works", [&](CQObject* row) {
    if (texts(row, {"Subject", "Content", "Project"})) return true;
    return AnyLinked(logic, row, "Members", [&](CQObject* member) {
             return texts(member, {"Form", "Type", "Benefit"});
           }) != 0;
  });
  if (found) return 1;
  if (AnyLinked(logic, report, "Recipients", [&](CQObject* recipient) {
        return texts(recipient, {"Comment"});
      })) {
    return 1;
  }
  return AnyLinked(logic, report, "Files",
                   [&](CQObject* file) { return texts(file, {"Name"}); });
}

// ---- Keeping the index ----

void CQReportWordIndex::PairsOf(CQObject* report, std::vector<DWORD>& out) {
  out.clear();
  CQString folded;
  ForEachSearchedText(logic_, report, [&](const char* text) {
    NormalizeSearchText(text, folded);
    AppendPairs(CharsOf(folded.GetString()), out);
    // Never true, so that the walk reaches every text instead of stopping at the first.
    return false;
  });
  SortUnique(out);
}

CQIFIndex* CQReportWordIndex::Index(int writable, int create) {
  CQObject* index = logic_.GetWordIndex(writable, create);
  return index != nullptr ? logic_.ToIndex(index) : nullptr;
}

// Must run before the texts change. Without it `taken_` is empty, and Update enters all pairs but
// removes none.
void CQReportWordIndex::Take(CQObject* report) { PairsOf(report, taken_); }

void CQReportWordIndex::Update(CQObject* report) {
  CQIFIndex* index = Index(1, 0);
  if (index == nullptr) {
    CQObject* reports = logic_.GetReports(1);
    // A count of 1 means that the report just written is the only one, so an index made now lacks
    // nothing and may be marked at once. With more reports it would miss the others, so none is
    // made.
    if (reports == nullptr || logic_.ToMap(reports)->GetCount() != 1) return;
    index = Index(1, 1);
    if (index == nullptr) ThrowError(kErrRecordUnavailable);
    index->Add(DWordValue(kCompleteMark), DWordValue(kCompleteMark));
  }
  const CQValue rid = DWordValue(logic_.GetObjectID(report));
  std::vector<DWORD> pairs;
  PairsOf(report, pairs);
  for (DWORD pair : pairs) {
    // With A and B taken and B and C stored now, C is added, A is removed and B is not touched. A
    // taken pair is assumed to be in the index already.
    if (!std::binary_search(taken_.begin(), taken_.end(), pair)) {
      index->Add(DWordValue(pair), rid);
    }
  }
  for (DWORD pair : taken_) {
    if (!std::binary_search(pairs.begin(), pairs.end(), pair)) {
      index->Remove(DWordValue(pair), rid);
    }
  }
  // Otherwise the next Update without a Take would compare its report with the pairs of this one.
  taken_.clear();
}

void CQReportWordIndex::Remove(CQObject* report) {
  CQIFIndex* index = Index(1, 0);
  if (index == nullptr) return;
  const CQValue rid = DWordValue(logic_.GetObjectID(report));
  std::vector<DWORD> pairs;
  // Worked out from the texts as stored, not from `taken_`, so the report must still have its
  // rows, members and files.
  PairsOf(report, pairs);
  for (DWORD pair : pairs) index->Remove(DWordValue(pair), rid);
}

// ---- Repair ----

void CQReportWordIndex::Discard() {
  CQIFIndex* index = Index(1, 0);
  // The mark goes with the entries, so IsComplete answers 0 until a fill has ended.
  if (index != nullptr) index->DeleteAll();
}

int CQReportWordIndex::BeginFill() {
  CQIFIndex* index = Index(1, 1);
  if (index == nullptr) ThrowError(kErrRecordUnavailable);
  return !index->Contains(DWordValue(kCompleteMark), DWordValue(kCompleteMark));
}

int CQReportWordIndex::Fill(CQObject* report) {
  CQIFIndex* index = Index(1, 1);
  if (index == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue rid = DWordValue(logic_.GetObjectID(report));
  std::vector<DWORD> pairs;
  PairsOf(report, pairs);
  int added = 0;
  for (DWORD pair : pairs) {
    // Pairs already present do not count as added, so a fill that was cut short can be run again
    // over the same reports.
    if (index->Add(DWordValue(pair), rid)) added = 1;
  }
  return added;
}

// Only to be called once every report has been through Fill: after the mark, a report without its
// pairs is silently missing from search results.
void CQReportWordIndex::EndFill() {
  CQIFIndex* index = Index(1, 1);
  if (index == nullptr) ThrowError(kErrRecordUnavailable);
  index->Add(DWordValue(kCompleteMark), DWordValue(kCompleteMark));
}

// ---- Searching ----

int CQReportWordIndex::IsComplete() {
  CQIFIndex* index = Index(0, 0);
  return index != nullptr &&
         index->Contains(DWordValue(kCompleteMark), DWordValue(kCompleteMark));
}

int CQReportWordIndex::FindCandidates(CQSearch& search,
                                      std::vector<DWORD>& out) {
  out.clear();
  CQPtrList<CQSearchCondition>& conditions = search.GetConditions();
  // The keys come from normalised texts, so a search that compares texts as they are cannot use
  // them. With 0 the empty `out` says nothing about the reports; with 1 it means that none can
  // match.
  if (!search.GetNormalize() || conditions.IsEmpty() || !IsComplete()) {
    return 0;
  }
  const int any = search.GetMatchAny();
  std::vector<std::vector<DWORD>> keywords;
  for (CQPosition pos = conditions.GetHeadPosition(); pos != nullptr;) {
    const char* keyword = conditions.GetNext(pos)->GetValue()->GetString();
    std::vector<DWORD> pairs = KeywordPairs(keyword != nullptr ? keyword : "");
    // A keyword without a pair narrows nothing: an OR search must then
    // look at every report, an AND search at what the others allow.
    if (pairs.empty()) {
      if (any) return 0;
      continue;
    }
    keywords.push_back(std::move(pairs));
  }
  if (keywords.empty()) return 0;
  CQIFIndex* index = Index(0, 0);
  // In an AND search a report must hold the pairs of all keywords, so they are looked up as one
  // set: "abc" and "cd" become ab, bc and cd.
  if (!any) {
    std::vector<DWORD> pairs;
    for (const std::vector<DWORD>& keyword : keywords) {
      pairs.insert(pairs.end(), keyword.begin(), keyword.end());
    }
    SortUnique(pairs);
    KeywordCandidates(index, pairs, out);
    return 1;
  }
  // In an OR search each keyword has its own candidates. A report found by several of them is in
  // `out` more than once until SortUnique.
  for (const std::vector<DWORD>& keyword : keywords) {
    std::vector<DWORD> found;
    KeywordCandidates(index, keyword, found);
    out.insert(out.end(), found.begin(), found.end());
  }
  SortUnique(out);
  return 1;
}

void CQReportWordIndex::ReadPostings(CQIFIndex* index, DWORD pair,
                                     std::vector<DWORD>& out) {
  out.clear();
  CQObject* view = index->Find(DWordValue(pair));
  if (view == nullptr) return;
  CQIFValueIterator* it = logic_.GetValuesIterator(logic_.ToValues(view));
  for (CQValue* value = it->GetNext(); value != nullptr;
       value = it->GetNext()) {
    out.push_back(value->GetDWord());
  }
}

// Needs at least one pair, which FindCandidates ensures. The result only narrows: a report with
// "ab" and "bc" in different places is a candidate for "abc" too, so the caller must still check
// the texts.
void CQReportWordIndex::KeywordCandidates(CQIFIndex* index,
                                          const std::vector<DWORD>& pairs,
                                          std::vector<DWORD>& out) {
  out.clear();
  // A pair that no report holds ends the search before any long read.
  for (DWORD pair : pairs) {
    const CQValue low = DWordValue(pair);
    // The sum cannot wrap to 0, because no character is 0xFFFF.
    const CQValue high = DWordValue(pair + 1);
    CQObject* first = index->CreatePage(1, 0, nullptr, nullptr, &low, &high);
    if (first == nullptr || logic_.ToValues(first)->IsEmpty()) return;
  }
  ReadPostings(index, pairs.front(), out);
  std::vector<DWORD> postings;
  for (size_t i = 1; i < pairs.size() && !out.empty(); ++i) {
    const CQValue pair = DWordValue(pairs[i]);
    // Checked anew for each pair, so the work changes to single lookups as soon as the set is
    // small enough. With 40 candidates a pair costs 40 lookups, however many reports hold it.
    // Erasing keeps the ascending order that FindCandidates promises.
    if (out.size() <= kProbeLimit) {
      std::erase_if(out, [&](DWORD rid) {
        return !index->Contains(pair, DWordValue(rid));
      });
      continue;
    }
    ReadPostings(index, pairs[i], postings);
    out = Intersect(out, postings);
  }
}
