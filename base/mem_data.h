// CQMemData: a growable, zero-filled byte buffer.
//
// The buffer is one heap block of `size` bytes (or none). Every block is
// zero-filled when it is allocated, so bytes beyond what was written read as
// NUL; only AllocText and ResizeText, for a text that is read up to its NUL
// and never beyond, leave the new bytes as they come. It is the storage of
// CQString and the general byte buffer of the system (decoded attachments,
// encoder output, file copy buffers).
//
// Invariant: GetSize() == 0 exactly when there is no block (GetData() null).
//
// Allocation failures are reported through results (1 done, 0 failed); a
// failed operation leaves the buffer as it was unless stated otherwise.
// Sizes are byte counts; a negative size is refused like a failed allocation.
#ifndef TOVI_BASE_MEM_DATA_H_
#define TOVI_BASE_MEM_DATA_H_

#include "base/types.h"

class CQString;

class CQMemData {
 public:
  // An empty buffer without a block.
  CQMemData();
  // Copies are deep: the new buffer gets its own block with the same bytes.
  CQMemData(const CQMemData& other);
  CQMemData& operator=(const CQMemData& other);
  // Moves hand the block over; the source is left without a block.
  CQMemData(CQMemData&& other) noexcept;
  CQMemData& operator=(CQMemData&& other) noexcept;
  // Frees the block.
  virtual ~CQMemData();

  // Number of bytes allocated (0 without a block).
  virtual int GetSize() const;

  // Replaces the block by a new zeroed block of `n` bytes that holds the
  // first min(old size, n) old bytes. n == 0 frees the block (as Alloc(0)).
  // Returns 1, or 0 when the allocation fails (the old block stays).
  virtual int Resize(int n);

  // The block as text (not necessarily NUL-terminated unless the caller put
  // a NUL in it); null without a block.
  virtual const char* GetString() const;

  // SetData with the characters of `text`, without its NUL.
  virtual int SetString(const CQString& text);

  // SetData with the other buffer's bytes and size.
  virtual int Copy(const CQMemData& other);

  // Alloc(n), then copies n bytes from `data` when `data` is not null (a
  // null `data` leaves n zero bytes). Returns 1/0.
  virtual int SetData(const void* data, int n);

  // The block as bytes; null without a block.
  virtual const BYTE* GetData() const;

  // The block as a writable buffer of GetSize() bytes; null without a block.
  virtual BYTE* GetBuffer();

  // AppendBlocks with the bytes of `first` (may be null) as the first block
  // and (`second`, `second_size`) as the second.
  virtual int AppendData(const CQMemData* first, const void* second = nullptr,
                         int second_size = 0);

  // AppendBlocks with the characters of `first` (no NUL; may be null) as the
  // first block and (`second`, `second_size`) as the second.
  virtual int AppendString(const CQString* first, const void* second = nullptr,
                           int second_size = 0);

  // Appends up to two blocks at the end of the buffer. A block is given when
  // its pointer is not null and its count is positive; others are skipped.
  // Returns 1 at once when neither block is given. Otherwise grows the
  // buffer by the sum of both counts (Resize) and copies the first block at
  // the old end and the second right behind it. Returns 0 when Resize fails
  // (nothing changes). A block may lie inside this buffer.
  virtual int AppendBlocks(const void* first, int first_size,
                           const void* second = nullptr, int second_size = 0);

  // Discards the content, then allocates `n` zeroed bytes (n == 0 leaves no
  // block). Returns 1, or 0 when the allocation fails (the buffer is then
  // left without a block).
  virtual int Alloc(int n);
  // Alloc(n) and Resize(n) for the text of a CQString: the same blocks and
  // results, but only the first byte of a new block is zeroed (the empty
  // text); the others, and the bytes that Resize adds, are undefined until
  // written.
  int AllocText(int n);
  int ResizeText(int n);

  // Replaces every byte equal to `from` by `to` over the whole size. Returns
  // 0 when there is no block or `from` == `to`, else the size.
  virtual int ReplaceByte(BYTE from, BYTE to);

 private:
  void Free();
  // Resize(n), zeroing the bytes it adds only with `zero_added`.
  int Regrow(int n, int zero_added);

  int size_;
  BYTE* data_;
};

#endif  // TOVI_BASE_MEM_DATA_H_
