// The fixed Japanese texts of the system application, in Shift_JIS: the
// default words of the edition and wording settings. Each text is written
// here once, with its Japanese and its meaning beside it.
#ifndef TOVI_APPS_SYSTEM_JA_TEXTS_H_
#define TOVI_APPS_SYSTEM_JA_TEXTS_H_

// "ラモナ" (Ramona): the product name of the standard edition.
inline constexpr char kDefaultProductName[] = "\x83\x89\x83\x82\x83\x69";
// "ピレト" (Pireto): the product name of the project edition.
inline constexpr char kProjectProductName[] = "\x83\x73\x83\x8c\x83\x67";
// "工事データ": "construction data", the default name of the projects.
inline constexpr char kDefaultProjectName[] =
    "\x8d\x48\x8e\x96\x83\x66\x81\x5b\x83\x5e";
// "プロジェクト": "project", the project edition's word for both.
inline constexpr char kProjectWord[] =
    "\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67";
// "工事": "construction", the default name of one project.
inline constexpr char kDefaultProjectItem[] = "\x8d\x48\x8e\x96";
// "見出し": "heading", the default name of the titles.
inline constexpr char kDefaultTitleName[] = "\x8c\xa9\x8f\x6f\x82\xb5";

#endif  // TOVI_APPS_SYSTEM_JA_TEXTS_H_
