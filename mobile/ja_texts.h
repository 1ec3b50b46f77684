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

// ---- Schedule and report pages ----

// "■": the bullet of an entry line on a browser without emoji.
inline constexpr char kJaScheduleBullet[] = "\x81\xA1";
// "(仮)": "(tentative)", before a tentative entry.
inline constexpr char kJaTentativeMark[] = "\x28\x89\xBC\x29";
// "(非公開)": "(private)", after a private entry.
inline constexpr char kJaPrivateMark[] = "\x28\x94\xF1\x8C\xF6\x8A\x4A\x29";
// "(登録予定なし)": "(no entries)", a day without entries.
inline constexpr char kJaNoEntries[] =
    "\x28\x93\x6F\x98\x5E\x97\x5C\x92\xE8\x82\xC8\x82\xB5\x29";
// "～": the wave dash between a start and an end.
inline constexpr char kJaTilde[] = "\x81\x60";
// "の予定": "'s schedule", after today's date on the top page.
inline constexpr char kJaTodaysSchedule[] = "\x82\xCC\x97\x5C\x92\xE8";
// "明日から1週間の予定": "the week from tomorrow".
inline constexpr char kJaNextWeekFromTomorrow[] =
    "\x96\xBE\x93\xFA\x82\xA9\x82\xE7\x31\x8F\x54\x8A\xD4\x82\xCC\x97\x5C"
    "\x92\xE8";
// "さんの予定": "(name)'s schedule".
inline constexpr char kJaUsersSchedule[] =
    "\x82\xB3\x82\xF1\x82\xCC\x97\x5C\x92\xE8";
// "前週へ": "previous week".
inline constexpr char kJaPrevWeek[] = "\x91\x4F\x8F\x54\x82\xD6";
// "今週へ": "this week".
inline constexpr char kJaThisWeek[] = "\x8D\xA1\x8F\x54\x82\xD6";
// "翌週へ": "next week".
inline constexpr char kJaNextWeek[] = "\x97\x82\x8F\x54\x82\xD6";
// "前日へ": "previous day".
inline constexpr char kJaPrevDay[] = "\x91\x4F\x93\xFA\x82\xD6";
// "今日へ": "today".
inline constexpr char kJaToday[] = "\x8D\xA1\x93\xFA\x82\xD6";
// "翌日へ": "next day".
inline constexpr char kJaNextDay[] = "\x97\x82\x93\xFA\x82\xD6";
// "その他の候補日時": "the other candidate dates".
inline constexpr char kJaOtherCandidates[] =
    "\x82\xBB\x82\xCC\x91\xBC\x82\xCC\x8C\xF3\x95\xE2\x93\xFA\x8E\x9E";
// "ﾒﾓ": "memo".
inline constexpr char kJaMemo[] = "\xD2\xD3";
// "ﾒﾝﾊﾞｰ": "members".
inline constexpr char kJaMembers[] = "\xD2\xDD\xCA\xDE\xB0";
// "変更": "change".
inline constexpr char kJaModify[] = "\x95\xCF\x8D\x58";
// "削除": "delete".
inline constexpr char kJaDelete[] = "\x8D\xED\x8F\x9C";
// "ｺﾋﾟｰ登録": "register a copy".
inline constexpr char kJaCopyEntry[] = "\xBA\xCB\xDF\xB0\x93\x6F\x98\x5E";
// "日時の確定": "fix the date".
inline constexpr char kJaFixDate[] = "\x93\xFA\x8E\x9E\x82\xCC\x8A\x6D\x92\xE8";
// "候補日時の追加": "add a candidate date".
inline constexpr char kJaAddCandidate[] =
    "\x8C\xF3\x95\xE2\x93\xFA\x8E\x9E\x82\xCC\x92\xC7\x89\xC1";
// "候補日時の削除": "delete a candidate date".
inline constexpr char kJaDeleteCandidate[] =
    "\x8C\xF3\x95\xE2\x93\xFA\x8E\x9E\x82\xCC\x8D\xED\x8F\x9C";
// "個人の予定": "a user's schedule".
inline constexpr char kJaPersonalSchedule[] =
    "\x8C\xC2\x90\x6C\x82\xCC\x97\x5C\x92\xE8";
// "ｸﾞﾙｰﾌﾟの予定": "a group's schedule".
inline constexpr char kJaGroupSchedule[] =
    "\xB8\xDE\xD9\xB0\xCC\xDF\x82\xCC\x97\x5C\x92\xE8";
// "予定の登録": "register an entry".
inline constexpr char kJaNewEntry[] =
    "\x97\x5C\x92\xE8\x82\xCC\x93\x6F\x98\x5E";
// "対象": "whose", heading of the user form.
inline constexpr char kJaTarget[] = "\x91\xCE\x8F\xDB";
// "さん": "Mr/Ms", after a name.
inline constexpr char kJaSan[] = "\x82\xB3\x82\xF1";
// "開始日": "first day".
inline constexpr char kJaStartDate[] = "\x8A\x4A\x8E\x6E\x93\xFA";
// "1週間の予定を表示": "show the week".
inline constexpr char kJaShowWeek[] =
    "\x31\x8F\x54\x8A\xD4\x82\xCC\x97\x5C\x92\xE8\x82\xF0\x95\x5C\x8E\xA6";
// "ｸﾞﾙｰﾌﾟ": "group".
inline constexpr char kJaGroup[] = "\xB8\xDE\xD9\xB0\xCC\xDF";
// "日付": "date".
inline constexpr char kJaDate[] = "\x93\xFA\x95\x74";
// "ﾒﾝﾊﾞｰの予定を表示": "show the members' schedules".
inline constexpr char kJaShowMembers[] =
    "\xD2\xDD\xCA\xDE\xB0\x82\xCC\x97\x5C\x92\xE8\x82\xF0\x95\x5C\x8E\xA6";
// "日時": "date and time".
inline constexpr char kJaDateTime[] = "\x93\xFA\x8E\x9E";
// "仮登録": "tentative entry".
inline constexpr char kJaTentativeEntry[] = "\x89\xBC\x93\x6F\x98\x5E";
// "(※仮登録の予定です)": "(this is a tentative entry)".
inline constexpr char kJaIsTentative[] =
    "\x28\x81\xA6\x89\xBC\x93\x6F\x98\x5E\x82\xCC\x97\x5C\x92\xE8\x82\xC5"
    "\x82\xB7\x29";
// "見出し": "heading" (the subject prefix).
inline constexpr char kJaSubjectPrefix[] = "\x8C\xA9\x8F\x6F\x82\xB5";
// "参照": "browse".
inline constexpr char kJaBrowse[] = "\x8E\x51\x8F\xC6";
// "(※選択して下さい)": "(please choose)".
inline constexpr char kJaPleaseChoose[] =
    "\x28\x81\xA6\x91\x49\x91\xF0\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2"
    "\x29";
// "ﾒﾝﾊﾞｰの選択": "choose the members".
inline constexpr char kJaChooseMembers[] =
    "\xD2\xDD\xCA\xDE\xB0\x82\xCC\x91\x49\x91\xF0";
// "ﾒﾝﾊﾞｰ以外には非公開": "hidden from non-members".
inline constexpr char kJaClosedToOthers[] =
    "\xD2\xDD\xCA\xDE\xB0\x88\xC8\x8A\x4F\x82\xC9\x82\xCD\x94\xF1\x8C\xF6"
    "\x8A\x4A";
// "通知ﾒｰﾙ": "notice mail".
inline constexpr char kJaNoticeMail[] = "\x92\xCA\x92\x6D\xD2\xB0\xD9";
// "送信しない": "do not send".
inline constexpr char kJaSendNot[] = "\x91\x97\x90\x4D\x82\xB5\x82\xC8\x82\xA2";
// "追加・削除ﾒﾝﾊﾞｰに送信": "send to added and removed members".
inline constexpr char kJaSendChanged[] =
    "\x92\xC7\x89\xC1\x81\x45\x8D\xED\x8F\x9C\xD2\xDD\xCA\xDE\xB0\x82\xC9"
    "\x91\x97\x90\x4D";
// "ﾒﾝﾊﾞｰ全員に送信": "send to all members".
inline constexpr char kJaSendAll[] =
    "\xD2\xDD\xCA\xDE\xB0\x91\x53\x88\xF5\x82\xC9\x91\x97\x90\x4D";
// "ﾒﾝﾊﾞｰに送信": "send to the members".
inline constexpr char kJaSendMembers[] =
    "\xD2\xDD\xCA\xDE\xB0\x82\xC9\x91\x97\x90\x4D";
// "登録": "register".
inline constexpr char kJaRegister[] = "\x93\x6F\x98\x5E";
// "現在のﾒﾝﾊﾞｰ": "current members".
inline constexpr char kJaCurrentMembers[] =
    "\x8C\xBB\x8D\xDD\x82\xCC\xD2\xDD\xCA\xDE\xB0";
// "ｸﾞﾙｰﾌﾟから選択": "choose from a group".
inline constexpr char kJaChooseFromGroup[] =
    "\xB8\xDE\xD9\xB0\xCC\xDF\x82\xA9\x82\xE7\x91\x49\x91\xF0";
// "表示": "show".
inline constexpr char kJaShow[] = "\x95\x5C\x8E\xA6";
// "(該当者なし)": "(nobody)".
inline constexpr char kJaNobody[] =
    "\x28\x8A\x59\x93\x96\x8E\xD2\x82\xC8\x82\xB5\x29";
// "選択完了": "done".
inline constexpr char kJaChoiceDone[] = "\x91\x49\x91\xF0\x8A\xAE\x97\xB9";
// "を削除します。": "... will be deleted.".
inline constexpr char kJaWillDelete[] =
    "\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x81\x42";
// "削除対象": "what to delete".
inline constexpr char kJaDeleteWhat[] = "\x8D\xED\x8F\x9C\x91\xCE\x8F\xDB";
// "自分の予定だけ(ﾒﾝﾊﾞｰから抜ける)": "only mine (leave the members)".
inline constexpr char kJaLeaveOnly[] =
    "\x8E\xA9\x95\xAA\x82\xCC\x97\x5C\x92\xE8\x82\xBE\x82\xAF\x28\xD2\xDD"
    "\xCA\xDE\xB0\x82\xA9\x82\xE7\x94\xB2\x82\xAF\x82\xE9\x29";
// "ﾒﾝﾊﾞｰ全員の予定": "every member's entry".
inline constexpr char kJaAllMembersEntry[] =
    "\xD2\xDD\xCA\xDE\xB0\x91\x53\x88\xF5\x82\xCC\x97\x5C\x92\xE8";
// "確定": "fix".
inline constexpr char kJaFix[] = "\x8A\x6D\x92\xE8";
// "追加": "add".
inline constexpr char kJaAdd[] = "\x92\xC7\x89\xC1";
// "削除日時": "the date to delete".
inline constexpr char kJaDeleteDate[] = "\x8D\xED\x8F\x9C\x93\xFA\x8E\x9E";
// "未読の日報": "unread reports".
inline constexpr char kJaUnreadReports[] =
    "\x96\xA2\x93\xC7\x82\xCC\x93\xFA\x95\xF1";
// "件": counter of items.
inline constexpr char kJaCount[] = "\x8C\x8F";
// "今日の日報を提出": "submit today's report".
inline constexpr char kJaSubmitTodaysReport[] =
    "\x8D\xA1\x93\xFA\x82\xCC\x93\xFA\x95\xF1\x82\xF0\x92\xF1\x8F\x6F";
// "の日報を提出": "submit the report of (date)".
inline constexpr char kJaSubmitReportOf[] =
    "\x82\xCC\x93\xFA\x95\xF1\x82\xF0\x92\xF1\x8F\x6F";
// "日報の報告一覧": "the list of reports".
inline constexpr char kJaReportList[] =
    "\x93\xFA\x95\xF1\x82\xCC\x95\xF1\x8D\x90\x88\xEA\x97\x97";
// "日報の提出": "submit a report".
inline constexpr char kJaSubmitReport[] =
    "\x93\xFA\x95\xF1\x82\xCC\x92\xF1\x8F\x6F";
// "日報の検索": "search reports".
inline constexpr char kJaSearchReports[] =
    "\x93\xFA\x95\xF1\x82\xCC\x8C\x9F\x8D\xF5";
// "検索結果の一覧": "search results".
inline constexpr char kJaSearchResultList[] =
    "\x8C\x9F\x8D\xF5\x8C\x8B\x89\xCA\x82\xCC\x88\xEA\x97\x97";
// "の日報": "'s reports".
inline constexpr char kJaOfReports[] = "\x82\xCC\x93\xFA\x95\xF1";
// "さんの日報": "(name)'s report".
inline constexpr char kJaUsersReport[] =
    "\x82\xB3\x82\xF1\x82\xCC\x93\xFA\x95\xF1";
// "日報": "report", the heading of a work row.
inline constexpr char kJaReport[] = "\x93\xFA\x95\xF1";
// "勤怠": "attendance".
inline constexpr char kJaAttendance[] = "\x8B\xCE\x91\xD3";
// "勤怠:": "attendance:".
inline constexpr char kJaAttendanceColon[] = "\x8B\xCE\x91\xD3\x3A";
// "手当:": "benefit:".
inline constexpr char kJaBenefitColon[] = "\x8E\xE8\x93\x96\x3A";
// "担当:": "in charge:".
inline constexpr char kJaInChargeColon[] = "\x92\x53\x93\x96\x3A";
// "報告事項": "what is reported".
inline constexpr char kJaReportContent[] = "\x95\xF1\x8D\x90\x8E\x96\x8D\x80";
// "ﾌｧｲﾙ": "files".
inline constexpr char kJaFile[] = "\xCC\xA7\xB2\xD9";
// "報告先": "recipients".
inline constexpr char kJaRecipients[] = "\x95\xF1\x8D\x90\x90\xE6";
// "(なし)": "(none)".
inline constexpr char kJaNoneParen[] = "\x28\x82\xC8\x82\xB5\x29";
// "ｺﾒﾝﾄ": "comment".
inline constexpr char kJaComment[] = "\xBA\xD2\xDD\xC4";
// "ｺﾒﾝﾄの修正": "change the comment".
inline constexpr char kJaEditComment[] =
    "\xBA\xD2\xDD\xC4\x82\xCC\x8F\x43\x90\xB3";
// "書込": "write".
inline constexpr char kJaWrite[] = "\x8F\x91\x8D\x9E";
// "ｺﾋﾟｰ作成": "make a copy".
inline constexpr char kJaMakeCopy[] = "\xBA\xCB\xDF\xB0\x8D\xEC\x90\xAC";
// "日付の指定": "choose the date".
inline constexpr char kJaChooseDate[] =
    "\x93\xFA\x95\x74\x82\xCC\x8E\x77\x92\xE8";
// "※休日": "holiday".
inline constexpr char kJaHolidayMark[] = "\x81\xA6\x8B\x78\x93\xFA";
// "書きかけ": "draft".
inline constexpr char kJaDraft[] = "\x8F\x91\x82\xAB\x82\xA9\x82\xAF";
// "その他の日付": "another date".
inline constexpr char kJaOtherDate[] =
    "\x82\xBB\x82\xCC\x91\xBC\x82\xCC\x93\xFA\x95\x74";
// "指定": "choose".
inline constexpr char kJaSpecify[] = "\x8E\x77\x92\xE8";
// "日報の詳細へ戻る": "back to the report".
inline constexpr char kJaBackToReport[] =
    "\x93\xFA\x95\xF1\x82\xCC\x8F\xDA\x8D\xD7\x82\xD6\x96\xDF\x82\xE9";
// "時間": "time".
inline constexpr char kJaTime[] = "\x8E\x9E\x8A\xD4";
// "詳細": "details".
inline constexpr char kJaDetail[] = "\x8F\xDA\x8D\xD7";
// "(指定なし)": "(none chosen)".
inline constexpr char kJaNotSpecified[] =
    "\x28\x8E\x77\x92\xE8\x82\xC8\x82\xB5\x29";
// "の選択": "choose ..." after the project word.
inline constexpr char kJaOfChoose[] = "\x82\xCC\x91\x49\x91\xF0";
// "の変更": "change ..." after the project word.
inline constexpr char kJaOfChange[] = "\x82\xCC\x95\xCF\x8D\x58";
// "勤怠ﾃﾞｰﾀ": "attendance data".
inline constexpr char kJaAttendanceData[] = "\x8B\xCE\x91\xD3\xC3\xDE\xB0\xC0";
// "勤怠ﾃﾞｰﾀの追加": "add attendance data".
inline constexpr char kJaAddAttendance[] =
    "\x8B\xCE\x91\xD3\xC3\xDE\xB0\xC0\x82\xCC\x92\xC7\x89\xC1";
// "　": full-width blank that indents a member row.
inline constexpr char kJaIndent[] = "\x81\x40";
// "　勤怠": "attendance", indented.
inline constexpr char kJaIndentAttendance[] = "\x81\x40\x8B\xCE\x91\xD3";
// "　手当": "benefit", indented.
inline constexpr char kJaIndentBenefit[] = "\x81\x40\x8E\xE8\x93\x96";
// "　担当": "in charge", indented.
inline constexpr char kJaIndentInCharge[] = "\x81\x40\x92\x53\x93\x96";
// "　(なし)": "(none)", indented.
inline constexpr char kJaIndentNone[] = "\x81\x40\x28\x82\xC8\x82\xB5\x29";
// "日報の入力": "enter a report row".
inline constexpr char kJaEnterReport[] =
    "\x93\xFA\x95\xF1\x82\xCC\x93\xFC\x97\xCD";
// "報告先の選択": "choose recipients".
inline constexpr char kJaChooseRecipients[] =
    "\x95\xF1\x8D\x90\x90\xE6\x82\xCC\x91\x49\x91\xF0";
// "提出": "submit".
inline constexpr char kJaSubmit[] = "\x92\xF1\x8F\x6F";
// "書きかけ保存": "save the draft".
inline constexpr char kJaSaveDraft[] =
    "\x8F\x91\x82\xAB\x82\xA9\x82\xAF\x95\xDB\x91\xB6";
// "から": "from".
inline constexpr char kJaFrom[] = "\x82\xA9\x82\xE7";
// "現在の報告先": "current recipients".
inline constexpr char kJaCurrentRecipients[] =
    "\x8C\xBB\x8D\xDD\x82\xCC\x95\xF1\x8D\x90\x90\xE6";

#endif  // TOVI_MOBILE_JA_TEXTS_H_
