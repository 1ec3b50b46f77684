// Fixed-width names used throughout the system.
//
// The stored formats are defined in 8-, 16-, 32- and 64-bit little-endian
// words; these names say which width a field has. Results of operations are
// plain ints (1 done, 0 failed) unless a header says otherwise.
#ifndef TOVI_BASE_TYPES_H_
#define TOVI_BASE_TYPES_H_

#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int64_t INT64;
typedef uint64_t UINT64;

#endif  // TOVI_BASE_TYPES_H_
