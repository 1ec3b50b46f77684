// The template engine of CQSystem: reading template files with their
// includes, expanding the markers, formatting and escaping values, and the
// system's built-in template values.
#include <cinttypes>
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "base/string_list.h"
#include "framework/ja_texts.h"
#include "framework/safe_path.h"
#include "framework/system.h"

namespace {

// Files may include others this many levels below the page.
const int kMaxIncludeDepth = 5;

// Weekday names, Sunday first.
const char* const kWeekdays[7] = {kJaDay,       kJaMonth,    kJaTuesday,
                                  kJaWednesday, kJaThursday, kJaFriday,
                                  kJaSaturday};

// Reads the marker flags at the start of `body` and returns where the path
// begins.
const char* ParseFlags(const char* body, int* flags) {
  *flags = 0;
  // Flags may stand in any order; the first other byte starts the path. "&*_x" sets kFlagRaw and
  // kFlagScript and returns "_x".
  for (;; ++body) {
    switch (*body) {
      case '&':
        *flags |= kFlagRaw;
        break;
      case '*':
        *flags |= kFlagScript;
        break;
      case '!':
        *flags |= kFlagUrl;
        break;
      case '+':
        *flags |= kFlagLinks;
        break;
      default:
        return body;
    }
  }
}

// 1 when the text at `p` starts with `prefix`.
int StartsWith(const char* p, const char* prefix) {
  return strncmp(p, prefix, strlen(prefix)) == 0;
}

}  // namespace

int CQSystem::RenderTemplate(const char* path, CQString& out) {
  CQString text;
  if (!ReadTemplateFile(path, 0, text)) return 0;
  ExpandTemplate(text.GetString(), out);
  return 1;
}

void CQSystem::RenderPage() {
  output_.Empty();
  if (!RenderTemplate(template_path_.GetString(), output_)) {
    ThrowError(kErrNoPage, template_path_.GetString());
  }
}

// Works in two passes: the lines are joined into `text`, then each include marker is replaced by
// the file it names, read by this same method one level deeper.
int CQSystem::ReadTemplateFile(const char* path, int depth, CQString& out) {
  out.Empty();
  CQStdioFile file;
  if (!file.Open(
          path, CQFile::modeRead | CQFile::shareDenyWrite | CQFile::typeText)) {
    // Looked for only now: nearly every template asked for is there.
    if (!IsFile(path)) return 0;
    ThrowError(kErrTemplateOpen, path);
  }
  // Gathered here and handed to `out` once (see ExpandTemplate).
  std::string text;
  CQString line;
  int join = 0;
  while (file.ReadString(line)) {
    // A template comment is dropped before the line break is added, so it leaves no empty line and
    // does not end a join.
    if (line.GetAt(0) == '/' && line.GetAt(1) == '/') continue;
    // The break goes in front of a line, not behind it, so none is added after the last one and
    // the file can be included in the middle of a line.
    if (!text.empty() && !join) text.append("\r\n");
    int length = line.GetLength();
    // Two backslashes at the end join the next line on: "ab\\" and "cd" give "abcd".
    join = length >= 2 && line.GetAt(length - 1) == '\\' &&
           line.GetAt(length - 2) == '\\';
    text.append(line.GetString(), join ? length - 2 : length);
  }
  file.Close();
  std::string page;
  const char* all = text.c_str();
  const char* pos = all;
  for (;;) {
    const char* open = FindTextSjis(pos, "/#");
    if (open == nullptr) break;
    page.append(pos, open - pos);
    const char* close = FindTextSjis(open + 2, "#/");
    if (close == nullptr) ThrowError(kErrUnclosedMarker, all);
    CQString name;
    ExpandTemplate(
        CQString(open + 2, static_cast<int>(close - open - 2)).GetString(),
        name);
    // The check comes after the expansion, because the name may hold markers whose values decide
    // the path.
    if (!IsSafeRelativePath(name.GetString())) {
      ThrowError(kErrTemplateOpen, name.GetString());
    }
    CQString included_path;
    MakeTemplatePath(nullptr, name.GetString(), included_path);
    // The page is depth 0 and includes reach depth 5; a marker inside a file at depth 5 throws,
    // which also stops a file that includes itself.
    if (depth >= kMaxIncludeDepth) {
      ThrowError(kErrIncludeDepth, included_path.GetString());
    }
    CQString included;
    // The result is not tested: a missing include has emptied `included` and adds nothing.
    ReadTemplateFile(included_path.GetString(), depth + 1, included);
    page.append(included.GetString(), included.GetLength());
    pos = close + 2;
  }
  page.append(pos);
  out = page.c_str();
  return 1;
}

// Replaces three markers from left to right: "/?" runs an operation, "/%" inserts a value, "/$"
// sets a request argument and prints nothing. Because of the order, an argument set here is seen
// by the markers behind it. The result replaces `out`, and inserted text is not scanned for
// markers again.
void CQSystem::ExpandTemplate(const char* text, CQString& out) {
  CQString all(text);  // first: `text` may be the text of `out`
  // The page is gathered here and handed to `out` once: appending each
  // piece to `out` would measure the growing page again for every piece.
  std::string page;
  // Positions are pointers into `all`: measuring the text for each marker
  // would read the whole template again every time.
  const char* pos = all.GetString();
  for (;;) {
    const char* slash = FindCharSjis(pos, '/');
    if (slash == nullptr) {
      page.append(pos);
      break;
    }
    page.append(pos, slash - pos);
    // The byte after the slash: at most the closing NUL.
    char marker = slash[1];
    if (marker != '?' && marker != '%' && marker != '$') {
      page.push_back('/');
      // Going on right behind the slash lets a second slash open a marker, as in "//%_x%/".
      pos = slash + 1;
      continue;
    }
    const char closing[3] = {marker, '/', '\0'};
    const char* close = FindTextSjis(slash + 2, closing);
    if (close == nullptr) ThrowError(kErrUnclosedMarker, all.GetString());
    // For "/%_a%/" the slash is at 0 and the closing at 4, so the body is the 2 bytes "_a" and the
    // scan goes on at 6.
    CQString body(slash + 2, static_cast<int>(close - slash - 2));
    pos = close + 2;
    if (marker == '?') {
      CQString work;
      int status = CallTemplateOperation(body.GetString(), work);
      page.append(work.GetString(), work.GetLength());
      // Status 0 from an operation ends the page: its output is kept and the rest of the template
      // is dropped.
      if (status == 0) break;
    } else if (marker == '%') {
      CQString work;
      InsertTemplateVariable(body.GetString(), work);
      page.append(work.GetString(), work.GetLength());
    } else {
      SetTemplateVariable(body.GetString());
    }
  }
  out = page.c_str();
}

namespace {

// Follows the dotted path of a marker from `root`: the object that owns the
// last name, or null when a name on the way is missing; `last` receives the
// last name.
CQIFObject* FollowPath(CQIFObject* root, const char* path, CQString& last) {
  CQStringList names;
  SplitText(path, ".", names);
  CQIFObject* current = root;
  last.Empty();
  for (CQPosition pos = names.GetHeadPosition(); pos != nullptr;) {
    CQString* name = names.GetNext(pos);
    // GetNext has already moved `pos`, so null means that this name is the last one. "a.b.c" looks
    // up a, then b in it, and leaves "c" in `last`; a single name stays with `root`.
    if (pos == nullptr) {
      last = *name;
      break;
    }
    CQObject* object = current->GetObject(name->GetString());
    current = object != nullptr ? object->GetIFObject() : nullptr;
    if (current == nullptr) return nullptr;
  }
  return current;
}

}  // namespace

int CQSystem::CallTemplateOperation(const char* body, CQString& out) {
  out.Empty();
  int flags = 0;
  const char* path = ParseFlags(body, &flags);
  CQString name;
  CQIFObject* target = FollowPath(this, path, name);
  // A path that leads nowhere prints nothing and returns 1, since 0 would end the page.
  if (target == nullptr) return 1;
  int status = target->DispatchOperation(name.GetString(), out);
  ApplyEscaping(out, flags);
  return status;
}

void CQSystem::InsertTemplateVariable(const char* body, CQString& out) {
  out.Empty();
  int flags = 0;
  const char* path = ParseFlags(body, &flags);
  CQString name;
  CQIFObject* target = FollowPath(this, path, name);
  if (target == nullptr) return;
  CQValue* value = target->GetValue(name.GetString());
  if (value != nullptr) FormatValue(value, out, flags);
}

// Without '=' the argument is removed. With it, the text behind the first '=' is expanded before
// it is stored, so "item=/%_a%/" stores the product code under "item".
void CQSystem::SetTemplateVariable(const char* body) {
  CQString all(body);
  int equal = all.FindChar('=');
  if (equal < 0) {
    controller_.GetArgs().RemoveAll(body);
    return;
  }
  CQString name = all.Left(equal);
  CQString text;
  ExpandTemplate(all.GetString() + equal + 1, text);
  CQValue value;
  value.SetString(text.GetString());
  SetRequestArg(name.GetString(), value);
}

// Null and unlisted types give empty text. Only strings are escaped here; for dates and times the
// flags choose the form.
void CQSystem::FormatValue(const CQValue* value, CQString& out, int flags) {
  out.Empty();
  if (value == nullptr || value->IsNull()) return;
  switch (value->GetType()) {
    case CQValue::kLong:
      out.Format("%d", value->GetLong());
      break;
    case CQValue::kString:
      out = value->GetString();
      EscapeText(out, flags);
      break;
    case CQValue::kDate:
      FormatDate(*value->GetDate(), out, flags);
      break;
    case CQValue::kTime:
      FormatTime(*value->GetTime(), out, flags);
      break;
    case CQValue::kDateTime:
      FormatDateTime(*value->GetDateTime(), out, flags);
      break;
    case CQValue::kInt64:
      out.Format("%" PRId64, value->GetInt64());
      break;
    case CQValue::kDWord:
      out.Format("%u", value->GetDWord());
      break;
    default:
      break;
  }
}

void CQSystem::FormatDate(const CQDate& date, CQString& out, int flags) {
  if (!(flags & kFlagJapaneseDate)) {
    out.Format("%04d/%02d/%02d", date.year, date.month, date.day);
    return;
  }
  CQString weekday;
  int day_of_week = date.GetDayOfWeek();
  // A negative weekday would index outside kWeekdays, so the name is left out then.
  if ((flags & kFlagWeekday) && day_of_week >= 0) {
    weekday.Format("(%s)", kWeekdays[day_of_week]);
  }
  out.Format("%04d%s%02d%s%02d%s%s", date.year, kJaYear, date.month, kJaMonth,
             date.day, kJaDay, weekday.GetString());
}

void CQSystem::FormatTime(const CQTime& time, CQString& out, int flags) {
  if (flags & kFlagNoSeconds) {
    out.Format("%02d:%02d", time.hour, time.minute);
  } else {
    out.Format("%02d:%02d:%02d", time.hour, time.minute, time.second);
  }
}

void CQSystem::FormatDateTime(const CQDateTime& date_time, CQString& out,
                              int flags) {
  CQString date, time;
  FormatDate(date_time, date, flags);
  FormatTime(date_time, time, flags);
  out.Format("%s %s", date.GetString(), time.GetString());
}

// A nonzero `flags` replaces the default set as a whole: 0 gives the Japanese date with weekday
// and no seconds, kFlagNoSeconds alone gives the plain date.
void CQSystem::FormatDateTimeDefault(const CQDateTime& date_time, CQString& out,
                                     int flags) {
  FormatDateTime(
      date_time, out,
      flags != 0 ? flags : kFlagNoSeconds | kFlagJapaneseDate | kFlagWeekday);
}

void CQSystem::EscapeText(CQString& text, int flags) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.GetString());
  int length = text.GetLength();
  // i advances by whole characters, so it passes `length` only when the text ends in a lead byte
  // without its partner: length 3 with a lead byte at index 2 gives 4. That byte is cut off, as it
  // would join with the quote or tag behind it in the page.
  int i = 0;
  while (i < length) i += IsSjisLeadByte(p[i]) ? 2 : 1;
  if (i > length) text = text.Left(length - 1);
  ApplyEscaping(text, flags);
}

// Works in a fixed order: entities and links, then URL encoding, then script escaping. Links are
// made even with kFlagRaw, which then only keeps the text around them from being turned into
// entities.
void CQSystem::ApplyEscaping(CQString& text, int flags) {
  // Without links, a text that holds none of the five bytes that become
  // entities stays as it is (they all lie below 0x40, so none of them can
  // be the trail byte of a double-byte character).
  int unchanged =
      !(flags & kFlagLinks) && strpbrk(text.GetString(), "&\"'<>") == nullptr;
  if (!unchanged && ((flags & kFlagLinks) || !(flags & kFlagRaw))) {
    CQString source(text);
    const char* s = source.GetString();
    int length = source.GetLength();
    const char* exe = GetExecutableName();
    int exe_length = static_cast<int>(strlen(exe));
    int links = flags & kFlagLinks;
    int mail_at = -1;
    int mail_length = 0;
    // Remembers where the next address at or behind `from` starts, or -1, so the loop need not
    // search at each byte.
    auto find_mail = [&](int from) {
      mail_at = -1;
      if (!links || (flags & kFlagNoMailLinks)) return;
      const char* found = FindMailAddress(s + from, &mail_length);
      if (found != nullptr) mail_at = static_cast<int>(found - s);
    };
    find_mail(0);
    CQString out;
    int i = 0;
    while (i < length) {
      if (links) {
        if (i == mail_at) {
          CQString link(s + i, mail_length);
          MakeMailLink(link);
          out.Append(link);
          i += mail_length;
          find_mail(i);
          continue;
        }
        int url_length = 0;
        if (!(flags & kFlagNoUrlLinks)) {
          // The program's own name with a '?' also starts a link; the '?' is looked for only when
          // the name before it has matched.
          if (exe_length > 0 && strncmp(s + i, exe, exe_length) == 0 &&
              s[i + exe_length] == '?') {
            url_length = exe_length + 1;
          } else if (StartsWith(s + i, "http://")) {
            url_length = 7;
          } else if (StartsWith(s + i, "https://")) {
            url_length = 8;
          }
          if (url_length > 0) {
            while (
                i + url_length < length &&
                controller_.IsUrlChar(static_cast<BYTE>(s[i + url_length]))) {
              ++url_length;
            }
          }
        }
        if (url_length > 0) {
          CQString link(s + i, url_length);
          MakeUrlLink(link);
          out.Append(link);
          i += url_length;
          // An address inside the link just made now lies behind i and would not be met again;
          // without a new search the later addresses would stay plain text.
          if (mail_at >= 0 && mail_at < i) find_mail(i);
          continue;
        }
        if (s[i] == ' ') {
          out.Append("&nbsp;");
          ++i;
          continue;
        }
        if (s[i] == '\r' && s[i + 1] == '\n') {
          CQString tag;
          GetLineBreakTag(tag);
          out.Append(tag);
          i += 2;
          continue;
        }
      }
      BYTE b = static_cast<BYTE>(s[i]);
      // Both bytes are copied together so that the trail byte is not taken for a character of its
      // own. A lead byte without a valid partner is copied alone, and a '<' behind it still
      // becomes an entity.
      if (IsSjisLeadByte(b) && i + 1 < length &&
          IsSjisTrailByte(static_cast<BYTE>(s[i + 1]))) {
        out.AppendN(s + i, 2);
        i += 2;
        continue;
      }
      const char* entity = nullptr;
      if (!(flags & kFlagRaw)) {
        switch (b) {
          case '&':
            entity = "&amp;";
            break;
          case '"':
            entity = "&quot;";
            break;
          case '\'':
            entity = "&#39;";
            break;
          case '<':
            entity = "&lt;";
            break;
          case '>':
            entity = "&gt;";
            break;
          default:
            break;
        }
      }
      if (entity != nullptr) {
        out.Append(entity);
      } else {
        out.AppendChar(static_cast<char>(b));
      }
      ++i;
    }
    text = out;
  }
  if (flags & kFlagUrl) controller_.UrlEncode(text);
  if (flags & kFlagScript) controller_.EscapeScriptString(text);
}

const char* CQSystem::FindMailAddress(const char* text, int* length) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  const BYTE* candidate = nullptr;
  while (p != nullptr && *p != 0) {
    BYTE b = *p;
    if (IsSjisLeadByte(b)) {
      // Stepping over two bytes here would pass the closing zero.
      if (p[1] == 0) return nullptr;
      candidate = nullptr;
      p += 2;
    } else if (b != '@' && controller_.IsLinkChar(b)) {
      if (candidate == nullptr) candidate = p;
      ++p;
    } else if (b == '@' && candidate != nullptr) {
      const BYTE* end = p + 1;
      while (*end != 0 && controller_.IsLinkChar(*end)) ++end;
      if (length != nullptr) *length = static_cast<int>(end - candidate);
      return reinterpret_cast<const char*>(candidate);
    } else {
      candidate = nullptr;
      ++p;
    }
  }
  return nullptr;
}

// The address is escaped once and used as both target and shown text; it is copied first because
// Format overwrites `text`.
void CQSystem::MakeUrlLink(CQString& text) {
  if (text.IsEmpty()) return;
  CQString shown(text);
  controller_.EscapeHtml(shown);
  text.Format("<a href=\"%s\" target=\"_blank\">%s</a>", shown.GetString(),
              shown.GetString());
}

void CQSystem::MakeMailLink(CQString& text) {
  if (text.IsEmpty()) return;
  CQString shown(text);
  controller_.EscapeHtml(shown);
  text.Format("<a href=\"mailto:%s\">%s</a>", shown.GetString(),
              shown.GetString());
}

// Returns the one value_ of this object, so the result holds only until the next call;
// InsertTemplateVariable formats it at once.
CQValue* CQSystem::TextValue(const char* text) {
  value_.SetString(text);
  return &value_;
}

// Built-in names are compared first, without regard to case, and request arguments come last, so a
// request cannot replace a built-in value.
CQValue* CQSystem::GetValue(const char* name) {
  auto is = [name](const char* key) {
    return CompareNoCaseSjis(name, key) == 0;
  };
  CQString text;
  if (is("_x")) return TextValue(GetExecutableName());
  if (is("_xa")) {
    text.Format("%s?%s=%s", GetExecutableName(), "_a",
                product_code_.GetString());
    return TextValue(text.GetString());
  }
  if (is("_a")) return TextValue(product_code_.GetString());
  if (is("_csrf")) {
    // May create the session cookie on first use, so a page with "_csrf" can change the response
    // as well as its text.
    GetFormToken(text);
    return TextValue(text.GetString());
  }
  if (is("_ec")) {
    text.Format("%d", g_Error.GetCode());
    return TextValue(text.GetString());
  }
  if (is("_ed")) return TextValue(g_Error.GetMessage().GetString());
  if (is("_pn")) return TextValue(GetProductName());
  if (is("_pp")) return GetPageUrlValue();
  if (is("_img")) return GetImageUrlValue();
  if (is("_css")) return GetCssUrlValue();
  if (is("_js")) return GetScriptUrlValue();
  if (is("_t") || is("_tm")) {
    CQDateTime start(start_time_);
    if (is("_t")) {
      text.Format("%d/%d/%d %d:%02d", start.year, start.month, start.day,
                  start.hour, start.minute);
    } else {
      text.Format("%d:%02d", start.hour, start.minute);
    }
    return TextValue(text.GetString());
  }
  if (is("_file")) return TextValue(GetFileDirectory());
  if (is("_db")) return TextValue(GetDatabaseDirectory());
  if (is("_mt")) {
    text.Format("%d", maintenance_state_);
    return TextValue(text.GetString());
  }
  if (is("_mm")) return TextValue(maintenance_message_.GetString());
  if (is("QUERY_STRING")) {
    return TextValue(controller_.GetEnv("QUERY_STRING"));
  }
  if (is("_debug")) {
    value_.SetLong(0);
    return &value_;
  }
  if (is("_ch")) return TextValue(kJaCharsetProbe);
  return GetRequestArg(name);
}
