/*
 * Describes one attachment by its names, its MIME type and its bytes. SetFileName and SetPath both
 * end in SetNames, which derives the file name and, unless one is given, the type from the
 * extension. The bytes live in one of two unconnected places, the owned block data_ or the
 * borrowed range source_, and setting one leaves the other as it was.
 */
#include "mail/mail_file_info.h"

#include "base/file_system.h"
#include "base/sjis.h"

namespace {

// Searched from the top without regard to case, so rows may stand in any order. Extensions are
// written without the dot.
const struct {
  const char* extension;
  const char* mime_type;
} kMimeTypes[] = {
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"doc", "application/msword"},
    {"docm", "application/msword"},
    {"docx", "application/msword"},
    {"eml", "message/rfc822"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"lha", "application/x-lzh"},
    {"lzh", "application/x-lzh"},
    {"mov", "video/quicktime"},
    {"mp2", "audio/mpeg"},
    {"mp3", "audio/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpga", "audio/mpeg"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptm", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.ms-powerpoint"},
    {"qt", "video/quicktime"},
    {"ram", "audio/x-pn-realaudio"},
    {"rm", "audio/x-pn-realaudio"},
    {"swf", "application/x-shockwave-flash"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"wav", "audio/x-wav"},
    {"xls", "application/x-excel"},
    {"xlsb", "application/x-excel"},
    {"xlsm", "application/x-excel"},
    {"xlsx", "application/x-excel"},
    {"xml", "text/xml"},
    {"xsl", "text/xml"},
    {"zip", "application/zip"},
};

const char kOctetStream[] = "application/octet-stream";

}  // namespace

// The answer points to constant text, which callers must not free.
const char* GetMimeTypeByExtension(const char* extension) {
  if (extension == nullptr || extension[0] == '\0') return kOctetStream;
  for (const auto& row : kMimeTypes) {
    if (CompareNoCaseSjis(row.extension, extension) == 0) return row.mime_type;
  }
  return kOctetStream;
}

CQMailFileInfo::CQMailFileInfo()
    : id_(0), source_(nullptr), source_length_(0) {}

CQMailFileInfo::~CQMailFileInfo() = default;

int CQMailFileInfo::GetID() const { return id_; }

void CQMailFileInfo::SetID(int id) { id_ = id; }

const char* CQMailFileInfo::GetPath() const { return path_.GetString(); }

const char* CQMailFileInfo::GetFileName() const {
  return file_name_.GetString();
}

const char* CQMailFileInfo::GetMimeType() const {
  return mime_type_.GetString();
}

// The type is always set anew here, so a SetMimeType call has to come after SetFileName or SetPath
// to last.
void CQMailFileInfo::SetNames(const CQString& path, const char* mime_type) {
  path_ = path;
  CQString directory, name, extension;
  SplitPath(path.GetString(), directory, name, extension);
  file_name_ = path.IsEmpty() ? CQString("noname") : name;
  // The extension is what follows the last "." of the file name itself.
  const char* dot = FindLastCharSjis('.', file_name_.GetString());
  // Only null asks for the table; an empty string is stored as the type. "archive.tar.zip" gives
  // "zip" and so application/zip, while "README" has no dot and gives application/octet-stream, as
  // does "noname".
  const char* type =
      mime_type != nullptr
          ? mime_type
          : GetMimeTypeByExtension(dot != nullptr ? dot + 1 : "");
  mime_type_.Assign(type);
}

int CQMailFileInfo::SetFileName(const char* name, const char* mime_type) {
  CQString text(name);
  text.Trim();
  // An empty name leaves the former path, file name and type in place, whereas SetPath goes on and
  // stores "noname".
  if (text.IsEmpty()) return 0;
  SetNames(text, mime_type);
  return 1;
}

int CQMailFileInfo::SetPath(const char* path, const char* mime_type) {
  CQString text(path);
  text.Trim();
  SetNames(text, mime_type);
  return 1;
}

void CQMailFileInfo::SetMimeType(const char* mime_type) {
  mime_type_.Assign(mime_type);
}

void CQMailFileInfo::Clear() {
  id_ = 0;
  file_name_.Empty();
  path_.Empty();
  mime_type_.Empty();
  data_.Alloc(0);
  // The range is only forgotten, since its bytes belong to the caller; data_ above is the object's
  // own and is freed.
  source_ = nullptr;
  source_length_ = 0;
}

int CQMailFileInfo::GetDataSize() const { return data_.GetSize(); }

const BYTE* CQMailFileInfo::GetData() const { return data_.GetData(); }

void* CQMailFileInfo::GetDataObject() const { return nullptr; }

int CQMailFileInfo::SetDataString(const CQString& text) {
  return data_.SetString(text);
}

int CQMailFileInfo::CopyData(const CQMemData& other) {
  return data_.Copy(other);
}

int CQMailFileInfo::SetData(const void* data, int size) {
  return data_.SetData(data, size);
}

// Stores the pointer without copying. GetData and GetDataSize go on describing the owned block,
// not this range.
void CQMailFileInfo::SetSourceRange(const void* pointer, int length) {
  source_ = static_cast<const BYTE*>(pointer);
  source_length_ = length;
}

const BYTE* CQMailFileInfo::GetSourcePointer() const { return source_; }

int CQMailFileInfo::GetSourceLength() const { return source_length_; }
