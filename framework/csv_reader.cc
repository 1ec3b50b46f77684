/*
 * Cuts CSV bytes into records with a state machine that looks one byte ahead. ScanCSVRecord pulls
 * bytes through Get and Peek of a source, builds the current field in a local string and hands it
 * to the target when it ends. Both sources turn the end of their data into -1, so the scanner
 * works alike on memory and on file blocks. The file source reads ahead of the scanner, so Finish
 * has to run before anyone else uses the file's position.
 */
#include "framework/csv_reader.h"

#include <string>

CQCSVTextSource::CQCSVTextSource(const char* text)
    : text_(text != nullptr ? text : ""), position_(0) {}

int CQCSVTextSource::Get() {
  int c = Peek();
  if (c >= 0) ++position_;
  return c;
}

int CQCSVTextSource::Peek() {
  // The cast keeps bytes from 0x80 up positive. As a signed char, a Shift_JIS lead byte such as
  // 0x82 would be negative and end the scan.
  unsigned char c = static_cast<unsigned char>(text_[position_]);
  return c == 0 ? -1 : c;
}

CQCSVFileSource::CQCSVFileSource(CQFile* file)
    : file_(file), buffer_(), length_(0), position_(0) {}

int CQCSVFileSource::Fill() {
  // A new block is read only once the old one is used up, since Read overwrites the whole buffer.
  if (position_ < length_) return 1;
  length_ = static_cast<int>(file_->Read(buffer_, sizeof(buffer_)));
  position_ = 0;
  return length_ > 0;
}

int CQCSVFileSource::Get() {
  if (!Fill()) return -1;
  return buffer_[position_++];
}

int CQCSVFileSource::Peek() {
  if (!Fill()) return -1;
  return buffer_[position_];
}

void CQCSVFileSource::Finish() {
  int unread = length_ - position_;
  // With 4096 bytes read and 100 consumed, this seeks back 3996. Clearing both counters afterwards
  // makes the next Fill read from the restored position.
  if (unread > 0) file_->Seek(-static_cast<INT64>(unread), CQFile::current);
  length_ = 0;
  position_ = 0;
}

namespace {

enum State { kFieldStart, kQuoted, kAfterQuote, kUnquoted };

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Hands `field` to the target; a refused field marks the record 406.
void Emit(CQCSVFieldTarget& target, const std::string& field,
          CQStringList& fields, int& status) {
  // A successful field leaves status alone, so an earlier problem stays visible at the end of the
  // record.
  if (!target.AddField(field.c_str(), fields)) status = kCSVFieldTooLong;
}

// Cuts trailing ASCII spaces (tabs stay).
void TrimSpaces(std::string& field) {
  size_t end = field.find_last_not_of(' ');
  field.erase(end == std::string::npos ? 0 : end + 1);
}

// After a CR that ends a record or a line inside quotes, takes its LF.
void SkipLineFeed(CQCSVSource& source, int c) {
  if (c == '\r' && source.Peek() == '\n') source.Get();
}

}  // namespace

int ScanCSVRecord(CQCSVSource& source, CQCSVFieldTarget& target,
                  CQStringList& fields, int& status) {
  fields.DeleteAll();
  status = 0;
  if (source.Peek() < 0) return 0;
  State state = kFieldStart;
  std::string field;
  for (;;) {
    int c = source.Get();
    if (c < 0) break;
    switch (state) {
      case kFieldStart:
        if (IsBlank(c)) break;
        if (c == '"') {
          field.clear();
          state = kQuoted;
        } else if (c == ',') {
          Emit(target, std::string(), fields, status);
        } else if (IsLineEnd(c)) {
          Emit(target, std::string(), fields, status);
          SkipLineFeed(source, c);
          return 1;
        } else {
          field.assign(1, static_cast<char>(c));
          state = kUnquoted;
        }
        break;
      case kQuoted:
        if (c == '"') {
          if (source.Peek() == '"') {
            source.Get();
            field.push_back('"');
          } else {
            Emit(target, field, fields, status);
            state = kAfterQuote;
          }
        } else if (IsLineEnd(c)) {
          SkipLineFeed(source, c);
          field.append("\r\n");
        } else {
          field.push_back(static_cast<char>(c));
        }
        break;
      case kAfterQuote:
        if (c == ',') {
          // The field was already added at its closing quote; adding here too would double it. In
          // "x",y the comma only opens the next field.
          state = kFieldStart;
        } else if (IsLineEnd(c)) {
          SkipLineFeed(source, c);
          return 1;
        } else if (!IsBlank(c)) {
          status = kCSVBadQuote;
        }
        break;
      case kUnquoted:
        if (c == ',' || IsLineEnd(c)) {
          TrimSpaces(field);
          Emit(target, field, fields, status);
          if (c == ',') {
            state = kFieldStart;
          } else {
            SkipLineFeed(source, c);
            return 1;
          }
        } else {
          field.push_back(static_cast<char>(c));
        }
        break;
    }
  }
  // The data ended inside the record.
  if (state == kFieldStart) {
    Emit(target, std::string(), fields, status);
  } else if (state == kQuoted) {
    status = kCSVBadQuote;
  } else if (state == kUnquoted) {
    Emit(target, field, fields, status);
  }
  return 1;
}
