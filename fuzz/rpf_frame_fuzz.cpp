// Fuzz target: the RPF frame-file parser, the colour tables and converters
// and the subframe readers. The input is the frame file; a frame that
// parses has its colour tables 0 to 3 read, its codebooks read through
// each colour map, and every subframe decoded as an image and as RDTED
// elevations.
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "fuzz/fuzz_support.h"
#include "rpf/rpf_read.h"

OSTRAND_FUZZ_TARGET(rpf_frame) {
  fuzzsupport::scratch_file("rpf_frame", "FRAME000.JN2", data, size);
  const std::string& dir = fuzzsupport::scratch_dir("rpf_frame");
  rpf_frame_file frame{};
  const std::string d = dir + "/";
  frame.entry.directory = static_cast<char*>(iAlloc(d.size() + 1));
  if (frame.entry.directory == nullptr) return 0;
  std::memcpy(frame.entry.directory, d.c_str(), d.size() + 1);
  std::strcpy(frame.entry.filename, "FRAME000.JN2");
  if (parse_frame_file(&frame)) {
    if (frame.num_areals < 0 || (frame.has_attributes && frame.num_areals < 1))
      fuzzsupport::fail("a bad number of areas");
    static uint8_t table[RPF_COLOR_TABLE_BYTES], lut[RPF_LUT_BYTES], tile[RPF_TILE_SAMPLES];
    static int16_t samples[RPF_TILE_SAMPLES];
    int32_t map[RPF_MAX_COLORS];
    for (int32_t k = 0; k <= 3; ++k) {
      for (int32_t i = 0; i < RPF_MAX_COLORS; ++i) map[i] = i;
      int32_t colors = -1;
      uint8_t darkest = 0;
      const int16_t ok = Parse_clut(&frame, table, k, map, &colors, &darkest);
      if (ok && (colors < 0 || colors > RPF_MAX_COLORS || (colors > 0 && darkest >= colors)))
        fuzzsupport::fail("a colour table of a bad size");
      if (!ok && colors != 0) fuzzsupport::fail("a failed colour table left a count");
      if (get_rpf_lut(&frame, lut, map) != 1) continue;
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
          get_rpf_image_tile(&frame, frame.subframe_offsets[r][c], lut, tile, 1, 0);
          if (k == 0) get_rpf_rdted_tile(&frame, frame.subframe_offsets[r][c], samples, -32767);
        }
    }
  }
  rpf_free_frame(&frame);
  return 0;
}
