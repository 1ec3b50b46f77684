// The fixed Japanese texts of the mobile pages, in Shift_JIS. Each text is
// written here once, with its Japanese and its meaning beside it.
#ifndef TOVI_MOBILE_JA_TEXTS_H_
#define TOVI_MOBILE_JA_TEXTS_H_

// "ﾄｯﾌﾟﾍﾟｰｼﾞへ" (half-width kana): "to the top page", the back link
// without a stored back page.
inline constexpr char kJaToTopPage[] =
    "\xC4\xAF\xCC\xDF\xCD\xDF\xB0\xBC\xDE\x82\xD6";
// "へ": "to", after the caption of the back page.
inline constexpr char kJaTo[] = "\x82\xD6";
// "戻る": "go back".
inline constexpr char kJaGoBack[] = "\x96\xDF\x82\xE9";
// "ﾛｸﾞｲﾝ状態を保持する": "keep me logged in", beside the keep-login box.
inline constexpr char kJaKeepLogin[] =
    "\xDB\xB8\xDE\xB2\xDD\x8F\xF3\x91\xD4\x82\xF0\x95\xDB\x8E\x9D\x82\xB7"
    "\x82\xE9";
// "前へ", "次へ": "previous", "next" (paging links).
inline constexpr char kJaPrevious[] = "\x91\x4F\x82\xD6";
inline constexpr char kJaNext[] = "\x8E\x9F\x82\xD6";
// "年", "月", "日": year, month, day (after the date fields).
inline constexpr char kJaYear[] = "\x94\x4E";
inline constexpr char kJaMonth[] = "\x8C\x8E";
inline constexpr char kJaDay[] = "\x93\xFA";
// "時間", "時", "分": hours (a duration), o'clock, minutes.
inline constexpr char kJaHours[] = "\x8E\x9E\x8A\xD4";
inline constexpr char kJaHour[] = "\x8E\x9E";
inline constexpr char kJaMinute[] = "\x95\xAA";
// "全員": "everybody" (the group select).
inline constexpr char kJaEverybody[] = "\x91\x53\x88\xF5";
// "自分・上司・部下": "me, my superiors and my staff".
inline constexpr char kJaRelatives[] =
    "\x8E\xA9\x95\xAA\x81\x45\x8F\xE3\x8E\x69\x81\x45\x95\x94\x89\xBA";
// "【", "】": the brackets of a heading.
inline constexpr char kJaHeadingOpen[] = "\x81\x79";
inline constexpr char kJaHeadingClose[] = "\x81\x7A";
// "全て", "未成", "完成": all, active (not finished), completed projects.
inline constexpr char kJaAll[] = "\x91\x53\x82\xC4";
inline constexpr char kJaActive[] = "\x96\xA2\x90\xAC";
inline constexpr char kJaCompleted[] = "\x8A\xAE\x90\xAC";
// "の": "of".
inline constexpr char kJaOf[] = "\x82\xCC";
// "一覧": "list".
inline constexpr char kJaList[] = "\x88\xEA\x97\x97";
// "検索": "search"; "結果": "results".
inline constexpr char kJaSearch[] = "\x8C\x9F\x8D\xF5";
inline constexpr char kJaResults[] = "\x8C\x8B\x89\xCA";
// "選択": "choose".
inline constexpr char kJaChoose[] = "\x91\x49\x91\xF0";
// "該当", "ﾃﾞｰﾀ", "なし": "matching", "data", "none" ("no matching
// data").
inline constexpr char kJaMatching[] = "\x8A\x59\x93\x96";
inline constexpr char kJaData[] = "\xC3\xDE\xB0\xC0";
inline constexpr char kJaNone[] = "\x82\xC8\x82\xB5";

#endif  // TOVI_MOBILE_JA_TEXTS_H_
