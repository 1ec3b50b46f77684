// Small helpers shared by the mail tests: UTF-8 <-> Shift_JIS literals,
// running a command, and reading the decoder script's "name=hex" lines.
#ifndef TOVI_TESTS_MAIL_MAIL_TEST_UTIL_H_
#define TOVI_TESTS_MAIL_MAIL_TEST_UTIL_H_

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/jcode.h"
#include "base/qstring.h"
#include "tests/file_bytes.h"

// A Shift_JIS CQString from a UTF-8 literal.
inline CQString Sjis(const char* utf8) {
  CQString text(utf8);
  ConvertUtf8ToSjis(text);
  return text;
}

// The UTF-8 form of a Shift_JIS text.
inline std::string Utf8(const CQString& sjis) {
  CQString text(sjis);
  ConvertSjisToUtf8(text);
  return text.GetString();
}

// Runs a shell command; answers its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Fields printed by tests/mail/peers/decode_mail.py, hex-decoded; repeated
// names (one per attachment) keep every value in order.
inline std::multimap<std::string, std::string> DecodeWithPython(
    const std::string& message_path) {
  std::string script =
      std::string(TOVI_SOURCE_DIR) + "/tests/mail/peers/decode_mail.py";
  std::string output =
      RunCommand("/usr/bin/python3 '" + script + "' '" + message_path + "'");
  std::multimap<std::string, std::string> fields;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string bytes;
    for (size_t i = eq + 1; i + 1 < line.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    fields.emplace(line.substr(0, eq), bytes);
  }
  return fields;
}

inline std::string Field(const std::multimap<std::string, std::string>& fields,
                         const std::string& name) {
  auto found = fields.find(name);
  return found == fields.end() ? std::string("<missing>") : found->second;
}

// Line ends made LF and trailing line ends removed.
inline std::string Lines(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

#endif  // TOVI_TESTS_MAIL_MAIL_TEST_UTIL_H_
