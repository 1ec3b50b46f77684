// The fixed Japanese texts of the framework, in Shift_JIS: the console
// reports of the database commands, the maintenance states, the charset
// probe and the words of dates. Each text is written here once, with its
// Japanese and its meaning beside it.
#ifndef TOVI_FRAMEWORK_JA_TEXTS_H_
#define TOVI_FRAMEWORK_JA_TEXTS_H_

// ---- Database commands ----

// "データベースを復旧しました": the database was restored.
inline constexpr char kJaDatabaseRestored[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xf0\x95\x9c\x8b\x8c"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "データベースを削除しました": the database was deleted.
inline constexpr char kJaDatabaseDeleted[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xf0\x8d\xed\x8f\x9c"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "データベースが破損しています": the database is damaged.
inline constexpr char kJaDatabaseDamaged[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xaa\x94\x6a\x91\xb9"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// "データベースが破損しています。": the same, with a full stop.
inline constexpr char kJaDatabaseDamagedSentence[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xaa\x94\x6a\x91\xb9"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";
// "データベースは全て正常です": every database is sound.
inline constexpr char kJaDatabasesAllSound[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcd\x91\x53\x82\xc4"
    "\x90\xb3\x8f\xed\x82\xc5\x82\xb7";
// "以下のデータベースが破損しています": the following databases are damaged.
inline constexpr char kJaDatabasesDamagedBelow[] =
    "\x88\xc8\x89\xba\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58"
    "\x82\xaa\x94\x6a\x91\xb9\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
// "データベースは使用中です": the database is in use (held by a running
// request, so it was not checked).
inline constexpr char kJaDatabaseBusy[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcd\x8e\x67"
    "\x97\x70\x92\x86\x82\xc5\x82\xb7";
// "以下のデータベースは使用中のため検査していません": the following databases
// were in use and have not been checked.
inline constexpr char kJaDatabasesBusyBelow[] =
    "\x88\xc8\x89\xba\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b"
    "\x83\x58\x82\xcd\x8e\x67\x97\x70\x92\x86\x82\xcc\x82\xbd\x82\xdf"
    "\x8c\x9f\x8d\xb8\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";

// ---- Maintenance states ----

// "現在メンテナンス中です。": currently under maintenance.
inline constexpr char kJaInMaintenance[] =
    "\x8c\xbb\x8d\xdd\x83\x81\x83\x93\x83\x65\x83\x69\x83\x93\x83\x58\x92\x86"
    "\x82\xc5\x82\xb7\x81\x42";
// "データベースのバックアップ中です。": backing up the database.
inline constexpr char kJaBackingUpDatabase[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcc\x83\x6f\x83\x62"
    "\x83\x4e\x83\x41\x83\x62\x83\x76\x92\x86\x82\xc5\x82\xb7\x81\x42";
// "データベースファイルの最適化中です。": optimising the database files.
inline constexpr char kJaOptimizingDatabase[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x83\x74\x83\x40\x83\x43"
    "\x83\x8b\x82\xcc\x8d\xc5\x93\x4b\x89\xbb\x92\x86\x82\xc5\x82\xb7\x81\x42";

// ---- Requests ----

// "あ" (HIRAGANA LETTER A): the charset probe "_ch" that a form posts back.
inline constexpr char kJaCharsetProbe[] = "\x82\xa0";

// ---- Dates ----

// "年": year, the mark after the year of a long date.
inline constexpr char kJaYear[] = "\x94\x4e";
// "月": month, the mark after the month of a long date; also Monday.
inline constexpr char kJaMonth[] = "\x8c\x8e";
// "日": day, the mark after the day of a long date; also Sunday.
inline constexpr char kJaDay[] = "\x93\xfa";
// "火": Tuesday.
inline constexpr char kJaTuesday[] = "\x89\xce";
// "水": Wednesday.
inline constexpr char kJaWednesday[] = "\x90\x85";
// "木": Thursday.
inline constexpr char kJaThursday[] = "\x96\xd8";
// "金": Friday.
inline constexpr char kJaFriday[] = "\x8b\xe0";
// "土": Saturday.
inline constexpr char kJaSaturday[] = "\x93\x79";

#endif  // TOVI_FRAMEWORK_JA_TEXTS_H_
