// CQString: the byte string of the whole system.
//
// Holds Shift_JIS text (and sometimes raw bytes up to the first NUL) in a
// CQMemData block whose size is the capacity of the string. The text is the
// bytes up to the first NUL; its length is always recomputed with strlen.
//
// Capacity rules (strings are built by appending, so growth is coarse):
//  - a default string owns a 256-byte block (the empty text);
//  - a string made from a text gets length + 256 bytes;
//  - Assign of a text of length L replaces the block by L + 256 bytes when
//    L >= capacity; AssignN of n bytes likewise with n + 256;
//  - Append/AppendN grow to (new length + 256) when the text would not fit
//    with its NUL; AppendChar grows by 256; Insert grows to length + 256;
//  - a string made by Exact gets length + 1 (for texts that are kept as
//    they are, such as the names of stored properties).
//
// Positions and lengths are byte counts. Operations never read outside the
// text: out-of-range positions give 0, an empty string or -1. When an
// allocation fails, Assign/AssignN leave the string empty and the Append
// family and Insert leave the text unchanged.
//
// Searching is Shift_JIS aware (see base/sjis.h): a trail byte of a
// double-byte character is never taken for a character of its own.
#ifndef TOVI_BASE_QSTRING_H_
#define TOVI_BASE_QSTRING_H_

#include <cstdarg>

#include "base/mem_data.h"

class CQString {
 public:
  // Empty text in a 256-byte block.
  CQString();
  // Assign(text); a null text gives the empty text.
  CQString(const char* text);  // NOLINT: implicit by design
  // AssignN(text, n).
  CQString(const char* text, int n);
  // Deep copy (Assign of the other text).
  CQString(const CQString& other);
  // Takes the other string's block over; the other is left empty.
  CQString(CQString&& other) noexcept;
  CQString& operator=(const CQString& other);
  CQString& operator=(CQString&& other) noexcept;
  CQString& operator=(const char* text);
  virtual ~CQString();

  // A string of the first `n` bytes of `text` (AssignN rules) in a block of
  // exactly their length and NUL. Later changes follow the rules above.
  static CQString Exact(const char* text, int n = -1);

  // Copies the text (null: the empty text).
  void Assign(const char* text);
  void Assign(const CQString& other);

  // Copies the first `n` bytes of `text`; n < 0, or a text shorter than n,
  // copies the whole text; a null text empties the string.
  void AssignN(const char* text, int n);

  // Appends one byte; NUL is ignored.
  void AppendChar(char c);

  // Appends the text; null appends nothing.
  void Append(const char* text);
  void Append(const CQString& other);

  // Appends at most `n` bytes of `text` (n < 0 or a null text: nothing).
  // Returns the new length.
  int AppendN(const char* text, int n);

  // Inserts byte `c` before `position` (0..length; length appends). Other
  // positions change nothing. Without a block only position 0 works.
  // Returns the new length.
  int Insert(int position, char c);

  // The text. Never null: a string without a block reads as "".
  const char* GetString() const;

  // 1 when the text is empty (or there is no block), else 0.
  int IsEmpty() const;

  // strlen of the text; 0 without a block.
  int GetLength() const;

  // Size of the block, i.e. the capacity including room for the NUL.
  int GetCapacity() const;

  // The byte at `index`; 0 when `index` is outside 0..length-1.
  char GetAt(int index) const;

  // The first `n` bytes (AssignN rules: n < 0 gives the whole text).
  CQString Left(int n) const;
  // From `start` to the end; empty when start < 0 or start >= length.
  CQString Mid(int start) const;
  // As Mid(start), at most `n` bytes (n < 0: to the end).
  CQString Mid(int start, int n) const;

  // Unsigned byte-wise comparison (strcmp order): -1, 0 or 1. A null text
  // counts as "".
  int Compare(const char* text) const;
  // CompareNoCaseSjis(GetString(), text): 0 when equal ignoring the case of
  // ASCII letters, else -1 or 1.
  int CompareNoCase(const char* text) const;

  // Index of the first byte `c` at or after `start` that is not a trail
  // byte (searching from `start` as a character boundary); c == NUL gives
  // the length. -1 when none or when start is outside 0..length.
  int FindChar(char c, int start = 0) const;
  // Index of the first occurrence of `text` at or after `start` that begins
  // on a character boundary; -1 when none, when `text` is null or when start
  // is outside 0..length. An empty `text` matches at `start` unless the
  // rest of the string is empty.
  int Find(const char* text, int start = 0) const;

  // Makes the text empty; the capacity stays.
  void Empty();

  // Remove leading and/or trailing ASCII spaces (0x20) only; tabs, CR, LF
  // and the full-width space stay.
  void Trim();
  void TrimLeft();
  void TrimRight();

  // Folds 'A'-'Z' to 'a'-'z' outside double-byte characters.
  void MakeLower();

  // Replaces every occurrence of `old_text` (found on character boundaries,
  // left to right, not overlapping, never rescanning inserted text) by
  // `new_text` (null: delete). Returns the number of replacements; a null
  // or empty `old_text` changes nothing and returns 0.
  int Replace(const char* old_text, const char* new_text);

  // printf-style formatting into the string (glibc conversions; write a
  // 64-bit decimal as "%" PRId64 or "%lld" with a (long long) cast). The
  // result is never truncated: the block grows until it fits. Returns the
  // length, or -1 when the format cannot be rendered (the string is then
  // empty). No argument may point into this string itself.
  int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int FormatV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));

 private:
  // Appends `n` bytes of `text` (which may lie in this string), growing
  // the block to the new length + 256 when the text and NUL do not fit.
  void AppendBytes(const char* text, int n);

  // A string without a block (it reads as the empty text).
  struct NoBlock {};
  explicit CQString(NoBlock) {}

  CQMemData buffer_;
};

// A new string holding both texts (a null text adds nothing).
CQString operator+(const CQString& a, const char* b);
CQString operator+(const CQString& a, const CQString& b);

#endif  // TOVI_BASE_QSTRING_H_
