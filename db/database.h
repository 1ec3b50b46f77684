// CQDatabase: the object store over a CQDBFile set.
//
// Every stored object has a 32-bit id handed out in sequence from 1 (never
// reused); id 1 is the root record. An id index, a radix tree of index pages
// of F entries (the index unit size, default 1024) kept in the main file,
// maps each id to the offset of the object's current record. Records live in
// part files, one per P ids (the part unit size, default 100000): the part of
// an id is id / P + 1.
//
// Record (in its part file; an index page's record is in the main file):
//   0  u32 0 (any other value marks a bad record)
//   4  u32 stored size: the whole space taken, header included
//   8  u32 object id (0 for an index page)
//   12 u32 class code (1 for an index page)
//   16 body, then zero bytes up to the stored size
// An object's stored size is RoundToBlock(body + 16) of its part; an index
// page's is F * 4 + 16 and its body the F record offsets.
//
// Index entries: record offset 0 = no record yet, 0xFFFFFFFF = deleted. The
// depth D of the tree follows from the highest id H: D = 0 for H <= F, 1 for
// H <= F^2 ... A new root level is added just before an id is handed out
// when the index holds exactly F^(D+1) ids.
//
// Objects load lazily and stay in memory, owned by their index entries,
// until Reset (close with discard, every open) or Unload. An object with a
// pending change is never unloaded. Changes are collected in the update
// list; Commit appends a fresh image of every changed object at the end of
// its part (old images stay unused; Optimize compacts), rewrites the changed
// index pages in place, and writes the main side and then the mirror side
// (see db/database_file.h for the flag protocol). Every open drops all loaded
// objects and pending changes, so pointers obtained before are invalid.
//
// Stored form of CQValue (little-endian): 2 long: type, i32; 3 string: type,
// u32 length, bytes (no NUL; a missing string has length 0); 4 date: type,
// year, month, day; 5 time: type, hour, minute, second; 6 date-time: type and
// six fields; 7 64-bit: type, low, high; 8 DWORD: type, value; 0, 1 and any
// other type: the type word only (read back as null). A date or time without
// data is written with zero fields.
//
// Errors: kErrNoMemory (1); kErrNoObject (7) index beyond a page, or unload of
// an object without stored-data interface; kErrDBRegister (101) object cannot
// be registered; kErrDBUnknownClass (102) class code unknown;
// kErrDBAttach (103) object cannot be attached; kErrDBDeleteNoData (104) object
// to delete has no stored-data interface; kErrDBIdOverflow (105) id index
// overflow; kErrDBBadOffset (106) record or page offset outside its file;
// kErrDBCommit (107) commit of a pending change failed (status 1, 7, 15, 16);
// kErrDBBadIndexPage (112) bad index page record; kErrDBFileLimit (122) a
// record offset would reach 0x7FFFFFFF. A failed load answers null with the
// status set. An error while changes are serialised leaves the files unchanged;
// one while the files are written leaves the commit flag of that file at 1
// (repaired by Restore).
#ifndef TOVI_DB_DATABASE_H_
#define TOVI_DB_DATABASE_H_

#include <memory>
#include <vector>

#include "base/ptr_list.h"
#include "base/value.h"
#include "db/database_file.h"
#include "db/part_file.h"
#include "db/stored_object.h"

class CQDBObjectCreator;

// Record offset of a deleted object's entry.
constexpr DWORD kDBDeletedOffset = 0xFFFFFFFF;
// Size of a record header.
constexpr DWORD kDBRecordHeaderSize = 16;
// Class code of an index page.
constexpr DWORD kDBNodeClassCode = 1;

// An id-index entry: the loaded object (owned) and the record offset (in the
// part file for an object; in the main file for an entry of a higher level,
// whose loaded object is then the child page).
class CQDBItem {
 public:
  CQDBItem() : object(nullptr), offset(0) {}
  CQDBItem(const CQDBItem&) = delete;
  CQDBItem& operator=(const CQDBItem&) = delete;
  // Deletes the loaded object.
  ~CQDBItem();
  // Drops the loaded object from memory: ReleaseChildren, then delete.
  // kErrNoObject (7) when it has no stored-data interface. An object with a
  // pending change stays loaded. 1 when an object was dropped, else 0.
  int Unload();

  CQObject* object;
  DWORD offset;
};

// An id-index page: F entries and a modified flag. Class code 1; never
// registered (id 0).
class CQDBNode : public CQDBObject {
 public:
  CQDBNode(CQDatabase* database, DWORD count);
  DWORD GetClassCode() override { return kDBNodeClassCode; }
  DWORD GetSerialSize() override { return count_ * 4; }
  int ReadBody(const BYTE* body, DWORD size) override;
  DWORD WriteBody(BYTE* body) override;
  // The entry at `index`; kErrNoObject (7) when not below F.
  CQDBItem* GetItem(DWORD index);
  DWORD GetCount() const { return count_; }
  DWORD IsModified() const { return modified_; }
  void SetModified(DWORD flag) { modified_ = flag; }

 private:
  std::unique_ptr<CQDBItem[]> items_;
  DWORD count_;
  DWORD modified_;
};

// A pending change: id and kind (1 new, 2 modified, 3 deleted), and the
// loaded object that carries it (null once that object is gone).
class CQUpdateItem {
 public:
  CQUpdateItem(DWORD id, DWORD kind, CQIFDBData* object)
      : id(id), kind(kind), object(object) {}
  DWORD id;
  DWORD kind;
  CQIFDBData* object;
};

class CQUpdateList : public CQPtrList<CQUpdateItem> {
 public:
  // Appends a new item and answers it; kErrNoMemory (1) on allocation failure.
  CQUpdateItem* AddItem(DWORD id, DWORD kind, CQIFDBData* object = nullptr);
};

class CQDatabase : public CQDBFile {
 public:
  // F 1024, P 100000, unit 0x40000, block 128, highest id 0, no root page.
  // The creator is not owned.
  CQDatabase(const char* directory, const char* name,
             CQDBObjectCreator* creator);
  ~CQDatabase() override;

  // Overrides of the file layer.
  int ReadHeader(const BYTE* header) override;
  int Commit() override;
  // Closes with discard.
  void Close() override;
  void SerializeUpdates() override;
  void ResetWriteBuffer() override;
  void WriteData(int which) override;
  void AddWrittenFiles(int which, CQDBSyncSet& sync, size_t owner) override;
  int FillHeader(BYTE* buffer) override;
  int InitializeContent() override;
  void Discard() override;
  void LoadRootIndex() override;
  void ClearUpdates() override;
  int ParseHeader(CQFile* file) override;
  // Check, restore and optimise of the whole database (main file and every
  // part file) are defined with the maintenance operations in
  // db/database_check.cc.
  int Check(int which) override;
  void Restore(int which) override;
  int CheckAll(int which) override;
  virtual int Optimize(int flag);

  virtual void SetIndexUnitSize(DWORD size) { index_unit_size_ = size; }
  virtual void SetPartUnitSize(DWORD size) { part_unit_size_ = size; }
  // Closes main file, mirror and parts; with discard also Reset.
  virtual void Close(int discard);
  // Deletes the root page (with every loaded page and object), root index
  // page offset 0, update list emptied.
  virtual void Reset();
  virtual DWORD GetLastID() { return last_id_; }
  // 1 while there is something to commit: index pages changed or pending
  // changes.
  int HasUpdates() const { return dirty_ || !updates_.IsEmpty(); }
  // Hands out the next id to `object` (kind 1) and attaches it; answers its
  // InitializeContent. kErrDBRegister (101) when not open or not stored data.
  // When it raises, an object whose id is still 0 was not attached and stays
  // the caller's; an object with an id belongs to its entry.
  virtual int RegisterObject(CQObject* object);
  // CreateInstance then RegisterObject; kErrDBUnknownClass (102) for an unknown
  // code.
  virtual CQObject* NewObject(DWORD class_code);
  // A new unregistered object from the creator, or null.
  virtual CQObject* CreateInstance(DWORD class_code);
  // Puts the object (or null) into the id's entry, making missing pages; record
  // offset 0. kErrDBAttach (103).
  virtual CQDBItem* AttachObject(DWORD id, CQObject* object);
  // Deletes an object with its contents (DeleteContents, kind 3, the
  // in-memory object destroyed, entry marked deleted). 0 when no entry.
  virtual int DeleteObject(DWORD id);
  // Unload of the id's entry: 1 when an object was dropped.
  virtual int UnloadObject(DWORD id);
  // Walks the id index reading pages from `file`; with `create` missing
  // pages are made. *page receives the page of the entry. Null for id 0, an
  // id above the highest, a deleted or missing branch.
  virtual CQDBItem* LookupIndex(DWORD id, CQFile* file, int create,
                                CQDBNode** page);
  // LookupIndex through the main file.
  virtual CQDBItem* FindEntry(DWORD id, int create, CQDBNode** page);
  // The entry's object, loaded when needed; null for a missing or deleted
  // entry or a record that cannot be loaded (status set).
  virtual CQObject* GetObjectAt(CQDBItem* entry, DWORD id);
  virtual CQObject* GetObject(DWORD id);
  // GetObject(1).
  virtual CQObject* GetRootObject();
  // The open part file of the id (opened, and created when missing, in the
  // database's mode), or null when not open or busy.
  virtual CQPartDB* GetPartForID(DWORD id);
  virtual DWORD GetPartNumber(DWORD id);
  // Among the parts opened so far.
  virtual CQPartDB* FindPart(DWORD part_number);
  // Stored form of values (see above).
  static DWORD GetValueSize(const CQValue& value);
  // Decodes a value from `size` bytes; answers the bytes used, or -1 when
  // the stored value runs past `size` (the value is then null).
  static int ReadValue(const BYTE* buffer, DWORD size, CQValue& value);
  static DWORD WriteValue(BYTE* buffer, const CQValue& value);
  virtual DWORD GetIndexDepth();
  // A new root page above the old one (entry 0 holds the old root).
  virtual void AddIndexLevel();
  // Reads one index page record at `offset` of `file`; kErrDBBadIndexPage (112)
  // (or kErrDBBadOffset (106) for an offset outside the file).
  virtual void ReadIndexPage(CQDBNode* page, CQFile* file, DWORD offset);
  // Reads and checks the record of `id` and builds its object; 0 with the
  // status set when it cannot.
  virtual int LoadObject(CQDBItem* entry, DWORD id);
  // The stored body of `id` without building its object: only for an entry
  // whose object is not loaded (the stored bytes are then its state) and
  // whose record passes ReadRecord's checks; null otherwise, with nothing
  // raised or set beyond what FindEntry and GetPartForID do. The body lies
  // in the part's view or in `buffer`, valid until the next read or commit.
  const BYTE* GetStoredBody(DWORD id, DWORD* class_code, DWORD* size,
                            std::vector<BYTE>& buffer);
  // Writes the modified pages of a subtree; answers the page's offset.
  virtual DWORD WriteIndexPages(CQFile* file, CQDBNode* page, DWORD level,
                                DWORD offset);
  // WriteIndexPages from the root; answers the root offset.
  virtual DWORD WriteChangedIndex(CQFile* file);
  // Writes {0, stored size, id, class code} and the body into `buffer`;
  // answers the bytes written.
  virtual DWORD WriteRecordHeader(CQIFDBData* object, BYTE* buffer);
  // DIR/dup and DIR/org, the working directories of Optimize.
  virtual void GetDupDirectory(CQString& out);
  virtual void GetOrgDirectory(CQString& out);

  // Fields, for stored classes and the maintenance operations.
  DWORD GetIndexUnitSize() const { return index_unit_size_; }
  DWORD GetPartUnitSize() const { return part_unit_size_; }
  DWORD GetRootIndexOffset() const { return root_offset_; }
  void SetRootIndexOffset(DWORD offset) { root_offset_ = offset; }
  void SetLastID(DWORD id) { last_id_ = id; }
  CQDBNode* GetRootPage() { return root_page_; }
  DWORD IsDirty() const { return dirty_; }
  void SetDirty(DWORD dirty) { dirty_ = dirty; }
  CQUpdateList& GetUpdateList() { return updates_; }
  CQPartDBList& GetParts() { return parts_; }
  CQDBObjectCreator* GetCreator() { return creator_; }
  // A new, empty index page of F entries (kErrNoMemory (1)).
  CQDBNode* MakeIndexPage();

 private:
  // Reads the record of `id` at `offset` (inside the file) of the open part
  // file `file` of `length` bytes and builds its object: its class's
  // instance with the id and stored size, the body read in. Null with the
  // status on damage: 11 first word not 0; 12 size below the header, past
  // the end, or a body that does not read; 13 another id or one above the
  // highest; 14 an unknown class; 1 not a stored object. Reads raise.
  CQObject* ReadRecord(CQFile* file, DWORD offset, UINT64 length, DWORD id);
  // Writes the part buffers of one side.
  void WriteParts(int which);
  // Ends the modified flag of every loaded index page under `page`.
  static void ClearModified(CQDBNode* page, DWORD level);
  // Closes every part and empties the part list.
  void CloseParts();
  // Raises `code` with the main file's path (built only then: the paths are
  // not made on the lookups that succeed).
  [[noreturn]] void RaiseWithMainPath(int code);

  DWORD root_offset_;
  DWORD index_unit_size_;
  CQDBNode* root_page_;
  DWORD dirty_;
  DWORD last_id_;
  CQUpdateList updates_;
  DWORD part_unit_size_;
  CQPartDBList parts_;
  CQPartDB* last_part_ = nullptr;  // the part FindPart found last, or null
  CQDBObjectCreator* creator_;
};

#endif  // TOVI_DB_DATABASE_H_
