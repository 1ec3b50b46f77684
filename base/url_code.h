// Url encoding of texts (query strings and form bodies).
#ifndef TOVI_BASE_URL_CODE_H_
#define TOVI_BASE_URL_CODE_H_

class CQString;

// Encodes `text` in place: ' ' becomes '+', '%' becomes "%%", ASCII
// letters, digits, '-', '.' and '_' stay, every other byte becomes '%' and
// two lower-case hex digits. Returns 1, or 0 when the work buffer cannot be
// allocated (the text is then unchanged).
int UrlEncode(CQString& text);

// Decodes `text` in place: '+' becomes ' ', "%%" becomes '%', any other '%'
// takes the next two characters as far as they are hex digits (either
// case) and becomes their byte. A '%' whose next character is no hex digit
// gives the byte 0 and so ends the text, as does "%00" and a '%' as the
// last character; a '%' with a single hex digit before the end of the text
// gives that digit's byte. Never reads past the text. Returns 1, or 0 when
// the work buffer cannot be allocated (the text is then unchanged).
int UrlDecode(CQString& text);

#endif  // TOVI_BASE_URL_CODE_H_
