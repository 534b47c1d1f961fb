// Writes a small RPF test disc (A.TOC and frame files) with the test-side
// writer, for trying the files in other tools, or the seed inputs of the
// RPF fuzz targets.
//
//   make_rpf_disc DIR [cadrg|cib|cib-nc|rdted|cdted] [ROWS COLS]
//   make_rpf_disc --seeds CORPUS    (writes CORPUS/rpf_header, rpf_toc, rpf_frame)
//
// DIR/RPF/A.TOC and the frames below DIR/RPF are written. ("-h" or "--help"
// prints the usage text; a DIR or CORPUS that begins with "-", a product
// word not listed in either letter case, or ROWS without COLS is refused
// with it, exit status 2.)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/rpf_writer.h"
#include "support/tool_folder.h"

namespace {

using rpfw::Frame;
using rpfw::Product;

Frame frame(Product p, bool compressed, int stored) {
  Frame f;
  f.product = p;
  f.compressed = compressed;
  f.nw_lat = 33.0;
  f.nw_lon = -117.0;
  f.interval_v = 90.0 / 49152;
  f.interval_h = 360.0 / 179712;
  f.name = "SEED0001.JN2";
  for (int i = stored; i < 36; ++i) f.missing.push_back({i / 6, i % 6});
  return f;
}

bool put(const std::string& path, std::vector<uint8_t> bytes, size_t keep = 0) {
  if (keep && bytes.size() > keep) bytes.resize(keep);
  return toolfolder::wrote_file(path, bytes.data(), bytes.size(), "make_rpf_disc");
}

bool seeds(const std::string& corpus) {
  for (const char* sub : {"", "/rpf_header", "/rpf_toc", "/rpf_frame"})
    if (!toolfolder::made_folder(corpus + sub, "make_rpf_disc")) return false;
  const std::string h = corpus + "/rpf_header/", t = corpus + "/rpf_toc/",
                    fr = corpus + "/rpf_frame/";
  bool ok = true;

  // Frames: VQ CADRG with attributes, areal polygons, chart updates and one
  // stored subframe; uncompressed CIB and little-endian RDTED with one
  // subframe; a bare CADRG frame without coverage and with no subframe; a
  // CDTED frame with its Huffman table.
  Frame cadrg = frame(Product::CADRG, true, 1);
  cadrg.attributes = rpfw::typical_attributes(0);
  cadrg.attributes.push_back({1, 1, 1, rpfw::text_value("20020202", 8)});
  cadrg.attributes.push_back({24, 3, 0, rpfw::text_value("19990505", 8)});
  cadrg.attributes.push_back(
      {24, 4, 0, rpfw::u16_value(2) + rpfw::u16_value(7) + rpfw::u16_value(9)});
  cadrg.attributes.push_back({24, 6, 0, rpfw::u16_value(5) + "hello"});
  cadrg.areal_polygons = {{{33.0, -117.0}, {32.5, -116.5}, {32.5, -117.0}}};
  ok &= put(fr + "cadrg_vq_attributes", rpfw::frame_bytes(cadrg));
  ok &= put(fr + "cib_uncompressed", rpfw::frame_bytes(frame(Product::CIB, false, 1)));
  Frame rdted = frame(Product::RDTED, false, 1);
  rdted.little_endian = true;
  ok &= put(fr + "rdted_little_endian", rpfw::frame_bytes(rdted));
  Frame bare = frame(Product::CADRG, false, 0);
  bare.nitf = false;
  bare.coverage = false;
  bare.attributes = rpfw::typical_attributes(0);
  ok &= put(fr + "cadrg_bare_no_subframes", rpfw::frame_bytes(bare));
  Frame cdted = frame(Product::CDTED, true, 36);
  cdted.cdted_counts = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cdted.cdted_values = {0, 1, 2};
  cdted.cdted_stream = {0x12, 0x34, 0xFF, 0x00, 0x56};
  ok &= put(fr + "cdted", rpfw::frame_bytes(cdted));

  // Headers: the heads of frame files of every NITF layout and byte order.
  Frame event = frame(Product::CIB, true, 0);
  event.downgrade_event = true;
  event.text_segments = 1;
  ok &= put(h + "nitf_event_text", rpfw::frame_bytes(event), 4096);
  ok &= put(h + "nitf_cadrg", rpfw::frame_bytes(cadrg), 4096);
  ok &= put(h + "bare_frame", rpfw::frame_bytes(bare), 4096);
  ok &= put(h + "rdted_little_endian", rpfw::frame_bytes(rdted), 4096);

  // Tables of contents.
  rpfw::Toc toc = rpfw::sample_toc(Product::CADRG, 2, 2);
  rpfw::Rect cib = rpfw::sample_toc(Product::CIB, 1, 2).rects[0];
  cib.path = "./CIB\\Z2";
  toc.rects.push_back(cib);
  rpfw::Rect overview = rpfw::sample_toc(Product::CADRG, 1, 1).rects[0];
  overview.scale = "OVERVIEW";
  overview.non_geo = true;
  overview.path = ".";
  toc.rects.push_back(overview);
  ok &= put(t + "toc_bare", rpfw::toc_bytes(toc));
  ok &= put(h + "toc_bare", rpfw::toc_bytes(toc));
  toc.nitf = true;
  ok &= put(t + "toc_nitf", rpfw::toc_bytes(toc));
  ok &= put(h + "toc_nitf", rpfw::toc_bytes(toc));
  toc.nitf = false;
  toc.one_based = true;
  ok &= put(t + "toc_one_based", rpfw::toc_bytes(toc));
  return ok;
}

// A count of frames, 1 to 99, written in digits alone.
bool frame_count(const char* word, int* count) {
  char* end = nullptr;
  const long n = std::strtol(word, &end, 10);
  if (end == word || *end != '\0' || n < 1 || n > 99) return false;
  *count = static_cast<int>(n);
  return true;
}

}  // namespace

const char kUsage[] =
    "usage: make_rpf_disc DIR [cadrg|cib|cib-nc|rdted|cdted] [ROWS COLS]\n"
    "       make_rpf_disc --seeds CORPUS\n"
    "Writes a small RPF disc (DIR/RPF/A.TOC and its frames) into the folder\n"
    "DIR (made when missing), of the product named (in either letter case,\n"
    "cadrg when not given), of ROWS x COLS frames (each 1 to 99, 2 x 2 when\n"
    "not given), or the seed inputs of the RPF fuzz targets into CORPUS. A\n"
    "folder whose name begins with \"-\" is given as ./-NAME.\n";

int main(int argc, char** argv) {
  int status = 0;
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    if (toolfolder::not_a_folder(argv[2], kUsage, &status)) return status;
    return seeds(argv[2]) ? 0 : 1;
  }
  if (argc >= 2 && toolfolder::not_a_folder(argv[1], kUsage, &status)) return status;
  // DIR, DIR KIND, or DIR KIND ROWS COLS.
  if (argc < 2 || argc == 4 || argc > 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string kind = "cadrg";
  if (argc > 2 &&
      !toolfolder::known_word(argv[2], {"cadrg", "cib", "cib-nc", "rdted", "cdted"}, kUsage, &kind))
    return 2;
  int rows = 2, cols = 2;
  if (argc == 5 && (!frame_count(argv[3], &rows) || !frame_count(argv[4], &cols))) {
    std::fprintf(stderr, "make_rpf_disc: ROWS and COLS from 1 to 99\n");
    return 2;
  }
  Product p = Product::CADRG;
  bool compressed = true;
  if (kind == "cib") p = Product::CIB;
  if (kind == "cib-nc") {
    p = Product::CIB;
    compressed = false;
  }
  if (kind == "rdted") p = Product::RDTED;
  if (kind == "cdted") p = Product::CDTED;
  // CDTED frames hold coded posts, so that the disc imports.
  rpfw::Toc toc = rpfw::sample_toc(p, rows, cols, compressed);
  rpfw::code_cdted_formula(&toc.rects[0]);
  std::string error;
  if (!rpfw::write_disc(argv[1], toc, &error)) {
    std::fprintf(stderr, "make_rpf_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
