#include "base/width_fold.h"

#include <string>

#include "base/qstring.h"
#include "base/sjis.h"

namespace {

// Full-width forms of the ASCII punctuation and the space, indexed by
// byte - 0x20 (0 for digits and letters, which are computed).
const WORD
    kAsciiFull
        [0x5F] =
            {
                0x8140, 0x8149, 0x818D, 0x8194, 0x8190, 0x8193,
                0x8195, 0x818C,  // 20-27
                0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
                0x8144, 0x815E,  // 28-2F
                0,      0,      0,      0,      0,      0,
                0,      0,      0,      0,                       // 30-39
                0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 3A-3F
                0x8197, 0,      0,      0,      0,      0,
                0,      0,      0,      0,      0,      0,
                0,      0,      0,      0,  // 40-4F
                0,      0,      0,      0,      0,      0,
                0,      0,      0,      0,      0,       // 50-5A
                0x816D, 0x818F, 0x816E, 0x814F, 0x8151,  // 5B-5F
                0x814D, 0,      0,      0,      0,      0,
                0,      0,      0,      0,      0,      0,
                0,      0,      0,      0,  // 60-6F
                0,      0,      0,      0,      0,      0,
                0,      0,      0,      0,      0,  // 70-7A
                0x816F, 0x8162, 0x8170, 0x8160,     // 7B-7E
};

// Full-width forms of the half-width katakana and punctuation, indexed by
// byte - 0xA1.
const WORD kKanaFull[0x3F] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,  // A1-A7
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387,  // A8-AE
    0x8362, 0x815B,                                          // AF-B0
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349,                  // a i u e o
    0x834A, 0x834C, 0x834E, 0x8350, 0x8352,                  // ka row
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C,                  // sa row
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367,                  // ta row
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D,                  // na row
    0x836E, 0x8371, 0x8374, 0x8377, 0x837A,                  // ha row
    0x837D, 0x837E, 0x8380, 0x8381, 0x8382,                  // ma row
    0x8384, 0x8386, 0x8388,                                  // ya yu yo
    0x8389, 0x838A, 0x838B, 0x838C, 0x838D,                  // ra row
    0x838F, 0x8393,                                          // wa n
    0x814A, 0x814B,                                          // DE DF marks
};

const BYTE kVoicedMark = 0xDE;
const BYTE kSemiVoicedMark = 0xDF;

// The full-width code of a printable ASCII byte, or 0.
WORD AsciiFull(BYTE b) {
  if (b >= '0' && b <= '9') return static_cast<WORD>(0x8200 | (b + 0x1F));
  if (b >= 'A' && b <= 'Z') return static_cast<WORD>(0x8200 | (b + 0x1F));
  if (b >= 'a' && b <= 'z') return static_cast<WORD>(0x8200 | (b + 0x20));
  if (b >= 0x20 && b <= 0x7E) return kAsciiFull[b - 0x20];
  return 0;
}

void AppendCode(std::string* out, WORD code) {
  out->push_back(static_cast<char>(code >> 8));
  out->push_back(static_cast<char>(code & 0xFF));
}

// The double-byte characters of `text`, full-width capitals lowered.
std::string LowerDoubleByteOnly(const char* text) {
  std::string result;
  for (const char* p = text ? text : ""; *p != '\0'; ++p) {
    const BYTE b = static_cast<BYTE>(*p);
    if (!IsSjisLeadByte(b)) continue;
    if (p[1] == '\0') break;
    BYTE trail = static_cast<BYTE>(p[1]);
    if (b == 0x82 && trail >= 0x60 && trail <= 0x79) trail += 0x21;
    result.push_back(static_cast<char>(b));
    result.push_back(static_cast<char>(trail));
    ++p;
  }
  return result;
}

}  // namespace

int FoldHalfWidthKana(const char* p, BYTE full[2]) {
  const BYTE b = static_cast<BYTE>(p[0]);
  if (b < 0xA1 || b > 0xDF) return 0;
  WORD code = kKanaFull[b - 0xA1];
  int used = 1;
  const BYTE mark = static_cast<BYTE>(p[1]);
  const bool ka_to_to = b >= 0xB6 && b <= 0xC4;
  const bool ha_to_ho = b >= 0xCA && b <= 0xCE;
  if (mark == kVoicedMark && (ka_to_to || ha_to_ho)) {
    code += 1;
    used = 2;
  } else if (mark == kSemiVoicedMark && ha_to_ho) {
    code += 2;
    used = 2;
  } else if (mark == kVoicedMark && b == 0xB3) {
    code = 0x8394;  // vu
    used = 2;
  }
  full[0] = static_cast<BYTE>(code >> 8);
  full[1] = static_cast<BYTE>(code & 0xFF);
  return used;
}

void ToFullWidth(const char* text, CQString& out) {
  std::string result;
  for (const char* p = text ? text : ""; *p != '\0';) {
    const BYTE b = static_cast<BYTE>(*p);
    if (IsSjisLeadByte(b) && p[1] != '\0') {
      result.append(p, 2);
      p += 2;
      continue;
    }
    BYTE full[2];
    const int used = FoldHalfWidthKana(p, full);
    if (used > 0) {
      result.append(reinterpret_cast<const char*>(full), 2);
      p += used;
      continue;
    }
    const WORD code = AsciiFull(b);
    if (code != 0) {
      AppendCode(&result, code);
    } else {
      result.push_back(static_cast<char>(b));
    }
    ++p;
  }
  out.Assign(result.c_str());
}

void LowerFullWidthLatin(const char* text, CQString& out) {
  out.Assign(LowerDoubleByteOnly(text).c_str());
}

void NormalizeSearchText(const char* text, CQString& out) {
  CQString full;
  ToFullWidth(text, full);
  std::string result = LowerDoubleByteOnly(full.GetString());
  // Only double-byte characters are left: every even offset is a boundary.
  for (size_t i = 0; i + 1 < result.size(); i += 2) {
    if (static_cast<BYTE>(result[i]) == 0x81 &&
        static_cast<BYTE>(result[i + 1]) == 0x5B) {
      result[i + 1] = static_cast<char>(0x7C);
    }
  }
  out.Assign(result.c_str());
}
