// Header fields of mail: the keyed collection of fields a part carries, and
// the writers that turn Shift_JIS header values into RFC 2047 "B" encoded
// words in the mail charset, split so that no ISO-2022-JP escape sequence or
// Shift_JIS character is cut, and address headers folded near 78 columns.
#ifndef TOVI_MAIL_MAIL_HEADER_H_
#define TOVI_MAIL_MAIL_HEADER_H_

#include <map>
#include <string>

#include "base/mem_data.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "mail/mail_address.h"

class CQMailHeader {
 public:
  // Charset 4 (iso-2022-jp), encoding 2 (B), empty texts.
  CQMailHeader();
  virtual ~CQMailHeader();

  // Empties the texts and restores charset 4 and encoding 2.
  virtual void Clear();

  CQString raw_text;  // the line(s) as read (reader only)
  CQString name;
  CQString value;  // Shift_JIS
  int charset_id;
  int encoding;
};

// An ordered multimap from the field name, trimmed and lower-cased (ASCII
// letters only), to an owned header. Iteration runs in byte order of the
// keys; equal keys keep their insertion order.
class CQMailHeaderArray {
 public:
  typedef std::multimap<std::string, CQMailHeader*> Map;

  CQMailHeaderArray();
  CQMailHeaderArray(const CQMailHeaderArray&) = delete;
  CQMailHeaderArray& operator=(const CQMailHeaderArray&) = delete;
  // Deletes every header.
  virtual ~CQMailHeaderArray();

  int GetCount() const { return static_cast<int>(map_.size()); }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }

  // Takes `header` over under `key` (already normalised).
  int Insert(const std::string& key, CQMailHeader* header);
  // The first header under `key`, or null.
  CQMailHeader* Find(const std::string& key) const;
  // Deletes every header.
  void DeleteAll();

 private:
  Map map_;
};

// Inserts `header` under `name` trimmed and lower-cased; the array owns it.
// An empty key or a null header: kMailErrInternal (10000), 0.
int AddHeader(CQMailHeader* header, CQMailHeaderArray& array, const char* name);

// The first header stored under the trimmed, lower-cased `name`, or null.
CQMailHeader* FindHeader(const CQMailHeaderArray& array, const char* name);

// Copies every header of `source` (all fields) into `destination` under its
// own name; answers the number copied (0 and kMailErrNoMemory (1) when
// memory runs out).
int CopyHeaders(CQMailHeaderArray& destination,
                const CQMailHeaderArray& source);

// One header field without the final line end. Every CR LF, CR or LF of
// the value first becomes a blank, so a value can never end the field and
// start one of its own. A plain ASCII value gives
// "name: value" (or the trimmed value alone for an empty name). A value with
// Japanese characters (half-width katakana included) is converted to the
// charset (4 ISO-2022-JP, 3 Shift_JIS, 5 UTF-8) and, with encoding 2, written
// as "name:" followed by encoded words " =?charset?B?...?=" separated by
// "\r\n " (each word decodes to a complete text of its own). Codes:
// kMailErrCharset (2) the conversion failed or the charset is -1,
// kMailErrBase64 (3).
int EncodeHeaderValue(const char* name, const char* value, int charset_id,
                      int encoding, CQString& out);

// One address header without the final line end: "Name: \"display\"
// <a@b>, ..." folded with "\r\n " near 78 columns; display names with
// Japanese characters become encoded words; addresses with an empty address
// part are skipped. Answers 0 for an empty list or a failed encoding.
int EncodeAddressList(const char* name, CQPtrList<CQMailAddress>& list,
                      int charset_id, int encoding, CQString& out);

// Trims the header's name; an empty name writes nothing and answers 1.
// Otherwise stores the charset and encoding in the header and appends
// EncodeHeaderValue(name, value) and "\r\n" to `out`.
int WriteHeaderField(CQMailHeader& header, CQMemData& out, int charset_id,
                     int encoding);

// Cuts `text` into pieces of about `size` bytes (at least 15) for encoded
// words: ISO-2022-JP (charset 4) and Shift_JIS (3) on character and escape
// boundaries, other charsets every `size` bytes. A text shorter than `size`
// is one piece.
void SplitForEncodedWords(const CQString& text, int size, int charset_id,
                          CQStringList& pieces);

// Each piece is a complete ISO-2022-JP text that starts and ends in ASCII
// mode: a piece in a double-byte run is closed with ESC ( B and the next one
// reopens the run with its escape. A piece is closed before a character once
// it holds `size` bytes (single-byte mode) or `size` - 6 bytes (double-byte).
void SplitIso2022jpText(const CQString& text, int size, CQStringList& pieces);

// Pieces of at most `size` - 1 bytes (one more when a double-byte character
// straddles), never cutting a Shift_JIS character.
void SplitShiftJisText(const CQString& text, int size, CQStringList& pieces);

#endif  // TOVI_MAIL_MAIL_HEADER_H_
