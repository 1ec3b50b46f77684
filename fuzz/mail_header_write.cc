// Fuzz target: the header writers of outgoing mail over texts from users
// (form fields) and from received mails (a reply's subject and addresses).
//
// Input: NUL-separated texts: a header value (Shift_JIS) and an address
// list. The value is written as a Subject in every mail charset, the list
// as a To field, and both are cut into encoded-word pieces. A written field
// must stay one header field: every line break in it is a fold (CR LF and
// a blank), so no text can add a field of its own.
#include <cstdlib>
#include <cstring>

#include "base/mem_data.h"
#include "base/string_list.h"
#include "fuzz/fuzz_input.h"
#include "mail/mail_address.h"
#include "mail/mail_error.h"
#include "mail/mail_header.h"
#include "mail/mail_tables.h"

namespace {

const int kCharsets[] = {kMailCharsetIso2022jp, kMailCharsetUtf8,
                         kMailCharsetSjis};

void CheckOneField(const char* p, int length) {
  if (getenv("TOVI_FUZZ_DUMP") != nullptr) fprintf(stderr, "%.*s\n", length, p);
  for (int i = 0; i < length; i++) {
    if (p[i] == '\r') {
      FUZZ_CHECK(i + 2 < length && p[i + 1] == '\n' &&
                 (p[i + 2] == ' ' || p[i + 2] == '\t'));
      i++;
    } else {
      FUZZ_CHECK(p[i] != '\n');
    }
  }
}

void CheckOneField(const CQString& field) {
  CheckOneField(field.GetString(), field.GetLength());
}

void WriteValue(const std::string& value) {
  for (int charset : kCharsets) {
    CQString field;
    if (EncodeHeaderValue("Subject", value.c_str(), charset, kMailHeaderB,
                          field))
      CheckOneField(field);
    CQMailHeader header;
    header.name = " Subject ";
    header.value = value.c_str();
    CQMemData out;
    if (WriteHeaderField(header, out, charset, kMailHeaderB) &&
        out.GetSize() > 0) {
      // The field and its own final line end.
      FUZZ_CHECK(out.GetSize() >= 2);
      CheckOneField(out.GetString(), out.GetSize() - 2);
    }
    CQStringList pieces;
    int size = static_cast<int>(value.size() % 64);
    SplitForEncodedWords(CQString(value.c_str()), size, charset, pieces);
  }
  CQStringList pieces;
  SplitShiftJisText(CQString(value.c_str()), 16, pieces);
}

void WriteAddresses(const std::string& text) {
  CQPtrList<CQMailAddress> list;
  FUZZ_CHECK(ParseMailAddressList(text.c_str(), list) == 1);
  // The mailbox goes into SMTP commands as well: no line break may stay.
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQString& mailbox = list.GetNext(pos)->address;
    FUZZ_CHECK(mailbox.FindChar('\r') < 0 && mailbox.FindChar('\n') < 0);
  }
  for (int charset : kCharsets) {
    CQString field;
    if (EncodeAddressList("To", list, charset, kMailHeaderB, field))
      CheckOneField(field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearMailError();
  std::vector<std::string> texts =
      SplitSections(InputBytes(data, size), std::string(1, '\0'));
  WriteValue(Section(texts, 0));
  WriteAddresses(Section(texts, 1));
  return 0;
}
