/*
 * Keeps phone memos as records in a database and links each one from several places: the
 * recipient's owning map, one of the recipient's two state lists, and the writer's sent map. The
 * changes find a record by id, check the logged-in user against its "UID" or "CUID", then update
 * the links and the "Done" flag together. The lists copy records into CQMemoData, so callers hold
 * no database objects. Adding a memo ends with the mail forward, which has to come last because
 * sending closes the database.
 */
#include "apps/memo/memo_logic.h"

#include <string.h>

#include <new>

#include "apps/memo/ja_texts.h"
#include "apps/memo/memo_records.h"
#include "base/date.h"
#include "base/value.h"
#include "db/stored_list.h"

namespace {

constexpr char kDirectory[] = "memo";
constexpr char kDatabase[] = "memo";
constexpr DWORD kUnitSize = 0x40000;

const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CQMemoLogic::CQMemoLogic(CQSystem* system) : CQToviLogicBase(system) {}

CQMemoLogic::~CQMemoLogic() = default;

// ---- Records ----

CQObject* CQMemoLogic::GetMemoUser(DWORD uid, int create) {
  CQObject* users = OpenLinked(kDirectory, kDatabase, "Users", create,
                               kMemoUserUniqueDWORDMapType, 0, kUnitSize);
  if (users == nullptr) return nullptr;
  CQIFMap* map = ToMap(users);
  CQValue key = DWordValue(uid);
  CQObject* user = map->Find(key);
  if (user != nullptr || !create) return user;
  user = CreateObject(users, kMemoUserObjectType);
  if (!map->Add(key, user)) ThrowError(kErrRecordUnavailable);
  return user;
}

CQObject* CQMemoLogic::GetMemos(CQObject* user, int create) {
  // A type number lets GetLinked make the missing object; -1 asks only for one that exists.
  // GetToDo, GetDone and GetSent work the same way.
  return GetLinked(user, "Memos", create ? kMemoDateTimeMapType : -1);
}

CQIFDBMap* CQMemoLogic::GetUserMemos(DWORD uid, int create) {
  CQObject* user = GetMemoUser(uid, create);
  if (user == nullptr) return nullptr;
  CQObject* memos = GetMemos(user, create);
  return memos != nullptr ? ToDBMap(memos) : nullptr;
}

CQObject* CQMemoLogic::GetToDo(CQObject* user, int create) {
  return GetLinked(user, "ToDo", create ? kMemoToDoRelationListType : -1);
}

CQObject* CQMemoLogic::GetDone(CQObject* user, int create) {
  return GetLinked(user, "Done", create ? kMemoRelationDateTimeMapType : -1);
}

CQObject* CQMemoLogic::GetSent(CQObject* user, int create) {
  return GetLinked(user, "Sent", create ? kMemoRelationDateTimeMapType : -1);
}

CQObject* CQMemoLogic::FindMemoById(DWORD id, int writable) {
  // Id 0 means no memo and is answered without opening the database; ListMemoPage relies on this
  // when it has no anchor.
  if (id == 0) return nullptr;
  CQObject* record =
      OpenObjectByID(kDirectory, kDatabase, id, writable, kUnitSize);
  // The cast serves only as a test of the class; the record itself is returned under its base
  // type.
  return dynamic_cast<CQMemoObject*>(record) != nullptr ? record : nullptr;
}

CQObject* CQMemoLogic::Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

CQObject* CQMemoLogic::RequireMemo(DWORD id) {
  CQObject* record = FindMemoById(id, 1);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  return record;
}

// The "CDT" is copied into the key, which files the memo in "Memos", "Done" and "Sent" alike. A
// record without one raises, because its entries could not be found again.
CQValue CQMemoLogic::RequireKey(CQObject* record) {
  const CQDateTime* cdt = GetDateTimeProperty(record, "CDT");
  if (cdt == nullptr) ThrowError(kErrRecordUnavailable);
  CQValue key;
  key.SetDateTime(*cdt);
  return key;
}

CQObject* CQMemoLogic::RequireMemoUser(DWORD uid) {
  return Require(GetMemoUser(uid, 1));
}

// ---- Changes ----

DWORD CQMemoLogic::AddMemo(const CQMemoData& data, CQException& error) {
  DWORD writer = RequireLoginUserID();
  CQObject* recipient = RequireMemoUser(data.uid);
  CQObject* memos = Require(GetMemos(recipient, 1));
  CQObject* record = CreateObject(memos, kMemoObjectType);
  // The stamp has to come before RequireKey, which reads the "CDT" the memo is filed under.
  SetCreateStamp(record, 0, nullptr);
  CQValue key = RequireKey(record);
  if (!ToDBMap(memos)->Add(key, record)) ThrowError(kErrRecordUnavailable);
  WriteMemoFields(record, data);
  if (!ToList(Require(GetToDo(recipient, 1)))->AddTail(record)) {
    ThrowError(kErrRecordUnavailable);
  }
  CQObject* sender = RequireMemoUser(writer);
  // The writer's map uses the same key as the recipient's "Memos", so the page lists can find the
  // memo again by its "CDT".
  if (!ToDBMap(Require(GetSent(sender, 1)))->Add(key, record)) {
    ThrowError(kErrRecordUnavailable);
  }
  SetModifyStamp(record, 0, nullptr);
  // The id is read before the forward, because sending the mail closes the database and `record`
  // must not be used after it.
  DWORD id = GetObjectID(record);
  ForwardMemo(data.uid, record, error);
  return id;
}

void CQMemoLogic::ModifyMemo(const CQMemoData& data) {
  CQObject* record = RequireMemo(data.id);
  // Only the writer may change a memo; the recipient is refused here too, unless both are the same
  // user.
  if (GetDWordProperty(record, "CUID", 0) != GetLoginUserID()) {
    ThrowError(kErrMemoNotParty);
  }
  WriteMemoFields(record, data);
  SetModifyStamp(record, 0, nullptr);
}

int CQMemoLogic::DeleteMemo(DWORD id) {
  CQObject* record = FindMemoById(id, 1);
  if (record == nullptr) return 0;
  DWORD uid = GetLoginUserID();
  DWORD recipient = GetDWordProperty(record, "UID", 0);
  if (uid != recipient && uid != GetDWordProperty(record, "CUID", 0)) {
    ThrowError(kErrMemoDeleteRefused);
  }
  CQValue key = RequireKey(record);
  CQIFDBMap* memos = GetUserMemos(recipient, 1);
  // The key alone does not name one memo, since memos written in the same run share a "CDT"; the
  // id picks the right entry.
  if (memos == nullptr || !memos->DeleteEntry(key, id)) {
    ThrowError(kErrRecordUnavailable);
  }
  return 1;
}

void CQMemoLogic::DeleteMemos(const CQDate& date) {
  // With `create` set the database is opened for writing, and a user without memos gets an empty
  // map, so the loop below ends on its first pass.
  CQIFDBMap* memos = GetUserMemos(RequireLoginUserID(), 1);
  if (memos == nullptr) ThrowError(kErrRecordUnavailable);
  int all = date.IsNull();
  if (!all && !date.IsValid()) ThrowError(kErrBadValue);
  CQDateTime bound;
  bound.Set(date.year, date.month, date.day);
  // The bound is the start of the given day. For 10 May, a memo of 9 May 23:59:59 is deleted,
  // while one of 10 May 00:00:00 stops the walk.
  bound.hour = bound.minute = bound.second = 0;
  // The map is in ascending "CDT" order: the walk takes the oldest memo
  // until none is left or the oldest is not older than the date.
  for (;;) {
    // Each pass asks for a page of one entry without an anchor, so it always starts again at the
    // front. That keeps the walk independent of a position that the deletion would disturb, and it
    // ends because each pass removes one memo or leaves.
    CQObject* page = memos->CreateEntryPage(1, 0, nullptr, nullptr, 0, nullptr,
                                            0, nullptr, 0);
    if (page == nullptr) ThrowError(kErrRecordUnavailable);
    CQObject* record = ToList(page)->GetFirst();
    if (record == nullptr) return;
    const CQDateTime* cdt = GetDateTimeProperty(record, "CDT");
    if (cdt == nullptr) ThrowError(kErrRecordUnavailable);
    if (!all && cdt->Compare(bound) >= 0) return;
    CQValue key;
    key.SetDateTime(*cdt);
    if (!memos->DeleteEntry(key, GetObjectID(record))) {
      ThrowError(kErrRecordUnavailable);
    }
  }
}

void CQMemoLogic::SetDone(DWORD id) {
  CQObject* record = RequireMemo(id);
  DWORD uid = GetLoginUserID();
  if (GetDWordProperty(record, "UID", 0) != uid) ThrowError(kErrMemoNotParty);
  if (GetLongProperty(record, "Done", 0) != 0) return;
  CQValue key = RequireKey(record);
  CQObject* user = Require(GetMemoUser(uid, 0));
  CQIFDBList* todo = ToDBList(Require(GetToDo(user, 0)));
  if (todo->FindIndex(id) < 0 || !todo->Remove(id)) {
    ThrowError(kErrRecordUnavailable);
  }
  if (!ToDBMap(Require(GetDone(user, 1)))->Add(key, record)) {
    ThrowError(kErrRecordUnavailable);
  }
  // The flag is set last, after both links have changed, because it tells later calls which of the
  // two holds the memo.
  SetLongProperty(record, "Done", 1);
}

void CQMemoLogic::SetToDo(DWORD id) {
  CQObject* record = RequireMemo(id);
  DWORD uid = GetLoginUserID();
  if (GetDWordProperty(record, "UID", 0) != uid) ThrowError(kErrMemoNotParty);
  if (GetLongProperty(record, "Done", 0) == 0) return;
  CQValue key = RequireKey(record);
  CQObject* user = Require(GetMemoUser(uid, 0));
  if (!ToDBMap(Require(GetDone(user, 0)))->DeleteEntry(key, id)) {
    ThrowError(kErrRecordUnavailable);
  }
  if (!ToList(Require(GetToDo(user, 1)))->AddTail(record)) {
    ThrowError(kErrRecordUnavailable);
  }
  // An open memo carries no "Done" property at all, the same state as a new one.
  DeleteProperty(record, "Done");
}

void CQMemoLogic::WriteMemoFields(CQObject* record, const CQMemoData& data) {
  SetDWordProperty(record, "UID", data.uid);
  // A cleared flag is removed instead of stored as 0; readers pass 0 as the default, so both read
  // alike.
  if (data.etc) {
    SetLongProperty(record, "Etc", 1);
  } else {
    DeleteProperty(record, "Etc");
  }
  SetStringProperty(record, "Name", data.name.GetString());
  if (data.callback) {
    SetLongProperty(record, "CallBack", 1);
  } else {
    DeleteProperty(record, "CallBack");
  }
  SetStringProperty(record, "Tel", data.tel.GetString());
  if (data.memo.GetLength() > kMaxMemoLength) ThrowError(kErrTextTooLong);
  SetStringProperty(record, "Memo", data.memo.GetString());
}

// Missing properties become 0, "" or an unset date-time, so no value from an earlier use of `data`
// remains.
void CQMemoLogic::LoadMemoData(CQObject* record, CQMemoData& data) {
  data.id = GetObjectID(record);
  data.uid = GetDWordProperty(record, "UID", 0);
  data.done = GetLongProperty(record, "Done", 0) != 0;
  data.forward = TextOr(GetStringProperty(record, "Forward"));
  data.etc = GetLongProperty(record, "Etc", 0) != 0;
  data.name = TextOr(GetStringProperty(record, "Name"));
  data.callback = GetLongProperty(record, "CallBack", 0) != 0;
  data.tel = TextOr(GetStringProperty(record, "Tel"));
  data.memo = TextOr(GetStringProperty(record, "Memo"));
  data.cuid = GetDWordProperty(record, "CUID", 0);
  const CQDateTime* cdt = GetDateTimeProperty(record, "CDT");
  data.cdt.Assign(cdt != nullptr ? *cdt : CQDateTime());
  const CQDateTime* mdt = GetDateTimeProperty(record, "MDT");
  data.mdt.Assign(mdt != nullptr ? *mdt : CQDateTime());
}

// ---- Lists ----

int CQMemoLogic::GetToDoCount() {
  // Opens without `create`, so merely counting never makes a memo user or a list; a missing one
  // counts as 0.
  CQObject* user = GetMemoUser(GetLoginUserID(), 0);
  if (user == nullptr) return 0;
  CQObject* todo = GetToDo(user, 0);
  return todo != nullptr ? ToList(todo)->GetCount() : 0;
}

void CQMemoLogic::AppendMemoData(CQObject* record,
                                 CQPtrList<CQMemoData>& list) {
  CQMemoData* data = new (std::nothrow) CQMemoData();
  if (data == nullptr) ThrowError(kErrNoMemory);
  // The memo joins the list before it is filled, so that an owning list frees it if loading
  // raises.
  list.AddTail(data);
  LoadMemoData(record, *data);
}

void CQMemoLogic::AppendAll(CQIFList* items, CQPtrList<CQMemoData>& list) {
  CQIFIterator* it = GetListIterator(items);
  // The count is taken once and limits the walk, so a null member is skipped and does not end it
  // early.
  for (int i = items->GetCount(); i > 0; --i) {
    CQObject* record = it->GetNext();
    if (record != nullptr) AppendMemoData(record, list);
  }
}

void CQMemoLogic::ListToDoMemos(CQPtrList<CQMemoData>& list) {
  list.DeleteAll();
  CQObject* user = GetMemoUser(GetLoginUserID(), 0);
  if (user == nullptr) return;
  CQObject* todo = GetToDo(user, 0);
  if (todo == nullptr) return;
  AppendAll(ToList(todo), list);
}

void CQMemoLogic::ListDoneMemos(int max_count, DWORD anchor, int backward,
                                CQPtrList<CQMemoData>& list, DWORD& prev_id,
                                DWORD& next_id) {
  ListMemoPage("Done", max_count, anchor, backward, list, prev_id, next_id);
}

void CQMemoLogic::ListSentMemos(int max_count, DWORD anchor, int backward,
                                CQPtrList<CQMemoData>& list, DWORD& prev_id,
                                DWORD& next_id) {
  ListMemoPage("Sent", max_count, anchor, backward, list, prev_id, next_id);
}

// Shared by the done and sent lists, which differ only in the link name. The outputs are reset
// first, so a user without the map gets an empty page with both neighbour ids 0.
void CQMemoLogic::ListMemoPage(const char* link, int max_count, DWORD anchor,
                               int backward, CQPtrList<CQMemoData>& list,
                               DWORD& prev_id, DWORD& next_id) {
  list.DeleteAll();
  prev_id = 0;
  next_id = 0;
  CQObject* user = GetMemoUser(GetLoginUserID(), 0);
  if (user == nullptr) return;
  CQObject* map = GetLinked(user, link, -1);
  if (map == nullptr) return;
  CQValue key;
  const CQValue* anchor_key = nullptr;
  // The request gives only an id, but the map is ordered by "CDT", so the anchor's time is read
  // from its record. If the memo is gone, key and id are both dropped and the page is asked for
  // without an anchor.
  CQObject* anchor_record = FindMemoById(anchor, 0);
  const CQDateTime* cdt = anchor_record != nullptr
                              ? GetDateTimeProperty(anchor_record, "CDT")
                              : nullptr;
  if (cdt != nullptr) {
    key.SetDateTime(*cdt);
    anchor_key = &key;
  }
  // Key and id go together: the id tells apart memos that share the same "CDT".
  DWORD anchor_id = anchor_key != nullptr ? anchor : 0;
  CQIFDBMap* db_map = ToDBMap(map);
  CQObject* page =
      backward
          ? db_map->CreateEntryPageBefore(max_count, 1, nullptr, anchor_key,
                                          anchor_id, nullptr, 0, nullptr, 0)
          : db_map->CreateEntryPage(max_count, 1, nullptr, anchor_key,
                                    anchor_id, nullptr, 0, nullptr, 0);
  if (page == nullptr) ThrowError(kErrRecordUnavailable);
  AppendAll(ToList(page), list);
  // The page object also knows the entries around it, and their ids become the anchors for the
  // previous and next page.
  CQIFDBSubSet* neighbours = ToDBSubSet(page);
  prev_id = neighbours->GetPrevPageID();
  next_id = neighbours->GetNextPageID();
}

// ---- Forwarding ----

void CQMemoLogic::SetForward(int mode) {
  SetLongProperty(RequireMemoUser(RequireLoginUserID()), "Forward", mode);
}

int CQMemoLogic::GetForward(DWORD uid) {
  if (uid == 0) uid = GetLoginUserID();
  CQObject* user = GetMemoUser(uid, 0);
  return user != nullptr ? GetLongProperty(user, "Forward", 0) : 0;
}

int CQMemoLogic::GetForwardAddresses(DWORD uid, CQString& out) {
  out.Empty();
  int mode = GetForward(uid);
  // Mode 3 or switched-off mail leaves `out` empty, so the caller needs to test only the result.
  if (mode == 3 || !IsMailSendable(0)) return 0;
  if (mode == 0 || mode == 2) {
    out = TextOr(GetUserMobileAddress(uid, 0));
  }
  const char* email = TextOr(GetUserEMail(uid, 0));
  if ((mode == 1 || mode == 2) && email[0] != '\0') {
    // The comma is added only when a mobile address is already there. In mode 2, mobile A and
    // e-mail B give "A,B", and a user without a mobile address gets just "B".
    if (!out.IsEmpty()) out.Append(",");
    out.Append(email);
  }
  return !out.IsEmpty();
}

void CQMemoLogic::GetForwardSubject(CQString& out) {
  out.Format("%s (%s)", kMemoMailTitle, TextOr(GetLoginUserName(0)));
}

void CQMemoLogic::GetForwardBody(CQObject* record, CQString& out) {
  out.Empty();
  // With "Etc" set the caller's name, the call-back line and the number are all left out, and the
  // body is the message alone.
  if (GetLongProperty(record, "Etc", 0) == 0) {
    out.Format("%s%s\r\n", TextOr(GetStringProperty(record, "Name")),
               kMemoCalledText);
    if (GetLongProperty(record, "CallBack", 0) != 0) {
      out.Append(kMemoCallBackText);
      out.Append("\r\n");
    }
    const char* tel = TextOr(GetStringProperty(record, "Tel"));
    if (tel[0] != '\0') {
      out.Append(tel);
      out.Append("\r\n");
    }
  }
  out.Append(TextOr(GetStringProperty(record, "Memo")));
}

int CQMemoLogic::ForwardMemo(DWORD uid, CQObject* record, CQException& error) {
  CQString addresses;
  if (!GetForwardAddresses(uid, addresses)) return 0;
  SetStringProperty(record, "Forward", addresses.GetString());
  // Sender, subject and body are built as own strings before the send, since SendSimpleMail closes
  // the database and the record cannot be read after that.
  CQString from(TextOr(GetLoginUserEMail(0)));
  CQString subject, body;
  GetForwardSubject(subject);
  GetForwardBody(record, body);
  try {
    SendSimpleMail(from.GetString(), addresses.GetString(), subject.GetString(),
                   body.GetString());
  } catch (const CQException&) {
    // The details come from g_Error, not from the caught exception. If it holds code 0,
    // kErrNoObject takes its place, because the caller takes 0 to mean that the forward did not
    // fail.
    error.SetCode(g_Error.GetCode() != 0 ? g_Error.GetCode() : kErrNoObject);
    error.SetMessage(g_Error.GetMessage().GetString());
    return 0;
  }
  return 1;
}

void CQMemoLogic::CloseMemoDatabase() {
  CloseDatabase(kDirectory, kDatabase, 1);
}
