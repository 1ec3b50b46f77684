// CQMailComposer: one outgoing message.
//
// Callers fill the public texts (Shift_JIS address lists as a user types
// them, subject, plain and HTML text) and the attachments, then hand the
// composer to CQSMTPConnection::SendMessage, which builds and sends it.
// Build writes the header fields (extra fields, Date, From, To, Cc,
// Reply-To, Subject; never Bcc) and the MIME body: a text/plain part, a
// multipart/alternative with the HTML text, or a multipart/mixed with the
// attachments. Header texts with Japanese characters become ISO-2022-JP
// encoded words; text bodies ISO-2022-JP in 7bit; attachments base64.
//
// A composer can be built repeatedly: every build re-parses the address
// texts and rebuilds the part tree (only the boundaries differ).
#ifndef TOVI_MAIL_MAIL_COMPOSER_H_
#define TOVI_MAIL_MAIL_COMPOSER_H_

#include "base/mem_data.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"
#include "mail/mail_address.h"
#include "mail/mail_file_info.h"
#include "mail/mail_header.h"
#include "mail/mime_part.h"

class CQMailComposer {
 public:
  // Empty texts, date = now, charset iso-2022-jp, B encoding, 7bit text and
  // base64 attachments.
  CQMailComposer();
  CQMailComposer(const CQMailComposer&) = delete;
  CQMailComposer& operator=(const CQMailComposer&) = delete;
  virtual ~CQMailComposer();

  // Builds the whole message into `message` (NUL-terminated; every NUL byte
  // of the text made a blank). Codes: kMailErrNoSender (200) no From
  // address, kMailErrNoRecipient (201) no To, Cc or Bcc, kMailErrCharset (2),
  // kMailErrBase64 (3), kMailErrDateHeader (7), kMailErrNoMemory (1),
  // kMailErrInternal (10000) a broken attachment.
  virtual int Build();
  virtual int WriteHeaders(CQMemData& out);
  virtual int WriteAddressHeaders(CQMemData& out);
  virtual int WriteAddressList(const char* name, CQPtrList<CQMailAddress>& list,
                               CQMemData& out);
  virtual int WriteDate(CQMemData& out);
  virtual int WriteSubject(CQMemData& out);
  virtual int WriteBody(CQMemData& out);
  virtual CQMailSinglePart* MakeTextPart(CQMailMimePart* parent, int html);
  virtual CQMailSinglePart* MakeFilePart(CQMailMimePart* parent,
                                         CQMailFileInfo* file);

  // The built message, or "" before a successful build.
  const char* GetMessage() const;

  CQMemData message;
  CQString from;
  CQString to;
  CQString cc;
  CQString bcc;
  CQString reply_to;
  CQString subject;
  CQString text;
  CQString html_text;
  INT64 date;
  int time_zone_id;
  int charset_id;
  int header_encoding;
  int text_transfer_encoding;
  int attachment_transfer_encoding;
  CQMailHeaderArray extra_headers;
  CQPtrList<CQMailAddress> from_list;
  CQPtrList<CQMailAddress> to_list;
  CQPtrList<CQMailAddress> cc_list;
  CQPtrList<CQMailAddress> bcc_list;
  CQPtrList<CQMailAddress> reply_to_list;
  // Each names its bytes with SetSourceRange; the composer owns the infos.
  CQPtrList<CQMailFileInfo> attachments;

 private:
  int ParseList(const CQString& text, CQPtrList<CQMailAddress>& list);
  CQMailMimePart* SetRoot(CQMailMimePart* part);

  CQMailHeader subject_header_;
  CQMailMimePart* root_;
};

// Appends to `recipients` the addresses of the parsed To, Cc and Bcc lists
// in this order, skipping empty ones and any already appended (exact bytes);
// answers the number appended.
int CollectRecipients(CQMailComposer& composer, CQStringList& recipients);

#endif  // TOVI_MAIL_MAIL_COMPOSER_H_
