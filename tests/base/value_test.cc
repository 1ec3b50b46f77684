/*
 * Tests a value that holds a type number and, apart from it, data that may be absent. Small
 * builders make the values, and AscendingValues lines them up in the order Compare has to give.
 * The ordering test checks each pair by position in that list, and the copy test uses the same
 * list as its sources. The remaining tests cover reads across types, date and time parts, and the
 * difference between dropping the data and dropping the type as well.
 */
#include "base/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/exception.h"

namespace {

CQDate MakeDate(int year, int month, int day) {
  CQDate date;
  date.Set(year, month, day);
  return date;
}

CQTime MakeTime(int hour, int minute, int second) {
  CQTime time;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

CQDateTime MakeDateTime(const CQDate& date, const CQTime& time) {
  CQDateTime date_time;
  // The qualified names pick the base class to fill, so the first call sets the date half and the
  // second the time half.
  date_time.CQDate::Assign(date);
  date_time.CQTime::Assign(time);
  return date_time;
}

CQValue Long(int n) {
  CQValue v;
  v.SetLong(n);
  return v;
}
CQValue DWord(DWORD n) {
  CQValue v;
  v.SetDWord(n);
  return v;
}
CQValue Int64(INT64 n) {
  CQValue v;
  v.SetInt64(n);
  return v;
}
CQValue String(const char* s) {
  CQValue v;
  v.SetString(s);
  return v;
}
CQValue Date(int y, int m, int d) {
  CQValue v;
  v.SetDate(MakeDate(y, m, d));
  return v;
}
CQValue Time(int h, int m, int s) {
  CQValue v;
  v.SetTime(MakeTime(h, m, s));
  return v;
}
CQValue DateTime(int y, int mo, int d, int h, int mi, int s) {
  CQValue v;
  v.SetDateTime(MakeDateTime(MakeDate(y, mo, d), MakeTime(h, mi, s)));
  return v;
}
// The parameter is a copy, so the caller's value keeps its data; the result keeps its type but
// counts as null.
CQValue WithoutData(CQValue v) {
  v.FreeData();
  return v;
}

// Reduces a result to -1, 0 or 1, so Compare is held to a sign and not to a size: for -7 this is 0
// - 1 = -1.
int Sign(int n) { return (n > 0) - (n < 0); }

// Values in strictly ascending index order: by type number first, then by
// each type's own order.
std::vector<CQValue> AscendingValues() {
  // The index is the expected rank, so a new entry has to go exactly at its place and may not
  // equal another. Types run null, long, string, date, time, date with time, 64-bit, DWORD. After
  // the null value, each type's block opens with its value without data, which sorts before even
  // the smallest one with data.
  return {
      CQValue(),
      WithoutData(Long(7)),
      Long(-2147483647 - 1),
      Long(-1),
      Long(0),
      Long(1),
      Long(5),
      Long(2147483647),
      WithoutData(String("z")),
      String(""),
      String("1"),
      String("A"),
      String("Z"),
      String("a"),
      String("ab"),
      String("abc"),
      String("b"),
      String("\x7f"),
      String("\x81\x40"),
      String("\xe0\x40"),
      WithoutData(Date(2024, 1, 1)),
      Date(1900, 2, 28),
      Date(1900, 3, 1),
      Date(2000, 2, 29),
      Date(2023, 12, 31),
      Date(2024, 1, 1),
      Date(2024, 2, 29),
      Date(2024, 3, 1),
      WithoutData(Time(0, 0, 0)),
      Time(0, 0, 0),
      Time(0, 0, 59),
      Time(0, 1, 0),
      Time(9, 59, 59),
      Time(10, 0, 0),
      Time(23, 59, 59),
      WithoutData(DateTime(2024, 1, 1, 0, 0, 0)),
      DateTime(2023, 12, 31, 23, 59, 59),
      DateTime(2024, 1, 1, 0, 0, 0),
      DateTime(2024, 1, 1, 0, 0, 1),
      DateTime(2024, 1, 1, 0, 1, 0),
      DateTime(2024, 1, 1, 1, 0, 0),
      DateTime(2024, 1, 2, 0, 0, 0),
      DateTime(2024, 2, 1, 0, 0, 0),
      WithoutData(Int64(3)),
      Int64(INT64_MIN),
      Int64(-4294967296LL),
      Int64(-1),
      Int64(0),
      Int64(4294967296LL),
      Int64(INT64_MAX),
      WithoutData(DWord(3)),
      DWord(0),
      DWord(1),
      DWord(0x7fffffff),
      DWord(0x80000000),
      DWord(0xffffffff),
  };
}

TEST(ValueTest, CompareOrdersByTypeThenWithinType) {
  std::vector<CQValue> values = AscendingValues();
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      // The casts come before the subtraction because size_t would wrap: i = 0 and j = 1 must give
      // -1. Equal indexes expect 0, and each pair is met in both directions.
      int expected = Sign(static_cast<int>(i) - static_cast<int>(j));
      EXPECT_EQ(Sign(values[i].Compare(values[j])), expected)
          << "values " << i << " and " << j;
    }
  }
}

TEST(ValueTest, CompareEdgeCases) {
  // Type decides before contents.
  EXPECT_LT(Long(5).Compare(String("1")), 0);
  EXPECT_GT(String("1").Compare(Long(5)), 0);
  EXPECT_LT(Long(2147483647).Compare(DWord(0)), 0);
  // The DWORD type ranks after the 64-bit type, so even 0 sorts behind the largest 64-bit number.
  EXPECT_GT(DWord(0).Compare(Int64(INT64_MAX)), 0);
  // Unsigned within DWORD, signed within long.
  EXPECT_GT(DWord(0xffffffff).Compare(DWord(1)), 0);
  EXPECT_LT(Long(-1).Compare(Long(1)), 0);
  // Nulls: equal to each other, before everything else.
  EXPECT_EQ(CQValue().Compare(CQValue()), 0);
  EXPECT_LT(CQValue().Compare(Long(-2147483647 - 1)), 0);
  EXPECT_LT(CQValue().Compare(String("")), 0);
  // Values without data of the same type are equal.
  EXPECT_EQ(WithoutData(Date(2024, 1, 1)).Compare(WithoutData(Date(1, 1, 1))),
            0);
  EXPECT_EQ(WithoutData(String("a")).Compare(WithoutData(String("b"))), 0);
}

TEST(ValueTest, Getters) {
  // Long and DWORD read interchangeably; a string reads as a number.
  EXPECT_EQ(DWord(0xffffffff).GetLong(), -1);
  // The same 32 bits are read without a sign, so -1 becomes 0xffffffff.
  EXPECT_EQ(Long(-1).GetDWord(), 0xffffffffu);
  EXPECT_EQ(Long(-5).GetLong(), -5);
  // Reading stops at the first character that is no digit; text without leading digits, as "abc"
  // below, gives 0.
  EXPECT_EQ(String("12abc").GetLong(), 12);
  EXPECT_EQ(String("-7").GetDWord(), static_cast<DWORD>(-7));
  EXPECT_EQ(String("abc").GetLong(), 0);
  EXPECT_EQ(Date(2024, 1, 1).GetLong(), 0);
  // A 64-bit value is not narrowed, even when it would fit: the answer is 0, not 5. GetInt64 on a
  // long gives 0 in the same way.
  EXPECT_EQ(Int64(5).GetLong(), 0);
  EXPECT_EQ(WithoutData(Long(5)).GetLong(), 0);
  // 64-bit reads.
  EXPECT_EQ(Int64(-4294967296LL).GetInt64(), -4294967296LL);
  // This number does not fit in 32 bits, so the text has to be read at full 64-bit width.
  EXPECT_EQ(String("-9000000000x").GetInt64(), -9000000000LL);
  EXPECT_EQ(Long(5).GetInt64(), 0);
  // Texts.
  EXPECT_STREQ(String("abc").GetString(), "abc");
  // Setting a null text stores an empty string, which still counts as data; only a string value
  // without data answers nullptr.
  EXPECT_STREQ(String(nullptr).GetString(), "");
  EXPECT_EQ(Long(1).GetString(), nullptr);
  EXPECT_EQ(WithoutData(String("a")).GetString(), nullptr);
}

TEST(ValueTest, DateAndTimeParts) {
  CQValue date_time = DateTime(2024, 2, 29, 13, 45, 10);
  ASSERT_NE(date_time.GetDate(), nullptr);
  EXPECT_EQ(date_time.GetDate()->Compare(MakeDate(2024, 2, 29)), 0);
  ASSERT_NE(date_time.GetTime(), nullptr);
  EXPECT_EQ(date_time.GetTime()->Compare(MakeTime(13, 45, 10)), 0);
  ASSERT_NE(date_time.GetDateTime(), nullptr);
  EXPECT_EQ(date_time.GetDateTime()->second, 10);

  CQValue date = Date(2024, 2, 29);
  EXPECT_EQ(date.GetDate()->day, 29);
  // A plain date answers nullptr for its time, not midnight, so callers have to test the pointer.
  EXPECT_EQ(date.GetTime(), nullptr);
  EXPECT_EQ(date.GetDateTime(), nullptr);
  CQValue time = Time(1, 2, 3);
  EXPECT_EQ(time.GetTime()->minute, 2);
  EXPECT_EQ(time.GetDate(), nullptr);
  EXPECT_EQ(String("20240229").GetDate(), nullptr);
}

TEST(ValueTest, CopiesAreDeep) {
  std::vector<CQValue> values = AscendingValues();
  for (const CQValue& source : values) {
    CQValue copy;
    // Starting with string data makes Assign replace contents of another type, and leave none
    // behind when the source is null.
    copy.SetString("previous data");
    copy.Assign(source);
    EXPECT_EQ(copy.GetType(), source.GetType());
    EXPECT_EQ(copy.IsNull(), source.IsNull());
    EXPECT_EQ(copy.Compare(source), 0);
    CQValue constructed(source);
    EXPECT_EQ(constructed.Compare(source), 0);
  }

  CQValue source = String("shared?");
  CQValue copy(source);
  copy.SetString("changed");
  EXPECT_STREQ(source.GetString(), "shared?");

  CQValue date_source = Date(2024, 1, 1);
  CQValue date_copy;
  date_copy = date_source;
  // Different addresses show that each value owns its date; equal contents alone would not.
  EXPECT_NE(date_copy.GetDate(), date_source.GetDate());
  const CQValue& same = date_copy;
  date_copy = same;  // self-assignment keeps the data
  // The year would be lost if assignment freed the old data before copying from the same object.
  EXPECT_EQ(date_copy.GetDate()->year, 2024);
}

TEST(ValueTest, NullAndFreeData) {
  CQValue value;
  EXPECT_EQ(value.GetType(), CQValue::kNull);
  EXPECT_TRUE(value.IsNull());

  value.SetString("abc");
  EXPECT_FALSE(value.IsNull());
  // SetNull resets the type too, whereas FreeData below leaves it at kString.
  value.SetNull();
  EXPECT_EQ(value.GetType(), CQValue::kNull);
  EXPECT_TRUE(value.IsNull());

  value.SetString("abc");
  value.FreeData();
  EXPECT_EQ(value.GetType(), CQValue::kString);
  EXPECT_TRUE(value.IsNull());

  // Every setter replaces type and data.
  value.SetDWord(9);
  EXPECT_EQ(value.GetType(), CQValue::kDWord);
  value.SetInt64(9);
  EXPECT_EQ(value.GetType(), CQValue::kInt64);
  EXPECT_EQ(value.GetInt64(), 9);

  // A copy of a value without data has the type and no data.
  CQValue copy(value);
  value.FreeData();
  // The copy still holds its own 9 here, so Assign has to drop that data to end up null.
  copy.Assign(value);
  EXPECT_EQ(copy.GetType(), CQValue::kInt64);
  EXPECT_TRUE(copy.IsNull());
}

}  // namespace
