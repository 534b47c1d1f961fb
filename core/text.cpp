#include "core/text.h"
#include <cstring>

int16_t text_copy(char* field, size_t width, const char* value) {
  if (!field || !value || width == 0) return 0;
  size_t length = std::strlen(value);
  if (length >= width) return 0;
  std::memmove(field, value, length + 1);
  return 1;
}
