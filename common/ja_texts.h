// The fixed Japanese texts of the product's common layer, in Shift_JIS.
// Each text is written here once, with its Japanese and its meaning beside
// it.
#ifndef TOVI_COMMON_JA_TEXTS_H_
#define TOVI_COMMON_JA_TEXTS_H_

// "メールサーバーからの応答：": "the mail server's reply:", put before the
// reply in the mail errors.
inline constexpr char kMailServerResponsePrefix[] =
    "\x83\x81\x81\x5b\x83\x8b\x83\x54\x81\x5b\x83\x6f\x81\x5b\x82\xa9\x82\xe7"
    "\x82\xcc\x89\x9e\x93\x9a\x81\x46";

// "～" (wave dash): "to", between the two ends of a time span.
inline constexpr char kTimeRangeMark[] = "\x81\x60";

#endif  // TOVI_COMMON_JA_TEXTS_H_
