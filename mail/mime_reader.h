// The MIME reader: turns a message held in memory into a tree of parts
// (mail/mime_part.h) with their header fields, decodes base64 and
// quoted-printable bodies, converts text bodies to Shift_JIS and turns
// attachments into CQMailFileInfo objects, with RFC 2231 file names and
// encoded words.
//
// Use: part = ParseMailPart(data, data, length, headers), then
// part->Parse(1) reads the body and, for a multipart, every child. The tree
// refers to `data` by offsets until the bodies are decoded, so the buffer
// must outlive the Parse call. The caller deletes the part.
#ifndef TOVI_MAIL_MIME_READER_H_
#define TOVI_MAIL_MIME_READER_H_

#include "base/qstring.h"
#include "mail/mail_header.h"
#include "mail/mime_part.h"

// Reads header fields from `data` into `headers` up to the empty line (CR
// LF); *body_offset becomes the position after it, or -1 when the data ends
// first. Folded lines continue the last field; encoded words are decoded
// into the values. A lone LF line: kMailErrBadHeader (401), 0.
int ParseHeaderBlock(const char* data, int length, CQMailHeaderArray& headers,
                     int* body_offset);

// Splits one header line at its colon: 1 with name (trimmed) and value
// (untrimmed); a line without colon is all name. 0 for an empty line and
// for a continuation line (blank or TAB first: empty name, the line trimmed
// at the start as value).
int SplitHeaderLine(const CQString& line, CQString& name, CQString& value);

// A new part for the message or part at `data` (`length` bytes) inside the
// buffer `source` (null: no source range): a CQMailMultiPart for a
// "multipart/..." type, else a CQMailSinglePart, with its headers and its
// content description. Null on a malformed header block or no memory.
CQMailMimePart* ParseMailPart(const char* data, const char* source, int length,
                              CQMailHeaderArray& headers);

// Fills MIME type, charset, boundary and name of `content` from its raw
// Content-Type value.
void ParseContentTypeParameters(CQMailContentType& content);

// Fills the disposition type and, when present, the file name of `content`
// from its raw Content-Disposition value.
void ParseDispositionParameters(CQMailContentType& content);

// Finds the "filename" parameter of a Content-Disposition value: quoted,
// with encoded words, or in the RFC 2231 forms (filename*, filename*0*,
// continuations) whose iso-2022-jp or utf-8 text is converted to Shift_JIS.
// Answers 0 when none is found or it cannot be read.
int DecodeHeaderParameter(const char* value, CQString& out);

// Removes every double quote at the start and at the end.
void StripQuotes(CQString& text);

// Removes every CR LF and the blanks and TABs after it.
void RemoveLineFolds(CQString& text);

#endif  // TOVI_MAIL_MIME_READER_H_
