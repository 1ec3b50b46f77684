// CQCGIAppBase: the base of every application base of the system.
//
// It owns the application's logic object and gives the page class what it
// needs of the request and of the page: request arguments with their
// checks, redirects, cookies, number and text formatting, and typed setters
// that put values into the view model (framework/view_item.h).
//
// Request texts. GetArg and GetArgText refuse a text longer than 4096 bytes
// with kErrTextTooLong (406) while the text length switch is non-zero (every
// application base starts with 4096; 0 switches the check off; any other
// non-zero value still checks against 4096). The list readers (GetArgValues,
// GetArgTextList, GetArgDWordList) do not check lengths.
// A required argument that is missing raises kErrArgMissing (404).
//
// View texts. The view model writes its texts unchanged between single
// quotes inside a <script> block, so every text is escaped once, when it is
// put in: AddTextItem, SetTextProperty, AddValueItem, SetFormattedProperty
// and SetValueProperty escape with the caller's flags (framework/system.h,
// CQTemplateFlag) and always for a quoted script string as well (a flag the
// caller already set is not applied twice), and finally write every "<"
// as "\x3c" (the same character to the script) so that no text, even a raw
// one, can end or disturb the script block ("</script>", "<!--"). A quote,
// backslash or line end in a user's text therefore never ends the string it
// stands in.
//
// Errors: kErrNoObject (7) an application without system or without logic;
// kErrNoMemory (1); kErrArgMissing (404) a required argument missing;
// kErrTextTooLong (406) a text too long.
#ifndef TOVI_FRAMEWORK_CGI_APP_BASE_H_
#define TOVI_FRAMEWORK_CGI_APP_BASE_H_

#include <new>

#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "base/value.h"
#include "base/value_collection.h"
#include "framework/application.h"

class CQCSVError;
class CQDate;
class CQFileData;
class CQLogicBase;
class CQViewArrayItem;
class CQViewObjectItem;
class CQViewValueItem;

class CQCGIAppBase : public CQApplication {
 public:
  // The longest text argument while the check is on.
  static constexpr int kMaxTextLength = 4096;

  // kErrNoObject (7) for a null system. The logic is made by the derived
  // constructor (MakeLogic) or on first use (GetLogic overrides).
  explicit CQCGIAppBase(CQSystem* system);
  // Deletes the logic object.
  ~CQCGIAppBase() override;

  virtual int GetMaxTextLength() { return max_text_length_; }
  virtual void SetMaxTextLength(int length) { max_text_length_ = length; }

  // ---- Request method and redirects ----

  virtual int IsPostRequest();
  // The system's RedirectToPage.
  virtual void RedirectToPage(const char* extra_args, const char* page,
                              const char* directory, int absolute);
  // RedirectToPage with no extra arguments, an empty page and directory.
  virtual void RedirectToDefaultPage();
  // "<exe>?_d=<directory>&_f=index<return args>" handed to the system's
  // Redirect; a null directory takes "_d" of the request; an empty one
  // redirects to the default page. The directory is not encoded.
  virtual void RedirectToIndex(const char* directory);
  // The system's return page ("_f" to come back to), or null.
  virtual const char* GetReturnPage();

  // ---- Request arguments ----

  // kErrTextTooLong (406) when `text` is not null, the switch is on and the
  // text is longer than 4096 bytes.
  virtual void CheckTextLength(const char* text);
  // The first value of `name` (a text is length-checked); null when missing, or
  // kErrArgMissing (404) when required.
  virtual CQValue* GetArg(const char* name, int required);
  // Every value of `name` in request order into `out` (emptied first);
  // kErrArgMissing (404) when required and none.
  virtual void GetArgValues(const char* name, CQValues& out, int required);
  // The text of GetArg; null for a missing argument or a non-text value.
  virtual const char* GetArgText(const char* name, int required);
  // The text of every value of `name` into `out` (emptied first).
  virtual void GetArgTextList(const char* name, CQStringList& out,
                              int required);
  // The argument through CQValue::GetLong / GetDWord / GetInt64 (a text by
  // atol), or `def` when missing.
  virtual int GetArgLong(const char* name, int required, int def);
  virtual DWORD GetArgDWord(const char* name, int required, DWORD def);
  virtual void GetArgDWordList(const char* name, CQDWordArray& out,
                               int required);
  virtual INT64 GetArgInt64(const char* name, int required, INT64 def);
  // The three arguments' long values as year, month and day; all three -1
  // when any one is missing.
  virtual void GetArgYmd(const char* year, const char* month, const char* day,
                         CQDate& out, int required);
  // out[0..2]: atol of the first, second and third (null: not asked)
  // arguments when the first is present and not empty (0 for a missing or
  // empty second or third); otherwise all three -1.
  virtual void GetArgLongTriple(const char* first, const char* second,
                                const char* third, int out[3], int required);

  // The system's SetRequestArg; nothing for a null name.
  virtual void SetArg(const char* name, const CQValue& value);
  // SetArg when `value` is not null.
  virtual void SetArgIfPresent(const char* name, const CQValue* value);
  // Nothing for a null text.
  virtual void SetArgText(const char* name, const char* text);
  virtual void SetArgLong(const char* name, int number);
  virtual void SetArgDWord(const char* name, DWORD number);
  virtual void SetArgInt64(const char* name, INT64 number);
  // The three fields as long values.
  virtual void SetArgYmd(const char* year, const char* month, const char* day,
                         const CQDate& date);

  virtual CQFileData* GetUploadedFile(const char* name);
  virtual const char* GetCookie(const char* name);
  // `lifetime` in seconds, 0 for a browser-session cookie; null path: the
  // default path.
  virtual void SetCookie(const char* name, const char* value, INT64 lifetime,
                         const char* path);

  // ---- Formatting (the output is overwritten) ----

  // With `format` ("%f" when null or empty).
  virtual void FormatDouble(CQString& out, double number, const char* format);
  // "%lld", or with `grouped` a "," every three digits.
  virtual void FormatInt64(CQString& out, INT64 number, int grouped);
  // "%d" (a DWORD above 2147483647 comes out negative).
  virtual void FormatDWord(CQString& out, DWORD number);
  virtual void FormatLong(CQString& out, int number);
  // `text` (null: empty), then the system's EscapeText with `flags`.
  virtual void EscapeText(CQString& out, const char* text, int flags);
  // The system's FormatValue.
  virtual void FormatValue(CQString& out, const CQValue* value, int flags);

  // ---- View values (each returns the new value item) ----

  virtual CQViewValueItem* AddDoubleItem(CQViewArrayItem* array, double number,
                                         const char* format);
  virtual CQViewValueItem* AddInt64Item(CQViewArrayItem* array, INT64 number,
                                        int grouped);
  virtual CQViewValueItem* AddDWordItem(CQViewArrayItem* array, DWORD number);
  virtual CQViewValueItem* AddLongItem(CQViewArrayItem* array, int number);
  virtual CQViewValueItem* AddTextItem(CQViewArrayItem* array, const char* text,
                                       int flags);
  virtual CQViewValueItem* AddValueItem(CQViewArrayItem* array,
                                        const CQValue* value, int flags);
  virtual CQViewValueItem* SetDoubleProperty(CQViewObjectItem* object,
                                             const char* name, double number,
                                             const char* format);
  virtual CQViewValueItem* SetInt64Property(CQViewObjectItem* object,
                                            const char* name, INT64 number,
                                            int grouped);
  virtual CQViewValueItem* SetDWordProperty(CQViewObjectItem* object,
                                            const char* name, DWORD number);
  virtual CQViewValueItem* SetLongProperty(CQViewObjectItem* object,
                                           const char* name, int number);
  // By the value's type: long, text (with the flags), 64-bit (not
  // grouped), DWORD; other types (and null) add nothing and give null.
  virtual CQViewValueItem* SetValueProperty(CQViewObjectItem* object,
                                            const char* name,
                                            const CQValue* value, int flags);
  virtual CQViewValueItem* SetTextProperty(CQViewObjectItem* object,
                                           const char* name, const char* text,
                                           int flags);
  virtual CQViewValueItem* SetFormattedProperty(CQViewObjectItem* object,
                                                const char* name,
                                                const CQValue* value,
                                                int flags);
  // Adds the array "detail" to `view` with one object per error, in
  // order: "line", "error" and "detail" (the text, escaped for a script
  // string and HTML). The list stays with its owner.
  virtual void ViewCSVErrors(const CQPtrList<CQCSVError>& errors,
                             CQViewObjectItem* view);

  // The logic object; kErrNoObject (7) when there is none.
  virtual CQLogicBase* GetLogic();

 protected:
  // Makes the logic object of class L for the application's system
  // (kErrNoMemory (1) when the allocation fails) and keeps it.
  template <typename L>
  L* MakeLogic() {
    L* logic = new (std::nothrow) L(GetSystem());
    if (logic == nullptr) ThrowLogicAllocationError();
    SetLogic(logic);
    return logic;
  }
  // Deletes the current logic object and keeps `logic`.
  void SetLogic(CQLogicBase* logic);
  CQLogicBase* PeekLogic() const { return logic_; }
  [[noreturn]] static void ThrowLogicAllocationError();

  // The text of a view value: EscapeText with `flags` and the script
  // flag, then every "<" written as "\x3c".
  void EscapeViewText(CQString& out, const char* text, int flags);
  void FormatViewValue(CQString& out, const CQValue* value, int flags);

 private:
  int max_text_length_;
  CQLogicBase* logic_;
};

#endif  // TOVI_FRAMEWORK_CGI_APP_BASE_H_
