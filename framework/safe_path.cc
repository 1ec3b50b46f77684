/*
 * Judges path text byte by byte, stepping over whole Shift_JIS pairs so that a trail byte equal to
 * a backslash is not taken for a separator. A path is cut at its separators, and each piece must
 * pass the check used for a single name.
 */
#include "framework/safe_path.h"

#include <cstring>

#include "base/sjis.h"

namespace {

// 1 when the `length` bytes at `name` form a safe name.
int IsSafeComponent(const char* name, int length) {
  if (length <= 0) return 0;
  if ((length == 1 && name[0] == '.') ||
      (length == 2 && name[0] == '.' && name[1] == '.')) {
    return 0;
  }
  for (int i = 0; i < length; ++i) {
    BYTE b = static_cast<BYTE>(name[i]);
    if (IsSjisLeadByte(b)) {
      // A lead byte at the end is refused, since it could pair with whatever is appended next.
      if (i + 1 >= length) return 0;
      if (IsSjisTrailByte(static_cast<BYTE>(name[i + 1]))) {
        ++i;
        continue;
      }
    }
    if (b < 0x20 || b == 0x7F || b == '/' || b == '\\' || b == ':') return 0;
  }
  return 1;
}

}  // namespace

int IsSafeName(const char* name) {
  return name != nullptr &&
         IsSafeComponent(name, static_cast<int>(strlen(name)));
}

int IsSafeRelativePath(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  const char* start = path;
  const char* p = path;
  for (;;) {
    BYTE b = static_cast<BYTE>(*p);
    if (IsSjisLeadByte(b) && IsSjisTrailByte(static_cast<BYTE>(p[1]))) {
      p += 2;
      continue;
    }
    if (b == '/' || b == '\\' || b == '\0') {
      // In "a//b" the middle piece has length 0 and fails.
      if (!IsSafeComponent(start, static_cast<int>(p - start))) return 0;
      if (b == '\0') return 1;
      start = p + 1;
    }
    ++p;
  }
}
