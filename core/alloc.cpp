// Overflow-checked allocation helpers on top of iAlloc, and the checks an
// import makes around its output image (its format's size limit, the
// machine's memory, whether anything was read).
#include <unistd.h>

#include <cstdint>
#include <cstdio>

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

namespace {

// Bytes of memory the machine can give now: the kernel's estimate of what
// is available (MemAvailable), else its free pages; -1 when neither is known.
int64_t available_memory_bytes() {
  if (FILE* info = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, info))
      if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
    std::fclose(info);
    if (kib >= 0) return static_cast<int64_t>(kib) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<int64_t>(pages) * page_size;
  return -1;
}

output_size_check_fn output_size_check = nullptr;

}  // namespace

void iSetOutputSizeCheck(output_size_check_fn check) { output_size_check = check; }

int16_t iOutputFormatHolds(int64_t cols, int64_t rows) {
  return output_size_check == nullptr ? 1 : output_size_check(cols, rows);
}

int16_t iOutputMemoryFits(int64_t cols, int64_t rows, int64_t bytes_per_pixel) {
  // A size the format cannot hold is refused even when memory would allow it.
  return iOutputFormatHolds(cols, rows) && iMemoryFits(cols, rows, bytes_per_pixel);
}

int16_t iMemoryFits(int64_t cols, int64_t rows, int64_t bytes_per_pixel) {
  const double bytes = static_cast<double>(cols) * rows * bytes_per_pixel;
  const int64_t available = available_memory_bytes();
  if (available < 0 || bytes <= static_cast<double>(available)) return 1;
  iError(
      "An output of %lld x %lld pixels needs %.1f GB of memory, more than the %.1f GB "
      "available: choose a smaller area or zoom, or limit the output with -govsize.",
      static_cast<long long>(cols), static_cast<long long>(rows), bytes / 1e9,
      static_cast<double>(available) / 1e9);
  return 0;
}

int16_t import_read_any(int64_t pixels_read) {
  if (pixels_read > 0) return 1;
  iError("No pixel of the area could be read from the product.");
  return 0;
}
