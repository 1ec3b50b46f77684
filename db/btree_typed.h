// Key-typed B-tree maps, tables and indexes: each generic kind of
// db/btree_map.h and db/btree_table.h in one variant per key type that accepts
// keys of that CQValue type only. Every lookup or change by key of a refused
// type raises kErrBTreeKeyType (16) before anything changes (page and range
// creators take their keys unchecked); a null key is refused too.
//
// Class code = 10 x key type + kind, with key type = CQValue type + 1
// (3 Long, 4 String, 5 Date, 6 Time, 7 DateTime, 8 Int64, 9 DWORD) and kind
// 1 map, 2 unique map, 3 relation map, 4 unique relation map, 5 table,
// 6 index. Time keys exist for tables and indexes only (65, 66; 61-64 are
// no classes). Everything but the class code and the key check is the base
// kind's.
//
// CreateDBBTreeObject is the engine factory for every stored B-tree class:
// the trees 11-17, their nodes 21-28 and this family 31-96.
#ifndef TOVI_DB_BTREE_TYPED_H_
#define TOVI_DB_BTREE_TYPED_H_

#include "db/btree_map.h"
#include "db/btree_table.h"
#include "db/stored_btree.h"

// A generic kind `Base` with class code `kCode` that accepts keys of the
// CQValue type `kKeyType` only.
template <typename Base, DWORD kCode, int kKeyType>
class CQDBBTreeKeyed : public Base {
 public:
  explicit CQDBBTreeKeyed(CQDatabase* database) : Base(database) {}
  DWORD GetClassCode() override { return kCode; }
  int CheckKey(const CQValue& key) override {
    return key.GetType() == kKeyType;
  }
};

class CQDBBTreeLongMap
    : public CQDBBTreeKeyed<CQDBBTreeMap, 31, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueLongMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 32, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationLongMap
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 33, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationLongMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 34, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeLongTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 35, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeLongIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 36, CQValue::kLong> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeStringMap
    : public CQDBBTreeKeyed<CQDBBTreeMap, 41, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueStringMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 42, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationStringMap
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 43, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationStringMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 44, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeStringTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 45, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeStringIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 46, CQValue::kString> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateMap
    : public CQDBBTreeKeyed<CQDBBTreeMap, 51, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueDateMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 52, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationDateMap
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 53, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationDateMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 54, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 55, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 56, CQValue::kDate> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeTimeTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 65, CQValue::kTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeTimeIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 66, CQValue::kTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateTimeMap
    : public CQDBBTreeKeyed<CQDBBTreeMap, 71, CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueDateTimeMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 72, CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationDateTimeMap
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 73, CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationDateTimeMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 74,
                            CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateTimeTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 75, CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDateTimeIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 76, CQValue::kDateTime> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeInt64Map
    : public CQDBBTreeKeyed<CQDBBTreeMap, 81, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueInt64Map
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 82, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationInt64Map
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 83, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationInt64Map
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 84, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeInt64Table
    : public CQDBBTreeKeyed<CQDBBTreeTable, 85, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeInt64Index
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 86, CQValue::kInt64> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDWORDMap
    : public CQDBBTreeKeyed<CQDBBTreeMap, 91, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueDWORDMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueMap, 92, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeRelationDWORDMap
    : public CQDBBTreeKeyed<CQDBBTreeRelationMap, 93, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeUniqueRelationDWORDMap
    : public CQDBBTreeKeyed<CQDBBTreeUniqueRelationMap, 94, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDWORDTable
    : public CQDBBTreeKeyed<CQDBBTreeTable, 95, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

class CQDBBTreeDWORDIndex
    : public CQDBBTreeKeyed<CQDBBTreeIndex, 96, CQValue::kDWord> {
 public:
  using CQDBBTreeKeyed::CQDBBTreeKeyed;
};

// A new, unregistered stored B-tree object (tree, node or key-typed kind) for
// `class_code`, built for `database`; null for any other code. kErrNoMemory (1)
// on allocation failure.
CQObject* CreateDBBTreeObject(DWORD class_code, CQDatabase* database);

#endif  // TOVI_DB_BTREE_TYPED_H_
