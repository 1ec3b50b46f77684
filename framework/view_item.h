// The view model: a tree of values, arrays and objects that an operation
// builds in memory and writes into a page as one piece of script
// object-literal text, usually on the right-hand side of an assignment in a
// <script> block of the template.
//
// Written form, exactly (every separator is literal):
//   value     '<text>'
//   array     "[ " elements joined by ", " " ]"      (empty: "[  ]")
//   object    "{ " properties joined by ", " " }"    (empty: "{  }")
//   property  <name>:<value form>                    (no value: <name>:'')
// for example { name:'value', list:[ 'a', 'b' ], obj:{  } }.
//
// The tree escapes nothing: texts and names are written unchanged. Whoever
// puts a text into the tree has escaped it already (the typed setters of
// CQCGIAppBase do this for every text); names come from code.
//
// Ownership: the root owns the whole tree. Arrays own their elements,
// objects their properties, properties their value item. Elements and
// properties keep the order in which they were added; an object may hold
// several properties of one name, and each is written.
//
// Every operation that makes a new item or property raises kErrNoMemory (1)
// when the allocation fails; the tree built so far stays valid.
#ifndef TOVI_FRAMEWORK_VIEW_ITEM_H_
#define TOVI_FRAMEWORK_VIEW_ITEM_H_

#include "base/ptr_list.h"
#include "base/qstring.h"

class CQViewValueItem;
class CQViewArrayItem;
class CQViewObjectItem;

// Abstract base of the three item kinds.
class CQViewItem {
 public:
  CQViewItem() = default;
  CQViewItem(const CQViewItem&) = delete;
  CQViewItem& operator=(const CQViewItem&) = delete;
  virtual ~CQViewItem() = default;

  // The item as its own kind, or null when it is another kind.
  virtual CQViewValueItem* AsValue() { return nullptr; }
  virtual CQViewArrayItem* AsArray() { return nullptr; }
  virtual CQViewObjectItem* AsObject() { return nullptr; }
  // Appends the item's written form to `out` (nothing is cleared first).
  virtual void Write(CQString& out) const = 0;
};

// A single text, written between single quotes.
class CQViewValueItem : public CQViewItem {
 public:
  CQViewValueItem() = default;
  explicit CQViewValueItem(const char* text) : text_(text) {}

  CQViewValueItem* AsValue() override { return this; }
  void Write(CQString& out) const override;
  // Replaces the text (null: empty); returns this item.
  virtual CQViewValueItem* SetValue(const char* text);

  const char* GetText() const { return text_.GetString(); }

 private:
  CQString text_;
};

// An ordered list of items.
class CQViewArrayItem : public CQViewItem {
 public:
  CQViewArrayItem() = default;

  CQViewArrayItem* AsArray() override { return this; }
  void Write(CQString& out) const override;
  // Appends a value holding a copy of `text` and returns it.
  virtual CQViewValueItem* AddValue(const char* text);
  // Append a new empty array / object and return it for filling.
  virtual CQViewArrayItem* AddArray();
  virtual CQViewObjectItem* AddObject();

  const CQPtrList<CQViewItem>& GetItems() const { return items_; }

 private:
  // Takes `item` (kErrNoMemory (1) when null) and appends it.
  template <typename T>
  T* Append(T* item);

  CQPtrList<CQViewItem> items_;  // auto-delete
};

class CQViewProperty;

// An ordered list of named properties.
class CQViewObjectItem : public CQViewItem {
 public:
  CQViewObjectItem() = default;

  CQViewObjectItem* AsObject() override { return this; }
  void Write(CQString& out) const override;
  // Each adds a new property `name` (even when one of that name exists)
  // and gives it a text value, an empty array or an empty object, which
  // it returns.
  virtual CQViewValueItem* SetValue(const char* name, const char* text);
  virtual CQViewArrayItem* SetArray(const char* name);
  virtual CQViewObjectItem* SetObject(const char* name);
  // Appends a new property `name` without a value and returns it.
  virtual CQViewProperty* AddProperty(const char* name);

  const CQPtrList<CQViewProperty>& GetProperties() const { return properties_; }

 private:
  CQPtrList<CQViewProperty> properties_;  // auto-delete
};

// A name and one owned value item (or none).
class CQViewProperty {
 public:
  explicit CQViewProperty(const char* name) : name_(name), value_(nullptr) {}
  CQViewProperty(const CQViewProperty&) = delete;
  CQViewProperty& operator=(const CQViewProperty&) = delete;
  // Deletes the value item.
  virtual ~CQViewProperty();

  // Appends "<name>:" and the value's form ("''" without a value).
  virtual void Write(CQString& out) const;
  virtual void SetName(const char* name) { name_.Assign(name); }
  // Each deletes the current value item first (ClearValue), then gives the
  // property a new one (a text, an empty array, an empty object) and
  // returns it.
  virtual CQViewValueItem* SetValue(const char* text);
  virtual CQViewArrayItem* SetArray();
  virtual CQViewObjectItem* SetObject();
  // Deletes the value item; the property is left without a value.
  virtual void ClearValue();

  const char* GetName() const { return name_.GetString(); }
  CQViewItem* GetValue() const { return value_; }

 private:
  template <typename T>
  T* Replace(T* item);

  CQString name_;
  CQViewItem* value_;
};

#endif  // TOVI_FRAMEWORK_VIEW_ITEM_H_
