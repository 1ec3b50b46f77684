/*
 * Keeps one text entry per report with the times its members spent on project rows, and walks a
 * range of dates handing each time to a visitor without reading the reports' rows. Enter, Forget
 * and Rebuild keep the entries, all keyed by date and report id in hex, so that text order is date
 * order. Walk runs through the entries side by side with the store's date map, drops those the map
 * does not hold or the viewer may not read, and decodes the rest. ValueOf and Walk must agree on
 * the layout of an entry.
 */
#include "apps/report/report_total_index.h"

#include <stdio.h>

#include "apps/report/report_linked.h"
#include "apps/report/report_logic.h"
#include "apps/report/report_records.h"
#include "base/exception.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"

namespace {

constexpr DWORD kUnitSize = 0x40000;
constexpr char kLink[] = "TotalIndex";
// Neither mark can occur inside a number, which is made of hex digits and a closing '.', so Walk
// can tell rows and members apart by one character.
constexpr char kRowMark = ';';
constexpr char kMemberMark = ',';
// Sorts after every hex digit: the end of a date's keys.
constexpr char kAfterDate = '~';

void AppendHex(std::string& out, DWORD number, int width) {
  char text[16];
  snprintf(text, sizeof(text), "%0*X", width, number);
  out += text;
}

// A number of a value: its hex digits without leading zeros, then '.'.
void AppendNumber(std::string& out, DWORD number) {
  char text[16];
  snprintf(text, sizeof(text), "%X.", number);
  out += text;
}

// The number at `at` (moved past it and its '.').
DWORD ReadNumber(const char*& at) {
  DWORD number = 0;
  for (char c = *at; c != '.' && c != '\0'; c = *++at) {
    number = number * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
  }
  if (*at == '.') ++at;
  return number;
}

// Keeps dates in order, as month * 32 + day is at most 415 and stays below the 512 of a year.
// 2024-03-05 gives 1036288 + 96 + 5 = 1036389, which DateCode writes as "000FD065".
DWORD DateNumber(const CQDate& date) {
  return static_cast<DWORD>(date.year * 512 + date.month * 32 + date.day);
}

std::string DateCode(const CQDate& date) {
  std::string code;
  AppendHex(code, DateNumber(date), 8);
  return code;
}

// The entries of the store's date map from `start` on, in order, as
// (date number, RID): the reports the index may count.
class DateMapCursor {
 public:
  DateMapCursor(CQReportLogic& logic, const CQDate& start) {
    CQObject* reports = logic.GetReports(0);
    // Without a date map the cursor stays at its end, so Holds refuses every entry.
    if (reports == nullptr) return;
    CQIFDBMap* map = logic.ToDBMap(reports);
    CQValue key;
    key.SetDate(start);
    it_ = start.IsNull() ? logic.GetMapIterator(map)
                         : map->CreateEntryIteratorAt(key, 0, 0);
    if (it_ == nullptr) ThrowError(kErrRecordUnavailable);
    Next();
  }

  // Whether the map holds the entry (date number, rid); the cursor moves
  // on to it (entries are asked in ascending order).
  int Holds(DWORD date, DWORD rid) {
    // A merge of two ascending sequences: the cursor never goes back, so asking for an earlier
    // entry after a later one would wrongly give 0.
    while (it_ != nullptr && (date_ < date || (date_ == date && rid_ < rid))) {
      Next();
    }
    return it_ != nullptr && date_ == date && rid_ == rid;
  }

 private:
  void Next() {
    CQValue key;
    if (!it_->GetNextEntry(key, rid_)) {
      // The null iterator marks the end, which stops the loop in Holds.
      it_ = nullptr;
      return;
    }
    const CQDate* date = key.GetDate();
    date_ = date != nullptr ? DateNumber(*date) : 0;
  }

  CQIFMapIterator* it_ = nullptr;
  DWORD date_ = 0;
  DWORD rid_ = 0;
};

CQValue Text(const std::string& text) {
  CQValue value;
  value.SetString(text.c_str());
  return value;
}

// CQReportLogic::MayRead for the reports of the index, loading a report
// only when its author and the store's "Access" do not settle the answer:
// every viewer reads the own reports, and with "Access" 0 every report.
class ReadFilter {
 public:
  ReadFilter(CQReportLogic& logic, DWORD viewer)
      : logic_(logic),
        viewer_(viewer),
        all_(viewer == CQReportLogic::kViewerAll ||
             (viewer != 0 && logic.GetAccess() == 0)) {}

  int MayRead(DWORD rid, DWORD author) {
    if (all_ || (viewer_ != 0 && author == viewer_)) return 1;
    if (viewer_ == 0) return 0;
    CQObject* report = logic_.FindReportById(rid, 0);
    if (report == nullptr) return 0;
    const int may = logic_.MayRead(report, viewer_);
    // The report is unloaded once the answer is taken, so a long walk does not pile up loaded
    // reports.
    logic_.UnloadObject(report);
    return may;
  }

 private:
  CQReportLogic& logic_;
  DWORD viewer_;
  int all_;
};

}  // namespace

int CQReportTotalIndex::Exists() { return GetIndex(0) != nullptr; }

void CQReportTotalIndex::Enter(CQObject* report) {
  CQObject* index = GetIndex(1);
  if (index == nullptr) {
    CQObject* reports = logic_.GetReports(1);
    // An index begun in a store that already has other reports would lack them, yet Walk would
    // answer from it. So it is made here only while the map holds at most one report, the one
    // being entered; a fuller store waits for Rebuild.
    if (reports == nullptr || logic_.ToMap(reports)->GetCount() > 1) return;
    index = logic_.OpenLinked(logic_.GetReportFolder(),
                              logic_.GetReportDatabaseName(), kLink, 1,
                              kReportTotalIndexType, 0, kUnitSize);
  }
  Put(index, report);
}

// The key is made from the report's Date, so this must run while the report still has the Date it
// was entered under.
void CQReportTotalIndex::Forget(CQObject* report) {
  CQObject* index = GetIndex(1);
  const CQDate* date = logic_.GetDateProperty(report, "Date");
  if (index == nullptr || date == nullptr) return;
  logic_.ToTable(index)->Remove(Text(KeyOf(*date, logic_.GetObjectID(report))));
}

void CQReportTotalIndex::Rebuild() {
  CQObject* reports = logic_.GetReports(1);
  if (reports == nullptr) return;
  CQObject* index = logic_.OpenLinked(logic_.GetReportFolder(),
                                      logic_.GetReportDatabaseName(), kLink, 1,
                                      kReportTotalIndexType, 0, kUnitSize);
  // Emptied first, so that entries of reports no longer in the map do not survive.
  logic_.ToTable(index)->DeleteAll();
  CQIFMapIterator* it = logic_.GetMapIterator(logic_.ToMap(reports));
  CQValue key;
  DWORD rid = 0;
  while (it->GetNextEntry(key, rid)) {
    CQObject* report = logic_.GetObjectByID(reports, rid);
    if (report == nullptr) continue;
    Put(index, report);
    logic_.UnloadObject(report);
  }
}

void CQReportTotalIndex::Drop() {
  CQObject* root =
      logic_.OpenDatabase(logic_.GetReportFolder(),
                          logic_.GetReportDatabaseName(), 1, 0, kUnitSize);
  // With the link gone Walk returns 0, until Rebuild, or Enter in a store of at most one report,
  // makes the index again.
  if (root != nullptr) logic_.ToObject(root)->DeleteObject(kLink);
}

// A result of 0 means there is no index and nothing was visited; an index without matching entries
// gives 1. The visitor gets the same Line object each time, overwritten for the next member, so it
// must copy what it keeps.
int CQReportTotalIndex::Walk(const CQDate& start, const CQDate& end,
                             DWORD viewer,
                             const std::function<void(const Line&)>& visit) {
  CQObject* index = GetIndex(0);
  if (index == nullptr) return 0;
  const CQValue low = Text(DateCode(start));
  // Both ends of the range take in whole days: the bare date code sorts before the day's keys, and
  // the code with '~' after them.
  const CQValue high = Text(DateCode(end) + kAfterDate);
  CQObject* range = logic_.ToTable(index)->CreateRange(
      start.IsNull() ? nullptr : &low, end.IsNull() ? nullptr : &high);
  if (range == nullptr) ThrowError(kErrRecordUnavailable);
  ReadFilter filter(logic_, viewer);
  DateMapCursor reports(logic_, start);
  CQIFValueIterator* it = logic_.GetValueIterator(range);
  Line line;
  for (CQValue* value = it->GetNext(); value != nullptr;
       value = it->GetNext()) {
    const char* at = value->GetString();
    if (at == nullptr) continue;
    // The iterator yields values without keys, which is why ValueOf repeats date and report id at
    // the head of the value.
    const DWORD date = ReadNumber(at);
    const DWORD rid = ReadNumber(at);
    const DWORD author = ReadNumber(at);
    // The map is asked first, so a report it does not hold is never loaded for its read right.
    if (!reports.Holds(date, rid) || !filter.MayRead(rid, author)) continue;
    while (*at != '\0') {
      // A row mark sets pid and wid for the members that follow it. In
      // "FD065.2A.7.;3.9.,7.1.1E.0." report 42 by author 7 has row 9 on project 3, where user 7
      // spent 1:30:00.
      if (*at++ == kRowMark) {
        line.pid = ReadNumber(at);
        line.wid = ReadNumber(at);
        continue;
      }
      line.uid = ReadNumber(at);
      line.time.hour = static_cast<int>(ReadNumber(at));
      line.time.minute = static_cast<int>(ReadNumber(at));
      line.time.second = static_cast<int>(ReadNumber(at));
      visit(line);
    }
  }
  return 1;
}

// Opens the index without making it: Enter relies on null here, even when writable, to learn that
// there is none.
CQObject* CQReportTotalIndex::GetIndex(int writable) {
  return logic_.OpenLinked(logic_.GetReportFolder(),
                           logic_.GetReportDatabaseName(), kLink, writable, -1,
                           0, kUnitSize);
}

// Both parts have eight digits, so keys sort by date, then by report id: report 42 of 2024-03-05
// gets "000FD0650000002A".
std::string CQReportTotalIndex::KeyOf(const CQDate& date, DWORD rid) {
  std::string key = DateCode(date);
  AppendHex(key, rid, 8);
  return key;
}

std::string CQReportTotalIndex::ValueOf(CQObject* report) {
  std::string value, row_lines;
  const CQDate* date = logic_.GetDateProperty(report, "Date");
  AppendNumber(value, date != nullptr ? DateNumber(*date) : 0);
  AppendNumber(value, logic_.GetObjectID(report));
  AppendNumber(value, logic_.GetDWordProperty(report, "CUID", 0));
  const size_t head = value.size();
  ForEachLinked(logic_, report, "Works", [&](CQObject* row) {
    const DWORD pid = logic_.GetDWordProperty(row, "PID", 0);
    if (pid == 0) return;
    row_lines.clear();
    ForEachLinked(logic_, row, "Members", [&](CQObject* member) {
      const CQTime* time = logic_.GetTimeProperty(member, "Time");
      // A member without a time, or with a negative hour, adds nothing.
      if (time == nullptr || time->hour < 0) return;
      row_lines += kMemberMark;
      AppendNumber(row_lines, logic_.GetDWordProperty(member, "UID", 0));
      AppendNumber(row_lines, static_cast<DWORD>(time->hour));
      AppendNumber(row_lines, static_cast<DWORD>(time->minute));
      AppendNumber(row_lines, static_cast<DWORD>(time->second));
    });
    // The row's head is written only now, once a member with a time is known to follow it.
    if (row_lines.empty()) return;
    value += kRowMark;
    AppendNumber(value, pid);
    AppendNumber(value, logic_.GetObjectID(row));
    value += row_lines;
  });
  // Nothing after the head means no times at all; the empty string tells Put to keep no entry.
  return value.size() == head ? std::string() : value;
}

void CQReportTotalIndex::Put(CQObject* index, CQObject* report) {
  const CQDate* date = logic_.GetDateProperty(report, "Date");
  if (date == nullptr) ThrowError(kErrRecordUnavailable);
  const CQValue key = Text(KeyOf(*date, logic_.GetObjectID(report)));
  const std::string value = ValueOf(report);
  CQIFTable* table = logic_.ToTable(index);
  // Removing matters when a changed report has lost its last time: its former entry would
  // otherwise still be counted.
  if (value.empty()) {
    table->Remove(key);
  } else if (!table->SetAt(key, Text(value))) {
    ThrowError(kErrDBAttach);
  }
}
