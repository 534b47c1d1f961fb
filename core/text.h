// Fixed-width text fields.
//
// Records keep the text widths of their stored layout. A value that does not
// fit is refused (the field keeps what it held) rather than cut, since a cut
// path or file name would name a different file.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies the NUL-terminated `value` into `field` (capacity `width` bytes,
// terminator included). Answers 1 when it fits; 0 when it does not (or when a
// pointer is NULL), leaving `field` unchanged. No message is shown.
int16_t text_copy(char* field, size_t width, const char* value);

// Copies `src` into `dst` of `size` bytes, cut to fit when it is longer.
// Answers false when it had to be cut (or `size` is 0); for display texts,
// never for names.
bool text_copy_cut(char* dst, size_t size, const char* src);

// Template form for arrays, so that the width always comes from the field.
template <size_t N>
inline int16_t text_copy(char (&field)[N], const char* value) {
  return text_copy(field, N, value);
}
