// Writes the JPEG of a small elevation raster with an iAlloc that fails
// after a chosen number of successful calls, and prints the writer's status,
// whether an output file was left and whether a LUT was left on the raster.
// The program links its own iAlloc/iRealloc/iFree in place of the default
// bodies; run under the sanitizers, a leak on any failure path fails it.
//
// Usage: jpeg_alloc_probe <directory> <successes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/iface.h"
#include "core/raster.h"
#include "writers/jpeg.h"

namespace {
// Number of further allocations that succeed; -1: all succeed.
int successes_left = -1;
}  // namespace

void* iAlloc(size_t size) {
  if (successes_left == 0) return nullptr;
  if (successes_left > 0) successes_left--;
  return std::calloc(1, size ? size : 1);
}

void* iRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void iFree(void* block) { std::free(block); }

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string dir = argv[1];
  RASTER* raster = nullptr;
  if (raster_construct(nullptr, &raster) != 0) return 2;
  raster->cols = 12;
  raster->rows = 9;
  raster->bits = 16;
  raster->color_type = COLOR_DATA;
  raster->num_type = NUM_TYPE_INT16;
  raster->min_value = -100;
  raster->max_value = 1000;
  int16_t* samples = static_cast<int16_t*>(iAlloc(12 * 9 * 2));
  for (int i = 0; i < 12 * 9; ++i) samples[i] = static_cast<int16_t>(i * 10 - 100);
  raster->data_matrix = reinterpret_cast<uint8_t*>(samples);

  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  std::snprintf(spec.name, sizeof spec.name, "%s", "probe.jpg");
  iGetDir(&startup_dir);

  successes_left = std::atoi(argv[2]);
  const int32_t status = raster_to_jpeg(raster, spec, "dte");
  successes_left = -1;

  FILE* out = std::fopen((dir + "/probe.jpg").c_str(), "rb");
  std::printf("status %d file %s lut %s\n", static_cast<int>(status), out ? "yes" : "no",
              raster->lut ? "yes" : "no");
  if (out) std::fclose(out);
  std::remove((dir + "/probe.jpg").c_str());
  raster_destruct(nullptr, 1, 1, &raster);
  return 0;
}
