// CQStdioFile: a CQFile read and written as Shift_JIS text lines with CR LF
// line ends.
//
// An LF byte is always a line end: Shift_JIS trail bytes lie in 0x40-0xFC,
// so a lead byte right before an LF (a lone, damaged character) stays in the
// line as a byte of its own and never swallows the line end.
#ifndef TOVI_BASE_STDIO_FILE_H_
#define TOVI_BASE_STDIO_FILE_H_

#include <memory>

#include "base/file.h"
#include "base/qstring.h"

class CQStdioFile : public CQFile {
 public:
  CQStdioFile() = default;

  // Empties `line`, then reads the next line into it: the bytes up to the
  // next LF, without the LF and without a CR right before it. The file is
  // read ahead in chunks of kReadAheadSize bytes kept in the object; a CR
  // at the end of one chunk and its LF in the next count as one line end.
  // At the end of the file without LF the remaining bytes form the line.
  // Answers 1 when an LF was found (also for an empty line) or when any
  // byte was read; 0 at the end of the file with nothing read. A NUL byte
  // ends the text kept in `line` (the rest of that line is skipped).
  virtual int ReadString(CQString& line);

  // Writes `text`, turning every LF that has no CR right before it into
  // CR LF (an existing CR LF is written unchanged). A null text writes
  // nothing and answers 0; otherwise 1.
  virtual int WriteString(const char* text);

  // Every other access first gives the bytes read ahead back to the file,
  // so that the file position it sees lies just after the last line read.
  void Close() override;
  UINT64 Seek(INT64 offset, int origin) override;
  DWORD Read(void* buffer, DWORD count) override;
  void Write(const void* buffer, DWORD count) override;
  void SetLength(UINT64 length) override;

  static constexpr DWORD kReadAheadSize = 4096;

 private:
  // Moves the file position back over the unread bytes of ahead_ and
  // empties it.
  void GiveBackReadAhead();

  std::unique_ptr<char[]> ahead_;  // kReadAheadSize bytes once reading
  DWORD ahead_begin_ = 0;          // the first unread byte of ahead_
  DWORD ahead_end_ = 0;            // the end of the bytes read into ahead_
};

#endif  // TOVI_BASE_STDIO_FILE_H_
