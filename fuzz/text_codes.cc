// Fuzz target: Japanese text code detection and conversion, width folding
// and the Shift_JIS string primitives, over text from outside (mail bodies,
// form input, search words).
//
// Input: up to three NUL-separated texts: the text, a pattern and a
// replacement. Every conversion runs on the text; the searches and cuts use
// the pattern, its first byte and its length.
#include <cstring>

#include "base/jcode.h"
#include "base/qstring.h"
#include "base/sjis.h"
#include "base/width_fold.h"
#include "fuzz/fuzz_input.h"

namespace {

using Converter = int (*)(CQString&);

const Converter kConverters[] = {
    ConvertJisToSjis,      ConvertEucToSjis,       ConvertUtf8ToSjis,
    ConvertSjisToUtf8,     ConvertJisToUtf8,       ConvertEucToUtf8,
    ConvertSjisToJis,      ConvertSjisToIso2022jp, ConvertJisToIso2022jp,
    ConvertEucToIso2022jp, ConvertUtf8ToIso2022jp, ConvertToSjis,
    ConvertToIso2022jp,    ConvertToUtf8,
};

// 1 when `text` is made of whole double-byte characters only.
bool AllDoubleByte(const CQString& text) {
  const char* p = text.GetString();
  int length = text.GetLength();
  for (int i = 0; i < length; i += 2) {
    if (!IsSjisLeadByte(static_cast<BYTE>(p[i])) || i + 1 >= length)
      return false;
  }
  return true;
}

// A found position must lie inside the text it was searched in.
void CheckInside(const char* found, const char* text) {
  if (found != nullptr)
    FUZZ_CHECK(found >= text && found <= text + strlen(text));
}

void FuzzCodes(const std::string& text) {
  const char* c_text = text.c_str();
  DetectKanjiCode(c_text);
  ContainsKanji(c_text);
  CharsetToKanjiCode(CQString(c_text));
  for (Converter convert : kConverters) {
    CQString converted(c_text);
    FUZZ_CHECK(convert(converted) == 1);
    // A second pass over the converter's own output, as when a converted
    // text is converted again further down a mail's road.
    convert(converted);
  }
}

void FuzzWidth(const std::string& text) {
  const char* c_text = text.c_str();
  CQString out;
  ToFullWidth(c_text, out);
  LowerFullWidthLatin(c_text, out);
  FUZZ_CHECK(AllDoubleByte(out));
  NormalizeSearchText(c_text, out);
  FUZZ_CHECK(AllDoubleByte(out));
  FUZZ_CHECK(out.Find("\x81\x5B") < 0);
  for (const char* p = c_text; *p != '\0'; p++) {
    BYTE full[2];
    int used = FoldHalfWidthKana(p, full);
    FUZZ_CHECK(used >= 0 && used <= 2);
    if (used == 2) FUZZ_CHECK(p[1] != '\0');
  }
}

void FuzzStrings(const std::string& text, const std::string& pattern,
                 const std::string& replacement) {
  const char* c_text = text.c_str();
  const char* c_pattern = pattern.c_str();
  char c = pattern.empty() ? 'a' : pattern[0];
  CheckInside(FindCharSjis(c_text, c), c_text);
  CheckInside(FindLastCharSjis(c, c_text), c_text);
  CheckInside(FindTextSjis(c_text, c_pattern), c_text);
  int order = CompareNoCaseSjis(c_text, c_pattern);
  FUZZ_CHECK(order == -CompareNoCaseSjis(c_pattern, c_text));
  IsNumericText(static_cast<int>(pattern.size()), c_text);
  IsNumericText(0, c_text);

  CQString string(c_text);
  int length = string.GetLength();
  int at = static_cast<int>(pattern.size()) % (length + 2) - 1;
  FUZZ_CHECK(string.FindChar(c, at) < length + 1);
  FUZZ_CHECK(string.Find(c_pattern, at) < length + 1);
  string.Mid(at, static_cast<int>(replacement.size()) - 1);
  string.Left(at);
  CQString cut;
  TruncateSjis(at, string, cut);
  FUZZ_CHECK(cut.GetLength() <= (at < 0 ? 0 : at));
  TruncateSjis(at, cut, cut);
  CQString replaced(c_text);
  replaced.Replace(c_pattern, replacement.c_str());
  replaced.MakeLower();
  replaced.Trim();
  replaced.Insert(at, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts =
      SplitSections(InputBytes(data, size), std::string(1, '\0'));
  std::string text = Section(texts, 0);
  FuzzCodes(text);
  FuzzWidth(text);
  FuzzStrings(text, Section(texts, 1), Section(texts, 2));
  return 0;
}
