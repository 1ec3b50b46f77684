// The mail layer's tables: charsets of text parts and encoded words,
// transfer encodings and time zones, and the Date header text.
//
// The charset and time-zone tables are process-wide lists, empty at start
// and filled on first use; they are freed at process exit.
#ifndef TOVI_MAIL_MAIL_TABLES_H_
#define TOVI_MAIL_MAIL_TABLES_H_

#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"

// Charset ids: 0 none, -1 unset, else a row of g_MailCharsets.
enum MailCharsetId {
  kMailCharsetUnset = -1,
  kMailCharsetNone = 0,
  kMailCharsetAscii = 1,      // "us-ascii"
  kMailCharsetLatin1 = 2,     // "iso-8859-1"
  kMailCharsetSjis = 3,       // "shift_jis"
  kMailCharsetIso2022jp = 4,  // "iso-2022-jp"
  kMailCharsetUtf8 = 5,       // "utf-8"
};

// Transfer-encoding ids, indexes of the fixed table "7bit", "8bit",
// "base64", "quoted-printable", "binary".
enum MailTransferEncoding {
  kMail7bit = 0,
  kMail8bit = 1,
  kMailBase64 = 2,
  kMailQuotedPrintable = 3,
  kMailBinary = 4,
};

// Header encoding of encoded words: 2 is "B" (base64); the system uses no
// other.
const int kMailHeaderB = 2;

struct CQMailCharset {
  int id;
  CQString name;
};

struct CQMailTimeZone {
  int id;
  int minutes;      // east of UTC
  CQString offset;  // "+0900"
  CQString name;    // "JST"
};

extern CQPtrList<CQMailCharset> g_MailCharsets;
extern CQPtrList<CQMailTimeZone> g_MailTimeZones;

// Fill the tables when they are empty.
void BuildMailCharsetTable();
void BuildMailTimeZoneTable();

// The id of a charset name (case-insensitive); 0 for null, empty or unknown.
int GetCharsetId(const char* name);
// The name of a charset id, or null for a negative or unknown id.
const char* GetCharsetName(int id);

// The index of a transfer-encoding name (case-insensitive); 0 for null,
// empty or unknown names.
int GetTransferEncodingId(const char* name);
// The name of a transfer-encoding id; "7bit" outside 0-4.
const char* GetTransferEncodingName(int id);

// The offset text of a zone id ("+0900"); an unknown id reads as id 1.
const char* GetTimeZoneText(int id);

// out := "Date: Www, D Mmm YYYY HH:MM:SS +hhmm" for the moment `time` in the
// machine's local time. The offset is the machine's real distance from UTC
// for that clock time, so the header always names the right moment; the
// zone id is accepted for the callers' sake and not used. Answers 0 for a
// time of 0 or less or one that cannot be converted.
int FormatMailDate(INT64 time, int zone_id, CQString& out);

#endif  // TOVI_MAIL_MAIL_TABLES_H_
