// Overflow-checked allocation helpers on top of iAlloc, and the checks an
// import makes around its output image (its format's size limit, the
// memory the process can still take, whether anything was read).
#include "core/alloc.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/iface.h"
#include "core/settings.h"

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

bool console_front_end(void) { return settings.data_type[0] != '\0' || settings.browse_flag != 0; }

namespace {

// The first number of a file, or of its line that starts with `key` (the
// number following the key); -1 when there is none.  A value of "max" (no
// limit) reads as -1 too.
int64_t read_number(const std::string& path, const char* key = nullptr) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[512];
  long long value = -1;
  const size_t key_length = key != nullptr ? std::strlen(key) : 0;
  while (std::fgets(line, sizeof line, file)) {
    if (key != nullptr) {
      if (std::strncmp(line, key, key_length) != 0) continue;
      if (line[key_length] != ' ' && line[key_length] != '\t' && line[key_length] != ':') continue;
    }
    const char* digits = line + key_length;
    while (*digits == ' ' || *digits == '\t' || *digits == ':') ++digits;
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(digits, &end, 10);
    if (end != digits && errno == 0 && read >= 0) value = read;
    break;
  }
  std::fclose(file);
  return static_cast<int64_t>(value);
}

// Bytes of memory the machine can give now: the kernel's estimate of what
// is available (MemAvailable, in kB), else its free pages; -1 when neither
// is known.
int64_t available_memory_bytes(const char* meminfo) {
  const int64_t kib = read_number(meminfo, "MemAvailable");
  if (kib >= 0 && kib <= INT64_MAX / 1024) return kib * 1024;
  const long pages = sysconf(_SC_AVPHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<int64_t>(pages) * page_size;
  return -1;
}

// What the address-space limit leaves: the limit less the address space
// the process maps now; -1 without a limit.
int64_t address_space_left(const memory_sources& sources) {
  int64_t limit = sources.address_limit;
  if (!sources.address_limit_given) {
    struct rlimit rl;
    limit = ::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
                    rl.rlim_cur <= static_cast<rlim_t>(INT64_MAX)
                ? static_cast<int64_t>(rl.rlim_cur)
                : -1;
  }
  if (limit < 0) return -1;
  const int64_t mapped_kib = read_number(sources.status, "VmSize");
  const int64_t mapped = mapped_kib >= 0 && mapped_kib <= INT64_MAX / 1024 ? mapped_kib * 1024 : 0;
  return limit > mapped ? limit - mapped : 0;
}

// Limits at or above this are version 1's way of saying "none".
constexpr int64_t kNoGroupLimit = INT64_C(1) << 60;

// What one control group directory leaves: its limit less its use, the
// inactive file cache not counted; -1 when it sets no limit.
int64_t group_left(const std::string& dir, bool version2) {
  const int64_t limit = read_number(dir + (version2 ? "/memory.max" : "/memory.limit_in_bytes"));
  if (limit < 0 || limit >= kNoGroupLimit) return -1;
  int64_t used = read_number(dir + (version2 ? "/memory.current" : "/memory.usage_in_bytes"));
  if (used < 0) used = 0;
  int64_t inactive =
      read_number(dir + "/memory.stat", version2 ? "inactive_file" : "total_inactive_file");
  if (inactive < 0 && !version2) inactive = read_number(dir + "/memory.stat", "inactive_file");
  if (inactive > 0 && inactive <= used) used -= inactive;
  return limit > used ? limit - used : 0;
}

// The least that the memory control groups of the process leave, over each
// group and every group above it (the path "/a/b" counts "/a/b", "/a" and
// the root of its hierarchy); -1 when none sets a limit.
int64_t control_groups_left(const memory_sources& sources) {
  FILE* file = std::fopen(sources.cgroup, "r");
  if (file == nullptr) return -1;
  int64_t least = -1;
  char line[4096];
  while (std::fgets(line, sizeof line, file)) {
    // "ID:CONTROLLERS:PATH"; version 2 has ID 0 and no controllers.
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = text.substr(first + 1, second - first - 1);
    std::string path = text.substr(second + 1);
    const bool version2 = text.compare(0, first, "0") == 0 && controllers.empty();
    bool memory = false;
    for (size_t at = 0; at <= controllers.size();) {
      size_t end = controllers.find(',', at);
      if (end == std::string::npos) end = controllers.size();
      if (controllers.compare(at, end - at, "memory") == 0) memory = true;
      at = end + 1;
    }
    if (!version2 && !memory) continue;
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) continue;
    const std::string base = std::string(sources.cgroup_root) + (version2 ? "" : "/memory");
    for (;;) {
      const int64_t left = group_left(path == "/" ? base : base + path, version2);
      if (left >= 0 && (least < 0 || left < least)) least = left;
      if (path == "/") break;
      const size_t slash = path.rfind('/');
      path = slash == 0 ? "/" : path.substr(0, slash);
    }
  }
  std::fclose(file);
  return least;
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

int64_t memory_usable_bytes(const memory_sources& sources) {
  int64_t least = available_memory_bytes(sources.meminfo);
  for (int64_t left : {address_space_left(sources), control_groups_left(sources)})
    if (left >= 0 && (least < 0 || left < least)) least = left;
  return least;
}

namespace {

// What the user can do about an output too large for the memory: the
// console has an option that limits the output; the windowed program's
// area dialog sets its size.
const char* memory_hint() {
  return console_front_end() ? "choose a smaller area or zoom, or limit the output with -govsize."
                             : "define a smaller area, or an image size or zoom that gives "
                               "fewer pixels.";
}

// The unit a figure of `bytes` is shown in: GB from 1 GB up, MB below, so
// that 35 MB reads "35.0 MB", never "0.0 GB".
double memory_unit(double bytes) { return bytes >= 1e9 ? 1e9 : 1e6; }

// `bytes` in its unit with `decimals` decimals, or with more where those
// would show 0 for a figure that is not (down to the byte).
std::string memory_text(double bytes, int decimals) {
  const double unit = memory_unit(bytes);
  const int to_the_byte = unit == 1e9 ? 9 : 6;
  while (decimals < to_the_byte && bytes > 0 && bytes / unit * std::pow(10.0, decimals) < 0.5)
    ++decimals;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, bytes / unit, unit == 1e9 ? "GB" : "MB");
  return text;
}

// The bytes that a text of memory_text reads as.
double memory_read(const std::string& text) {
  char* unit = nullptr;
  const double value = std::strtod(text.c_str(), &unit);
  return value * (std::strcmp(unit, " GB") == 0 ? 1e9 : 1e6);
}

// The figures of what an import needs and of the less that is available,
// each in its unit with one decimal, or with as many more as it takes for
// the first to read as more than the second (a limit a few MB or a few
// bytes below the need never reads as the same figure).
void memory_compared(double needed, double available, std::string* needed_text,
                     std::string* available_text) {
  for (int decimals = 1;; ++decimals) {
    *needed_text = memory_text(needed, decimals);
    *available_text = memory_text(available, decimals);
    if (decimals >= 9 || memory_read(*needed_text) > memory_read(*available_text)) return;
  }
}

}  // namespace

int16_t memory_fits(const memory_sources& sources, int64_t cols, int64_t rows,
                    int64_t bytes_per_pixel, double held_bytes, const char* held,
                    double before_bytes, const char* before) {
  const double output = static_cast<double>(cols) * rows * bytes_per_pixel;
  const double bytes = held_bytes + (before_bytes > output ? before_bytes : output);
  const int64_t available = memory_usable_bytes(sources);
  if (available < 0 || bytes <= static_cast<double>(available)) return 1;
  std::string needed_text, available_text;
  memory_compared(bytes, static_cast<double>(available), &needed_text, &available_text);
  if (held == nullptr) {
    iError("An output of %lld x %lld pixels needs %s of memory, more than the %s available: %s",
           static_cast<long long>(cols), static_cast<long long>(rows), needed_text.c_str(),
           available_text.c_str(), memory_hint());
    return 0;
  }
  iError(
      "An output of %lld x %lld pixels needs %s of memory at once (%s for %s, held first with %s "
      "for %s, then with the output's %s), more than the %s available: %s",
      static_cast<long long>(cols), static_cast<long long>(rows), needed_text.c_str(),
      memory_text(held_bytes, 1).c_str(), held, memory_text(before_bytes, 1).c_str(), before,
      memory_text(output, 1).c_str(), available_text.c_str(), memory_hint());
  return 0;
}

int16_t iMemoryFits(int64_t cols, int64_t rows, int64_t bytes_per_pixel) {
  return memory_fits(memory_sources{}, cols, rows, bytes_per_pixel, 0, nullptr, 0, nullptr);
}

int16_t iMemoryFitsWorking(int64_t cols, int64_t rows, int64_t bytes_per_pixel, double held_bytes,
                           const char* held, double before_bytes, const char* before) {
  return memory_fits(memory_sources{}, cols, rows, bytes_per_pixel, held_bytes, held, before_bytes,
                     before);
}

int16_t import_read_any(int64_t pixels_read) {
  if (pixels_read > 0) return 1;
  iError("No pixel of the area could be read from the product.");
  return 0;
}

void import_note_empty(int64_t empty, int64_t total, const char* held) {
  if (empty > 0)
    iNote("No data for %lld of the %lld samples of the area: they hold %s",
          static_cast<long long>(empty), static_cast<long long>(total), held);
}

namespace {
int16_t product_refused = 0;

// The windowed program's menu for a listing word that has no menu of its
// own: one listing shows the three ISO 8211 raster products, each of which
// has its own menu, and the RPF table of contents is listed from the CADRG
// and CIB menus. Other words are their menus' names.
const char* menu_of_word(const char* word) {
  if (std::strcmp(word, "DGIWG") == 0) return "ASRP, USRP or SRG";
  if (std::strcmp(word, "RPF TOC") == 0) return "CADRG or CIB";
  return word;
}
}  // namespace

int16_t import_product_refused(void) { return product_refused; }

const char* import_listing_word(const char* product) {
  for (const char* raster : {"ASRP", "USRP", "SRG"})
    if (std::strcmp(product, raster) == 0) return "DGIWG";
  return product;
}

int16_t import_wrong_product(const char* held, const char* asked, int16_t listing) {
  product_refused = 1;
  if (console_front_end())
    iError("The disc holds %s, not %s: use %s %s", held, asked, listing ? "-browse" : "-datt",
           held);
  else
    iError("The disc holds %s, not %s: use the %s menu", held, asked, menu_of_word(held));
  return 0;
}
