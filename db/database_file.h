// CQDBFile: the file set of one database file: a main file, a mirror file
// kept byte for byte equal to it, and after a repair a set-aside copy of a
// damaged file.
//
// Files of the set NAME in DIR: DIR/NAME.dbf (main), DIR/NAME.dbb (mirror),
// DIR/NAME.dbc (set-aside). The directory has every '\' turned into '/' and
// the name is lower-cased (ASCII letters only) at construction.
//
// Header (the first 64 bytes of every main, mirror and part file; unsigned
// 32-bit little-endian words):
//   0   commit flag: 0 when consistent, 1 while a commit writes this file;
//       in the main file of a set with a mirror also 2: this side is
//       complete and the commit is writing the mirror side
//   4   unit size (growth unit of the file)
//   8   block size (allocation unit of records)
//   12  used end (offset of the first unused byte)
//   16  index unit size        } database main files only
//   20  part unit size         }
//   24  highest object id      }
//   28  root index page offset }
//   32  commit count: database main files only; 0 in a new database, one
//       more after every commit that wrote the mirror side. Main and mirror
//       carry the same count once a commit has finished both sides; a
//       mirror with another count is stale.
//   36-63 zero
//
// The file grows in whole units: growing for n bytes adds
// unit × (n / unit + 1). Records take block × (n / block + 1) bytes.
//
// Commit. Each side (0 the main files, 1 the mirrors) is written with its
// part files; the main file's commit flag tells how far a commit came. The
// steps, each ended by a barrier that puts what it wrote on the device
// (CommitTogether runs every step for several databases before one shared
// barrier):
//   1. main flag 1;
//   2. the main side's data and header (part files and main file);
//   3. main flag 2 (a set without an open mirror, while it is created: 0);
//   4. the mirror side's data and header;
//   then main flag 0, not synced: until it reaches the device a flag 2
//   merely sends the next opener to rebuild a mirror that was complete, and
//   the next commit overwrites it with flag 1 anyway.
// So after a crash or power loss exactly one of these holds:
//   - main flag 1: the main side may be incomplete; the mirror holds the
//     state before the commit (Open fails with kErrDBDamaged (109), Check(0)
//     with status 4, Restore(0) rebuilds the main side from the mirror);
//   - main flag 2: the main side holds the state after the commit, the
//     mirror may be incomplete. Open(1) reads the main side; Open(2) fails
//     with kErrDBBadMirror (118), Check(0) passes, Check(1) fails with status
//     4, Restore(1) clears the main flag and rebuilds the mirror from the
//     main side;
//   - main flag 0 and a mirror whose length or commit count differs (or
//     with flag 1): the mirror is stale; as with flag 2;
//   - main flag 0 and an equal mirror: consistent.
// A part file's flag is 1 only while the part is written within its side.
// Syncs use fdatasync (data and length, not the times) unless the file's
// length changed since its last sync, then fsync: six for a commit of a
// database with one part file. A file that is created (a new main file
// under its temporary name, a mirror copied in) has its directory synced
// after the rename that puts it in place; when that sync fails, so does the
// creation (a file error, or kErrFileCopy (6) for a mirror).
//
// Locking: Open(1) takes a shared lock on the main file (readers together,
// writers kept out), Open(2) an exclusive one and opens the mirror
// exclusively. A lock held by another process is "busy": Open answers 0 and
// the caller retries (CQDBManager). Every other failure raises an error:
//   kErrNoMemory (1); kErrFileRemove (5) a file could not be removed;
//   kErrFileCopy (6) a file could not be copied; kErrDBDamaged (109) damaged
//   file (commit flag set, invalid header, invalid file); kErrDBOpen (110) a
//   file could not be opened; kErrDBSetAside (111) the damaged file could not
//   be renamed aside; kErrDBCreateMain (116) a missing main file could not be
//   created; kErrDBBadMirror (118) the mirror does not match the main file or
//   is invalid; kErrDBMirrorOpen (119) the mirror could not be opened.
//
// Statuses (GetStatus; shared with the object store):
//   0 none; 1 object cannot be built or not open; 2 out of memory in a
//   check; 3 read error in a check; 4 commit flag set (or a stale mirror);
//   5 unit size below 64 or above the file length; 6 block size below 16;
//   7 used end below 64 or beyond the file, or a record offset outside the
//   file; 8 index unit size below 2 or a root index page that does not fit
//   in the file; 9 part unit size 0; 10 root index page offset below 64 or
//   beyond the file; 11 record's first word not 0; 12 record
//   size below 16 or beyond the file, or a damaged body; 13 record id differs
//   or exceeds the highest id; 14 class code unknown; 15 no index entry for a
//   pending change; 16 not open for writing at commit; 17 a part file could
//   not be opened during a check; 18 busy: the file (or one of its part
//   files) is held by another process, so the check could not read it and
//   knows nothing of its state (never damage).
#ifndef TOVI_DB_DATABASE_FILE_H_
#define TOVI_DB_DATABASE_FILE_H_

#include <cstddef>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/qstring.h"
#include "base/types.h"

// Open modes.
enum {
  kDBClosed = 0,
  kDBRead = 1,
  kDBWrite = 2,
};

// The status of a check that found the file held by another process.
constexpr DWORD kDBStatusBusy = 18;

// Size of the header of every database file.
constexpr DWORD kDBHeaderSize = 64;

// The handle of a database file: a CQFile that, opened for writing, has a
// second, unlocked descriptor of the same file, opened with it, through
// which records are read at their offsets and the file is synced, with
// fdatasync unless the length changed since the last sync. A file opened
// for reading is read at offsets through its own descriptor.
//
// Read-ahead: the third read of a run (each read starting after the one
// before it, at most kReadNear bytes past its end: records written
// together, read in the order written) fills a buffer from the page at the
// read on, and later reads that fall inside it are copied from it; other
// reads go to the file one call each and leave the buffer as it is. A read
// that ends past the buffer but starts in it or at most kReadNear bytes
// after it goes on with the run: the buffer is filled again from there.
// The buffer takes kReadAheadFirst bytes, twice as many each time its run
// goes on, up to kReadAhead. Only this handle changes the file while it is
// open (the main file's lock keeps other writers out), so the buffer is
// dropped by every write, length change, open and close through it.
class CQDBDiskFile : public CQFile {
 public:
  static constexpr DWORD kReadAheadFirst = 8 * 1024;
  static constexpr DWORD kReadAhead = 64 * 1024;
  static constexpr DWORD kReadNear = 8 * 1024;

  CQDBDiskFile() = default;
  ~CQDBDiskFile() override;
  int Open(const char* path, int flags,
           CQFileException* error = nullptr) override;
  void Close() override;
  void Write(const void* buffer, DWORD count) override;
  void SetLength(UINT64 length) override;
  // The second descriptor, or -1 when the file is open for reading or it
  // could not be opened (the file is then read and synced through its own
  // handle).
  int GetSyncHandle() const { return sync_handle_; }
  // 1 when the length changed since the last sync.
  int IsResized() const { return resized_; }
  void SetSynced() { resized_ = 0; }
  // Reads `size` bytes at `offset` (the file must be open), from the
  // read-ahead buffer when it holds them; bytes past the end of the file
  // read as zero. Raises the CQFileException of a failed read.
  void ReadAt(UINT64 offset, void* data, DWORD size);

 private:
  // Whether the buffer answers the whole read (up to the file's end when
  // the buffer reaches it).
  int Buffered(UINT64 offset, DWORD size) const;
  // Fills the buffer with ahead_size_ bytes (at least the read of `size`
  // bytes at `offset`) from the page holding `offset`; after a failed read
  // the buffer is empty.
  void FillAhead(UINT64 offset, DWORD size);
  void DropAhead() { ahead_length_ = 0; }
  // The descriptor that reads at offsets.
  int ReadHandle() const {
    return sync_handle_ >= 0 ? sync_handle_ : GetHandle();
  }

  int sync_handle_ = -1;
  int resized_ = 0;
  std::vector<BYTE> ahead_;
  UINT64 ahead_offset_ = 0;
  DWORD ahead_length_ = 0;  // 0: nothing buffered
  int ahead_at_end_ = 0;    // the buffer reaches the end of the file
  DWORD ahead_size_ = kReadAheadFirst;  // what the next fill reads
  UINT64 last_offset_ = 0;              // where the last read started
  UINT64 last_end_ = 0;                 // and where it ended
  int run_ = 0;                         // reads of the run before this one
};

// The files written in one step of a commit. Sync puts them on the device
// one after the other (syncs issued at once from several threads measured
// slower on the devices at hand) and answers when every one is there.
class CQDBSyncSet {
 public:
  // Adds a file (once; a closed file is left out). `owner` tells the caller
  // whose file it is when its sync fails.
  void Add(CQDBDiskFile* file, size_t owner = 0);
  // Syncs every file in the order added, telling the test hooks of each
  // sync, and empties the set. The owners of files whose sync failed are
  // appended to `failed` (in that order) with a heap CQFileException* each.
  void Sync(std::vector<std::pair<size_t, CQFileException*>>* failed);

 private:
  std::vector<CQDBDiskFile*> files_;
  std::vector<size_t> owners_;
};

class CQDBFile {
 public:
  // Nothing is touched on disk.
  CQDBFile(const char* directory, const char* name);
  CQDBFile(const CQDBFile&) = delete;
  CQDBFile& operator=(const CQDBFile&) = delete;
  // Closes the files.
  virtual ~CQDBFile();

  virtual void SetUnitSize(DWORD size) { unit_size_ = size; }
  virtual void SetBlockSize(DWORD size) { block_size_ = size; }
  virtual void GetMainFileName(CQString& out);
  virtual void GetMainFilePath(CQString& out);
  virtual void GetMirrorFileName(CQString& out);
  virtual void GetMirrorFilePath(CQString& out);
  virtual void GetSetAsideFileName(CQString& out);
  virtual void GetSetAsideFilePath(CQString& out);
  // The main (0) or mirror (1) file.
  virtual CQFile* GetFile(int which);

  // Creates the main file with a fresh header and content (one unit long),
  // then closes it. 1 created; 0 when it exists already (also when another
  // process created it meanwhile) or cannot be created.
  virtual int Create();
  // Removes main and mirror file: 1, or 0 when there was no main file.
  // Part files and set-aside files stay. kErrFileRemove (5) when a removal
  // fails.
  virtual int Delete();
  // Opens the main file: mode 2 exclusive read-write, mode 1 read-only
  // shared with readers. 1 done; 0 busy; 109 invalid file, else 110.
  virtual int OpenFile(const char* path, int mode);
  // Opens the set (1 read, 2 write), creating a missing main file and, in
  // write mode, a missing mirror (copied from the checked main file). 1 when
  // open (also when already open); 0 when the main file or the mirror is
  // busy. Other failures raise errors (see above). A main file with flag 2
  // opens for reading; in write mode it gives kErrDBBadMirror (118) (the
  // mirror is stale).
  virtual int Open(int mode);
  // Takes the header fields from a 64-byte header; answers the bytes used,
  // or 0 with the status of the first failing check (4 to 7).
  virtual int ReadHeader(const BYTE* header);
  // Opens the mirror with the sharing of `mode`. 1 done; 0 busy; other failures
  // close the set and raise kErrDBBadMirror (118) (invalid file) or
  // kErrDBMirrorOpen (119).
  virtual int OpenMirror(const char* path, int mode);
  // Writes pending data into main and mirror. 0 when not open for writing,
  // else 1 (failures raise errors). From its first call on the process
  // ignores SIGTERM until it ends.
  virtual int Commit();
  // The commit steps (see above) for several writable sets whose updates
  // are serialised, each step for all of them before one shared barrier.
  // A set that fails drops out (left as a crash would leave it) while the
  // others go on; afterwards the first failure is raised again.
  static void CommitTogether(CQDBFile* const* sets, size_t count);
  // Closes mirror and main file; mode 0. Never commits.
  virtual void Close();
  virtual void CloseMirror();
  virtual int IsOpen() { return open_mode_ != kDBClosed; }
  virtual int IsWritable() { return open_mode_ == kDBWrite; }
  // Builds the write data of a commit (nothing here).
  virtual void SerializeUpdates() {}
  // Empties the write buffer; write offset 0.
  virtual void ResetWriteBuffer();
  // Writes the data and the header of one side (0 main, 1 mirror) of a
  // commit; the flags and syncs are CommitTogether's.
  virtual void WriteFile(int which);
  // Adds the files that WriteFile(which) wrote to `sync`.
  virtual void AddWrittenFiles(int which, CQDBSyncSet& sync, size_t owner);
  // Writes 1 at offset 0 and flushes.
  virtual void SetCommitFlag(CQFile* file);
  // Writes the commit data of one side (nothing here).
  virtual void WriteData(int which) {}
  // Writes the 60 header bytes after the flag.
  virtual void WriteHeader(CQFile* file);
  // Puts the header fields after the flag into `buffer` (60 bytes, zeroed by
  // the caller); answers their byte count.
  virtual int FillHeader(BYTE* buffer);
  // Writes 0 at offset 0 and flushes.
  virtual void ClearCommitFlag(CQFile* file);
  // block × (n / block + 1).
  virtual DWORD RoundToBlock(DWORD n);
  // Reserves n bytes at the used end (growing the file first when the free
  // space is n or less); answers their offset.
  virtual DWORD Allocate(DWORD n);
  // Grows the main file by unit × (n / unit + 1).
  virtual void Grow(DWORD n);
  // Checks one file of the pair read-only: 1 sound; 0 otherwise with the
  // status of the first failing check (a busy file: 0 with status 18). The
  // mirror is also compared with the main file's commit count and length
  // (status 4 when it is stale), unless the main file carries its commit
  // flag 1; a main flag 2 makes the mirror stale. The main file stays open
  // for reading while the mirror is checked, so no commit comes between.
  // A main file with flag 2 is read as sound. Leaves the set closed.
  virtual int Check(int which);
  // Replaces file `which` (0 main, 1 mirror) by a copy of the other one,
  // moving the damaged file aside. The good file must carry flag 0 (else
  // 109); Restore(1) first clears a main flag 2 (SettleFinishedMain), and
  // Restore(0) refuses a main file with flag 2 (109 with the mirror path:
  // the mirror is the stale side). 110, 111, 6 as above.
  virtual void Restore(int which);
  virtual DWORD GetStatus() { return status_; }
  virtual void SetStatus(DWORD status) { status_ = status; }
  // Fills a new file (nothing here).
  virtual int InitializeContent() { return 1; }
  // Drops in-memory state before a delete (nothing here).
  virtual void Discard() {}
  // Loads the root index page (nothing here).
  virtual void LoadRootIndex() {}
  // Forgets pending changes after a commit (nothing here).
  virtual void ClearUpdates() {}
  // Run first by Close.
  virtual void OnClose() {}
  // Reads and checks the header of an open file word by word; 1 sound, 0
  // with the status (read error: 3). The mirror of a main file with flag 2
  // is stale (status 4).
  virtual int ParseHeader(CQFile* file);
  // Checks the content after the header (always 1 here).
  virtual int CheckAll(int which) { return 1; }

  // Fields, for the object store and the maintenance operations.
  const CQString& GetDirectory() const { return directory_; }
  const CQString& GetName() const { return name_; }
  int GetOpenMode() const { return open_mode_; }
  void SetOpenMode(int mode) { open_mode_ = mode; }
  UINT64 GetFileLength() const { return file_length_; }
  void SetFileLength(UINT64 length) { file_length_ = length; }
  DWORD GetUnitSize() const { return unit_size_; }
  DWORD GetBlockSize() const { return block_size_; }
  DWORD GetUsedEnd() const { return used_end_; }
  void SetUsedEnd(DWORD used_end) { used_end_ = used_end; }
  std::vector<BYTE>& GetWriteBuffer() { return write_buffer_; }
  DWORD GetWriteOffset() const { return write_offset_; }
  void SetWriteOffset(DWORD offset) { write_offset_ = offset; }
  DWORD GetCommitCount() const { return commit_count_; }

  // The I/O of a commit and of the file layer. Every write, length change
  // and flush that changes a database file goes through these, so a test
  // can stop the process after any one of them (SetDBFileIOHook).
  static void WriteAt(CQFile* file, UINT64 offset, const void* data,
                      DWORD size);
  static void ReadAt(CQFile* file, UINT64 offset, void* data, DWORD size);
  static void SetLengthOf(CQFile* file, UINT64 length);
  static void FlushFile(CQFile* file);
  // The database-file handle of side `which` (0 main, 1 mirror).
  CQDBDiskFile* GetDiskFile(int which) {
    return which == 0 ? &main_file_ : &mirror_file_;
  }
  // Raises `code` with `path` as detail.
  [[noreturn]] static void Raise(int code, const CQString& path);

 protected:
  // Creates a missing main file under the temporary name NAME.dbf.new and
  // renames it into place when complete, so no process ever sees a half
  // made file. 1 created, 0 exists or cannot be created, -1 busy (another
  // process is creating it).
  int CreateMain();
  // Copies the open, checked main file to a missing mirror (through a temporary
  // file, so a mirror is never seen half written). kErrFileCopy (6).
  void CopyMainToMirror();
  // 1 when the mirror's header shows a finished, equal commit.
  int MirrorMatches(const BYTE* header, UINT64 mirror_length);
  // The commit flag of the main file, read through a read-only open of its
  // own (0 when it cannot be read, as while this set holds it for writing).
  DWORD ReadMainFlag();
  // Clears a flag 2 of the closed main file, so that it can serve as the
  // good side of Restore(1).
  void SettleFinishedMain();
  // Closes one file of the set, dropping a close failure.
  static void CloseQuietly(CQFile* file);

  CQString directory_;
  CQString name_;
  CQDBDiskFile main_file_;
  CQDBDiskFile mirror_file_;
  int open_mode_;
  UINT64 file_length_;
  DWORD unit_size_;
  DWORD block_size_;
  DWORD used_end_;
  std::vector<BYTE> write_buffer_;
  DWORD write_offset_;
  DWORD status_;
  // Header word 32 of a database main file (0 elsewhere).
  DWORD commit_count_;
  // Set while Check(0) reads a main file with flag 2: its flag is then not
  // held against it.
  int main_finished_;
};

// Test hook: when set, called after every write, length change or flush of
// a database file with the running count of such operations (from 1). A
// crash test ends the process from inside it. Null in normal runs.
typedef void (*CQDBFileIOHook)(long count);
void SetDBFileIOHook(CQDBFileIOHook hook);

// Test hook: told of every write and length change of a database file just
// before it is made, and of every sync once it is done, with the file's
// path, so that a test can model what a power loss would leave on the
// device. Null in normal runs.
struct CQDBFileIOEvent {
  enum Kind { kWrite, kSetLength, kSynced };
  Kind kind;
  const char* path;
  UINT64 offset;     // kWrite
  const void* data;  // kWrite
  DWORD size;        // kWrite
  UINT64 length;     // kSetLength
};
typedef void (*CQDBFileIOObserver)(const CQDBFileIOEvent& event);
void SetDBFileIOObserver(CQDBFileIOObserver observer);

#endif  // TOVI_DB_DATABASE_FILE_H_
