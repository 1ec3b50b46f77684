// The three Japanese mobile carriers: how a request tells its carrier, how
// each writes pictograms (emoji), which bytes of a Shift_JIS text are a
// carrier's emoji, and how each wants empty elements closed.
//
// Carrier codes: kCarrierNone (0) a browser that is no handset (a PC or
// another browser), kCarrierDoCoMo (1), kCarrierAu (2), kCarrierSoftBank
// (3).
//
// Emoji forms. DoCoMo: two Shift_JIS bytes of its private range, written
// raw. au: an img element with the icon number, <img localsrc="N" />.
// SoftBank: the escape byte 0x1B, three ASCII characters ("$", a page
// letter, a code letter) and the shift-in byte 0x0F. No handset: nothing.
#ifndef TOVI_MOBILE_CARRIER_H_
#define TOVI_MOBILE_CARRIER_H_

#include "base/qstring.h"

enum CQCarrierCode {
  kCarrierNone = 0,
  kCarrierDoCoMo = 1,
  kCarrierAu = 2,
  kCarrierSoftBank = 3,
};

// The carrier of a request from its HTTP_USER_AGENT (null: none) and
// whether it carries any of the SoftBank headers HTTP_X_JPHONE_COLOR,
// _DISPLAY, _MSNAME or _SOUND. The part of the agent before its first
// "/" decides: containing "UP.Browser" (exact case) or equal to
// "ApacheBench": au; "DoCoMo": DoCoMo; "J-PHONE", "Vodafone", "SoftBank":
// SoftBank; else its first four characters "KDDI": au, "FOMA": DoCoMo;
// else the SoftBank headers: SoftBank; else none. Whole words compare
// without regard to ASCII case.
int DetectCarrier(const char* user_agent, int has_jphone_header);

// The emoji the mobile pages write; each has one code per carrier.
enum CQEmojiID {
  kEmojiKey1,
  kEmojiKey2,
  kEmojiKey3,
  kEmojiKey4,
  kEmojiKey5,
  kEmojiKey6,
  kEmojiKey7,
  kEmojiKey8,
  kEmojiKey9,
  kEmojiKey0,
  kEmojiKeySharp,
  kEmojiLogout,
  kEmojiLogin,
  kEmojiEdit,
  kEmojiDelete,
  kEmojiList,
  kEmojiUnread,
  kEmojiRecipient,
  kEmojiMark,
  kEmojiCopy,
  kEmojiSchedule,
  kEmojiReport,
  kEmojiNote,
  kEmojiCount,
};

// Appends the emoji in the carrier's form to `out` (emptied first unless
// `append`): 1; 0 for a browser that is no handset (nothing added).
int WriteEmoji(int carrier, CQEmojiID emoji, CQString& out, int append);

// The emoji of a dial key '0'-'9' or '#'; kEmojiCount for any other
// character.
CQEmojiID KeyEmoji(char key);

// The emoji shown by the template variable `name` ("_e_1" ... "_e_9",
// "_e_0", "_e_#", "_e_logout", "_e_login", "_e_schedule", "_e_report";
// ASCII case ignored); kEmojiCount for any other name.
CQEmojiID FindEmojiVariable(const char* name);

// 1 when the Shift_JIS text holds a double-byte character in the emoji
// range of the carrier: DoCoMo first byte F8 or F9; au F3, F4, F6 or F7
// (second byte 40-7E or 80-FC for both); SoftBank F7 with 41-7E, 80-9B or
// A1-F3, F9 with 41-7E, 80-9B or A1-ED, FB with 41-7E, 80-8D or A1-D7.
// 0 for a null text and for kCarrierNone.
int HasCarrierEmoji(int carrier, const char* text);

// The mark that closes an empty element before its ">": " /" for au,
// "" for the others.
const char* GetEmptyTagClose(int carrier);

#endif  // TOVI_MOBILE_CARRIER_H_
