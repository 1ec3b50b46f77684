// The fixed Japanese texts of the project application, in Shift_JIS: the
// field names of its error details and the status words of its CSV files.
// Each text is written here once, with its Japanese and its meaning beside
// it.
#ifndef TOVI_APPS_PROJECT_JA_TEXTS_H_
#define TOVI_APPS_PROJECT_JA_TEXTS_H_

// "コード": "code".
inline constexpr char kProjectCodeLabel[] = "\x83\x52\x81\x5b\x83\x68";
// "名称": "name".
inline constexpr char kProjectNameLabel[] = "\x96\xbc\x8f\xcc";
// "略称": "abbreviation".
inline constexpr char kProjectAbbrLabel[] = "\x97\xaa\x8f\xcc";
// "場所": "place".
inline constexpr char kProjectPlaceLabel[] = "\x8f\xea\x8f\x8a";
// "詳細": "details".
inline constexpr char kProjectDetailLabel[] = "\x8f\xda\x8d\xd7";
// "完成": "complete", a finished project.
inline constexpr char kProjectCompleteWord[] = "\x8a\xae\x90\xac";
// "未成": "incomplete", a project still under way.
inline constexpr char kProjectIncompleteWord[] = "\x96\xa2\x90\xac";

#endif  // TOVI_APPS_PROJECT_JA_TEXTS_H_
