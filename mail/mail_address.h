// Mail addresses: parsing the address lists users type ("Name <a@b>",
// "\"Last, First\" <a@b>", bare addresses, groups, comments) into
// CQMailAddress objects, and the small quoting helpers of address headers.
//
// Texts are Shift_JIS; every scan keeps to character boundaries, so a trail
// byte is never taken for a quote, bracket or separator. Parsing never fails
// on syntax: an unbalanced quote, bracket or parenthesis runs to the end of
// the text.
#ifndef TOVI_MAIL_MAIL_ADDRESS_H_
#define TOVI_MAIL_MAIL_ADDRESS_H_

#include "base/ptr_list.h"
#include "base/qstring.h"

class CQMailAddress {
 public:
  CQMailAddress();
  virtual ~CQMailAddress();

  // Empties the display name and the address (the source stays).
  virtual void Clear();

  // The piece of the list text this address came from.
  CQString source;
  // Escapes removed, trimmed; empty when the text had no angle brackets.
  // Quotes of a quoted name stay.
  CQString display_name;
  // The mailbox with comments, quotes, blanks and every CR and LF removed.
  CQString address;
};

// Splits `text` at "," and ";" outside quotes, comments and [literals]
// (a group name up to its ":" is dropped), trims each piece and appends a
// parsed CQMailAddress for every non-empty piece to `list` (which owns
// them). Answers 1, or 0 when memory runs out.
int ParseMailAddressList(const char* text, CQPtrList<CQMailAddress>& list);

// Fills the display name and address of `address` from one address text.
// Without "<" only the address is set; the display name is not touched.
void ParseMailAddress(const char* text, CQMailAddress& address);

// Puts a non-empty display name in double quotes: every backslash, and every
// double quote that is not the first or the last character, gets a backslash
// in front; a quote is added at the start and end unless already there.
void QuoteDisplayName(CQString& text);

// Puts "<" before and ">" after a non-empty address unless already there.
void EncloseAddress(CQString& text);

#endif  // TOVI_MAIL_MAIL_ADDRESS_H_
