// Conversion between code page 932 (Windows Shift_JIS) and UTF-8 through the
// C library's iconv.
//
// iconv stops at the first byte sequence it cannot convert; the callers of
// this system expect a conversion never to fail. ConvertCharset therefore
// replaces each character it cannot convert (an invalid byte sequence, or a
// valid character that has no code on the other side) by '?' and goes on.
//
// The iconv descriptor of a direction is opened on the first conversion in
// that direction and kept for the life of the process; a process that never
// converts never loads the conversion modules. Not thread-safe (each program
// runs one request on one thread).
#ifndef TOVI_PLATFORM_CHARSET_H_
#define TOVI_PLATFORM_CHARSET_H_

#include <cstddef>
#include <string>

enum class CharsetDirection {
  kCp932ToUtf8,
  kUtf8ToCp932,
};

// Converts `length` bytes at `in` (may hold NUL bytes, which convert to NUL)
// and appends the result to `out`. A character that cannot be converted
// becomes one '?'; a truncated character at the end of the input also
// becomes one '?'. When the conversion modules cannot be loaded at all,
// ASCII bytes are copied and every other byte becomes '?'.
// Returns the number of replaced characters (0 for a clean conversion).
size_t ConvertCharset(CharsetDirection direction, const char* in, size_t length,
                      std::string* out);

#endif  // TOVI_PLATFORM_CHARSET_H_
