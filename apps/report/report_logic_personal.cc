// Each user's report state in the personal database: the to-read tables
// fed from the store's change index, read marks and default recipients.
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"

namespace {

// Keeps track, per user, of which reports are still to be read. RefreshToRead pulls in the changes
// made since the user's last refresh: it drops deleted reports, enters changed ones and then
// stores the change number to start from next time. Counting and marking as read both refresh
// first, so they work on current tables. Read marks are kept apart from the to-read tables and
// hold the change number at which a report was read, which IsUnread compares with the report's
// present one. The default recipients live in the same personal record but take no part in this.
CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

// The to-read tables of one user, both changed together.
struct ToReadTables {
  CQIFTable* update_ids;  // RID -> change number
  CQIFTable* to_read;     // change number -> RID

  void Drop(DWORD rid) {
    // The number has to be looked up before anything is removed, because it is the key into the
    // other table. An unknown report is no error.
    CQValue* held = update_ids->Find(DWordValue(rid));
    if (held == nullptr) return;
    to_read->Remove(DWordValue(held->GetDWord()));
    update_ids->Remove(DWordValue(rid));
  }
  void Enter(DWORD number, DWORD rid) {
    CQValue* held = update_ids->Find(DWordValue(rid));
    if (held != nullptr) {
      // The old number must leave to_read, or the report would be listed twice. If report 12 moves
      // from number 40 to 55, entry 40 is removed, then 55 -> 12 and 12 -> 55 are set. An
      // unchanged number needs no write.
      DWORD old = held->GetDWord();
      if (old == number) return;
      to_read->Remove(DWordValue(old));
    }
    to_read->SetAt(DWordValue(number), DWordValue(rid));
    update_ids->SetAt(DWordValue(rid), DWordValue(number));
  }
};

}  // namespace

// A uid of 0 means the logged-in user, and the answer is null when nobody is logged in. The table
// getters below pass that null on, and callers that cannot go on without a record wrap them in
// Require.
CQObject* CQReportLogic::GetReportPersonal(DWORD uid) {
  if (uid == 0) uid = GetLoginUserID();
  if (uid == 0) return nullptr;
  return GetUserPersonalRecord(uid, "Report", 1, kReportPersonalTopObjectType);
}

CQObject* CQReportLogic::GetUpdateReportIDsOf(CQObject* personal) {
  if (personal == nullptr) return nullptr;
  return GetLinked(personal, "UpdateReportIDs", kReportUpdateIDTableType);
}

CQObject* CQReportLogic::GetToReadOf(CQObject* personal) {
  if (personal == nullptr) return nullptr;
  return GetLinked(personal, "ToRead", kReportToReadTableType);
}

CQObject* CQReportLogic::GetReadIDsOf(CQObject* personal) {
  if (personal == nullptr) return nullptr;
  return GetLinked(personal, "ReadIDs", kReportReadIDTableType);
}

CQObject* CQReportLogic::GetUpdateReportIDs(DWORD uid) {
  return GetUpdateReportIDsOf(GetReportPersonal(uid));
}

CQObject* CQReportLogic::GetToRead(DWORD uid) {
  return GetToReadOf(GetReportPersonal(uid));
}

CQObject* CQReportLogic::GetReadIDs(DWORD uid) {
  return GetReadIDsOf(GetReportPersonal(uid));
}

void CQReportLogic::RefreshToRead(DWORD uid) {
  if (uid == 0) uid = GetLoginUserID();
  CQObject* personal = Require(GetReportPersonal(uid));
  CQValue* stored = GetProperty(personal, "UpdateNo");
  // Whether a start number is stored is kept apart from its value, because a user without one
  // needs the whole index read rather than a start at number 0.
  const int has_from = stored != nullptr;
  const DWORD from = has_from ? stored->GetDWord() : 0;
  ToReadTables tables{ToTable(Require(GetUpdateReportIDsOf(personal))),
                      ToTable(Require(GetToReadOf(personal)))};

  CQObject* deleted = GetDeletedReports(0);
  if (deleted != nullptr) {
    CQIFKeyValueIterator* it = GetTableIterator(ToTable(deleted));
    CQValue key, value;
    while (it->GetNextEntry(key, value)) {
      // Deletions numbered below the start were handled by an earlier refresh. The start number
      // itself is still to be processed.
      if (has_from && key.GetDWord() < from) continue;
      tables.Drop(value.GetDWord());
    }
  }

  CQObject* report_user = GetReportUser(uid, 0);
  CQObject* index = report_user == nullptr
                        ? nullptr
                        : GetLinked(report_user, "UpdateIndex", -1);
  if (index != nullptr) {
    CQIFMapIterator* it = nullptr;
    if (has_from) {
      // Starts at the stored number instead of walking the whole index, so the cost follows the
      // number of new changes. A user without a report record or index has nothing to enter.
      it = ToMap(index)->CreateIteratorAt(DWordValue(from), 0);
      if (it == nullptr) ThrowError(kErrRecordUnavailable);
    } else {
      it = GetMapIterator(ToMap(index));
    }
    CQValue key;
    DWORD rid = 0;
    while (it->GetNextEntry(key, rid)) tables.Enter(key.GetDWord(), rid);
  }

  // Stores the first number not yet seen. With the store at 57 this writes 58, and the next
  // refresh begins there. When the number is already right the write is skipped, so a refresh
  // without news leaves the property alone.
  DWORD next = GetUpdateNo(0) + 1;
  if (!has_from || from != next) SetDWordProperty(personal, "UpdateNo", next);
}

int CQReportLogic::GetToReadCount() {
  RefreshToRead(0);
  // update_ids is keyed by report, so a report changed several times counts once.
  return ToTable(Require(GetUpdateReportIDs(0)))->GetCount();
}

void CQReportLogic::MarkRead(DWORD rid) {
  // The refresh has to come first. Otherwise a change not yet pulled in would be entered by the
  // next refresh and put the report back on the list after it was marked as read.
  RefreshToRead(0);
  CQObject* personal = Require(GetReportPersonal(0));
  CQIFTable* update_ids = ToTable(Require(GetUpdateReportIDsOf(personal)));
  if (update_ids->Find(DWordValue(rid)) != nullptr) {
    ToReadTables tables{update_ids, ToTable(Require(GetToReadOf(personal)))};
    tables.Drop(rid);
  }
  CQObject* report = FindReportById(rid, 0);
  CQValue* number =
      report == nullptr ? nullptr : GetProperty(report, "UpdateNo");
  // A report that is gone or has no change number gets no read mark, but its to-read entry has
  // already been dropped above.
  if (number == nullptr) return;
  ToTable(Require(GetReadIDsOf(personal)))
      ->SetAt(DWordValue(rid), DWordValue(number->GetDWord()));
}

// Without a read mark the report is unread. With first_read_only set, having read it once is
// enough. Otherwise a later change makes it unread again: read at 40 and now at 55 gives 1, read
// at 55 gives 0.
int CQReportLogic::IsUnread(DWORD rid, int first_read_only) {
  CQIFTable* read_ids = ToTable(Require(GetReadIDs(0)));
  CQValue* read = read_ids->Find(DWordValue(rid));
  if (read == nullptr) return 1;
  if (first_read_only) return 0;
  DWORD read_number = read->GetDWord();
  CQObject* report = FindReportById(rid, 0);
  if (report == nullptr) return 0;
  return read_number < GetDWordProperty(report, "UpdateNo", 0);
}

CQObject* CQReportLogic::GetDefaultRecipientIDs(int create, DWORD uid) {
  CQObject* personal = GetReportPersonal(uid);
  if (personal == nullptr) return nullptr;
  // The type -1 only looks the list up, so a plain read does not create an empty one.
  return GetLinked(personal, "DefaultRecipientIDs",
                   create ? kReportDefaultRecipientIDValuesType : -1);
}

// Answers 0 when no list was ever stored and 1 when there is one, even if it comes out empty, so
// callers can tell the two apart. Users who no longer exist are left out of the result while the
// stored list stays as it is.
int CQReportLogic::GetDefaultRecipients(CQDWordArray& out, DWORD uid) {
  out.RemoveAll();
  CQObject* values = GetDefaultRecipientIDs(0, uid);
  if (values == nullptr) return 0;
  CQDWordArray stored;
  GetDWordArray(values, stored);
  for (int i = 0; i < stored.GetCount(); ++i) {
    if (UserExists(stored.GetAt(i), 0)) out.Add(stored.GetAt(i));
  }
  return 1;
}

// Replaces the stored list as a whole, so an empty list clears the defaults. Null entries are
// passed over.
void CQReportLogic::SetDefaultRecipients(
    const CQPtrList<CQReportRecipientData>& list, DWORD uid) {
  CQObject* values = Require(GetDefaultRecipientIDs(1, uid));
  CQDWordArray ids;
  for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
    const CQReportRecipientData* item = list.GetNext(pos);
    if (item != nullptr) ids.Add(item->UID);
  }
  SetDWordArray(values, ids);
}
