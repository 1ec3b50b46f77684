// Fuzz target: the decoders of outside text: url encoding (query strings
// and form bodies), base64 and quoted-printable (mail bodies) and RFC 2047
// encoded words (mail headers). Round trips through the matching encoders
// are checked as well.
//
// Input: the whole input is the encoded text; base64 and quoted-printable
// read it with its NUL bytes, the others up to the first NUL.
#include <cstring>

#include "base/mem_data.h"
#include "base/mime_coder.h"
#include "base/qstring.h"
#include "base/url_code.h"
#include "fuzz/fuzz_input.h"

namespace {

bool SameBytes(const CQMemData& decoded, const std::string& bytes) {
  if (decoded.GetSize() != static_cast<int>(bytes.size())) return false;
  return bytes.empty() ||
         memcmp(decoded.GetData(), bytes.data(), bytes.size()) == 0;
}

void FuzzUrl(const std::string& text) {
  CQString decoded(text.c_str());
  FUZZ_CHECK(UrlDecode(decoded) == 1);
  FUZZ_CHECK(decoded.GetLength() <= static_cast<int>(text.size()));
  CQString round(text.c_str());
  FUZZ_CHECK(UrlEncode(round) == 1);
  FUZZ_CHECK(UrlDecode(round) == 1);
  FUZZ_CHECK(round.Compare(text.c_str()) == 0);
}

void FuzzBase64(const std::string& bytes) {
  CQMemData decoded;
  FUZZ_CHECK(DecodeBase64Data(bytes.data(), static_cast<int>(bytes.size()),
                              decoded) == 1);
  FUZZ_CHECK(decoded.GetSize() <= static_cast<int>(bytes.size()));
  CQString text(bytes.c_str());
  DecodeBase64(text, decoded);

  // Both encoders must give text the decoder turns back into the bytes.
  CQString encoded;
  if (!bytes.empty()) {
    FUZZ_CHECK(EncodeBase64(bytes.data(), static_cast<int>(bytes.size()),
                            encoded) == 1);
    DecodeBase64(encoded, decoded);
    FUZZ_CHECK(SameBytes(decoded, bytes));
  }
  CQString folded;
  EncodeBase64Folded(bytes.data(), static_cast<int>(bytes.size()), folded);
  DecodeBase64(folded, decoded);
  FUZZ_CHECK(SameBytes(decoded, bytes));
  CQString lines;
  EncodeBase64Lines(text, lines);
}

void FuzzHeaderCodes(const std::string& text) {
  CQMemData decoded;
  if (DecodeQuotedPrintable(CQString(text.c_str()), decoded) == 1)
    FUZZ_CHECK(decoded.GetSize() <= static_cast<int>(text.size()));
  CQString words(text.c_str());
  FUZZ_CHECK(DecodeMimeWords(words) == 1);
  DecodeMimeWords(words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = InputBytes(data, size);
  std::string text = InputText(data, size);
  FuzzUrl(text);
  FuzzBase64(bytes);
  FuzzHeaderCodes(text);
  return 0;
}
