/*
 * Turns mail bytes in memory into a tree of parts and then reads their bodies. ParseMailPart reads
 * the header block, derives a content description from it and builds a part that fits the MIME
 * type, recording offsets into the source buffer. The Parse methods do the second step: a
 * multipart cuts its body at the delimiter lines, makes a child from each piece through
 * ParseMailPart and parses it at once, so nested multiparts recurse. A single part ends as a text
 * or as an attachment. Offsets kept in parts count from the start of the one source buffer.
 */
#include "mail/mime_reader.h"

#include <cstring>
#include <new>

#include "base/jcode.h"
#include "base/mime_coder.h"
#include "base/sjis.h"
#include "base/string_list.h"
#include "base/url_code.h"
#include "mail/mail_error.h"
#include "mail/mail_tables.h"

namespace {

// Removes leading blanks and TABs.
void TrimLeftWhite(CQString& text) {
  const char* p = text.GetString();
  int n = 0;
  while (p[n] == ' ' || p[n] == '\t') ++n;
  if (n > 0) text = text.Mid(n);
}

int StartsWithNoCase(const CQString& text, const char* prefix) {
  int n = static_cast<int>(strlen(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

int EndsWith(const CQString& text, char c) {
  return text.GetLength() > 0 && text.GetAt(text.GetLength() - 1) == c;
}

// Converts a text of the given charset name to Shift_JIS when the name is
// one of the Japanese codes; other charsets stay as they are.
int ConvertCharsetToSjis(CQString& text, const CQString& charset) {
  switch (CharsetToKanjiCode(charset)) {
    case kKanjiJis:
      return ConvertJisToSjis(text);
    case kKanjiUtf8:
      return ConvertUtf8ToSjis(text);
    case kKanjiEuc:
      return ConvertEucToSjis(text);
    default:
      return 1;
  }
}

// The key and value of a "key=value" piece, split at the first "=".
int SplitParameter(const CQString& piece, CQString& key, CQString& value) {
  int at = piece.FindChar('=');
  if (at < 0) return 0;
  // Later "=" characters stay in the value: the piece boundary="=_a=1" gives the key boundary and
  // the value "=_a=1", quotes included.
  key = piece.Left(at);
  value = piece.Mid(at + 1);
  return 1;
}

// The body of a part: [body offset, part offset + part length) of the
// source. Answers 0 when the part has no body.
int BodyRange(const CQMailMimePart& part, const char** body, int* length) {
  const char* source = part.GetSourceRange();
  // This value is used as the body offset and counts from the start of the source, like the part
  // offset. A part at 100 with 50 bytes whose body starts at 120 gives the range 120 to 150, so 30
  // bytes.
  int body_offset = part.GetSourceLength();
  int end = part.GetSourceOffset() + part.GetPartLength();
  // A negative offset means that the header block had no closing empty line, and an offset equal
  // to the end means that nothing follows it. Both count as no body, so callers get a length of at
  // least 1.
  if (source == nullptr || body_offset < 0 || end <= body_offset) return 0;
  *body = source + body_offset;
  *length = end - body_offset;
  return 1;
}

// The encoding letter of an encoded word is case-independent; mailers
// (Python's email package among them) write "b" and "q". They are made
// upper-case so that the words are decoded like any other.
void DecodeHeaderWords(CQString& text) {
  // The letters are changed in the text's own buffer. One character replaces one other, so the
  // length of the string stays right.
  char* p = const_cast<char*>(text.GetString());
  for (char* word = strstr(p, "=?"); word != nullptr;) {
    char* question = strchr(word + 2, '?');
    if (question == nullptr || question[1] == '\0') break;
    // The second "?" must follow at once, so only a one-letter encoding field is touched:
    // =?utf-8?b?QQ==?= becomes =?utf-8?B?QQ==?=.
    if ((question[1] == 'b' || question[1] == 'q') && question[2] == '?') {
      question[1] = static_cast<char>(question[1] - 'a' + 'A');
    }
    char* end = strstr(question + 2, "?=");
    if (end == nullptr) break;
    word = strstr(end + 2, "=?");
  }
  DecodeMimeWords(text);
}

// The ";"-separated pieces of a header value, its line folds removed; each
// piece trimmed.
void SplitHeaderParameters(const CQString& header_value, CQStringList& pieces) {
  CQString value(header_value);
  value.Trim();
  // Folds must go before the split, because the Trim of each piece reaches only its ends and would
  // leave a fold inside a value.
  RemoveLineFolds(value);
  SplitText(value.GetString(), ";", pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    pieces.GetNext(pos)->Trim();
  }
}

}  // namespace

// --- header block -----------------------------------------------------------

int SplitHeaderLine(const CQString& line, CQString& name, CQString& value) {
  name.Empty();
  value.Empty();
  if (line.IsEmpty()) return 0;
  if (line.GetAt(0) == ' ' || line.GetAt(0) == '\t') {
    value = line;
    TrimLeftWhite(value);
    return 0;
  }
  int colon = line.FindChar(':');
  if (colon < 0) {
    name = line;
    return 1;
  }
  name = line.Left(colon);
  name.Trim();
  value = line.Mid(colon + 1);
  return 1;
}

// Walks the block line by line; `last` is the field that folded lines extend. On failure the
// fields added so far stay in `headers`.
int ParseHeaderBlock(const char* data, int length, CQMailHeaderArray& headers,
                     int* body_offset) {
  *body_offset = -1;
  if (data == nullptr || length <= 0) return 1;
  CQMailHeader* last = nullptr;
  int at = 0;
  while (at < length) {
    // The end test comes before the line is cut, as an empty line is no valid field. For "A:
    // b\r\n\r\nX" the first line moves `at` to 6, the CR LF is found there and the body offset
    // becomes 8.
    if (data[at] == '\r' && at + 1 < length && data[at + 1] == '\n') {
      *body_offset = at + 2;
      return 1;
    }
    const void* lf = memchr(data + at, '\n', static_cast<size_t>(length - at));
    int end = lf != nullptr
                  ? static_cast<int>(static_cast<const char*>(lf) - data)
                  : length;
    // A last line without LF runs to `length`, and `at` then passes the end and stops the loop.
    // The CR is dropped only when there is one, so field lines that end in LF alone are read too.
    int line_end = end;
    if (line_end > at && data[line_end - 1] == '\r') --line_end;
    CQString line(data + at, line_end - at);
    at = end + 1;
    if (line.GetAt(0) == ' ' || line.GetAt(0) == '\t') {
      // A folded line before the first field has nothing to extend and is dropped.
      if (last == nullptr) continue;
      CQString more = line;
      TrimLeftWhite(more);
      // The raw text takes the piece before it is decoded in place, so raw_text keeps the encoded
      // words and value gets the decoded ones.
      last->raw_text.Append(more);
      DecodeHeaderWords(more);
      last->value.Append(more);
      continue;
    }
    CQString name, value;
    if (!SplitHeaderLine(line, name, value)) {
      g_MailErrorCode = kMailErrBadHeader;
      return 0;
    }
    CQMailHeader* header = new (std::nothrow) CQMailHeader();
    if (header == nullptr) {
      g_MailErrorCode = kMailErrNoMemory;
      return 0;
    }
    header->raw_text = line;
    header->name = name;
    header->value = value;
    // Until AddHeader succeeds the field belongs to this function, hence the delete. Afterwards it
    // is still changed here and through `last`, so the array must hold this very object.
    if (!AddHeader(header, headers, name.GetString())) {
      delete header;
      return 0;
    }
    DecodeHeaderWords(header->value);
    last = header;
  }
  return 1;
}

// --- parameters -------------------------------------------------------------

void StripQuotes(CQString& text) {
  const char* p = text.GetString();
  int start = 0;
  // A text made of quotes alone ends with start equal to end and becomes empty.
  int end = text.GetLength();
  while (start < end && p[start] == '"') ++start;
  while (end > start && p[end - 1] == '"') --end;
  text = text.Mid(start, end - start);
}

void RemoveLineFolds(CQString& text) {
  CQString out;
  const char* p = text.GetString();
  for (int i = 0; p[i] != '\0';) {
    // Only the pair CR LF counts as a fold; a single CR or LF is copied. "a;\r\n\tb" becomes
    // "a;b", while blanks before the line end stay.
    if (p[i] == '\r' && p[i + 1] == '\n') {
      i += 2;
      while (p[i] == ' ' || p[i] == '\t') ++i;
      continue;
    }
    out.AppendChar(p[i++]);
  }
  text = out;
}

// The value Text/Plain; charset="UTF-8" gives the MIME type text/plain and the charset name utf-8.
// Unknown keys are ignored.
void ParseContentTypeParameters(CQMailContentType& content) {
  content.mime_type.Empty();
  content.charset_name.Empty();
  content.boundary.Empty();
  content.file_name.Empty();
  CQStringList pieces;
  SplitHeaderParameters(content.content_type, pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    const CQString& piece = *pieces.GetNext(pos);
    CQString key, text;
    if (!SplitParameter(piece, key, text)) {
      // The type itself has no "=", so it gets a key of its own and then takes the same trimming
      // and quote removal as the parameters.
      key = "mime_type";
      text = piece;
    }
    key.Trim();
    text.Trim();
    StripQuotes(text);
    if (key.CompareNoCase("mime_type") == 0) {
      content.mime_type = text;
      // ParseMailPart compares the type with "multipart" by case, so it has to be lower-case here.
      content.mime_type.MakeLower();
    } else if (key.CompareNoCase("charset") == 0) {
      content.charset_name = text;
      content.charset_name.MakeLower();
      content.charset_id = GetCharsetId(text.GetString());
    } else if (key.CompareNoCase("boundary") == 0) {
      // The boundary keeps its case, because the multipart Parse compares delimiter lines exactly.
      content.boundary = text;
    } else if (key.CompareNoCase("name") == 0) {
      content.file_name = text;
    }
  }
}

void ParseDispositionParameters(CQMailContentType& content) {
  content.disposition_type.Empty();
  CQStringList pieces;
  SplitHeaderParameters(content.disposition, pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    const CQString& piece = *pieces.GetNext(pos);
    CQString key, text;
    if (!SplitParameter(piece, key, text)) {
      text = piece;
    } else {
      key.Trim();
      // Other parameters are skipped here; the file name has its own quoting and charset rules and
      // is read by DecodeHeaderParameter below.
      if (key.CompareNoCase("disposition") != 0) continue;
    }
    text.Trim();
    StripQuotes(text);
    content.disposition_type = text;
  }
  CQString file_name;
  // A name found here replaces the one from Content-Type; otherwise that one stays.
  // ParseContentTypeParameters clears file_name, so it must run before this function.
  if (DecodeHeaderParameter(content.disposition.GetString(), file_name)) {
    content.file_name = file_name;
  }
}

// Scans the pieces in order. A plain "filename" or a "filename*" ends the scan, while
// "filename*0*" starts a name that later pieces extend. A result of 0 can still leave text in
// `out`, so callers must test the result.
int DecodeHeaderParameter(const char* value, CQString& out) {
  out.Empty();
  CQString charset;
  int result = 1;
  CQStringList pieces;
  SplitText(value, ";", pieces);
  for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
    CQString key, text;
    if (!SplitParameter(*pieces.GetNext(pos), key, text)) continue;
    RemoveLineFolds(key);
    RemoveLineFolds(text);
    key.Trim();
    text.Trim();
    if (key.GetLength() < 8 || !StartsWithNoCase(key, "filename")) continue;
    if (key.CompareNoCase("filename") == 0) {
      if (text.GetLength() >= 2 && text.GetAt(0) == '"' &&
          EndsWith(text, '"')) {
        // An empty quoted name counts as no name at all.
        if (text.GetLength() == 2) return 0;
        text = text.Mid(1, text.GetLength() - 2);
      }
      if (StartsWithNoCase(text, "=?")) DecodeHeaderWords(text);
      out = text;
      break;
    }
    if (key.CompareNoCase("filename*") == 0 ||
        key.CompareNoCase("filename*0*") == 0) {
      // The extended form is charset'language'text. For utf-8'ja'%41.txt the quotes are at 5 and
      // 8, the charset is utf-8 and the text decodes to A.txt.
      int first = text.FindChar('\'');
      int second = first >= 0 ? text.FindChar('\'', first + 1) : -1;
      if (first >= 0) charset = text.Left(first);
      if (second < 0) {
        // With fewer than two quotes the value is malformed: what can be read is still stored, but
        // the answer will be 0.
        result = 0;
        text = first >= 0 ? text.Mid(first + 1) : text;
      } else {
        text = text.Mid(second + 1);
      }
      UrlDecode(text);
      out = text;
      if (key.CompareNoCase("filename*") == 0) break;
      continue;
    }
    if (StartsWithNoCase(key, "filename*")) {
      // Only continuations whose key ends in "*" are percent-encoded: filename*1* is decoded,
      // filename*1 is taken literally. Pieces are joined in the order they stand in the value.
      if (EndsWith(key, '*')) UrlDecode(text);
      out.Append(text);
    }
  }
  // Both charsets that occur in Japanese mail become Shift_JIS; any other
  // stays as the bytes were.
  int code = CharsetToKanjiCode(charset);
  // The conversion waits until the pieces are joined, since a multi-byte character may be split
  // between two of them.
  if ((code == kKanjiJis || code == kKanjiUtf8 || code == kKanjiEuc) &&
      !ConvertCharsetToSjis(out, charset)) {
    result = 0;
  }
  if (out.IsEmpty()) return 0;
  return result;
}

// --- parts ------------------------------------------------------------------

CQMailMimePart* ParseMailPart(const char* data, const char* source, int length,
                              CQMailHeaderArray& headers) {
  int body_offset = -1;
  if (!ParseHeaderBlock(data, length, headers, &body_offset)) return nullptr;
  CQMailContentType content;
  CQMailHeader* header = FindHeader(headers, "Content-Type");
  if (header != nullptr) {
    content.content_type = header->value;
    // SplitHeaderLine leaves the blank after the colon in the value, so it is trimmed here.
    content.content_type.Trim();
  }
  ParseContentTypeParameters(content);
  header = FindHeader(headers, "Content-Transfer-Encoding");
  if (header != nullptr) {
    content.transfer_encoding = header->value;
    content.transfer_encoding.Trim();
  }
  content.transfer_encoding_id =
      GetTransferEncodingId(content.transfer_encoding.GetString());
  header = FindHeader(headers, "Content-Disposition");
  if (header != nullptr) content.disposition = header->value;
  ParseDispositionParameters(content);

  CQMailMimePart* part = nullptr;
  // A message without Content-Type has an empty type and so becomes a single part.
  if (content.mime_type.Left(9).Compare("multipart") == 0) {
    part = NewMailPart(nullptr, 0, 0);
  } else {
    part = NewMailSinglePart();
  }
  if (part == nullptr) return nullptr;
  if (source != nullptr) {
    int part_offset = static_cast<int>(data - source);
    part->SetSource(source, part_offset, length,
                    body_offset < 0 ? -1 : body_offset + part_offset);
  }
  part->AddHeaders(headers);
  part->SetContentType(content);
  return part;
}

// Each delimiter line ends the part before it and starts the next. With boundary x and the body
// "p\r\n--x\r\nA: 1\r\n\r\nhi\r\n--x--" the text becomes "p\r\n", and the second delimiter, at 20,
// makes a child from offset 8 with 12 bytes. A multipart without a body is no error.
int CQMailMultiPart::Parse(int decode) {
  decode_ = decode;
  text_.Empty();
  const char* body = nullptr;
  int length = 0;
  if (!BodyRange(*this, &body, &length)) return 1;
  if (content_.boundary.IsEmpty()) {
    // Without a boundary the body cannot be divided, so all of it becomes the text.
    text_.AssignN(body, length);
    return 1;
  }
  CQString delimiter("--");
  delimiter.Append(content_.boundary);
  CQString closing(delimiter);
  closing.Append("--");
  int part_start = -1;  // start of the part after the last delimiter
  for (int at = 0; at < length;) {
    const void* lf = memchr(body + at, '\n', static_cast<size_t>(length - at));
    int end = lf != nullptr
                  ? static_cast<int>(static_cast<const char*>(lf) - body)
                  : length;
    int line_end = end > at && body[end - 1] == '\r' ? end - 1 : end;
    CQString line(body + at, line_end - at);
    int line_start = at;
    at = end + 1;
    if (line.Left(delimiter.GetLength()).Compare(delimiter.GetString()) != 0) {
      // Only lines before the first delimiter go to the text; lines inside a part are read later
      // by the child.
      if (part_start < 0) {
        text_.Append(line);
        text_.Append("\r\n");
      }
      continue;
    }
    if (part_start >= 0) {
      CQMailHeaderArray headers;
      // The child gets the whole source, not this body, so that its offsets have the same origin
      // as those of its parent.
      CQMailMimePart* child = ParseMailPart(body + part_start, source_,
                                            line_start - part_start, headers);
      if (!AddChild(child) || !child->Parse(decode)) return 0;
    }
    // The closing delimiter is tested after the pending part is added, so the last part is not
    // lost. Whatever follows it is ignored.
    if (line.Compare(closing.GetString()) == 0) break;
    part_start = at;
  }
  return 1;
}

// Builds the new file info completely before it replaces the old one, so a failure leaves the
// earlier attachment in place. The part owns the object.
int CQMailSinglePart::AttachData(int id, const char* mime_type,
                                 const char* file_name, const void* data,
                                 int size) {
  CQMailFileInfo* info = new (std::nothrow) CQMailFileInfo();
  if (info == nullptr || !info->SetData(data, size)) {
    delete info;
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  info->SetID(id);
  info->SetFileName(file_name, mime_type);
  // An attachment without a usable name still gets one, "noname", together with its MIME type.
  if (CQString(info->GetFileName()).IsEmpty())
    info->SetPath("noname", mime_type);
  delete file_info_;
  file_info_ = info;
  return 1;
}

// `decode` matters only for attachments: with 0 they are recorded by name and type without their
// data, while text bodies are decoded either way.
int CQMailSinglePart::Parse(int decode) {
  decode_ = decode;
  text_.Empty();
  const char* body = nullptr;
  int length = 0;
  if (!BodyRange(*this, &body, &length)) return 1;
  CQString file_name(content_.file_name);
  file_name.Trim();
  const char* mime_type = content_.mime_type.GetString();
  if (!decode && IsAttachment()) {
    return AttachData(part_id_, mime_type, file_name.GetString(), nullptr, 0);
  }
  CQMemData decoded;
  int undecoded = 0;
  int encoding = content_.transfer_encoding_id;
  if (encoding == kMailBase64 || encoding == kMailQuotedPrintable) {
    int ok = 0;
    if (encoding == kMailBase64) {
      ok = DecodeBase64Data(body, length, decoded);
    } else {
      ok = DecodeQuotedPrintable(CQString(body, length), decoded);
    }
    if (!ok) {
      // A body that cannot be decoded is kept as it came instead of failing the whole message. The
      // flag then stops the charset conversion, which would work on text that is still encoded.
      undecoded = 1;
      if (!decoded.SetData(body, length)) {
        g_MailErrorCode = kMailErrNoMemory;
        return 0;
      }
    }
  } else {
    if (IsAttachment()) {
      // Other encodings need no decoding, so the attachment is filled straight from the source
      // without the copy in `decoded`.
      return AttachData(part_id_, mime_type, file_name.GetString(), body,
                        length);
    }
    if (!decoded.SetData(body, length)) {
      g_MailErrorCode = kMailErrNoMemory;
      return 0;
    }
  }
  if (IsAttachment()) {
    return AttachData(part_id_, mime_type, file_name.GetString(),
                      decoded.GetData(), decoded.GetSize());
  }
  text_.AssignN(reinterpret_cast<const char*>(decoded.GetData()),
                decoded.GetSize());
  // The conversion result is not passed on: Parse answers 1 even when the charset conversion
  // fails.
  if (!undecoded) ConvertCharsetToSjis(text_, content_.charset_name);
  return 1;
}
