// The product user logic: the handset id of a user and the unique index
// "XIDIndex" that keeps each id with one user.
#include <cstring>

#include "base/exception.h"
#include "base/value.h"
#include "common/tovi_user_logic.h"
#include "common/tovi_user_records.h"
#include "db/btree_interfaces.h"

namespace {

constexpr char kXID[] = "XID";
constexpr char kXIDIndex[] = "XIDIndex";

CQValue XIDKey(const char* xid) {
  CQValue key;
  key.SetString(xid);
  return key;
}

// Null and the empty text both count as no handset id, for arguments and stored values alike.
int IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

const char* CQToviUserLogic::GetRecordXID(CQObject* user) {
  return GetStringProperty(user, kXID);
}

const char* CQToviUserLogic::GetUserXID(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordXID(user) : nullptr;
}

CQObject* CQToviUserLogic::GetXIDIndex(int create) {
  return GetNamedRecord(kXIDIndex, create, kXIDUniqueRelationMapType);
}

CQObject* CQToviUserLogic::FindRecordByXID(const char* xid, int writable) {
  if (IsEmpty(xid)) return nullptr;
  // A writable lookup also asks for a missing index to be made; a read-only one then finds nobody.
  CQObject* index = GetXIDIndex(writable);
  if (index == nullptr) return nullptr;
  return ToMap(index)->Find(XIDKey(xid));
}

DWORD CQToviUserLogic::FindUserIDByXID(const char* xid, int writable) {
  CQObject* user = FindRecordByXID(xid, writable);
  if (user == nullptr) return 0;
  // A deleted user's record stays stored, with its handset id: it must not
  // log in any more.
  DWORD uid = GetObjectID(user);
  return UserExists(uid, writable) ? uid : 0;
}

void CQToviUserLogic::SetUserXID(DWORD uid, const char* xid) {
  if (IsEmpty(xid)) ThrowError(kErrNoObject);
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  CQObject* index_object = GetXIDIndex(1);
  if (index_object == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFMap* index = ToMap(index_object);
  const char* old = GetRecordXID(user);
  if (IsEmpty(old)) {
    // Add() refuses a handset id that is already a key, and the throw comes before the property is
    // written, so the record keeps matching the index.
    if (!index->Add(XIDKey(xid), user)) ThrowError(kErrRecordUnavailable);
  } else if (strcmp(old, xid) != 0) {
    // Moves the one entry instead of deleting and adding. From "A1" to "B2" the user's entry
    // changes its key; if "B2" is taken, the throw leaves "A1" in both places.
    if (!index->ChangeKey(XIDKey(old), XIDKey(xid))) {
      ThrowError(kErrRecordUnavailable);
    }
  }
  SetStringProperty(user, kXID, xid);
}

void CQToviUserLogic::ClearUserXID(DWORD uid) {
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) return;
  const char* old = GetRecordXID(user);
  if (IsEmpty(old)) return;
  // No index is made just to delete from it. The entry goes first, while the record still holds
  // the id that serves as its key.
  CQObject* index = GetXIDIndex(0);
  if (index != nullptr) ToMap(index)->Delete(XIDKey(old));
  DeleteProperty(user, kXID);
}
