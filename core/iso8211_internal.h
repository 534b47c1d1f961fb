// Helpers shared by the two halves of the ISO 8211 reader (files and
// records in iso8211.cpp, subfield extraction in iso8211_subf.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/iface.h"
#include "core/iso8211.h"

namespace iso8211 {

// A zero-filled block from iAlloc, released when the holder goes out of
// scope. `data` is NULL when the allocation failed.
class Block {
 public:
  explicit Block(size_t size) : data_(static_cast<char*>(iAlloc(size))) {}
  ~Block() { iFree(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  char* data() const { return data_; }

 private:
  char* data_;
};

// True when field `index` (0-based) of cfp's current record lies inside the
// file, so that a buffer of its length may be allocated for it: the length a
// damaged directory claims is bounded by the bytes actually there.
bool field_in_file(const CDF* cfp, int index);

// An owned NUL-terminated copy of `length` bytes at `text`, cut at the first
// NUL; NULL when memory is exhausted.
char* copy_text(const char* text, size_t length);

}  // namespace iso8211
