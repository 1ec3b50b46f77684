// The fixed Japanese texts of the report application, in Shift_JIS: the
// default words of its settings. Each text is written here once, with its
// Japanese and its meaning beside it.
#ifndef TOVI_APPS_REPORT_JA_TEXTS_H_
#define TOVI_APPS_REPORT_JA_TEXTS_H_

// "工種": "type of work", the default name of the work types.
inline constexpr char kReportTypeNameDefault[] = "\x8d\x48\x8e\xed";
// "種別": "category", their name when the project titles stand for them.
inline constexpr char kReportTypeNameProjectTitles[] = "\x8e\xed\x95\xca";
// "手当": "allowance", the default name of the benefits.
inline constexpr char kReportBenefitNameDefault[] = "\x8e\xe8\x93\x96";

#endif  // TOVI_APPS_REPORT_JA_TEXTS_H_
