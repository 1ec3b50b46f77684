/*
 * Stores a database as a main file and a mirror, and commits to one after the other so that an
 * interrupted commit leaves one of them whole. Open() takes the lock, loads the header and, for
 * writing, brings in the mirror. Allocate() hands out space from used_end_, and Commit() writes
 * pending updates to each side between setting and clearing a flag in the first word. By that flag
 * Open(), Check() and Restore() recognise a half-written side; Restore() rebuilds one side from
 * the other.
 */
#include "core/db_file.h"

#include <csignal>
#include <cstring>

#include "core/exception.h"
#include "core/file_system.h"
#include "platform/os_file.h"

namespace {

// A writer locks everyone out, while a reader shuts out only writers, so a database has either one
// writer or several readers.
constexpr int kOpenWrite = CQFile::typeBinary | CQFile::shareExclusive |
                           CQFile::modeReadWrite;
constexpr int kOpenRead = CQFile::typeBinary | CQFile::shareDenyWrite |
                          CQFile::modeRead;
// Open or create, content kept, exclusive: a create that loses a race never
// empties the winner's file.
constexpr int kOpenCreate = CQFile::typeBinary | CQFile::modeCreate |
                            CQFile::modeNoTruncate | CQFile::shareExclusive |
                            CQFile::modeReadWrite;
constexpr int kOpenTemp = CQFile::typeBinary | CQFile::modeCreate |
                          CQFile::shareExclusive | CQFile::modeReadWrite;
constexpr DWORD kCopyChunk = 0x40000;

CQDBFileIOHook g_io_hook = nullptr;
long g_io_count = 0;

void AfterIO() {
  if (g_io_hook != nullptr) g_io_hook(++g_io_count);
}

// Words are stored low byte first whatever the processor: the bytes 1, 0, 0, 0 read as 1.
DWORD GetWord(const BYTE* buffer, int offset) {
  return static_cast<DWORD>(buffer[offset]) |
         static_cast<DWORD>(buffer[offset + 1]) << 8 |
         static_cast<DWORD>(buffer[offset + 2]) << 16 |
         static_cast<DWORD>(buffer[offset + 3]) << 24;
}

void PutWord(BYTE* buffer, int offset, DWORD value) {
  buffer[offset] = static_cast<BYTE>(value);
  buffer[offset + 1] = static_cast<BYTE>(value >> 8);
  buffer[offset + 2] = static_cast<BYTE>(value >> 16);
  buffer[offset + 3] = static_cast<BYTE>(value >> 24);
}

// Copies everything of the open `source` into `destination` through a
// temporary file that is flushed and then renamed over the destination, so
// the destination is either the old file or the whole copy. 0 on failure.
int CopyThroughTemp(CQFile* source, const CQString& destination) {
  CQString temp = destination + ".tmp";
  CQFile target;
  if (!target.Open(temp.GetString(), kOpenTemp)) return 0;
  try {
    std::vector<BYTE> chunk(kCopyChunk);
    UINT64 length = source->GetLength();
    // A length of 600000 gives reads of 262144, 262144 and 75712 bytes. A short read ends the
    // loop, and the length comparison below then rejects the copy.
    for (UINT64 done = 0; done < length;) {
      DWORD n = static_cast<DWORD>(
          length - done < kCopyChunk ? length - done : kCopyChunk);
      source->Seek(static_cast<INT64>(done), CQFile::begin);
      if (source->Read(chunk.data(), n) != n) break;
      target.Write(chunk.data(), n);
      done += n;
    }
    int complete = target.GetLength() == length;
    // The data must reach the disk before the rename, or a crash could leave the destination name
    // on an incomplete file.
    target.Flush();
    target.Close();
    if (!complete ||
        OsRenamePath(ToSystemPath(temp.GetString()).GetString(),
                     ToSystemPath(destination.GetString()).GetString()) !=
            0) {
      RemoveFile(temp.GetString());
      return 0;
    }
    return 1;
  } catch (CQFileException* error) {
    delete error;
  }
  try {
    target.Close();
  } catch (CQFileException* error) {
    delete error;
  }
  RemoveFile(temp.GetString());
  return 0;
}

}  // namespace

void SetDBFileIOHook(CQDBFileIOHook hook) {
  g_io_hook = hook;
  g_io_count = 0;
}

CQDBFile::CQDBFile(const char* directory, const char* name)
    : directory_(ToSystemPath(directory)),
      name_(name),
      open_mode_(kDBClosed),
      file_length_(0),
      unit_size_(0x40000),
      block_size_(128),
      used_end_(kDBHeaderSize),
      write_offset_(0),
      status_(0),
      commit_count_(0) {
  // Lower case keeps one database on one pair of files where file names are case-sensitive: "User"
  // becomes user.dbf and user.dbb.
  name_.MakeLower();
}

// In this destructor a derived class's OnClose() no longer runs, so a derived class that needs it
// must close before its own part is destroyed.
CQDBFile::~CQDBFile() { CQDBFile::Close(); }

void CQDBFile::GetMainFileName(CQString& out) {
  out.Format("%s%s", name_.GetString(), ".dbf");
}

void CQDBFile::GetMainFilePath(CQString& out) {
  CQString file;
  GetMainFileName(file);
  out.Format("%s/%s", directory_.GetString(), file.GetString());
}

void CQDBFile::GetMirrorFileName(CQString& out) {
  out.Format("%s%s", name_.GetString(), ".dbb");
}

void CQDBFile::GetMirrorFilePath(CQString& out) {
  CQString file;
  GetMirrorFileName(file);
  out.Format("%s/%s", directory_.GetString(), file.GetString());
}

void CQDBFile::GetSetAsideFileName(CQString& out) {
  out.Format("%s%s", name_.GetString(), ".dbc");
}

void CQDBFile::GetSetAsideFilePath(CQString& out) {
  CQString file;
  GetSetAsideFileName(file);
  out.Format("%s/%s", directory_.GetString(), file.GetString());
}

CQFile* CQDBFile::GetFile(int which) {
  return which == 0 ? &main_file_ : &mirror_file_;
}

void CQDBFile::Raise(int code, const CQString& path) {
  ThrowError(code, path.GetString());
}

void CQDBFile::WriteAt(CQFile* file, UINT64 offset, const void* data,
                       DWORD size) {
  file->Seek(static_cast<INT64>(offset), CQFile::begin);
  file->Write(data, size);
  AfterIO();
}

// Bytes past the end of the file read as zeros instead of failing. An empty file thus yields a
// unit size of 0, which ReadHeader() refuses with status 5.
void CQDBFile::ReadAt(CQFile* file, UINT64 offset, void* data, DWORD size) {
  file->Seek(static_cast<INT64>(offset), CQFile::begin);
  DWORD done = file->Read(data, size);
  if (done < size) memset(static_cast<BYTE*>(data) + done, 0, size - done);
}

void CQDBFile::SetLengthOf(CQFile* file, UINT64 length) {
  file->SetLength(length);
  AfterIO();
}

void CQDBFile::FlushFile(CQFile* file) {
  file->Flush();
  AfterIO();
}

void CQDBFile::CloseQuietly(CQFile* file) {
  try {
    file->Close();
  } catch (CQFileException* error) {
    delete error;
  }
}

// Gives 1 when the file was created, 0 when it was not and -1 while another creator holds the
// temporary file. Open() treats -1 as busy, and after 0 looks again for the file.
int CQDBFile::CreateMain() {
  CQString path;
  GetMainFilePath(path);
  if (IsFile(path.GetString())) return 0;
  if (!MakeDirectories(path.GetString(), 1)) return 0;
  // The new file is built under a temporary name whose lock admits one
  // creator at a time, and appears under its own name only when complete.
  CQString temp = path + ".new";
  CQFileException error(0, "");
  if (!main_file_.Open(temp.GetString(), kOpenTemp, &error)) {
    return error.GetCause() == CQFileException::kSharingViolation ? -1 : 0;
  }
  if (IsFile(path.GetString())) {
    // Another creator finished between our test and our lock.
    Close();
    RemoveFile(temp.GetString());
    return 0;
  }
  try {
    // Commit() returns at once unless writing is allowed, so the mode comes first. No mirror is
    // open yet: the main side alone is written, and Open() later copies it to make the mirror.
    open_mode_ = kDBWrite;
    SetLengthOf(&main_file_, unit_size_);
    file_length_ = unit_size_;
    used_end_ = kDBHeaderSize;
    commit_count_ = 0;
    InitializeContent();
    Commit();
    int moved = OsRenamePath(ToSystemPath(temp.GetString()).GetString(),
                             ToSystemPath(path.GetString()).GetString()) == 0;
    Close();
    return moved;
  } catch (...) {
    Close();
    throw;
  }
}

int CQDBFile::Create() { return CreateMain() > 0 ? 1 : 0; }

int CQDBFile::Delete() {
  CQString main_path;
  CQString mirror_path;
  GetMainFilePath(main_path);
  GetMirrorFilePath(mirror_path);
  if (!IsFile(main_path.GetString())) return 0;
  Discard();
  if (IsOpen()) Close();
  if (!RemoveFile(main_path.GetString())) Raise(5, main_path);
  if (IsFile(mirror_path.GetString()) &&
      !RemoveFile(mirror_path.GetString())) {
    Raise(5, mirror_path);
  }
  return 1;
}

// A sharing violation gives 0, which callers pass on as busy; other failures throw, 109 for an
// invalid file and 110 for the rest.
int CQDBFile::OpenFile(const char* path, int mode) {
  CQFileException error(0, "");
  if (main_file_.Open(path, mode == kDBWrite ? kOpenWrite : kOpenRead,
                      &error)) {
    return 1;
  }
  if (error.GetCause() == CQFileException::kSharingViolation) return 0;
  Raise(error.GetCause() == CQFileException::kInvalidFile ? 109 : 110, path);
}

int CQDBFile::OpenMirror(const char* path, int mode) {
  CQFileException error(0, "");
  if (mirror_file_.Open(path, mode == kDBWrite ? kOpenWrite : kOpenRead,
                        &error)) {
    return 1;
  }
  if (error.GetCause() == CQFileException::kSharingViolation) return 0;
  Close();
  Raise(error.GetCause() == CQFileException::kInvalidFile ? 118 : 119, path);
}

int CQDBFile::Open(int mode) {
  if (IsOpen()) return 1;
  CQString main_path;
  GetMainFilePath(main_path);
  if (!IsFile(main_path.GetString())) {
    int created = CreateMain();
    if (created < 0) return 0;
    if (created == 0 && !IsFile(main_path.GetString())) Raise(116, main_path);
  }
  if (!OpenFile(main_path.GetString(), mode)) return 0;
  try {
    open_mode_ = mode;
    file_length_ = main_file_.GetLength();
    BYTE header[kDBHeaderSize];
    ReadAt(&main_file_, 0, header, kDBHeaderSize);
    if (!ReadHeader(header)) {
      // The throw that follows also runs the handler below, so Close() must bear being called
      // twice.
      Close();
      Raise(109, main_path);
    }
    // Opening for reading leaves the mirror alone. A writer already holds the main file
    // exclusively here, so two writers cannot build a missing mirror at once.
    if (mode == kDBWrite) {
      CQString mirror_path;
      GetMirrorFilePath(mirror_path);
      if (!IsFile(mirror_path.GetString())) CopyMainToMirror();
      if (!OpenMirror(mirror_path.GetString(), kDBWrite)) {
        Close();
        return 0;
      }
      BYTE mirror_header[kDBHeaderSize];
      ReadAt(&mirror_file_, 0, mirror_header, kDBHeaderSize);
      if (!MirrorMatches(mirror_header, mirror_file_.GetLength())) {
        Close();
        Raise(118, mirror_path);
      }
    }
    LoadRootIndex();
  } catch (...) {
    Close();
    throw;
  }
  return 1;
}

void CQDBFile::CopyMainToMirror() {
  CQString main_path;
  CQString mirror_path;
  GetMainFilePath(main_path);
  GetMirrorFilePath(mirror_path);
  if (!CopyThroughTemp(&main_file_, mirror_path)) {
    Close();
    Raise(6, main_path);
  }
}

int CQDBFile::MirrorMatches(const BYTE* header, UINT64 mirror_length) {
  return mirror_length == file_length_ && GetWord(header, 0) == 0 &&
         GetWord(header, 32) == commit_count_;
}

// Stores no size until all tests pass, so a bad header changes status_ alone. The lower limits
// also matter elsewhere: unit_size_ is a divisor in Grow() and block_size_ in RoundToBlock(). The
// result 16 is the end of the four words tested and counts as success.
int CQDBFile::ReadHeader(const BYTE* header) {
  if (GetWord(header, 0) != 0) {
    status_ = 4;
    return 0;
  }
  DWORD unit = GetWord(header, 4);
  DWORD block = GetWord(header, 8);
  DWORD used_end = GetWord(header, 12);
  if (unit < kDBHeaderSize || unit > file_length_) {
    status_ = 5;
    return 0;
  }
  if (block < 16) {
    status_ = 6;
    return 0;
  }
  if (used_end < kDBHeaderSize || used_end > file_length_) {
    status_ = 7;
    return 0;
  }
  unit_size_ = unit;
  block_size_ = block;
  used_end_ = used_end;
  commit_count_ = GetWord(header, 32);
  return 16;
}

int CQDBFile::Commit() {
  if (!IsWritable()) return 0;
  // Stopping between the setting and clearing of a flag would leave a half-written side, so
  // SIGTERM is ignored for the whole process from here on.
  std::signal(SIGTERM, SIG_IGN);
  SerializeUpdates();
  int both_sides = mirror_file_.IsOpen();
  if (both_sides) ++commit_count_;
  // The main side is finished and its flag cleared before the mirror is touched. A crash in the
  // first write leaves the mirror at the old state, one in the second leaves the main file at the
  // new state.
  WriteFile(0);
  if (both_sides) WriteFile(1);
  ResetWriteBuffer();
  ClearUpdates();
  return 1;
}

void CQDBFile::Close() {
  OnClose();
  CloseMirror();
  CloseQuietly(&main_file_);
  open_mode_ = kDBClosed;
}

void CQDBFile::CloseMirror() {
  if (mirror_file_.IsOpen()) CloseQuietly(&mirror_file_);
}

void CQDBFile::ResetWriteBuffer() {
  write_buffer_.clear();
  write_offset_ = 0;
}

// The flushes fix the order on disk: flag 1, then data and header, then flag 0. Without the middle
// one the cleared flag could arrive ahead of the data, and a torn file would pass as whole.
void CQDBFile::WriteFile(int which) {
  CQFile* file = GetFile(which);
  SetCommitFlag(file);
  WriteData(which);
  WriteHeader(file);
  FlushFile(file);
  ClearCommitFlag(file);
}

void CQDBFile::SetCommitFlag(CQFile* file) {
  BYTE flag[4] = {1, 0, 0, 0};
  WriteAt(file, 0, flag, 4);
  FlushFile(file);
}

void CQDBFile::WriteHeader(CQFile* file) {
  BYTE buffer[kDBHeaderSize - 4] = {};
  FillHeader(buffer);
  WriteAt(file, 4, buffer, sizeof(buffer));
}

// Positions are four less than in ReadHeader(), because the buffer goes to file offset 4: the unit
// size at 0 lands at 4, the used end at 8 lands at 12. The result 12 is the end of the bytes
// filled.
int CQDBFile::FillHeader(BYTE* buffer) {
  PutWord(buffer, 0, unit_size_);
  PutWord(buffer, 4, block_size_);
  PutWord(buffer, 8, used_end_);
  return 12;
}

void CQDBFile::ClearCommitFlag(CQFile* file) {
  BYTE flag[4] = {0, 0, 0, 0};
  WriteAt(file, 0, flag, 4);
  FlushFile(file);
}

// Goes past n, so an exact multiple gains a further block: with blocks of 128, 100 gives 128 and
// 128 gives 256.
DWORD CQDBFile::RoundToBlock(DWORD n) {
  return block_size_ * (n / block_size_ + 1);
}

// The file grows even when the request would fit exactly, so used_end_ stays below the length:
// with 0x100 bytes left, a request for 0x100 adds a unit first.
DWORD CQDBFile::Allocate(DWORD n) {
  if (file_length_ - used_end_ <= n) Grow(n);
  DWORD offset = used_end_;
  used_end_ += n;
  return offset;
}

// Adds whole units, and more than n bytes in total: with units of 0x40000 a request for 0x50000
// adds 0x80000. The main file is lengthened at once, not at the commit.
void CQDBFile::Grow(DWORD n) {
  file_length_ += static_cast<UINT64>(unit_size_) * (n / unit_size_ + 1);
  SetLengthOf(&main_file_, file_length_);
}

// Where Open() reads missing bytes as zeros, a check reports a file too short for a header, or an
// unreadable one, as status 3.
int CQDBFile::ParseHeader(CQFile* file) {
  BYTE header[kDBHeaderSize];
  try {
    file->Seek(0, CQFile::begin);
    if (file->Read(header, kDBHeaderSize) != kDBHeaderSize) {
      status_ = 3;
      return 0;
    }
  } catch (CQFileException* error) {
    delete error;
    status_ = 3;
    return 0;
  }
  return ReadHeader(header) != 0 ? 1 : 0;
}

// Gives 0 for damage, but also when the side is busy or cannot be opened. A database that was open
// before the call is closed after it.
int CQDBFile::Check(int which) {
  int result = 0;
  try {
    CQFile* file = GetFile(which);
    CQString main_path;
    GetMainFilePath(main_path);
    // ParseHeader() overwrites commit_count_ with the count of the side being checked, and
    // file_length_ is replaced too, so the main file's values are saved first.
    DWORD main_count = commit_count_;
    UINT64 main_length = file_length_;
    // A main file that stopped mid-commit is ahead of its mirror, which then
    // holds the state before that commit and is checked on its own.
    int compare = 1;
    int opened = IsOpen();
    if (!opened || !file->IsOpen()) {
      if (which == 1) {
        if (!opened) {
          // The count of the main file, to tell a stale mirror.
          CQFile main;
          if (!main.Open(main_path.GetString(), kOpenRead)) return 0;
          BYTE header[kDBHeaderSize];
          ReadAt(&main, 0, header, kDBHeaderSize);
          main_count = GetWord(header, 32);
          main_length = main.GetLength();
          compare = GetWord(header, 0) == 0;
          CloseQuietly(&main);
        }
        CQString mirror_path;
        GetMirrorFilePath(mirror_path);
        if (!OpenMirror(mirror_path.GetString(), kDBRead)) {
          Close();
          return 0;
        }
      } else if (!OpenFile(main_path.GetString(), kDBRead)) {
        return 0;
      }
    }
    open_mode_ = kDBRead;
    file_length_ = file->GetLength();
    if (ParseHeader(file)) {
      if (which == 1 && compare &&
          (commit_count_ != main_count || file_length_ != main_length)) {
        status_ = 4;
      } else {
        result = CheckAll(which);
      }
    }
  } catch (CQException&) {
    result = 0;
  } catch (CQFileException* error) {
    delete error;
    result = 0;
  }
  Close();
  return result;
}

// The argument names the damaged side: Restore(0) moves the .dbf file to .dbc and copies .dbb into
// its place.
void CQDBFile::Restore(int which) {
  if (IsOpen()) Close();
  CQString main_path;
  CQString mirror_path;
  CQString aside_path;
  GetMainFilePath(main_path);
  GetMirrorFilePath(mirror_path);
  GetSetAsideFilePath(aside_path);
  const CQString& good = which == 0 ? mirror_path : main_path;
  const CQString& damaged = which == 0 ? main_path : mirror_path;
  if (IsFile(aside_path.GetString())) RemoveFile(aside_path.GetString());
  CQFile source;
  if (!source.Open(good.GetString(), kOpenRead)) Raise(110, good);
  try {
    BYTE flag[4];
    ReadAt(&source, 0, flag, 4);
    // A side that stopped inside a commit is no source. The test precedes the rename, so a refusal
    // leaves both sides where they were.
    if (GetWord(flag, 0) != 0) {
      CloseQuietly(&source);
      Raise(109, good);
    }
    if (IsFile(damaged.GetString()) &&
        OsRenamePath(ToSystemPath(damaged.GetString()).GetString(),
                     ToSystemPath(aside_path.GetString()).GetString()) != 0) {
      CloseQuietly(&source);
      Raise(111, aside_path);
    }
    // On failure here the damaged file has already been set aside, and it stays under the .dbc
    // name.
    if (!CopyThroughTemp(&source, damaged)) {
      CloseQuietly(&source);
      Raise(6, good);
    }
  } catch (CQFileException* error) {
    delete error;
    CloseQuietly(&source);
    Raise(6, good);
  }
  CloseQuietly(&source);
}
