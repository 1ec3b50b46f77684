/*
 * Keeps a pair of files, a main file and its mirror, and moves both from one committed state to
 * the next. A flag in the first four bytes of the main file tells an interrupted commit from a
 * finished one. Open loads the header and, for writing, demands a matching mirror; changes then go
 * out through Commit and CommitTogether, which complete the main side before they touch the
 * mirror. Check examines one side and Restore rebuilds one side from the other. Underneath,
 * CQDBDiskFile adds read-ahead and a second descriptor for syncing, and CQDBSyncSet puts a group
 * of written files on the device.
 */
#include "db/database_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "base/byte_order.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "platform/os_file.h"
#include "platform/os_process.h"

namespace {

// Exclusive, so a second opener, reader or writer, gets a sharing violation, which the open
// methods answer with 0 (busy) and not with an error.
constexpr int kOpenWrite =
    CQFile::typeBinary | CQFile::shareExclusive | CQFile::modeReadWrite;
// Readers share the file with each other but not with a writer, so no commit can run underneath
// them.
constexpr int kOpenRead =
    CQFile::typeBinary | CQFile::shareDenyWrite | CQFile::modeRead;
constexpr int kOpenTemp = CQFile::typeBinary | CQFile::modeCreate |
                          CQFile::shareExclusive | CQFile::modeReadWrite;
constexpr DWORD kCopyChunk = 0x40000;

// Stored low byte first, so GetU32 reads these back as 1, 2 and 0: main side being written, main
// side complete with the mirror still to follow, nothing in progress.
constexpr BYTE kFlagUp[4] = {1, 0, 0, 0};
constexpr BYTE kFlagMainDone[4] = {2, 0, 0, 0};
constexpr BYTE kFlagDown[4] = {0, 0, 0, 0};
// Main flag of a commit whose main side is complete (db/database_file.h).
constexpr DWORD kMainDone = 2;

CQDBFileIOHook g_io_hook = nullptr;
long g_io_count = 0;
CQDBFileIOObserver g_io_observer = nullptr;

// The count moves while a hook is set, and SetDBFileIOHook puts it back to 0, so the first
// operation after that is reported as 1.
void AfterIO() {
  if (g_io_hook != nullptr) g_io_hook(++g_io_count);
}

void Observe(CQDBFileIOEvent::Kind kind, CQFile* file, UINT64 offset,
             const void* data, DWORD size, UINT64 length) {
  if (g_io_observer == nullptr) return;
  CQString path = file->GetFilePath();
  // The event borrows the path text and the data pointer. An observer that wants them after the
  // call has to copy them.
  CQDBFileIOEvent event{kind, path.GetString(), offset, data, size, length};
  g_io_observer(event);
}

// Puts the directory entry of `path` (a creation or rename) on the device;
// a failure raises the file error with the directory's path: the entry may
// not survive a power loss.
void SyncParentDirectory(const CQString& path) {
  CQString system_path = ToSystemPath(path.GetString());
  const char* text = system_path.GetString();
  const char* slash = strrchr(text, '/');
  // A system path "data/a.dbf" gives "data", "a.dbf" gives ".", and "/a.dbf" gives "/", because
  // cutting at the slash would leave an empty path.
  CQString directory = slash == nullptr ? CQString(".")
                       : slash == text
                           ? CQString("/")
                           : system_path.Left(static_cast<int>(slash - text));
  int rc = OsSyncDirectory(directory.GetString());
  if (rc != 0) ThrowFileException(ErrnoToCause(rc), directory.GetString());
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
    for (UINT64 done = 0; done < length;) {
      DWORD n = static_cast<DWORD>(length - done < kCopyChunk ? length - done
                                                              : kCopyChunk);
      source->Seek(static_cast<INT64>(done), CQFile::begin);
      // A short read ends the loop with the target shorter than `length`; `complete` is then 0 and
      // the destination stays untouched.
      if (source->Read(chunk.data(), n) != n) break;
      target.Write(chunk.data(), n);
      done += n;
    }
    int complete = target.GetLength() == length;
    // The flush comes before the rename; otherwise a power loss could leave the destination's name
    // on a file whose data never reached the device.
    target.Flush();
    target.Close();
    if (!complete ||
        OsRenamePath(ToSystemPath(temp.GetString()).GetString(),
                     ToSystemPath(destination.GetString()).GetString()) != 0) {
      RemoveFile(temp.GetString());
      return 0;
    }
    SyncParentDirectory(destination);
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

void SetDBFileIOObserver(CQDBFileIOObserver observer) {
  g_io_observer = observer;
}

// ---------------------------------------------------------------------------
// CQDBDiskFile, CQDBSyncSet

CQDBDiskFile::~CQDBDiskFile() {
  if (sync_handle_ >= 0) OsCloseFile(sync_handle_);
}

int CQDBDiskFile::Open(const char* path, int flags, CQFileException* error) {
  // On an object that is already open the base class decides, and the sync handle and read-ahead
  // state of the present file stay as they are.
  if (IsOpen()) return CQFile::Open(path, flags, error);
  if (!CQFile::Open(path, flags, error)) return 0;
  resized_ = 0;
  DropAhead();
  run_ = 0;
  // A file opened for reading is read through its own descriptor.
  if ((flags & 3) != modeRead) {
    // The result is not tested; CQDBSyncSet::Sync looks at the handle and uses Flush when it is
    // negative.
    OsOpenForSync(ToSystemPath(path).GetString(), &sync_handle_);
  }
  return 1;
}

void CQDBDiskFile::Close() {
  if (sync_handle_ >= 0) OsCloseFile(sync_handle_);
  sync_handle_ = -1;
  resized_ = 0;
  DropAhead();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<BYTE>().swap(ahead_);
  CQFile::Close();
}

void CQDBDiskFile::Write(const void* buffer, DWORD count) {
  // The buffer may cover the range about to change, so it is dropped first; a later ReadAt could
  // otherwise answer with old bytes.
  DropAhead();
  CQFile::Write(buffer, count);
}

void CQDBDiskFile::SetLength(UINT64 length) {
  DropAhead();
  CQFile::SetLength(length);
  resized_ = 1;
}

// A read follows its predecessor when it starts after the previous start and at most kReadNear
// past the previous end: after 50 bytes at 100, offsets 101 to 150 + kReadNear qualify. Other
// offsets set run_ back to 0. Requests above half of kReadAhead never fill the buffer and go to
// the file unless it already covers them.
void CQDBDiskFile::ReadAt(UINT64 offset, void* data, DWORD size) {
  const int follows = offset > last_offset_ && offset <= last_end_ + kReadNear;
  run_ = follows ? run_ + 1 : 0;
  last_offset_ = offset;
  last_end_ = offset + size;
  if (!Buffered(offset, size) && size <= kReadAhead / 2) {
    // A read just past the buffer goes on with its run, which then reads
    // further ahead; else the third read of a run starts one.
    const int went_on = ahead_length_ != 0 && offset >= ahead_offset_ &&
                        offset <= ahead_offset_ + ahead_length_ + kReadNear;
    if (went_on || run_ >= 2) {
      // A lasting run doubles its read-ahead up to kReadAhead; a new run begins again at
      // kReadAheadFirst.
      ahead_size_ =
          went_on ? std::min(ahead_size_ * 2, kReadAhead) : kReadAheadFirst;
      FillAhead(offset, size);
    }
  }
  if (Buffered(offset, size)) {
    const UINT64 skip = offset - ahead_offset_;
    // The file may end before the request does: with 100 bytes buffered, a skip of 80 and a size
    // of 50, 20 bytes are copied and 30 zeroed. A skip beyond the buffered length gives 0, where a
    // plain unsigned subtraction would wrap.
    const DWORD have = static_cast<DWORD>(std::min<UINT64>(
        size, ahead_length_ > skip ? ahead_length_ - skip : 0));
    memcpy(data, ahead_.data() + skip, have);
    memset(static_cast<BYTE*>(data) + have, 0, size - have);
    return;
  }
  size_t read = 0;
  int rc = OsReadFileAt(ReadHandle(), data, size, static_cast<int64_t>(offset),
                        &read);
  if (rc != 0) ThrowFileException(ErrnoToCause(rc), GetFilePath().GetString());
  if (read < size) memset(static_cast<BYTE*>(data) + read, 0, size - read);
}

// With ahead_at_end_ set the buffer reaches the end of the file, so every offset from its start on
// counts as covered and ReadAt supplies the zeros. An empty buffer covers nothing.
int CQDBDiskFile::Buffered(UINT64 offset, DWORD size) const {
  if (ahead_length_ == 0 || offset < ahead_offset_) return 0;
  return ahead_at_end_ || offset + size <= ahead_offset_ + ahead_length_;
}

void CQDBDiskFile::FillAhead(UINT64 offset, DWORD size) {
  constexpr UINT64 kPage = 4096;
  DropAhead();
  // Reads whole pages. Offset 5000 with size 100 starts at 4096; the 1004 bytes needed from there
  // round up to 4096, so `want` is the larger of that and ahead_size_ and covers the request.
  const UINT64 from = offset & ~(kPage - 1);
  const DWORD want = static_cast<DWORD>(std::max<UINT64>(
      ahead_size_, (offset + size - from + kPage - 1) & ~(kPage - 1)));
  if (ahead_.size() < want) {
    try {
      ahead_.resize(want);
    } catch (const std::bad_alloc&) {
      return;  // without memory for it the reads go to the file
    }
  }
  size_t read = 0;
  if (OsReadFileAt(ReadHandle(), ahead_.data(), want,
                   static_cast<int64_t>(from), &read) != 0) {
    return;  // the read itself goes to the file and reports the error
  }
  ahead_offset_ = from;
  ahead_length_ = static_cast<DWORD>(read);
  // A short read means the file ended inside the buffer.
  ahead_at_end_ = read < want;
}

// A closed file is skipped, so a set without a mirror may pass its mirror too. A file added twice
// is synced once and stays with its first owner; files_ and owners_ run in parallel.
void CQDBSyncSet::Add(CQDBDiskFile* file, size_t owner) {
  if (!file->IsOpen()) return;
  for (CQDBDiskFile* added : files_) {
    if (added == file) return;
  }
  files_.push_back(file);
  owners_.push_back(owner);
}

// One failing file does not stop the rest. Its exception goes to `failed` with the owner's index,
// the caller then owns it, and the file is not marked synced. The set is empty afterwards and can
// be filled again.
void CQDBSyncSet::Sync(
    std::vector<std::pair<size_t, CQFileException*>>* failed) {
  for (size_t i = 0; i < files_.size(); ++i) {
    CQDBDiskFile* file = files_[i];
    CQFileException* error = nullptr;
    int handle = file->GetSyncHandle();
    if (handle < 0) {
      try {
        file->Flush();
      } catch (CQFileException* raised) {
        error = raised;
      }
    } else {
      // A changed length is metadata, so a resized file takes the full sync and others the data
      // sync.
      int rc = file->IsResized() ? OsSyncFile(handle) : OsSyncFileData(handle);
      if (rc != 0) {
        error = new CQFileException(ErrnoToCause(rc),
                                    file->GetFilePath().GetString());
      }
    }
    if (error != nullptr) {
      failed->emplace_back(owners_[i], error);
      continue;
    }
    file->SetSynced();
    Observe(CQDBFileIOEvent::kSynced, file, 0, nullptr, 0, 0);
    AfterIO();
  }
  files_.clear();
  owners_.clear();
}

// The sizes are defaults for a new file; ReadHeader replaces them with the stored ones. The name
// is lowered so that callers differing in case reach the same files.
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
      commit_count_(0),
      main_finished_(0) {
  name_.MakeLower();
}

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

// Names the file under which Restore keeps the damaged side it replaces.
void CQDBFile::GetSetAsideFileName(CQString& out) {
  out.Format("%s%s", name_.GetString(), ".dbc");
}

void CQDBFile::GetSetAsideFilePath(CQString& out) {
  CQString file;
  GetSetAsideFileName(file);
  out.Format("%s/%s", directory_.GetString(), file.GetString());
}

// 0 selects the main file, any other value the mirror.
CQFile* CQDBFile::GetFile(int which) {
  return which == 0 ? &main_file_ : &mirror_file_;
}

void CQDBFile::Raise(int code, const CQString& path) {
  ThrowError(code, path.GetString());
}

// The observer hears of the write before it happens, the hook after it; a write that raises is not
// counted.
void CQDBFile::WriteAt(CQFile* file, UINT64 offset, const void* data,
                       DWORD size) {
  Observe(CQDBFileIOEvent::kWrite, file, offset, data, size, 0);
  file->Seek(static_cast<INT64>(offset), CQFile::begin);
  file->Write(data, size);
  AfterIO();
}

// Bytes past the end of the file come back as zeros without an error, so callers that care must
// compare with the file length. An empty file thus yields a zero header, which ReadHeader refuses
// with status 5, since a unit of 0 is below kDBHeaderSize.
void CQDBFile::ReadAt(CQFile* file, UINT64 offset, void* data, DWORD size) {
  auto* disk_file = dynamic_cast<CQDBDiskFile*>(file);
  if (disk_file != nullptr) {
    disk_file->ReadAt(offset, data, size);
    return;
  }
  file->Seek(static_cast<INT64>(offset), CQFile::begin);
  DWORD done = file->Read(data, size);
  if (done < size) memset(static_cast<BYTE*>(data) + done, 0, size - done);
}

void CQDBFile::SetLengthOf(CQFile* file, UINT64 length) {
  Observe(CQDBFileIOEvent::kSetLength, file, 0, nullptr, 0, length);
  file->SetLength(length);
  AfterIO();
}

void CQDBFile::FlushFile(CQFile* file) {
  file->Flush();
  if (auto* disk_file = dynamic_cast<CQDBDiskFile*>(file)) {
    disk_file->SetSynced();
  }
  Observe(CQDBFileIOEvent::kSynced, file, 0, nullptr, 0, 0);
  AfterIO();
}

// For paths where a failing close must not replace an error already on its way or a result already
// found.
void CQDBFile::CloseQuietly(CQFile* file) {
  try {
    file->Close();
  } catch (CQFileException* error) {
    delete error;
  }
}

// Answers 1 when this call made the file, 0 when it did not (it exists, or a step failed) and -1
// when another creator holds the temporary file. After a creation the set is closed again, so Open
// still has to open the file.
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
    // Commit does nothing unless the set is writable, so the mode is set first. No mirror is open
    // here, so that commit takes the flag from 1 straight to 0 and leaves the count at 0.
    open_mode_ = kDBWrite;
    SetLengthOf(&main_file_, unit_size_);
    file_length_ = unit_size_;
    used_end_ = kDBHeaderSize;
    commit_count_ = 0;
    InitializeContent();
    Commit();
    // Renamed while still locked: closing first would let another creator open and empty the
    // temporary file before it gets its final name.
    int moved = OsRenamePath(ToSystemPath(temp.GetString()).GetString(),
                             ToSystemPath(path.GetString()).GetString()) == 0;
    Close();
    if (moved) SyncParentDirectory(path);
    return moved;
  } catch (...) {
    Close();
    throw;
  }
}

int CQDBFile::Create() { return CreateMain() > 0 ? 1 : 0; }

// Without a main file the answer is 0 and a mirror that may exist is left alone. The main file
// goes first, so when its removal fails the mirror is still there.
int CQDBFile::Delete() {
  CQString main_path;
  CQString mirror_path;
  GetMainFilePath(main_path);
  GetMirrorFilePath(mirror_path);
  if (!IsFile(main_path.GetString())) return 0;
  Discard();
  if (IsOpen()) Close();
  if (!RemoveFile(main_path.GetString())) Raise(kErrFileRemove, main_path);
  if (IsFile(mirror_path.GetString()) && !RemoveFile(mirror_path.GetString())) {
    Raise(kErrFileRemove, mirror_path);
  }
  return 1;
}

// Answers 0 for a file held elsewhere, so that the caller can report busy; other failures raise.
int CQDBFile::OpenFile(const char* path, int mode) {
  CQFileException error(0, "");
  if (main_file_.Open(path, mode == kDBWrite ? kOpenWrite : kOpenRead,
                      &error)) {
    return 1;
  }
  if (error.GetCause() == CQFileException::kSharingViolation) return 0;
  Raise(error.GetCause() == CQFileException::kInvalidFile ? kErrDBDamaged
                                                          : kErrDBOpen,
        path);
}

int CQDBFile::OpenMirror(const char* path, int mode) {
  CQFileException error(0, "");
  if (mirror_file_.Open(path, mode == kDBWrite ? kOpenWrite : kOpenRead,
                        &error)) {
    return 1;
  }
  if (error.GetCause() == CQFileException::kSharingViolation) return 0;
  // The main file may already be open here, so the set is closed before raising. On busy, closing
  // is left to the caller.
  Close();
  Raise(error.GetCause() == CQFileException::kInvalidFile ? kErrDBBadMirror
                                                          : kErrDBMirrorOpen,
        path);
}

// Goes from the main file and its header to the mirror and its header (for writing), and last to
// the root index. Answers 0 when a file is held elsewhere and raises on damage; neither leaves the
// set open.
int CQDBFile::Open(int mode) {
  if (IsOpen()) return 1;
  CQString main_path;
  GetMainFilePath(main_path);
  // Nearly every open finds its file: the file is looked for only when it
  // could not be opened (a busy file is busy either way).
  CQFileException error(0, "");
  if (!main_file_.Open(main_path.GetString(),
                       mode == kDBWrite ? kOpenWrite : kOpenRead, &error)) {
    if (error.GetCause() == CQFileException::kSharingViolation) return 0;
    if (!IsFile(main_path.GetString())) {
      int created = CreateMain();
      // -1 means another creator is at work, hence busy. 0 with the file present by now means
      // another creator was faster, and its file is opened below like any other.
      if (created < 0) return 0;
      if (created == 0 && !IsFile(main_path.GetString())) {
        Raise(kErrDBCreateMain, main_path);
      }
    }
    if (!OpenFile(main_path.GetString(), mode)) return 0;
  }
  try {
    open_mode_ = mode;
    file_length_ = main_file_.GetLength();
    BYTE header[kDBHeaderSize];
    ReadAt(&main_file_, 0, header, kDBHeaderSize);
    // A main side that finished its commit is read; its mirror is stale.
    int main_done = GetU32(header) == kMainDone;
    // ReadHeader accepts flag 0 alone, so the copy in memory is patched; the file keeps its 2.
    if (main_done) PutU32(header, 0);
    if (!ReadHeader(header)) {
      Close();
      Raise(kErrDBDamaged, main_path);
    }
    if (mode == kDBWrite) {
      CQString mirror_path;
      GetMirrorFilePath(mirror_path);
      // Reading works with flag 2, writing does not: the mirror may be half written, and a further
      // commit would put the main side at risk with no whole copy beside it. Restore(1) resolves
      // this.
      if (main_done) {
        Close();
        Raise(kErrDBBadMirror, mirror_path);
      }
      // The main file has flag 0 here and is held exclusively, so it can serve as the source of a
      // new mirror.
      if (!IsFile(mirror_path.GetString())) CopyMainToMirror();
      if (!OpenMirror(mirror_path.GetString(), kDBWrite)) {
        Close();
        return 0;
      }
      BYTE mirror_header[kDBHeaderSize];
      ReadAt(&mirror_file_, 0, mirror_header, kDBHeaderSize);
      if (!MirrorMatches(mirror_header, mirror_file_.GetLength())) {
        Close();
        Raise(kErrDBBadMirror, mirror_path);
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
    Raise(kErrFileCopy, main_path);
  }
}

// Compares length, flag and commit count, not contents. With the main file at count 8, a mirror
// left at 7 is refused.
int CQDBFile::MirrorMatches(const BYTE* header, UINT64 mirror_length) {
  return mirror_length == file_length_ && GetU32(header) == 0 &&
         GetU32(header + 32) == commit_count_;
}

// Uses a handle of its own. 0 also stands for a main file that is absent, held by a writer or
// unreadable, so a nonzero answer is the one that proves something.
DWORD CQDBFile::ReadMainFlag() {
  CQString main_path;
  GetMainFilePath(main_path);
  CQFile main;
  BYTE flag[4] = {};
  if (!main.Open(main_path.GetString(), kOpenRead)) return 0;
  try {
    ReadAt(&main, 0, flag, 4);
  } catch (CQFileException* error) {
    delete error;
  }
  CloseQuietly(&main);
  return GetU32(flag);
}

// Needs file_length_ set beforehand, since unit and used end are tested against it. The sizes are
// stored after all tests have passed, so a refused header changes nothing but status_. The 16
// returned is the offset behind the three sizes, matching the 12 of FillHeader, whose buffer
// starts at file byte 4.
int CQDBFile::ReadHeader(const BYTE* header) {
  if (GetU32(header) != 0) {
    status_ = 4;
    return 0;
  }
  DWORD unit = GetU32(header + 4);
  DWORD block = GetU32(header + 8);
  DWORD used_end = GetU32(header + 12);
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
  commit_count_ = GetU32(header + 32);
  return 16;
}

// Answers 0 without writing when the set is not writable. The termination signal is ignored first,
// so that it cannot end the process between two flag changes.
int CQDBFile::Commit() {
  if (!IsWritable()) return 0;
  OsIgnoreTerminationSignal();
  SerializeUpdates();
  CQDBFile* self = this;
  CommitTogether(&self, 1);
  return 1;
}

namespace {

// The first failure of a CommitTogether, kept until the others finished.
class FirstFailure {
 public:
  ~FirstFailure() {
    if (file_error_ != nullptr) delete file_error_;
  }
  // Takes ownership: the first exception is kept, later ones are deleted. g_Error is copied
  // because a failure in another set may overwrite it before the raise.
  void Keep(CQFileException* error) {
    if (IsSet()) {
      delete error;
      return;
    }
    file_error_ = error;
    saved_ = g_Error;
  }
  void Keep(std::exception_ptr error) {
    if (IsSet()) return;
    error_ = error;
    saved_ = g_Error;
  }
  // Raises the kept failure, with the error object as it was then.
  void RaiseIfSet() {
    if (!IsSet()) return;
    g_Error = saved_;
    if (file_error_ != nullptr) {
      CQFileException* error = file_error_;
      // Cleared before the throw, because unwinding runs the destructor, which would delete the
      // exception in flight.
      file_error_ = nullptr;
      throw error;
    }
    std::rethrow_exception(error_);
  }

 private:
  int IsSet() const { return file_error_ != nullptr || error_ != nullptr; }

  CQFileException* file_error_ = nullptr;
  std::exception_ptr error_;
  CQException saved_;
};

}  // namespace

// Commits the sets in shared steps, syncing after each of the first four before the next begins. A
// stop while a flag is 1 leaves the mirror with the earlier state; a stop at 2 leaves a complete
// main side. The sets are not all-or-nothing: one that fails drops out with its updates not
// cleared while the others finish, and the first failure is raised at the end.
void CQDBFile::CommitTogether(CQDBFile* const* sets, size_t count) {
  std::vector<char> alive(count, 1);
  FirstFailure failure;
  // Runs `work` for every set still in the commit, then syncs what they
  // wrote; a set whose work or sync fails drops out.
  auto step = [&](auto work, int sync_after) {
    CQDBSyncSet sync;
    for (size_t i = 0; i < count; ++i) {
      if (!alive[i]) continue;
      try {
        work(sets[i], sync, i);
      } catch (CQFileException* error) {
        alive[i] = 0;
        failure.Keep(error);
      } catch (...) {
        alive[i] = 0;
        failure.Keep(std::current_exception());
      }
    }
    if (!sync_after) return;
    std::vector<std::pair<size_t, CQFileException*>> failed;
    sync.Sync(&failed);
    for (auto& [owner, error] : failed) {
      alive[owner] = 0;
      failure.Keep(error);
    }
  };
  step(
      [](CQDBFile* set, CQDBSyncSet& sync, size_t owner) {
        // Raised before this commit writes a header, and just with a mirror open, as the count
        // serves to match the two sides.
        if (set->mirror_file_.IsOpen()) ++set->commit_count_;
        WriteAt(&set->main_file_, 0, kFlagUp, 4);
        sync.Add(&set->main_file_, owner);
      },
      1);
  step(
      [](CQDBFile* set, CQDBSyncSet& sync, size_t owner) {
        set->WriteFile(0);
        set->AddWrittenFiles(0, sync, owner);
      },
      1);
  step(
      [](CQDBFile* set, CQDBSyncSet& sync, size_t owner) {
        // Without a mirror nothing is left to follow, so the flag drops directly to 0.
        WriteAt(&set->main_file_, 0,
                set->mirror_file_.IsOpen() ? kFlagMainDone : kFlagDown, 4);
        sync.Add(&set->main_file_, owner);
      },
      1);
  step(
      [](CQDBFile* set, CQDBSyncSet& sync, size_t owner) {
        set->WriteFile(1);
        set->AddWrittenFiles(1, sync, owner);
      },
      1);
  step(
      [](CQDBFile* set, CQDBSyncSet&, size_t) {
        // This last change is not synced. If it is lost, the main file still says 2 and stays
        // readable, but writing needs Restore(1) first.
        if (set->mirror_file_.IsOpen())
          WriteAt(&set->main_file_, 0, kFlagDown, 4);
        set->ResetWriteBuffer();
        set->ClearUpdates();
      },
      0);
  failure.RaiseIfSet();
}

void CQDBFile::Close() {
  // Comes first, while the files are still open.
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

void CQDBFile::WriteFile(int which) {
  WriteData(which);
  CQFile* file = GetFile(which);
  // CommitTogether also comes here with `which` 1 for sets that have no mirror open.
  if (file->IsOpen()) WriteHeader(file);
}

void CQDBFile::AddWrittenFiles(int which, CQDBSyncSet& sync, size_t owner) {
  sync.Add(GetDiskFile(which), owner);
}

void CQDBFile::SetCommitFlag(CQFile* file) {
  WriteAt(file, 0, kFlagUp, 4);
  FlushFile(file);
}

// Starts at byte 4, because the flag in bytes 0 to 3 has its own ordered writes; including it here
// would lower it before the content is on the device.
void CQDBFile::WriteHeader(CQFile* file) {
  BYTE buffer[kDBHeaderSize - 4] = {};
  FillHeader(buffer);
  WriteAt(file, 4, buffer, sizeof(buffer));
}

int CQDBFile::FillHeader(BYTE* buffer) {
  PutU32(buffer, unit_size_);
  PutU32(buffer + 4, block_size_);
  PutU32(buffer + 8, used_end_);
  return 12;
}

void CQDBFile::ClearCommitFlag(CQFile* file) {
  WriteAt(file, 0, kFlagDown, 4);
  FlushFile(file);
}

// The result is greater than n even for an exact multiple: with blocks of 128, 100 gives 128 and
// 128 gives 256.
DWORD CQDBFile::RoundToBlock(DWORD n) {
  return block_size_ * (n / block_size_ + 1);
}

// Hands out space at the used end. An exact fit grows the file too: with length 262144 and used
// end 64, a request for 262080 does, which keeps the used end below the length.
DWORD CQDBFile::Allocate(DWORD n) {
  if (file_length_ - used_end_ <= n) Grow(n);
  DWORD offset = used_end_;
  used_end_ += n;
  return offset;
}

// Adds whole units, at least one: with units of 262144, a request for 300000 adds two, 524288
// bytes. Just the main file is resized here.
void CQDBFile::Grow(DWORD n) {
  file_length_ += static_cast<UINT64>(unit_size_) * (n / unit_size_ + 1);
  SetLengthOf(&main_file_, file_length_);
}

int CQDBFile::ParseHeader(CQFile* file) {
  BYTE header[kDBHeaderSize];
  try {
    file->Seek(0, CQFile::begin);
    // Read directly and not through ReadAt, so a file too short for a header gets status 3 and is
    // not padded with zeros.
    if (file->Read(header, kDBHeaderSize) != kDBHeaderSize) {
      status_ = 3;
      return 0;
    }
  } catch (CQFileException* error) {
    delete error;
    status_ = 3;
    return 0;
  }
  if (main_finished_ && file == &main_file_) PutU32(header, 0);
  if (file == &mirror_file_ && ReadMainFlag() == kMainDone) {
    // The main side is complete and the mirror possibly not.
    status_ = 4;
    return 0;
  }
  return ReadHeader(header) != 0 ? 1 : 0;
}

// Works on an open or a closed set. For the mirror, the main file's count and length are the
// yardstick: from memory when the set is open, else from the main header read below.
int CQDBFile::Check(int which) {
  int result = 0;
  // Held for reading while the mirror is checked: a commit that came
  // between reading the main header and the mirror would make a sound
  // mirror look stale.
  CQFile main;
  try {
    CQFile* file = GetFile(which);
    CQString main_path;
    GetMainFilePath(main_path);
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
          CQFileException error(0, "");
          if (!main.Open(main_path.GetString(), kOpenRead, &error)) {
            if (error.GetCause() == CQFileException::kSharingViolation) {
              status_ = kDBStatusBusy;
            }
            return 0;
          }
          BYTE header[kDBHeaderSize];
          ReadAt(&main, 0, header, kDBHeaderSize);
          main_count = GetU32(header + 32);
          main_length = main.GetLength();
          // With flag 1 or 2 the two sides legitimately differ. For 2, ParseHeader then refuses
          // the mirror by itself.
          compare = GetU32(header) == 0;
        }
        CQString mirror_path;
        GetMirrorFilePath(mirror_path);
        if (!OpenMirror(mirror_path.GetString(), kDBRead)) {
          status_ = kDBStatusBusy;
          Close();
          CloseQuietly(&main);
          return 0;
        }
      } else if (!OpenFile(main_path.GetString(), kDBRead)) {
        status_ = kDBStatusBusy;
        return 0;
      }
    }
    open_mode_ = kDBRead;
    // Has to precede ParseHeader, whose tests use the length.
    file_length_ = file->GetLength();
    if (which == 0) {
      BYTE flag[4];
      ReadAt(file, 0, flag, 4);
      // Lets ParseHeader accept a main file with flag 2; it is reset right after, so that later
      // calls see the real flag again.
      main_finished_ = GetU32(flag) == kMainDone;
    }
    int parsed = ParseHeader(file);
    main_finished_ = 0;
    if (parsed) {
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
  CloseQuietly(&main);
  return result;
}

// `which` names the side to rebuild: 0 sets NAME.dbf aside as NAME.dbc and copies NAME.dbb into
// its place, 1 works the other way round.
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
  // A main file with flag 2 is complete, but the flag test below would refuse it as a source, so
  // the flag is lowered first.
  if (which == 1) SettleFinishedMain();
  // The main side holds a finished commit that the mirror may lack; rebuilding from the mirror
  // would lose it.
  if (which == 0 && ReadMainFlag() == kMainDone) {
    Raise(kErrDBDamaged, mirror_path);
  }
  if (IsFile(aside_path.GetString())) RemoveFile(aside_path.GetString());
  CQFile source;
  // The good side is opened and its flag tested before the damaged one is moved, so an unusable
  // source leaves the damaged file in place.
  if (!source.Open(good.GetString(), kOpenRead)) Raise(kErrDBOpen, good);
  try {
    BYTE flag[4];
    ReadAt(&source, 0, flag, 4);
    if (GetU32(flag) != 0) {
      CloseQuietly(&source);
      Raise(kErrDBDamaged, good);
    }
    if (IsFile(damaged.GetString()) &&
        OsRenamePath(ToSystemPath(damaged.GetString()).GetString(),
                     ToSystemPath(aside_path.GetString()).GetString()) != 0) {
      CloseQuietly(&source);
      Raise(kErrDBSetAside, aside_path);
    }
    // When the copy fails, the damaged file stays under its set-aside name.
    if (!CopyThroughTemp(&source, damaged)) {
      CloseQuietly(&source);
      Raise(kErrFileCopy, good);
    }
  } catch (CQFileException* error) {
    delete error;
    CloseQuietly(&source);
    Raise(kErrFileCopy, good);
  }
  CloseQuietly(&source);
}

// Lowers flag 2 to 0 in the main file. If the file is busy it returns silently, and Restore then
// refuses the source. A stale mirror is still recognised afterwards by its count or length.
void CQDBFile::SettleFinishedMain() {
  if (ReadMainFlag() != kMainDone) return;
  CQString main_path;
  GetMainFilePath(main_path);
  CQFile main;
  if (!main.Open(main_path.GetString(), kOpenWrite)) return;
  try {
    BYTE flag[4];
    // Read again under the exclusive lock, since another process may have changed the flag after
    // the first look.
    ReadAt(&main, 0, flag, 4);
    if (GetU32(flag) == kMainDone) {
      WriteAt(&main, 0, kFlagDown, 4);
      FlushFile(&main);
    }
  } catch (CQFileException* error) {
    delete error;
  }
  CloseQuietly(&main);
}
