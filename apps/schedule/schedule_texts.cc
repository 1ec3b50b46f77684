/*
 * Puts together the wording of a schedule entry's repeat rule from the fixed Japanese texts,
 * choosing the parts by rule number and the weekday letter by index.
 */
#include "apps/schedule/schedule_texts.h"

#include "apps/schedule/ja_texts.h"
#include "common/schedule_data.h"

namespace {

// Checks the range before indexing, so a weekday of 7 gives "" and no read past the table.
const char* WeekdayLetter(int wday) {
  return wday >= 0 && wday <= 6 ? kScheduleWeekdayLetters[wday] : "";
}

}  // namespace

void AppendRepeatRuleText(const CQScheduleData& data, CQString& out) {
  CQString part;
  switch (data.repeat) {
    case 1:
      out.Append(kScheduleEveryDay);
      break;
    case 2:
      out.Append(kScheduleEveryWeek);
      out.Append(WeekdayLetter(data.repeat_wday));
      out.Append(kScheduleWeekday);
      break;
    case 3:
      out.Append(kScheduleEveryMonth);
      if (data.repeat_day == -1) {
        out.Append(kScheduleLastDay);
      } else {
        part.Format("%d%s", data.repeat_day, kScheduleDay);
        out.Append(part);
      }
      break;
    case 4:
      out.Append(kScheduleEveryMonth);
      if (data.repeat_week == -1) {
        out.Append(kScheduleLastWeek);
      } else {
        part.Format("%s%d", kScheduleNth, data.repeat_week);
        out.Append(part);
      }
      out.Append(WeekdayLetter(data.repeat_wday));
      out.Append(kScheduleWeekday);
      break;
    default:
      // Leaves before the closing blank is added, so out stays as it was.
      return;
  }
  out.Append(" ");
}
