/*
 * Decides whether a textual IPv4 address lies in one of the ranges listed in a text file. The
 * small readers advance a shared cursor, and their callers check the separator or the end of text
 * that follows. Both public parsers fill their result only on success, and the file check reads
 * line by line until the first range that matches.
 */
#include "mobile/carrier_address.h"

#include "base/file_system.h"
#include "base/qstring.h"
#include "base/stdio_file.h"

namespace {

int IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads 1-3 decimal digits at *at into *number (at most `limit`) and moves
// past them: 1; 0 when there is no digit, a fourth digit or a larger value.
int ReadNumber(const char** at, DWORD limit, DWORD* number) {
  DWORD value = 0;
  int digits = 0;
  while (**at >= '0' && **at <= '9') {
    // Stopping at a fourth digit keeps the value at 999 or less, so it cannot overflow, and
    // refuses "0001" too.
    if (++digits > 3) return 0;
    value = value * 10 + static_cast<DWORD>(**at - '0');
    ++*at;
  }
  if (digits == 0 || value > limit) return 0;
  *number = value;
  return 1;
}

// The four numbers of a dotted address at *at, moving past them.
int ReadAddress(const char** at, DWORD* address) {
  DWORD value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *(*at)++ != '.') return 0;
    DWORD octet;
    if (!ReadNumber(at, 255, &octet)) return 0;
    value = value << 8 | octet;
  }
  *address = value;
  return 1;
}

}  // namespace

int ParseIPv4Address(const char* text, DWORD* address) {
  if (text == nullptr) return 0;
  const char* at = text;
  DWORD value;
  if (!ReadAddress(&at, &value) || *at != '\0') return 0;
  *address = value;
  return 1;
}

int ParseAddressRange(const char* line, CQAddressRange* range) {
  if (line == nullptr) return 0;
  const char* at = line;
  while (IsBlank(*at)) ++at;
  DWORD network;
  DWORD prefix;
  if (!ReadAddress(&at, &network) || *at++ != '/' ||
      !ReadNumber(&at, 32, &prefix) || prefix == 0) {
    return 0;
  }
  while (IsBlank(*at)) ++at;
  if (*at != '\0') return 0;
  // For /24 the shift leaves 0xFF, so the mask is 0xFFFFFF00. A prefix of 32 is handled apart
  // because shifting a 32-bit value by 32 is undefined.
  DWORD mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
  if ((network & ~mask) != 0) return 0;
  range->network = network;
  range->mask = mask;
  return 1;
}

int IsAddressInRangeFile(const char* remote, const char* path) {
  DWORD address;
  if (!ParseIPv4Address(remote, &address) || !IsFile(path)) return 0;
  CQStdioFile file;
  if (!file.Open(
          path, CQFile::modeRead | CQFile::shareDenyWrite | CQFile::typeText)) {
    return 0;
  }
  CQString line;
  CQAddressRange range;
  while (file.ReadString(line)) {
    if (ParseAddressRange(line.GetString(), &range) &&
        (address & range.mask) == range.network) {
      return 1;
    }
  }
  return 0;
}
