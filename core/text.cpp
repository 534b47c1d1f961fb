/*
 * Copies strings into fixed-width fields: text_copy refuses a value that leaves no room for its
 * terminator, and text_copy_cut shortens it instead.
 */
#include "core/text.h"
#include <cstring>

int16_t text_copy(char* field, size_t width, const char* value) {
  if (!field || !value || width == 0) return 0;
  size_t length = std::strlen(value);
  if (length >= width) return 0;
  std::memmove(field, value, length + 1);
  return 1;
}

bool text_copy_cut(char* dst, size_t size, const char* src) {
  if (size == 0) return false;
  size_t len = std::strlen(src);
  bool fits = len < size;
  if (!fits) len = size - 1;
  std::memcpy(dst, src, len);
  dst[len] = '\0';
  return fits;
}
