// Overflow-checked allocation helpers on top of iAlloc.
#include <cstdint>
#include "core/iface.h"

void* iAllocArray(size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  return iAlloc(bytes);
}

void* iAllocArray3(size_t count1, size_t count2, size_t size) {
  size_t cells;
  if (__builtin_mul_overflow(count1, count2, &cells)) return nullptr;
  return iAllocArray(cells, size);
}
