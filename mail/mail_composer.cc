/*
 * Builds one outgoing mail out of the public texts and leaves it in message. Build runs
 * WriteHeaders and then WriteBody into separate blocks and joins them only when both succeed.
 * Writing the address headers also refills the parsed lists, which CollectRecipients reads
 * afterwards, so that function depends on an earlier build. WriteBody makes a new part tree under
 * root_, and the composer keeps this tree until the next build or its own end. Steps answer 0 on
 * failure, which stops the steps after them.
 */
#include "mail/mail_composer.h"

#include <ctime>

#include "mail/mail_error.h"
#include "mail/mail_tables.h"

CQMailComposer::CQMailComposer()
    : date(static_cast<INT64>(time(nullptr))),
      time_zone_id(1),
      charset_id(kMailCharsetIso2022jp),
      header_encoding(kMailHeaderB),
      text_transfer_encoding(kMail7bit),
      attachment_transfer_encoding(kMailBase64),
      root_(nullptr) {}

CQMailComposer::~CQMailComposer() { delete root_; }

const char* CQMailComposer::GetMessage() const {
  return message.GetSize() > 0 ? message.GetString() : "";
}

int CQMailComposer::Build() {
  // Emptied before anything can fail, so that GetMessage answers "" after a failed build and not
  // the previous mail.
  message.Alloc(0);
  CQMemData head;
  CQMemData body;
  if (!WriteHeaders(head) || !WriteBody(body)) return 0;
  CQMemData built;
  const char nul = '\0';
  if (!built.AppendData(&head, body.GetData(), body.GetSize()) ||
      !built.AppendBlocks(&nul, 1)) {
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  BYTE* bytes = built.GetBuffer();
  // Stops one short of the end to spare the closing NUL: with 5 bytes, indexes 0 to 3 are checked
  // and index 4 stays. An earlier NUL would cut the text short for readers of GetMessage.
  for (int i = 0; i + 1 < built.GetSize(); ++i) {
    if (bytes[i] == 0) bytes[i] = ' ';
  }
  message = std::move(built);
  return 1;
}

int CQMailComposer::WriteHeaders(CQMemData& out) {
  for (const auto& entry : extra_headers) {
    CQMailHeader* header = entry.second;
    if (header->name.IsEmpty()) continue;
    // The composer's charset and encoding replace those stored in the extra header, because
    // WriteHeaderField overwrites both members.
    if (!WriteHeaderField(*header, out, charset_id, header_encoding)) return 0;
  }
  return WriteDate(out) && WriteAddressHeaders(out) && WriteSubject(out);
}

int CQMailComposer::ParseList(const CQString& text,
                              CQPtrList<CQMailAddress>& list) {
  // The list may still hold the addresses of an earlier build; without this they would be sent to
  // again.
  list.DeleteAll();
  if (!ParseMailAddressList(text.GetString(), list)) {
    g_MailErrorCode = kMailErrNoMemory;
    return 0;
  }
  return 1;
}

int CQMailComposer::WriteAddressHeaders(CQMemData& out) {
  if (!ParseList(from, from_list)) return 0;
  // Tested on the parsed list, not on the text, so a From text that yields no address also counts
  // as no sender.
  if (from_list.IsEmpty()) {
    g_MailErrorCode = kMailErrNoSender;
    return 0;
  }
  if (!WriteAddressList("From", from_list, out)) return 0;
  if (!ParseList(to, to_list) || !WriteAddressList("To", to_list, out)) {
    return 0;
  }
  if (!ParseList(cc, cc_list) || !WriteAddressList("Cc", cc_list, out)) {
    return 0;
  }
  // Bcc is parsed but not written: its addresses count for the recipient check below and reach
  // CollectRecipients through bcc_list.
  if (!ParseList(bcc, bcc_list)) return 0;
  if (to_list.IsEmpty() && cc_list.IsEmpty() && bcc_list.IsEmpty()) {
    g_MailErrorCode = kMailErrNoRecipient;
    return 0;
  }
  return ParseList(reply_to, reply_to_list) &&
         WriteAddressList("Reply-To", reply_to_list, out);
}

int CQMailComposer::WriteAddressList(const char* name,
                                     CQPtrList<CQMailAddress>& list,
                                     CQMemData& out) {
  // EncodeAddressList answers 0 for an empty list, so an absent Cc would otherwise be reported as
  // a charset failure.
  if (list.IsEmpty()) return 1;
  CQString field;
  if (!EncodeAddressList(name, list, charset_id, header_encoding, field)) {
    g_MailErrorCode = kMailErrCharset;
    return 0;
  }
  field.Append("\r\n");
  return AppendMailText(out, field);
}

int CQMailComposer::WriteDate(CQMemData& out) {
  // A composer without a date (0 or less) sends no Date field; the
  // receiving server then adds its own.
  if (date <= 0) return 1;
  CQString field;
  if (!FormatMailDate(date, time_zone_id, field)) {
    g_MailErrorCode = kMailErrDateHeader;
    return 0;
  }
  field.Append("\r\n");
  return AppendMailText(out, field);
}

int CQMailComposer::WriteSubject(CQMemData& out) {
  if (subject.IsEmpty()) return 1;
  // WriteHeaderField changes the header it is given, so the subject goes through this private copy
  // and the public text stays as the caller set it.
  subject_header_.Clear();
  subject_header_.name = "Subject";
  subject_header_.value = subject;
  return WriteHeaderField(subject_header_, out, charset_id, header_encoding);
}

// Takes ownership of the part and deletes the former tree, so the part passed in must not be the
// current root. Null just drops the tree.
CQMailMimePart* CQMailComposer::SetRoot(CQMailMimePart* part) {
  delete root_;
  root_ = part;
  return part;
}

CQMailSinglePart* CQMailComposer::MakeTextPart(CQMailMimePart* parent,
                                               int html) {
  CQMailSinglePart* part = nullptr;
  if (parent != nullptr) {
    part = parent->AddSinglePart();
  } else {
    // Without a parent the text part is the whole body and becomes the root. A failed allocation
    // stores null there, and the check below then ends the call.
    part = NewMailSinglePart();
    SetRoot(part);
  }
  if (part == nullptr) return nullptr;
  part->SetHeaderCharset(charset_id);
  part->SetHeaderEncoding(header_encoding);
  part->SetCharset(charset_id);
  part->SetTransferEncoding(text_transfer_encoding);
  part->SetText(html ? html_text.GetString() : text.GetString());
  part->SetHTML(html);
  return part;
}

CQMailSinglePart* CQMailComposer::MakeFilePart(CQMailMimePart* parent,
                                               CQMailFileInfo* file) {
  if (parent == nullptr || file == nullptr) {
    g_MailErrorCode = kMailErrInternal;
    return nullptr;
  }
  CQMailSinglePart* part = parent->AddSinglePart();
  if (part == nullptr) {
    g_MailErrorCode = kMailErrNoMemory;
    return nullptr;
  }
  part->SetHeaderCharset(charset_id);
  part->SetHeaderEncoding(header_encoding);
  part->SetCharset(0);
  part->SetTransferEncoding(attachment_transfer_encoding);
  // The info still belongs to the attachments list; the part tree only refers to it.
  part->SetSourceFile(file);
  return part;
}

int CQMailComposer::WriteBody(CQMemData& out) {
  out.Alloc(0);
  SetRoot(nullptr);
  bool has_html = !html_text.IsEmpty();
  if (attachments.IsEmpty() && !has_html) {
    if (MakeTextPart(nullptr, 0) == nullptr) return 0;
    return root_->Write(out);
  }
  // With HTML text and two files the tree is mixed(alternative(plain, HTML), file, file); with one
  // file and no HTML it is mixed(plain, file). With HTML alone the alternative part is itself the
  // root.
  CQMailMultiPart* root = attachments.IsEmpty()
                              ? NewMailPart("multipart/alternative", 0, 0)
                              : NewMailPart("multipart/mixed", 1, 1);
  if (root == nullptr) return 0;
  // Handed over before any child is added, so that an early return below leaves no tree without an
  // owner.
  SetRoot(root);
  CQMailMimePart* text_parent = root;
  if (!attachments.IsEmpty() && has_html) {
    text_parent = root->AddTypedPart("multipart/alternative");
    if (text_parent == nullptr) return 0;
  }
  // Plain text comes first because readers of multipart/alternative prefer the last form they can
  // show. The part is written even when the plain text is empty.
  if (MakeTextPart(text_parent, 0) == nullptr) return 0;
  if (has_html && MakeTextPart(text_parent, 1) == nullptr) return 0;
  for (CQPosition pos = attachments.GetHeadPosition(); pos != nullptr;) {
    if (MakeFilePart(root, attachments.GetNext(pos)) == nullptr) return 0;
  }
  return root->Write(out);
}

int CollectRecipients(CQMailComposer& composer, CQStringList& recipients) {
  int count = 0;
  CQPtrList<CQMailAddress>* lists[] = {&composer.to_list, &composer.cc_list,
                                       &composer.bcc_list};
  for (CQPtrList<CQMailAddress>* list : lists) {
    for (CQPosition pos = list->GetHeadPosition(); pos != nullptr;) {
      const CQString& address = list->GetNext(pos)->address;
      if (address.IsEmpty()) continue;
      // The search also covers what the caller had put into the list before. To "a, b" and Cc "b,
      // c" with an empty list append a, b and c and answer 3.
      if (recipients.Find(address.GetString(), 0) != nullptr) continue;
      recipients.AddTail(address.GetString());
      ++count;
    }
  }
  return count;
}
