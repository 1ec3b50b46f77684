// The CSV record reader shared by every import: a byte source (a text in
// memory or an open file) and the scanner that cuts one record into fields.
//
// Grammar, byte by byte (comma, double quote, blank, TAB, CR and LF are all
// below 0x40 and never Shift_JIS trail bytes, so Shift_JIS text needs no
// special care):
//   field start   blank/TAB skipped; '"' opens a quoted field; ',' adds an
//                 empty field; CR or LF adds an empty field and ends the
//                 record; any other byte starts an unquoted field.
//   quoted        "" adds one '"'; a single '"' ends the field (added);
//                 CR, CR LF or LF adds "\r\n"; any other byte is added.
//   after quote   ',' goes to field start; blank/TAB skipped; CR or LF ends
//                 the record; any other byte sets status kCSVBadQuote
//                 (ignored).
//   unquoted      ',' or CR/LF: trailing blanks are cut and the field is
//                 added (CR/LF also ends the record); other bytes added.
// A CR that ends a record takes a directly following LF with it. At the end
// of the data: field start adds an empty field; a quoted field sets status
// kCSVBadQuote (the field is lost); an unquoted field is added untrimmed;
// after a quote nothing happens. Blanks are ASCII spaces only.
#ifndef TOVI_FRAMEWORK_CSV_READER_H_
#define TOVI_FRAMEWORK_CSV_READER_H_

#include "base/error_codes.h"
#include "base/file.h"
#include "base/string_list.h"
#include "base/types.h"

// Record status codes of the reader (error codes, which the import lists).
enum {
  kCSVFieldTooLong = kErrTextTooLong,  // a field over kCSVMaxField, dropped
  kCSVBadQuote = kErrCsvBadQuote,      // bytes after a closing quote, or none
};

// The longest field accepted, in bytes.
constexpr int kCSVMaxField = 4096;

// Bytes of one record, read one at a time with a look at the next.
class CQCSVSource {
 public:
  virtual ~CQCSVSource() = default;
  // The next byte (0-255), consumed; -1 at the end of the data.
  virtual int Get() = 0;
  // The next byte without consuming it; -1 at the end of the data.
  virtual int Peek() = 0;
};

// A text in memory (up to its terminating zero).
class CQCSVTextSource : public CQCSVSource {
 public:
  // A null text counts as empty.
  explicit CQCSVTextSource(const char* text);
  int Get() override;
  int Peek() override;
  // Bytes consumed so far.
  int GetConsumed() const { return position_; }

 private:
  const char* text_;
  int position_;
};

// An open file, read in blocks from its current position. Finish puts the
// file position back right after the last byte consumed, so a record read
// leaves the file where the next record starts.
class CQCSVFileSource : public CQCSVSource {
 public:
  explicit CQCSVFileSource(CQFile* file);
  CQCSVFileSource(const CQCSVFileSource&) = delete;
  CQCSVFileSource& operator=(const CQCSVFileSource&) = delete;
  int Get() override;
  int Peek() override;
  // Moves the file back by the bytes read ahead but not consumed.
  void Finish();

 private:
  int Fill();

  CQFile* file_;
  BYTE buffer_[4096];
  int length_;
  int position_;
};

// Where the scanner hands the fields of a record.
class CQCSVFieldTarget {
 public:
  virtual ~CQCSVFieldTarget() = default;
  // Appends `text` to `fields`; 0 when the field is refused (the record's
  // status then becomes kCSVFieldTooLong).
  virtual int AddField(const char* text, CQStringList& fields) = 0;
};

// Reads the next record from `source`: `fields` is emptied, then receives
// the fields through `target`; `status` becomes 0, kCSVFieldTooLong (406) or
// kCSVBadQuote (502) (the last problem met). Answers 0 (nothing read) when
// the source had no byte left at the call, else 1, also for a last record
// without a line break.
int ScanCSVRecord(CQCSVSource& source, CQCSVFieldTarget& target,
                  CQStringList& fields, int& status);

#endif  // TOVI_FRAMEWORK_CSV_READER_H_
