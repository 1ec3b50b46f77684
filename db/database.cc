/*
 * Keeps numbered objects in a main file, which holds a tree of index pages from id to record
 * offset, and in part files, which hold the records themselves. An id is looked up through the
 * index pages, loaded on demand, and its object is read from the part that covers the id and then
 * cached in, and owned by, its index entry. Changes wait in updates_ until a commit:
 * SerializeUpdates lays out new records in the parts' write buffers and sets their offsets,
 * WriteData writes the records and then the changed index pages to one side, and ClearUpdates ends
 * the pending state. Closing with discard drops the cache and all pending changes.
 */
#include "db/database.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/byte_order.h"
#include "base/exception.h"
#include "db/object_creator.h"

namespace {

// SerializeUpdates refuses a record whose end would reach this limit, so record offsets stay
// positive even as signed 32-bit numbers.
constexpr DWORD kRecordOffsetLimit = 0x7FFFFFFF;
// Bytes of a record read at once before its size is known: most records
// and the stored trees' nodes (up to 50 entries) fit.
constexpr UINT64 kFirstRead = 1024;

}  // namespace

// ---------------------------------------------------------------------------
// CQDBItem, CQDBNode, CQUpdateList

CQDBItem::~CQDBItem() { delete object; }

// Frees the cached object but keeps the entry's offset, so the next access reads the record again.
// The result is 1 only if an object was really freed.
int CQDBItem::Unload() {
  if (object == nullptr) return 0;
  CQIFDBData* data = object->GetIFDBData();
  if (data == nullptr) ThrowError(kErrNoObject);
  // A pending change lives in the object until the commit writes it.
  if (data->GetUpdateItem() != nullptr) return 0;
  data->ReleaseChildren();
  CQObject* gone = object;
  // Cleared before the delete, so code run by the destructor finds the entry empty and not a
  // half-destroyed object.
  object = nullptr;
  delete gone;
  return 1;
}

// An index page with a fixed number of entries, each stored as one 32-bit offset: 1024 entries
// take 4096 bytes plus the record header.
CQDBNode::CQDBNode(CQDatabase* database, DWORD count)
    : CQDBObject(database),
      items_(new (std::nothrow) CQDBItem[count]),
      count_(count),
      modified_(0) {
  if (items_ == nullptr) ThrowError(kErrNoMemory);
  SetStoredSize(count * 4 + kDBRecordHeaderSize);
}

// Fills in offsets only; the objects are loaded later, on demand. A body too short for all entries
// gives -1, and bytes past the last entry are ignored.
int CQDBNode::ReadBody(const BYTE* body, DWORD size) {
  if (size < count_ * 4) return -1;
  for (DWORD i = 0; i < count_; ++i) items_[i].offset = GetU32(body + i * 4);
  return static_cast<int>(count_ * 4);
}

DWORD CQDBNode::WriteBody(BYTE* body) {
  for (DWORD i = 0; i < count_; ++i) PutU32(body + i * 4, items_[i].offset);
  return count_ * 4;
}

CQDBItem* CQDBNode::GetItem(DWORD index) {
  if (index >= count_) ThrowError(kErrNoObject);
  return &items_[index];
}

// The list keeps the item. DeleteObject leaves the object out when it has none in memory, so
// readers of the list must expect a null object.
CQUpdateItem* CQUpdateList::AddItem(DWORD id, DWORD kind, CQIFDBData* object) {
  CQUpdateItem* item = new (std::nothrow) CQUpdateItem(id, kind, object);
  if (item == nullptr || AddTail(item) == nullptr) {
    delete item;
    ThrowError(kErrNoMemory);
  }
  return item;
}

// ---------------------------------------------------------------------------
// CQDatabase: construction, header, open and close

CQDatabase::CQDatabase(const char* directory, const char* name,
                       CQDBObjectCreator* creator)
    : CQDBFile(directory, name),
      root_offset_(0),
      index_unit_size_(1024),
      root_page_(nullptr),
      dirty_(0),
      last_id_(0),
      part_unit_size_(100000),
      creator_(creator) {}

// Pending changes are discarded here, not committed.
CQDatabase::~CQDatabase() { Close(1); }

// Takes the index fields that follow the base header and returns the number of bytes used, or 0
// with a status set. Reset comes first because cached pages and updates belong to whatever was
// open before.
int CQDatabase::ReadHeader(const BYTE* header) {
  Reset();
  if (!CQDBFile::ReadHeader(header)) return 0;
  DWORD index_unit = GetU32(header + 16);
  DWORD part_unit = GetU32(header + 20);
  DWORD root = GetU32(header + 28);
  if (index_unit == 0) {
    SetStatus(8);
    return 0;
  }
  if (part_unit == 0) {
    SetStatus(9);
    return 0;
  }
  // The root page must lie behind the file header and inside the file.
  if (root < kDBHeaderSize || root > file_length_) {
    SetStatus(10);
    return 0;
  }
  // An index page holds one word per entry after its record header; a unit
  // of one never ends the depth walk, and a root page that cannot fit in the
  // file only comes from a damaged header.
  if (index_unit < 2 ||
      root + static_cast<UINT64>(index_unit) * 4 + kDBRecordHeaderSize >
          file_length_) {
    SetStatus(8);
    return 0;
  }
  // The sizes and the last id are taken over only after all checks, so a refused header does not
  // change them.
  index_unit_size_ = index_unit;
  part_unit_size_ = part_unit;
  last_id_ = GetU32(header + 24);
  root_offset_ = root;
  return 32;
}

int CQDatabase::ParseHeader(CQFile* file) {
  return CQDBFile::ParseHeader(file);
}

// ReadHeader looks for these fields at bytes 16, 20, 24 and 28, so the base part has to be 16
// bytes long for both to agree. The order of the words must stay the same in both methods.
int CQDatabase::FillHeader(BYTE* buffer) {
  int n = CQDBFile::FillHeader(buffer);
  PutU32(buffer + n, index_unit_size_);
  PutU32(buffer + n + 4, part_unit_size_);
  PutU32(buffer + n + 8, last_id_);
  PutU32(buffer + n + 12, root_offset_);
  PutU32(buffer + n + 16, commit_count_);
  return n + 20;
}

void CQDatabase::Close() { Close(1); }

// With discard 0 the cached pages and pending updates stay in memory; with 1 they go too.
void CQDatabase::Close(int discard) {
  // Parts first: the main file's lock guards them, so it goes last.
  CloseParts();
  CQDBFile::Close();
  if (discard) Reset();
}

void CQDatabase::CloseParts() {
  for (CQPosition pos = parts_.GetHeadPosition(); pos != nullptr;) {
    parts_.GetNext(pos)->Close();
  }
  parts_.DeleteAll();
  // This shortcut points at a member of the list just emptied, so it must be cleared along with
  // it.
  last_part_ = nullptr;
}

// Deleting the root page deletes every cached page and loaded object below it, because each entry
// deletes what it holds. Pointers handed out by GetObject are therefore dead afterwards. The
// member is cleared first, so no lookup made during the deletion walks a half-freed tree.
void CQDatabase::Reset() {
  CQDBNode* root = root_page_;
  root_page_ = nullptr;
  delete root;
  root_offset_ = 0;
  updates_.DeleteAll();
  dirty_ = 0;
}

// Undoing changes means closing the whole database, not just emptying the update list.
void CQDatabase::Discard() {
  if (IsOpen()) Close(1);
}

void CQDatabase::LoadRootIndex() {
  CQDBNode* root = new (std::nothrow) CQDBNode(this, index_unit_size_);
  if (root == nullptr) {
    Close(1);
    ThrowError(kErrNoMemory);
  }
  // Stored before reading, so the page already has an owner if ReadIndexPage raises.
  root_page_ = root;
  ReadIndexPage(root_page_, &main_file_, root_offset_);
}

// Starts an empty database. The last id goes to 0 and a first index page is made before the
// object, which thereby gets id 1, the id GetRootObject asks for.
int CQDatabase::InitializeContent() {
  Reset();
  last_id_ = 0;
  AddIndexLevel();
  NewObject(2);
  return 1;
}

CQDBNode* CQDatabase::MakeIndexPage() {
  CQDBNode* page = new (std::nothrow) CQDBNode(this, index_unit_size_);
  if (page == nullptr) ThrowError(kErrNoMemory);
  return page;
}

// ---------------------------------------------------------------------------
// Id index

DWORD CQDatabase::GetIndexDepth() {
  // Counts the levels above the leaf pages, from the last id alone. With 1024 entries a page, 1024
  // ids give 1023 / 1024 = 0 and depth 0, while 1025 ids give 1024 / 1024 = 1 and depth 1.
  // Subtracting one keeps an exactly full page from asking for another level.
  if (last_id_ == 0) return 0;
  DWORD depth = 0;
  for (DWORD n = (last_id_ - 1) / index_unit_size_; n != 0;
       n /= index_unit_size_) {
    ++depth;
  }
  return depth;
}

// Puts a new root above the present one. The old root becomes entry 0, where ids below its
// capacity are looked up anyway, so nothing has to be renumbered. Since the depth is derived from
// last_id_, the caller must raise last_id_ right after this for the lookup to match the taller
// tree.
void CQDatabase::AddIndexLevel() {
  CQDBNode* page = MakeIndexPage();
  if (root_page_ != nullptr) {
    CQDBItem* first = page->GetItem(0);
    first->object = root_page_;
    first->offset = root_offset_;
  }
  root_page_ = page;
  // Offset 0 means the new root has no place in the file yet; WriteIndexPages allocates one.
  root_offset_ = 0;
  page->SetModified(1);
  dirty_ = 1;
}

void CQDatabase::ReadIndexPage(CQDBNode* page, CQFile* file, DWORD offset) {
  // A page of the index's size is read at once, header and body (past the
  // end of the file it reads as zero and fails the checks below).
  const DWORD have = page->GetStoredSize();
  std::vector<BYTE> record(have);
  ReadAt(file, offset, record.data(), have);
  const BYTE* header = record.data();
  DWORD size = GetU32(header + 4);
  // WriteRecordHeader writes 0 as the first word, so anything else is not an intact record.
  if (GetU32(header) != 0) {
    SetStatus(11);
    RaiseWithMainPath(kErrDBBadIndexPage);
  }
  // Checked against the file length before the size is used for resizing the buffer, so a damaged
  // size cannot demand a huge one.
  if (size < kDBRecordHeaderSize ||
      offset + static_cast<UINT64>(size) > file_length_) {
    SetStatus(12);
    RaiseWithMainPath(kErrDBBadIndexPage);
  }
  // The page takes over its size from the file, so that a later rewrite at the same offset covers
  // the same length.
  page->SetStoredSize(size);
  page->SetID(GetU32(header + 8));
  if (GetU32(header + 12) != page->GetClassCode()) {
    SetStatus(14);
    RaiseWithMainPath(kErrDBBadIndexPage);
  }
  if (size > have) {
    record.resize(size);
    ReadAt(file, offset + have, record.data() + have, size - have);
  }
  if (page->ReadBody(record.data() + kDBRecordHeaderSize,
                     size - kDBRecordHeaderSize) < 0) {
    SetStatus(12);
    RaiseWithMainPath(kErrDBBadIndexPage);
  }
}

// Walks from the root to the leaf entry of an id, treating id - 1 as a number in base
// index_unit_size_. With 1024 entries a page, 3000 ids and id 2050: a = 2049, root entry 2049 /
// 1024 = 2, remainder 1, so entry 1 of the third leaf page. Ids of 0 or above last_id_ give null.
// Missing pages are made only when create is set; otherwise they give null.
CQDBItem* CQDatabase::LookupIndex(DWORD id, CQFile* file, int create,
                                  CQDBNode** page_out) {
  *page_out = nullptr;
  if (id == 0 || id > last_id_) return nullptr;
  if (root_page_ == nullptr) {
    if (!IsOpen()) return nullptr;
    root_page_ = MakeIndexPage();
    ReadIndexPage(root_page_, file, root_offset_);
  }
  DWORD a = id - 1;
  CQDBNode* page = root_page_;
  for (DWORD d = GetIndexDepth(); d >= 1; --d) {
    // f is the number of ids covered by one entry of the page at this level.
    UINT64 f = 1;
    for (DWORD i = 0; i < d; ++i) f *= index_unit_size_;
    if (a / f >= index_unit_size_) {
      RaiseWithMainPath(kErrDBIdOverflow);
    }
    CQDBItem* entry = page->GetItem(static_cast<DWORD>(a / f));
    a = static_cast<DWORD>(a % f);
    if (entry->object == nullptr) {
      if (!IsOpen() || entry->offset == kDBDeletedOffset) return nullptr;
      // A nonzero offset is a page in the file that has not been read yet; 0 means no page was
      // ever written for this stretch of ids.
      if (entry->offset != 0) {
        if (entry->offset < kDBHeaderSize || entry->offset > file_length_) {
          RaiseWithMainPath(kErrDBBadOffset);
        }
        CQDBNode* child = MakeIndexPage();
        entry->object = child;
        ReadIndexPage(child, file, entry->offset);
      } else {
        if (!create) return nullptr;
        CQDBNode* child = MakeIndexPage();
        entry->object = child;
        // The parent is marked as well, because its entry must store the child's offset once the
        // commit gives the child a place.
        page->SetModified(1);
        child->SetModified(1);
        dirty_ = 1;
      }
    }
    // Above the leaf level entries hold index pages only, which makes this cast valid. Entries of
    // leaf pages hold the database's objects.
    page = static_cast<CQDBNode*>(entry->object);
  }
  if (a >= index_unit_size_) {
    RaiseWithMainPath(kErrDBIdOverflow);
  }
  *page_out = page;
  return page->GetItem(a);
}

void CQDatabase::RaiseWithMainPath(int code) {
  CQString path;
  GetMainFilePath(path);
  Raise(code, path);
}

// Callers that do not care about the leaf page pass null, and a local pointer takes it instead.
CQDBItem* CQDatabase::FindEntry(DWORD id, int create, CQDBNode** page) {
  CQDBNode* ignored = nullptr;
  return LookupIndex(id, &main_file_, create,
                     page != nullptr ? page : &ignored);
}

// ---------------------------------------------------------------------------
// Objects

int CQDatabase::RegisterObject(CQObject* object) {
  // Gives an object the next id and hands it to the index entry, which owns it from then on. The
  // object's own InitializeContent runs last, when it already has its id and can be found.
  CQIFDBData* data = DBDataOf(object);
  if (!IsOpen() || data == nullptr) {
    CQString path;
    GetMainFilePath(path);
    Raise(kErrDBRegister, path);
  }
  // Computes how many ids the present tree can hold: entries per page, once more for each level.
  // With 1024 entries and last_id_ 1024 the depth is 0 and the capacity 1024, so a level is added
  // before id 1025 is given out. Raising last_id_ first would already change the depth being
  // measured.
  UINT64 capacity = index_unit_size_;
  for (DWORD d = GetIndexDepth(); d > 0; --d) capacity *= index_unit_size_;
  if (capacity == last_id_) AddIndexLevel();
  ++last_id_;
  // The entry is made (reading index pages that may be damaged) before the
  // object gets its id: an object whose id is still 0 was not attached.
  FindEntry(last_id_, 1, nullptr);
  data->SetID(last_id_);
  data->MarkNew();
  AttachObject(last_id_, object);
  return data->InitializeContent();
}

CQObject* CQDatabase::NewObject(DWORD class_code) {
  // The returned object belongs to its index entry, so callers must not delete it.
  CQObject* object = CreateInstance(class_code);
  if (object == nullptr) {
    CQString path;
    GetMainFilePath(path);
    Raise(kErrDBUnknownClass, path);
  }
  try {
    RegisterObject(object);
  } catch (...) {
    // Until it is attached the new object is ours; once attached, its
    // entry owns it.
    if (DBDataOf(object)->GetID() == 0) delete object;
    throw;
  }
  return object;
}

// Null stands for an unknown class code as well as for a database without a creator; NewObject
// raises on it, and ReadRecord sets status 14.
CQObject* CQDatabase::CreateInstance(DWORD class_code) {
  return creator_ != nullptr ? creator_->Create(class_code, this) : nullptr;
}

CQDBItem* CQDatabase::AttachObject(DWORD id, CQObject* object) {
  if (object != nullptr && DBDataOf(object) == nullptr) {
    RaiseWithMainPath(kErrDBAttach);
  }
  CQDBItem* entry = FindEntry(id, 1, nullptr);
  if (entry == nullptr) RaiseWithMainPath(kErrDBAttach);
  // Attaching the same object again must not delete it; a different one is freed before being
  // replaced.
  if (entry->object != object) delete entry->object;
  entry->object = object;
  // The object has no record yet; SerializeUpdates assigns the real offset.
  entry->offset = 0;
  return entry;
}

int CQDatabase::DeleteObject(DWORD id) {
  CQDBItem* entry = FindEntry(id, 0, nullptr);
  if (entry == nullptr) return 0;
  // A stored object is loaded just to be deleted, so that DeleteContents can deal with what it
  // holds.
  if (entry->object == nullptr && entry->offset != 0) LoadObject(entry, id);
  if (entry->object != nullptr) {
    CQIFDBData* data = DBDataOf(entry->object);
    if (data == nullptr) {
      CQString path;
      GetMainFilePath(path);
      Raise(kErrDBDeleteNoData, path);
    }
    data->DeleteContents();
    data->MarkDeleted();
    CQObject* gone = entry->object;
    entry->object = nullptr;
    delete gone;
  } else {
    // Nothing could be loaded, so the deletion is queued by id alone, without an object.
    updates_.AddItem(id, kUpdateDeleted);
  }
  // This mark makes later lookups return null. It reaches the file because SerializeUpdates marks
  // the index page of each queued id.
  entry->offset = kDBDeletedOffset;
  return 1;
}

int CQDatabase::UnloadObject(DWORD id) {
  CQDBItem* entry = FindEntry(id, 0, nullptr);
  return entry != nullptr ? entry->Unload() : 0;
}

// Loads on first access. Null means an unknown or deleted id, an id without a record, or a record
// that could not be read; an offset outside the part raises instead.
CQObject* CQDatabase::GetObjectAt(CQDBItem* entry, DWORD id) {
  if (entry == nullptr) return nullptr;
  if (entry->object != nullptr) return entry->object;
  if (entry->offset == kDBDeletedOffset || entry->offset == 0) return nullptr;
  LoadObject(entry, id);
  return entry->object;
}

CQObject* CQDatabase::GetObject(DWORD id) {
  return GetObjectAt(FindEntry(id, 0, nullptr), id);
}

// InitializeContent gives id 1 to the first object it makes.
CQObject* CQDatabase::GetRootObject() { return GetObject(1); }

int CQDatabase::LoadObject(CQDBItem* entry, DWORD id) {
  if (entry->object != nullptr) return 1;
  if (entry->offset == kDBDeletedOffset) return 0;
  // The index sits in the main file but the record in a part, so the offset is checked against the
  // part's length, not the database's.
  CQPartDB* part = GetPartForID(id);
  if (part == nullptr) return 0;
  UINT64 part_length = part->GetFileLength();
  // This check also keeps length - offset in ReadRecord from wrapping below zero.
  if (entry->offset < kDBHeaderSize || entry->offset > part_length) {
    SetStatus(7);
    CQString path;
    part->GetMainFilePath(path);
    Raise(kErrDBBadOffset, path);
  }
  CQObject* object =
      ReadRecord(part->GetFile(0), entry->offset, part_length, id);
  if (object == nullptr) return 0;
  entry->object = object;
  return 1;
}

CQObject* CQDatabase::ReadRecord(CQFile* file, DWORD offset, UINT64 length,
                                 DWORD id) {
  // One read takes the header and, for most records, the whole body; only
  // a longer record needs a buffer of its own.
  BYTE first[kFirstRead];
  // Reads up to 1024 bytes but not past the end: with 300 bytes left, have is 300. It never drops
  // below the header size, so the header words are always filled.
  DWORD have = static_cast<DWORD>(std::max<UINT64>(
      kDBRecordHeaderSize, std::min<UINT64>(kFirstRead, length - offset)));
  ReadAt(file, offset, first, have);
  const BYTE* header = first;
  DWORD size = GetU32(header + 4);
  DWORD stored_id = GetU32(header + 8);
  if (GetU32(header) != 0) {
    SetStatus(11);
    return nullptr;
  }
  if (size < kDBRecordHeaderSize ||
      offset + static_cast<UINT64>(size) > length) {
    SetStatus(12);
    return nullptr;
  }
  // The record repeats its id, which exposes an index entry that points at some other object's
  // record.
  if (stored_id > last_id_ || stored_id != id) {
    SetStatus(13);
    return nullptr;
  }
  // The class code stored in the record picks the type to build. The unique_ptr frees the object
  // on every failing return below.
  std::unique_ptr<CQObject> object(CreateInstance(GetU32(header + 12)));
  if (object == nullptr) {
    SetStatus(14);
    return nullptr;
  }
  CQIFDBData* data = object->GetIFDBData();
  if (data == nullptr) {
    SetStatus(1);
    return nullptr;
  }
  // Size and id are set before ReadBody, so the object already knows them while it parses.
  data->SetStoredSize(size);
  data->SetID(id);
  const BYTE* record = first;
  std::vector<BYTE> longer;
  if (size > have) {
    longer.resize(size);
    // Bytes already read are reused: for a 3000-byte record 1024 are copied and the other 1976 are
    // read from offset + 1024.
    memcpy(longer.data(), first, have);
    ReadAt(file, offset + have, longer.data() + have, size - have);
    record = longer.data();
  }
  const BYTE* body = record + kDBRecordHeaderSize;
  if (data->ReadBody(body, size - kDBRecordHeaderSize) < 0) {
    SetStatus(12);
    return nullptr;
  }
  return object.release();
}

// Gives the raw body of a stored record without building its object. It returns null when the
// object is in memory, since that copy may be newer than the file. The result points into buffer
// and is valid only while the caller leaves buffer unchanged. Unlike ReadRecord, it sets no status
// for a bad record.
const BYTE* CQDatabase::GetStoredBody(DWORD id, DWORD* class_code, DWORD* size,
                                      std::vector<BYTE>& buffer) {
  CQDBItem* entry = FindEntry(id, 0, nullptr);
  if (entry == nullptr || entry->object != nullptr || entry->offset == 0 ||
      entry->offset == kDBDeletedOffset) {
    return nullptr;
  }
  CQPartDB* part = GetPartForID(id);
  if (part == nullptr) return nullptr;
  UINT64 length = part->GetFileLength();
  DWORD offset = entry->offset;
  if (offset < kDBHeaderSize || offset >= length) return nullptr;
  CQFile* file = part->GetFile(0);
  if (length - offset < kDBRecordHeaderSize) return nullptr;
  // As in ReadRecord: one read for the header and most bodies.
  DWORD have =
      static_cast<DWORD>(std::min<UINT64>(kFirstRead, length - offset));
  buffer.resize(have);
  ReadAt(file, offset, buffer.data(), have);
  const BYTE* record = buffer.data();
  DWORD stored_size = GetU32(record + 4);
  DWORD stored_id = GetU32(record + 8);
  if (GetU32(record) != 0 || stored_size < kDBRecordHeaderSize ||
      offset + static_cast<UINT64>(stored_size) > length ||
      stored_id > last_id_ || stored_id != id) {
    return nullptr;
  }
  *class_code = GetU32(record + 12);
  if (stored_size > have) {
    buffer.resize(stored_size);
    ReadAt(file, offset, buffer.data(), stored_size);
    // The resize may have moved the buffer, so the earlier pointer cannot be used any more.
    record = buffer.data();
  }
  *size = stored_size - kDBRecordHeaderSize;
  return record + kDBRecordHeaderSize;
}

// ---------------------------------------------------------------------------
// Parts

DWORD CQDatabase::GetPartNumber(DWORD id) { return id / part_unit_size_ + 1; }

CQPartDB* CQDatabase::FindPart(DWORD part_number) {
  // Records read one after the other mostly lie in one part.
  if (last_part_ != nullptr && last_part_->GetPartNumber() == part_number) {
    return last_part_;
  }
  for (CQPosition pos = parts_.GetHeadPosition(); pos != nullptr;) {
    CQPartDB* part = parts_.GetNext(pos);
    // Remembered for the shortcut above.
    if (part->GetPartNumber() == part_number) return last_part_ = part;
  }
  return nullptr;
}

CQPartDB* CQDatabase::GetPartForID(DWORD id) {
  if (!IsOpen()) return nullptr;
  // The number comes from the id itself, not id - 1: with 100000 ids per part, ids 1 to 99999 lie
  // in part 1 and id 100000 starts part 2.
  DWORD number = GetPartNumber(id);
  CQPartDB* part = FindPart(number);
  if (part != nullptr && part->IsOpen()) return part;
  if (part == nullptr) {
    part = new (std::nothrow)
        CQPartDB(directory_.GetString(), name_.GetString(), number, this);
    if (part == nullptr || parts_.AddTail(part) == nullptr) {
      delete part;
      ThrowError(kErrNoMemory);
    }
    part->SetUnitSize(unit_size_);
    part->SetBlockSize(block_size_);
  }
  // A part that fails to open stays in the list, so the next call tries it again and does not add
  // a second one with the same number.
  return part->Open(open_mode_) ? part : nullptr;
}

// ---------------------------------------------------------------------------
// Commit

int CQDatabase::Commit() {
  // With nothing pending the commit succeeds without touching a file.
  if (!HasUpdates()) return 1;
  return CQDBFile::Commit();
}

void CQDatabase::ResetWriteBuffer() {
  CQDBFile::ResetWriteBuffer();
  for (CQPosition pos = parts_.GetHeadPosition(); pos != nullptr;) {
    parts_.GetNext(pos)->ResetWriteBuffer();
  }
}

// Builds every changed record in memory and gives it a new offset; no file is written yet. Records
// are placed after the used end of their part, so the previous record of an object is not
// overwritten.
void CQDatabase::SerializeUpdates() {
  ResetWriteBuffer();
  CQString path;
  GetMainFilePath(path);
  for (CQPosition pos = updates_.GetHeadPosition(); pos != nullptr;) {
    CQUpdateItem* item = updates_.GetNext(pos);
    CQDBNode* page = nullptr;
    CQDBItem* entry = FindEntry(item->id, 0, &page);
    if (entry == nullptr || page == nullptr) {
      SetStatus(15);
      Raise(kErrDBCommit, path);
    }
    // The leaf page holds the record's offset or its deletion mark, so it has to be written even
    // when there is no record to write.
    page->SetModified(1);
    dirty_ = 1;
    if (item->kind == kUpdateDeleted) continue;
    // A change queued for an id that has since been deleted cannot be stored.
    if (entry->offset == kDBDeletedOffset) {
      SetStatus(7);
      Raise(kErrDBCommit, path);
    }
    CQIFDBData* data = DBDataOf(entry->object);
    if (data == nullptr) {
      SetStatus(1);
      Raise(kErrDBCommit, path);
    }
    CQPartDB* part = GetPartForID(item->id);
    if (part == nullptr) {
      // Built only to name the part's file in the error.
      CQPartDB missing(directory_.GetString(), name_.GetString(),
                       GetPartNumber(item->id), this);
      CQString part_path;
      missing.GetMainFilePath(part_path);
      Raise(kErrDBCommit, part_path);
    }
    // The first record of this commit in this part fixes where the part's buffer will go in the
    // file.
    if (part->GetWriteOffset() == 0) part->SetWriteOffset(part->GetUsedEnd());
    DWORD size =
        part->RoundToBlock(data->GetSerialSize() + kDBRecordHeaderSize);
    // The size is set before the header is written, so the header states the rounded length,
    // padding included.
    data->SetStoredSize(size);
    std::vector<BYTE>& buffer = part->GetWriteBuffer();
    // Position in the file is the buffer's start plus what is queued so far: from 5000, a first
    // record of 128 bytes gets 5000 and the next 5128. The sum is 64-bit, so it cannot wrap before
    // the limit is checked.
    UINT64 offset = static_cast<UINT64>(part->GetWriteOffset()) + buffer.size();
    if (offset + size >= kRecordOffsetLimit) Raise(kErrDBFileLimit, path);
    entry->offset = static_cast<DWORD>(offset);
    size_t start = buffer.size();
    // The new bytes are zeroed, which also fills the padding. Growing can move the buffer, so its
    // address is taken afterwards.
    buffer.resize(start + size, 0);
    WriteRecordHeader(data, buffer.data() + start);
  }
}

// The header is four words: 0, size, id, class code, the order ReadRecord and ReadIndexPage
// expect. The buffer must hold the object's whole stored size.
DWORD CQDatabase::WriteRecordHeader(CQIFDBData* object, BYTE* buffer) {
  PutU32(buffer, 0);
  PutU32(buffer + 4, object->GetStoredSize());
  PutU32(buffer + 8, object->GetID());
  PutU32(buffer + 12, object->GetClassCode());
  return kDBRecordHeaderSize + object->WriteBody(buffer + kDBRecordHeaderSize);
}

void CQDatabase::WriteData(int which) {
  CQString path;
  if (!IsWritable()) {
    SetStatus(16);
    GetMainFilePath(path);
    Raise(kErrDBCommit, path);
  }
  // While a database is created its mirror is not open yet (it is made
  // later by copying the main file), but the parts' mirrors exist already
  // and take the same records.
  WriteParts(which);
  CQFile* file = GetFile(which);
  if (dirty_ && root_page_ != nullptr && file->IsOpen()) {
    // The second side is first brought to the length of the database file, since index pages may
    // have been allocated beyond its end.
    if (which == 1 && file->GetLength() < file_length_) {
      SetLengthOf(file, file_length_);
    }
    // The root moves only when it is new; FillHeader then stores this offset.
    root_offset_ = WriteChangedIndex(file);
  }
}

// On each part: flag up, records, header, flag down; the commit syncs the
// part with the database file of that side. The part's flags need no sync
// of their own: the database file's flag is up (and on the device) for as
// long as any part of this side is being written.
void CQDatabase::WriteParts(int which) {
  static const BYTE kFlagUp[4] = {1, 0, 0, 0};
  static const BYTE kFlagDown[4] = {0, 0, 0, 0};
  for (CQPosition pos = parts_.GetHeadPosition(); pos != nullptr;) {
    CQPartDB* part = parts_.GetNext(pos);
    std::vector<BYTE>& buffer = part->GetWriteBuffer();
    // An empty buffer means no new record in this part, so its file is left alone.
    if (buffer.empty()) continue;
    if (!part->IsWritable()) {
      SetStatus(16);
      CQString path;
      part->GetMainFilePath(path);
      Raise(kErrDBCommit, path);
    }
    CQFile* file = part->GetFile(which);
    if (!file->IsOpen()) continue;
    WriteAt(file, 0, kFlagUp, 4);
    if (which == 1) {
      if (file->GetLength() < part->GetFileLength()) {
        SetLengthOf(file, part->GetFileLength());
      }
    } else {
      // Space is taken once, on side 0; side 1 is only lengthened to match, and both sides get the
      // records at the same offset.
      part->Allocate(static_cast<DWORD>(buffer.size()));
    }
    WriteAt(file, part->GetWriteOffset(), buffer.data(),
            static_cast<DWORD>(buffer.size()));
    part->WriteHeader(file);
    WriteAt(file, 0, kFlagDown, 4);
  }
}

void CQDatabase::AddWrittenFiles(int which, CQDBSyncSet& sync, size_t owner) {
  CQDBFile::AddWrittenFiles(which, sync, owner);
  for (CQPosition pos = parts_.GetHeadPosition(); pos != nullptr;) {
    CQPartDB* part = parts_.GetNext(pos);
    // Same test as in WriteParts, so the files listed for syncing are those of parts with new
    // records. The buffers must therefore stay filled until this has run.
    if (!part->GetWriteBuffer().empty()) {
      sync.Add(part->GetDiskFile(which), owner);
    }
  }
}

// Writes the changed pages from the bottom up, because a child's offset must be known before its
// parent's body is written. Returns where the page lies in the file.
DWORD CQDatabase::WriteIndexPages(CQFile* file, CQDBNode* page, DWORD level,
                                  DWORD offset) {
  if (level > 0) {
    for (DWORD i = 0; i < page->GetCount(); ++i) {
      CQDBItem* entry = page->GetItem(i);
      // A page that was never loaded cannot have changed.
      if (entry->object == nullptr) continue;
      entry->offset =
          WriteIndexPages(file, static_cast<CQDBNode*>(entry->object),
                          level - 1, entry->offset);
    }
  }
  if (page->IsModified()) {
    // Only a page without a place gets new space; others are rewritten where they are. The pages
    // stay marked until ClearUpdates, so the second side repeats the writes at the offsets found
    // for the first.
    if (offset == 0) offset = Allocate(page->GetStoredSize());
    std::vector<BYTE> record(page->GetStoredSize(), 0);
    WriteRecordHeader(page, record.data());
    WriteAt(file, offset, record.data(), static_cast<DWORD>(record.size()));
  }
  return offset;
}

DWORD CQDatabase::WriteChangedIndex(CQFile* file) {
  return WriteIndexPages(file, root_page_, GetIndexDepth(), root_offset_);
}

void CQDatabase::ClearModified(CQDBNode* page, DWORD level) {
  page->SetModified(0);
  // Leaf entries hold objects, not pages, so the recursion has to stop here.
  if (level == 0) return;
  for (DWORD i = 0; i < page->GetCount(); ++i) {
    CQDBItem* entry = page->GetItem(i);
    if (entry->object != nullptr) {
      ClearModified(static_cast<CQDBNode*>(entry->object), level - 1);
    }
  }
}

void CQDatabase::ClearUpdates() {
  for (CQPosition pos = updates_.GetHeadPosition(); pos != nullptr;) {
    CQUpdateItem* item = updates_.GetNext(pos);
    // Objects can refer to their update item, so they are told before the list is emptied.
    // Deletions queued by id alone have no object.
    if (item->object != nullptr) item->object->EndUpdate();
  }
  updates_.DeleteAll();
  // Both sides carry every written page now; later commits rewrite only
  // the pages they change.
  if (root_page_ != nullptr) ClearModified(root_page_, GetIndexDepth());
  dirty_ = 0;
}

// ---------------------------------------------------------------------------
// Stored values

DWORD CQDatabase::GetValueSize(const CQValue& value) {
  // Must match, type by type, what WriteValue writes and ReadValue consumes. Each size includes
  // the leading type word: a string "abc" takes 4 + 4 + 3 = 11 bytes, with no terminator, and a
  // date and time takes 4 + 6 * 4 = 28. Null and other types take the type word alone.
  switch (value.GetType()) {
    case CQValue::kLong:
    case CQValue::kDWord:
      return 8;
    case CQValue::kString: {
      const char* text = value.GetString();
      return 8 + static_cast<DWORD>(text != nullptr ? strlen(text) : 0);
    }
    case CQValue::kDate:
    case CQValue::kTime:
      return 16;
    case CQValue::kDateTime:
      return 28;
    case CQValue::kInt64:
      return 12;
    default:
      return 4;
  }
}

// The caller provides at least GetValueSize bytes; the result is the number written.
DWORD CQDatabase::WriteValue(BYTE* buffer, const CQValue& value) {
  int type = value.GetType();
  PutU32(buffer, static_cast<DWORD>(type));
  switch (type) {
    case CQValue::kLong:
    case CQValue::kDWord:
      PutU32(buffer + 4, value.GetDWord());
      return 8;
    case CQValue::kString: {
      const char* text = value.GetString();
      DWORD length = text != nullptr ? static_cast<DWORD>(strlen(text)) : 0;
      PutU32(buffer + 4, length);
      // Skipped for an empty string, whose text pointer may be null.
      if (length > 0) memcpy(buffer + 8, text, length);
      return 8 + length;
    }
    case CQValue::kDate:
    case CQValue::kTime:
    case CQValue::kDateTime: {
      // Starts as zeros, so a missing date or time is stored as zeros. A time alone starts at
      // fields[3]: 12:30:45 is written as the type word, then 12, 30 and 45.
      DWORD fields[6] = {};
      const CQDate* date = value.GetDate();
      const CQTime* time = value.GetTime();
      if (date != nullptr) {
        fields[0] = static_cast<DWORD>(date->year);
        fields[1] = static_cast<DWORD>(date->month);
        fields[2] = static_cast<DWORD>(date->day);
      }
      if (time != nullptr) {
        fields[3] = static_cast<DWORD>(time->hour);
        fields[4] = static_cast<DWORD>(time->minute);
        fields[5] = static_cast<DWORD>(time->second);
      }
      const DWORD* first = type == CQValue::kTime ? fields + 3 : fields;
      int count = type == CQValue::kDateTime ? 6 : 3;
      for (int i = 0; i < count; ++i) PutU32(buffer + 4 + i * 4, first[i]);
      return 4 + count * 4;
    }
    case CQValue::kInt64: {
      UINT64 bits = static_cast<UINT64>(value.GetInt64());
      // The low half goes first, and ReadValue joins the halves in the same order.
      PutU32(buffer + 4, static_cast<DWORD>(bits));
      PutU32(buffer + 8, static_cast<DWORD>(bits >> 32));
      return 12;
    }
    default:
      return 4;
  }
}

// Returns the bytes consumed, so a caller can step to the next value, or -1 if the buffer ends too
// early. The value is set to null first and stays null on failure.
int CQDatabase::ReadValue(const BYTE* buffer, DWORD size, CQValue& value) {
  value.SetNull();
  if (size < 4) return -1;
  int type = static_cast<int>(GetU32(buffer));
  auto field = [buffer](int i) {
    return static_cast<int>(GetU32(buffer + 4 + i * 4));
  };
  switch (type) {
    case CQValue::kLong:
    case CQValue::kDWord:
      if (size < 8) return -1;
      if (type == CQValue::kLong) {
        value.SetLong(field(0));
      } else {
        value.SetDWord(GetU32(buffer + 4));
      }
      return 8;
    case CQValue::kString: {
      if (size < 8) return -1;
      DWORD length = GetU32(buffer + 4);
      // Compared by subtraction, since 8 + length could wrap for a huge stored length; size is at
      // least 8 here.
      if (length > size - 8) return -1;
      value.SetString(reinterpret_cast<const char*>(buffer + 8), length);
      return static_cast<int>(8 + length);
    }
    case CQValue::kDate:
    case CQValue::kTime: {
      if (size < 16) return -1;
      if (type == CQValue::kDate) {
        CQDate date;
        date.year = field(0);
        date.month = field(1);
        date.day = field(2);
        value.SetDate(date);
      } else {
        CQTime time;
        time.hour = field(0);
        time.minute = field(1);
        time.second = field(2);
        value.SetTime(time);
      }
      return 16;
    }
    case CQValue::kDateTime: {
      if (size < 28) return -1;
      CQDateTime date_time;
      date_time.year = field(0);
      date_time.month = field(1);
      date_time.day = field(2);
      date_time.hour = field(3);
      date_time.minute = field(4);
      date_time.second = field(5);
      value.SetDateTime(date_time);
      return 28;
    }
    case CQValue::kInt64: {
      if (size < 12) return -1;
      UINT64 bits = GetU32(buffer + 4) | static_cast<UINT64>(GetU32(buffer + 8))
                                             << 32;
      value.SetInt64(static_cast<INT64>(bits));
      return 12;
    }
    default:
      // Null and unknown types leave the value null and consume just the type word.
      return 4;
  }
}

// ---------------------------------------------------------------------------
// Working directories of Optimize

void CQDatabase::GetDupDirectory(CQString& out) {
  // With the directory /data this gives /data/dup.
  out.Format("%s/%s", directory_.GetString(), "dup");
}

void CQDatabase::GetOrgDirectory(CQString& out) {
  out.Format("%s/%s", directory_.GetString(), "org");
}
