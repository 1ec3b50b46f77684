// The received index: its upkeep on every change of a report, and the
// reading of calendar and overview cells from it.
#include "apps/report/report_received_index.h"

#include <algorithm>

#include "apps/report/report_date_index.h"
#include "apps/report/report_index_entry.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"

namespace {

// Name under which Open finds the table in the report database.
constexpr char kLink[] = "Received";

// Each recipient record of the report, in order.
template <typename Visit>
void ForEachRecipient(CQReportLogic& logic, CQObject* report, Visit visit) {
  CQObject* list = logic.GetLinked(report, "Recipients", -1);
  if (list == nullptr) return;
  CQIFIterator* it = logic.GetListIterator(logic.ToList(list));
  for (CQObject* item = it->GetNext(); item != nullptr; item = it->GetNext()) {
    visit(item);
  }
}

}  // namespace

// ---- Upkeep ----

CQIFTable* CQReportReceivedIndex::Open(int writable) {
  CQObject* table = logic_.OpenLinked(
      logic_.GetReportFolder(), logic_.GetReportDatabaseName(), kLink, writable,
      writable ? kReportReceivedTableType : -1, 0, kLogicUnitSize);
  return table != nullptr ? logic_.ToTable(table) : nullptr;
}

// The report ID is the high part and the user ID the low part, so the rows of one report lie
// together in user order: (40, 0), (40, 5), (40, 9). User 0 marks the report's own row.
CQValue CQReportReceivedIndex::Key(DWORD rid, DWORD uid) {
  return ReportPairKey(rid, uid);
}

// The report's row holds its update number, each recipient's row the comment flag. Returns nonzero
// if at least one row changed. Rows are put but not removed here.
int CQReportReceivedIndex::Enter(CQObject* report) {
  const CQValue* number = logic_.GetProperty(report, "UpdateNo");
  if (number == nullptr) ThrowError(kErrRecordUnavailable);
  const DWORD update_no = number->GetDWord();
  CQIFTable* table = Open(1);
  if (table == nullptr) ThrowError(kErrRecordUnavailable);
  const DWORD rid = logic_.GetObjectID(report);
  int changed = PutReportIndexEntry(table, Key(rid, 0), update_no);
  ForEachRecipient(logic_, report, [&](CQObject* recipient) {
    const char* comment = logic_.GetStringProperty(recipient, "Comment");
    const DWORD flags =
        comment != nullptr && comment[0] != '\0' ? kCommented : 0;
    const DWORD uid = logic_.GetDWordProperty(recipient, "UID", 0);
    if (PutReportIndexEntry(table, Key(rid, uid), flags)) changed = 1;
  });
  return changed;
}

void CQReportReceivedIndex::Remove(CQObject* report) {
  // Opened for reading first, so that removing from a table that does not exist does not open it
  // for writing.
  CQIFTable* table = Open(0);
  if (table == nullptr) return;
  table = Open(1);
  const DWORD rid = logic_.GetObjectID(report);
  table->Remove(Key(rid, 0));
  ForEachRecipient(logic_, report, [&](CQObject* recipient) {
    table->Remove(Key(rid, logic_.GetDWordProperty(recipient, "UID", 0)));
  });
}

void CQReportReceivedIndex::Clear() {
  if (Open(0) == nullptr) return;
  Open(1)->DeleteAll();
}

// ---- Cells ----

CQReportCellReader::CQReportCellReader(CQReportLogic& logic,
                                       int first_read_only)
    : logic_(logic),
      first_read_only_(first_read_only),
      viewer_(logic.GetLoginUserID()) {
  // Without a login no index is opened and Read takes its cells from the records. The date index
  // is opened only alongside the received index.
  if (viewer_ != 0) index_ = CQReportReceivedIndex(logic).Open(0);
  if (index_ != nullptr) dates_ = CQReportDateIndex(logic).OpenComplete();
}

void CQReportCellReader::Read(DWORD uid, const CQDate& date,
                              CQReportCell& cell) {
  cell = CQReportCell();
  if (index_ != nullptr) {
    // An ID of 0 means no report that day, and the cell stays empty. If the report has no row in
    // the index, ReadIndexed returns 0 and the records are read below.
    const DWORD rid = FindReportId(uid, date);
    if (rid == 0 || ReadIndexed(uid, rid, cell)) return;
  }
  cell.rid =
      logic_.GetReportIdByDate(uid, date, 0, &cell.may_read, &cell.has_comment);
  if (cell.rid != 0) cell.unread = logic_.IsUnread(cell.rid, first_read_only_);
}

void CQReportCellReader::ReadDays(const CQDate& first, int count) {
  days_.clear();
  if (dates_ == nullptr) return;
  CQIFKeyValueIterator* cursor = dates_->CreateIterator();
  CQDate date = first;
  for (int i = 0; i < count; ++i, date.NextDay()) {
    // A day is added even when nobody wrote on it. FindInDays can then answer "no report" for it
    // without a lookup in the date index.
    Day& day = days_.emplace_back();
    day.date = date;
    // User 0 sorts before every writer, so the cursor starts at the day's first entry and runs
    // until the date part changes. Writers arrive in ascending user order, which the binary search
    // in FindInDays depends on.
    const CQValue start = CQReportDateIndex::Key(date, 0);
    const DWORD high = ReportPairHigh(start);
    cursor->MoveTo(start, 0);
    while (cursor->GetNextEntry(entry_key_, entry_value_) &&
           ReportPairHigh(entry_key_) == high) {
      day.writers.emplace_back(ReportPairLow(entry_key_),
                               entry_value_.GetDWord());
    }
  }
}

// The return value says whether the date was loaded; rid says whether the user wrote that day.
// With writers 3, 7 and 12, a search for 8 stops at 12, does not match, and gives rid 0 with a
// return of 1.
int CQReportCellReader::FindInDays(DWORD uid, const CQDate& date,
                                   DWORD& rid) const {
  for (const Day& day : days_) {
    if (day.date.Compare(date) != 0) continue;
    auto at = std::lower_bound(day.writers.begin(), day.writers.end(), uid,
                               [](const std::pair<DWORD, DWORD>& writer,
                                  DWORD key) { return writer.first < key; });
    rid = at != day.writers.end() && at->first == uid ? at->second : 0;
    return 1;
  }
  return 0;
}

// Tries the loaded days, then the date index, and uses the user's own map only when there is no
// date index.
DWORD CQReportCellReader::FindReportId(DWORD uid, const CQDate& date) {
  if (dates_ != nullptr) {
    DWORD rid = 0;
    if (FindInDays(uid, date, rid)) return rid;
    const CQValue* found = dates_->Find(CQReportDateIndex::Key(date, uid));
    return found != nullptr ? found->GetDWord() : 0;
  }
  // The last user's map is remembered, even when it is null, so successive days of one user look
  // it up once.
  if (!reports_known_ || reports_uid_ != uid) {
    reports_known_ = 1;
    reports_uid_ = uid;
    reports_ = logic_.GetUserReportsById(uid, 0);
  }
  CQObject* reports = reports_;
  if (reports == nullptr) return 0;
  CQValue key;
  key.SetDate(date);
  CQIFMapIterator* it = logic_.ToMap(reports)->CreateIteratorAt(key, 0);
  CQValue found;
  DWORD rid = 0;
  if (it == nullptr || !it->GetNextEntry(found, rid)) return 0;
  // The iterator may start at a later date when the wanted one is absent, so the key it returned
  // has to be compared.
  return found.Compare(key) == 0 ? rid : 0;
}

int CQReportCellReader::ReadIndexed(DWORD uid, DWORD rid, CQReportCell& cell) {
  if (received_ == nullptr) received_ = index_->CreateIterator();
  // Moves to the report's own row. On success the cursor stands just before the recipient rows,
  // where ReadViewerEntry continues.
  received_->MoveTo(CQReportReceivedIndex::Key(rid, 0), 0);
  if (!received_->GetNextEntry(entry_key_, entry_value_) ||
      ReportPairHigh(entry_key_) != rid || ReportPairLow(entry_key_) != 0) {
    return 0;
  }
  // Must be taken before ReadViewerEntry, which reads further rows into the same entry_value_.
  const DWORD update_no = entry_value_.GetDWord();
  DWORD flags = 0;
  const int received = ReadViewerEntry(rid, flags);
  cell.rid = rid;
  cell.may_read = uid == viewer_ || received || MayReadUnreceived(uid) ? 1 : 0;
  cell.has_comment = received && (flags & CQReportReceivedIndex::kCommented);
  cell.unread = IsUnread(rid, update_no);
  return 1;
}

// Walks a few rows from the cursor's place, since short recipient lists end soon. Rows ascend by
// user, so for viewer 9 and rows 4, 7, 12 it gives up at 12. After kRecipientSteps rows without an
// answer, a direct lookup decides.
int CQReportCellReader::ReadViewerEntry(DWORD rid, DWORD& flags) {
  for (int step = 0; step < kRecipientSteps; ++step) {
    if (!received_->GetNextEntry(entry_key_, entry_value_) ||
        ReportPairHigh(entry_key_) != rid ||
        ReportPairLow(entry_key_) > viewer_) {
      return 0;
    }
    if (ReportPairLow(entry_key_) == viewer_) {
      flags = entry_value_.GetDWord();
      return 1;
    }
  }
  const CQValue* found = index_->Find(CQReportReceivedIndex::Key(rid, viewer_));
  if (found == nullptr) return 0;
  flags = found->GetDWord();
  return 1;
}

int CQReportCellReader::MayReadUnreceived(DWORD author) {
  // The viewer stays the same for the reader's lifetime, so the remembered right depends on the
  // author alone.
  if (!author_known_ || author_ != author) {
    author_known_ = 1;
    author_ = author;
    author_right_ = logic_.MayReadUnreceived(author, viewer_);
  }
  return author_right_;
}

int CQReportCellReader::IsUnread(DWORD rid, DWORD update_no) {
  if (read_ids_ == nullptr) {
    CQObject* read_ids = logic_.GetReadIDs(0);
    if (read_ids == nullptr) ThrowError(kErrRecordUnavailable);
    read_ids_ = logic_.ToTable(read_ids);
  }
  // The table maps a report to the update number at which it was read. No row means unread. With
  // first_read_only_ one reading is enough; otherwise a report read at 12 and now at 15 is unread
  // again, while one read at 15 is not.
  const CQValue* read = read_ids_->Find(DWordValue(rid));
  if (read == nullptr) return 1;
  if (first_read_only_) return 0;
  return read->GetDWord() < update_no;
}
