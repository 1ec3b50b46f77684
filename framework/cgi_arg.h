// Items of a CGI request and response: request arguments (plain values and
// uploaded files), name/value parameters (incoming cookies, header
// attributes), outgoing cookies and parsed multipart headers, and the owning
// lists that hold them.
//
// Every lookup by name uses CompareNoCaseSjis: ASCII letters in either case,
// double-byte characters byte for byte. Every list deletes the items it still
// holds when it is destroyed. Allocation failures raise kErrNoMemory (1).
#ifndef TOVI_FRAMEWORK_CGI_ARG_H_
#define TOVI_FRAMEWORK_CGI_ARG_H_

#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/value.h"
#include "base/value_collection.h"

// Where an uploaded file lies: a stretch of the request body (which lives
// for the whole run, so the bytes are never copied), the file name as the
// browser sent it (directory part removed, encoded words decoded) and the
// content type of its part.
class CQFileData {
 public:
  CQFileData();
  CQFileData(const CQFileData&) = default;
  CQFileData& operator=(const CQFileData&) = default;
  virtual ~CQFileData();

  virtual const BYTE* GetData() const { return data_; }
  virtual int GetSize() const { return size_; }
  virtual const char* GetFileName() const { return file_name_.GetString(); }
  virtual const char* GetContentType() const {
    return content_type_.GetString();
  }

  void Set(const BYTE* data, int size, const char* file_name,
           const char* content_type);

 private:
  const BYTE* data_;
  int size_;
  CQString file_name_;
  CQString content_type_;
};

// One request argument: a name and a value (a text for everything read from
// a request).
class CQCGIArg {
 public:
  CQCGIArg();
  CQCGIArg(const CQCGIArg&) = delete;
  CQCGIArg& operator=(const CQCGIArg&) = delete;
  virtual ~CQCGIArg();

  virtual const char* GetName() const { return name_.GetString(); }
  virtual CQValue* GetValue() { return &value_; }
  virtual void SetName(const char* name) { name_.Assign(name); }
  // The value becomes a text value holding `text`.
  virtual void SetValueText(const char* text) { value_.SetString(text); }
  // The value becomes a copy of `value`.
  virtual void SetValue(const CQValue& value) { value_.Assign(value); }
  // The uploaded file of a multipart file part; null for a plain argument.
  virtual CQFileData* GetFileData() { return nullptr; }
  // Set for an argument read from the body of a POST (not the query
  // string): only such arguments may carry credentials and form tokens.
  int IsFromBody() const { return from_body_; }
  void SetFromBody(int flag) { from_body_ = flag; }

 private:
  CQString name_;
  CQValue value_;
  int from_body_ = 0;
};

// An uploaded file; its value stays empty.
class CQCGIMultiPartArg : public CQCGIArg {
 public:
  CQCGIMultiPartArg() = default;
  CQFileData* GetFileData() override { return &file_data_; }

 private:
  CQFileData file_data_;
};

// A name and a text value: an incoming cookie or a header attribute.
class CQParameter {
 public:
  CQParameter();
  CQParameter(const char* name, const char* value);
  CQParameter(const CQParameter&) = delete;
  CQParameter& operator=(const CQParameter&) = delete;
  virtual ~CQParameter();

  virtual const char* GetName() const { return name_.GetString(); }
  virtual const char* GetValue() const { return value_.GetString(); }
  virtual void SetName(const char* name) { name_.Assign(name); }
  virtual void SetValue(const char* value) { value_.Assign(value); }

 private:
  CQString name_;
  CQString value_;
};

// An outgoing cookie: name, value, path and lifetime in seconds (0: the
// cookie ends with the browser session).
class CQCookie : public CQParameter {
 public:
  CQCookie();

  const char* GetPath() const { return path_.GetString(); }
  void SetPath(const char* path) { path_.Assign(path); }
  INT64 GetLifetime() const { return lifetime_; }
  void SetLifetime(INT64 seconds) { lifetime_ = seconds; }
  // Set for the cookies that carry a login or a password digest: they are
  // written HttpOnly and SameSite=Lax (and Secure over HTTPS).
  int IsProtected() const { return protected_; }
  void SetProtected(int flag) { protected_ = flag; }

 private:
  CQString path_;
  INT64 lifetime_;
  int protected_;
};

// The owning list of name/value parameters.
class CQParamList : public CQPtrList<CQParameter> {
 public:
  // The first parameter of that name; null for a null name or none.
  virtual CQParameter* Find(const char* name) const;
};

// One header line of a multipart part, "Name: value; attr=val; ...".
class CQHeaderElement : public CQParameter {
 public:
  CQHeaderElement() = default;

  // Parses `text` (a whole header, continuation lines included): the name
  // before the first ':', the value up to the first ';', then attributes
  // name=value separated by ';' (quotes and CR LF pairs removed from the
  // values, blanks trimmed). Without ':' the element stays empty.
  virtual void Parse(const char* text);
  // The value of the first attribute of that name; null when none.
  virtual const char* GetAttribute(const char* name) const;

 private:
  CQParamList attributes_;
};

// The owning list of outgoing cookies.
class CQCookieList : public CQPtrList<CQCookie> {
 public:
  // The first cookie of that name, or null.
  virtual CQCookie* Find(const char* name) const;
};

// The owning list of request arguments, in request order.
class CQCGIArgList : public CQPtrList<CQCGIArg> {
 public:
  using CQPtrList<CQCGIArg>::RemoveAll;

  // The first argument of that name, or null.
  virtual CQCGIArg* Find(const char* name) const;
  // The first argument of that name read from a request body, or null.
  virtual CQCGIArg* FindInBody(const char* name) const;
  // Empties `values`, then appends a copy of the value of every argument of
  // that name, in list order.
  virtual void FindAll(const char* name, CQValues& values) const;
  // The value of the first argument of that name, or null.
  virtual CQValue* GetValue(const char* name) const;
  // Add(name, replace), then the argument's value becomes `text`.
  virtual CQCGIArg* SetText(const char* name, const char* text, int replace);
  // Add(name, replace), then the argument's value becomes a copy of `value`.
  virtual CQCGIArg* SetValue(const char* name, const CQValue& value,
                             int replace);
  // Removes and deletes every argument of that name; returns how many.
  virtual int RemoveAll(const char* name);
  // With `replace`, the first argument of that name when there is one;
  // otherwise a new argument of that name appended at the end.
  virtual CQCGIArg* Add(const char* name, int replace);
};

#endif  // TOVI_FRAMEWORK_CGI_ARG_H_
