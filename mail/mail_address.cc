#include "mail/mail_address.h"

#include <new>

#include "base/sjis.h"

namespace {

// The lexical state shared by every address scan: escapes, Shift_JIS
// double-byte characters, quotes, nested comments and [literals].
struct AddressScanner {
  bool escaped = false;
  bool trail = false;
  bool quoted = false;
  int comment = 0;
  bool literal = false;

  // Feeds one byte; answers true when the byte is a plain character at
  // depth 0 outside quotes and literals, i.e. one that may separate or
  // bracket (the byte is then in `c`).
  bool Structural(BYTE c) {
    if (escaped || trail) {
      escaped = false;
      trail = false;
      return false;
    }
    if (IsSjisLeadByte(c)) {
      trail = true;
      return false;
    }
    if (c == '\\') {
      escaped = true;
      return false;
    }
    if (quoted) {
      if (c == '"') quoted = false;
      return false;
    }
    if (literal) {
      if (c == ']') literal = false;
      return false;
    }
    if (c == '(') {
      ++comment;
      return false;
    }
    if (comment > 0) {
      if (c == ')') --comment;
      return false;
    }
    if (c == '"') {
      quoted = true;
      return false;
    }
    if (c == '[') {
      literal = true;
      return false;
    }
    return true;
  }
};

int AppendPiece(const CQString& text, int start, int end,
                CQPtrList<CQMailAddress>& list) {
  CQString piece = text.Mid(start, end - start);
  piece.Trim();
  if (piece.IsEmpty()) return 1;
  CQMailAddress* address = new (std::nothrow) CQMailAddress();
  if (address == nullptr) return 0;
  address->source = piece;
  ParseMailAddress(piece.GetString(), *address);
  if (list.AddTail(address) == nullptr) {
    delete address;
    return 0;
  }
  return 1;
}

// Removes escaping backslashes (the escaped byte stays), copying Shift_JIS
// characters whole.
CQString Unescape(const CQString& text) {
  CQString out;
  const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
  for (; *p != 0; ++p) {
    if (IsSjisLeadByte(*p) && p[1] != 0) {
      out.AppendChar(static_cast<char>(*p));
      out.AppendChar(static_cast<char>(*++p));
    } else if (*p == '\\' && p[1] != 0) {
      out.AppendChar(static_cast<char>(*++p));
    } else if (*p != '\\') {
      out.AppendChar(static_cast<char>(*p));
    }
  }
  return out;
}

// Rebuilds the mailbox: escapes, comments, quote marks, blanks outside
// quotes and literals and CR LF pairs are dropped, and so is every other CR
// or LF (lone, escaped or in a literal): the mailbox goes into SMTP
// commands and header lines, which a line break would end.
CQString CleanAddress(const CQString& text) {
  CQString out;
  const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
  bool quoted = false;
  bool literal = false;
  int comment = 0;
  for (; *p != 0; ++p) {
    BYTE c = *p;
    if (IsSjisLeadByte(c) && p[1] != 0) {
      if (comment == 0) {
        out.AppendChar(static_cast<char>(c));
        out.AppendChar(static_cast<char>(p[1]));
      }
      ++p;
      continue;
    }
    if (c == '\\') {
      if (p[1] != 0) {
        ++p;
        if (comment == 0) out.AppendChar(static_cast<char>(*p));
      }
      continue;
    }
    if (literal) {
      out.AppendChar(static_cast<char>(c));
      if (c == ']') literal = false;
      continue;
    }
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (!(c == '\r' && p[1] == '\n')) {
        out.AppendChar(static_cast<char>(c));
      } else {
        ++p;
      }
      continue;
    }
    if (c == '(') {
      ++comment;
      continue;
    }
    if (comment > 0) {
      if (c == ')') --comment;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      literal = true;
      out.AppendChar(static_cast<char>(c));
    } else if (c == '\r' && p[1] == '\n') {
      ++p;
    } else if (c != ' ') {
      out.AppendChar(static_cast<char>(c));
    }
  }
  // Byte by byte: a lead byte before a CR or LF must not hide it.
  CQString clean;
  for (const char* q = out.GetString(); *q != '\0'; ++q) {
    if (*q != '\r' && *q != '\n') clean.AppendChar(*q);
  }
  return clean;
}

}  // namespace

CQMailAddress::CQMailAddress() = default;

CQMailAddress::~CQMailAddress() = default;

void CQMailAddress::Clear() {
  display_name.Empty();
  address.Empty();
}

int ParseMailAddressList(const char* text, CQPtrList<CQMailAddress>& list) {
  if (text == nullptr) return 1;
  CQString all(text);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(all.GetString());
  int length = all.GetLength();
  AddressScanner scan;
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (!scan.Structural(bytes[i])) continue;
    if (bytes[i] == ':') {
      start = i + 1;
    } else if (bytes[i] == ',' || bytes[i] == ';') {
      if (!AppendPiece(all, start, i, list)) return 0;
      start = i + 1;
    }
  }
  return AppendPiece(all, start, length, list);
}

void ParseMailAddress(const char* text, CQMailAddress& address) {
  CQString all(text);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(all.GetString());
  int length = all.GetLength();
  AddressScanner scan;
  int open = -1;
  int close = -1;
  for (int i = 0; i < length && close < 0; ++i) {
    if (!scan.Structural(bytes[i])) continue;
    if (bytes[i] == '<') open = i;
    if (bytes[i] == '>' && open >= 0) close = i;
  }
  CQString mailbox;
  if (open >= 0) {
    CQString name = all.Left(open);
    if (name.FindChar('\\') >= 0) name = Unescape(name);
    name.Trim();
    address.display_name = name;
    mailbox =
        close >= 0 ? all.Mid(open + 1, close - open - 1) : all.Mid(open + 1);
  } else {
    mailbox = all;
  }
  address.address = CleanAddress(mailbox);
}

void QuoteDisplayName(CQString& text) {
  if (text.IsEmpty()) return;
  const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
  int length = text.GetLength();
  CQString out;
  if (p[0] != '"') out.AppendChar('"');
  for (int i = 0; i < length; ++i) {
    BYTE c = p[i];
    if (IsSjisLeadByte(c) && i + 1 < length) {
      out.AppendChar(static_cast<char>(c));
      out.AppendChar(static_cast<char>(p[++i]));
      continue;
    }
    if (c == '\\' || (c == '"' && i != 0 && i != length - 1)) {
      out.AppendChar('\\');
    }
    out.AppendChar(static_cast<char>(c));
  }
  if (p[length - 1] != '"') out.AppendChar('"');
  text = out;
}

void EncloseAddress(CQString& text) {
  if (text.IsEmpty()) return;
  CQString out;
  if (text.GetAt(0) != '<') out.AppendChar('<');
  out.Append(text);
  if (text.GetAt(text.GetLength() - 1) != '>') out.AppendChar('>');
  text = out;
}
