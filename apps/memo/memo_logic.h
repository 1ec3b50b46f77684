// CQMemoLogic: phone memos (notes one user writes for another: who called,
// whether to call back, the number and a message), the logic of the
// application "Memo".
//
// Storage: the database <db dir>/memo/memo.dbf (unit size 0x40000). This logic
// opens it and never creates it; a missing file raises
// kErrRecordUnavailable (401) wherever the memo users are opened. Its root
// carries:
//   "Users"  (351) unique map user id (DWORD) -> memo user record (352)
// A memo user holds "Forward" (long, the forwarding mode, absent = 0) and
// the links
//   "Memos"  (353) map CDT -> the memos the user received; owns them
//   "ToDo"   (355) relation list of the received memos not yet done, in
//                  order of arrival
//   "Done"   (356) relation map CDT -> the received memos marked done
//   "Sent"   (356) relation map CDT -> the memos the user wrote
// A memo (354) holds "UID" (DWORD, the recipient), the flags "Etc" and
// "CallBack" (long 1, removed when cleared), "Name", "Tel", "Memo" (at most
// 4096 bytes), "Done" (long 1 while done), "Forward" (the addresses it was
// forwarded to) and the stamps "CUID", "CDT", "MUID", "MDT".
//
// Invariants: every memo is in its recipient's "Memos" under its "CDT", in
// exactly one of the recipient's "ToDo" and "Done" (by its "Done" flag) and
// in its writer's "Sent" under its "CDT". Deleting it from "Memos" deletes
// the memo and takes it out of the relation list and maps as well. The
// keys are the memo's "CDT", the start time of the run that wrote it, so
// memos of one run share a key.
//
// Only records of the memo class count as memos: an id of another object
// of the database is treated as no memo.
//
// Forwarding modes: 0 the mobile address, 1 the e-mail address, 2 both
// (mobile first, joined by ","), 3 none. A forward goes by mail through
// the product logic base's SendSimpleMail, which commits and closes the
// open databases before it connects: records handed out before a forward
// are invalid afterwards.
//
// Errors: kErrNoMemory (1) while listing; kErrLogin (303) a change without a
// logged-in user; kErrRecordUnavailable (401) the database, a record, list or
// map that cannot be had, an entry refused; kErrRecordMissing (403) a missing
// memo (ModifyMemo, SetDone, SetToDo); kErrBadValue (405) a bad date for
// DeleteMemos; kErrTextTooLong (406) a message over 4096 bytes;
// kErrMemoNotParty (1032) not the writer (ModifyMemo) or not the recipient
// (SetDone, SetToDo); kErrMemoDeleteRefused (1033) neither recipient nor writer
// (DeleteMemo). A failed forward raises nothing: its code and text go to the
// caller's error record.
#ifndef TOVI_APPS_MEMO_MEMO_LOGIC_H_
#define TOVI_APPS_MEMO_MEMO_LOGIC_H_

#include "apps/memo/memo_data.h"
#include "base/exception.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"
#include "common/tovi_logic_base.h"
#include "db/btree_interfaces.h"

class CQDate;
class CQIFList;
class CQObject;

class CQMemoLogic : public CQToviLogicBase {
 public:
  // The longest message in bytes.
  static constexpr int kMaxMemoLength = 4096;

  explicit CQMemoLogic(CQSystem* system);
  ~CQMemoLogic() override;

  // ---- Records ----

  // The memo user of `uid`; with `create` it is made and entered in
  // "Users" when missing (the database opened writable). Null otherwise.
  virtual CQObject* GetMemoUser(DWORD uid, int create);
  // The memo user's "Memos", made when `create` is set; null otherwise.
  virtual CQObject* GetMemos(CQObject* user, int create);
  // GetMemoUser, then its "Memos" as a map; null when either is missing.
  virtual CQIFDBMap* GetUserMemos(DWORD uid, int create);
  virtual CQObject* GetToDo(CQObject* user, int create);
  virtual CQObject* GetDone(CQObject* user, int create);
  virtual CQObject* GetSent(CQObject* user, int create);
  // The memo of that id; null when there is none, the database file does
  // not exist or the id names another record of the database (so an id
  // from a request never reaches a memo user, list or map).
  virtual CQObject* FindMemoById(DWORD id, int writable);

  // ---- Changes ----

  // Writes a new memo for data.uid from the logged-in user (see the invariants)
  // and forwards it; a failed forward leaves its code and text in `error`
  // (kErrNoObject (7) when the mail layer gave none). The new memo's id.
  virtual DWORD AddMemo(const CQMemoData& data, CQException& error);
  // Rewrites the fields of the memo data.id, written by the logged-in user.
  // The memo stays in its lists, also when data.uid is another user.
  virtual void ModifyMemo(const CQMemoData& data);
  // Deletes a memo of which the logged-in user is recipient or writer: 1,
  // or 0 when there is no such memo.
  virtual int DeleteMemo(DWORD id);
  // Deletes the memos the logged-in user received: all of them for a null
  // date (-1 in all three fields), else those created before that date.
  virtual void DeleteMemos(const CQDate& date);
  // Moves a memo of the logged-in user from "ToDo" to "Done"; a memo that
  // is done already stays as it is.
  virtual void SetDone(DWORD id);
  // Moves it back to the tail of "ToDo"; an open memo stays as it is.
  virtual void SetToDo(DWORD id);
  // "UID", "Etc", "Name", "CallBack", "Tel" and "Memo" from `data`.
  virtual void WriteMemoFields(CQObject* record, const CQMemoData& data);
  // Every field of the record into `data`.
  virtual void LoadMemoData(CQObject* record, CQMemoData& data);

  // ---- Lists ----

  // The number of the logged-in user's open memos (0 without any).
  virtual int GetToDoCount();
  // Every open memo of the logged-in user, in order of arrival.
  virtual void ListToDoMemos(CQPtrList<CQMemoData>& list);
  // One page of at most `max_count` done (sent) memos, newest first,
  // starting at the memo `anchor` (0: the newest) or, with `backward`,
  // ending at it; the ids of the memos just before and after the page, 0
  // when none.
  virtual void ListDoneMemos(int max_count, DWORD anchor, int backward,
                             CQPtrList<CQMemoData>& list, DWORD& prev_id,
                             DWORD& next_id);
  virtual void ListSentMemos(int max_count, DWORD anchor, int backward,
                             CQPtrList<CQMemoData>& list, DWORD& prev_id,
                             DWORD& next_id);

  // ---- Forwarding ----

  // Stores the logged-in user's forwarding mode.
  virtual void SetForward(int mode);
  // The forwarding mode of `uid` (0: the logged-in user); 0 when unset.
  virtual int GetForward(DWORD uid);
  // The addresses a memo for `uid` goes to: 1, or 0 (empty) when it goes
  // nowhere (mode 3, mail off, no address). An empty address adds nothing,
  // so no empty member is ever joined in.
  virtual int GetForwardAddresses(DWORD uid, CQString& out);
  // "連絡メモ (<the logged-in user's name>)".
  virtual void GetForwardSubject(CQString& out);
  // For a phone call: "<Name>様から電話がありました。", the call-back line
  // when asked, the number when given (each line ending in CR LF); then the
  // message.
  virtual void GetForwardBody(CQObject* record, CQString& out);
  // Sets the memo's "Forward" to the recipient's addresses and mails it
  // from the logged-in user: 1 sent; 0 when it goes nowhere or the send
  // failed (then `error` holds the code and text). Never raises for a
  // failed send.
  virtual int ForwardMemo(DWORD uid, CQObject* record, CQException& error);

  // Closes the memo database and drops it from the database manager (a
  // database open for writing stays until the end of the run).
  virtual void CloseMemoDatabase();

 private:
  // The memo of that id, or kErrRecordMissing (403).
  CQObject* RequireMemo(DWORD id);
  // The memo's "CDT" as a key, or kErrRecordUnavailable (401).
  CQValue RequireKey(CQObject* record);
  // The memo user of `uid` (made), or kErrRecordUnavailable (401).
  CQObject* RequireMemoUser(DWORD uid);
  // `object`, or kErrRecordUnavailable (401) when it is null.
  CQObject* Require(CQObject* object);
  // A page of the logged-in user's "Done" or "Sent".
  void ListMemoPage(const char* link, int max_count, DWORD anchor, int backward,
                    CQPtrList<CQMemoData>& list, DWORD& prev_id,
                    DWORD& next_id);
  // Appends a CQMemoData of `record` to the list (kErrNoMemory (1) without
  // memory).
  void AppendMemoData(CQObject* record, CQPtrList<CQMemoData>& list);
  // AppendMemoData of every member of the list in its order.
  void AppendAll(CQIFList* items, CQPtrList<CQMemoData>& list);
};

#endif  // TOVI_APPS_MEMO_MEMO_LOGIC_H_
