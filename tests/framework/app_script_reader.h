// Test helpers that read a written view as a browser would: its script
// object literal (single-quoted strings with backslash escapes, Shift_JIS
// characters kept whole) and HTML character references.
#ifndef TOVI_TESTS_FRAMEWORK_APP_SCRIPT_READER_H_
#define TOVI_TESTS_FRAMEWORK_APP_SCRIPT_READER_H_

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tovi_test {

// Reads the written view the way a browser's script engine does: single
// quoted strings with backslash escapes (a raw line end inside a string is
// a syntax error), arrays, objects of name:value. The result lists the
// decoded strings in order, or the parse fails.
class ScriptLiteralReader {
 public:
  explicit ScriptLiteralReader(const std::string& text) : s_(text) {}

  // True when the whole text is one well-formed literal; `strings` gets
  // every decoded string and `shape` the text with each string emptied.
  bool Read(std::vector<std::string>* strings, std::string* shape) {
    strings_ = strings;
    shape_ = shape;
    return Item() && at_ == s_.size();
  }

 private:
  bool Item() {
    if (Peek("'")) return String();
    if (Peek("[ ")) return List("[ ", " ]", false);
    if (Peek("{ ")) return List("{ ", " }", true);
    return false;
  }
  bool List(const char* open, const char* close, bool named) {
    Take(open);
    if (Peek(close)) return Take(close);
    for (;;) {
      if (named && !Name()) return false;
      if (!Item()) return false;
      if (Peek(close)) return Take(close);
      if (!Peek(", ")) return false;
      Take(", ");
    }
  }
  bool Name() {
    size_t start = at_;
    while (at_ < s_.size() &&
           (isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) {
      ++at_;
    }
    if (at_ == start || !Peek(":")) return false;
    shape_->append(s_, start, at_ - start);
    return Take(":");
  }
  bool String() {
    ++at_;
    std::string value;
    while (at_ < s_.size()) {
      unsigned char b = static_cast<unsigned char>(s_[at_]);
      if (((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && at_ + 1 < s_.size()) {
        value.append(s_, at_, 2);  // one Shift_JIS character
        at_ += 2;
        continue;
      }
      char c = s_[at_++];
      if (c == '\'') {
        strings_->push_back(value);
        shape_->append("''");
        return true;
      }
      if (c == '\r' || c == '\n') return false;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      if (e == 'n') {
        value += '\n';
      } else if (e == 'x' && at_ + 2 <= s_.size()) {
        value += static_cast<char>(std::stoi(s_.substr(at_, 2), nullptr, 16));
        at_ += 2;
      } else {
        value += e;
      }
    }
    return false;
  }
  bool Peek(const char* text) const {
    return s_.compare(at_, strlen(text), text) == 0;
  }
  bool Take(const char* text) {
    shape_->append(text);
    at_ += strlen(text);
    return true;
  }

  const std::string& s_;
  size_t at_ = 0;
  std::vector<std::string>* strings_ = nullptr;
  std::string* shape_ = nullptr;
};

// The text of HTML character references as a browser shows it.
inline std::string HtmlDecode(const std::string& text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},
                                                          {"&gt;", ">"},
                                                          {"&quot;", "\""},
                                                          {"&#39;", "'"},
                                                          {"&amp;", "&"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    for (const auto& [entity, plain] : entities) {
      if (text.compare(i, strlen(entity), entity) == 0) {
        out += plain;
        i += strlen(entity);
        done = true;
        break;
      }
    }
    if (!done) out += text[i++];
  }
  return out;
}

inline std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace tovi_test

#endif  // TOVI_TESTS_FRAMEWORK_APP_SCRIPT_READER_H_
