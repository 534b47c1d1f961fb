// Helpers of the RPF reader tests: a parsed frame that releases itself, and
// whole frames decoded through the subframe readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "rpf/rpf_read.h"
#include "support/arc_testing.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace rpftest {

// A frame record for `dir`/`name` as a caller sets it up, released with
// everything it holds when it goes out of scope.
struct ParsedFrame {
  rpf_frame_file f{};
  int16_t ok = 0;
  std::string messages;  // what the parser showed

  // With `capture` false the messages go to standard output.
  ParsedFrame(const std::string& dir, const std::string& name, rpf_type preset = RPF_CADRG,
              bool capture = true) {
    std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    f.entry.directory = static_cast<char*>(iAlloc(d.size() + 1));
    std::memcpy(f.entry.directory, d.c_str(), d.size() + 1);
    std::strncpy(f.entry.filename, name.c_str(), sizeof f.entry.filename - 1);
    f.type = preset;
    if (capture)
      messages = arctest::capture_stdout([&] { ok = parse_frame_file(&f); });
    else
      ok = parse_frame_file(&f);
  }
  ~ParsedFrame() { rpf_free_frame(&f); }
  ParsedFrame(const ParsedFrame&) = delete;
  ParsedFrame& operator=(const ParsedFrame&) = delete;
};

// Decodes every pixel of an image frame (1536 x 1536, row by row) through
// the colour map of table `table`; missing subframes are `fill`. False
// when a reader fails.
inline bool decode_image(const rpf_frame_file& f, uint8_t fill, std::vector<uint8_t>* pixels,
                         int32_t table = 0) {
  uint8_t colours[RPF_COLOR_TABLE_BYTES];
  int32_t map[RPF_MAX_COLORS];
  int32_t n = 0;
  uint8_t darkest = 0;
  if (!Parse_clut(&f, colours, table, map, &n, &darkest)) return false;
  std::vector<uint8_t> lut(RPF_LUT_BYTES);
  if (!get_rpf_lut(&f, lut.data(), map)) return false;
  pixels->assign(static_cast<size_t>(rpfw::kFrameEdge) * rpfw::kFrameEdge, 0);
  std::vector<uint8_t> tile(RPF_TILE_SAMPLES);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      if (!get_rpf_image_tile(&f, f.subframe_offsets[r][c], lut.data(), tile.data(), 1, fill))
        return false;
      for (int y = 0; y < 256; ++y)
        std::memcpy(pixels->data() + (size_t(r) * 256 + y) * rpfw::kFrameEdge + size_t(c) * 256,
                    tile.data() + y * 256, 256);
    }
  return true;
}

// Decodes every elevation of an RDTED frame (1536 x 1536, row by row).
inline bool decode_rdted(const rpf_frame_file& f, int16_t fill, std::vector<int16_t>* samples) {
  samples->assign(static_cast<size_t>(rpfw::kFrameEdge) * rpfw::kFrameEdge, 0);
  std::vector<int16_t> tile(RPF_TILE_SAMPLES);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      if (!get_rpf_rdted_tile(&f, f.subframe_offsets[r][c], tile.data(), fill)) return false;
      for (int y = 0; y < 256; ++y)
        std::memcpy(samples->data() + (size_t(r) * 256 + y) * rpfw::kFrameEdge + size_t(c) * 256,
                    tile.data() + y * 256, 256 * sizeof(int16_t));
    }
  return true;
}

// The directory of a rectangle's frames below a disc written by write_disc.
inline std::string frame_dir(const std::string& root, const rpfw::Rect& r) {
  std::string p = r.path;
  if (p.compare(0, 2, "./") == 0) p = p.substr(2);
  return root + "/RPF/" + p;
}

}  // namespace rpftest
