// The carriers' gateway address ranges (mobileip.ini): a handset id header
// is trusted only on a request whose REMOTE_ADDR lies in one of them.
//
// File format: one IPv4 range per line, "a.b.c.d/n": four decimal numbers
// 0-255 (digits only, at most three each) separated by ".", a "/", and the
// prefix length n, 1 to 32 (digits only); blanks and a CR at either end of
// the line are ignored. The address must be the network address itself
// (no bit set after the first n). Every other line is refused and counts
// for nothing: a malformed line, a host address with a prefix, and a
// prefix of 0 (such as 0.0.0.0/0, which would trust every address on
// earth). There is no comment syntax; a refused line is simply skipped. A
// missing file trusts no address.
#ifndef TOVI_MOBILE_CARRIER_ADDRESS_H_
#define TOVI_MOBILE_CARRIER_ADDRESS_H_

#include "base/types.h"

// One range: the network address and its mask, host order.
struct CQAddressRange {
  DWORD network = 0;
  DWORD mask = 0;
};

// A dotted IPv4 address of exactly four decimal numbers 0-255 into
// *address (host order): 1; 0 for anything else (IPv6, blanks, signs, a
// fifth part, empty parts, more than three digits).
int ParseIPv4Address(const char* text, DWORD* address);

// One line of the file into *range: 1; 0 for a refused line.
int ParseAddressRange(const char* line, CQAddressRange* range);

// 1 when `remote` (REMOTE_ADDR) is a dotted IPv4 address inside a range of
// the file at `path`; 0 when it is not, when the address does not parse,
// and when the file is missing, a directory or cannot be read.
int IsAddressInRangeFile(const char* remote, const char* path);

#endif  // TOVI_MOBILE_CARRIER_ADDRESS_H_
