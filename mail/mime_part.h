// The tree of MIME parts that forms a mail body.
//
//   CQMailMimePart    common base: header charset and encoding, text,
//                     headers as read, content description, children
//   CQMailMultiPart   multipart container with a boundary and a prologue
//   CQMailSinglePart  a text body or an attachment
//
// Writing: the composer builds a tree and calls Write on its root; each part
// writes its header fields, a blank line and its body. Text bodies are
// converted to the part's charset (ISO-2022-JP by default, 7bit);
// attachments are written in base64 lines of 76 characters under names that
// may be encoded words. Reading (mail/mime_reader.h): Parse fills the same
// classes from a message held in memory.
//
// Ownership: a part owns its children; a single part owns the file info the
// reader gave it, never the source file it writes (the composer's
// attachment list owns that).
#ifndef TOVI_MAIL_MIME_PART_H_
#define TOVI_MAIL_MIME_PART_H_

#include "base/mem_data.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "mail/mail_file_info.h"
#include "mail/mail_header.h"

// A part's content description.
struct CQMailContentType {
  CQMailContentType();

  CQString content_type;  // raw Content-Type value (reader)
  CQString mime_type;     // trimmed, lower-cased: "text/plain"
  CQString charset_name;
  CQString boundary;           // multipart only
  CQString transfer_encoding;  // "7bit", "base64", ...
  CQString disposition;        // "inline", "attachment"; reader: raw value
  CQString disposition_type;   // reader
  CQString file_name;          // reader: name / filename parameter
  int charset_id;              // -1 new
  int transfer_encoding_id;    // -1 new; 0 "7bit" .. 4 "binary"
};

class CQMailSinglePart;

class CQMailMimePart {
 public:
  CQMailMimePart();
  CQMailMimePart(const CQMailMimePart&) = delete;
  CQMailMimePart& operator=(const CQMailMimePart&) = delete;
  virtual ~CQMailMimePart();

  // Appends this part to `out` (a multipart replaces the content of `out`).
  // Codes: kMailErrNoMemory (1), kMailErrCharset (2) conversion of a text
  // body, kMailErrBase64 (3).
  virtual int Write(CQMemData& out) = 0;
  // A new child (multiparts only; null here).
  virtual CQMailSinglePart* AddSinglePart();
  virtual CQMailMimePart* AddTypedPart(const char* type);

  virtual void SetPartID(int id);
  virtual int GetPartID() const;
  virtual void SetHeaderCharset(int charset_id);
  virtual void SetHeaderEncoding(int encoding);
  virtual void SetContentType(const CQMailContentType& content);
  virtual void SetContentTypeName(const char* value);
  // Trimmed and lower-cased.
  virtual void SetMimeType(const char* type);
  virtual void SetText(const char* text);
  virtual void SetLineMode(int mode);
  // Stores the id and its table name (empty for an unknown or negative id).
  virtual void SetCharset(int charset_id);
  // Stores the id and its name ("7bit" for an id outside 0-4).
  virtual void SetTransferEncoding(int encoding_id);

  virtual int IsMultiPart() const;
  virtual int IsText() const;       // MIME type begins with "text/"
  virtual int IsPlainText() const;  // "text/plain"
  virtual int IsHTML() const;       // "text/html"
  virtual int IsAttachment() const;
  virtual CQMailFileInfo* GetFileInfo() const;
  // Appends the file infos of the tree to `list` (not owned by it: the
  // caller must RemoveAll before the list dies); answers how many.
  virtual int CollectFiles(CQPtrList<CQMailFileInfo>& list);
  virtual const char* GetText() const;
  virtual const char* GetBody() const;
  virtual const char* GetSourceRange() const;
  virtual int GetSourceOffset() const;
  virtual int GetSourceLength() const;  // the body offset
  virtual const char* GetTransferEncodingName() const;
  virtual const char* GetDispositionName() const;
  virtual int AddHeaders(const CQMailHeaderArray& headers);
  virtual int HasChildren() const;
  virtual CQPosition GetFirstChildPosition() const;
  virtual CQMailMimePart* GetNextChild(CQPosition& pos) const;
  // Reads the body (mail/mime_reader.h).
  virtual int Parse(int decode) = 0;
  virtual void Prepare();

  const CQMailContentType& GetContent() const { return content_; }
  const CQMailHeaderArray& GetHeaders() const { return headers_; }
  int GetPartLength() const { return part_length_; }

  // The position of the part in the buffer it was read from: offsets are
  // relative to `source`; the body runs from `body_offset` to
  // `part_offset` + `part_length`.
  void SetSource(const char* source, int part_offset, int part_length,
                 int body_offset);

 protected:
  // Appends `part` to the children, which own it from then on, and answers
  // 1. A null part answers 0; a part that cannot be added is deleted
  // (kMailErrNoMemory (1)) and answers 0.
  int AddChild(CQMailMimePart* part);

  int header_charset_;
  int header_encoding_;
  int line_mode_;
  CQString text_;
  CQMailHeaderArray headers_;
  CQMailContentType content_;
  CQPtrList<CQMailMimePart> children_;
  int part_id_;
  const char* source_;
  int part_offset_;
  int part_length_;
  int body_offset_;
  int decode_;
};

class CQMailMultiPart : public CQMailMimePart {
 public:
  CQMailMultiPart();

  // null gives "1.0".
  virtual void SetMimeVersion(const char* version);
  // The prologue becomes "This is a multi-part message in MIME format.".
  virtual void SetDefaultPrologue();
  // "-----------------" + 8 digits of the time + "." + 10 random digits.
  virtual void MakeBoundary();
  // Text parts that are not attachments, depth first.
  virtual void CollectTextParts(CQPtrList<CQMailMimePart>& plain,
                                CQPtrList<CQMailMimePart>& html);
  virtual CQMailMimePart* FindPart(int part_id);

  int Write(CQMemData& out) override;
  CQMailSinglePart* AddSinglePart() override;
  CQMailMimePart* AddTypedPart(const char* type) override;
  int IsMultiPart() const override;
  int CollectFiles(CQPtrList<CQMailFileInfo>& list) override;
  int Parse(int decode) override;
  void Prepare() override;

 private:
  CQString mime_version_;
};

class CQMailSinglePart : public CQMailMimePart {
 public:
  CQMailSinglePart();
  ~CQMailSinglePart() override;

  virtual void SetHTML(int flag);
  virtual const char* GetSourceFileName() const;
  virtual CQMailFileInfo* GetSourceFile() const;
  // The attachment to write; not owned.
  virtual void SetSourceFile(CQMailFileInfo* file);
  virtual const char* GetFileInfoName() const;
  // Replaces the owned file info by one holding a copy of `data`.
  virtual int AttachData(int id, const char* mime_type, const char* file_name,
                         const void* data, int size);
  virtual void SetFileInfo(const CQMailFileInfo& info);

  int Write(CQMemData& out) override;
  void SetMimeType(const char* type) override;
  int IsAttachment() const override;
  CQMailFileInfo* GetFileInfo() const override;
  int CollectFiles(CQPtrList<CQMailFileInfo>& list) override;
  int Parse(int decode) override;
  void Prepare() override;

 private:
  int WriteBody(CQMemData& out);

  int html_;
  CQMailFileInfo* source_file_;
  CQMailFileInfo* file_info_;
};

// A new empty single part with the next part number (null and
// kMailErrNoMemory (1) when memory runs out).
CQMailSinglePart* NewMailSinglePart();
// A new multipart of `type`; with `mime_version` its MIME-Version is "1.0",
// with `prologue` it carries the default prologue.
CQMailMultiPart* NewMailPart(const char* type, int mime_version, int prologue);

#endif  // TOVI_MAIL_MIME_PART_H_
