// CQValue: the one variant type of the system.
//
// Every property of a stored record, every key of a B-tree index, every
// template variable and every search condition carries its data as a
// CQValue: a type number and the data of that type. Numbers (types 2, 7, 8)
// are held in the value itself; a text is one heap block of exactly its
// bytes and NUL; dates and times are heap copies.
//
//   type  name            data
//   0     null            none
//   1     pointer         a borrowed pointer, shared by copies, never freed
//   2     long            32-bit signed integer
//   3     string          a NUL-terminated text
//   4     date            CQDate
//   5     time            CQTime
//   6     date-time       CQDateTime
//   7     64-bit integer  signed 64-bit integer
//   8     DWORD           32-bit unsigned integer (object ids)
//
// Invariants: a value owns its data (except type 1) and copies deeply;
// every setter frees the old data first. A value of a type other than 0
// normally has data; it lacks it only after FreeData, after an assignment
// from such a value, or when an allocation failed. Only the setters, Assign
// and SetNull change the type.
//
// Compare defines the order of every database index: first by type number,
// then by the type's own order (see Compare).
#ifndef TOVI_BASE_VALUE_H_
#define TOVI_BASE_VALUE_H_

#include <cstddef>

#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"

class CQValue {
 public:
  // The type numbers.
  enum Type {
    kNull = 0,
    kPointer = 1,
    kLong = 2,
    kString = 3,
    kDate = 4,
    kTime = 5,
    kDateTime = 6,
    kInt64 = 7,
    kDWord = 8,
  };

  // Type 0, no data.
  CQValue();
  // An empty value, then Assign(other).
  CQValue(const CQValue& other);
  // Assign(other).
  CQValue& operator=(const CQValue& other);
  // FreeData.
  virtual ~CQValue();

  // The type number.
  int GetType() const { return type_; }
  // Type 0, or no data.
  int IsNull() const;

  // Long and DWORD: the stored 32 bits as a signed number; string: the text
  // converted with atol; every other type, or no data: 0.
  int GetLong() const;
  // As GetLong, with an unsigned result.
  DWORD GetDWord() const;
  // The characters of a string value; null for every other type or without
  // data.
  const char* GetString() const;
  // The date of a date value, or the date part of a date-time; else null.
  const CQDate* GetDate() const;
  // The time of a time value, or the time part of a date-time; else null.
  const CQTime* GetTime() const;
  // The date-time of a date-time value; else null.
  const CQDateTime* GetDateTime() const;
  // A 64-bit integer; a string converted as a signed 64-bit decimal; else 0.
  INT64 GetInt64() const;

  // Setters: free the old data, set the type and store a copy. Each raises
  // kErrNoMemory (1) when the data cannot be allocated; the value then has the
  // new type and no data.
  void SetLong(int value);
  void SetDWord(DWORD value);
  // A null text gives the empty text.
  void SetString(const char* text);
  // SetString of at most `n` bytes of `text`, ending at its first NUL.
  void SetString(const char* text, DWORD n);
  void SetDate(const CQDate& date);
  void SetTime(const CQTime& time);
  void SetDateTime(const CQDateTime& date_time);
  void SetInt64(INT64 value);

  // FreeData, then type 0.
  void SetNull();
  // Frees the data of types 2-8 (a type 1 pointer is only dropped); the
  // type stays.
  void FreeData();

  // Deep copy: takes the other's type, and a copy of its data when it has any
  // (a type 1 pointer is shared). Raises kErrNoMemory (1) when the copy cannot
  // be allocated; the value then has the type and no data.
  void Assign(const CQValue& other);

  // Order of this value against the other: negative, 0 or positive (only
  // the sign is meaningful).
  //  - Different types: this type minus the other's, so nulls come first,
  //    then pointers, longs, strings, dates, times, date-times, 64-bit
  //    integers and DWORDs.
  //  - Same type: longs and 64-bit integers signed, DWORDs unsigned, strings
  //    by unsigned bytes (strcmp order, case-sensitive), dates, times and
  //    date-times field by field from the most significant field down;
  //    nulls and pointers by their data pointers (two nulls are equal).
  //  - Of two values of types 2-8, one without data orders before one with
  //    data; two without data are equal.
  int Compare(const CQValue& other) const;

 private:
  // Stores `data` (which may be null after a failed allocation) under `type`,
  // raising kErrNoMemory (1) when it is null.
  void TakeData(int type, void* data);

  // Copies `n` bytes of `text` into a new block with a NUL after them.
  void TakeText(const char* text, size_t n);

  int type_;
  // Whether a number of type 2, 7 or 8 is held (the other types have data
  // when `data_` is not null).
  int has_number_;
  union {
    void* data_;    // 1 borrowed, 3 char[], 4 CQDate, 5 CQTime, 6 CQDateTime
    INT64 number_;  // 2 and 8 in the low 32 bits, 7 whole
  };
};

// A value of type kDWord holding `number` (a map's or table's number key).
CQValue DWordValue(DWORD number);

#endif  // TOVI_BASE_VALUE_H_
