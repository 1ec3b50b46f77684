/*
 * Decides whether an object satisfies a list of value tests. The Create methods build conditions,
 * Append hands them to the owned list, and Match walks that list, with MatchCondition fetching
 * candidate values and Evaluate judging them. MatchStoredBody walks the same list over a record's
 * stored bytes and answers -1 where it cannot decide. The normalise flag is read both when a text
 * condition is made and when a candidate is tested, so SetNormalize belongs before the conditions
 * are added.
 */
#include "db/search.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "base/exception.h"
#include "base/sjis.h"
#include "base/width_fold.h"
#include "db/btree_interfaces.h"
#include "db/stored_record.h"

namespace {

// The text of a value: its string for a string value, else empty.
const char* TextOf(const CQValue* value) {
  // The result is never null, so callers can pass it straight to strcmp or Assign. It may point
  // into the value and must not outlive it.
  if (value == nullptr || value->GetType() != CQValue::kString) return "";
  const char* text = value->GetString();
  return text != nullptr ? text : "";
}

// Needed beside TextOf, which gives "" for a number as well as for an empty string and so cannot
// tell the two apart.
int IsStringValue(const CQValue* value) {
  return value != nullptr && value->GetType() == CQValue::kString;
}

// Folding applies only between two strings; every other pairing goes to the typed Compare, so a
// number is never compared as text.
int Equal(const CQValue& expected, const CQValue* candidate, int normalize) {
  if (candidate == nullptr) return expected.IsNull();
  if (normalize && IsStringValue(&expected) && IsStringValue(candidate)) {
    CQString folded;
    NormalizeSearchText(TextOf(&expected), folded);
    return strcmp(folded.GetString(), TextOf(candidate)) == 0;
  }
  return expected.Compare(*candidate) == 0;
}

// The condition's text is searched for as it stands, because the text conditions already folded it
// when they were created. A missing candidate counts as empty text: looking for "x" fails, so
// "does not contain x" holds for it.
int Contains(const CQValue& expected, const CQValue* candidate, int normalize) {
  const char* needle = TextOf(&expected);
  CQString haystack;
  if (normalize && IsStringValue(candidate)) {
    NormalizeSearchText(TextOf(candidate), haystack);
  } else {
    haystack.Assign(TextOf(candidate));
  }
  // An empty needle is settled here and never reaches Find: it holds for "" and fails for "abc".
  if (*needle == '\0') return haystack.IsEmpty();
  return haystack.Find(needle) >= 0;
}

}  // namespace

int CQSearchCondition::Evaluate(const CQValue* candidate, int normalize) {
  switch (operator_) {
    case kSearchEqual:
      return Equal(value_, candidate, normalize);
    case kSearchNotEqual:
      return !Equal(value_, candidate, normalize);
    case kSearchContains:
      return Contains(value_, candidate, normalize);
    case kSearchNotContains:
      return !Contains(value_, candidate, normalize);
    case kSearchGreater:
    case kSearchGreaterEqual:
    case kSearchLess:
    case kSearchLessEqual: {
      // The type check comes first so that ordering is decided only between values of one type.
      // The negated operators above have no such guard, so "not equal" can hold for a missing
      // value while "greater" cannot.
      if (candidate == nullptr || candidate->GetType() != value_.GetType()) {
        return 0;
      }
      // The candidate is the left side: with 7 in the record and 5 in the condition the order is
      // positive, so "greater" holds and "less" does not.
      int order = candidate->Compare(value_);
      if (operator_ == kSearchGreater) return order > 0;
      if (operator_ == kSearchGreaterEqual) return order >= 0;
      if (operator_ == kSearchLess) return order < 0;
      return order <= 0;
    }
    // Also reached by a condition whose operator was never set, since the constructor leaves it at
    // 0.
    default:
      return 1;
  }
}

// Null keeps whatever the field held before; it does not clear an earlier value.
void CQSearchDateTimeCondition::SetFrom(const CQDateTime* from) {
  if (from != nullptr) from_.Assign(*from);
}

void CQSearchDateTimeCondition::SetTo(const CQDateTime* to) {
  if (to != nullptr) to_.Assign(*to);
}

// ---------------------------------------------------------------------------
// CQSearch

CQSearch::CQSearch() : match_any_(0), normalize_(1), option_(-1) {}

CQSearch::~CQSearch() {}

// Takes ownership in every case: the list holds the condition on success, and on failure it is
// deleted here before the error is raised, so callers have nothing to release.
CQSearchCondition* CQSearch::Append(CQSearchCondition* condition) {
  if (conditions_.AddTail(condition) == nullptr) {
    delete condition;
    ThrowError(kErrNoMemory);
  }
  return condition;
}

// Pointers returned by earlier Add calls are invalid after this. The value and name must not
// belong to a condition of this search, because the old conditions are deleted before the new one
// copies them.
void CQSearch::SetValueCondition(const CQValue& value, const char* name, int op,
                                 int match_any) {
  conditions_.DeleteAll();
  match_any_ = match_any;
  Append(CreatePropertyCondition(value, name, op));
}

// The keyword list is refilled by SplitKeywords and then drives the loop. A text of spaces alone
// yields no keyword and therefore no condition, so the search then matches whatever Accept lets
// through; an empty text yields one condition with empty text.
void CQSearch::SetKeywordConditions(
    const char* text, int match_any,
    const std::function<CQSearchCondition*(const char*)>& make) {
  conditions_.DeleteAll();
  match_any_ = match_any;
  if (text == nullptr) return;
  SplitKeywords(text, keywords_);
  for (CQPosition pos = keywords_.GetHeadPosition(); pos != nullptr;) {
    Append(make(keywords_.GetNext(pos)->GetString()));
  }
}

void CQSearch::SetItemCondition(const char* text, DWORD key, int op,
                                int match_any) {
  // The lambda captures by reference, which is sound because it is called only before
  // SetKeywordConditions returns.
  SetKeywordConditions(text, match_any, [&](const char* keyword) {
    return CreateItemTextCondition(keyword, key, op);
  });
}

void CQSearch::SetCondition(const char* text, const char* name, int op,
                            int match_any) {
  SetKeywordConditions(text, match_any, [&](const char* keyword) {
    return CreatePropertyTextCondition(keyword, name, op);
  });
}

CQSearchCondition* CQSearch::AddDateTimeItemCondition(const CQDateTime& from,
                                                      const CQDateTime* to,
                                                      DWORD key, int op) {
  return Append(CreateDateTimeItemCondition(from, to, key, op));
}

CQSearchCondition* CQSearch::AddDateTimePropertyCondition(
    const CQDateTime& from, const CQDateTime* to, const char* name, int op) {
  return Append(CreateDateTimePropertyCondition(from, to, name, op));
}

CQSearchCondition* CQSearch::AddItemDataIDCondition(DWORD id, DWORD key,
                                                    int op) {
  return Append(CreateItemDataIDCondition(id, key, op));
}

CQSearchCondition* CQSearch::AddPropertyDataIDCondition(DWORD id,
                                                        const char* name,
                                                        int op) {
  return Append(CreatePropertyDataIDCondition(id, name, op));
}

CQSearchCondition* CQSearch::AddItemTextCondition(const CQString& text,
                                                  DWORD key, int op) {
  return Append(CreateItemTextCondition(text.GetString(), key, op));
}

CQSearchCondition* CQSearch::AddPropertyTextCondition(const CQString& text,
                                                      const char* name,
                                                      int op) {
  return Append(CreatePropertyTextCondition(text.GetString(), name, op));
}

CQSearchCondition* CQSearch::AddItemCondition(const CQValue& value, DWORD key,
                                              int op) {
  return Append(CreateItemCondition(value, key, op));
}

CQSearchCondition* CQSearch::AddPropertyCondition(const CQValue& value,
                                                  const char* name, int op) {
  return Append(CreatePropertyCondition(value, name, op));
}

// Match and MatchCondition test values through this virtual method, so an override affects both;
// the stored-body path calls Evaluate directly and is limited to plain CQSearch objects.
int CQSearch::EvaluateCondition(const CQValue* candidate,
                                CQSearchCondition* condition) {
  return condition->Evaluate(candidate, normalize_);
}

// The property name pointer selects the branch: non-null, even when empty, means a property
// condition, and null means an item condition.
int CQSearch::MatchCondition(CQObject* object, CQSearchCondition* condition) {
  const CQString* name = condition->GetPropertyName();
  if (name != nullptr) {
    CQIFObject* record = object->GetIFObject();
    if (record == nullptr) return 0;
    if (!name->IsEmpty()) {
      // The lookup result is passed on even when null, so an absent value can still satisfy "not
      // equal" or "does not contain".
      return EvaluateCondition(record->GetValue(name->GetString()), condition);
    }
    CQPosition pos = record->GetFirstValuePosition();
    while (pos != nullptr) {
      if (EvaluateCondition(record->GetNextValue(pos), condition)) return 1;
    }
    return 0;
  }
  CQIFTable* table = object->GetIFTable();
  if (table == nullptr) return 0;
  DWORD key = condition->GetItemKey();
  if (key != 0) {
    CQValue probe;
    probe.SetDWord(key);
    CQValue* candidate = table->Find(probe);
    // Unlike a named value, a missing key fails at once under each operator, "not equal" included.
    return candidate != nullptr && EvaluateCondition(candidate, condition);
  }
  // Key 0 means any entry: the scan stops at the first value that satisfies the condition.
  CQIFKeyValueIterator* cursor = table->CreateValueIterator();
  cursor->MoveFirst();
  for (CQValue* value = cursor->GetNext(); value != nullptr;
       value = cursor->GetNext()) {
    if (EvaluateCondition(value, condition)) return 1;
  }
  return 0;
}

// Stops at the first condition that settles the result: one that holds under match-any, one that
// fails otherwise.
int CQSearch::Match(CQObject* object) {
  if (!Accept(object)) return 0;
  if (conditions_.IsEmpty()) return 1;
  for (CQPosition pos = conditions_.GetHeadPosition(); pos != nullptr;) {
    int holds = MatchCondition(object, conditions_.GetNext(pos));
    if (match_any_ && holds) return 1;
    if (!match_any_ && !holds) return 0;
  }
  // Getting here means nothing settled it: under match-all no condition failed, giving 1; under
  // match-any none held, giving 0.
  return !match_any_;
}

int CQSearch::MatchStoredBody(const BYTE* body, DWORD size) {
  // A derived search may accept or match on more than the named values.
  if (typeid(*this) != typeid(CQSearch)) return -1;
  if (conditions_.IsEmpty()) return 1;
  for (CQPosition pos = conditions_.GetHeadPosition(); pos != nullptr;) {
    int holds = MatchStoredCondition(body, size, conditions_.GetNext(pos));
    // An undecidable condition matters only if it is reached. Under match-any, an earlier
    // condition that holds has already returned 1; under match-all, an earlier failure has
    // returned 0.
    if (holds < 0) return -1;
    if (match_any_ && holds) return 1;
    if (!match_any_ && !holds) return 0;
  }
  return !match_any_;
}

int CQSearch::MatchStoredCondition(const BYTE* body, DWORD size,
                                   CQSearchCondition* condition) {
  // The property conditions of this file, none of which evaluates in its
  // own way.
  const std::type_info& kind = typeid(*condition);
  if (kind != typeid(CQSearchPropertyCondition) &&
      kind != typeid(CQSearchPropertyDataIDCondition) &&
      kind != typeid(CQSearchDateTimePropertyCondition)) {
    return -1;
  }
  // The type test above guarantees a property condition, so the name pointer is not null here.
  const char* name = condition->GetPropertyName()->GetString();
  int holds = 0;
  int found = 0;
  int read = CQDBStdObject::VisitStoredValues(
      body, size, [&](const char* stored_name, const CQValue& value) {
        // The callback returns 1 to go on to the next stored value and 0 once the answer is known.
        // With a name, the first value whose name matches, ignoring case, decides; with an empty
        // name, the first value that satisfies the condition does.
        if (*name != '\0') {
          if (CompareNoCaseSjis(stored_name, name) != 0) return 1;
          found = 1;
          holds = condition->Evaluate(&value, normalize_);
          return 0;
        }
        holds = condition->Evaluate(&value, normalize_);
        return holds ? 0 : 1;
      });
  if (!read) return -1;
  // A named value absent from the body is judged as null, as MatchCondition does. With an empty
  // name and no satisfying value, the result stays 0.
  if (*name != '\0' && !found) holds = condition->Evaluate(nullptr, normalize_);
  return holds;
}

// Collects bytes into a keyword and flushes it at each space, skipping empty ones: "a", an ASCII
// space, a full-width space and "b" give just "a" and "b".
void CQSearch::SplitKeywords(const char* text, CQStringList& out) {
  out.DeleteAll();
  if (text == nullptr) return;
  if (*text == '\0') {
    out.AddTail("");
    return;
  }
  CQString keyword;
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  while (*p != '\0') {
    // Stepping by whole characters keeps a trail byte from being read as the start of a space:
    // 0x83 0x81 0x40 is one two-byte character followed by "@", although it contains 0x81 0x40. A
    // lead byte directly before the terminator counts as one byte, so the scan cannot run past the
    // end.
    int width = IsSjisLeadByte(*p) && p[1] != '\0' ? 2 : 1;
    int is_space = *p == 0x20 || (width == 2 && p[0] == 0x81 && p[1] == 0x40);
    if (is_space) {
      if (!keyword.IsEmpty()) out.AddTail(keyword.GetString());
      keyword.Assign("");
    } else {
      keyword.AppendN(reinterpret_cast<const char*>(p), width);
    }
    p += width;
  }
  // The last keyword has no space after it to flush it.
  if (!keyword.IsEmpty()) out.AddTail(keyword.GetString());
}

namespace {

// The string value of a keyword, normalised when `normalize` is set.
void SetKeywordValue(const char* text, int normalize, CQValue& value) {
  if (!normalize) {
    value.SetString(text);
    return;
  }
  CQString folded;
  NormalizeSearchText(text, folded);
  value.SetString(folded.GetString());
}

// Turns a failed allocation into kErrNoMemory, so the Create methods can use the result without a
// null check.
template <typename T>
T* NewCondition() {
  T* condition = new (std::nothrow) T();
  if (condition == nullptr) ThrowError(kErrNoMemory);
  return condition;
}

}  // namespace

// The setters are virtual and do nothing in the base class, so the concrete type chosen here
// determines which of them take effect. A null end date leaves that end unset.
CQSearchCondition* CQSearch::CreateDateTimeItemCondition(const CQDateTime& from,
                                                         const CQDateTime* to,
                                                         DWORD key, int op) {
  CQSearchCondition* condition = NewCondition<CQSearchDateTimeItemCondition>();
  condition->SetItemKey(key);
  condition->SetOperator(op);
  condition->SetFromDateTime(&from);
  condition->SetToDateTime(to);
  return condition;
}

// The range is only stored; it is read back through GetFromDateTime and GetToDateTime, and
// Evaluate does not consult it.
CQSearchCondition* CQSearch::CreateDateTimePropertyCondition(
    const CQDateTime& from, const CQDateTime* to, const char* name, int op) {
  CQSearchCondition* condition =
      NewCondition<CQSearchDateTimePropertyCondition>();
  condition->SetPropertyName(name);
  condition->SetOperator(op);
  condition->SetFromDateTime(&from);
  condition->SetToDateTime(to);
  return condition;
}

// The id is kept apart from the condition's value, which stays null, so Evaluate does not see the
// id.
CQSearchCondition* CQSearch::CreateItemDataIDCondition(DWORD id, DWORD key,
                                                       int op) {
  CQSearchCondition* condition = NewCondition<CQSearchItemDataIDCondition>();
  condition->SetItemKey(key);
  condition->SetOperator(op);
  condition->SetDataID(id);
  return condition;
}

CQSearchCondition* CQSearch::CreatePropertyDataIDCondition(DWORD id,
                                                           const char* name,
                                                           int op) {
  CQSearchCondition* condition =
      NewCondition<CQSearchPropertyDataIDCondition>();
  condition->SetPropertyName(name);
  condition->SetOperator(op);
  condition->SetDataID(id);
  return condition;
}

// Folds the text now, under the current flag, then goes through the virtual CreateItemCondition,
// so an override of that method also shapes text conditions.
CQSearchCondition* CQSearch::CreateItemTextCondition(const char* text,
                                                     DWORD key, int op) {
  CQValue value;
  SetKeywordValue(text, normalize_, value);
  return CreateItemCondition(value, key, op);
}

CQSearchCondition* CQSearch::CreatePropertyTextCondition(const char* text,
                                                         const char* name,
                                                         int op) {
  CQValue value;
  SetKeywordValue(text, normalize_, value);
  return CreatePropertyCondition(value, name, op);
}

// Takes the value unfolded, whatever the normalise flag says; callers with user text go through
// CreateItemTextCondition instead.
CQSearchCondition* CQSearch::CreateItemCondition(const CQValue& value,
                                                 DWORD key, int op) {
  CQSearchCondition* condition = NewCondition<CQSearchItemCondition>();
  condition->SetValue(value);
  condition->SetItemKey(key);
  condition->SetOperator(op);
  return condition;
}

// An empty name is valid and makes the condition apply to any named value of the record.
CQSearchCondition* CQSearch::CreatePropertyCondition(const CQValue& value,
                                                     const char* name, int op) {
  CQSearchCondition* condition = NewCondition<CQSearchPropertyCondition>();
  condition->SetValue(value);
  condition->SetPropertyName(name);
  condition->SetOperator(op);
  return condition;
}
