/*
 * Builds a tree of MIME parts and writes it as mail text. A multipart makes a fresh boundary, has
 * each child write itself into a buffer of its own and joins the non-empty results between
 * delimiters; a single part writes its header fields and then its text or its file. Both call
 * Prepare first, which settles the MIME type that the header then prints. The factories number
 * parts from one shared counter, and that number is what FindPart searches for. Failures answer 0,
 * with the reason left in g_MailErrorCode where it is known here.
 */
#include "mail/mime_part.h"

#include <cstdlib>
#include <ctime>
#include <new>

#include "base/jcode.h"
#include "base/mime_coder.h"
#include "base/sjis.h"
#include "mail/mail_error.h"
#include "mail/mail_tables.h"

namespace {

// Shared by single parts and multiparts, so the numbers run on across trees and do not restart for
// each mail.
int g_next_part_id = 0;

int NextPartId() { return g_next_part_id++; }

// A text shorter than the prefix compares unequal, because Left then yields less than the whole
// prefix.
int StartsWith(const CQString& text, const char* prefix) {
  return text.Left(static_cast<int>(CQString(prefix).GetLength()))
             .CompareNoCase(prefix) == 0;
}

}  // namespace

CQMailContentType::CQMailContentType()
    : charset_id(-1), transfer_encoding_id(-1) {}

// --- CQMailMimePart ---------------------------------------------------------

CQMailMimePart::CQMailMimePart()
    : header_charset_(kMailCharsetIso2022jp),
      header_encoding_(kMailHeaderB),
      line_mode_(3),
      part_id_(0),
      source_(nullptr),
      part_offset_(-1),
      part_length_(0),
      body_offset_(-1),
      decode_(1) {
  // Ids and names are stored side by side and must agree: Write prints the names, while WriteBody
  // picks the conversion and encoding by the ids. SetCharset and SetTransferEncoding keep each
  // pair together.
  content_.charset_id = kMailCharsetIso2022jp;
  content_.charset_name = "iso-2022-jp";
  content_.transfer_encoding_id = kMail7bit;
  content_.transfer_encoding = "7bit";
}

CQMailMimePart::~CQMailMimePart() = default;

CQMailSinglePart* CQMailMimePart::AddSinglePart() { return nullptr; }

CQMailMimePart* CQMailMimePart::AddTypedPart(const char*) { return nullptr; }

void CQMailMimePart::SetPartID(int id) { part_id_ = id; }

int CQMailMimePart::GetPartID() const { return part_id_; }

void CQMailMimePart::SetHeaderCharset(int charset_id) {
  header_charset_ = charset_id;
}

void CQMailMimePart::SetHeaderEncoding(int encoding) {
  header_encoding_ = encoding;
}

void CQMailMimePart::SetContentType(const CQMailContentType& content) {
  content_ = content;
}

void CQMailMimePart::SetContentTypeName(const char* value) {
  content_.content_type.Assign(value);
}

void CQMailMimePart::SetMimeType(const char* type) {
  content_.mime_type.Assign(type);
  content_.mime_type.Trim();
  content_.mime_type.MakeLower();
}

void CQMailMimePart::SetText(const char* text) { text_.Assign(text); }

void CQMailMimePart::SetLineMode(int mode) { line_mode_ = mode; }

// Id 0 makes CQMailSinglePart::Write leave out the charset parameter and WriteBody leave the text
// unconverted.
void CQMailMimePart::SetCharset(int charset_id) {
  content_.charset_id = charset_id;
  content_.charset_name.Assign(GetCharsetName(charset_id));
}

void CQMailMimePart::SetTransferEncoding(int encoding_id) {
  content_.transfer_encoding_id = encoding_id;
  // The leading :: is needed because the member function of the same name would otherwise hide the
  // table lookup.
  content_.transfer_encoding.Assign(::GetTransferEncodingName(encoding_id));
}

int CQMailMimePart::IsMultiPart() const { return 0; }

int CQMailMimePart::IsText() const {
  return StartsWith(content_.mime_type, "text/");
}

int CQMailMimePart::IsPlainText() const {
  return content_.mime_type.CompareNoCase("text/plain") == 0;
}

int CQMailMimePart::IsHTML() const {
  return content_.mime_type.CompareNoCase("text/html") == 0;
}

int CQMailMimePart::IsAttachment() const { return 0; }

CQMailFileInfo* CQMailMimePart::GetFileInfo() const { return nullptr; }

int CQMailMimePart::CollectFiles(CQPtrList<CQMailFileInfo>&) { return 0; }

const char* CQMailMimePart::GetText() const { return text_.GetString(); }

const char* CQMailMimePart::GetBody() const { return text_.GetString(); }

const char* CQMailMimePart::GetSourceRange() const { return source_; }

int CQMailMimePart::GetSourceOffset() const { return part_offset_; }

int CQMailMimePart::GetSourceLength() const { return body_offset_; }

const char* CQMailMimePart::GetTransferEncodingName() const {
  return content_.transfer_encoding.GetString();
}

const char* CQMailMimePart::GetDispositionName() const {
  return content_.disposition.GetString();
}

int CQMailMimePart::AddHeaders(const CQMailHeaderArray& headers) {
  return CopyHeaders(headers_, headers);
}

// Ownership passes in every non-null case, even on failure, so a caller must not delete or use the
// part after an answer of 0.
int CQMailMimePart::AddChild(CQMailMimePart* part) {
  if (part == nullptr) return 0;
  if (children_.AddTail(part) == nullptr) {
    delete part;
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  return 1;
}

int CQMailMimePart::HasChildren() const { return children_.IsEmpty() ? 0 : 1; }

CQPosition CQMailMimePart::GetFirstChildPosition() const {
  return children_.GetHeadPosition();
}

CQMailMimePart* CQMailMimePart::GetNextChild(CQPosition& pos) const {
  return children_.GetNext(pos);
}

void CQMailMimePart::Prepare() {}

// Only the pointer is stored, so the buffer must outlive any use of GetSourceRange.
void CQMailMimePart::SetSource(const char* source, int part_offset,
                               int part_length, int body_offset) {
  source_ = source;
  part_offset_ = part_offset;
  part_length_ = part_length;
  body_offset_ = body_offset;
}

// --- CQMailMultiPart --------------------------------------------------------

CQMailMultiPart::CQMailMultiPart() = default;

void CQMailMultiPart::SetMimeVersion(const char* version) {
  mime_version_.Assign(version != nullptr ? version : "1.0");
}

void CQMailMultiPart::SetDefaultPrologue() {
  text_.Assign("This is a multi-part message in MIME format.");
}

void CQMailMultiPart::MakeBoundary() {
  // Seeding happens once per process; seeding again within the same second would restart the same
  // random sequence and repeat the boundary.
  static bool seeded = false;
  if (!seeded) {
    srand(static_cast<unsigned>(time(nullptr)));
    seeded = true;
  }
  int a = rand();
  int b = rand();
  int now = static_cast<int>(static_cast<unsigned>(time(nullptr)));
  // The product is at most 99999 * 99 = 9899901, which fits an int and is padded with zeros to ten
  // digits: 12345 * 67 = 827115 becomes "0000827115". The width of 8 for the time is a minimum, so
  // a longer value is printed whole.
  content_.boundary.Format("-----------------%08d.%010d", now,
                           (a % 100000) * (b % 100));
}

// Runs over the children twice, so the texts directly in this container come before those of
// nested multiparts, whatever their order in the tree. The lists receive pointers to parts that
// the tree still owns.
void CQMailMultiPart::CollectTextParts(CQPtrList<CQMailMimePart>& plain,
                                       CQPtrList<CQMailMimePart>& html) {
  for (CQPosition pos = children_.GetHeadPosition(); pos != nullptr;) {
    CQMailMimePart* child = children_.GetNext(pos);
    if (child->IsMultiPart() || child->IsAttachment()) continue;
    if (child->IsPlainText()) plain.AddTail(child);
    if (child->IsHTML()) html.AddTail(child);
  }
  for (CQPosition pos = children_.GetHeadPosition(); pos != nullptr;) {
    CQMailMimePart* child = children_.GetNext(pos);
    if (child->IsMultiPart()) {
      // The cast relies on IsMultiPart answering 1 for CQMailMultiPart objects only; a new class
      // that answers 1 must derive from it.
      static_cast<CQMailMultiPart*>(child)->CollectTextParts(plain, html);
    }
  }
}

// Checks this container first and then its children in order, descending into each nested
// multipart before going on to the next sibling.
CQMailMimePart* CQMailMultiPart::FindPart(int part_id) {
  if (part_id_ == part_id) return this;
  for (CQPosition pos = children_.GetHeadPosition(); pos != nullptr;) {
    CQMailMimePart* child = children_.GetNext(pos);
    if (child->IsMultiPart()) {
      CQMailMimePart* found =
          static_cast<CQMailMultiPart*>(child)->FindPart(part_id);
      if (found != nullptr) return found;
    } else if (child->GetPartID() == part_id) {
      return child;
    }
  }
  return nullptr;
}

// Builds everything in local buffers and replaces `out` only at the end, so a failure leaves it
// untouched. A tree without any content also leaves it untouched but answers 1, which lets a
// parent container skip it.
int CQMailMultiPart::Write(CQMemData& out) {
  Prepare();
  MakeBoundary();
  if (children_.IsEmpty()) return 1;
  CQString head;
  // Containers made by AddTypedPart have no version text, so the field appears only where a
  // version was set, normally on the root.
  if (!mime_version_.IsEmpty()) {
    head.Format("MIME-Version: %s%s", mime_version_.GetString(), "\r\n");
  }
  head.Append("Content-Type: ");
  head.Append(content_.mime_type);
  head.Append(";\r\n boundary=\"");
  head.Append(content_.boundary);
  head.Append("\"\r\n\r\n");
  // The prologue goes after the blank line that ends the header fields and before the first
  // delimiter, where mail readers ignore it.
  if (!text_.IsEmpty()) {
    head.Append(text_);
    head.Append("\r\n");
  }
  CQMemData body;
  for (CQPosition pos = children_.GetHeadPosition(); pos != nullptr;) {
    CQMailMimePart* child = children_.GetNext(pos);
    // A separate buffer per child shows whether the child wrote anything before its delimiter is
    // added; a nested multipart without children gives size 0 and leaves no empty section behind.
    CQMemData part;
    if (!child->Write(part)) return 0;
    if (part.GetSize() == 0) continue;
    CQString delimiter;
    // A delimiter must begin a line. It does, because whatever a child writes ends in a line end:
    // WriteBody's, the blank line after its header fields, or the one after a nested closing
    // delimiter.
    delimiter.Format("--%s%s", content_.boundary.GetString(), "\r\n");
    if (!AppendMailText(body, delimiter)) return 0;
    if (!body.AppendData(&part)) {
      g_MailErrorCode = kMailErrNoMemory;
      return 0;
    }
  }
  if (body.GetSize() == 0) return 1;
  CQString closing;
  closing.Format("--%s--%s%s", content_.boundary.GetString(), "\r\n", "\r\n");
  CQMemData result;
  if (!AppendMailText(result, head) || !result.AppendData(&body) ||
      !AppendMailText(result, closing)) {
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  out = std::move(result);
  return 1;
}

CQMailSinglePart* CQMailMultiPart::AddSinglePart() {
  CQMailSinglePart* part = NewMailSinglePart();
  // AddChild has already deleted a part it could not add, so null is returned instead of the dead
  // pointer.
  return AddChild(part) ? part : nullptr;
}

// The result is a multipart whatever `type` says, without a MIME version or prologue, as suits a
// nested container.
CQMailMimePart* CQMailMultiPart::AddTypedPart(const char* type) {
  CQMailMultiPart* part = NewMailPart(type, 0, 0);
  return AddChild(part) ? part : nullptr;
}

int CQMailMultiPart::IsMultiPart() const { return 1; }

int CQMailMultiPart::CollectFiles(CQPtrList<CQMailFileInfo>& list) {
  int count = 0;
  for (CQPosition pos = children_.GetHeadPosition(); pos != nullptr;) {
    count += children_.GetNext(pos)->CollectFiles(list);
  }
  return count;
}

void CQMailMultiPart::Prepare() {
  if (content_.mime_type.IsEmpty()) SetMimeType("multipart/mixed");
}

// --- CQMailSinglePart -------------------------------------------------------

CQMailSinglePart::CQMailSinglePart()
    : html_(0), source_file_(nullptr), file_info_(nullptr) {}

CQMailSinglePart::~CQMailSinglePart() { delete file_info_; }

void CQMailSinglePart::SetHTML(int flag) { html_ = flag; }

const char* CQMailSinglePart::GetSourceFileName() const {
  return source_file_ != nullptr ? source_file_->GetFileName() : nullptr;
}

CQMailFileInfo* CQMailSinglePart::GetSourceFile() const { return source_file_; }

void CQMailSinglePart::SetSourceFile(CQMailFileInfo* file) {
  source_file_ = file;
}

const char* CQMailSinglePart::GetFileInfoName() const {
  return file_info_ != nullptr ? file_info_->GetFileName() : nullptr;
}

// Copies field by field into the part's own object, creating it on first use and reusing it later,
// so pointers from GetFileInfo stay valid across calls.
void CQMailSinglePart::SetFileInfo(const CQMailFileInfo& info) {
  if (file_info_ == nullptr) {
    file_info_ = new (std::nothrow) CQMailFileInfo();
    if (file_info_ == nullptr) {
      g_MailErrorCode = kMailErrNoMemory;
      return;
    }
  }
  file_info_->SetID(info.GetID());
  file_info_->SetPath(info.GetPath(), info.GetMimeType());
  file_info_->SetData(info.GetData(), info.GetDataSize());
  file_info_->SetSourceRange(info.GetSourcePointer(), info.GetSourceLength());
}

// Records HTML in html_ because Prepare sets the type again from that flag; without this, a part
// given "text/html" would be written as "text/plain". Another type does not clear the flag;
// SetHTML(0) does.
void CQMailSinglePart::SetMimeType(const char* type) {
  CQMailMimePart::SetMimeType(type);
  if (IsHTML()) html_ = 1;
}

// A part whose MIME type is still empty is not text and so counts as an attachment until a type is
// set.
int CQMailSinglePart::IsAttachment() const {
  return !content_.file_name.IsEmpty() || !IsText();
}

CQMailFileInfo* CQMailSinglePart::GetFileInfo() const { return file_info_; }

// Reports the file info owned by this part, not the source file set for writing.
int CQMailSinglePart::CollectFiles(CQPtrList<CQMailFileInfo>& list) {
  if (file_info_ == nullptr) return 0;
  list.AddTail(file_info_);
  return 1;
}

// Overwrites the type and disposition on each Write: a source file decides them if there is one,
// otherwise html_ does. Values set earlier through SetContentType do not survive.
void CQMailSinglePart::Prepare() {
  if (source_file_ != nullptr) {
    SetMimeType(source_file_->GetMimeType());
    content_.disposition = "attachment";
  } else {
    SetMimeType(html_ ? "text/html" : "text/plain");
    content_.disposition = "inline";
  }
}

// Appends to `out`, unlike the multipart version. The name is encoded once and used for both the
// name and filename parameters.
int CQMailSinglePart::Write(CQMemData& out) {
  Prepare();
  CQString name;
  if (source_file_ != nullptr &&
      (!content_.mime_type.IsEmpty() || content_.disposition.IsEmpty())) {
    // Encoded words inside the quotes start right after the quote: a
    // leading blank would become part of the name for the reader.
    if (EncodeHeaderValue("", source_file_->GetFileName(), header_charset_,
                          header_encoding_, name)) {
      name.TrimLeft();
    } else {
      // A name that cannot be encoded does not stop the mail; the attachment goes out under this
      // substitute.
      name = "noname";
    }
  }
  CQString head("Content-Type: ");
  head.Append(content_.mime_type);
  // The default charset applies to attachments too, so they carry the parameter unless the charset
  // id was set to 0.
  if (content_.charset_id != 0) {
    CQString charset;
    charset.Format("; charset=%s", content_.charset_name.GetString());
    head.Append(charset);
  }
  if (!name.IsEmpty()) {
    head.Append(";\r\n name=\"");
    head.Append(name);
    head.Append("\"");
  }
  head.Append("\r\n");
  if (!content_.transfer_encoding.IsEmpty()) {
    head.Append("Content-Transfer-Encoding: ");
    head.Append(content_.transfer_encoding);
    head.Append("\r\n");
  }
  if (!content_.disposition.IsEmpty()) {
    head.Append("Content-Disposition: ");
    head.Append(content_.disposition);
    if (!name.IsEmpty()) {
      head.Append(";\r\n filename=\"");
      head.Append(name);
      head.Append("\"");
    }
    head.Append("\r\n");
  }
  // This blank line separates the header fields from the body and must be written even when no
  // body follows.
  head.Append("\r\n");
  if (!AppendMailText(out, head)) return 0;
  return WriteBody(out);
}

int CQMailSinglePart::WriteBody(CQMemData& out) {
  CQString body;
  // A file with no data in memory or of length 0 takes the text branch, so with an empty text_ its
  // body is just a line end.
  if (source_file_ != nullptr && source_file_->GetSourcePointer() != nullptr &&
      source_file_->GetSourceLength() != 0) {
    // File data is written only as base64. As new parts start with 7bit,
    // SetTransferEncoding(kMailBase64) must come before Write for an attachment.
    if (content_.transfer_encoding_id != kMailBase64) return 1;
    if (!EncodeBase64Folded(source_file_->GetSourcePointer(),
                            source_file_->GetSourceLength(), body)) {
      g_MailErrorCode = kMailErrBase64;
      return 0;
    }
  } else {
    // The conversions change their argument, so they work on a copy; text_ keeps its original
    // charset and the part can be written again.
    CQString text(text_);
    int converted = 1;
    if (content_.charset_id == kMailCharsetIso2022jp) {
      converted = ConvertToIso2022jp(text);
    } else if (content_.charset_id == kMailCharsetSjis) {
      converted = ConvertToSjis(text);
    } else if (content_.charset_id == kMailCharsetUtf8) {
      converted = ConvertToUtf8(text);
    }
    if (!converted) {
      g_MailErrorCode = kMailErrCharset;
      return 0;
    }
    // Encoding comes after the conversion because base64 must cover the bytes of the charset named
    // in the header.
    if (content_.transfer_encoding_id == kMailBase64) {
      if (!EncodeBase64Lines(text, body)) {
        g_MailErrorCode = kMailErrBase64;
        return 0;
      }
    } else {
      body = text;
    }
  }
  // Ends the last line so that a following boundary delimiter starts on a line of its own.
  body.Append("\r\n");
  return AppendMailText(out, body);
}

// --- factories --------------------------------------------------------------

CQMailSinglePart* NewMailSinglePart() {
  CQMailSinglePart* part = new (std::nothrow) CQMailSinglePart();
  if (part == nullptr) {
    g_MailErrorCode = kMailErrNoMemory;
    return nullptr;
  }
  // A number is taken only once the allocation has succeeded, so a failed attempt uses none up.
  part->SetPartID(NextPartId());
  return part;
}

CQMailMultiPart* NewMailPart(const char* type, int mime_version, int prologue) {
  CQMailMultiPart* part = new (std::nothrow) CQMailMultiPart();
  if (part == nullptr) {
    g_MailErrorCode = kMailErrNoMemory;
    return nullptr;
  }
  part->SetPartID(NextPartId());
  part->SetMimeType(type);
  // Null selects the default version text, "1.0".
  if (mime_version) part->SetMimeVersion(nullptr);
  if (prologue) part->SetDefaultPrologue();
  return part;
}
