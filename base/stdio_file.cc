/*
 * Reads lines out of a chunk buffer and writes text with CR LF line ends on top of CQFile. While
 * lines are being read, the position of the base file runs ahead of the caller by the unread part
 * of the buffer. ReadString lives with that gap; seeking, plain reads, writes and length changes
 * close it first through GiveBackReadAhead.
 */
#include "base/stdio_file.h"

#include <string.h>

namespace {

// Appends `n` bytes to `line` unless a NUL was met before in this line; a
// NUL ends what the line keeps.
void AppendLineBytes(CQString& line, const char* bytes, int n, bool* cut) {
  if (*cut) return;
  int kept = static_cast<int>(strnlen(bytes, static_cast<size_t>(n)));
  line.AppendN(bytes, kept);
  if (kept < n) *cut = true;
}

}  // namespace

int CQStdioFile::ReadString(CQString& line) {
  line.Empty();
  bool read_any = false;
  bool cut = false;
  if (!ahead_) ahead_ = std::make_unique<char[]>(kReadAheadSize);
  for (;;) {
    if (ahead_begin_ == ahead_end_) {
      ahead_begin_ = 0;
      ahead_end_ = CQFile::Read(ahead_.get(), kReadAheadSize);
      if (ahead_end_ == 0) return read_any ? 1 : 0;
    }
    read_any = true;
    const char* begin = ahead_.get() + ahead_begin_;
    DWORD count = ahead_end_ - ahead_begin_;
    const char* lf = static_cast<const char*>(memchr(begin, '\n', count));
    if (lf == nullptr) {
      // No line end in this chunk: its bytes join the line and the loop fetches the next chunk.
      AppendLineBytes(line, begin, static_cast<int>(count), &cut);
      ahead_begin_ = ahead_end_;
      continue;
    }
    int used = static_cast<int>(lf - begin);
    AppendLineBytes(line, begin, used, &cut);
    ahead_begin_ += static_cast<DWORD>(used) + 1;
    int length = line.GetLength();
    // The CR is looked for in the joined line, not in the chunk, so one that ended the previous
    // chunk goes too.
    if (length > 0 && line.GetAt(length - 1) == '\r') {
      line = line.Left(length - 1);
    }
    return 1;
  }
}

void CQStdioFile::Close() {
  // The bytes are dropped without a seek; left in place, they would reach a later ReadString.
  ahead_begin_ = ahead_end_ = 0;
  CQFile::Close();
}

UINT64 CQStdioFile::Seek(INT64 offset, int origin) {
  GiveBackReadAhead();
  return CQFile::Seek(offset, origin);
}

DWORD CQStdioFile::Read(void* buffer, DWORD count) {
  GiveBackReadAhead();
  return CQFile::Read(buffer, count);
}

void CQStdioFile::Write(const void* buffer, DWORD count) {
  GiveBackReadAhead();
  CQFile::Write(buffer, count);
}

void CQStdioFile::SetLength(UINT64 length) {
  GiveBackReadAhead();
  CQFile::SetLength(length);
}

// For a chunk of 4096 bytes whose first line took 10 with its LF, 4086 are unread, and seeking
// back by 4086 puts the position at 10.
void CQStdioFile::GiveBackReadAhead() {
  DWORD unread = ahead_end_ - ahead_begin_;
  ahead_begin_ = ahead_end_ = 0;
  if (unread > 0) CQFile::Seek(-static_cast<INT64>(unread), current);
}

int CQStdioFile::WriteString(const char* text) {
  if (text == nullptr) return 0;
  CQString out;
  const char* piece = text;
  for (const char* at = text; *at != '\0'; ++at) {
    // The test for the first character comes first, so at[-1] never reads before the text.
    // Unchanged runs are copied whole: "a\nb\r\n" gives "a", CR LF, then "b\r\n" as the last
    // piece.
    if (*at == '\n' && (at == text || at[-1] != '\r')) {
      out.AppendN(piece, static_cast<int>(at - piece));
      out.Append("\r\n");
      piece = at + 1;
    }
  }
  out.Append(piece);
  Write(out.GetString(), static_cast<DWORD>(out.GetLength()));
  return 1;
}
