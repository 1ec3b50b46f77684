// CQUserLogic: the logic object of the user application ("User"). It owns
// the user database, where every user and every group of the site is a
// stored record, and answers every question about users, groups, the
// logged-in user, superiors and staff for the other applications.
//
// The user database is <db dir>/user/user.dbf, always opened with the unit size
// 0x40000 and never created here: a site gets it from its set-up, and every
// access to a missing user database raises kErrRecordUnavailable (401). Its
// root links (record classes in apps/user/user_records.h):
//
//   "Users"        151  ids of the user records in display order (owning)
//   "Groups"       152  ids of the group records in display order (owning)
//   "DeletedUsers" 157  user id (DWORD) -> record of a deleted user
//   "EMailIndex"   158  address part of "EMail" -> user record (relation)
//   "Login"        160  "Expire": days of automatic login, 0 for off
//   "Backup"       171  "Hour", "Minute" of the daily backup; "LastTime"
//
// A user record (153, object id = user id) holds the texts "Name",
// "LastName", "FirstName", "EMail", "Tel", "MobileAddress", "MobileNumber",
// "Memo" and ".Password" (a yescrypt hash; older stores: an MD5 digest,
// replaced at the next login), ".Generation" (long), the long
// "FGID" (main group, 0 for none), the DWORD "SPUID" (superior, absent for
// none), the 64-bit "TimeStamp" (completion of the first login), and the
// links "Groups" (156: its groups in the user's order) and "Staffs" (159:
// the users whose "SPUID" it is, in the order they were attached). A group
// record (154, object id = group id) holds "Name" and the link "Users" (155:
// its members in the group's order). Every user has a personal database
// <db dir>/user/<uid>.dbf for the per-user records of other applications.
//
// Invariants kept by the operations:
//   - a user is in a group's "Users" exactly when the group is in the
//     user's "Groups" (both relation lists: removing an entry only unhooks);
//   - every user in "Users" with an "EMail" has exactly one "EMailIndex"
//     entry, keyed by the address part of that text;
//   - a user left "Users" by DeleteUser is a key of "DeletedUsers";
//   - B is in the "Staffs" of A exactly when B's "SPUID" is A's id, and
//     following "SPUID" never comes back to the starting user.
// The walks along "SPUID" and "Staffs" stop after as many steps as there
// are users, so a database whose superiors were made to loop by other means
// cannot make them endless.
//
// "writable" below is passed on to OpenLinked: with it the database is
// opened for writing and missing links are created; without it nothing is
// created and a missing link or record gives null, 0 or nothing. Operations
// that change data open the database writable themselves. Read operations
// never raise for unknown ids.
//
// Errors: kErrNoObject (7) a "Staffs" list that cannot be obtained;
// kErrLogin (303) a wrong password or unknown user at login (after a pause of
// 2000 ms); kErrEMailMissing (304) an empty e-mail; kErrEMailTaken (305) an
// e-mail address part that another user has; kErrUserMissing (306) an unknown
// user (or nobody logged in where a user is needed); kErrSuperiorLoop (307) a
// loop of superiors; kErrRecordUnavailable (401) a missing user database, root
// list or login/backup record, or a failed append, detach, removal or map
// insertion; kErrRecordMissing (403) an unknown group, a staff id that is no
// user, an id that is not in a list being reordered; kErrArgMissing (404) a
// user without any name, a group without a name; kErrTextTooLong (406) a memo
// over 4096 bytes.
//
// The CSV engine (framework/app_csv.h) is the second base: ImportUserFile turns
// an uploaded file of one user per record into users, creating the groups it
// names on the way (user_logic_import.cc). The import is all or nothing: when
// any record fails, kErrUserCsv (308) ends the run, which then commits nothing,
// and the engine's error list (GetErrors) tells which records failed and why.
#ifndef TOVI_APPS_USER_USER_LOGIC_H_
#define TOVI_APPS_USER_USER_LOGIC_H_

#include "apps/user/user_data.h"
#include "apps/user/user_records.h"
#include "base/dword_array.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value_collection.h"
#include "framework/app_csv.h"
#include "framework/logic_base.h"

class CQDateTime;
class CQFileData;
class CQObject;
class CQSystem;
class CQTime;

// The longest memo a user record takes, in bytes.
constexpr int kUserMemoLimit = 4096;

class CQUserLogic : public CQLogicBase, public CQAppCSV {
 public:
  // Nobody logged in.
  explicit CQUserLogic(CQSystem* system);
  ~CQUserLogic() override;

  // The base's directory of a database sub-directory stays reachable
  // beside this class's GetDatabaseDirectory() below.
  using CQLogicBase::GetDatabaseDirectory;

  // ---- Login state (user_logic_login.cc) ----

  // Whether a user is logged in (the login user id is not 0).
  virtual int IsLoggedIn();
  // The user of "EMailIndex" for the text as given, when `password` matches
  // its stored password (Login's rules, counted under that user): becomes
  // the login user and its id is returned. Else, after the pause, kErrLogin
  // (303).
  virtual DWORD LoginByEMail(const char* email, const char* password);
  // The user becomes the login user when `password` matches the stored
  // ".Password" (base/password_hash.h); 1. Before the check, the failure
  // counts of the account ("user-<uid>") and the client address may refuse
  // it with kErrTooManyAttempts (312). A wrong password (also an unknown
  // user, a user without a stored password, an empty password) is counted
  // and answered, after the pause, with kErrLogin (303): the answer never
  // tells an unknown user from a wrong password. A legacy MD5 digest that
  // matches is replaced by a hash of the password.
  virtual int Login(DWORD uid, const char* password);
  // Nobody is logged in afterwards.
  virtual void Logout();
  // Stores ".Password" = a yescrypt hash of `password` (an empty password
  // stores an empty text: the account cannot be entered) and ends every
  // login token of the user (BumpLoginGeneration). kErrUserMissing (306)
  // when unknown.
  virtual void SetPassword(DWORD uid, const char* password);
  // ".Generation" of the user (0 when unset): the login tokens carry it,
  // and a token of another generation no longer logs in.
  virtual DWORD GetLoginGeneration(DWORD uid);
  // ".Generation" + 1 (logout, password change). kErrUserMissing (306) when
  // unknown.
  virtual void BumpLoginGeneration(DWORD uid);
  // The ".Password" text of the record, or null.
  virtual const char* GetRecordPassword(CQObject* record);
  // The same through FindUserRecord; null for an unknown user.
  virtual const char* GetPassword(DWORD uid, int writable);
  // "Expire" of the "Login" record in days (0 when the record is missing).
  virtual INT64 GetLoginExpire(int writable);
  // "Expire" = the low 32 bits of `days` (kErrRecordUnavailable (401) without
  // the record).
  virtual void SetLoginExpire(INT64 days);
  // The root record "Login".
  virtual CQObject* GetLoginRecord(int writable);
  // ReadUserData of the logged-in user's record; 0 when nobody is logged
  // in (or the login id is no user).
  virtual int GetLoginUserData(int writable, CQUserData& out);
  // The logged-in user's record; null when nobody is logged in.
  virtual CQObject* GetLoginUserRecord(int writable);
  // "Name", "EMail", "MobileAddress" of that record; null when nobody.
  virtual const char* GetLoginUserName(int writable);
  virtual const char* GetLoginUserEMail(int writable);
  virtual const char* GetLoginUserMobileAddress(int writable);
  // "FGID" of the logged-in user: below 1 as it is, 1 or more only while
  // that group exists, else 0; 0 when nobody is logged in.
  virtual int GetLoginUserGroupID(int writable);
  // The login user id (0 nobody).
  virtual DWORD GetLoginUserID();
  // Sets the login user id without any test (automatic login, and the
  // product system when it acts for a user).
  virtual void SetLoginUserID(DWORD uid);
  // The logged-in user's "TimeStamp" = the run's time (GetNow);
  // kErrRecordUnavailable (401) when nobody is logged in.
  virtual void SetLoginTimeStamp();
  // Whether somebody is logged in whose record has no "TimeStamp".
  virtual int IsFirstLogin(int writable);

  // ---- Users and groups, reading (user_logic.cc) ----

  // `out` emptied, then the id of every record of "Users" in list order.
  virtual void GetUserIDs(CQDWordArray& out, int writable);
  // The root lists and maps; null when missing and not created.
  virtual CQObject* GetUserList(int writable);
  virtual void GetGroupIDs(CQDWordArray& out, int writable);
  virtual CQObject* GetGroupList(int writable);
  // The group's "Users" list: the existing link, or a new one when the
  // record's database is writable; null otherwise.
  virtual CQObject* GetGroupUserList(CQObject* group);
  // FindGroupRecord, then GetGroupUserList; null for an unknown group.
  virtual CQObject* GetGroupUserListByID(DWORD gid, int writable);
  // `out` emptied, then the member ids in the group's order.
  virtual void GetGroupMemberIDs(DWORD gid, CQDWordArray& out, int writable);
  // The user's "Groups" list, like GetGroupUserList.
  virtual CQObject* GetUserGroupList(CQObject* user);
  virtual CQObject* GetUserGroupListByID(DWORD uid, int writable);
  // `out` emptied, then the user's group ids in the user's order.
  virtual void GetUserGroupIDs(DWORD uid, CQDWordArray& out, int writable);
  virtual CQObject* GetDeletedUserMap(int writable);
  virtual CQObject* GetEMailIndex(int writable);
  // Entries of "Users" (0 when missing).
  virtual int GetUserCount(int writable);
  virtual int UserExists(DWORD uid, int writable);
  // FindUserRecord, then ReadUserData; 0 (output untouched) when unknown.
  virtual int GetUserData(DWORD uid, int writable, CQUserData& out);
  // The record of that id in "Users", or null.
  virtual CQObject* FindUserRecord(DWORD uid, int writable);
  // Fills every field of `out` from the record: texts (empty when absent),
  // the group ids (the "Groups" list is made when the database is
  // writable), FGID, SPUID and the direct staff ids.
  virtual void ReadUserData(CQObject* user, CQUserData& out);
  // Fills only what a list without detail shows: the id, "Name" and
  // "MobileAddress" (the other fields are left as they are).
  void ReadUserListData(CQObject* user, CQUserData& out);
  // "Name" of the record, or null.
  virtual const char* GetRecordName(CQObject* user);
  virtual const char* GetUserName(DWORD uid, int writable);
  // GetUserName, else the "Name" of the user's record in "DeletedUsers";
  // null when neither has it.
  virtual const char* GetAnyUserName(DWORD uid, int writable);
  virtual const char* GetRecordEMail(CQObject* user);
  virtual const char* GetUserEMail(DWORD uid, int writable);
  virtual const char* GetRecordMobileAddress(CQObject* user);
  virtual const char* GetUserMobileAddress(DWORD uid, int writable);
  virtual int GroupExists(DWORD gid, int writable);
  // FindGroupRecord, then ReadGroupData; 0 when unknown.
  virtual int GetGroupData(DWORD gid, int writable, CQGroupData& out);
  // The record of that id in "Groups", or null.
  virtual CQObject* FindGroupRecord(DWORD gid, int writable);
  // Id, "Name" and the member ids of the group record.
  virtual void ReadGroupData(CQObject* group, CQGroupData& out);
  // Whether the user is a member of the group.
  virtual int IsGroupMember(DWORD gid, DWORD uid, int writable);
  // Whether the user is a member of any of the groups.
  virtual int IsMemberOfAnyGroup(const CQDWordArray& gids, DWORD uid,
                                 int writable);

  // ---- Personal databases (user_logic.cc) ----

  // The root object of <db dir>/user/<uid>.dbf, made when missing.
  virtual CQObject* OpenUserDatabase(DWORD uid, int writable);
  // The same for the logged-in user; null when nobody is logged in.
  virtual CQObject* OpenLoginUserDatabase(int writable);
  // The object of that id in the user's personal database; null when the
  // file does not exist.
  virtual CQObject* GetPersonalObject(DWORD uid, DWORD id, int writable);
  virtual CQObject* GetLoginUserPersonalObject(DWORD id, int writable);

  // ---- Users and groups, writing (user_logic.cc) ----

  // A new user record at the tail of "Users", with its personal database.
  virtual CQObject* NewUserRecord();
  // NewUserRecord; `data.uid` becomes its id; StoreUserData. Answers the id.
  virtual DWORD AddUser(CQUserData& data);
  // StoreUserData on the user `data.uid` (kErrUserMissing (306) when unknown).
  virtual void ModifyUser(CQUserData& data);
  // Moves the user to "DeletedUsers": its superior's staff list loses it,
  // its staff move to that superior, its personal database goes, it leaves
  // every group and "EMailIndex". Nothing for an id not in "Users".
  virtual void DeleteUser(DWORD uid);
  // Deletes every user and every deleted-user record; groups stay empty.
  virtual void DeleteAllUsers();
  // StoreUserProfile on the logged-in user (kErrUserMissing (306) when nobody).
  virtual void SetLoginUserProfile(CQUserData& data);
  // Writes the whole user: derived name (written back to `data.name`),
  // names, profile, group membership in the data's order, superior and
  // staff. The password is not written.
  virtual void StoreUserData(CQObject* user, CQUserData& data);
  // E-mail, "Tel", mobile address, "MobileNumber", "Memo", "FGID".
  virtual void StoreUserProfile(CQObject* user, CQUserData& data);
  // "EMail" = the text as given, its address part re-keyed in "EMailIndex"
  // (errors kErrEMailMissing (304), kErrEMailTaken (305),
  // kErrRecordUnavailable (401)).
  virtual void SetUserEMail(CQObject* user, const char* email);
  virtual void SetRecordMobileAddress(CQObject* user, const char* address);
  virtual void SetUserMobileAddress(DWORD uid, const char* address);
  // A new group record at the tail of "Groups", passed to OnGroupCreated.
  virtual CQObject* NewGroupRecord();
  // NewGroupRecord; `data.gid` becomes its id; StoreGroupData. Answers it.
  virtual DWORD AddGroup(CQGroupData& data);
  // StoreGroupData on the group `data.gid` (kErrRecordMissing (403) when
  // unknown).
  virtual void ModifyGroup(CQGroupData& data);
  // Deletes the group (its members lose it). Nothing for an unknown id.
  virtual void DeleteGroup(DWORD gid);
  virtual void DeleteAllGroups();
  // "Name" and the members in the data's order.
  virtual void StoreGroupData(CQObject* group, CQGroupData& data);
  // Appends the user to the group and the group to the user, each only
  // when not there yet.
  virtual void AddGroupMember(DWORD gid, DWORD uid);
  // Drops the user from the group and the group from the user.
  virtual void RemoveGroupMember(DWORD gid, DWORD uid);
  // The ids of `order` move to the front in that order, the others follow
  // (ReorderList; kErrRecordMissing (403) for an id not in the list).
  virtual void ReorderGroupUsers(DWORD gid, CQIFValues& order);
  virtual void ReorderUsers(CQIFValues& order);
  virtual void ReorderUserGroups(DWORD uid, CQIFValues& order);
  virtual void ReorderGroups(CQIFValues& order);

  // ---- CSV import (user_logic_import.cc) ----

  // Stores the upload as <file dir>/user/user.csv (SaveImportFile), imports
  // every record of it (ImportStoredFile, not limited) and removes it
  // (DeleteImportFile). Each record becomes a user (ImportRecord);
  // kErrUserCsv (308) after the whole file when any record failed, the stored
  // file then left in place (the next upload replaces it). `file` is not null:
  // the page answers a request without an upload with kErrNoUpload (503).
  virtual void ImportUserFile(CQFileData* file);

  // ---- Lookups by text (user_logic.cc) ----

  // The first user whose "Name" equals the text with every ASCII space
  // removed from both, ASCII letters without regard to case.
  virtual CQObject* FindUserByName(const char* name, int writable);
  // "EMailIndex" looked up with the text exactly as given; null for an
  // empty text.
  virtual CQObject* FindUserByEMail(const char* email, int writable);
  // The first user whose "MobileAddress" equals the text (ASCII case
  // ignored); null for an empty text.
  virtual CQObject* FindUserByMobileAddress(const char* address, int writable);
  // The first group whose "Name" equals the text (ASCII case ignored).
  virtual CQObject* FindGroupByName(const char* name, int writable);

  // ---- Superiors and staff (user_logic_staff.cc) ----

  virtual int GetStaffListTypeID() { return kStaffRelationListType; }
  virtual const char* GetStaffListName() { return "Staffs"; }
  // Sets the user's superior (0: none) and replaces its direct staff by `staff`
  // in that order; former staff not named again are left without a superior.
  // Errors kErrUserMissing (306) (unknown superior), kErrRecordMissing (403) (a
  // staff id that is no user), kErrNoObject (7) (no "Staffs" list),
  // kErrSuperiorLoop (307) (the chain of superiors would come back to the
  // user). Changes made before an error are not undone.
  virtual void SetRecordSuperior(CQObject* user, DWORD superior,
                                 const CQDWordArray& staff);
  // FindUserRecord (writable; kErrUserMissing (306) when unknown),
  // SetRecordSuperior.
  virtual void SetSuperior(DWORD uid, DWORD superior,
                           const CQDWordArray& staff);
  // Removes "SPUID" and unhooks the user from that superior's "Staffs".
  virtual void DetachFromSuperior(CQObject* user);
  // "SPUID" as stored; 0 for none (or an unknown user).
  virtual DWORD GetRecordSuperiorID(CQObject* user);
  virtual DWORD GetSuperiorID(DWORD uid, int writable);
  // Inserts the chain of superiors, top-most first, in front of what `out`
  // holds.
  virtual void GetSuperiorIDs(DWORD uid, CQDWordArray& out, int writable);
  virtual int HasRecordSuperior(CQObject* user);
  virtual int HasSuperior(DWORD uid, int writable);
  // Appends the direct staff ids in list order; with `recursive`, each id
  // is followed at once by its own staff (depth first, parent first).
  virtual void GetRecordStaffIDs(CQObject* user, CQDWordArray& out,
                                 int recursive);
  virtual void GetStaffIDs(DWORD uid, CQDWordArray& out, int writable,
                           int recursive);
  // Whether the user's "Staffs" holds an entry.
  virtual int HasRecordStaffs(CQObject* user);
  virtual int HasStaffs(DWORD uid, int writable);
  // For the logged-in user U (0 for nobody): U and its superiors from the
  // top-most down go in front of what `out` holds, then all of U's staff
  // (depth first) are appended. On an empty array: U, the superiors, the
  // staff.
  virtual void GetRelativeUserIDs(CQDWordArray& out, int writable);
  // Whether `other` is among the user's staff (with `recursive`, at any
  // depth).
  virtual int IsRecordStaff(CQObject* user, DWORD other, int recursive);
  virtual int IsStaff(DWORD uid, DWORD other, int writable, int recursive);

  // ---- Backup time (user_logic_login.cc) ----

  // Hour and minute of the daily backup (second 0): 1, or 0 when not set.
  virtual int GetBackupTime(CQTime& out);
  // Stored as they are, without a range test (kErrRecordUnavailable (401)
  // without record).
  virtual void SetBackupTime(int hour, int minute);
  // Removes "Hour" and "Minute"; "LastTime" stays.
  virtual void ClearBackupTime();
  // "LastTime": 1, or 0 when not stored.
  virtual int GetLastBackupTime(CQDateTime& out);
  // "LastTime" = the run's time.
  virtual void SetLastBackupTime();
  // The root record "Backup".
  virtual CQObject* GetBackupRecord(int writable);

  // ---- Names, constants and helpers (user_logic.cc) ----

  virtual const char* GetDatabaseName() { return "user"; }
  virtual const char* GetDatabaseDirectory() { return "user"; }
  virtual const char* GetPersonalDirectory() { return "user"; }
  // "<personal directory>/<uid>".
  virtual void GetPersonalDatabaseName(DWORD uid, CQString& out);
  // Drops the user database from the run (CloseDatabase with discard).
  virtual void CloseUserDatabase();
  // Any root link of the user database.
  virtual CQObject* GetNamedRecord(const char* link, int writable, int type_id);
  // The id in decimal; FormatRecordID: of the record's object id.
  virtual void FormatID(DWORD id, CQString& out);
  virtual void FormatRecordID(CQObject* record, CQString& out);
  virtual const char* GetPasswordKey() { return ".Password"; }
  virtual const char* GetUserListName() { return "Users"; }
  virtual const char* GetGroupListName() { return "Groups"; }
  virtual const char* GetDeletedUserMapName() { return "DeletedUsers"; }
  virtual const char* GetEMailIndexName() { return "EMailIndex"; }
  virtual int GetUserListTypeID() { return kUserListType; }
  virtual int GetGroupListTypeID() { return kGroupListType; }
  virtual int GetUserTypeID() { return kUserObjectType; }
  virtual int GetGroupTypeID() { return kGroupObjectType; }
  virtual int GetGroupUserListTypeID() { return kUserRelationListType; }
  virtual int GetUserGroupListTypeID() { return kGroupRelationListType; }
  virtual int GetDeletedUserMapTypeID() { return kDeletedUserMapType; }
  virtual int GetEMailIndexTypeID() { return kEMailUniqueRelationMapType; }
  // Creates (or replaces) the user's personal database.
  virtual void CreatePersonalDatabase(CQObject* user);
  // Hook after a group record was made; nothing here.
  virtual void OnGroupCreated(CQObject* group) {}
  // Before a user record leaves "Users": the user leaves its superior's
  // staff, its staff move up to that superior (or are left without one),
  // and its personal database is deleted.
  virtual void ReleaseUser(CQObject* user);
  // Hook before a group record is deleted; nothing here.
  virtual void OnGroupDeleting(CQObject* group) {}

  // Waits `milliseconds` before a wrong password is answered (the length
  // grows with the failures, framework/login_throttle.h).
  virtual void PauseAfterWrongPassword(DWORD milliseconds);
  // Login's check of `password` against the record (null: an unknown
  // user) of `uid`; 1, or kErrTooManyAttempts (312) / kErrLogin (303).
  int CheckLoginPassword(CQObject* user, DWORD uid, const char* password);

  // ---- The CSV engine's hooks (user_logic_import.cc) ----

  // One user from the fields of a record, by position (missing fields
  // after the third count as empty; further fields are ignored):
  //   1 last name, 2 first name (at least one not empty), 3 e-mail
  //   (required; its address part must be free), 4 telephone, 5 mobile
  //   address, 6 mobile number, 7 memo, 8 password in clear (stored as its
  //   digest; empty when missing), 9 group names separated by "," (each
  //   trimmed of ASCII spaces, empty pieces skipped; a name no group has
  //   creates one), 10 main group name (must name a group, those of field
  //   9 included), 11 superior's name (must name a user, those of earlier
  //   records included; FindUserByName).
  // Answers 0 for a user added or a record without any field; else the error
  // code: kErrArgMissing (404) (fewer than three fields, no name, an empty
  // e-mail), kErrRecordMissing (403) with the group name (field 10),
  // kErrUserMissing (306) with the superior's name (field 11), or the code and
  // message of g_Error for an error raised while storing (kErrEMailTaken (305)
  // a taken address, kErrTextTooLong (406) a long memo ...). Users and groups
  // stored before the failure are not taken back.
  int ImportRecord(CQStringList& fields, CQString& message) override;
  // "<file dir>/user".
  void GetImportDirectory(CQString& out) override;
  // "user.csv".
  void GetImportFileName(CQString& out) override;
  // 308.
  int GetImportErrorCode() override;

 private:
  // OpenLinked of a root link of the user database.
  CQObject* OpenRootLink(const char* link, int writable, int type_id);
  // The ids of every loadable member of a stored list, appended.
  void AppendListIDs(CQObject* list, CQDWordArray& out);
  // The linked list of the record: made when the record's database is
  // writable, else null when missing.
  CQObject* GetRecordList(CQObject* record, const char* link, int type_id);
  // The "Staffs" list of the record, made when missing; kErrNoObject (7) when
  // none.
  CQObject* RequireStaffList(CQObject* user);
  // The walks of GetRecordStaffIDs and IsRecordStaff with a step budget.
  void CollectStaffIDs(CQObject* user, CQDWordArray& out, int recursive,
                       int& budget);
  int SearchStaff(CQObject* user, DWORD other, int recursive, int& budget);
  // The loop test of SetRecordSuperior (kErrSuperiorLoop (307)).
  void CheckSuperiorLoop(CQObject* user);
  // Whether the text is null or empty.
  static int IsEmptyText(const char* text);

  DWORD login_uid_;
};

#endif  // TOVI_APPS_USER_USER_LOGIC_H_
