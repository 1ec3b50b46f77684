// The fixed Japanese texts of the memo application, in Shift_JIS: the
// wording of a memo forwarded by mail. Each text is written here once, with
// its Japanese and its meaning beside it.
#ifndef TOVI_APPS_MEMO_JA_TEXTS_H_
#define TOVI_APPS_MEMO_JA_TEXTS_H_

// "連絡メモ": "message memo", the subject of the mail.
inline constexpr char kMemoMailTitle[] = "\x98\x41\x97\x8d\x83\x81\x83\x82";
// "様から電話がありました。": "(Mr/Ms ...) called.", after the caller's name.
inline constexpr char kMemoCalledText[] =
    "\x97\x6c\x82\xa9\x82\xe7\x93\x64\x98\x62\x82\xaa\x82\xa0\x82\xe8\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42";
// "折り返し電話ください。": "please call back."
inline constexpr char kMemoCallBackText[] =
    "\x90\xdc\x82\xe8\x95\xd4\x82\xb5\x93\x64\x98\x62\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42";

#endif  // TOVI_APPS_MEMO_JA_TEXTS_H_
