#include "platform/charset.h"

#include <errno.h>
#include <iconv.h>

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The descriptor of a direction, opened on first use. A failed open is not
// retried: the modules will not appear later in the same process.
iconv_t Descriptor(CharsetDirection direction) {
  static iconv_t descriptors[2] = {kNoDescriptor, kNoDescriptor};
  static bool opened[2] = {false, false};
  const int index = direction == CharsetDirection::kCp932ToUtf8 ? 0 : 1;
  if (!opened[index]) {
    opened[index] = true;
    descriptors[index] = index == 0 ? iconv_open("UTF-8", "CP932")
                                    : iconv_open("CP932", "UTF-8");
  }
  return descriptors[index];
}

// Length of the code page 932 character at `p` (`left` bytes remain): a lead
// byte with a valid trail byte is two bytes, anything else one.
size_t Cp932CharLength(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (!lead || left < 2) return 1;
  const unsigned char t = p[1];
  const bool trail = t >= 0x40 && t <= 0xFC && t != 0x7F;
  return trail ? 2 : 1;
}

// Length of the UTF-8 character at `p`: the whole sequence when it is well
// formed (a valid character without a code page 932 code), else one byte.
size_t Utf8CharLength(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  size_t n = 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
  }
  if (n > left) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return n;
}

size_t CharLength(CharsetDirection direction, const char* p, size_t left) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  return direction == CharsetDirection::kCp932ToUtf8
             ? Cp932CharLength(bytes, left)
             : Utf8CharLength(bytes, left);
}

// Without conversion modules: ASCII survives, everything else is replaced.
size_t CopyAsciiOnly(const char* in, size_t length, std::string* out) {
  size_t replaced = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out->push_back(static_cast<char>(b));
    } else {
      out->push_back('?');
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace

size_t ConvertCharset(CharsetDirection direction, const char* in, size_t length,
                      std::string* out) {
  if (in == nullptr || length == 0) return 0;
  iconv_t cd = Descriptor(direction);
  if (cd == kNoDescriptor) return CopyAsciiOnly(in, length, out);

  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
  char* ip = const_cast<char*>(in);
  size_t il = length;
  size_t replaced = 0;
  char buffer[4096];
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof(buffer);
    const size_t result = iconv(cd, &ip, &il, &op, &ol);
    out->append(buffer, static_cast<size_t>(op - buffer));
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    ++replaced;
    out->push_back('?');
    if (errno != EILSEQ) break;  // EINVAL: truncated character at the end
    const size_t skip = CharLength(direction, ip, il);
    ip += skip;
    il -= skip;
  }
  return replaced;
}
