// CQUserData and CQGroupData: a user and a group as plain data, filled by
// the user logic's read operations (ReadUserData, ReadGroupData) or by a
// page before a write (AddUser, ModifyUser, AddGroup, ModifyGroup ...).
// Both start empty: zero ids, empty texts and arrays.
#ifndef TOVI_APPS_USER_USER_DATA_H_
#define TOVI_APPS_USER_USER_DATA_H_

#include "base/dword_array.h"
#include "base/qstring.h"
#include "base/types.h"

class CQUserData {
 public:
  CQUserData() = default;
  virtual ~CQUserData() = default;

  // The user id; 0 before the record exists.
  DWORD uid = 0;
  // Display name, always derived from the last and first name on a write.
  CQString name;
  CQString last_name;
  CQString first_name;
  // The mail address as entered (display name and all).
  CQString email;
  CQString tel;
  CQString mobile_address;
  CQString mobile_number;
  // At most 4096 bytes.
  CQString memo;
  // The password digest (32 lower-case hexadecimal digits) as read; the
  // writes of this class do not store it (SetPassword does).
  CQString password;
  // The user's groups in the user's own order.
  CQDWordArray group_ids;
  // The main group id; 0 for none.
  int fgid = 0;
  // The superior's user id; 0 for none.
  DWORD spuid = 0;
  // The direct staff in their order.
  CQDWordArray staff_ids;
};

class CQGroupData {
 public:
  CQGroupData() = default;
  virtual ~CQGroupData() = default;

  // The group id; 0 before the record exists.
  DWORD gid = 0;
  // Required on a write.
  CQString name;
  // The member user ids in the group's order.
  CQDWordArray member_ids;
};

#endif  // TOVI_APPS_USER_USER_DATA_H_
