// Helpers shared by the fuzz targets: turning the raw bytes of one input
// into the texts and sections a target feeds to the code under test, and
// the check that stops a run when an invariant of that code is broken.
#ifndef TOVI_FUZZ_FUZZ_INPUT_H_
#define TOVI_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The input as a std::string (may hold NUL bytes).
inline std::string InputBytes(const uint8_t* data, size_t size) {
  return size == 0 ? std::string()
                   : std::string(reinterpret_cast<const char*>(data), size);
}

// The input up to its first NUL byte: what a C text made of it would be.
inline std::string InputText(const uint8_t* data, size_t size) {
  std::string bytes = InputBytes(data, size);
  return bytes.substr(0, bytes.find('\0'));
}

// Splits `bytes` at every occurrence of `separator`. Always gives at least
// one section; missing trailing sections read as empty through Section().
inline std::vector<std::string> SplitSections(const std::string& bytes,
                                              const std::string& separator) {
  std::vector<std::string> sections;
  size_t start = 0;
  for (;;) {
    size_t at = bytes.find(separator, start);
    if (at == std::string::npos) break;
    sections.push_back(bytes.substr(start, at - start));
    start = at + separator.size();
  }
  sections.push_back(bytes.substr(start));
  return sections;
}

inline std::string Section(const std::vector<std::string>& sections,
                           size_t index) {
  return index < sections.size() ? sections[index] : std::string();
}

// Stops the run (a crash libFuzzer records) when `condition` is false:
// the code under test broke one of its documented promises.
#define FUZZ_CHECK(condition)                                          \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
              #condition);                                             \
      abort();                                                         \
    }                                                                  \
  } while (0)

#endif  // TOVI_FUZZ_FUZZ_INPUT_H_
