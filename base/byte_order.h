// The byte order of the stored files: every u32 of a record header, a
// record body, an index page or a file header is little-endian, whatever
// the machine's own order.
#ifndef TOVI_BASE_BYTE_ORDER_H_
#define TOVI_BASE_BYTE_ORDER_H_

#include "base/types.h"

// The u32 in the four bytes at `p`.
inline DWORD GetU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
         static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

// Writes `value` into the four bytes at `p`.
inline void PutU32(BYTE* p, DWORD value) {
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
  p[2] = static_cast<BYTE>(value >> 16);
  p[3] = static_cast<BYTE>(value >> 24);
}

#endif  // TOVI_BASE_BYTE_ORDER_H_
