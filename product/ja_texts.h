// The fixed Japanese texts of the product layer, in Shift_JIS. Each text is
// written here once, with its Japanese and its meaning beside it.
#ifndef TOVI_PRODUCT_JA_TEXTS_H_
#define TOVI_PRODUCT_JA_TEXTS_H_

// "トヴィ" (Tovi): the product title word.
inline constexpr char kJaProductTitle[] = "\x83\x67\x83\x94\x83\x42";

#endif  // TOVI_PRODUCT_JA_TEXTS_H_
