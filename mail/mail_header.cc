/*
 * Turns names and values into mail header fields. EncodeHeaderValue passes plain ASCII through;
 * for other text it converts the charset, cuts the result with SplitForEncodedWords and, in B
 * encoding, wraps each piece as a base64 encoded word. EncodeAddressList sends every display name
 * through it and folds the lines between mailboxes, and WriteHeaderField ends a single field and
 * appends it to the output. The header array owns its headers and is keyed by normalised names,
 * which AddHeader and FindHeader produce for their callers.
 */
#include "mail/mail_header.h"

#include <new>

#include "base/jcode.h"
#include "base/mime_coder.h"
#include "base/sjis.h"
#include "mail/mail_error.h"
#include "mail/mail_tables.h"

namespace {

const char kEsc = '\x1b';

// " Subject" and "SUBJECT" both become "subject". Adding and finding must go through the same
// form, so code that calls Insert or Find directly has to pass such a key.
std::string HeaderKey(const char* name) {
  CQString key(name);
  key.Trim();
  key.MakeLower();
  return std::string(key.GetString());
}

// Turns each CR LF, CR or LF of a header value into one blank: a line
// break would end the field there and let the rest stand as a field of its
// own. Byte by byte, so that a lead byte before a CR or LF cannot hide it.
void FlattenLineBreaks(CQString& text) {
  CQString flat;
  for (const char* p = text.GetString(); *p != '\0'; ++p) {
    // Steps onto the LF of a pair so that it yields one blank: "a\r\nb" becomes "a b", while
    // "\n\n" becomes two blanks.
    if (*p == '\r' && p[1] == '\n') ++p;
    flat.AppendChar(*p == '\r' || *p == '\n' ? ' ' : *p);
  }
  text = flat;
}

// Length of the text after its last LF, on character boundaries.
int CurrentLineLength(const CQString& text) {
  const char* start = text.GetString();
  const char* lf = FindLastCharSjis('\n', start);
  // For "ab\r\ncde" the length is 7 and the LF stands at 3, so the last line has 7 - 3 - 1 = 3
  // bytes.
  return lf == nullptr ? text.GetLength()
                       : text.GetLength() - static_cast<int>(lf - start) - 1;
}

int ConvertToMailCharset(CQString& text, int charset_id) {
  if (charset_id == kMailCharsetIso2022jp) return ConvertToIso2022jp(text);
  if (charset_id == kMailCharsetSjis) return ConvertToSjis(text);
  if (charset_id == kMailCharsetUtf8) return ConvertToUtf8(text);
  // Any other id leaves the bytes unchanged and counts as success; EncodeHeaderValue turns away
  // kMailCharsetUnset before calling.
  return 1;
}

// The escape at `p` in ISO-2022-JP text: its length, whether it switches to
// a double-byte set and the escape that reopens that set in a new piece.
struct JisEscape {
  int length;
  bool double_byte;
  // Null marks an unknown ESC, which must not change the current set. An empty string marks a
  // single-byte set, which needs no reopening.
  const char* reopen;
};

// Expects an ESC at p in NUL-terminated text. Each further byte is read only after the one before
// it has matched, so an escape cut off by the end of the text is not read past its NUL.
JisEscape ReadEscape(const char* p) {
  if (p[1] == '$' && (p[2] == '@' || p[2] == 'B')) return {3, true, "\x1b$B"};
  if (p[1] == '$' && p[2] == '(' && p[3] == 'D') return {4, true, "\x1b$(D"};
  if (p[1] == '&' && p[2] == '@' && p[3] == kEsc && p[4] == '$' &&
      p[5] == 'B') {
    return {6, true, "\x1b&@\x1b$B"};
  }
  if (p[1] == '(' && (p[2] == 'B' || p[2] == 'I' || p[2] == 'J')) {
    return {3, false, ""};
  }
  return {1, false, nullptr};  // an unknown ESC is one plain byte
}

// Half-width katakana are no Japanese characters to ContainsKanji, yet no
// header may carry them (or any other byte above 0x7F) unencoded.
bool NeedsEncoding(const CQString& text) {
  if (ContainsKanji(text.GetString())) return true;
  for (const char* p = text.GetString(); *p != '\0'; ++p) {
    if (static_cast<BYTE>(*p) >= 0x80) return true;
  }
  return false;
}

// Removes the quotes around a quoted display name and their escapes.
void UnquoteDisplayName(CQString& text) {
  int length = text.GetLength();
  // Both outer quotes must be there; a name with a quote on one side only is left as it is.
  if (length < 2 || text.GetAt(0) != '"' || text.GetAt(length - 1) != '"') {
    return;
  }
  CQString inner = text.Mid(1, length - 2);
  CQString out;
  const BYTE* p = reinterpret_cast<const BYTE*>(inner.GetString());
  for (; *p != 0; ++p) {
    // The second byte of a Shift_JIS character can be 0x5C, the backslash. Copying the pair whole
    // keeps it from being taken for an escape.
    if (IsSjisLeadByte(*p) && p[1] != 0) {
      out.AppendChar(static_cast<char>(*p));
      out.AppendChar(static_cast<char>(*++p));
    } else if (*p == '\\' && p[1] != 0) {
      out.AppendChar(static_cast<char>(*++p));
    } else {
      out.AppendChar(static_cast<char>(*p));
    }
  }
  text = out;
}

}  // namespace

CQMailHeader::CQMailHeader()
    : charset_id(kMailCharsetIso2022jp), encoding(kMailHeaderB) {}

CQMailHeader::~CQMailHeader() = default;

void CQMailHeader::Clear() {
  raw_text.Empty();
  name.Empty();
  value.Empty();
  charset_id = kMailCharsetIso2022jp;
  encoding = kMailHeaderB;
}

CQMailHeaderArray::CQMailHeaderArray() = default;

CQMailHeaderArray::~CQMailHeaderArray() { DeleteAll(); }

int CQMailHeaderArray::Insert(const std::string& key, CQMailHeader* header) {
  map_.emplace(key, header);
  return 1;
}

CQMailHeader* CQMailHeaderArray::Find(const std::string& key) const {
  auto found = map_.find(key);
  return found == map_.end() ? nullptr : found->second;
}

void CQMailHeaderArray::DeleteAll() {
  for (auto& entry : map_) delete entry.second;
  // The pointers are dead after the loop, so the map must be emptied before it is used again.
  map_.clear();
}

// The array owns the header after a 1. After a 0 it still belongs to the caller, which is why
// CopyHeaders deletes its copy.
int AddHeader(CQMailHeader* header, CQMailHeaderArray& array,
              const char* name) {
  std::string key = HeaderKey(name);
  if (key.empty() || header == nullptr) {
    g_MailErrorCode = kMailErrInternal;
    return 0;
  }
  return array.Insert(key, header);
}

CQMailHeader* FindHeader(const CQMailHeaderArray& array, const char* name) {
  return array.Find(HeaderKey(name));
}

// Makes new header objects, so both arrays can be destroyed independently. Headers with a blank
// name are skipped and not counted. An answer of 0 can mean that nothing was copied or that memory
// ran out; in the latter case copies made earlier stay in the destination.
int CopyHeaders(CQMailHeaderArray& destination,
                const CQMailHeaderArray& source) {
  int count = 0;
  for (const auto& entry : source) {
    const CQMailHeader* from = entry.second;
    CQMailHeader* copy = new (std::nothrow) CQMailHeader();
    if (copy == nullptr) {
      g_MailErrorCode = kMailErrNoMemory;
      return 0;
    }
    copy->raw_text = from->raw_text;
    copy->name = from->name;
    copy->value = from->value;
    copy->charset_id = from->charset_id;
    copy->encoding = from->encoding;
    if (!AddHeader(copy, destination, copy->name.GetString())) {
      delete copy;
      continue;
    }
    ++count;
  }
  return count;
}

// The result has no closing CR LF. With an empty name only the value or the encoded words are
// written, as EncodeAddressList needs for every mailbox after the first.
int EncodeHeaderValue(const char* name, const char* value, int charset_id,
                      int encoding, CQString& out) {
  BuildMailCharsetTable();
  out.Empty();
  CQString head(name);
  CQString text(value);
  // Done before the trim, so that line breaks at either end become blanks and vanish with it.
  FlattenLineBreaks(text);
  text.Trim();
  // Must look at the text before conversion: ISO-2022-JP consists of 7-bit bytes only and would no
  // longer show that it needs encoding.
  if (!NeedsEncoding(text)) {
    if (!head.IsEmpty()) {
      out = head;
      out.Append(": ");
    }
    out.Append(text);
    return 1;
  }
  if (charset_id == kMailCharsetUnset ||
      !ConvertToMailCharset(text, charset_id)) {
    g_MailErrorCode = kMailErrCharset;
    return 0;
  }
  const char* charset = GetCharsetName(charset_id);
  if (!head.IsEmpty()) head.Append(":");
  if (encoding != kMailHeaderB) {
    out = head;
    out.Append(" =?");
    if (charset != nullptr) out.Append(charset);
    out.Append("?");
    out.Append(text);
    out.Append("?=\"");
    return 1;
  }
  CQString prefix(" =?");
  if (charset != nullptr) prefix.Append(charset);
  prefix.Append("?B?");
  // Longer names leave less room on the line. "Subject" in ISO-2022-JP gives 37 - 7 = 30 bytes a
  // piece, which base64 makes 40 characters; a name of 30 letters would give 7 and is raised to
  // 15.
  int size = (charset_id == kMailCharsetUtf8 ? 996 : 37) -
             static_cast<int>(CQString(name).GetLength());
  if (size < 15) size = 15;
  CQStringList pieces;
  SplitForEncodedWords(text, size, charset_id, pieces);
  out = head;
  bool first = true;
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    CQString* piece = pieces.GetNext(pos);
    CQString encoded;
    if (!EncodeBase64(piece->GetString(), piece->GetLength(), encoded)) {
      g_MailErrorCode = kMailErrBase64;
      return 0;
    }
    // Each further word goes on a continuation line, whose leading blank keeps it in the same
    // field. Readers drop the white space between adjacent encoded words, so the pieces join up
    // again.
    if (!first) out.Append("\r\n ");
    out.Append(prefix);
    out.Append(encoded);
    out.Append("?=");
    first = false;
  }
  return 1;
}

int EncodeAddressList(const char* name, CQPtrList<CQMailAddress>& list,
                      int charset_id, int encoding, CQString& out) {
  BuildMailCharsetTable();
  out.Empty();
  if (list.IsEmpty()) return 0;
  bool first = true;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    CQMailAddress* address = list.GetNext(pos);
    // Entries without an address are passed over while first stays true, so the field name goes
    // with the first mailbox really written.
    if (address == nullptr || address->address.IsEmpty()) continue;
    CQString display(address->display_name);
    if (NeedsEncoding(display)) {
      // An encoded word carries the name itself; quotes inside it would be
      // shown as part of the name.
      UnquoteDisplayName(display);
    } else {
      QuoteDisplayName(display);
    }
    CQString word;
    if (!EncodeHeaderValue(first ? name : "", display.GetString(), charset_id,
                           encoding, word)) {
      return 0;
    }
    CQString mailbox(address->address);
    FlattenLineBreaks(mailbox);
    mailbox.Trim();
    // For the first mailbox the word holds at least the field name, so that address is enclosed
    // even when it has no display name.
    if (!word.IsEmpty()) EncloseAddress(mailbox);
    // Added before the line is measured, so that the comma counts towards its length.
    if (!first) out.Append(",");
    int line = 0;
    if (!out.IsEmpty()) {
      line = CurrentLineLength(out);
      // With 60 characters on the line and a word of 20, 60 + 20 + 1 = 81 exceeds 78 and the word
      // moves to a new line. The blank appended next marks that line as a continuation; without it
      // a reader would see a new field.
      if (word.GetLength() + line + 1 > 78) {
        out.Append("\r\n");
        line = 0;
      }
    }
    if (!first) {
      out.Append(" ");
      line += 1;
    }
    out.Append(word);
    // The same limit for the address after its name: 1 + 40 + 40 + 1 = 82 breaks between them. A
    // word that is folded itself counts with its full length, so the break may come earlier than
    // needed.
    if (mailbox.GetLength() + line + word.GetLength() + 1 > 78) {
      out.Append("\r\n");
    }
    out.Append(" ");
    out.Append(mailbox);
    first = false;
  }
  return 1;
}

// Changes the header passed in: raw_text is emptied, the name trimmed, and charset and encoding
// replaced. A blank name writes nothing and still answers 1.
int WriteHeaderField(CQMailHeader& header, CQMemData& out, int charset_id,
                     int encoding) {
  header.raw_text.Empty();
  header.name.Trim();
  if (header.name.IsEmpty()) return 1;
  header.charset_id = charset_id;
  header.encoding = encoding;
  CQString field;
  if (!EncodeHeaderValue(header.name.GetString(), header.value.GetString(),
                         charset_id, encoding, field)) {
    return 0;
  }
  field.Append("\r\n");
  return AppendMailText(out, field);
}

void SplitForEncodedWords(const CQString& text, int size, int charset_id,
                          CQStringList& pieces) {
  pieces.DeleteAll();
  // Repeated here for direct callers. The ISO-2022-JP splitter takes 6 off the size, so a very
  // small one would leave no room for characters.
  if (size < 15) size = 15;
  if (text.GetLength() < size) {
    pieces.AddTail(text.GetString());
    return;
  }
  if (charset_id == kMailCharsetIso2022jp) {
    SplitIso2022jpText(text, size, pieces);
  } else if (charset_id == kMailCharsetSjis) {
    SplitShiftJisText(text, size, pieces);
  } else {
    for (int at = 0; at < text.GetLength(); at += size) {
      pieces.AddTail(text.Mid(at, size).GetString());
    }
  }
}

// Makes each piece decodable by itself: a piece that ends in a double-byte set is closed with ESC
// ( B, and the next one begins with the escape that reopens the set.
void SplitIso2022jpText(const CQString& text, int size, CQStringList& pieces) {
  const char* p = text.GetString();
  int length = text.GetLength();
  bool double_byte = false;
  const char* reopen = "";
  CQString piece;
  auto close_piece = [&]() {
    if (double_byte) piece.Append("\x1b(B");
    pieces.AddTail(piece.GetString());
    piece.Empty();
    if (double_byte) piece.Append(reopen);
  };
  for (int i = 0; i < length;) {
    // Leaves room for the last character and the closing escape. With size 30 the limit is 24: an
    // opening escape of 3 bytes and 11 characters make 25, and the close brings the piece to 28.
    int limit = double_byte ? size - 6 : size;
    // Closes only when more input follows, so the piece left after the loop holds more than a
    // reopened escape.
    if (piece.GetLength() >= limit) close_piece();
    if (p[i] == kEsc) {
      JisEscape escape = ReadEscape(p + i);
      piece.AppendN(p + i, escape.length);
      if (escape.reopen != nullptr) {
        double_byte = escape.double_byte;
        reopen = escape.reopen;
      }
      i += escape.length;
    } else {
      // Both bytes of a character go into the same piece; a single byte left at the end is copied
      // alone.
      int unit = double_byte && i + 1 < length ? 2 : 1;
      piece.AppendN(p + i, unit);
      i += unit;
    }
  }
  if (!piece.IsEmpty()) close_piece();
}

void SplitShiftJisText(const CQString& text, int size, CQStringList& pieces) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
  int length = text.GetLength();
  CQString piece;
  for (int i = 0; i < length;) {
    int unit = IsSjisLeadByte(p[i]) && i + 1 < length ? 2 : 1;
    piece.AppendN(reinterpret_cast<const char*>(p + i), unit);
    i += unit;
    // Closing at size - 1 leaves room for no further pair: with size 30, a piece of 28 bytes may
    // still take two and end at exactly 30.
    if (piece.GetLength() >= size - 1) {
      pieces.AddTail(piece.GetString());
      piece.Empty();
    }
  }
  if (!piece.IsEmpty()) pieces.AddTail(piece.GetString());
}
