// The walk over the reports of a date range, the CSV export of their work
// rows with its preview and saved conditions, and the text dump.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "apps/report/ja_texts.h"
#include "apps/report/report_logic.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/stdio_file.h"
#include "base/value.h"
#include "db/btree_interfaces.h"
#include "db/stored_list.h"
#include "framework/system.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int kPlainRecordType = 2;
constexpr int kValueListType = 3;
// A saved export condition is kept this many days after it was saved.
constexpr int kExportArgDays = 10;
// What ends a work row in the text dump.
constexpr char kDumpRowClosing[] = "----------------\r\n";
constexpr char kDumpReportClosing[] = "--------------------------------\r\n";

// Lets a null text be used where a string is required, as in strcmp or a %s format.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

CQValue DateKey(const CQDate& date) {
  CQValue key;
  key.SetDate(date);
  return key;
}

CQObject* Require(CQObject* object) {
  if (object == nullptr) ThrowError(kErrRecordUnavailable);
  return object;
}

// One export row: a member of a work row of a report.
struct ExportRow {
  // These pointers lead to objects that live only while the report is being visited, and member
  // may be a local of VisitReport. A visitor has to copy what it wants to keep.
  const CQReportData* report;  // its RID, Date, CUID and Works only
  const CQReportWorkData* work;
  const CQReportWorkMemberData* member;
  const char* code;   // the project's code
  int first_of_work;  // the first row of its work row
};

using ExportVisit =
    std::function<int(const ExportRow&, const CQReportExportPosition&)>;

// The export rows of the reports of a range, in order.
class ExportWalk {
 public:
  ExportWalk(CQReportLogic& logic, const CQReportExportArgData& cond,
             DWORD viewer)
      : logic_(logic),
        cond_(cond),
        viewer_(viewer),
        author_rows_(strcmp(TextOr(logic.GetMode()), "s") == 0) {}

  // Calls `visit` with each row from `from` on (an unset Date: the start
  // of the range) and the place of that row, until it answers 0.
  void Run(const CQReportExportPosition& from, const ExportVisit& visit) {
    // An unset date means the start of the range with no report id; otherwise the walk enters the
    // map at the entry of the given date and id instead of passing over the earlier reports.
    const CQDate& start = from.Date.IsNull() ? cond_.StartDate : from.Date;
    const DWORD start_rid = from.Date.IsNull() ? 0 : from.RID;
    logic_.WalkReports(start, start_rid, cond_.EndDate, viewer_,
                       [&](CQObject* record) {
                         CQReportData report;
                         LoadRows(record, report);
                         // The row offset belongs to the one report the position names. If that
                         // report no longer turns up, the walk begins with row 0 of the next one.
                         int skip = report.RID == start_rid ? from.Row : 0;
                         return VisitReport(report, skip, visit);
                       });
  }

 private:
  // The rows of one report, the first `skip` passed over; 0 when `visit`
  // asked to stop.
  int VisitReport(const CQReportData& report, int skip,
                  const ExportVisit& visit) {
    // Row counts the rows of this report that pass the user filter, so a position fits only a walk
    // with the same condition.
    CQReportExportPosition at;
    at.Date = report.Date;
    at.RID = report.RID;
    // The author's line of a row without members (Mode "s" only).
    CQReportWorkMemberData author;
    author.UID = report.CUID;
    // The name is looked up only where the author's line can be used.
    if (author_rows_)
      author.User = TextOr(logic_.GetAnyUserName(report.CUID, 0));
    for (CQPosition pos = report.Works.GetHeadPosition(); pos != nullptr;) {
      const CQReportWorkData* work = report.Works.GetNext(pos);
      const char* code = CodeOf(work->PID);
      int first = 1;
      auto row = [&](const CQReportWorkMemberData& member) {
        // A filtered member returns before Row and first are touched. If the first of three
        // members is filtered out, the second becomes row 0 and carries first_of_work.
        if (cond_.User && cond_.UIDs.Find(member.UID) < 0) return 1;
        // Rows before the resume point are counted but not visited. With skip 2, rows 0 and 1 only
        // raise Row, and row 2 is the first one visited. Clearing first here keeps a page that
        // begins inside a work row from marking a later member as its first.
        if (at.Row < skip) {
          ++at.Row;
          first = 0;
          return 1;
        }
        ExportRow line{&report, work, &member, code, first};
        first = 0;
        // Returns before Row is raised, so the position handed to the visitor still names the row
        // it declined. ListExportPage relies on this to resume there.
        if (!visit(line, at)) return 0;
        ++at.Row;
        return 1;
      };
      // Outside Mode "s" a work row without members gives no export row at all. In that mode the
      // author's line goes through the same filter and counting as a member.
      if (work->Members.IsEmpty() && author_rows_ && !row(author)) return 0;
      for (CQPosition m = work->Members.GetHeadPosition(); m != nullptr;) {
        if (!row(*work->Members.GetNext(m))) return 0;
      }
    }
    return 1;
  }

  // What the rows take of a report: its id, date, author and work rows
  // (its files and recipients are not read).
  void LoadRows(CQObject* record, CQReportData& report) {
    report.RID = logic_.GetObjectID(record);
    const CQDate* date = logic_.GetDateProperty(record, "Date");
    // A record without a date gets a null date; the report is still visited.
    report.Date = date != nullptr ? *date : CQDate();
    report.CUID = logic_.GetDWordProperty(record, "CUID", 0);
    CQObject* list = logic_.GetLinked(record, "Works", -1);
    if (list == nullptr) return;
    CQIFIterator* it = logic_.GetListIterator(logic_.ToList(list));
    for (CQObject* row = it->GetNext(); row != nullptr; row = it->GetNext()) {
      auto* item = CheckAllocated(new (std::nothrow) CQReportWorkData());
      // Added before it is filled, so the list already holds the item should LoadWorkData throw.
      report.Works.AddTail(item);
      logic_.LoadWorkData(row, *item);
    }
  }

  // The code of the project ("" without one), read once per walk.
  const char* CodeOf(DWORD pid) {
    if (pid == 0) return "";
    // An entry is added at the first sight of an id, so an empty code is remembered too and not
    // looked up again. Entries of a std::map stay in place as it grows, which keeps the returned
    // pointer good for the rest of the walk.
    auto [entry, added] = codes_.try_emplace(pid);
    if (added) entry->second = TextOr(logic_.GetProjectCode(pid, 0));
    return entry->second.GetString();
  }

  CQReportLogic& logic_;
  const CQReportExportArgData& cond_;
  DWORD viewer_;
  int author_rows_;  // Mode "s": a row without members is its author's
  std::map<DWORD, CQString> codes_;
};

// Appends a quoted CSV field (after a comma unless it is the first): quotes
// doubled, CR LF written as LF.
void AppendField(CQString& line, const char* text) {
  // An empty first field still leaves its two quotes in the line, so emptiness reliably marks the
  // first field. The caller must empty the line before each row.
  if (!line.IsEmpty()) line.Append(",");
  line.Append("\"");
  // Most of the work can be skipped when the text holds neither a quote nor a CR, since there is
  // nothing to replace; a plain LF or comma is fine inside the quotes.
  if (strpbrk(text, "\"\r") == nullptr) {
    line.Append(text);
  } else {
    CQString field(text);
    field.Replace("\r\n", "\n");
    // A field 5" pipe becomes "5"" pipe" once the outer quotes are added. The outer quotes are
    // appended separately, so they are not doubled.
    field.Replace("\"", "\"\"");
    line.Append(field);
  }
  line.Append("\"");
}

// "H:MM" of a time that passes IsValidWorkTime (against the end hour read
// once for the export), else "".
CQString WorkTimeText(DWORD end_hour, const CQTime& time) {
  CQString text;
  if (CQReportLogic::IsWorkTimeUpTo(time, end_hour))
    text.Format("%d:%02d", time.hour, time.minute);
  return text;
}

// Texts of an export: for a file gathered and written in pieces of about
// kFilePiece bytes (the caller syncs the finished file once); without a
// file each text goes to the run's output at once. Each text is written
// whole, and what was gathered is written also when the walk stops with an
// error, so the texts before it stay in the file.
class ExportOutput {
 public:
  ExportOutput(CQStdioFile* file, std::function<void(const char*)> to_output)
      : file_(file), to_output_(std::move(to_output)) {
    // Reserves a quarter more than the limit, because the text that reaches the limit is added
    // whole before the piece is written.
    if (file_ != nullptr) piece_.reserve(kFilePiece + kFilePiece / 4);
  }

  void Add(const char* text) {
    if (file_ == nullptr) {
      to_output_(text);
      return;
    }
    piece_ += text;
    // With 65000 bytes gathered, a text of 1000 makes 66000, which is past 65536, so the whole
    // piece goes out and no text is split.
    if (piece_.size() >= kFilePiece) WritePiece();
  }

  // Runs `walk` with this output, then writes what is left.
  void Run(const std::function<void()>& walk) {
    try {
      walk();
    } catch (...) {
      // A file error while saving the remainder is dropped here, so that the caller gets the
      // exception that stopped the walk. File exceptions are thrown as pointers, hence the delete.
      try {
        WritePiece();
      } catch (CQFileException* e) {
        delete e;
      }
      throw;
    }
    // On the normal path a write error is not caught and reaches the caller.
    WritePiece();
  }

 private:
  static constexpr size_t kFilePiece = 64 * 1024;

  void WritePiece() {
    // Without a file nothing is ever gathered, so the closing call does nothing in that case.
    if (file_ == nullptr || piece_.empty()) return;
    file_->WriteString(piece_.c_str());
    piece_.clear();
  }

  CQStdioFile* file_;
  std::function<void(const char*)> to_output_;
  std::string piece_;
};

void OpenOutputFile(const char* path, CQStdioFile& file) {
  // An existing file is removed first and the outcome is not looked at; if the path cannot be
  // used, it is the failed Open that is reported.
  RemoveFile(path);
  if (!file.Open(path, CQFile::modeCreate | CQFile::modeReadWrite |
                           CQFile::shareExclusive | CQFile::typeText)) {
    ThrowError(kErrFileOpen, path);
  }
}

CQReportExportArgData ConsoleCondition(const CQDate& from, const CQDate& to,
                                       DWORD uid) {
  CQReportExportArgData cond;
  cond.StartDate = from;
  cond.EndDate = to;
  // A uid of 0 sets no user filter; any other limits the condition to that one user.
  if (uid != 0) {
    cond.User = 1;
    cond.UIDs.Add(uid);
  }
  return cond;
}

}  // namespace

// ---- The walk and its output ----

void CQReportLogic::WalkReports(const CQDate& start, DWORD start_rid,
                                const CQDate& end, DWORD viewer,
                                const std::function<int(CQObject*)>& visit) {
  // No reports at all is an empty walk, not an error.
  CQObject* reports = GetReports(0);
  if (reports == nullptr) return;
  CQIFDBMap* map = ToDBMap(reports);
  CQIFMapIterator* it =
      start.IsNull() ? GetMapIterator(map)
                     : map->CreateEntryIteratorAt(DateKey(start), start_rid, 0);
  if (it == nullptr) ThrowError(kErrRecordUnavailable);
  CQValue key;
  DWORD rid = 0;
  while (it->GetNextEntry(key, rid)) {
    const CQDate* date = key.GetDate();
    // Entries come in date order, so the first one past the end finishes the walk. The end date
    // itself is included, and a null end leaves the range open.
    if (!end.IsNull() && date != nullptr && date->Compare(end) > 0) return;
    CQObject* report = GetObjectByID(reports, rid);
    // An entry whose record cannot be fetched is passed over.
    if (report == nullptr) continue;
    // A report the viewer may not read counts as go on, and visit is not called for it. Otherwise
    // the visitor's 0 stops the walk.
    const int go_on = !MayRead(report, viewer) || visit(report);
    // Unloaded before the stop is acted on, so the last report is released too. The visitor must
    // not hold on to the record or to pointers into it.
    UnloadObject(report);
    if (!go_on) return;
  }
}

void CQReportLogic::WriteOutput(CQStdioFile* file, const char* text) {
  if (file != nullptr) {
    file->WriteString(text);
    // Flushed with each text, which suits single messages; larger file output goes through
    // ExportOutput to avoid a flush per row.
    file->Flush();
    return;
  }
  CQCGIController& output = GetSystem()->GetController();
  output.Write(text);
  fflush(output.GetOutputStream());
}

void CQReportLogic::CloseReportDatabase() {
  CloseDatabase(GetReportFolder(), GetReportDatabaseName(), 1);
}

// ---- CSV ----

void CQReportLogic::ExportReportsToFile(const char* path, const CQDate& from,
                                        const CQDate& to, DWORD uid) {
  CQStdioFile file;
  OpenOutputFile(path, file);
  WriteWorksCSV(ConsoleCondition(from, to, uid), kViewerAll, &file);
  // ExportOutput writes its pieces without flushing, so the finished file is flushed once here.
  file.Flush();
  file.Close();
}

void CQReportLogic::WriteWorksCSV(const CQReportExportArgData& cond,
                                  DWORD viewer, CQStdioFile* file) {
  // The settings are read once before the walk, so each line has the same columns: nine fixed
  // ones, two more with the times and one more with the content, twelve at most.
  const int with_times = IsCSVTime();
  const int with_content = IsCSVContent();
  const DWORD end_hour = GetEndHour();
  CQString line, date;
  ExportOutput output(file,
                      [&](const char* text) { WriteOutput(nullptr, text); });
  output.Run([&] {
    ExportWalk(*this, cond, viewer)
        .Run(CQReportExportPosition(), [&](const ExportRow& row,
                                           const CQReportExportPosition&) {
          const CQDate& day = row.report->Date;
          // Padded to eight digits, so 5 March 2024 is written as 20240305.
          date.Format("%04d%02d%02d", day.year, day.month, day.day);
          // The line is shared between rows and must start empty, as AppendField decides by it
          // whether to write a comma.
          line.Empty();
          AppendField(line, date.GetString());
          AppendField(line, row.work->Subject.GetString());
          AppendField(line, row.member->User.GetString());
          AppendField(line, row.code);
          AppendField(line, row.work->Project.GetString());
          AppendField(line, row.member->Type.GetString());
          AppendField(line, row.member->Form.GetString());
          AppendField(line,
                      WorkTimeText(end_hour, row.member->Time).GetString());
          AppendField(line, row.member->Benefit.GetString());
          if (with_times) {
            AppendField(
                line, WorkTimeText(end_hour, row.work->StartTime).GetString());
            AppendField(line,
                        WorkTimeText(end_hour, row.work->EndTime).GetString());
          }
          if (with_content) {
            AppendField(line,
                        row.first_of_work ? row.work->Content.GetString() : "");
          }
          line.Append(kCrLf);
          output.Add(line.GetString());
          return 1;
        });
  });
}

// ---- Preview ----

int CQReportLogic::ListExportData(const CQReportExportArgData& cond,
                                  DWORD viewer, int max_count, int first,
                                  CQPtrList<CQReportExportData>& out) {
  out.DeleteAll();
  int index = 0;
  int more = 0;
  ExportWalk(*this, cond, viewer)
      .Run(CQReportExportPosition(), [&](const ExportRow& row,
                                         const CQReportExportPosition&) {
        // With first 20 and max_count 10, rows 0 to 19 are passed over, rows 20 to 29 are listed,
        // and row 30 sets more and stops the walk. The passed rows are still read, so the cost
        // grows with first.
        if (index++ < first) return 1;
        if (out.GetCount() >= max_count) {
          more = 1;
          return 0;
        }
        auto* item = CheckAllocated(new (std::nothrow) CQReportExportData());
        out.AddTail(item);
        FillExportData(*row.report, *row.work, *row.member, row.code, *item);
        return 1;
      });
  return more;
}

int CQReportLogic::ListExportPage(const CQReportExportArgData& cond,
                                  DWORD viewer, int max_count,
                                  CQReportExportPosition& position,
                                  CQPtrList<CQReportExportData>& out) {
  out.DeleteAll();
  // The position is both input and output. It is copied and then reset, so after the last page the
  // caller is left with an unset position and a result of 0.
  const CQReportExportPosition from = position;
  position = CQReportExportPosition();
  int more = 0;
  ExportWalk(*this, cond, viewer)
      .Run(from, [&](const ExportRow& row, const CQReportExportPosition& at) {
        if (out.GetCount() >= max_count) {
          more = 1;
          // Names the row that no longer fitted, so the next call begins with it: with max_count
          // 10 and eleven rows, the second page holds just the eleventh.
          position = at;
          return 0;
        }
        auto* item = CheckAllocated(new (std::nothrow) CQReportExportData());
        out.AddTail(item);
        FillExportData(*row.report, *row.work, *row.member, row.code, *item);
        return 1;
      });
  return more;
}

void CQReportLogic::GetExportData(DWORD rid, DWORD wid, DWORD mid, DWORD viewer,
                                  CQReportExportData& out) {
  CQObject* record = FindReportById(rid, 0);
  if (record == nullptr) ThrowError(kErrRecordMissing);
  // The row is asked for by its ids and not through the walk, so the viewer's right to read has to
  // be checked here as well.
  if (!MayRead(record, viewer)) ThrowError(kErrReportReadRefused);
  CQReportData report;
  LoadReportData(record, report);
  for (CQPosition pos = report.Works.GetHeadPosition(); pos != nullptr;) {
    const CQReportWorkData* work = report.Works.GetNext(pos);
    // The member is looked for only inside the work row with the given id; if either id finds
    // nothing, the search ends in the missing record error below.
    if (work->WID != wid) continue;
    for (CQPosition m = work->Members.GetHeadPosition(); m != nullptr;) {
      const CQReportWorkMemberData* member = work->Members.GetNext(m);
      if (member->MID != mid) continue;
      const char* code = work->PID != 0 ? GetProjectCode(work->PID, 0) : "";
      FillExportData(report, *work, *member, TextOr(code), out);
      return;
    }
  }
  ThrowError(kErrRecordMissing);
}

// The code is passed in because the work row holds just the project id; the walk supplies it from
// its stored codes, GetExportData from a direct lookup.
void CQReportLogic::FillExportData(const CQReportData& report,
                                   const CQReportWorkData& work,
                                   const CQReportWorkMemberData& member,
                                   const char* code, CQReportExportData& out) {
  out.MID = member.MID;
  out.UID = member.UID;
  out.User = member.User;
  out.Form = member.Form;
  out.Time = member.Time;
  out.Type = member.Type;
  out.Benefit = member.Benefit;
  out.RID = report.RID;
  out.Date = report.Date;
  out.WID = work.WID;
  out.Subject = work.Subject;
  out.PID = work.PID;
  out.Project = work.Project;
  out.StartTime = work.StartTime;
  out.EndTime = work.EndTime;
  out.Content = work.Content;
  out.Code = code;
}

// ---- Saved conditions ----

namespace {

// Whether a condition saved at `saved` has expired at `now`: ten days
// later is not after now (date and time compared).
int HasExpired(const CQDateTime& saved, const CQDateTime& now) {
  // A condition saved on 1 May at 10:00 has its limit on 11 May at 10:00: at 9:59 that day it is
  // still kept, at 10:00 it has expired. The time of day matters only when the dates are equal,
  // and the casts choose the date or the time comparison.
  CQDateTime limit = saved;
  limit.AddDays(kExportArgDays);
  int by_date = static_cast<const CQDate&>(limit).Compare(now);
  if (by_date != 0) return by_date < 0;
  return static_cast<const CQTime&>(limit).Compare(now) <= 0;
}

}  // namespace

void CQReportLogic::SetExportArgData(CQReportExportArgData& data) {
  CQObject* args = Require(GetExportArgs(1));
  CQIFDBList* list = ToDBList(args);
  CQObject* record = nullptr;
  // An id of 0 makes a new record, and any other id must name an existing one. Old conditions are
  // cleared out only when a new one is made.
  if (data.AID == 0) {
    CQDateTime now;
    GetNowDateTime(now);
    // New records go to the tail with the current time, so the oldest stand at the head and the
    // loop can stop at the first one that has not expired. A record without a saved time is
    // removed as well.
    for (CQObject* head = list->GetFirst(); head != nullptr;
         head = list->GetFirst()) {
      const CQDateTime* saved = GetDateTimeProperty(head, "DateTime");
      if (saved != nullptr && !HasExpired(*saved, now)) break;
      // A failed removal has to throw, since the loop would otherwise meet the same head again
      // without end.
      if (!list->RemoveHead()) ThrowError(kErrRecordUnavailable);
    }
    record = CreateObject(args, kPlainRecordType);
    if (!list->AddTail(record)) ThrowError(kErrRecordUnavailable);
    // Set for a new record only. Changing a condition later does not extend its ten days, and the
    // list stays in order of age.
    SetDateTimeProperty(record, "DateTime", now);
  } else {
    record = list->Find(data.AID);
    if (record == nullptr) ThrowError(kErrRecordMissing);
  }
  for (const char* name : {"StartDate", "EndDate"}) {
    // The first letter of the property name chooses which of the two dates is written.
    const CQDate& date = name[0] == 'S' ? data.StartDate : data.EndDate;
    // A null date is kept as a missing property, which GetExportArgData turns back into a null
    // date. Deleting also removes the date left by an earlier save.
    if (date.IsNull()) {
      DeleteProperty(record, name);
    } else {
      SetDateProperty(record, name, date);
    }
  }
  if (data.Item) {
    SetLongProperty(record, "Item", data.Item);
    SetStringProperty(record, "Name", data.Name.GetString());
  } else {
    DeleteProperty(record, "Item");
    // The name has meaning only together with Item, so both go; reading gives an empty name as
    // well when Item is 0.
    DeleteProperty(record, "Name");
  }
  if (data.User) {
    SetLongProperty(record, "User", 1);
    SetDWordArray(Require(GetLinked(record, "UIDs", kValueListType)),
                  data.UIDs);
  } else {
    DeleteProperty(record, "User");
    // Looked up with -1, since there is nothing to clear when the list does not exist. Emptying it
    // keeps old ids from coming back when the user filter is set again.
    CQObject* uids = GetLinked(record, "UIDs", -1);
    if (uids != nullptr) ToValues(uids)->RemoveAll();
  }
  // Hands the id of a new record back, so the caller can read or change the same condition later.
  data.AID = GetObjectID(record);
}

void CQReportLogic::GetExportArgData(CQReportExportArgData& data,
                                     int writable) {
  CQObject* args = GetExportArgs(writable);
  // An id of 0, a missing list and an id no longer in the list, for example after expiry, all end
  // in the same error.
  CQObject* record = args != nullptr && data.AID != 0
                         ? ToDBList(args)->Find(data.AID)
                         : nullptr;
  if (record == nullptr) ThrowError(kErrRecordMissing);
  const CQDate* start = GetDateProperty(record, "StartDate");
  const CQDate* end = GetDateProperty(record, "EndDate");
  data.StartDate = start != nullptr ? *start : CQDate();
  data.EndDate = end != nullptr ? *end : CQDate();
  data.Item = GetLongProperty(record, "Item", 0);
  data.Name = data.Item ? TextOr(GetStringProperty(record, "Name")) : "";
  data.User = GetLongProperty(record, "User", 0);
  // Emptied first, so ids left over in the caller's data do not survive when the condition has no
  // user filter.
  data.UIDs.RemoveAll();
  if (data.User) GetDWordArray(GetLinked(record, "UIDs", -1), data.UIDs);
}

// ---- Text dump ----

void CQReportLogic::DumpReportsToFile(const char* path, const CQDate& from,
                                      const CQDate& to, DWORD uid) {
  const CQReportExportArgData cond = ConsoleCondition(from, to, uid);
  // Without a path the text goes to the run's output, and there is no file to open, flush or
  // close.
  if (path == nullptr) {
    WriteReportText(cond, kViewerAll, nullptr);
    return;
  }
  CQStdioFile file;
  OpenOutputFile(path, file);
  WriteReportText(cond, kViewerAll, &file);
  file.Flush();
  file.Close();
}

void CQReportLogic::WriteReportText(const CQReportExportArgData& cond,
                                    DWORD viewer, CQStdioFile* file) {
  CQString text, piece;
  ExportOutput output(file,
                      [&](const char* text) { WriteOutput(nullptr, text); });
  output.Run([&] {
    WalkReports(cond.StartDate, 0, cond.EndDate, viewer, [&](CQObject* record) {
      const DWORD author = GetDWordProperty(record, "CUID", 0);
      // The dump filters by the author of the report, while the CSV export filters by the members
      // of the work rows. One user's id can therefore pick different reports in the two.
      if (cond.User && cond.UIDs.Find(author) < 0) return 1;
      CQReportData report;
      LoadReportData(record, report);
      // Format replaces the text of the previous report, so the shared string needs no emptying.
      // The date is not padded here: 5 March 2024 gives 2024/3/5.
      text.Format("%d/%d/%d %s%s%s%s\r\n", report.Date.year, report.Date.month,
                  report.Date.day, TextOr(GetAnyUserName(author, 0)),
                  kNoticeSan, kNoticeNo, kNoticeReport);
      if (!report.Works.IsEmpty()) {
        text.Append(kNoticeHeadWorks);
        text.Append(kCrLf);
        // A report without an author id falls back to the logged-in user for its work rows.
        const DWORD member_author = author != 0 ? author : GetLoginUserID();
        for (CQPosition pos = report.Works.GetHeadPosition(); pos != nullptr;) {
          AppendWorkRow(*report.Works.GetNext(pos), member_author,
                        kDumpRowClosing, text);
        }
      }
      text.Append(kNoticeHeadContent);
      text.Append(kCrLf);
      // Works on a copy, as trimming changes the string. Content of nothing but white space leaves
      // the heading with no text under it.
      CQString content(report.Content);
      content.TrimLeft();
      content.TrimRight();
      if (!content.IsEmpty()) {
        text.Append(content);
        text.Append(kCrLf);
      }
      if (!report.Files.IsEmpty()) {
        text.Append(kNoticeHeadFiles);
        text.Append(kCrLf);
      }
      for (CQPosition pos = report.Files.GetHeadPosition(); pos != nullptr;) {
        const CQReportFileData* item = report.Files.GetNext(pos);
        text.Append(item->Name);
        if (!item->MIME.IsEmpty()) {
          piece.Format(" (%s)", item->MIME.GetString());
          text.Append(piece);
        }
        piece.Format(" %uBytes\r\n", item->Size);
        text.Append(piece);
      }
      int commented = 0;
      for (CQPosition pos = report.Recipients.GetHeadPosition();
           pos != nullptr;) {
        const CQReportRecipientData* item = report.Recipients.GetNext(pos);
        if (item->Comment.IsEmpty()) continue;
        // The counter makes the heading appear once, before the first recipient with a comment;
        // without comments there is no heading.
        if (!commented++) {
          text.Append(kNoticeHeadComment);
          text.Append(kCrLf);
        }
        const char* name = GetAnyUserName(item->UID, 0);
        piece.Format("(%s) %s\r\n",
                     name != nullptr ? name : item->User.GetString(),
                     item->Comment.GetString());
        text.Append(piece);
      }
      text.Append(kDumpReportClosing);
      // One report is handed over as one text, so a walk that stops with an error does not leave
      // half a report in the gathered output.
      output.Add(text.GetString());
      return 1;
    });
  });
}
