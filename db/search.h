// Search conditions and searches: keyword and value tests against the
// named values of a record (property conditions) or the entries of its
// table (item conditions).
//
// Operators: 1 equal, 2 not equal, 3 contains, 4 does not contain,
// 5 greater, 6 greater or equal, 7 less, 8 less or equal; any other number
// (0 included) makes the condition always true.
//
// Keywords typed by a user are split at ASCII and full-width spaces
// (SplitKeywords) and stored normalised (NormalizeSearchText: character
// width, ASCII case and the long-vowel mark do not matter). With the
// normalise flag set, a string candidate is normalised before "contains"
// tests; for "equal" only the condition's text is normalised.
//
// A search holds its conditions (owned) and matches when all of them hold,
// or with match-any when one does; a search without conditions matches
// every object. Its option word is the scan limit of the search cursors
// (db/btree_cursor.h; -1 = none); matching does not use it. The data id
// and date-time fields are kept for derived searches; the matching here
// uses only value, operator, property name and item key.
//
// Create and Add operations raise kErrNoMemory (1) when a condition cannot be
// allocated.
#ifndef TOVI_DB_SEARCH_H_
#define TOVI_DB_SEARCH_H_

#include <functional>

#include "base/date.h"
#include "base/object.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "base/value.h"

// Operators of a condition.
enum {
  kSearchEqual = 1,
  kSearchNotEqual = 2,
  kSearchContains = 3,
  kSearchNotContains = 4,
  kSearchGreater = 5,
  kSearchGreaterEqual = 6,
  kSearchLess = 7,
  kSearchLessEqual = 8,
};

class CQSearchCondition {
 public:
  CQSearchCondition() : operator_(0) {}
  CQSearchCondition(const CQSearchCondition&) = delete;
  CQSearchCondition& operator=(const CQSearchCondition&) = delete;
  virtual ~CQSearchCondition() {}

  virtual CQValue* GetValue() { return &value_; }
  virtual void SetValue(const CQValue& value) { value_.Assign(value); }
  virtual int GetOperator() { return operator_; }
  virtual void SetOperator(int op) { operator_ = op; }
  // Property conditions answer their name (also an empty one); null here.
  virtual const CQString* GetPropertyName() { return nullptr; }
  virtual void SetPropertyName(const char* name) {}
  // Item conditions answer their table key; 0 here.
  virtual DWORD GetItemKey() { return 0; }
  virtual void SetItemKey(DWORD key) {}
  virtual DWORD GetDataID() { return 0; }
  virtual void SetDataID(DWORD id) {}
  virtual const CQDateTime* GetFromDateTime() { return nullptr; }
  virtual void SetFromDateTime(const CQDateTime* from) {}
  virtual const CQDateTime* GetToDateTime() { return nullptr; }
  virtual void SetToDateTime(const CQDateTime* to) {}

  // Whether `candidate` (null: no such value) satisfies the condition:
  //  1 equal: a null candidate gives whether the condition's value is null;
  //    with `normalize` and two strings, the normalised condition text must
  //    equal the candidate text byte for byte; else CQValue::Compare is 0
  //    (different types are never equal);
  //  2 not equal: the negation of 1;
  //  3 contains: the candidate's text (normalised with `normalize`) holds
  //    the condition's text on a character boundary; an empty condition
  //    text holds for an empty candidate text only (the text of a
  //    non-string value or of no value is empty);
  //  4 does not contain: the negation of 3;
  //  5-8: false for a null candidate or another type, else the order of
  //    the candidate against the value decides.
  virtual int Evaluate(const CQValue* candidate, int normalize);

 private:
  CQValue value_;
  int operator_;
};

// Tests the record's named value of that name (any named value when the
// name is empty).
class CQSearchPropertyCondition : public CQSearchCondition {
 public:
  const CQString* GetPropertyName() override { return &name_; }
  void SetPropertyName(const char* name) override { name_.Assign(name); }

 private:
  CQString name_;
};

// Tests the record's table entry of that key (any entry for key 0).
class CQSearchItemCondition : public CQSearchCondition {
 public:
  CQSearchItemCondition() : key_(0) {}
  DWORD GetItemKey() override { return key_; }
  void SetItemKey(DWORD key) override { key_ = key; }

 private:
  DWORD key_;
};

class CQSearchPropertyDataIDCondition : public CQSearchPropertyCondition {
 public:
  DWORD GetDataID() override { return data_id_; }
  void SetDataID(DWORD id) override { data_id_ = id; }

 private:
  DWORD data_id_ = 0;
};

class CQSearchItemDataIDCondition : public CQSearchItemCondition {
 public:
  DWORD GetDataID() override { return data_id_; }
  void SetDataID(DWORD id) override { data_id_ = id; }

 private:
  DWORD data_id_ = 0;
};

// A from / to date-time range (every field -1 when unset).
class CQSearchDateTimeCondition {
 public:
  virtual ~CQSearchDateTimeCondition() {}
  const CQDateTime* GetFrom() const { return &from_; }
  const CQDateTime* GetTo() const { return &to_; }
  // Copies the range end; null leaves it unset.
  void SetFrom(const CQDateTime* from);
  void SetTo(const CQDateTime* to);

 private:
  CQDateTime from_;
  CQDateTime to_;
};

class CQSearchDateTimePropertyCondition : public CQSearchPropertyCondition,
                                          public CQSearchDateTimeCondition {
 public:
  const CQDateTime* GetFromDateTime() override { return GetFrom(); }
  void SetFromDateTime(const CQDateTime* from) override { SetFrom(from); }
  const CQDateTime* GetToDateTime() override { return GetTo(); }
  void SetToDateTime(const CQDateTime* to) override { SetTo(to); }
};

class CQSearchDateTimeItemCondition : public CQSearchItemCondition,
                                      public CQSearchDateTimeCondition {
 public:
  const CQDateTime* GetFromDateTime() override { return GetFrom(); }
  void SetFromDateTime(const CQDateTime* from) override { SetFrom(from); }
  const CQDateTime* GetToDateTime() override { return GetTo(); }
  void SetToDateTime(const CQDateTime* to) override { SetTo(to); }
};

class CQSearch {
 public:
  // Match-all, normalise on, option -1, no conditions.
  CQSearch();
  CQSearch(const CQSearch&) = delete;
  CQSearch& operator=(const CQSearch&) = delete;
  // Deletes the keywords and the conditions.
  virtual ~CQSearch();

  virtual void SetMatchAny(int flag) { match_any_ = flag; }
  virtual void SetNormalize(int flag) { normalize_ = flag; }
  virtual void SetOption(int option) { option_ = option; }
  // Deletes all conditions, sets match-any, adds one property condition
  // with a copy of `value`.
  virtual void SetValueCondition(const CQValue& value, const char* name, int op,
                                 int match_any);
  // Deletes all conditions, sets match-any; with a text: splits it into
  // the keyword list and adds one item (property) text condition per
  // keyword, in order. A null text leaves no condition.
  virtual void SetItemCondition(const char* text, DWORD key, int op,
                                int match_any);
  virtual void SetCondition(const char* text, const char* name, int op,
                            int match_any);
  // Create the condition, append it, answer it.
  virtual CQSearchCondition* AddDateTimeItemCondition(const CQDateTime& from,
                                                      const CQDateTime* to,
                                                      DWORD key, int op);
  virtual CQSearchCondition* AddDateTimePropertyCondition(
      const CQDateTime& from, const CQDateTime* to, const char* name, int op);
  virtual CQSearchCondition* AddItemDataIDCondition(DWORD id, DWORD key,
                                                    int op);
  virtual CQSearchCondition* AddPropertyDataIDCondition(DWORD id,
                                                        const char* name,
                                                        int op);
  virtual CQSearchCondition* AddItemTextCondition(const CQString& text,
                                                  DWORD key, int op);
  virtual CQSearchCondition* AddPropertyTextCondition(const CQString& text,
                                                      const char* name, int op);
  virtual CQSearchCondition* AddItemCondition(const CQValue& value, DWORD key,
                                              int op);
  virtual CQSearchCondition* AddPropertyCondition(const CQValue& value,
                                                  const char* name, int op);
  // The condition's Evaluate with the normalise flag.
  virtual int EvaluateCondition(const CQValue* candidate,
                                CQSearchCondition* condition);
  // Whether `object` satisfies one condition: a property condition reads
  // the object's CQIFObject (false without one): the named value, or with
  // an empty name any named value that satisfies it. An item condition
  // reads the object's table (false without one): the DWORD value under the
  // key (false without evaluation when the table lacks the key), or with
  // key 0 any value of the table that satisfies it.
  virtual int MatchCondition(CQObject* object, CQSearchCondition* condition);
  // Accept, then the conditions (all, or with match-any one).
  virtual int Match(CQObject* object);
  // Match for a record (CQDBStdObject) that is still in its stored form,
  // decided on its stored body (db/stored_record.h): 1 or 0 as Match would
  // answer for the record built from it, or -1 when it cannot be decided
  // that way: a derived search (it may match otherwise), an item
  // condition, or a body that does not read.
  int MatchStoredBody(const BYTE* body, DWORD size);
  // Splits `text` at ASCII spaces and full-width spaces (0x81 0x40 on a
  // character boundary) into `out` (emptied first): runs of spaces give
  // nothing; an empty text gives exactly one empty keyword; a null text
  // none.
  virtual void SplitKeywords(const char* text, CQStringList& out);
  // New conditions (not appended). Text conditions hold the text as a
  // string value, normalised when the normalise flag is set; data-id and
  // date-time conditions have a null value.
  virtual CQSearchCondition* CreateDateTimeItemCondition(const CQDateTime& from,
                                                         const CQDateTime* to,
                                                         DWORD key, int op);
  virtual CQSearchCondition* CreateDateTimePropertyCondition(
      const CQDateTime& from, const CQDateTime* to, const char* name, int op);
  virtual CQSearchCondition* CreateItemDataIDCondition(DWORD id, DWORD key,
                                                       int op);
  virtual CQSearchCondition* CreatePropertyDataIDCondition(DWORD id,
                                                           const char* name,
                                                           int op);
  virtual CQSearchCondition* CreateItemTextCondition(const char* text,
                                                     DWORD key, int op);
  virtual CQSearchCondition* CreatePropertyTextCondition(const char* text,
                                                         const char* name,
                                                         int op);
  virtual CQSearchCondition* CreateItemCondition(const CQValue& value,
                                                 DWORD key, int op);
  virtual CQSearchCondition* CreatePropertyCondition(const CQValue& value,
                                                     const char* name, int op);
  // Pre-filter before the conditions; true here.
  virtual int Accept(CQObject* object) { return 1; }

  int GetMatchAny() const { return match_any_; }
  int GetNormalize() const { return normalize_; }
  int GetOption() const { return option_; }
  CQPtrList<CQSearchCondition>& GetConditions() { return conditions_; }
  CQStringList& GetKeywords() { return keywords_; }

 private:
  // MatchCondition of one property condition on a stored body; -1 for
  // another condition or a body that does not read.
  int MatchStoredCondition(const BYTE* body, DWORD size,
                           CQSearchCondition* condition);
  // Appends a condition made by a Create operation; answers it.
  CQSearchCondition* Append(CQSearchCondition* condition);
  // SetItemCondition and SetCondition with `make` creating the text
  // condition of one keyword.
  void SetKeywordConditions(
      const char* text, int match_any,
      const std::function<CQSearchCondition*(const char*)>& make);

  int match_any_;
  int normalize_;
  CQPtrList<CQSearchCondition> conditions_;
  int option_;
  CQStringList keywords_;
};

#endif  // TOVI_DB_SEARCH_H_
