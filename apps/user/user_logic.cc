/*
 * Keeps users and groups as database records that are reached through lists linked from the
 * database root. Reads copy a record into CQUserData or CQGroupData; writes find or create the
 * record and pass it to a store method, which sets the texts and then brings the links into line.
 * A membership is held twice, in the group's user list and in the user's group list, and
 * AddGroupMember and the store methods keep the two in step. Mail addresses have an index of their
 * own, maintained by SetUserEMail. Lookups that find nothing give null or 0, while writes mostly
 * raise an error.
 */
#include "apps/user/user_logic.h"

#include "base/exception.h"
#include "base/sjis.h"
#include "base/value.h"
#include "db/stored_list.h"
#include "db/stored_record.h"
#include "mail/mail_address.h"

namespace {

// The text without its ASCII spaces (double-byte characters kept whole).
CQString WithoutSpaces(const char* text) {
  CQString out;
  for (const char* p = text; *p != '\0'; ++p) {
    // A lead byte is copied together with its trail byte, so a pair is not tested as two single
    // characters. The test of p[1] keeps a lone lead byte at the end of the text from carrying the
    // loop past the terminating null.
    if (IsSjisLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      out.AppendChar(*p);
      out.AppendChar(*++p);
    } else if (*p != ' ') {
      out.AppendChar(*p);
    }
  }
  return out;
}

CQValue StringValue(const char* text) {
  CQValue value;
  value.SetString(text);
  return value;
}

// The address part of a mail text, the key of "EMailIndex".
CQString AddressKey(const char* email) {
  // Only the address part becomes the key, so two entries that differ just in their display name
  // meet on the same key.
  CQMailAddress address;
  ParseMailAddress(email, address);
  return address.address;
}

}  // namespace

CQUserLogic::CQUserLogic(CQSystem* system)
    : CQLogicBase(system), login_uid_(0) {}

CQUserLogic::~CQUserLogic() {}

int CQUserLogic::IsEmptyText(const char* text) {
  return text == nullptr || *text == '\0';
}

// ---- Root records and names ----

CQObject* CQUserLogic::OpenRootLink(const char* link, int writable,
                                    int type_id) {
  return OpenLinked(GetDatabaseDirectory(), GetDatabaseName(), link, writable,
                    type_id, 0, kLogicUnitSize);
}

CQObject* CQUserLogic::GetUserList(int writable) {
  return OpenRootLink(GetUserListName(), writable, GetUserListTypeID());
}

CQObject* CQUserLogic::GetGroupList(int writable) {
  return OpenRootLink(GetGroupListName(), writable, GetGroupListTypeID());
}

CQObject* CQUserLogic::GetDeletedUserMap(int writable) {
  return OpenRootLink(GetDeletedUserMapName(), writable,
                      GetDeletedUserMapTypeID());
}

CQObject* CQUserLogic::GetEMailIndex(int writable) {
  return OpenRootLink(GetEMailIndexName(), writable, GetEMailIndexTypeID());
}

CQObject* CQUserLogic::GetNamedRecord(const char* link, int writable,
                                      int type_id) {
  return OpenRootLink(link, writable, type_id);
}

void CQUserLogic::CloseUserDatabase() {
  CloseDatabase(GetDatabaseDirectory(), GetDatabaseName(), 1);
}

void CQUserLogic::FormatID(DWORD id, CQString& out) {
  out.Format("%d", static_cast<int>(id));
}

void CQUserLogic::FormatRecordID(CQObject* record, CQString& out) {
  FormatID(GetObjectID(record), out);
}

void CQUserLogic::GetPersonalDatabaseName(DWORD uid, CQString& out) {
  // For user 12 this is the personal directory, a slash and "12", the same two parts that
  // OpenUserDatabase passes separately.
  out.Format("%s/%d", GetPersonalDirectory(), static_cast<int>(uid));
}

// ---- Lists ----

void CQUserLogic::AppendListIDs(CQObject* list, CQDWordArray& out) {
  // A null list counts as empty, which lets callers pass on the result of a failed lookup. The ids
  // are added to what the array already holds, so callers that want only this list empty the array
  // first.
  if (list == nullptr) return;
  CQIFList* entries = ToList(list);
  int count = entries->GetCount();
  CQIFIterator* it = GetListIterator(entries);
  // The loop runs by the count and not until the first null, because a null entry is skipped here
  // and does not mean the end of the list.
  for (int i = 0; i < count; ++i) {
    CQObject* member = it->GetNext();
    if (member != nullptr) out.Add(GetObjectID(member));
  }
}

CQObject* CQUserLogic::GetRecordList(CQObject* record, const char* link,
                                     int type_id) {
  // A null record gives a null list, so the "ByID" methods can hand over the result of their
  // search untested. The type id is passed on only when the record's database is writable;
  // otherwise -1 takes its place.
  if (record == nullptr) return nullptr;
  return GetLinked(record, link, IsDatabaseWritable(record) ? type_id : -1);
}

// ---- Users, reading ----

void CQUserLogic::GetUserIDs(CQDWordArray& out, int writable) {
  out.RemoveAll();
  AppendListIDs(GetUserList(writable), out);
}

int CQUserLogic::GetUserCount(int writable) {
  CQObject* list = GetUserList(writable);
  // Counts the list's entries, while GetUserIDs skips null ones, so the two numbers need not
  // agree.
  return list != nullptr ? ToList(list)->GetCount() : 0;
}

// Searches the current users only. DeleteUser moves a record out of this list, so a deleted user
// is not found here; GetAnyUserName also looks among the deleted.
CQObject* CQUserLogic::FindUserRecord(DWORD uid, int writable) {
  CQObject* list = GetUserList(writable);
  return list != nullptr ? ToDBList(list)->Find(uid) : nullptr;
}

int CQUserLogic::UserExists(DWORD uid, int writable) {
  return FindUserRecord(uid, writable) != nullptr;
}

int CQUserLogic::GetUserData(DWORD uid, int writable, CQUserData& out) {
  CQObject* user = FindUserRecord(uid, writable);
  // For an unknown user `out` stays as the caller left it, so the result must be tested before the
  // data is used.
  if (user == nullptr) return 0;
  ReadUserData(user, out);
  return 1;
}

void CQUserLogic::ReadUserData(CQObject* user, CQUserData& out) {
  // A missing property reads as an empty text, so each text field is overwritten and nothing
  // remains from an earlier use of `out`.
  auto text = [&](const char* name) {
    const char* value = GetStringProperty(user, name);
    return CQString(value != nullptr ? value : "");
  };
  out.uid = GetObjectID(user);
  out.name = text("Name");
  out.last_name = text("LastName");
  out.first_name = text("FirstName");
  out.email = text("EMail");
  out.tel = text("Tel");
  out.mobile_address = text("MobileAddress");
  out.mobile_number = text("MobileNumber");
  out.memo = text("Memo");
  out.password = text(GetPasswordKey());
  out.group_ids.RemoveAll();
  AppendListIDs(GetUserGroupList(user), out.group_ids);
  out.fgid = GetLongProperty(user, "FGID", 0);
  out.spuid = GetDWordProperty(user, "SPUID", 0);
  out.staff_ids.RemoveAll();
  GetRecordStaffIDs(user, out.staff_ids, 0);
}

// Fills the id, the name and the mobile address and leaves the other fields alone. Data read this
// way is not fit for ModifyUser, which would store the unfilled fields over the user's real ones.
void CQUserLogic::ReadUserListData(CQObject* user, CQUserData& out) {
  const char* name = GetStringProperty(user, "Name");
  const char* address = GetStringProperty(user, "MobileAddress");
  out.uid = GetObjectID(user);
  out.name = name != nullptr ? name : "";
  out.mobile_address = address != nullptr ? address : "";
}

const char* CQUserLogic::GetRecordName(CQObject* user) {
  return GetStringProperty(user, "Name");
}

const char* CQUserLogic::GetUserName(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordName(user) : nullptr;
}

const char* CQUserLogic::GetAnyUserName(DWORD uid, int writable) {
  const char* name = GetUserName(uid, writable);
  if (name != nullptr) return name;
  // DeleteUser keeps the record in this map under its old id, so the name of a deleted user can
  // still be shown. After DeleteAllUsers the map is empty and such names are gone.
  CQObject* deleted = GetDeletedUserMap(writable);
  if (deleted == nullptr) return nullptr;
  CQObject* user = ToMap(deleted)->Find(DWordValue(uid));
  return user != nullptr ? GetRecordName(user) : nullptr;
}

const char* CQUserLogic::GetRecordEMail(CQObject* user) {
  return GetStringProperty(user, "EMail");
}

const char* CQUserLogic::GetUserEMail(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordEMail(user) : nullptr;
}

const char* CQUserLogic::GetRecordMobileAddress(CQObject* user) {
  return GetStringProperty(user, "MobileAddress");
}

const char* CQUserLogic::GetUserMobileAddress(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordMobileAddress(user) : nullptr;
}

// ---- Groups, reading ----

void CQUserLogic::GetGroupIDs(CQDWordArray& out, int writable) {
  out.RemoveAll();
  AppendListIDs(GetGroupList(writable), out);
}

CQObject* CQUserLogic::FindGroupRecord(DWORD gid, int writable) {
  CQObject* list = GetGroupList(writable);
  return list != nullptr ? ToDBList(list)->Find(gid) : nullptr;
}

int CQUserLogic::GroupExists(DWORD gid, int writable) {
  return FindGroupRecord(gid, writable) != nullptr;
}

int CQUserLogic::GetGroupData(DWORD gid, int writable, CQGroupData& out) {
  CQObject* group = FindGroupRecord(gid, writable);
  if (group == nullptr) return 0;
  ReadGroupData(group, out);
  return 1;
}

void CQUserLogic::ReadGroupData(CQObject* group, CQGroupData& out) {
  const char* name = GetStringProperty(group, "Name");
  out.gid = GetObjectID(group);
  out.name = name != nullptr ? name : "";
  out.member_ids.RemoveAll();
  AppendListIDs(GetGroupUserList(group), out.member_ids);
}

CQObject* CQUserLogic::GetGroupUserList(CQObject* group) {
  // The member list of a group hangs from the group record under the same link name as the main
  // user list at the root. The record it is opened from tells them apart, and GetUserGroupList
  // does the same with the group list's name.
  return GetRecordList(group, GetUserListName(), GetGroupUserListTypeID());
}

CQObject* CQUserLogic::GetGroupUserListByID(DWORD gid, int writable) {
  return GetGroupUserList(FindGroupRecord(gid, writable));
}

CQObject* CQUserLogic::GetUserGroupList(CQObject* user) {
  return GetRecordList(user, GetGroupListName(), GetUserGroupListTypeID());
}

CQObject* CQUserLogic::GetUserGroupListByID(DWORD uid, int writable) {
  return GetUserGroupList(FindUserRecord(uid, writable));
}

void CQUserLogic::GetGroupMemberIDs(DWORD gid, CQDWordArray& out,
                                    int writable) {
  out.RemoveAll();
  AppendListIDs(GetGroupUserListByID(gid, writable), out);
}

void CQUserLogic::GetUserGroupIDs(DWORD uid, CQDWordArray& out, int writable) {
  out.RemoveAll();
  AppendListIDs(GetUserGroupListByID(uid, writable), out);
}

// Loads the ids of the whole member list for one answer. An unknown group has no list and
// therefore no members, which gives 0 without an error.
int CQUserLogic::IsGroupMember(DWORD gid, DWORD uid, int writable) {
  CQDWordArray members;
  GetGroupMemberIDs(gid, members, writable);
  return members.Find(uid) >= 0;
}

int CQUserLogic::IsMemberOfAnyGroup(const CQDWordArray& gids, DWORD uid,
                                    int writable) {
  for (int i = 0; i < gids.GetCount(); ++i) {
    if (IsGroupMember(gids.GetAt(i), uid, writable)) return 1;
  }
  return 0;
}

// ---- Lookups by text ----

CQObject* CQUserLogic::FindUserByName(const char* name, int writable) {
  if (name == nullptr) return nullptr;
  // Spaces are taken out on both sides and case is ignored, so "A B", "AB" and "a b" all find the
  // same user. When several users match, the first in list order is returned.
  CQString wanted = WithoutSpaces(name);
  CQObject* list = GetUserList(writable);
  if (list == nullptr) return nullptr;
  CQIFList* users = ToList(list);
  int count = users->GetCount();
  CQIFIterator* it = GetListIterator(users);
  for (int i = 0; i < count; ++i) {
    CQObject* user = it->GetNext();
    const char* stored = user != nullptr ? GetRecordName(user) : nullptr;
    if (stored != nullptr &&
        CompareNoCaseSjis(WithoutSpaces(stored).GetString(),
                          wanted.GetString()) == 0) {
      return user;
    }
  }
  return nullptr;
}

CQObject* CQUserLogic::FindUserByEMail(const char* email, int writable) {
  // The text is used as the key just as it stands, while SetUserEMail files users under the
  // address part alone. Callers therefore pass the bare address, without a display name.
  if (IsEmptyText(email)) return nullptr;
  CQObject* index = GetEMailIndex(writable);
  return index != nullptr ? ToMap(index)->Find(StringValue(email)) : nullptr;
}

CQObject* CQUserLogic::FindUserByMobileAddress(const char* address,
                                               int writable) {
  // An empty address must be stopped here, because SetRecordMobileAddress stores an empty text for
  // a user without one and the comparison below would match the first such user. There is no index
  // for mobile addresses, so the list is walked.
  if (IsEmptyText(address)) return nullptr;
  CQObject* list = GetUserList(writable);
  if (list == nullptr) return nullptr;
  CQIFList* users = ToList(list);
  int count = users->GetCount();
  CQIFIterator* it = GetListIterator(users);
  for (int i = 0; i < count; ++i) {
    CQObject* user = it->GetNext();
    const char* stored =
        user != nullptr ? GetRecordMobileAddress(user) : nullptr;
    if (stored != nullptr && CompareNoCaseSjis(stored, address) == 0) {
      return user;
    }
  }
  return nullptr;
}

CQObject* CQUserLogic::FindGroupByName(const char* name, int writable) {
  // Unlike FindUserByName, this compares the names with their spaces: "A B" and "AB" are two
  // different groups. Case is ignored here too.
  if (name == nullptr) return nullptr;
  CQObject* list = GetGroupList(writable);
  if (list == nullptr) return nullptr;
  CQIFList* groups = ToList(list);
  int count = groups->GetCount();
  CQIFIterator* it = GetListIterator(groups);
  for (int i = 0; i < count; ++i) {
    CQObject* group = it->GetNext();
    const char* stored =
        group != nullptr ? GetStringProperty(group, "Name") : nullptr;
    if (stored != nullptr && CompareNoCaseSjis(stored, name) == 0) {
      return group;
    }
  }
  return nullptr;
}

// ---- Personal databases ----

CQObject* CQUserLogic::OpenUserDatabase(DWORD uid, int writable) {
  CQString name;
  FormatID(uid, name);
  return OpenDatabase(GetPersonalDirectory(), name.GetString(), writable, 1,
                      kLogicUnitSize);
}

CQObject* CQUserLogic::OpenLoginUserDatabase(int writable) {
  // With nobody logged in there is no personal database to open, so callers must be ready for
  // null.
  if (!IsLoggedIn()) return nullptr;
  return OpenUserDatabase(GetLoginUserID(), writable);
}

CQObject* CQUserLogic::GetPersonalObject(DWORD uid, DWORD id, int writable) {
  CQString name;
  FormatID(uid, name);
  return OpenObjectByID(GetPersonalDirectory(), name.GetString(), id, writable,
                        kLogicUnitSize);
}

CQObject* CQUserLogic::GetLoginUserPersonalObject(DWORD id, int writable) {
  if (!IsLoggedIn()) return nullptr;
  return GetPersonalObject(GetLoginUserID(), id, writable);
}

void CQUserLogic::CreatePersonalDatabase(CQObject* user) {
  CQString name;
  FormatRecordID(user, name);
  CreateDatabase(GetPersonalDirectory(), name.GetString(), 0, kLogicUnitSize);
}

// ---- Users, writing ----

CQObject* CQUserLogic::NewUserRecord() {
  // The record is created first because the personal database is named after its id. The names and
  // the other data are still unset on return; AddUser stores them next.
  CQObject* list = GetUserList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* user = CreateObject(list, GetUserTypeID());
  if (!ToList(list)->AddTail(user)) ThrowError(kErrRecordUnavailable);
  CreatePersonalDatabase(user);
  return user;
}

DWORD CQUserLogic::AddUser(CQUserData& data) {
  CQObject* user = NewUserRecord();
  // The new id is written back into the data for the caller; an id already in there is ignored.
  data.uid = GetObjectID(user);
  StoreUserData(user, data);
  return data.uid;
}

void CQUserLogic::ModifyUser(CQUserData& data) {
  CQObject* user = FindUserRecord(data.uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  StoreUserData(user, data);
}

// Builds the display name first: "A" and "B" give "A B", a single name stands alone, and with
// neither the call raises before any property is written. The name the caller put into the data is
// overwritten. Profile, groups and superior follow.
void CQUserLogic::StoreUserData(CQObject* user, CQUserData& data) {
  CQString name;
  if (!data.last_name.IsEmpty()) {
    if (data.first_name.IsEmpty()) {
      name = data.last_name;
    } else {
      name.Format("%s %s", data.last_name.GetString(),
                  data.first_name.GetString());
    }
  } else if (!data.first_name.IsEmpty()) {
    name = data.first_name;
  } else {
    ThrowError(kErrArgMissing);
  }
  data.name = name;
  SetStringProperty(user, "Name", name.GetString());
  SetStringProperty(user, "LastName", data.last_name.GetString());
  SetStringProperty(user, "FirstName", data.first_name.GetString());
  StoreUserProfile(user, data);

  // Groups: the ones left out lose the user, then the user's list is
  // rebuilt in the data's order.
  DWORD uid = GetObjectID(user);
  CQObject* groups = GetLinked(user, GetGroupListName(), -1);
  if (groups != nullptr) {
    // Example: the user is in groups 1, 2 and 3 and the data asks for 3, 1, 4. Group 2 loses the
    // user, the user's own list is emptied, and the loop below adds 3, 1 and 4 in that order.
    // Groups 1 and 3 still hold the user, so the user's place in their member lists does not move.
    CQDWordArray current;
    AppendListIDs(groups, current);
    for (int i = 0; i < current.GetCount(); ++i) {
      DWORD gid = current.GetAt(i);
      if (data.group_ids.Find(gid) >= 0) continue;
      CQObject* members = GetGroupUserListByID(gid, 1);
      if (members != nullptr && !ToDBList(members)->Remove(uid)) {
        ThrowError(kErrRecordUnavailable);
      }
    }
    // Must come after the ids are copied and before the groups are added again: AddGroupMember
    // leaves a group that is already listed where it is, so without this the old order would
    // remain.
    ToList(groups)->RemoveAll();
  }
  for (int i = 0; i < data.group_ids.GetCount(); ++i) {
    AddGroupMember(data.group_ids.GetAt(i), uid);
  }
  SetRecordSuperior(user, data.spuid, data.staff_ids);
}

// Shared by the full write of StoreUserData and by a user's own edit through SetLoginUserProfile.
// Names, groups, superior and staff are left out, so the own edit cannot change them. The mail
// address comes first because it can be refused, and then none of the other texts has been
// written.
void CQUserLogic::StoreUserProfile(CQObject* user, CQUserData& data) {
  SetUserEMail(user, data.email.GetString());
  SetStringProperty(user, "Tel", data.tel.GetString());
  SetRecordMobileAddress(user, data.mobile_address.GetString());
  SetStringProperty(user, "MobileNumber", data.mobile_number.GetString());
  // A memo of exactly kUserMemoLimit bytes is still accepted; one byte more raises.
  if (data.memo.GetLength() > kUserMemoLimit) ThrowError(kErrTextTooLong);
  SetStringProperty(user, "Memo", data.memo.GetString());
  SetLongProperty(user, "FGID", data.fgid);
}

void CQUserLogic::SetLoginUserProfile(CQUserData& data) {
  // The record comes from the login and not from data.uid, so whatever id the data carries, only
  // the logged-in user's own record is written.
  CQObject* user = GetLoginUserRecord(1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  StoreUserProfile(user, data);
}

void CQUserLogic::SetUserEMail(CQObject* user, const char* email) {
  if (IsEmptyText(email)) ThrowError(kErrEMailMissing);
  CQObject* index_object = GetEMailIndex(1);
  if (index_object == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFMap* index = ToMap(index_object);
  const char* old = GetRecordEMail(user);
  // The user's own entry is taken out before the search for the new key. Otherwise saving a
  // profile with an unchanged address would find the user's own record and raise kErrEMailTaken.
  if (!IsEmptyText(old)) {
    index->Delete(StringValue(AddressKey(old).GetString()));
  }
  CQValue key = StringValue(AddressKey(email).GetString());
  // The user's old entry is gone by now, so a hit means that the address is already in use by
  // another record.
  if (index->Find(key) != nullptr) ThrowError(kErrEMailTaken);
  if (!index->Add(key, user)) ThrowError(kErrRecordUnavailable);
  // The record keeps the text as entered, display name included; only the index works with the
  // bare address.
  SetStringProperty(user, "EMail", email);
}

void CQUserLogic::SetRecordMobileAddress(CQObject* user, const char* address) {
  SetStringProperty(user, "MobileAddress", address != nullptr ? address : "");
}

void CQUserLogic::SetUserMobileAddress(DWORD uid, const char* address) {
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  SetRecordMobileAddress(user, address);
}

void CQUserLogic::DeleteUser(DWORD uid) {
  CQObject* list = GetUserList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFDBList* users = ToDBList(list);
  CQObject* user = users->Find(uid);
  // Deleting an unknown or already deleted user does nothing and raises no error.
  if (user == nullptr) return;
  ReleaseUser(user);
  ToRelated(user)->RemoveAllRelations();
  // Detach and not Remove, because the record lives on: it goes into the map of deleted users
  // under the same id, where GetAnyUserName finds its name.
  if (users->Detach(uid) == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* deleted = GetDeletedUserMap(1);
  if (deleted == nullptr || !ToMap(deleted)->Add(DWordValue(uid), user)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQUserLogic::DeleteAllUsers() {
  CQObject* list = GetUserList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFList* users = ToList(list);
  int count = users->GetCount();
  CQIFIterator* it = GetListIterator(users);
  for (int i = 0; i < count; ++i) {
    CQObject* user = it->GetNext();
    if (user == nullptr) continue;
    ReleaseUser(user);
    ToRelated(user)->RemoveAllRelations();
  }
  // Unlike DeleteUser, this moves no record into the map of deleted users, and the map itself is
  // emptied below. Afterwards GetAnyUserName has no name for any of the former users.
  if (!users->RemoveAll()) ThrowError(kErrRecordUnavailable);
  CQObject* deleted = GetDeletedUserMap(1);
  if (deleted == nullptr) ThrowError(kErrRecordUnavailable);
  ToMap(deleted)->DeleteAll();
}

// ---- Groups, writing ----

CQObject* CQUserLogic::NewGroupRecord() {
  CQObject* list = GetGroupList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* group = CreateObject(list, GetGroupTypeID());
  if (!ToList(list)->AddTail(group)) ThrowError(kErrRecordUnavailable);
  // The hook runs when the group is already in the list but, on the way through AddGroup, before
  // its name and members are stored.
  OnGroupCreated(group);
  return group;
}

DWORD CQUserLogic::AddGroup(CQGroupData& data) {
  CQObject* group = NewGroupRecord();
  // The id must be in the data before the store, because StoreGroupData looks up the member list
  // by data.gid and not from the record it is given.
  data.gid = GetObjectID(group);
  StoreGroupData(group, data);
  return data.gid;
}

void CQUserLogic::ModifyGroup(CQGroupData& data) {
  CQObject* group = FindGroupRecord(data.gid, 1);
  if (group == nullptr) ThrowError(kErrRecordMissing);
  StoreGroupData(group, data);
}

void CQUserLogic::StoreGroupData(CQObject* group, CQGroupData& data) {
  // Checked before the first write, so a group without a name leaves the stored record as it was.
  if (data.name.IsEmpty()) ThrowError(kErrArgMissing);
  SetStringProperty(group, "Name", data.name.GetString());
  CQObject* members = GetGroupUserListByID(data.gid, 1);
  if (members == nullptr) ThrowError(kErrRecordMissing);
  // The counterpart of the group step in StoreUserData. With members 5, 6, 7 stored and 7, 5, 8
  // wanted, user 6 loses the group, the member list is emptied, and 7, 5 and 8 are added in that
  // order. Users 5 and 7 keep the group at its place in their own lists.
  CQDWordArray current;
  AppendListIDs(members, current);
  for (int i = 0; i < current.GetCount(); ++i) {
    DWORD uid = current.GetAt(i);
    if (data.member_ids.Find(uid) >= 0) continue;
    CQObject* groups = GetUserGroupListByID(uid, 1);
    if (groups == nullptr || !ToDBList(groups)->Remove(data.gid)) {
      ThrowError(kErrRecordUnavailable);
    }
  }
  // Only the group's side is emptied. The users who stay still list the group, and AddGroupMember
  // fills in whichever side is lacking.
  ToList(members)->RemoveAll();
  for (int i = 0; i < data.member_ids.GetCount(); ++i) {
    AddGroupMember(data.gid, data.member_ids.GetAt(i));
  }
}

// Finds both records and both lists before it changes anything, so an unknown group or user raises
// with neither side touched.
void CQUserLogic::AddGroupMember(DWORD gid, DWORD uid) {
  CQObject* group = FindGroupRecord(gid, 1);
  if (group == nullptr) ThrowError(kErrRecordMissing);
  CQObject* members = GetGroupUserList(group);
  if (members == nullptr) ThrowError(kErrRecordUnavailable);
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  CQObject* groups = GetUserGroupList(user);
  if (groups == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFDBList* member_list = ToDBList(members);
  // Each side is tested on its own, so a repeated call or a duplicate id in the data adds nothing
  // twice. It also lets the store methods empty one side and have just that one rebuilt.
  if (member_list->FindIndex(uid) < 0 && !member_list->AddTail(user)) {
    ThrowError(kErrRecordUnavailable);
  }
  CQIFDBList* group_list = ToDBList(groups);
  if (group_list->FindIndex(gid) < 0 && !group_list->AddTail(group)) {
    ThrowError(kErrRecordUnavailable);
  }
}

void CQUserLogic::RemoveGroupMember(DWORD gid, DWORD uid) {
  CQObject* members = GetGroupUserListByID(gid, 1);
  if (members == nullptr) ThrowError(kErrRecordMissing);
  // The result is not tested, here or for the group list below, so taking out a user who is not a
  // member raises nothing. An unknown group does raise.
  ToDBList(members)->Remove(uid);
  CQObject* groups = GetUserGroupListByID(uid, 1);
  if (groups == nullptr) ThrowError(kErrRecordUnavailable);
  ToDBList(groups)->Remove(gid);
}

void CQUserLogic::DeleteGroup(DWORD gid) {
  CQObject* list = GetGroupList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFDBList* groups = ToDBList(list);
  CQObject* group = groups->Find(gid);
  if (group == nullptr) return;
  // The hook runs while the group still has its relations and its place in the list. Only then are
  // the relations cut and the record removed; there is no map of deleted groups to keep it.
  OnGroupDeleting(group);
  ToRelated(group)->RemoveAllRelations();
  if (!groups->Remove(gid)) ThrowError(kErrRecordUnavailable);
}

void CQUserLogic::DeleteAllGroups() {
  CQObject* list = GetGroupList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  CQIFList* groups = ToList(list);
  int count = groups->GetCount();
  CQIFIterator* it = GetListIterator(groups);
  for (int i = 0; i < count; ++i) {
    CQObject* group = it->GetNext();
    if (group == nullptr) continue;
    // Each group passes through the same hook as in DeleteGroup before its relations are cut, and
    // the list is emptied in one go after the loop.
    OnGroupDeleting(group);
    ToRelated(group)->RemoveAllRelations();
  }
  if (!groups->RemoveAll()) ThrowError(kErrRecordUnavailable);
}

// ---- Orders ----

void CQUserLogic::ReorderUsers(CQIFValues& order) {
  CQObject* list = GetUserList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  ReorderList(list, order);
}

void CQUserLogic::ReorderGroups(CQIFValues& order) {
  CQObject* list = GetGroupList(1);
  if (list == nullptr) ThrowError(kErrRecordUnavailable);
  ReorderList(list, order);
}

void CQUserLogic::ReorderGroupUsers(DWORD gid, CQIFValues& order) {
  CQObject* list = GetGroupUserListByID(gid, 1);
  // A missing list raises kErrRecordMissing here, since an unknown group id leads to it, whereas
  // the main lists above raise kErrRecordUnavailable. Only the group's member list is reordered;
  // the members' own group lists keep their order.
  if (list == nullptr) ThrowError(kErrRecordMissing);
  ReorderList(list, order);
}

// The mirror image of ReorderGroupUsers: it sets the order in which this user sees the groups, and
// the member lists of those groups stay as they are.
void CQUserLogic::ReorderUserGroups(DWORD uid, CQIFValues& order) {
  CQObject* list = GetUserGroupListByID(uid, 1);
  if (list == nullptr) ThrowError(kErrRecordMissing);
  ReorderList(list, order);
}
