// The one owner of the RASTER records the tests make or are handed: the
// record, its data matrix, palette and LUT are freed by raster_destruct when
// the owner goes, on every path out of a test (a failed ASSERT included).
#pragma once

#include "core/raster.h"

namespace testutil {

class OwnedRaster {
 public:
  // A new default record from raster_construct (null when memory ran out).
  OwnedRaster() { raster_construct(nullptr, &r_); }
  // Takes over a record the code under test handed back (null for none).
  explicit OwnedRaster(RASTER* taken) : r_(taken) {}
  ~OwnedRaster() { reset(); }

  OwnedRaster(const OwnedRaster&) = delete;
  OwnedRaster& operator=(const OwnedRaster&) = delete;
  OwnedRaster(OwnedRaster&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
  OwnedRaster& operator=(OwnedRaster&& other) noexcept {
    if (this != &other) {
      reset(other.r_);
      other.r_ = nullptr;
    }
    return *this;
  }

  RASTER* get() const { return r_; }
  RASTER* operator->() const { return r_; }

  // The handle for a call that makes a record and hands it back through it
  // (raster_construct from a stream, a read-back): what was held is freed
  // first, and whatever the call leaves there is owned.
  RASTER** out() {
    reset();
    return &r_;
  }

  // Frees what is held and takes over `taken`.
  void reset(RASTER* taken = nullptr) {
    if (r_ != nullptr) raster_destruct(nullptr, 1, 1, &r_);
    r_ = taken;
  }

 private:
  RASTER* r_ = nullptr;
};

}  // namespace testutil
