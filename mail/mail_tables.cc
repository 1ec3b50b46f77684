/*
 * Maps the ids that mail code passes around to the names written in header fields, and back, and
 * builds the text of the Date header. A charset or zone lookup first calls its build function,
 * which fills the process-wide list while it is empty, so callers need no set-up step. Transfer
 * encodings come from a fixed array whose index is the id. The date text takes its offset from the
 * machine's local time and does not consult the zone list.
 */
#include "mail/mail_tables.h"

#include <strings.h>

#include <cstdlib>
#include <ctime>
#include <new>

#include "base/date.h"
#include "base/sjis.h"

CQPtrList<CQMailCharset> g_MailCharsets;
CQPtrList<CQMailTimeZone> g_MailTimeZones;

namespace {

// The index is the id, so the order must match MailTransferEncoding.
const char* const kTransferEncodings[] = {"7bit", "8bit", "base64",
                                          "quoted-printable", "binary"};

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                 "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void BuildMailCharsetTable() {
  if (g_MailCharsets.GetCount() != 0) return;
  static const char* const names[] = {"us-ascii", "iso-8859-1", "shift_jis",
                                      "iso-2022-jp", "utf-8"};
  for (int i = 0; i < 5; ++i) {
    CQMailCharset* row = new (std::nothrow) CQMailCharset{i + 1, names[i]};
    if (row == nullptr || g_MailCharsets.AddTail(row) == nullptr) {
      delete row;
      return;
    }
  }
}

// A row's id is its position in the array, so order matters: id 1 must stay a "+0900" row because
// GetTimeZoneText falls back to it.
void BuildMailTimeZoneTable() {
  if (g_MailTimeZones.GetCount() != 0) return;
  static const struct {
    int minutes;
    const char* offset;
    const char* name;
  } rows[] = {
      {0, "+0000", "GMT"},    {540, "+0900", "JST"},  {540, "+0900", "KT"},
      {480, "+0800", "CCT"},  {-240, "-0400", "EDT"}, {-300, "-0500", "EST"},
      {-300, "-0500", "CDT"}, {-360, "-0600", "CST"}, {-360, "-0600", "MDT"},
      {-420, "-0700", "MST"}, {-420, "-0700", "PDT"}, {-480, "-0800", "PST"}};
  for (int i = 0; i < 12; ++i) {
    CQMailTimeZone* row = new (std::nothrow)
        CQMailTimeZone{i, rows[i].minutes, rows[i].offset, rows[i].name};
    if (row == nullptr || g_MailTimeZones.AddTail(row) == nullptr) {
      delete row;
      return;
    }
  }
}

int GetCharsetId(const char* name) {
  BuildMailCharsetTable();
  if (name == nullptr || name[0] == '\0') return 0;
  for (CQPosition pos = g_MailCharsets.GetHeadPosition(); pos != nullptr;) {
    CQMailCharset* row = g_MailCharsets.GetNext(pos);
    if (CompareNoCaseSjis(row->name.GetString(), name) == 0) return row->id;
  }
  return 0;
}

// Row ids start at 1, so id 0 matches nothing and answers null like an unknown id.
const char* GetCharsetName(int id) {
  BuildMailCharsetTable();
  if (id < 0) return nullptr;
  for (CQPosition pos = g_MailCharsets.GetHeadPosition(); pos != nullptr;) {
    CQMailCharset* row = g_MailCharsets.GetNext(pos);
    if (row->id == id) return row->name.GetString();
  }
  return nullptr;
}

// An unknown name cannot be told from "7bit" by the result, since both answer 0.
int GetTransferEncodingId(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  for (int i = 0; i < 5; ++i) {
    if (strcasecmp(kTransferEncodings[i], name) == 0) return i;
  }
  return 0;
}

const char* GetTransferEncodingName(int id) {
  return id >= 0 && id <= 4 ? kTransferEncodings[id] : kTransferEncodings[0];
}

const char* GetTimeZoneText(int id) {
  BuildMailTimeZoneTable();
  // The first pass looks for the id asked for, the second for id 1. Id 99, for example, matches no
  // row, becomes 1 and yields "+0900".
  for (int pass = 0; pass < 2; ++pass) {
    for (CQPosition pos = g_MailTimeZones.GetHeadPosition(); pos != nullptr;) {
      CQMailTimeZone* row = g_MailTimeZones.GetNext(pos);
      if (row->id == id) return row->offset.GetString();
    }
    id = 1;
  }
  // Reached when the list lacks even row 1, which happens if memory ran out while it was being
  // filled.
  return "+0900";
}

int FormatMailDate(INT64 time, int zone_id, CQString& out) {
  out.Empty();
  struct tm local;
  if (time <= 0 || !LocalTime64(time, &local)) return 0;
  CQDateTime fields;
  fields.year = local.tm_year + 1900;
  fields.month = local.tm_mon + 1;
  fields.day = local.tm_mday;
  fields.hour = local.tm_hour;
  fields.minute = local.tm_min;
  fields.second = local.tm_sec;
  if (!fields.IsValid()) return 0;
  // The local fields read as UTC, minus the moment: the zone's distance.
  struct tm as_utc = local;
  // At 00:00 UTC a clock in Japan shows 09:00; read as UTC that is 540 minutes after the moment,
  // so the offset is +540. Summer time is included because it is already in the local fields.
  long offset_minutes = static_cast<long>((timegm(&as_utc) - time) / 60);
  char sign = offset_minutes < 0 ? '-' : '+';
  long magnitude = labs(offset_minutes);
  CQString offset;
  // The sign is taken before labs, so hours and minutes are both formatted as positive numbers:
  // -210 gives '-', 210 / 60 = 3 and 210 % 60 = 30, hence "-0330".
  offset.Format("%c%02ld%02ld", sign, magnitude / 60, magnitude % 60);
  int weekday = fields.GetDayOfWeek();
  const char* month = kMonths[fields.month - 1];
  if (weekday >= 0 && weekday <= 6) {
    out.Format("Date: %s, %d %s %d %02d:%02d:%02d %s", kWeekdays[weekday],
               fields.day, month, fields.year, fields.hour, fields.minute,
               fields.second, offset.GetString());
  } else {
    out.Format("Date: %d %s %d %02d:%02d:%02d %s", fields.day, month,
               fields.year, fields.hour, fields.minute, fields.second,
               offset.GetString());
  }
  return 1;
}
