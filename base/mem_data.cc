#include "base/mem_data.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/qstring.h"

namespace {

// A block of n > 0 bytes whose first `filled` bytes the caller writes at
// once; only the rest is zeroed. Null when there is no memory; FreeBlock
// gives it back. Not calloc (nor malloc and memset, which the compiler
// turns into calloc): glibc's calloc never takes a block from the thread
// cache, and strings make and drop small blocks all the time.
BYTE* NewBlock(int n, int filled) {
  BYTE* block = new (std::nothrow) BYTE[n];
  if (block != nullptr && filled < n) memset(block + filled, 0, n - filled);
  return block;
}

void FreeBlock(BYTE* block) { delete[] block; }

}  // namespace

CQMemData::CQMemData() : size_(0), data_(nullptr) {}

CQMemData::CQMemData(const CQMemData& other) : size_(0), data_(nullptr) {
  Copy(other);
}

CQMemData& CQMemData::operator=(const CQMemData& other) {
  if (this != &other) Copy(other);
  return *this;
}

CQMemData::CQMemData(CQMemData&& other) noexcept
    : size_(other.size_), data_(other.data_) {
  other.size_ = 0;
  other.data_ = nullptr;
}

CQMemData& CQMemData::operator=(CQMemData&& other) noexcept {
  if (this != &other) {
    Free();
    std::swap(size_, other.size_);
    std::swap(data_, other.data_);
  }
  return *this;
}

CQMemData::~CQMemData() { Free(); }

void CQMemData::Free() {
  FreeBlock(data_);
  data_ = nullptr;
  size_ = 0;
}

int CQMemData::GetSize() const { return size_; }

int CQMemData::Resize(int n) { return Regrow(n, 1); }

int CQMemData::Regrow(int n, int zero_added) {
  if (n < 0) return 0;
  if (n == 0) return Alloc(0);
  int kept = n < size_ ? n : size_;
  BYTE* block = NewBlock(n, zero_added ? kept : n);
  if (block == nullptr) return 0;
  if (kept > 0) memcpy(block, data_, kept);
  FreeBlock(data_);
  data_ = block;
  size_ = n;
  return 1;
}

const char* CQMemData::GetString() const {
  return reinterpret_cast<const char*>(data_);
}

int CQMemData::SetString(const CQString& text) {
  return SetData(text.GetString(), text.GetLength());
}

int CQMemData::Copy(const CQMemData& other) {
  if (this == &other) return 1;
  return SetData(other.data_, other.size_);
}

int CQMemData::SetData(const void* data, int n) {
  if (data != nullptr && data_ != nullptr && n > 0 &&
      static_cast<const BYTE*>(data) >= data_ &&
      static_cast<const BYTE*>(data) < data_ + size_) {
    // The source lies in this block, which Alloc is about to free.
    CQMemData copy;
    if (!copy.SetData(data, n)) return 0;
    *this = std::move(copy);
    return 1;
  }
  if (data == nullptr || n <= 0) return Alloc(n);
  Free();
  data_ = NewBlock(n, n);
  if (data_ == nullptr) return 0;
  memcpy(data_, data, n);
  size_ = n;
  return 1;
}

const BYTE* CQMemData::GetData() const { return data_; }

BYTE* CQMemData::GetBuffer() { return data_; }

int CQMemData::AppendData(const CQMemData* first, const void* second,
                          int second_size) {
  return AppendBlocks(first != nullptr ? first->data_ : nullptr,
                      first != nullptr ? first->size_ : 0, second, second_size);
}

int CQMemData::AppendString(const CQString* first, const void* second,
                            int second_size) {
  return AppendBlocks(first != nullptr ? first->GetString() : nullptr,
                      first != nullptr ? first->GetLength() : 0, second,
                      second_size);
}

int CQMemData::AppendBlocks(const void* first, int first_size,
                            const void* second, int second_size) {
  if (first == nullptr || first_size < 0) first_size = 0;
  if (second == nullptr || second_size < 0) second_size = 0;
  if (first_size == 0 && second_size == 0) return 1;
  if (first_size > INT32_MAX - size_ - second_size) return 0;
  // Either block may lie in this buffer; build the result in a new block so
  // the sources stay readable until they are copied.
  int old_size = size_;
  int new_size = old_size + first_size + second_size;
  BYTE* block = NewBlock(new_size, new_size);
  if (block == nullptr) return 0;
  if (data_ != nullptr) memcpy(block, data_, old_size);
  if (first_size > 0) memcpy(block + old_size, first, first_size);
  if (second_size > 0) {
    memcpy(block + old_size + first_size, second, second_size);
  }
  FreeBlock(data_);
  data_ = block;
  size_ = old_size + first_size + second_size;
  return 1;
}

int CQMemData::Alloc(int n) {
  if (n < 0) return 0;
  Free();
  if (n == 0) return 1;
  data_ = NewBlock(n, 0);
  if (data_ == nullptr) return 0;
  size_ = n;
  return 1;
}

int CQMemData::AllocText(int n) {
  if (n < 0) return 0;
  Free();
  if (n == 0) return 1;
  data_ = NewBlock(n, n);
  if (data_ == nullptr) return 0;
  data_[0] = 0;
  size_ = n;
  return 1;
}

int CQMemData::ResizeText(int n) { return Regrow(n, 0); }

int CQMemData::ReplaceByte(BYTE from, BYTE to) {
  if (data_ == nullptr || from == to) return 0;
  for (int i = 0; i < size_; ++i) {
    if (data_[i] == from) data_[i] = to;
  }
  return size_;
}
