/*
 * Holds one value of a type chosen at run time: numbers lie in the object, texts, dates and times
 * in heap copies it owns, and a kPointer value only borrows its address. The type decides how the
 * data is read, compared and freed, so FreeData has to run while the old type is still set.
 * Setters for heap data copy first, then free, then store through TakeData. A value may have a
 * type but no data, and then counts as null.
 */
#include "base/value.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "base/exception.h"

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  // Two comparisons instead of a subtraction, which could overflow for numbers far apart.
  return (a > b) - (a < b);
}

// The types whose data is a number held in the value.
int IsNumberType(int type) {
  return type == CQValue::kLong || type == CQValue::kInt64 ||
         type == CQValue::kDWord;
}

}  // namespace

CQValue::CQValue() : type_(kNull), has_number_(0), data_(nullptr) {}

CQValue::CQValue(const CQValue& other)
    : type_(kNull), has_number_(0), data_(nullptr) {
  Assign(other);
}

CQValue& CQValue::operator=(const CQValue& other) {
  if (this != &other) Assign(other);
  return *this;
}

CQValue::~CQValue() { FreeData(); }

int CQValue::IsNull() const {
  if (type_ == kNull) return 1;
  // A flag of its own marks a number as present, so a stored 0 is not null.
  return IsNumberType(type_) ? !has_number_ : data_ == nullptr;
}

// Negative numbers survive the way through DWORD: -5 becomes 4294967291 there and turns back into
// -5 here.
int CQValue::GetLong() const { return static_cast<int>(GetDWord()); }

DWORD CQValue::GetDWord() const {
  switch (type_) {
    case kLong:
    case kDWord:
      return has_number_ ? static_cast<DWORD>(number_) : 0;
    case kString:
      return data_ != nullptr ? static_cast<DWORD>(atol(GetString())) : 0;
    default:
      // A kInt64 value also ends here and gives 0; it is read through GetInt64.
      return 0;
  }
}

const char* CQValue::GetString() const {
  if (type_ != kString || data_ == nullptr) return nullptr;
  return static_cast<const char*>(data_);
}

const CQDate* CQValue::GetDate() const {
  if (type_ == kDate) return static_cast<const CQDate*>(data_);
  if (type_ == kDateTime && data_ != nullptr) {
    // The untyped pointer goes back to CQDateTime first, and the return converts it to the date
    // part. A direct cast to a base class would not adjust the address, which matters where a base
    // does not lie at the start of the object.
    return static_cast<const CQDateTime*>(data_);
  }
  return nullptr;
}

const CQTime* CQValue::GetTime() const {
  if (type_ == kTime) return static_cast<const CQTime*>(data_);
  if (type_ == kDateTime && data_ != nullptr) {
    return static_cast<const CQDateTime*>(data_);
  }
  return nullptr;
}

const CQDateTime* CQValue::GetDateTime() const {
  if (type_ != kDateTime || data_ == nullptr) return nullptr;
  return static_cast<const CQDateTime*>(data_);
}

INT64 CQValue::GetInt64() const {
  if (type_ == kInt64) return has_number_ ? number_ : 0;
  if (type_ == kString && data_ != nullptr) {
    return strtoll(GetString(), nullptr, 10);
  }
  return 0;
}

void CQValue::SetLong(int value) {
  FreeData();
  type_ = kLong;
  number_ = value;
  has_number_ = 1;
}

void CQValue::SetDWord(DWORD value) {
  FreeData();
  type_ = kDWord;
  number_ = value;
  has_number_ = 1;
}

void CQValue::SetString(const char* text) {
  if (text == nullptr) text = "";
  TakeText(text, strlen(text));
}

void CQValue::SetString(const char* text, DWORD n) {
  if (text == nullptr) text = "";
  // `n` is an upper limit: "abcdef" with 3 keeps "abc", while a NUL within the first n bytes ends
  // the text earlier.
  TakeText(text, strnlen(text, n));
}

void CQValue::TakeText(const char* text, size_t n) {
  char* copy = new (std::nothrow) char[n + 1];
  if (copy != nullptr) {
    memcpy(copy, text, n);
    copy[n] = '\0';
  }
  // The text may be this value's own: it is freed only after the copy.
  FreeData();
  TakeData(kString, copy);
}

void CQValue::SetDate(const CQDate& date) {
  CQDate* copy = new (std::nothrow) CQDate;
  // Copied before FreeData, so `date` may be the one this value holds.
  if (copy != nullptr) copy->Assign(date);
  FreeData();
  TakeData(kDate, copy);
}

void CQValue::SetTime(const CQTime& time) {
  CQTime* copy = new (std::nothrow) CQTime;
  if (copy != nullptr) copy->Assign(time);
  FreeData();
  TakeData(kTime, copy);
}

void CQValue::SetDateTime(const CQDateTime& date_time) {
  CQDateTime* copy = new (std::nothrow) CQDateTime;
  if (copy != nullptr) copy->Assign(date_time);
  FreeData();
  TakeData(kDateTime, copy);
}

void CQValue::SetInt64(INT64 value) {
  FreeData();
  type_ = kInt64;
  number_ = value;
  has_number_ = 1;
}

void CQValue::SetNull() {
  FreeData();
  type_ = kNull;
}

// Leaves type_ as it is, so the value reads as a null of its old type until the caller sets a new
// one. Clearing data_ keeps a second call from deleting the same block again.
void CQValue::FreeData() {
  switch (type_) {
    case kString:
      delete[] static_cast<char*>(data_);
      break;
    case kDate:
      delete static_cast<CQDate*>(data_);
      break;
    case kTime:
      delete static_cast<CQTime*>(data_);
      break;
    case kDateTime:
      delete static_cast<CQDateTime*>(data_);
      break;
    default:
      break;  // numbers live here; a borrowed pointer is not ours
  }
  has_number_ = 0;
  data_ = nullptr;
}

// Heap data goes through the setters, which make a copy of their own, so the two values never
// share a block they would both delete. A text, date or time without data leaves the switch by
// break and is taken over below as a typed null.
void CQValue::Assign(const CQValue& other) {
  if (this == &other) return;
  switch (other.type_) {
    case kString:
      if (other.data_ != nullptr) {
        const char* text = other.GetString();
        TakeText(text, strlen(text));
        return;
      }
      break;
    case kDate:
      if (other.data_ != nullptr) {
        SetDate(*static_cast<const CQDate*>(other.data_));
        return;
      }
      break;
    case kTime:
      if (other.data_ != nullptr) {
        SetTime(*static_cast<const CQTime*>(other.data_));
        return;
      }
      break;
    case kDateTime:
      if (other.data_ != nullptr) {
        SetDateTime(*static_cast<const CQDateTime*>(other.data_));
        return;
      }
      break;
    default:
      break;
  }
  // Numbers, borrowed pointers, nulls and values without data.
  FreeData();
  type_ = other.type_;
  if (IsNumberType(type_)) {
    if (other.has_number_) {
      number_ = other.number_;
      has_number_ = 1;
    }
  } else if (type_ == kPointer) {
    // Only the address is copied; both values then point to the same object and neither frees it.
    data_ = other.data_;
  }
}

// Values of different types are ordered by type number, and that difference may be larger than 1,
// so callers should test only the sign.
int CQValue::Compare(const CQValue& other) const {
  if (type_ != other.type_) return type_ - other.type_;
  if (IsNumberType(type_)) {
    if (!has_number_ || !other.has_number_) {
      // A missing number sorts before a present one (0 - 1 = -1), and two missing ones are equal.
      return has_number_ - other.has_number_;
    }
    if (type_ == kLong) {
      return Order(static_cast<int>(number_), static_cast<int>(other.number_));
    }
    if (type_ == kDWord) {
      // Compared as unsigned, so 4294967295 is above 1.
      return Order(static_cast<DWORD>(number_),
                   static_cast<DWORD>(other.number_));
    }
    return Order(number_, other.number_);
  }
  const void* a = data_;
  const void* b = other.data_;
  // Settles the cases with missing data before the switch below dereferences both pointers.
  if (type_ >= kLong && type_ <= kDWord && (a == nullptr || b == nullptr)) {
    return (a != nullptr) - (b != nullptr);
  }
  switch (type_) {
    case kString: {
      int order =
          strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
      // strcmp promises only a sign, which is brought to -1, 0 or 1. Case counts here, unlike in
      // CompareNoCaseSjis.
      return (order > 0) - (order < 0);
    }
    case kDate:
      return static_cast<const CQDate*>(a)->Compare(
          *static_cast<const CQDate*>(b));
    case kTime:
      return static_cast<const CQTime*>(a)->Compare(
          *static_cast<const CQTime*>(b));
    case kDateTime:
      return static_cast<const CQDateTime*>(a)->Compare(
          *static_cast<const CQDateTime*>(b));
    default:
      // Nulls and pointers: by data pointer (std::less orders any two).
      if (a == b) return 0;
      return std::less<const void*>()(a, b) ? -1 : 1;
  }
}

// The old data must already be freed, as data_ is overwritten. When the allocation failed, the
// type is set and the data null before the error is raised, so the value stays in a state the
// destructor can handle.
void CQValue::TakeData(int type, void* data) {
  type_ = type;
  data_ = data;
  if (data == nullptr) ThrowError(kErrNoMemory);
}

CQValue DWordValue(DWORD number) {
  CQValue value;
  value.SetDWord(number);
  return value;
}
