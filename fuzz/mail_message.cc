// Fuzz target: the MIME reader and the mail address parser over a
// received mail.
//
// Input: one raw message. Its header block and part tree are read and
// decoded (text bodies, attachments, file names), then its address fields
// and file name parameters are parsed again. The mail layer never throws.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "mail/mail_address.h"
#include "mail/mail_error.h"
#include "mail/mail_header.h"
#include "mail/mime_part.h"
#include "mail/mime_reader.h"

namespace {

// Reads every byte a part hands out, and its children's.
void Walk(const CQMailMimePart* part, int depth) {
  FUZZ_CHECK(depth < 10000);
  unsigned sum = 0;
  for (const char* text : {part->GetText(), part->GetBody()}) {
    if (text != nullptr) sum += static_cast<unsigned>(strlen(text));
  }
  if (CQMailFileInfo* file = part->GetFileInfo()) {
    const BYTE* data = file->GetData();
    for (int i = 0; data != nullptr && i < file->GetDataSize(); i++)
      sum += data[i];
    sum += static_cast<unsigned>(strlen(file->GetFileName()));
  }
  for (const auto& entry : part->GetHeaders()) {
    sum += static_cast<unsigned>(entry.second->value.GetLength());
  }
  (void)sum;
  for (CQPosition pos = part->GetFirstChildPosition(); pos != nullptr;) {
    Walk(part->GetNextChild(pos), depth + 1);
  }
}

// The address fields and file name parameters as the reader decoded them,
// parsed as a reply would parse them.
void ParseFields(const CQMailHeaderArray& headers) {
  for (const char* name : {"from", "to", "cc", "reply-to"}) {
    CQMailHeader* header = FindHeader(headers, name);
    if (header == nullptr) continue;
    CQPtrList<CQMailAddress> list;
    FUZZ_CHECK(ParseMailAddressList(header->value.GetString(), list) == 1);
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      CQMailAddress* address = list.GetNext(pos);
      FUZZ_CHECK(address->address.Find("\r\n") < 0);
      CQString quoted(address->display_name);
      QuoteDisplayName(quoted);
      CQString enclosed(address->address);
      EncloseAddress(enclosed);
    }
    CQMailAddress single;
    ParseMailAddress(header->value.GetString(), single);
  }
  for (const char* name : {"content-disposition", "content-type"}) {
    CQMailHeader* header = FindHeader(headers, name);
    if (header == nullptr) continue;
    CQString file_name;
    DecodeHeaderParameter(header->value.GetString(), file_name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearMailError();
  const char* text = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);

  CQMailHeaderArray block;
  int body_offset = 0;
  if (ParseHeaderBlock(text, length, block, &body_offset))
    FUZZ_CHECK(body_offset >= -1 && body_offset <= length);

  CQMailHeaderArray headers;
  CQMailMimePart* part = ParseMailPart(text, text, length, headers);
  if (part != nullptr) {
    part->Parse(1);
    Walk(part, 0);
    CQPtrList<CQMailFileInfo> files;
    files.SetAutoDelete(0);
    part->CollectFiles(files);
    files.RemoveAll();
    if (part->IsMultiPart()) {
      auto* multi = static_cast<CQMailMultiPart*>(part);
      CQPtrList<CQMailMimePart> plain, html;
      plain.SetAutoDelete(0);
      html.SetAutoDelete(0);
      multi->CollectTextParts(plain, html);
      plain.RemoveAll();
      html.RemoveAll();
      multi->FindPart(2);
    }
    ParseFields(part->GetHeaders());
    delete part;
  }
  ParseFields(block);
  return 0;
}
