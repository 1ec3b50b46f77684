// The standard streams of one in-process run held in memory: an input
// stream that reads a given text, and an output stream whose bytes can be
// read back at any time. Both are closed when the object goes.
#ifndef TOVI_TESTS_FRAMEWORK_MEMORY_STREAMS_H_
#define TOVI_TESTS_FRAMEWORK_MEMORY_STREAMS_H_

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace tovi_test {

class MemoryStreams {
 public:
  // `input` is what in() reads; an empty input still gets a stream (over
  // one byte that no reader asks for).
  explicit MemoryStreams(const std::string& input = "")
      : input_(input.empty() ? std::string(1, '\0') : input),
        in_(fmemopen(input_.data(), input_.size(), "rb")),
        out_(open_memstream(&data_, &size_)) {}
  MemoryStreams(const MemoryStreams&) = delete;
  MemoryStreams& operator=(const MemoryStreams&) = delete;
  ~MemoryStreams() {
    fclose(in_);
    fclose(out_);
    free(data_);
  }

  FILE* in() const { return in_; }
  FILE* out() const { return out_; }
  // Everything written to out() so far.
  std::string Written() {
    fflush(out_);
    return std::string(data_, size_);
  }

 private:
  std::string input_;
  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* in_;
  FILE* out_;
};

}  // namespace tovi_test

#endif  // TOVI_TESTS_FRAMEWORK_MEMORY_STREAMS_H_
