/*
 * Stands between page code and the system object: it reads and sets request arguments, cookies and
 * redirects through the system, and turns numbers and texts into strings for the view model.
 * Readers of a single argument go through GetArg, which tests presence and text length, while the
 * list readers go through GetArgValues. The view setters format into a local string and hand it to
 * AddItem or SetItem; texts pass through EscapeViewText or FormatViewValue on the way. The logic
 * object is owned here and changes hands only in SetLogic, which has to run before the base
 * GetLogic can succeed.
 */
#include "framework/cgi_app_base.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "framework/app_csv.h"
#include "framework/logic_base.h"
#include "framework/system.h"
#include "framework/view_item.h"

CQCGIAppBase::CQCGIAppBase(CQSystem* system)
    : CQApplication(system), max_text_length_(kMaxTextLength), logic_(nullptr) {
  // The base constructor stores the pointer without a test, so a null system is refused here,
  // before any method needs it. The destructor does not run after this throw, but no logic object
  // exists yet.
  if (system == nullptr) ThrowError(kErrNoObject);
}

// The header only forward-declares CQLogicBase, so the deletes belong in this file, where
// logic_base.h supplies the full type.
CQCGIAppBase::~CQCGIAppBase() { delete logic_; }

void CQCGIAppBase::SetLogic(CQLogicBase* logic) {
  // Setting the object already held must do nothing; otherwise the delete below would leave logic_
  // pointing at freed memory.
  if (logic == logic_) return;
  // Pointers taken earlier from GetLogic, PeekLogic or MakeLogic are dead after this when the
  // logic object is replaced.
  delete logic_;
  logic_ = logic;
}

// Keeps the error call out of the MakeLogic template, so the header does not need the exception
// declarations.
void CQCGIAppBase::ThrowLogicAllocationError() { ThrowError(kErrNoMemory); }

CQLogicBase* CQCGIAppBase::GetLogic() {
  if (logic_ == nullptr) ThrowError(kErrNoObject);
  return logic_;
}

// ---- Request method and redirects ----

int CQCGIAppBase::IsPostRequest() { return GetSystem()->IsPostRequest(); }

void CQCGIAppBase::RedirectToPage(const char* extra_args, const char* page,
                                  const char* directory, int absolute) {
  GetSystem()->RedirectToPage(extra_args, page, directory, absolute);
}

void CQCGIAppBase::RedirectToDefaultPage() {
  // Calls the system directly, so a derived override of RedirectToPage is not involved here.
  GetSystem()->RedirectToPage(nullptr, "", "", 0);
}

void CQCGIAppBase::RedirectToIndex(const char* directory) {
  CQSystem* system = GetSystem();
  if (directory == nullptr) {
    // A request without "_d" is no error: the directory stays null and the test below chooses the
    // default page.
    CQValue* d = system->GetRequestArg("_d");
    directory = d != nullptr ? d->GetString() : nullptr;
  }
  if (directory == nullptr || *directory == '\0') {
    RedirectToDefaultPage();
    return;
  }
  system->RedirectToPage(nullptr, "index", directory, 0);
}

const char* CQCGIAppBase::GetReturnPage() {
  return GetSystem()->GetReturnPage();
}

// ---- Request arguments ----

void CQCGIAppBase::CheckTextLength(const char* text) {
  // The length is counted in bytes and the limit itself is allowed: 4096 bytes pass, 4097 raise
  // the error. A two-byte character counts twice, so 2048 of them just fit.
  if (text != nullptr && max_text_length_ != 0 &&
      strlen(text) > static_cast<size_t>(kMaxTextLength)) {
    ThrowError(kErrTextTooLong);
  }
}

CQValue* CQCGIAppBase::GetArg(const char* name, int required) {
  CQValue* value = GetSystem()->GetRequestArg(name);
  if (value == nullptr) {
    if (required) ThrowError(kErrArgMissing);
    return nullptr;
  }
  // Only values of string type are measured; a number passes without a length test.
  if (value->GetType() == CQValue::kString) CheckTextLength(value->GetString());
  return value;
}

void CQCGIAppBase::GetArgValues(const char* name, CQValues& out, int required) {
  // Emptied first so that values left over from the caller cannot satisfy the required test below.
  out.RemoveAll();
  GetSystem()->GetRequestArgValues(name, out);
  if (required && out.IsEmpty()) ThrowError(kErrArgMissing);
}

const char* CQCGIAppBase::GetArgText(const char* name, int required) {
  CQValue* value = GetArg(name, required);
  // An argument that is present but not a string gives null without an error, even when it is
  // required, because GetArg only tests presence.
  const char* text = value != nullptr && value->GetType() == CQValue::kString
                         ? value->GetString()
                         : nullptr;
  // GetArg is virtual, so the check is made here too and holds even if an override returns an
  // unmeasured text. With the GetArg above it simply passes a second time.
  CheckTextLength(text);
  return text;
}

void CQCGIAppBase::GetArgTextList(const char* name, CQStringList& out,
                                  int required) {
  out.DeleteAll();
  CQValues values;
  GetArgValues(name, values, required);
  for (int i = 0; i < values.GetCount(); ++i) {
    const char* text = values.GetAt(i)->GetString();
    // A null text is added as an empty one, so the list has one entry per value and positions
    // still match those of the request.
    out.AddTail(text != nullptr ? text : "");
  }
}

int CQCGIAppBase::GetArgLong(const char* name, int required, int def) {
  CQValue* value = GetArg(name, required);
  // The default stands in only for a missing argument. An empty text is present and is converted,
  // which gives 0 and not def.
  return value != nullptr ? value->GetLong() : def;
}

DWORD CQCGIAppBase::GetArgDWord(const char* name, int required, DWORD def) {
  CQValue* value = GetArg(name, required);
  return value != nullptr ? value->GetDWord() : def;
}

void CQCGIAppBase::GetArgDWordList(const char* name, CQDWordArray& out,
                                   int required) {
  out.RemoveAll();
  CQValues values;
  GetArgValues(name, values, required);
  for (int i = 0; i < values.GetCount(); ++i) {
    // One entry is added per value, duplicates included, so several lists read from parallel
    // arguments can be matched by index.
    out.Add(values.GetAt(i)->GetDWord());
  }
}

INT64 CQCGIAppBase::GetArgInt64(const char* name, int required, INT64 def) {
  CQValue* value = GetArg(name, required);
  return value != nullptr ? value->GetInt64() : def;
}

void CQCGIAppBase::GetArgYmd(const char* year, const char* month,
                             const char* day, CQDate& out, int required) {
  CQValue* y = GetArg(year, required);
  CQValue* m = GetArg(month, required);
  CQValue* d = GetArg(day, required);
  // The three arguments are read before this test, so a missing one has already raised the error
  // if required. Otherwise a partial date such as a year and month without a day becomes -1, -1,
  // -1 and not a half-filled date.
  if (y == nullptr || m == nullptr || d == nullptr) {
    out.Set(-1, -1, -1);
    return;
  }
  out.Set(y->GetLong(), m->GetLong(), d->GetLong());
}

void CQCGIAppBase::GetArgLongTriple(const char* first, const char* second,
                                    const char* third, int out[3],
                                    int required) {
  auto number = [this, required](const char* name) {
    // A null name means the caller does not want this part. Returning before GetArgText keeps it
    // from raising the missing-argument error when required is set.
    if (name == nullptr) return 0;
    const char* text = GetArgText(name, required);
    if (text == nullptr || *text == '\0') return 0;
    return static_cast<int>(atol(text));
  };
  const char* head = GetArgText(first, required);
  // An empty first argument ends the call before the other two are read, so their absence raises
  // nothing in that case, even with required set.
  if (head == nullptr || *head == '\0') {
    out[0] = out[1] = out[2] = -1;
    return;
  }
  // First "7", an empty second and a null third name give 7, 0, 0. A first text that is not a
  // number gives 0, so -1 in out[0] is no certain sign of absence only if the text itself can be
  // "-1".
  out[0] = static_cast<int>(atol(head));
  out[1] = number(second);
  out[2] = number(third);
}

void CQCGIAppBase::SetArg(const char* name, const CQValue& value) {
  if (name == nullptr) return;
  GetSystem()->SetRequestArg(name, value);
}

void CQCGIAppBase::SetArgIfPresent(const char* name, const CQValue* value) {
  if (value != nullptr) SetArg(name, *value);
}

void CQCGIAppBase::SetArgText(const char* name, const char* text) {
  // Null leaves the request untouched, whereas an empty text is still set as a value.
  if (text == nullptr) return;
  CQValue value;
  value.SetString(text);
  SetArg(name, value);
}

void CQCGIAppBase::SetArgLong(const char* name, int number) {
  CQValue value;
  value.SetLong(number);
  SetArg(name, value);
}

void CQCGIAppBase::SetArgDWord(const char* name, DWORD number) {
  CQValue value;
  value.SetDWord(number);
  SetArg(name, value);
}

void CQCGIAppBase::SetArgInt64(const char* name, INT64 number) {
  CQValue value;
  value.SetInt64(number);
  SetArg(name, value);
}

void CQCGIAppBase::SetArgYmd(const char* year, const char* month,
                             const char* day, const CQDate& date) {
  // The fields go out as they stand: the -1, -1, -1 that GetArgYmd gives for a missing date is set
  // as three arguments of -1, not left out.
  SetArgLong(year, date.year);
  SetArgLong(month, date.month);
  SetArgLong(day, date.day);
}

CQFileData* CQCGIAppBase::GetUploadedFile(const char* name) {
  return GetSystem()->GetUploadedFile(name);
}

const char* CQCGIAppBase::GetCookie(const char* name) {
  return GetSystem()->GetCookie(name);
}

void CQCGIAppBase::SetCookie(const char* name, const char* value,
                             INT64 lifetime, const char* path) {
  GetSystem()->SetCookie(name, value, lifetime, path);
}

// ---- Formatting ----

void CQCGIAppBase::FormatDouble(CQString& out, double number,
                                const char* format) {
  // The format receives one double, so it must hold exactly one floating-point conversion: "%.2f"
  // turns 2.5 into "2.50".
  if (format == nullptr || *format == '\0') format = "%f";
  out.Format(format, number);
}

void CQCGIAppBase::FormatInt64(CQString& out, INT64 number, int grouped) {
  if (grouped) {
    FormatThousands(number, out);
  } else {
    // The cast makes the argument match PRId64 whatever type INT64 is on the platform. 1234567
    // gives "1234567" here and "1,234,567" when grouped.
    out.Format("%" PRId64, static_cast<int64_t>(number));
  }
}

void CQCGIAppBase::FormatDWord(CQString& out, DWORD number) {
  // The cast reinterprets the upper half of the range: 3000000000 comes out as "-1294967296". The
  // call is virtual, so an override of FormatLong changes this output too.
  FormatLong(out, static_cast<int>(number));
}

// As "%d", without the formatter: a page sets thousands of numbers.
void CQCGIAppBase::FormatLong(CQString& out, int number) {
  // The longest result, "-2147483648", takes 11 characters. No terminator is stored, since AssignN
  // is given the length.
  char text[12];
  char* end = text + sizeof(text);
  char* p = end;
  // Unsigned, so that the smallest int turns positive too.
  unsigned int rest = number < 0 ? 0u - static_cast<unsigned int>(number)
                                 : static_cast<unsigned int>(number);
  // Digits come out lowest first, so the buffer is filled from its end towards its start. The test
  // stands at the bottom so that 0 still writes one digit.
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  // The sign goes in last because it stands before the digits: for -45 the loop writes 5, then 4,
  // and this adds "-", leaving p three characters before end.
  if (number < 0) *--p = '-';
  out.AssignN(p, static_cast<int>(end - p));
}

void CQCGIAppBase::EscapeText(CQString& out, const char* text, int flags) {
  out.Assign(text);
  GetSystem()->EscapeText(out, flags);
}

void CQCGIAppBase::FormatValue(CQString& out, const CQValue* value, int flags) {
  GetSystem()->FormatValue(value, out, flags);
}

void CQCGIAppBase::EscapeViewText(CQString& out, const char* text, int flags) {
  EscapeText(out, text, flags | kFlagScript);
  // Must follow the escaping: done earlier, the backslash added here would itself be escaped and
  // the script would show "\x3c" as text. A raw "</b>" ends up as "\x3c/b>".
  out.Replace("<", "\\x3c");
}

void CQCGIAppBase::FormatViewValue(CQString& out, const CQValue* value,
                                   int flags) {
  FormatValue(out, value, flags | kFlagScript);
  // Replaced last for the same reason as in EscapeViewText.
  out.Replace("<", "\\x3c");
}

// ---- View values ----

namespace {

// Takes finished text and escapes nothing, as does SetItem, so callers pass either formatted
// numbers or the output of EscapeViewText or FormatViewValue.
CQViewValueItem* AddItem(CQViewArrayItem* array, const CQString& text) {
  return array->AddValue(text.GetString());
}

CQViewValueItem* SetItem(CQViewObjectItem* object, const char* name,
                         const CQString& text) {
  return object->SetValue(name, text.GetString());
}

}  // namespace

CQViewValueItem* CQCGIAppBase::AddDoubleItem(CQViewArrayItem* array,
                                             double number,
                                             const char* format) {
  CQString text;
  // The result is not escaped, so literal characters in the format reach the view as they are;
  // keep quotes, backslashes and "<" out of it.
  FormatDouble(text, number, format);
  return AddItem(array, text);
}

CQViewValueItem* CQCGIAppBase::AddInt64Item(CQViewArrayItem* array,
                                            INT64 number, int grouped) {
  CQString text;
  FormatInt64(text, number, grouped);
  return AddItem(array, text);
}

CQViewValueItem* CQCGIAppBase::AddDWordItem(CQViewArrayItem* array,
                                            DWORD number) {
  CQString text;
  FormatDWord(text, number);
  return AddItem(array, text);
}

CQViewValueItem* CQCGIAppBase::AddLongItem(CQViewArrayItem* array, int number) {
  CQString text;
  FormatLong(text, number);
  return AddItem(array, text);
}

CQViewValueItem* CQCGIAppBase::AddTextItem(CQViewArrayItem* array,
                                           const char* text, int flags) {
  CQString escaped;
  EscapeViewText(escaped, text, flags);
  return AddItem(array, escaped);
}

CQViewValueItem* CQCGIAppBase::AddValueItem(CQViewArrayItem* array,
                                            const CQValue* value, int flags) {
  CQString text;
  FormatViewValue(text, value, flags);
  return AddItem(array, text);
}

CQViewValueItem* CQCGIAppBase::SetDoubleProperty(CQViewObjectItem* object,
                                                 const char* name,
                                                 double number,
                                                 const char* format) {
  CQString text;
  FormatDouble(text, number, format);
  return SetItem(object, name, text);
}

CQViewValueItem* CQCGIAppBase::SetInt64Property(CQViewObjectItem* object,
                                                const char* name, INT64 number,
                                                int grouped) {
  CQString text;
  FormatInt64(text, number, grouped);
  return SetItem(object, name, text);
}

CQViewValueItem* CQCGIAppBase::SetDWordProperty(CQViewObjectItem* object,
                                                const char* name,
                                                DWORD number) {
  CQString text;
  FormatDWord(text, number);
  return SetItem(object, name, text);
}

CQViewValueItem* CQCGIAppBase::SetLongProperty(CQViewObjectItem* object,
                                               const char* name, int number) {
  CQString text;
  FormatLong(text, number);
  return SetItem(object, name, text);
}

CQViewValueItem* CQCGIAppBase::SetValueProperty(CQViewObjectItem* object,
                                                const char* name,
                                                const CQValue* value,
                                                int flags) {
  // Null means that no property was created, here and in the default case, so callers must test
  // the result before using the item.
  if (value == nullptr) return nullptr;
  switch (value->GetType()) {
    case CQValue::kLong:
      return SetLongProperty(object, name, value->GetLong());
    case CQValue::kString:
      return SetTextProperty(object, name, value->GetString(), flags);
    case CQValue::kInt64:
      // Ungrouped, so that the script receives plain digits it can turn back into a number.
      return SetInt64Property(object, name, value->GetInt64(), 0);
    case CQValue::kDWord:
      return SetDWordProperty(object, name, value->GetDWord());
    default:
      return nullptr;
  }
}

CQViewValueItem* CQCGIAppBase::SetTextProperty(CQViewObjectItem* object,
                                               const char* name,
                                               const char* text, int flags) {
  CQString escaped;
  EscapeViewText(escaped, text, flags);
  return SetItem(object, name, escaped);
}

// Unlike SetValueProperty, this leaves the wording to the system's FormatValue and sets the
// property whatever the value's type.
CQViewValueItem* CQCGIAppBase::SetFormattedProperty(CQViewObjectItem* object,
                                                    const char* name,
                                                    const CQValue* value,
                                                    int flags) {
  CQString text;
  FormatViewValue(text, value, flags);
  return SetItem(object, name, text);
}

void CQCGIAppBase::ViewCSVErrors(const CQPtrList<CQCSVError>& errors,
                                 CQViewObjectItem* view) {
  // Made before the loop, so the view has a "detail" array, though an empty one, even when there
  // are no errors.
  CQViewArrayItem* detail = view->SetArray("detail");
  for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
    // GetNext returns the current error and moves pos on, so the loop header has no step of its
    // own.
    CQCSVError* error = errors.GetNext(pos);
    CQViewObjectItem* item = detail->AddObject();
    SetLongProperty(item, "line", error->GetLine());
    SetLongProperty(item, "error", error->GetCode());
    // The same name serves on two levels: "detail" on the view is the array, and on each object in
    // it the text of one error.
    SetTextProperty(item, "detail", error->GetText(), kFlagScript);
  }
}
