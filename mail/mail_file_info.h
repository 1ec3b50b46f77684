// CQMailFileInfo: one attachment of a mail, and the table that maps file
// name extensions to MIME types.
//
// For sending, an attachment names a memory range of its bytes
// (SetSourceRange) that it does not own: the caller keeps the bytes alive
// until the message is built. The MIME reader fills the owned data block
// instead.
#ifndef TOVI_MAIL_MAIL_FILE_INFO_H_
#define TOVI_MAIL_MAIL_FILE_INFO_H_

#include "base/mem_data.h"
#include "base/qstring.h"

class CQMailFileInfo {
 public:
  CQMailFileInfo();
  virtual ~CQMailFileInfo();

  virtual int GetID() const;
  virtual void SetID(int id);
  // The path or name as given.
  virtual const char* GetPath() const;
  // The last component of the path.
  virtual const char* GetFileName() const;
  virtual const char* GetMimeType() const;

  // 0 when the trimmed name is empty; else path = the name, file name = its
  // last component, MIME type = `mime_type` or the type of its extension.
  virtual int SetFileName(const char* name, const char* mime_type);
  // The trimmed path; file name = its last component ("noname" for an empty
  // path); MIME type as for SetFileName. Answers 1.
  virtual int SetPath(const char* path, const char* mime_type);
  virtual void SetMimeType(const char* mime_type);

  // Texts empty, id 0, data freed, source range cleared.
  virtual void Clear();

  // The owned data block (reader).
  virtual int GetDataSize() const;
  virtual const BYTE* GetData() const;
  virtual void* GetDataObject() const;  // always null
  virtual int SetDataString(const CQString& text);
  virtual int CopyData(const CQMemData& other);
  virtual int SetData(const void* data, int size);

  // The bytes to attach when sending (not owned).
  virtual void SetSourceRange(const void* pointer, int length);
  virtual const BYTE* GetSourcePointer() const;
  virtual int GetSourceLength() const;

 private:
  void SetNames(const CQString& path, const char* mime_type);

  int id_;
  CQString file_name_;
  CQString path_;
  CQString mime_type_;
  CQMemData data_;
  const BYTE* source_;
  int source_length_;
};

// The MIME type of a file name extension (case-insensitive, without the
// dot); "application/octet-stream" for an empty or unknown extension.
const char* GetMimeTypeByExtension(const char* extension);

#endif  // TOVI_MAIL_MAIL_FILE_INFO_H_
