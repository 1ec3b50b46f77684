// The schedule pages: the CSV output and the CSV import page.
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/schedule/ja_texts.h"
#include "apps/schedule/schedule_cgi_app.h"
#include "apps/schedule/schedule_logic.h"
#include "apps/schedule/schedule_texts.h"
#include "base/date.h"
#include "base/exception.h"
#include "common/ja_texts.h"
#include "common/schedule_data.h"
#include "db/btree_interfaces.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"

namespace {

// `text` between double quotes, escaped for a CSV cell, after a comma
// unless it is the first cell of the line.
void AppendCell(const CQCGIController& controller, const char* text, int first,
                CQString& line) {
  // A missing text becomes an empty cell, so the quotes and the comma are still written and later
  // columns keep their place.
  CQString cell(text != nullptr ? text : "");
  controller.EscapeCsv(cell);
  if (!first) line.Append(",");
  line.Append("\"");
  line.Append(cell);
  line.Append("\"");
}

// Month and day are not padded: 5 March 2024 becomes 2024/3/5.
void AppendDate(const CQDate& date, CQString& out) {
  CQString text;
  text.Format("%d/%d/%d", date.year, date.month, date.day);
  out.Append(text);
}

// An hour below 0 means the entry has no such time, and the cell stays empty. An unset minute
// counts as 0: hour 9 with minute -1 gives 9:00, with minute 5 it gives 9:05.
void AppendTime(int hour, int minute, CQString& out) {
  if (hour < 0) return;
  CQString text;
  text.Format("%d:%02d", hour, minute < 0 ? 0 : minute);
  out.Append(text);
}

// The mark goes after whatever the cell already holds and ends in a space. An entry that is not
// tentative adds nothing.
void AppendTentativeMark(const CQScheduleData& data, CQString& out) {
  if (!data.reserve) return;
  CQString mark;
  mark.Format("(%s) ", kScheduleTentative);
  out.Append(mark);
}

// The repeat rule, the holiday exception and the range; nothing for an
// entry outside a series.
void AppendRepeatText(const CQScheduleData& data, CQString& out) {
  if (data.repeat == 0) return;
  AppendRepeatRuleText(data, out);
  CQString part;
  if (data.except_holiday) {
    part.Format("(%s) ", kScheduleExceptHoliday);
    out.Append(part);
  }
  // The range is written even when the rule text is short, as first day, range mark and last day,
  // in the unpadded form AppendDate uses.
  part.Format("%d/%d/%d%s%d/%d/%d", data.repeat_begin.year,
              data.repeat_begin.month, data.repeat_begin.day, kTimeRangeMark,
              data.repeat_end.year, data.repeat_end.month, data.repeat_end.day);
  out.Append(part);
}

}  // namespace

// Turns one column key into plain text; AppendCell does the quoting and escaping afterwards. Keys
// are compared with regard to case, and an unknown key leaves the cell empty rather than failing,
// so the line keeps its number of columns.
void CQScheduleCGIApp::BuildCsvCell(const char* key, const CQScheduleData& data,
                                    CQString& out) {
  CQScheduleLogic* logic = GetScheduleLogic();
  // The caller reuses one string for all cells, so the text of the previous column has to go
  // first. The member list below also relies on starting empty.
  out.Empty();
  if (strcmp(key, "name") == 0) {
    if (!data.subject_prefix.IsEmpty()) {
      out.Append("[");
      out.Append(data.subject_prefix);
      out.Append("]");
    }
    out.Append(data.subject);
    AppendTentativeMark(data, out);
  } else if (strcmp(key, "subject") == 0) {
    out.Append(data.subject);
    AppendTentativeMark(data, out);
  } else if (strcmp(key, "project") == 0) {
    out.Append(data.project);
  } else if (strcmp(key, "subject_prefix") == 0) {
    out.Append(data.subject_prefix);
  } else if (strcmp(key, "date") == 0 || strcmp(key, "enddate") == 0) {
    // Both date columns take the same value, because the entry data carries a single date and two
    // times.
    AppendDate(data.date, out);
  } else if (strcmp(key, "time") == 0) {
    AppendTime(data.hour, data.minute, out);
  } else if (strcmp(key, "endtime") == 0) {
    AppendTime(data.end_hour, data.end_minute, out);
  } else if (strcmp(key, "closed") == 0) {
    if (data.closed) out.Append(kSchedulePrivate);
  } else if (strcmp(key, "memo") == 0) {
    out.Append(data.memo);
  } else if (strcmp(key, "member") == 0) {
    for (int i = 0; i < data.member_ids.GetCount(); ++i) {
      // A member without a name is skipped before the separator is added, so members A, unnamed, B
      // give "A;B" and no empty part.
      const char* name = logic->GetUserName(data.member_ids.GetAt(i), 0);
      if (name == nullptr) continue;
      if (!out.IsEmpty()) out.Append(";");
      out.Append(name);
    }
  } else if (strcmp(key, "repeat") == 0) {
    AppendRepeatText(data, out);
  } else if (strcmp(key, "allday") == 0) {
    // The same test on the hour leaves the "time" cell empty, so a line shows either a start time
    // or this mark.
    if (data.hour < 0) out.Append(kScheduleAllDay);
  } else if (strcmp(key, "CName") == 0) {
    const char* name = logic->GetUserName(data.cuid, 0);
    if (name != nullptr) out.Append(name);
  }
}

// Writes the file piece by piece: headings first, then the entries from the start date on until
// one lies past the last date. Entry data is held for one line at a time, so the size of the
// database does not decide the memory needed.
int CQScheduleCGIApp::OutputSchedule() {
  CQScheduleLogic* logic = GetScheduleLogic();
  DWORD uid = logic->GetLoginUserID();
  const char* file_name = ArgText("_dl");
  // This check comes before the response is touched, so the error can still be reported instead of
  // a half-begun download.
  if (file_name[0] == '\0') ThrowError(kErrNoObject);
  CQCGIController& controller = GetSystem()->GetController();
  controller.SetDownloadName(file_name);
  controller.SetContentType("text/csv");

  // The heading line; its texts are escaped like every cell, so a heading
  // cannot end its quotes early.
  std::vector<CQString> keys;
  CQString line;
  int columns = GetArgLong("item", 0, 0);
  // Arguments count from 1 and keys from 0: "item1" and "name1" become the first column. A missing
  // "item3" is kept as an empty key, so its heading still stands over its own, empty, column.
  for (int i = 1; i <= columns; ++i) {
    CQString name;
    name.Format("%s%d", "item", i);
    keys.emplace_back(ArgText(name.GetString()));
    name.Format("%s%d", "name", i);
    AppendCell(controller, ArgText(name.GetString()), i == 1, line);
  }
  line.Append("\r\n");
  controller.WriteResponse(line.GetString());

  CQDate first, last;
  ReadDateArgs("year", "month", "day", first);
  ReadDateArgs("endyear", "endmonth", "endday", last);
  // Without columns the file is the empty heading line alone.
  CQObject* schedules = logic->GetSchedules(0);
  // The heading line is already written at this point, so returning here still leaves a
  // well-formed file.
  if (schedules == nullptr || keys.empty()) return 0;
  CQIFMapIterator* it;
  // A first year below 1 means no lower bound. Otherwise the walk starts at midnight of the first
  // day, so that timed entries of that day are included whatever their hour.
  if (first.year >= 1) {
    CQDateTime start;
    start.Set(first.year, first.month, first.day);
    start.hour = 0;
    start.minute = 0;
    start.second = 0;
    CQValue key;
    key.SetDateTime(start);
    it = logic->ToMap(schedules)->CreateIteratorAt(key, 0);
  } else {
    it = logic->GetMapIterator(logic->ToMap(schedules));
  }
  CQString cell;
  for (CQObject* entry = it->GetNext(); entry != nullptr;
       entry = it->GetNext()) {
    const CQDate* date = logic->GetScheduleDate(entry);
    // Stopping at the first later entry is right only because the map runs in start order. The
    // comparison is strict, so entries on the last day itself are still written.
    if (last.year >= 1 && date != nullptr && date->Compare(last) > 0) break;
    // Only the user's own entries: one of which the user is no member
    // writes nothing, whoever may see it.
    if (uid == 0 || !logic->HasMember(entry, uid)) {
      logic->UnloadObject(entry);
      continue;
    }
    CQScheduleData data;
    logic->LoadScheduleData(entry, data);
    // The cells are built from the data alone, so the stored object can be released before the
    // line is composed.
    logic->UnloadObject(entry);
    line.Empty();
    for (size_t i = 0; i < keys.size(); ++i) {
      BuildCsvCell(keys[i].GetString(), data, cell);
      AppendCell(controller, cell.GetString(), i == 0, line);
    }
    line.Append("\r\n");
    controller.Write(line.GetString());
    // Flushing after each line hands it on at once; there may be no output stream, which the test
    // covers.
    if (controller.GetOutputStream() != nullptr) {
      fflush(controller.GetOutputStream());
    }
  }
  return 0;
}

int CQScheduleCGIApp::ImportSchedule() {
  if (!IsPostRequest()) return 1;
  // The second argument is 2 when the first line holds headings and 1 when it is already an entry.
  GetScheduleLogic()->ImportSchedules(GetUploadedFile("file"),
                                      GetArgLong("item", 0, 0) != 0 ? 2 : 1);
  return RedirectWith(nullptr);
}
