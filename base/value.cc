#include "base/value.h"

#include <cstdlib>
#include <functional>
#include <new>

#include "base/exception.h"

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  return (a > b) - (a < b);
}

// A heap copy of `value`, or null when it cannot be allocated.
template <typename T>
T* NewCopy(const T& value) {
  return new (std::nothrow) T(value);
}

}  // namespace

CQValue::CQValue() : type_(kNull), data_(nullptr) {}

CQValue::CQValue(const CQValue& other) : type_(kNull), data_(nullptr) {
  Assign(other);
}

CQValue& CQValue::operator=(const CQValue& other) {
  if (this != &other) Assign(other);
  return *this;
}

CQValue::~CQValue() { FreeData(); }

int CQValue::IsNull() const { return type_ == kNull || data_ == nullptr; }

int CQValue::GetLong() const { return static_cast<int>(GetDWord()); }

DWORD CQValue::GetDWord() const {
  if (data_ == nullptr) return 0;
  switch (type_) {
    case kLong:
      return static_cast<DWORD>(*static_cast<const int*>(data_));
    case kDWord:
      return *static_cast<const DWORD*>(data_);
    case kString:
      return static_cast<DWORD>(atol(GetString()));
    default:
      return 0;
  }
}

const char* CQValue::GetString() const {
  if (type_ != kString || data_ == nullptr) return nullptr;
  return static_cast<const CQString*>(data_)->GetString();
}

const CQDate* CQValue::GetDate() const {
  if (data_ == nullptr) return nullptr;
  if (type_ == kDate) return static_cast<const CQDate*>(data_);
  if (type_ == kDateTime) return static_cast<const CQDateTime*>(data_);
  return nullptr;
}

const CQTime* CQValue::GetTime() const {
  if (data_ == nullptr) return nullptr;
  if (type_ == kTime) return static_cast<const CQTime*>(data_);
  if (type_ == kDateTime) return static_cast<const CQDateTime*>(data_);
  return nullptr;
}

const CQDateTime* CQValue::GetDateTime() const {
  if (type_ != kDateTime || data_ == nullptr) return nullptr;
  return static_cast<const CQDateTime*>(data_);
}

INT64 CQValue::GetInt64() const {
  if (data_ == nullptr) return 0;
  if (type_ == kInt64) return *static_cast<const INT64*>(data_);
  if (type_ == kString) return strtoll(GetString(), nullptr, 10);
  return 0;
}

void CQValue::SetLong(int value) {
  FreeData();
  TakeData(kLong, NewCopy(value));
}

void CQValue::SetDWord(DWORD value) {
  FreeData();
  TakeData(kDWord, NewCopy(value));
}

void CQValue::SetString(const char* text) {
  FreeData();
  TakeData(kString, new (std::nothrow) CQString(text));
}

void CQValue::SetDate(const CQDate& date) {
  FreeData();
  CQDate* copy = new (std::nothrow) CQDate;
  if (copy != nullptr) copy->Assign(date);
  TakeData(kDate, copy);
}

void CQValue::SetTime(const CQTime& time) {
  FreeData();
  CQTime* copy = new (std::nothrow) CQTime;
  if (copy != nullptr) copy->Assign(time);
  TakeData(kTime, copy);
}

void CQValue::SetDateTime(const CQDateTime& date_time) {
  FreeData();
  CQDateTime* copy = new (std::nothrow) CQDateTime;
  if (copy != nullptr) copy->Assign(date_time);
  TakeData(kDateTime, copy);
}

void CQValue::SetInt64(INT64 value) {
  FreeData();
  TakeData(kInt64, NewCopy(value));
}

void CQValue::SetNull() {
  FreeData();
  type_ = kNull;
}

void CQValue::FreeData() {
  switch (type_) {
    case kLong:
      delete static_cast<int*>(data_);
      break;
    case kString:
      delete static_cast<CQString*>(data_);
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
    case kInt64:
      delete static_cast<INT64*>(data_);
      break;
    case kDWord:
      delete static_cast<DWORD*>(data_);
      break;
    default:
      break;  // null has no data; a borrowed pointer is not ours
  }
  data_ = nullptr;
}

void CQValue::Assign(const CQValue& other) {
  if (this == &other) return;
  FreeData();
  type_ = other.type_;
  const void* data = other.data_;
  if (data == nullptr) return;
  switch (type_) {
    case kPointer:
      data_ = other.data_;
      break;
    case kLong:
      TakeData(kLong, NewCopy(*static_cast<const int*>(data)));
      break;
    case kString:
      TakeData(kString, new (std::nothrow) CQString(other.GetString()));
      break;
    case kDate:
      SetDate(*static_cast<const CQDate*>(data));
      break;
    case kTime:
      SetTime(*static_cast<const CQTime*>(data));
      break;
    case kDateTime:
      SetDateTime(*static_cast<const CQDateTime*>(data));
      break;
    case kInt64:
      TakeData(kInt64, NewCopy(*static_cast<const INT64*>(data)));
      break;
    case kDWord:
      TakeData(kDWord, NewCopy(*static_cast<const DWORD*>(data)));
      break;
    default:
      break;  // an unknown type number keeps no data
  }
}

int CQValue::Compare(const CQValue& other) const {
  if (type_ != other.type_) return type_ - other.type_;
  const void* a = data_;
  const void* b = other.data_;
  if (type_ >= kLong && type_ <= kDWord && (a == nullptr || b == nullptr)) {
    return (a != nullptr) - (b != nullptr);
  }
  switch (type_) {
    case kLong:
      return Order(*static_cast<const int*>(a), *static_cast<const int*>(b));
    case kString:
      return static_cast<const CQString*>(a)->Compare(other.GetString());
    case kDate:
      return static_cast<const CQDate*>(a)->Compare(
          *static_cast<const CQDate*>(b));
    case kTime:
      return static_cast<const CQTime*>(a)->Compare(
          *static_cast<const CQTime*>(b));
    case kDateTime:
      return static_cast<const CQDateTime*>(a)->Compare(
          *static_cast<const CQDateTime*>(b));
    case kInt64:
      return Order(*static_cast<const INT64*>(a),
                   *static_cast<const INT64*>(b));
    case kDWord:
      return Order(*static_cast<const DWORD*>(a),
                   *static_cast<const DWORD*>(b));
    default:
      // Nulls and pointers: by data pointer (std::less orders any two).
      if (a == b) return 0;
      return std::less<const void*>()(a, b) ? -1 : 1;
  }
}

void CQValue::TakeData(int type, void* data) {
  type_ = type;
  data_ = data;
  if (data == nullptr) ThrowError(kErrNoMemory);
}
