/*
 * Adapts mobile pages to the carrier of the handset. DetectCarrier turns request data into a
 * carrier code, and the other functions take that code to write an emoji, to look for the
 * carrier's own emoji in a text, or to close a tag. Writing is driven by a table indexed by emoji,
 * which also maps template variables to emoji, while recognition uses a separate table of byte
 * ranges. The tables are constant, so calls share no changing state.
 */
#include "mobile/carrier.h"

#include <cstring>

#include "base/sjis.h"
#include "base/types.h"

namespace {

struct EmojiCodes {
  const char* docomo;    // two Shift_JIS bytes
  const char* au;        // icon number
  const char* softbank;  // "$", page letter, code letter
  const char* variable;  // template variable, or null
};

// In the order of CQEmojiID.
constexpr EmojiCodes kEmoji[kEmojiCount] = {
    {"\xF9\x87", "180", "$F<", "_e_1"},
    {"\xF9\x88", "181", "$F=", "_e_2"},
    {"\xF9\x89", "182", "$F>", "_e_3"},
    {"\xF9\x8A", "183", "$F?", "_e_4"},
    {"\xF9\x8B", "184", "$F@", "_e_5"},
    {"\xF9\x8C", "185", "$FA", "_e_6"},
    {"\xF9\x8D", "186", "$FB", "_e_7"},
    {"\xF9\x8E", "187", "$FC", "_e_8"},
    {"\xF9\x8F", "188", "$FD", "_e_9"},
    {"\xF9\x90", "325", "$FE", "_e_0"},
    {"\xF9\x85", "818", "$F0", "_e_#"},
    {"\xF9\x7D", "517", "$G_", "_e_logout"},
    {"\xF8\xC4", "112", "$GV", "_e_login"},
    {"\xF9\xBE", "149", "$O!", nullptr},
    {"\xF9\xDC", "61", "$OS", nullptr},
    {"\xF9\x81", "119", "$E4", nullptr},
    {"\xF9\x82", "334", "$F2", nullptr},
    {"\xF9\x55", "68", "$Gv", nullptr},
    {"\xF9\xB0", "326", "$Fm", nullptr},
    {"\xF9\xDA", "807", "$FZ", nullptr},
    {"\xF9\x5E", "67", "$GD", "_e_schedule"},
    {"\xF8\xEA", "103", "$Eh", "_e_report"},
    {"\xF8\xC5", "127", "$GX", nullptr},
};

// Both ends are inclusive.
struct ByteRange {
  BYTE low;
  BYTE high;
};

// The second bytes of one first byte of a carrier's emoji range.
struct EmojiRow {
  int carrier;
  BYTE first;
  ByteRange second[3];
};

// With low above high no byte can match, so this fills unused slots without a separate count.
constexpr ByteRange kNone = {1, 0};
constexpr ByteRange kWide[3] = {{0x40, 0x7E}, {0x80, 0xFC}, kNone};

constexpr EmojiRow kEmojiRows[] = {
    {kCarrierDoCoMo, 0xF8, {kWide[0], kWide[1], kNone}},
    {kCarrierDoCoMo, 0xF9, {kWide[0], kWide[1], kNone}},
    {kCarrierAu, 0xF3, {kWide[0], kWide[1], kNone}},
    {kCarrierAu, 0xF4, {kWide[0], kWide[1], kNone}},
    {kCarrierAu, 0xF6, {kWide[0], kWide[1], kNone}},
    {kCarrierAu, 0xF7, {kWide[0], kWide[1], kNone}},
    {kCarrierSoftBank, 0xF7, {{0x41, 0x7E}, {0x80, 0x9B}, {0xA1, 0xF3}}},
    {kCarrierSoftBank, 0xF9, {{0x41, 0x7E}, {0x80, 0x9B}, {0xA1, 0xED}}},
    {kCarrierSoftBank, 0xFB, {{0x41, 0x7E}, {0x80, 0x8D}, {0xA1, 0xD7}}},
};

int IsEmojiPair(int carrier, BYTE first, BYTE second) {
  for (const EmojiRow& row : kEmojiRows) {
    // Carrier and first byte must both match, since 0xF7 and 0xF9 occur under two carriers with
    // different second bytes. The pair F9 40 is an emoji for DoCoMo but not for SoftBank, whose
    // range starts at 0x41.
    if (row.carrier != carrier || row.first != first) continue;
    for (const ByteRange& range : row.second) {
      if (second >= range.low && second <= range.high) return 1;
    }
  }
  return 0;
}

int IsWord(const CQString& text, const char* word) {
  return CompareNoCaseSjis(text.GetString(), word) == 0;
}

}  // namespace

int DetectCarrier(const char* user_agent, int has_jphone_header) {
  CQString agent(user_agent);
  int slash = agent.FindChar('/');
  // Cutting at the first slash drops version and model, so "DoCoMo/2.0" is compared as "DoCoMo".
  if (slash >= 0) agent = agent.Left(slash);
  if (FindTextSjis(agent.GetString(), "UP.Browser") != nullptr) {
    return kCarrierAu;
  }
  if (IsWord(agent, "ApacheBench")) return kCarrierAu;
  if (IsWord(agent, "DoCoMo")) return kCarrierDoCoMo;
  if (IsWord(agent, "J-PHONE") || IsWord(agent, "Vodafone") ||
      IsWord(agent, "SoftBank")) {
    return kCarrierSoftBank;
  }
  CQString head = agent.Left(4);
  if (IsWord(head, "KDDI")) return kCarrierAu;
  if (IsWord(head, "FOMA")) return kCarrierDoCoMo;
  // The header flag is consulted last, so it cannot overrule an agent name that was recognised.
  return has_jphone_header ? kCarrierSoftBank : kCarrierNone;
}

int WriteEmoji(int carrier, CQEmojiID emoji, CQString& out, int append) {
  // Emptying comes before the range check, so out is cleared even when the emoji is invalid. The
  // kEmojiCount that KeyEmoji and FindEmojiVariable return for no match can be passed in and gives
  // 0.
  if (!append) out.Empty();
  if (emoji < 0 || emoji >= kEmojiCount) return 0;
  const EmojiCodes& codes = kEmoji[emoji];
  CQString piece;
  switch (carrier) {
    case kCarrierDoCoMo:
      out.Append(codes.docomo);
      return 1;
    case kCarrierAu:
      piece.Format("<img localsrc=\"%s\" />", codes.au);
      out.Append(piece);
      return 1;
    case kCarrierSoftBank:
      out.AppendChar('\x1B');
      out.Append(codes.softbank);
      out.AppendChar('\x0F');
      return 1;
    default:
      return 0;
  }
}

CQEmojiID KeyEmoji(char key) {
  if (key >= '1' && key <= '9') {
    // Relies on the keys 1 to 9 being consecutive in CQEmojiID: '3' gives kEmojiKey1 + 2, which is
    // kEmojiKey3. Zero comes after 9 there and needs its own test.
    return static_cast<CQEmojiID>(kEmojiKey1 + (key - '1'));
  }
  if (key == '0') return kEmojiKey0;
  if (key == '#') return kEmojiKeySharp;
  return kEmojiCount;
}

CQEmojiID FindEmojiVariable(const char* name) {
  for (int i = 0; i < kEmojiCount; ++i) {
    const char* variable = kEmoji[i].variable;
    // Emoji without a template variable have a null name and must be skipped before the
    // comparison.
    if (variable != nullptr && CompareNoCaseSjis(name, variable) == 0) {
      return static_cast<CQEmojiID>(i);
    }
  }
  return kEmojiCount;
}

int HasCarrierEmoji(int carrier, const char* text) {
  if (text == nullptr || carrier == kCarrierNone) return 0;
  for (const BYTE* at = reinterpret_cast<const BYTE*>(text); *at != 0; ++at) {
    if (!IsSjisLeadByte(*at)) continue;
    // A lead byte right before the terminator has no partner; stopping here keeps the step below
    // from running past the end of the text.
    if (at[1] == 0) return 0;
    if (IsEmojiPair(carrier, at[0], at[1])) return 1;
    // Together with the loop's own step this skips the whole character, so a second byte is not
    // mistaken for the start of another pair.
    ++at;
  }
  return 0;
}

const char* GetEmptyTagClose(int carrier) {
  return carrier == kCarrierAu ? " /" : "";
}
