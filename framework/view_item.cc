/*
 * Builds the tree from the top down and turns it into text by recursion. Each adding or setting
 * call links a new node into its parent and hands back a pointer to it, so the caller fills it
 * through that pointer while the parent keeps ownership. Write then walks the nodes in list order,
 * each container calling Write on its children.
 */
#include "framework/view_item.h"

#include <new>
#include <string>

#include "base/exception.h"

void CQViewValueItem::Write(CQString& out) const {
  out.AppendChar('\'');
  out.Append(text_);
  out.AppendChar('\'');
}

CQViewValueItem* CQViewValueItem::SetValue(const char* text) {
  text_.Assign(text);
  return this;
}

// The check comes before AddTail, so a failed allocation never leaves a null element for Write to
// dereference. T keeps the concrete type for the caller.
template <typename T>
T* CQViewArrayItem::Append(T* item) {
  items_.AddTail(CheckAllocated(item));
  return item;
}

void CQViewArrayItem::Write(CQString& out) const {
  // Each element is written apart and the whole list appended once: every
  // append to a CQString measures the text it extends and grows it by a
  // fixed step only, and a list of a thousand records would otherwise
  // measure and copy its growing text thousands of times.
  std::string text("[ ");
  CQString element;
  int first = 1;
  for (CQPosition pos = items_.GetHeadPosition(); pos != nullptr;) {
    if (!first) text += ", ";
    first = 0;
    // Write only appends, so without this the second element of 'a', 'b' would come out as 'a''b'.
    element.Empty();
    items_.GetNext(pos)->Write(element);
    text.append(element.GetString(), static_cast<size_t>(element.GetLength()));
  }
  text += " ]";
  out.AppendN(text.data(), static_cast<int>(text.size()));
}

CQViewValueItem* CQViewArrayItem::AddValue(const char* text) {
  return Append(new (std::nothrow) CQViewValueItem(text));
}

CQViewArrayItem* CQViewArrayItem::AddArray() {
  return Append(new (std::nothrow) CQViewArrayItem);
}

CQViewObjectItem* CQViewArrayItem::AddObject() {
  return Append(new (std::nothrow) CQViewObjectItem);
}

void CQViewObjectItem::Write(CQString& out) const {
  out.Append("{ ");
  int first = 1;
  for (CQPosition pos = properties_.GetHeadPosition(); pos != nullptr;) {
    if (!first) out.Append(", ");
    first = 0;
    properties_.GetNext(pos)->Write(out);
  }
  out.Append(" }");
}

// The property is linked before its value exists; if the value's allocation fails, the object
// keeps the property and writes it as name:''.
CQViewValueItem* CQViewObjectItem::SetValue(const char* name,
                                            const char* text) {
  return AddProperty(name)->SetValue(text);
}

CQViewArrayItem* CQViewObjectItem::SetArray(const char* name) {
  return AddProperty(name)->SetArray();
}

CQViewObjectItem* CQViewObjectItem::SetObject(const char* name) {
  return AddProperty(name)->SetObject();
}

CQViewProperty* CQViewObjectItem::AddProperty(const char* name) {
  CQViewProperty* property =
      CheckAllocated(new (std::nothrow) CQViewProperty(name));
  properties_.AddTail(property);
  return property;
}

CQViewProperty::~CQViewProperty() { delete value_; }

void CQViewProperty::Write(CQString& out) const {
  out.Append(name_);
  out.AppendChar(':');
  if (value_ == nullptr) {
    out.Append("''");
  } else {
    value_->Write(out);
  }
}

// The new item is constructed before this call, thus before the old value is deleted. If it is
// null, the old value is already gone and the property stays empty.
template <typename T>
T* CQViewProperty::Replace(T* item) {
  ClearValue();
  value_ = CheckAllocated(item);
  return item;
}

CQViewValueItem* CQViewProperty::SetValue(const char* text) {
  return Replace(new (std::nothrow) CQViewValueItem(text));
}

CQViewArrayItem* CQViewProperty::SetArray() {
  return Replace(new (std::nothrow) CQViewArrayItem);
}

CQViewObjectItem* CQViewProperty::SetObject() {
  return Replace(new (std::nothrow) CQViewObjectItem);
}

void CQViewProperty::ClearValue() {
  delete value_;
  // Keeps the destructor from deleting the item again when Replace raises after clearing.
  value_ = nullptr;
}
