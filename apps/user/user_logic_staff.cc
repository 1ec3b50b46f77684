// Superiors and staff of CQUserLogic: "SPUID" up, "Staffs" down, kept in
// step by the operations here. Every walk takes at most as many steps as
// there are users (the budget), so superiors made to loop by other means
// end a walk instead of hanging it.
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/stored_list.h"

DWORD CQUserLogic::GetRecordSuperiorID(CQObject* user) {
  return GetDWordProperty(user, "SPUID", 0);
}

DWORD CQUserLogic::GetSuperiorID(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordSuperiorID(user) : 0;
}

int CQUserLogic::HasRecordSuperior(CQObject* user) {
  return GetRecordSuperiorID(user) != 0;
}

int CQUserLogic::HasSuperior(DWORD uid, int writable) {
  return GetSuperiorID(uid, writable) != 0;
}

// Walks upward and inserts each ID at the front, so the topmost superior comes first: for user 5
// under 3 under 1, `out` becomes 1, 3. The user itself is not included, and IDs already in `out`
// end up behind the new ones.
void CQUserLogic::GetSuperiorIDs(DWORD uid, CQDWordArray& out, int writable) {
  int budget = GetUserCount(writable);
  for (DWORD id = GetSuperiorID(uid, writable); id != 0 && budget > 0;
       id = GetSuperiorID(id, writable), --budget) {
    out.InsertAt(0, id);
  }
}

// For callers about to change the list: it passes the list's type ID and treats a null result as
// an error, whereas the readers pass -1 and take null as having no staff.
CQObject* CQUserLogic::RequireStaffList(CQObject* user) {
  CQObject* staffs = GetLinked(user, GetStaffListName(), GetStaffListTypeID());
  if (staffs == nullptr) ThrowError(kErrNoObject);
  return staffs;
}

// Depth first, each member directly followed by its own staff: if 1 has 2 and 3, and 2 has 4, the
// order is 2, 4, 3. The budget is passed by reference so that all branches draw on one count; a
// copy per branch would let a loop multiply the work.
void CQUserLogic::CollectStaffIDs(CQObject* user, CQDWordArray& out,
                                  int recursive, int& budget) {
  CQObject* staffs = GetLinked(user, GetStaffListName(), -1);
  if (staffs == nullptr) return;
  // Lookups further down use the same mode as the record handed in, so one walk does not mix
  // writable and read-only records.
  int writable = IsDatabaseWritable(user);
  CQDWordArray direct;
  AppendListIDs(staffs, direct);
  for (int i = 0; i < direct.GetCount() && budget > 0; ++i) {
    DWORD id = direct.GetAt(i);
    out.Add(id);
    --budget;
    if (!recursive) continue;
    CQObject* staff = FindUserRecord(id, writable);
    if (staff != nullptr) CollectStaffIDs(staff, out, recursive, budget);
  }
}

void CQUserLogic::GetRecordStaffIDs(CQObject* user, CQDWordArray& out,
                                    int recursive) {
  int budget = GetUserCount(IsDatabaseWritable(user));
  CollectStaffIDs(user, out, recursive, budget);
}

void CQUserLogic::GetStaffIDs(DWORD uid, CQDWordArray& out, int writable,
                              int recursive) {
  CQObject* user = FindUserRecord(uid, writable);
  if (user != nullptr) GetRecordStaffIDs(user, out, recursive);
}

int CQUserLogic::HasRecordStaffs(CQObject* user) {
  CQObject* staffs = GetLinked(user, GetStaffListName(), -1);
  return staffs != nullptr && !ToList(staffs)->IsEmpty();
}

int CQUserLogic::HasStaffs(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr && HasRecordStaffs(user);
}

// Tests the whole direct list before going deeper, so a direct member is found without spending
// budget. Budget is spent per member descended into and shared by all branches, as in
// CollectStaffIDs.
int CQUserLogic::SearchStaff(CQObject* user, DWORD other, int recursive,
                             int& budget) {
  CQObject* staffs = GetLinked(user, GetStaffListName(), -1);
  if (staffs == nullptr) return 0;
  CQDWordArray direct;
  AppendListIDs(staffs, direct);
  if (direct.Find(other) >= 0) return 1;
  if (!recursive) return 0;
  int writable = IsDatabaseWritable(user);
  for (int i = 0; i < direct.GetCount() && budget > 0; ++i) {
    --budget;
    CQObject* staff = FindUserRecord(direct.GetAt(i), writable);
    if (staff != nullptr && SearchStaff(staff, other, recursive, budget)) {
      return 1;
    }
  }
  return 0;
}

int CQUserLogic::IsRecordStaff(CQObject* user, DWORD other, int recursive) {
  int budget = GetUserCount(IsDatabaseWritable(user));
  return SearchStaff(user, other, recursive, budget);
}

int CQUserLogic::IsStaff(DWORD uid, DWORD other, int writable, int recursive) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr && IsRecordStaff(user, other, recursive);
}

// The order is the user, its superiors from the top down, then all staff below. With an empty
// `out`, user 5 under 3 under 1 and with staff 7 gives 5, 1, 3, 7. Inserting the user at 0 works
// only after the superiors are in.
void CQUserLogic::GetRelativeUserIDs(CQDWordArray& out, int writable) {
  DWORD uid = GetLoginUserID();
  GetSuperiorIDs(uid, out, writable);
  out.InsertAt(0, uid);
  GetStaffIDs(uid, out, writable, 1);
}

void CQUserLogic::DetachFromSuperior(CQObject* user) {
  // Read before the property is deleted, as the ID is needed afterwards to find the superior's
  // list.
  DWORD superior_id = GetRecordSuperiorID(user);
  if (GetProperty(user, "SPUID") == nullptr) return;
  DeleteProperty(user, "SPUID");
  CQObject* superior = FindUserRecord(superior_id, 1);
  if (superior == nullptr) return;
  CQObject* staffs = GetLinked(superior, GetStaffListName(), -1);
  if (staffs != nullptr) ToDBList(staffs)->Remove(GetObjectID(user));
}

// Sets both directions for one user: first its superior, then its complete staff, where `staff`
// replaces the old list and an empty array clears it. A superior ID of 0 leaves the user without
// one.
void CQUserLogic::SetRecordSuperior(CQObject* user, DWORD superior_id,
                                    const CQDWordArray& staff) {
  DWORD uid = GetObjectID(user);
  // An unchanged superior is skipped, which keeps the user's place in that superior's list;
  // detaching and adding again would move it to the end.
  if (superior_id != GetRecordSuperiorID(user)) {
    DetachFromSuperior(user);
    if (superior_id != 0) {
      CQObject* superior = FindUserRecord(superior_id, 1);
      if (superior == nullptr) ThrowError(kErrUserMissing);
      SetDWordProperty(user, "SPUID", superior_id);
      if (!ToList(RequireStaffList(superior))->AddTail(user)) {
        ThrowError(kErrRecordUnavailable);
      }
    }
  }

  // The former staff lose their superior; the named ones are attached in
  // the order given.
  CQIFList* own = ToList(RequireStaffList(user));
  // The members are only unlinked from their side here and the list is emptied afterwards in one
  // go. DetachFromSuperior would remove entries from the very list being iterated.
  int count = own->GetCount();
  CQIFIterator* it = GetListIterator(own);
  for (int i = 0; i < count; ++i) {
    CQObject* member = it->GetNext();
    if (member != nullptr) DeleteProperty(member, "SPUID");
  }
  own->RemoveAll();
  for (int i = 0; i < staff.GetCount(); ++i) {
    CQObject* member = FindUserRecord(staff.GetAt(i), 1);
    if (member == nullptr) ThrowError(kErrRecordMissing);
    // Takes the member out of its previous superior's list, so nobody is on two lists. It also
    // covers an ID named twice: the second round removes the entry made by the first and appends
    // it again.
    DetachFromSuperior(member);
    SetDWordProperty(member, "SPUID", uid);
    if (!own->AddTail(member)) ThrowError(kErrRecordUnavailable);
  }
  // Must follow both parts, as a loop can arise from the two together: user 5 with superior 3 and
  // staff 3 gives the chain 3, 5. The links are already changed when this throws.
  CheckSuperiorLoop(user);
}

void CQUserLogic::SetSuperior(DWORD uid, DWORD superior_id,
                              const CQDWordArray& staff) {
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  SetRecordSuperior(user, superior_id, staff);
}

// Climbs from the user's superior and throws on meeting the user again. A circle further up that
// does not contain the user is caught by the budget: with 3 users, the fourth step throws. An ID
// without a user ends the chain without error.
void CQUserLogic::CheckSuperiorLoop(CQObject* user) {
  DWORD uid = GetObjectID(user);
  int budget = GetUserCount(1);
  for (DWORD id = GetRecordSuperiorID(user); id != 0;
       id = GetSuperiorID(id, 1)) {
    // A chain longer than the number of users runs in a circle.
    if (id == uid || budget-- <= 0) ThrowError(kErrSuperiorLoop);
    if (!UserExists(id, 1)) return;
  }
}

// Unhooks a user from the hierarchy: it leaves its superior's list, its staff move up to that
// superior, and its personal database is deleted. If 2 is under 1 and has staff 4, then 4 ends up
// under 1. Without a superior that still exists, the staff lose their "SPUID".
void CQUserLogic::ReleaseUser(CQObject* user) {
  CQValue superior_value;
  CQObject* superior = nullptr;
  if (GetProperty(user, "SPUID") != nullptr) {
    DWORD superior_id = GetRecordSuperiorID(user);
    superior = FindUserRecord(superior_id, 1);
    if (superior != nullptr) {
      superior_value.SetDWord(superior_id);
      CQObject* staffs = GetLinked(superior, GetStaffListName(), -1);
      if (staffs != nullptr) ToDBList(staffs)->Remove(GetObjectID(user));
    }
  }
  CQObject* own = GetLinked(user, GetStaffListName(), -1);
  if (own != nullptr) {
    CQDWordArray ids;
    // Works on a copy of the IDs, so the loop does not depend on the stored list while the
    // members' records change.
    AppendListIDs(own, ids);
    for (int i = 0; i < ids.GetCount(); ++i) {
      CQObject* member = GetObjectByID(user, ids.GetAt(i));
      if (member == nullptr) continue;
      // The null pointer selects deletion, so a member never keeps the ID of the user being
      // released.
      SetOrDeleteProperty(member, "SPUID",
                          superior != nullptr ? &superior_value : nullptr);
      if (superior != nullptr &&
          !ToList(RequireStaffList(superior))->AddTail(member)) {
        ThrowError(kErrRecordUnavailable);
      }
    }
  }
  CQString name;
  FormatRecordID(user, name);
  DeleteDatabase(GetPersonalDirectory(), name.GetString());
}
