// Texts of schedule entries that the mails and the CSV output share.
#ifndef TOVI_APPS_SCHEDULE_SCHEDULE_TEXTS_H_
#define TOVI_APPS_SCHEDULE_SCHEDULE_TEXTS_H_

#include "base/qstring.h"

class CQScheduleData;

// Appends the repeat rule of the data in words followed by one blank:
// "毎日", "毎週<weekday>曜日", "毎月<day>日" or "毎月末日",
// "毎月第<n><weekday>曜日" or "毎月最終<weekday>曜日". A weekday number outside
// 0-6 has no letter. Nothing for a single entry or an unknown rule.
void AppendRepeatRuleText(const CQScheduleData& data, CQString& out);

#endif  // TOVI_APPS_SCHEDULE_SCHEDULE_TEXTS_H_
