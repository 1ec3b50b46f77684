// The fixed Japanese texts of the report application, in Shift_JIS: the
// default words of its settings and the pieces of its notice mails. Each
// text is written here once, with its Japanese and its meaning beside it.
#ifndef TOVI_APPS_REPORT_JA_TEXTS_H_
#define TOVI_APPS_REPORT_JA_TEXTS_H_

// "工種": "type of work", the default name of the work types.
inline constexpr char kReportTypeNameDefault[] = "\x8d\x48\x8e\xed";
// "種別": "category", their name when the project titles stand for them.
inline constexpr char kReportTypeNameProjectTitles[] = "\x8e\xed\x95\xca";
// "手当": "allowance", the default name of the benefits.
inline constexpr char kReportBenefitNameDefault[] = "\x8e\xe8\x93\x96";

// Notice subjects, followed by "(name date)".
// "日報の提出": "a daily report handed in".
inline constexpr char kNoticeSubjectPut[] =
    "\x93\xfa\x95\xf1\x82\xcc\x92\xf1\x8f\x6f";
// "日報の変更": "a daily report changed".
inline constexpr char kNoticeSubjectModify[] =
    "\x93\xfa\x95\xf1\x82\xcc\x95\xcf\x8d\x58";
// "日報のコメント": "a comment on a daily report".
inline constexpr char kNoticeSubjectComment[] =
    "\x93\xfa\x95\xf1\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67";

// Pieces of the first line of a notice body.
// "さん": the polite suffix after a person's name.
inline constexpr char kNoticeSan[] = "\x82\xb3\x82\xf1";
// "が": the particle after the one who acts.
inline constexpr char kNoticeGa[] = "\x82\xaa";
// "の": "of".
inline constexpr char kNoticeNo[] = "\x82\xcc";
// "日報": "daily report".
inline constexpr char kNoticeReport[] = "\x93\xfa\x95\xf1";
// "日報を提出しました。": "handed in the daily report."
inline constexpr char kNoticeReportPut[] =
    "\x93\xfa\x95\xf1\x82\xf0\x92\xf1\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x42";
// "日報を変更しました。": "changed the daily report."
inline constexpr char kNoticeReportModify[] =
    "\x93\xfa\x95\xf1\x82\xf0\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81\x42";
// "のコメントを削除しました。": "deleted the comment on (the report)."
inline constexpr char kNoticeCommentCleared[] =
    "\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\x82\xf0\x8d\xed\x8f\x9c\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "にコメントを書きました。": "wrote a comment on (the report)."
inline constexpr char kNoticeCommentSet[] =
    "\x82\xc9\x83\x52\x83\x81\x83\x93\x83\x67\x82\xf0\x8f\x91\x82\xab\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42";

// Block headings of a notice body.
// "【日報】": "[Daily report]", the work rows.
inline constexpr char kNoticeHeadWorks[] = "\x81\x79\x93\xfa\x95\xf1\x81\x7a";
// "【報告事項】": "[Matters reported]", the report's text.
inline constexpr char kNoticeHeadContent[] =
    "\x81\x79\x95\xf1\x8d\x90\x8e\x96\x8d\x80\x81\x7a";
// "【ファイル】": "[Files]", the attachments.
inline constexpr char kNoticeHeadFiles[] =
    "\x81\x79\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x7a";
// "【コメント】": "[Comment]".
inline constexpr char kNoticeHeadComment[] =
    "\x81\x79\x83\x52\x83\x81\x83\x93\x83\x67\x81\x7a";

#endif  // TOVI_APPS_REPORT_JA_TEXTS_H_
