// The user CSV import: one user per record of an uploaded file, groups made
// on the way, the engine of framework/app_csv.h doing the reading and the
// error list.
#include "apps/user/user_logic.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/string_list.h"
#include "framework/system.h"

namespace {

// Positions of the fields of a user record.
enum ImportField {
  kLastName,
  kFirstName,
  kEMail,
  kTel,
  kMobileAddress,
  kMobileNumber,
  kMemo,
  kPassword,
  kGroups,
  kMainGroup,
  kSuperior,
  kImportFieldCount
};

// The first kImportFieldCount fields into `out`, the missing ones as empty
// texts; answers how many the record has (at most kImportFieldCount).
int TakeFields(const CQStringList& fields,
               const char* (&out)[kImportFieldCount]) {
  int count = 0;
  for (CQPosition pos = fields.GetHeadPosition();
       pos != nullptr && count < kImportFieldCount;) {
    out[count++] = fields.GetNext(pos)->GetString();
  }
  for (int i = count; i < kImportFieldCount; ++i) out[i] = "";
  return count;
}

}  // namespace

void CQUserLogic::ImportUserFile(CQFileData* file) {
  // The file holds passwords in clear: it goes on every outcome.
  SaveImportFile(GetSystem(), file);
  try {
    ImportStoredFile(1, 0);
  } catch (...) {
    CQString path;
    GetImportFilePath(path);
    RemoveFile(path.GetString());
    throw;
  }
  DeleteImportFile(GetSystem());
}

int CQUserLogic::ImportRecord(CQStringList& fields, CQString& message) {
  try {
    const char* field[kImportFieldCount];
    int count = TakeFields(fields, field);
    if (count == 0) return 0;
    if (count <= kEMail) return kErrArgMissing;
    if (*field[kLastName] == '\0' && *field[kFirstName] == '\0') {
      return kErrArgMissing;
    }
    if (*field[kEMail] == '\0') return kErrArgMissing;

    CQUserData data;
    data.last_name = field[kLastName];
    data.first_name = field[kFirstName];
    data.email = field[kEMail];
    data.tel = field[kTel];
    data.mobile_address = field[kMobileAddress];
    data.mobile_number = field[kMobileNumber];
    data.memo = field[kMemo];

    // Group names: each piece trimmed, empty pieces skipped, a name no
    // group has makes a new group.
    CQStringList pieces;
    SplitText(field[kGroups], ",", pieces);
    for (CQPosition pos = pieces.GetHeadPosition(); pos != nullptr;) {
      CQString name = *pieces.GetNext(pos);
      name.TrimLeft();
      name.TrimRight();
      if (name.IsEmpty()) continue;
      CQObject* group = FindGroupByName(name.GetString(), 1);
      DWORD gid;
      if (group != nullptr) {
        gid = GetObjectID(group);
      } else {
        CQGroupData created;
        created.name = name;
        gid = AddGroup(created);
      }
      if (data.group_ids.Find(gid) < 0) data.group_ids.Add(gid);
    }

    if (*field[kMainGroup] != '\0') {
      CQObject* group = FindGroupByName(field[kMainGroup], 1);
      if (group == nullptr) {
        message = field[kMainGroup];
        return kErrRecordMissing;
      }
      data.fgid = static_cast<int>(GetObjectID(group));
    }
    if (*field[kSuperior] != '\0') {
      CQObject* superior = FindUserByName(field[kSuperior], 1);
      if (superior == nullptr) {
        message = field[kSuperior];
        return kErrUserMissing;
      }
      data.spuid = GetObjectID(superior);
    }

    // A user without a password could never log in.
    if (*field[kPassword] == '\0') return kErrArgMissing;
    DWORD uid = AddUser(data);
    SetPassword(uid, field[kPassword]);
  } catch (const CQException&) {
    message = g_Error.GetMessage();
    return g_Error.GetCode();
  }
  return 0;
}

void CQUserLogic::GetImportDirectory(CQString& out) {
  out.Format("%s/%s", GetSystem()->GetFileDirectory(), "user");
}

void CQUserLogic::GetImportFileName(CQString& out) { out = "user.csv"; }

int CQUserLogic::GetImportErrorCode() { return kErrUserCsv; }
