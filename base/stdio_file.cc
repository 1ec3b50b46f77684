#include "base/stdio_file.h"

#include <string.h>

namespace {

const int kChunkSize = 256;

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
  char chunk[kChunkSize];
  for (;;) {
    DWORD count = Read(chunk, kChunkSize);
    if (count == 0) return read_any ? 1 : 0;
    read_any = true;
    const char* lf = static_cast<const char*>(memchr(chunk, '\n', count));
    if (lf == nullptr) {
      AppendLineBytes(line, chunk, static_cast<int>(count), &cut);
      continue;
    }
    int used = static_cast<int>(lf - chunk);
    AppendLineBytes(line, chunk, used, &cut);
    // Back to just after the LF for the next line.
    INT64 unread = static_cast<INT64>(count) - used - 1;
    if (unread > 0) Seek(-unread, current);
    int length = line.GetLength();
    if (length > 0 && line.GetAt(length - 1) == '\r') {
      line = line.Left(length - 1);
    }
    return 1;
  }
}

int CQStdioFile::WriteString(const char* text) {
  if (text == nullptr) return 0;
  CQString out;
  const char* piece = text;
  for (const char* at = text; *at != '\0'; ++at) {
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
