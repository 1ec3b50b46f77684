/*
 * Builds the B-tree object for a class code: the untyped kinds under named constants, the
 * key-typed ones under two-digit numbers. A code without a case here is passed on to
 * CreateDBBTreeNode(), whose answer is returned unchanged, so one call covers trees and nodes
 * alike. Running out of memory for a tree throws error 1.
 */
#include "core/db_btree_typed.h"

#include <new>

#include "core/exception.h"

namespace {

// A null from the nothrow new never reaches the caller, so a null result can only come from
// CreateDBBTreeNode().
template <typename T>
CQObject* New(CQDatabase* database) {
  CQObject* object = new (std::nothrow) T(database);
  if (object == nullptr) ThrowError(1);
  return object;
}

}  // namespace

CQObject* CreateDBBTreeObject(DWORD class_code, CQDatabase* database) {
  switch (class_code) {
    // The named codes must differ from each number used below, since a switch with a repeated
    // value does not compile.
    case kDBBTreeCode:
      return New<CQDBBTree>(database);
    case kDBBTreeMapCode:
      return New<CQDBBTreeMap>(database);
    case kDBBTreeUniqueMapCode:
      return New<CQDBBTreeUniqueMap>(database);
    case kDBBTreeRelationMapCode:
      return New<CQDBBTreeRelationMap>(database);
    case kDBBTreeUniqueRelationMapCode:
      return New<CQDBBTreeUniqueRelationMap>(database);
    case kDBBTreeTableCode:
      return New<CQDBBTreeTable>(database);
    case kDBBTreeIndexCode:
      return New<CQDBBTreeIndex>(database);
    // In the numbered codes the tens digit stands for the key type and the units digit for the
    // kind: 1 map, 2 unique map, 3 relation map, 4 unique relation map, 5 table, 6 index. So 44 is
    // the string type with kind 4 and builds CQDBBTreeUniqueRelationStringMap.
    case 31:
      return New<CQDBBTreeLongMap>(database);
    case 32:
      return New<CQDBBTreeUniqueLongMap>(database);
    case 33:
      return New<CQDBBTreeRelationLongMap>(database);
    case 34:
      return New<CQDBBTreeUniqueRelationLongMap>(database);
    case 35:
      return New<CQDBBTreeLongTable>(database);
    case 36:
      return New<CQDBBTreeLongIndex>(database);
    case 41:
      return New<CQDBBTreeStringMap>(database);
    case 42:
      return New<CQDBBTreeUniqueStringMap>(database);
    case 43:
      return New<CQDBBTreeRelationStringMap>(database);
    case 44:
      return New<CQDBBTreeUniqueRelationStringMap>(database);
    case 45:
      return New<CQDBBTreeStringTable>(database);
    case 46:
      return New<CQDBBTreeStringIndex>(database);
    case 51:
      return New<CQDBBTreeDateMap>(database);
    case 52:
      return New<CQDBBTreeUniqueDateMap>(database);
    case 53:
      return New<CQDBBTreeRelationDateMap>(database);
    case 54:
      return New<CQDBBTreeUniqueRelationDateMap>(database);
    case 55:
      return New<CQDBBTreeDateTable>(database);
    case 56:
      return New<CQDBBTreeDateIndex>(database);
    // Time keys have a table and an index but no maps here, so their numbers start at 65.
    case 65:
      return New<CQDBBTreeTimeTable>(database);
    case 66:
      return New<CQDBBTreeTimeIndex>(database);
    case 71:
      return New<CQDBBTreeDateTimeMap>(database);
    case 72:
      return New<CQDBBTreeUniqueDateTimeMap>(database);
    case 73:
      return New<CQDBBTreeRelationDateTimeMap>(database);
    case 74:
      return New<CQDBBTreeUniqueRelationDateTimeMap>(database);
    case 75:
      return New<CQDBBTreeDateTimeTable>(database);
    case 76:
      return New<CQDBBTreeDateTimeIndex>(database);
    case 81:
      return New<CQDBBTreeInt64Map>(database);
    case 82:
      return New<CQDBBTreeUniqueInt64Map>(database);
    case 83:
      return New<CQDBBTreeRelationInt64Map>(database);
    case 84:
      return New<CQDBBTreeUniqueRelationInt64Map>(database);
    case 85:
      return New<CQDBBTreeInt64Table>(database);
    case 86:
      return New<CQDBBTreeInt64Index>(database);
    case 91:
      return New<CQDBBTreeDWORDMap>(database);
    case 92:
      return New<CQDBBTreeUniqueDWORDMap>(database);
    case 93:
      return New<CQDBBTreeRelationDWORDMap>(database);
    case 94:
      return New<CQDBBTreeUniqueRelationDWORDMap>(database);
    case 95:
      return New<CQDBBTreeDWORDTable>(database);
    case 96:
      return New<CQDBBTreeDWORDIndex>(database);
    default:
      return CreateDBBTreeNode(class_code, database);
  }
}
