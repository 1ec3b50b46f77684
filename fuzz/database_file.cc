// Fuzz target: opening, checking, reading and restoring a database whose
// files are damaged.
//
// Once per process a sound database is made: records with values of every
// type and linked details, a list, a relation list, a value array and
// B-tree maps, tables and indexes of several kinds, spread over several
// part files and index levels, with rewritten and deleted records. Each
// input copies its files and damages them with a series of patches:
//
//   byte  file (index into the sorted file names, modulo their number)
//   byte  action: 0-3 overwrite, 4 truncate, 5 remove, 6 append,
//         7 write a 32-bit word (the patch's first four bytes) at a
//         multiple of 4
//   u32   offset (little-endian, modulo the file length + 1)
//   byte  n, then n bytes
//
// Then the database is opened for reading and every object and collection
// is loaded and walked, both sides are checked, the main side is restored
// from the mirror when only the mirror is sound (it must then check sound),
// and the database is opened for writing and a change committed. Every
// failure must be one of the system's own errors.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/exception.h"
#include "db/btree_interfaces.h"
#include "db/btree_typed.h"
#include "db/database.h"
#include "db/object_creator.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "db/stored_value_array.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"

namespace {

// The most entries any walk of the sound database meets, with room to
// spare; a walk beyond it runs in a circle.
const int kWalkLimit = 20000;

CQDBObjectCreator g_creator;

CQValue Long(int n) {
  CQValue value;
  value.SetLong(n);
  return value;
}

CQValue Text(const std::string& text) {
  CQValue value;
  value.SetString(text.c_str());
  return value;
}

// A value of each stored type, chosen by `n`.
CQValue AnyValue(int n) {
  CQValue value;
  switch (n % 7) {
    case 0:
      value.SetLong(-n);
      break;
    case 1:
      value.SetString(std::string(n % 40, "\x93\xfa\x95\xf1"[n % 4]).c_str());
      break;
    case 2: {
      CQDate d;
      d.Set(2000 + n % 30, 1 + n % 12, 1 + n % 28);
      value.SetDate(d);
      break;
    }
    case 3: {
      CQTime t;
      t.hour = n % 24;
      t.minute = n % 60;
      t.second = 7;
      value.SetTime(t);
      break;
    }
    case 4:
      value.SetDateTime(CQDateTime(1700000000LL + n * 3600LL));
      break;
    case 5:
      value.SetInt64(static_cast<INT64>(n) << 40);
      break;
    default:
      value.SetDWord(0xFFFF0000u + n);
      break;
  }
  return value;
}

CQDBStdObject* Record(CQObject* object) {
  return dynamic_cast<CQDBStdObject*>(object);
}

// The sound database "t" in `directory`.
void MakeSoundDatabase(const std::string& directory) {
  CQDatabase db(directory.c_str(), "t", &g_creator);
  db.SetUnitSize(4096);
  db.SetIndexUnitSize(8);
  db.SetPartUnitSize(40);
  FUZZ_CHECK(db.Open(kDBWrite) == 1);
  CQIFObject* root = db.GetRootObject()->GetIFObject();
  root->SetValue("title", Text("root"));
  CQIFDBList* list =
      root->GetOrCreateObject("all", kDBListClassCode)->GetIFDBList();
  CQIFDBList* related =
      root->GetOrCreateObject("related", kDBRelationListClassCode)
          ->GetIFDBList();
  CQIFValues* values =
      root->GetOrCreateObject("values", kDBValuesClassCode)->GetIFValues();
  CQIFMap* map = root->GetOrCreateObject("map", kDBBTreeMapCode)->GetIFMap();
  CQIFMap* relation =
      root->GetOrCreateObject("relation", kDBBTreeRelationMapCode)->GetIFMap();
  CQIFMap* by_number = root->GetOrCreateObject("numbers", 31)->GetIFMap();
  CQIFTable* table =
      root->GetOrCreateObject("table", kDBBTreeTableCode)->GetIFTable();
  CQIFIndex* index =
      root->GetOrCreateObject("index", kDBBTreeIndexCode)->GetIFIndex();
  std::vector<DWORD> ids;
  // Maps, tables and indexes get more than one node's worth (50) of
  // entries, so that each has trunk nodes.
  for (int i = 0; i < 120; ++i) {
    if (i % 2 == 0) {
      CQObject* object = db.NewObject(kDBStdObjectClassCode);
      CQDBStdObject* record = Record(object);
      for (int k = 0; k < 7; ++k)
        record->SetValue(("v" + std::to_string(k)).c_str(), AnyValue(i + k));
      Record(record->GetOrCreateObject("detail", kDBStdObjectClassCode))
          ->SetValue("of", Long(i));
      list->AddTail(object);
      if (i % 3 == 0) related->AddTail(object);
      relation->Add(Long(i % 9), object);
      map->Add(Text("k" + std::to_string(i % 70)), db.NewObject(2));
      ids.push_back(record->GetID());
    }
    values->Add(AnyValue(i));
    if (i < 60) by_number->Add(Long(i), db.NewObject(2));
    table->SetAt(Text("t" + std::to_string(i)), AnyValue(i));
    index->Add(Long(i % 11), Long(i));
    if (i % 30 == 29) FUZZ_CHECK(db.Commit() == 1);
  }
  for (size_t i = 0; i < ids.size(); i += 4)
    Record(db.GetObject(ids[i]))->SetValue("round", Long(1));
  for (size_t i = 5; i < ids.size(); i += 7) list->Remove(ids[i]);
  FUZZ_CHECK(db.Commit() == 1);
}

std::vector<std::string> FileNames(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.' && entry->d_type == DT_REG)
        names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), file)) > 0)
      bytes.append(block, n);
    fclose(file);
  }
  return bytes;
}

// File name -> bytes of the sound database.
const std::map<std::string, std::string>& SoundFiles() {
  static std::map<std::string, std::string> files;
  if (files.empty()) {
    std::string directory = FuzzTempDir() + "/sound";
    mkdir(directory.c_str(), 0700);
    MakeSoundDatabase(directory);
    for (const std::string& name : FileNames(directory)) {
      files[name] = ReadWhole(directory + "/" + name);
      if (getenv("TOVI_FUZZ_DUMP") != nullptr)
        fprintf(stderr, "%s %zu\n", name.c_str(), files[name].size());
    }
  }
  return files;
}

DWORD Word(const std::string& bytes, size_t at) {
  DWORD word = 0;
  for (int i = 3; i >= 0; --i)
    word = word << 8 | static_cast<BYTE>(bytes[at + i]);
  return word;
}

// The damaged files of this input; a removed file has no entry.
std::map<std::string, std::string> DamagedFiles(const std::string& input) {
  std::map<std::string, std::string> files = SoundFiles();
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  size_t at = 0;
  while (at + 7 <= input.size()) {
    const std::string& name =
        names[static_cast<BYTE>(input[at]) % names.size()];
    int action = static_cast<BYTE>(input[at + 1]) % 8;
    size_t n = std::min<size_t>(static_cast<BYTE>(input[at + 6]),
                                input.size() - at - 7);
    std::string patch = input.substr(at + 7, n);
    DWORD where = Word(input, at + 2);
    at += 7 + n;
    if (action == 5) {
      files.erase(name);
      continue;
    }
    std::string& bytes = files[name];
    size_t offset = where % (bytes.size() + 1);
    switch (action) {
      case 4:
        bytes.resize(offset);
        break;
      case 6:
        bytes += patch;
        break;
      case 7:
        patch.resize(4, '\0');
        offset &= ~static_cast<size_t>(3);
        bytes.replace(offset, std::min<size_t>(4, bytes.size() - offset),
                      patch);
        break;
      default:
        bytes.replace(offset, std::min(n, bytes.size() - offset), patch);
        break;
    }
  }
  return files;
}

void WriteFiles(const std::string& directory,
                const std::map<std::string, std::string>& files) {
  ClearFuzzTempDir();
  mkdir(directory.c_str(), 0700);
  for (const auto& file : files)
    WriteFuzzFile(directory + "/" + file.first, file.second);
}

// Walks a collection's entries both ways; FUZZ_CHECK when it never ends.
template <typename Iterator, typename Key, typename Item>
void WalkEntries(Iterator* it, Key& key, Item& item) {
  if (it == nullptr) return;
  int n = 0;
  it->MoveFirst();
  while (it->GetNextEntry(key, item)) FUZZ_CHECK(++n < kWalkLimit);
  n = 0;
  it->MoveLast();
  while (it->GetPrevEntry(key, item)) FUZZ_CHECK(++n < kWalkLimit);
  n = 0;
  it->MoveFirst();
  while (it->GetNext() != nullptr) FUZZ_CHECK(++n < kWalkLimit);
}

// Loads everything `object` refers to.
void WalkObject(CQObject* object) {
  if (CQIFObject* fields = object->GetIFObject()) {
    int n = 0;
    for (CQPosition pos = fields->GetFirstValuePosition(); pos != nullptr;) {
      fields->GetNextValue(pos);
      FUZZ_CHECK(++n < kWalkLimit);
    }
    for (CQPosition pos = fields->GetFirstObjectPosition(); pos != nullptr;) {
      fields->GetNextObject(pos);
      FUZZ_CHECK(++n < kWalkLimit);
    }
  }
  if (CQIFDBList* list = object->GetIFDBList()) {
    int count = list->GetCount();
    for (int i = 0; i < count && i < kWalkLimit; ++i) list->GetAt(i);
    if (CQIFIterator* it = list->CreateIterator()) {
      int n = 0;
      while (it->GetNext() != nullptr) FUZZ_CHECK(++n < kWalkLimit);
    }
  }
  if (CQIFValues* values = object->GetIFValues()) {
    for (int i = 0; i < values->GetCount() && i < kWalkLimit; ++i)
      values->GetAt(i);
  }
  CQValue key, value;
  DWORD id = 0;
  CQString dump;
  if (CQIFMap* map = object->GetIFMap()) {
    map->GetCount();
    WalkEntries(map->CreateIterator(), key, id);
    map->Find(key);
    map->Recount();
    map->Dump(dump);
  }
  if (CQIFTable* table = object->GetIFTable()) {
    table->GetCount();
    WalkEntries(table->CreateIterator(), key, value);
    table->Find(key);
  }
  if (CQIFIndex* index = object->GetIFIndex()) {
    index->GetCount();
    WalkEntries(index->CreateIterator(), key, value);
    index->Find(key);
  }
}

// Runs `step`; a raised error must carry a code, a file exception is
// deleted as every catcher does. 1 when the step raised nothing.
template <typename Step>
int Guarded(Step step) {
  try {
    step();
    return 1;
  } catch (const CQException&) {
    FUZZ_CHECK(g_Error.GetCode() != 0);
  } catch (CQFileException* e) {
    delete e;
  }
  return 0;
}

void ReadAll(const std::string& directory, DWORD last_sound_id) {
  CQDatabase db(directory.c_str(), "t", &g_creator);
  Guarded([&] {
    if (db.Open(kDBRead) != 1) return;
    DWORD last = std::min(db.GetLastID(), last_sound_id + 50);
    for (DWORD id = 1; id <= last; ++id) {
      if (CQObject* object = db.GetObject(id)) WalkObject(object);
    }
  });
}

int CheckSide(const std::string& directory, int which) {
  CQDatabase db(directory.c_str(), "t", &g_creator);
  int sound = 0;
  Guarded([&] { sound = db.Check(which); });
  return sound;
}

void WriteChange(const std::string& directory) {
  CQDatabase db(directory.c_str(), "t", &g_creator);
  Guarded([&] {
    if (db.Open(kDBWrite) != 1) return;
    CQObject* root = db.GetRootObject();
    if (root == nullptr || root->GetIFObject() == nullptr) return;
    root->GetIFObject()->SetValue("changed", Long(1));
    db.NewObject(kDBStdObjectClassCode);
    db.Commit();
  });
}

DWORD LastSoundID() {
  static DWORD last = 0;
  if (last == 0) {
    const std::string& main = SoundFiles().at("t.dbf");
    last = Word(main, 24);
  }
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string directory = FuzzTempDir() + "/db";
  DWORD last_sound_id = LastSoundID();
  WriteFiles(directory, DamagedFiles(InputBytes(data, size)));

  ReadAll(directory, last_sound_id);
  int main_sound = CheckSide(directory, 0);
  int mirror_sound = CheckSide(directory, 1);
  if (!main_sound && mirror_sound) {
    CQDatabase db(directory.c_str(), "t", &g_creator);
    if (Guarded([&] { db.Restore(0); })) {
      FUZZ_CHECK(CheckSide(directory, 0) == 1);
      ReadAll(directory, last_sound_id);
    }
  }
  WriteChange(directory);
  return 0;
}
