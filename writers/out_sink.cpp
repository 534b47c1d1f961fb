// Byte sinks and shared checks of the plain export writers.
#include "writers/out_sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/iface.h"

// The sink starts zero-filled, so its memory target is null, nothing is counted as written and it
// has not failed.
OUT_SINK sink_to_stream(FILE* stream) {
  OUT_SINK sink{};
  sink.stream = stream;
  return sink;
}

OUT_SINK sink_to_memory(std::string* memory) {
  OUT_SINK sink{};
  sink.memory = memory;
  return sink;
}

bool sink_write(OUT_SINK* sink, const void* bytes, size_t n) {
  // Once a write has failed, every later write is refused, so the first failure is the one that
  // sticks.
  if (sink->failed) return false;
  if (n == 0) return true;
  if (sink->stream != nullptr) {
    if (std::fwrite(bytes, 1, n, sink->stream) != n) {
      sink->failed = 1;
      return false;
    }
  } else if (sink->memory != nullptr) {
    sink->memory->append(static_cast<const char*>(bytes), n);
  } else {
    sink->failed = 1;
    return false;
  }
  sink->written += n;
  return true;
}

bool sink_fill(OUT_SINK* sink, uint8_t byte, uint64_t n) {
  // Writes go out in blocks of 1024 bytes: n = 2500 gives writes of 1024, 1024 and 452.
  uint8_t block[1024];
  std::memset(block, byte, sizeof block);
  while (n > 0) {
    size_t chunk = n < sizeof block ? static_cast<size_t>(n) : sizeof block;
    if (!sink_write(sink, block, chunk)) return false;
    n -= chunk;
  }
  return true;
}

bool sink_printf(OUT_SINK* sink, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // vsnprintf answers the full length without the NUL. A length of 255 still fits in 256 bytes,
  // but 256 or more was cut short and is formatted again.
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    sink->failed = 1;
    return false;
  }
  if (static_cast<size_t>(length) < sizeof small) return sink_write(sink, small, length);
  std::vector<char> large(static_cast<size_t>(length) + 1);
  // The first pass used up the argument list, so it is started again for the full-size buffer.
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  return sink_write(sink, large.data(), static_cast<size_t>(length));
}

int32_t sink_finish_file(OUT_SINK* sink, OUT_FILE* file, const char* message) {
  bool ok = !sink->failed;
  // The stream now belongs to `file`, so any later write through this sink fails instead of
  // reaching it.
  sink->stream = nullptr;
  if (!ok)
    out_file_discard(file);
  else
    ok = out_file_finish(file);
  if (ok) return 0;
  iError("%s", message);
  return ST_WRITE_FAILED;
}

std::string name_with_extension(const char* name, const char* extension) {
  std::string result = name;
  // The dots that start a hidden name (".grid") are part of it, no
  // extension.
  const size_t dot = result.rfind('.');
  // If the name has no text other than dots, or its last dot comes before that text, it has no
  // extension. For example, "..tif" has its last dot at 1 and its text starting at 2, so it gives
  // "..tif.<extension>".
  const size_t stem_start = result.find_first_not_of('.');
  if (dot == std::string::npos || stem_start == std::string::npos || dot < stem_start)
    return result + "." + extension;
  return result.substr(0, dot + 1) + extension;
}

bool names_no_file(const char* name) {
  return std::strcmp(name, "") == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool writer_raster_ok(const RASTER* raster, uint32_t accepted) {
  if (raster == nullptr || raster->magic != RASTER_MAGIC) return false;
  if (raster->cols <= 0 || raster->rows <= 0 || raster->data_matrix == nullptr) return false;
  int32_t bits;
  switch (raster->color_type) {
    case COLOR_INDIRECT:
      if (!(accepted & ACCEPT_INDIRECT) || raster->palette == nullptr) return false;
      bits = 8;
      break;
    case COLOR_RGB:
      if (!(accepted & ACCEPT_RGB)) return false;
      bits = 24;
      break;
    case COLOR_DATA:
      if (!(accepted & ACCEPT_DATA)) return false;
      bits = 16;
      break;
    case COLOR_GREY:
      if (!(accepted & ACCEPT_GREY)) return false;
      bits = 8;
      break;
    default:
      return false;
  }
  // The colour type must also come with the sample width it implies.
  return raster->bits == bits;
}
