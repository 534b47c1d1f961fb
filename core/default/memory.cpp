// Default memory operations of the front-end interface. They sit in a file
// of their own so that a program may link other bodies for just these three.
#include <cstdlib>
#include "core/iface.h"

void* iAlloc(size_t size) { return std::calloc(1, size ? size : 1); }

void* iRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void iFree(void* block) {
  if (block) std::free(block);
}
