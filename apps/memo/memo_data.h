// CQMemoData: one phone memo in memory, as the memo logic reads and writes
// it (apps/memo/memo_logic.h). Lists of memos are owning
// CQPtrList<CQMemoData>.
#ifndef TOVI_APPS_MEMO_MEMO_DATA_H_
#define TOVI_APPS_MEMO_MEMO_DATA_H_

#include "base/date.h"
#include "base/qstring.h"
#include "base/types.h"

class CQMemoData {
 public:
  // Empty texts, ids and flags 0, both date-times unset (-1 everywhere).
  CQMemoData() = default;
  virtual ~CQMemoData() = default;

  DWORD id = 0;      // the memo record's object id
  DWORD uid = 0;     // the recipient
  int done = 0;      // the recipient marked it done
  CQString forward;  // the addresses it was forwarded to
  int etc = 0;       // not a phone call: the mail carries the message only
  CQString name;     // the caller's name
  int callback = 0;  // the caller asks to be called back
  CQString tel;      // the caller's number
  CQString memo;     // the message (at most 4096 bytes)
  DWORD cuid = 0;    // the writer
  CQDateTime cdt;    // creation time
  CQDateTime mdt;    // last change
};

#endif  // TOVI_APPS_MEMO_MEMO_DATA_H_
