// A stand-in for the output step in the tests of the windowed program: it
// records the raster an import hands over and writes nothing.
#pragma once
#include <cstdint>

namespace save_probe {
extern int calls;
extern int32_t cols, rows;
void reset();
}  // namespace save_probe
