// Login state, passwords, the automatic-login setting and the daily backup
// time of CQUserLogic.
#include "apps/user/user_logic.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/password_hash.h"
#include "base/value.h"
#include "framework/system.h"

// ---- Login state ----

int CQUserLogic::IsLoggedIn() { return login_uid_ != 0; }

DWORD CQUserLogic::GetLoginUserID() { return login_uid_; }

void CQUserLogic::SetLoginUserID(DWORD uid) { login_uid_ = uid; }

void CQUserLogic::Logout() { login_uid_ = 0; }

void CQUserLogic::PauseAfterWrongPassword(DWORD milliseconds) {
  SleepMilliseconds(milliseconds);
}

namespace {

// The failure-count key of a user account.
CQString AccountKey(DWORD uid) {
  CQString key;
  key.Format("user-%u", static_cast<unsigned>(uid));
  return key;
}

}  // namespace

// Shared by both login paths; returns 1 or throws, and leaves login_uid_ for the caller to set. A
// missing user takes the same path with a null stored password, so an unknown account is counted
// under its key and fails with the same kErrLogin as a wrong password.
int CQUserLogic::CheckLoginPassword(CQObject* user, DWORD uid,
                                    const char* password) {
  CQSystem* system = GetSystem();
  CQString account = AccountKey(uid);
  // Comes before the comparison, so that a throw from here ends the attempt without the password
  // being tested.
  system->CheckPasswordAttempts(account.GetString());
  const char* stored = user != nullptr ? GetRecordPassword(user) : nullptr;
  int match = CheckPassword(password, stored);
  if (match == kPasswordWrong) {
    // The counter returns the length of the pause in milliseconds. Counting and waiting must come
    // before the throw, which leaves the method.
    PauseAfterWrongPassword(system->CountWrongPassword(account.GetString()));
    ThrowError(kErrLogin);
  }
  system->CountRightPassword(account.GetString());
  // The clear password is at hand only during a login, so this is where a legacy hash can be
  // replaced. The property is written directly, not through SetPassword, which would also raise
  // the login generation although the password stays the same. The record is looked up again as
  // writable because the callers fetched theirs with 0.
  if (match == kPasswordRightLegacy) {
    CQString hash;
    HashPassword(password, hash);
    SetStringProperty(FindUserRecord(uid, 1), GetPasswordKey(),
                      hash.GetString());
  }
  return 1;
}

int CQUserLogic::Login(DWORD uid, const char* password) {
  CheckLoginPassword(FindUserRecord(uid, 0), uid, password);
  // Reached only if the check did not throw, so a failed attempt leaves an earlier login as it
  // was.
  login_uid_ = uid;
  return 1;
}

DWORD CQUserLogic::LoginByEMail(const char* email, const char* password) {
  CQObject* user = FindUserByEMail(email, 0);
  DWORD uid = user != nullptr ? GetObjectID(user) : 0;
  CheckLoginPassword(user, uid, password);
  login_uid_ = uid;
  return login_uid_;
}

// A null or empty password is not hashed: an empty text is stored in its place. Each call raises
// the login generation, even when the new password equals the old one.
void CQUserLogic::SetPassword(DWORD uid, const char* password) {
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  CQString hash;
  if (password != nullptr && *password != '\0') HashPassword(password, hash);
  SetStringProperty(user, GetPasswordKey(), hash.GetString());
  BumpLoginGeneration(uid);
}

// Reads 0 both for a missing user and for one whose generation was never raised.
DWORD CQUserLogic::GetLoginGeneration(DWORD uid) {
  CQObject* user = FindUserRecord(uid, 0);
  return user != nullptr
             ? static_cast<DWORD>(GetLongProperty(user, ".Generation", 0))
             : 0;
}

void CQUserLogic::BumpLoginGeneration(DWORD uid) {
  CQObject* user = FindUserRecord(uid, 1);
  if (user == nullptr) ThrowError(kErrUserMissing);
  // The sum is done unsigned so that it may wrap: a stored 2147483647 becomes 2147483648, is kept
  // as a negative int, and the cast here turns it back on the next read.
  DWORD next = static_cast<DWORD>(GetLongProperty(user, ".Generation", 0)) + 1;
  SetLongProperty(user, ".Generation", static_cast<int>(next));
}

const char* CQUserLogic::GetRecordPassword(CQObject* record) {
  return GetStringProperty(record, GetPasswordKey());
}

const char* CQUserLogic::GetPassword(DWORD uid, int writable) {
  CQObject* user = FindUserRecord(uid, writable);
  return user != nullptr ? GetRecordPassword(user) : nullptr;
}

CQObject* CQUserLogic::GetLoginRecord(int writable) {
  return OpenRootLink("Login", writable, kLoginObjectType);
}

INT64 CQUserLogic::GetLoginExpire(int writable) {
  CQObject* record = GetLoginRecord(writable);
  return record != nullptr ? GetLongProperty(record, "Expire", 0) : 0;
}

void CQUserLogic::SetLoginExpire(INT64 days) {
  CQObject* record = GetLoginRecord(1);
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  SetLongProperty(record, "Expire", static_cast<int>(static_cast<DWORD>(days)));
}

// Base of the getters below: null both when nobody is logged in and when the logged-in user's
// record is gone, so they need just one null test.
CQObject* CQUserLogic::GetLoginUserRecord(int writable) {
  if (!IsLoggedIn()) return nullptr;
  return FindUserRecord(GetLoginUserID(), writable);
}

int CQUserLogic::GetLoginUserData(int writable, CQUserData& out) {
  CQObject* user = GetLoginUserRecord(writable);
  if (user == nullptr) return 0;
  ReadUserData(user, out);
  return 1;
}

const char* CQUserLogic::GetLoginUserName(int writable) {
  CQObject* user = GetLoginUserRecord(writable);
  return user != nullptr ? GetRecordName(user) : nullptr;
}

const char* CQUserLogic::GetLoginUserEMail(int writable) {
  CQObject* user = GetLoginUserRecord(writable);
  return user != nullptr ? GetRecordEMail(user) : nullptr;
}

const char* CQUserLogic::GetLoginUserMobileAddress(int writable) {
  CQObject* user = GetLoginUserRecord(writable);
  return user != nullptr ? GetRecordMobileAddress(user) : nullptr;
}

// Values below 1 are returned unchecked; a positive ID is tested against the groups and reads as 0
// once its group no longer exists.
int CQUserLogic::GetLoginUserGroupID(int writable) {
  CQObject* user = GetLoginUserRecord(writable);
  if (user == nullptr) return 0;
  int gid = GetLongProperty(user, "FGID", 0);
  if (gid < 1) return gid;
  return GroupExists(static_cast<DWORD>(gid), writable) ? gid : 0;
}

void CQUserLogic::SetLoginTimeStamp() {
  CQObject* user = GetLoginUserRecord(1);
  if (user == nullptr) ThrowError(kErrRecordUnavailable);
  SetInt64Property(user, "TimeStamp", GetNow());
}

// Tests whether the property exists, not its value. SetLoginTimeStamp creates it, so ask this
// before stamping the login; afterwards the answer is 0.
int CQUserLogic::IsFirstLogin(int writable) {
  CQObject* user = GetLoginUserRecord(writable);
  return user != nullptr && GetProperty(user, "TimeStamp") == nullptr;
}

// ---- Backup time ----

CQObject* CQUserLogic::GetBackupRecord(int writable) {
  return OpenRootLink("Backup", writable, kBackupObjectType);
}

// Hour and minute count only as a pair: if either is missing the answer is 0 and `out` stays
// untouched.
int CQUserLogic::GetBackupTime(CQTime& out) {
  CQObject* record = GetBackupRecord(0);
  if (record == nullptr) return 0;
  CQValue* hour = GetProperty(record, "Hour");
  CQValue* minute = GetProperty(record, "Minute");
  if (hour == nullptr || minute == nullptr) return 0;
  out.hour = hour->GetLong();
  out.minute = minute->GetLong();
  out.second = 0;
  return 1;
}

void CQUserLogic::SetBackupTime(int hour, int minute) {
  CQObject* record = GetBackupRecord(1);
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  SetLongProperty(record, "Hour", hour);
  SetLongProperty(record, "Minute", minute);
}

// Removes the properties instead of storing zeros, since 0:00 is a valid time that GetBackupTime
// would report as set. "LastTime" stays.
void CQUserLogic::ClearBackupTime() {
  CQObject* record = GetBackupRecord(1);
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  DeleteProperty(record, "Hour");
  DeleteProperty(record, "Minute");
}

int CQUserLogic::GetLastBackupTime(CQDateTime& out) {
  CQObject* record = GetBackupRecord(0);
  if (record == nullptr) return 0;
  const CQDateTime* last = GetDateTimeProperty(record, "LastTime");
  if (last == nullptr) return 0;
  out.Assign(*last);
  return 1;
}

void CQUserLogic::SetLastBackupTime() {
  CQObject* record = GetBackupRecord(1);
  if (record == nullptr) ThrowError(kErrRecordUnavailable);
  CQDateTime now;
  GetNowDateTime(now);
  SetDateTimeProperty(record, "LastTime", now);
}
