/*
 * Keeps a NUL-terminated byte text in a growable block and measures it with strlen whenever a
 * length is needed, so there is no stored length to keep in step. The block may be absent, as
 * after a move; GetString then reads as "", and code that writes into the block tests its size
 * first or allocates. Searching, case folding and replacing go through the helpers of base/sjis.h,
 * so that they step by character rather than by byte.
 */
#include "base/qstring.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/sjis.h"

namespace {

// Spare bytes added at each growth, so that runs of short appends seldom reallocate. Assigning 300
// bytes to a default string gives a block of 556.
const int kGrowStep = 256;

char* Text(CQMemData& buffer) {
  return reinterpret_cast<char*>(buffer.GetBuffer());
}

}  // namespace

CQString::CQString() { buffer_.AllocText(kGrowStep); }

CQString::CQString(const char* text) { Assign(text); }

CQString::CQString(const char* text, int n) { AssignN(text, n); }

CQString::CQString(const CQString& other) { Assign(other.GetString()); }

CQString::CQString(CQString&& other) noexcept
    : buffer_(std::move(other.buffer_)) {}

CQString& CQString::operator=(const CQString& other) {
  if (this != &other) Assign(other.GetString());
  return *this;
}

CQString& CQString::operator=(CQString&& other) noexcept {
  buffer_ = std::move(other.buffer_);
  return *this;
}

CQString& CQString::operator=(const char* text) {
  Assign(text);
  return *this;
}

CQString::~CQString() {}

CQString CQString::Exact(const char* text, int n) {
  // Starting without a block avoids the default 256 bytes; if the allocation below fails, the
  // result still reads as "".
  CQString result{NoBlock()};
  if (text == nullptr) text = "";
  int length = n < 0 ? static_cast<int>(strlen(text))
                     : static_cast<int>(strnlen(text, n));
  if (result.buffer_.AllocText(length + 1)) {
    char* buffer = Text(result.buffer_);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  return result;
}

void CQString::Assign(const char* text) {
  if (text == nullptr) text = "";
  int length = static_cast<int>(strlen(text));
  // A text of this length cannot lie inside the block, so the block may be
  // replaced before copying.
  if (length >= buffer_.GetSize() && !buffer_.AllocText(length + kGrowStep)) {
    return;
  }
  // The text may be a later part of this same string, hence memmove; the extra byte carries the
  // NUL along.
  memmove(Text(buffer_), text, length + 1);
}

void CQString::Assign(const CQString& other) {
  if (this != &other) Assign(other.GetString());
}

void CQString::AssignN(const char* text, int n) {
  if (text == nullptr) {
    Empty();
    return;
  }
  // With n >= 0 no more than n bytes are read, so the source needs no NUL within them. For "abc",
  // n = 5 gives length 3.
  int length = n < 0 ? static_cast<int>(strlen(text))
                     : static_cast<int>(strnlen(text, n));
  if (length >= buffer_.GetSize() && !buffer_.AllocText(length + kGrowStep)) {
    return;
  }
  char* buffer = Text(buffer_);
  memmove(buffer, text, length);
  // Written after the move: in an overlapping source, an earlier NUL could overwrite a byte still
  // to be copied.
  buffer[length] = '\0';
}

void CQString::AppendChar(char c) {
  if (c == '\0') return;
  int length = GetLength();
  // Both the new byte and the NUL must fit. At length 254 a 256-byte block is just enough; at 255
  // it grows to 512.
  if (length + 1 >= buffer_.GetSize() &&
      !buffer_.ResizeText(buffer_.GetSize() + kGrowStep)) {
    return;
  }
  char* buffer = Text(buffer_);
  buffer[length] = c;
  buffer[length + 1] = '\0';
}

void CQString::Append(const char* text) {
  if (text != nullptr) AppendBytes(text, static_cast<int>(strlen(text)));
}

void CQString::Append(const CQString& other) {
  // The length is taken before anything is written, so appending a string to itself doubles it.
  AppendBytes(other.GetString(), other.GetLength());
}

int CQString::AppendN(const char* text, int n) {
  if (text != nullptr && n >= 0) {
    AppendBytes(text, static_cast<int>(strnlen(text, n)));
  }
  return GetLength();
}

void CQString::AppendBytes(const char* text, int n) {
  int length = GetLength();
  int capacity = buffer_.GetSize();
  if (length + n >= capacity) {
    // The text may be part of this string; find it again after the move.
    uintptr_t base = reinterpret_cast<uintptr_t>(buffer_.GetData());
    // Compared as integers, because C++ gives no dependable order to pointers into unrelated
    // blocks.
    uintptr_t at = reinterpret_cast<uintptr_t>(text);
    bool inside = base != 0 && at >= base && at < base + capacity;
    if (!buffer_.ResizeText(length + n + kGrowStep)) return;
    if (inside) text = Text(buffer_) + (at - base);
  }
  char* buffer = Text(buffer_);
  // Copies no NUL: when the string is appended to itself, its old terminator is overwritten by the
  // first byte copied, so the next line must write a new one.
  memmove(buffer + length, text, n);
  buffer[length + n] = '\0';
}

int CQString::Insert(int position, char c) {
  if (buffer_.GetSize() == 0) {
    if (position == 0) AppendChar(c);
    return GetLength();
  }
  int length = GetLength();
  if (position < 0 || position > length) return length;
  if (length + 1 >= buffer_.GetSize() &&
      !buffer_.ResizeText(length + kGrowStep)) {
    return length;
  }
  char* buffer = Text(buffer_);
  // Shifts the tail together with its NUL. Inserting 'X' at 1 in "abc" moves 3 bytes and gives
  // "aXbc".
  memmove(buffer + position + 1, buffer + position, length - position + 1);
  buffer[position] = c;
  // Measured again rather than taken as length + 1, because inserting a NUL cuts the text at that
  // position.
  return GetLength();
}

const char* CQString::GetString() const {
  const char* text = buffer_.GetString();
  return text != nullptr ? text : "";
}

int CQString::IsEmpty() const { return GetString()[0] == '\0'; }

int CQString::GetLength() const {
  return static_cast<int>(strlen(GetString()));
}

int CQString::GetCapacity() const { return buffer_.GetSize(); }

char CQString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return '\0';
  return GetString()[index];
}

CQString CQString::Left(int n) const { return CQString(GetString(), n); }

CQString CQString::Mid(int start) const { return Mid(start, -1); }

CQString CQString::Mid(int start, int n) const {
  if (start < 0 || start >= GetLength()) return CQString();
  return CQString(GetString() + start, n);
}

int CQString::Compare(const char* text) const {
  int result = strcmp(GetString(), text != nullptr ? text : "");
  // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CQString::CompareNoCase(const char* text) const {
  return CompareNoCaseSjis(GetString(), text);
}

int CQString::FindChar(char c, int start) const {
  // A start equal to the length is allowed: the search then begins at the NUL, still inside the
  // block.
  if (start < 0 || start > GetLength()) return -1;
  const char* text = GetString();
  const char* found = FindCharSjis(text + start, c);
  return found != nullptr ? static_cast<int>(found - text) : -1;
}

int CQString::Find(const char* text, int start) const {
  if (text == nullptr || start < 0 || start > GetLength()) return -1;
  const char* own = GetString();
  const char* found = FindTextSjis(own + start, text);
  return found != nullptr ? static_cast<int>(found - own) : -1;
}

void CQString::Empty() {
  if (buffer_.GetSize() > 0) Text(buffer_)[0] = '\0';
}

void CQString::Trim() {
  // Trimming the right end first leaves fewer bytes for TrimLeft to move, and none when the text
  // is all spaces.
  TrimRight();
  TrimLeft();
}

void CQString::TrimLeft() {
  if (buffer_.GetSize() == 0) return;
  char* buffer = Text(buffer_);
  int skip = 0;
  while (buffer[skip] == ' ') ++skip;
  if (skip > 0) memmove(buffer, buffer + skip, strlen(buffer + skip) + 1);
}

void CQString::TrimRight() {
  if (buffer_.GetSize() == 0) return;
  char* buffer = Text(buffer_);
  // 0x20 is never a trail byte, so no character is cut here.
  int length = static_cast<int>(strlen(buffer));
  while (length > 0 && buffer[length - 1] == ' ') buffer[--length] = '\0';
}

void CQString::MakeLower() {
  if (buffer_.GetSize() == 0) return;
  for (char* p = Text(buffer_); *p != '\0'; ++p) {
    if (IsSjisLeadByte(static_cast<BYTE>(*p))) {
      // A lead byte with nothing after it ends the walk; stepping over its missing partner would
      // skip the NUL and run past the text.
      if (p[1] == '\0') break;
      // A trail byte can have the value of an ASCII letter: in 0x83 0x41 the second byte equals
      // 'A', and folding it would change the character.
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
}

int CQString::Replace(const char* old_text, const char* new_text) {
  if (old_text == nullptr || old_text[0] == '\0') return 0;
  const char* rest = GetString();
  const char* found = FindTextSjis(rest, old_text);
  // Most texts hold nothing to replace: no new block for them.
  if (found == nullptr) return 0;
  int old_length = static_cast<int>(strlen(old_text));
  // Built apart, because `rest`, and possibly both arguments, point into this string until the
  // final Assign. Replacing "X" by "XX" in "aXbX" collects "a", "XX", "b", "XX" and returns 2.
  CQString result;
  int count = 0;
  for (; found != nullptr; found = FindTextSjis(rest, old_text)) {
    result.AppendN(rest, static_cast<int>(found - rest));
    result.Append(new_text);
    // Resuming behind the match keeps matches from overlapping, and since old_text is not empty
    // the loop always advances.
    rest = found + old_length;
    ++count;
  }
  result.Append(rest);
  Assign(result);
  return count;
}

int CQString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatV(format, args);
  va_end(args);
  return length;
}

int CQString::FormatV(const char* format, va_list args) {
  if (format == nullptr) format = "";
  if (buffer_.GetSize() == 0 && !buffer_.AllocText(kGrowStep)) return -1;
  for (;;) {
    int capacity = buffer_.GetSize();
    va_list attempt;
    // vsnprintf uses up the list it is given, so each attempt needs its own copy of args.
    va_copy(attempt, args);
    int length = vsnprintf(Text(buffer_), capacity, format, attempt);
    va_end(attempt);
    if (length < 0) {
      // glibc reports the needed length, never "too small"; a negative
      // result is a conversion that cannot be rendered, and growing would
      // not help.
      Empty();
      return -1;
    }
    // The reported length leaves out the NUL, so a length equal to the capacity does not fit: 256
    // bytes in a 256-byte block lead to a second pass with 512.
    if (length < capacity) return length;
    if (!buffer_.AllocText(length + kGrowStep)) return -1;
  }
}

CQString operator+(const CQString& a, const char* b) {
  CQString result(a);
  result.Append(b);
  return result;
}

CQString operator+(const CQString& a, const CQString& b) {
  CQString result(a);
  result.Append(b);
  return result;
}
