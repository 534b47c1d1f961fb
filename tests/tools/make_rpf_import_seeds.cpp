// Writes the seed inputs of the RPF import and lossless-JPEG fuzz targets
// with the test-side RPF writer.
//
//   make_rpf_import_seeds DIR   (writes DIR/rpf_import/*, DIR/rpf_ljpeg/*)
// ("-h" or "--help" prints the usage text; an empty DIR or one that begins
// with "-" is refused with it, exit status 2; a folder that can not be made
// is named with the reason, exit status 1.)
//
// Import seeds are several-file inputs ("@@FILE <name>" lines, see
// fuzz/fuzz_support.h): RPF/A.TOC and its frames beside it, kept small by
// leaving most subframes out.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "lib/geodesy.h"
#include "support/rpf_writer.h"
#include "support/tool_folder.h"

namespace {

using rpfw::Frame;
using rpfw::Product;
using rpfw::Rect;
using rpfw::Toc;

// Every subframe but those listed is left out.
std::vector<std::pair<int, int>> all_but(std::vector<std::pair<int, int>> keep) {
  std::vector<std::pair<int, int>> missing;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      bool kept = false;
      for (auto k : keep) kept |= k == std::make_pair(r, c);
      if (!kept) missing.push_back({r, c});
    }
  return missing;
}

bool put(const std::string& path, const std::vector<uint8_t>& bytes) {
  return toolfolder::wrote_file(path, bytes.data(), bytes.size(), "make_rpf_import_seeds");
}

// A change to the A.TOC bytes at the places the writer reports.
using TocPatch = void (*)(std::vector<uint8_t>&, const rpfw::Layout&);

// The several-file input of a disc, frames beside A.TOC (its bytes changed
// by `patch` when one is given).
std::vector<uint8_t> disc_input(Toc toc, TocPatch patch = nullptr) {
  for (Rect& r : toc.rects) r.path = "./";
  std::vector<uint8_t> out;
  auto add = [&out](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string head = "@@FILE " + name + "\n";
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  rpfw::Layout layout;
  std::vector<uint8_t> table = rpfw::toc_bytes(toc, &layout);
  if (patch) patch(table, layout);
  add("RPF/A.TOC", table);
  for (const Rect& r : toc.rects)
    for (const Frame& f : r.frames) {
      const Frame g = rpfw::placed(r, f);
      add("RPF/" + g.name, rpfw::frame_bytes(g));
    }
  return out;
}

// Frames round 39.5 N, 99.5 W (the targets' area) with two subframes kept.
Toc near_area(Product p, bool compressed) {
  Toc toc = rpfw::sample_toc(p, 1, 1, compressed);
  Rect& r = toc.rects[0];
  if (p == Product::CDTED) {
    r.nw_lat = 40.0;
    r.nw_lon = -100.0;
  }
  r.frames[0].missing = all_but({{1, 1}, {2, 2}});
  return toc;
}

// Boundary rectangle record fields (big-endian, from the record's start).
void put_real(std::vector<uint8_t>& b, const rpfw::Layout& l, size_t at, double v) {
  put_be_f64(&b[l.component.at(149) + at], v);
}
void north_west_longitude_500(std::vector<uint8_t>& b, const rpfw::Layout& l) {
  put_real(b, l, 36, 500.0);
}
void south_east_longitude_nan(std::vector<uint8_t>& b, const rpfw::Layout& l) {
  put_real(b, l, 84, std::nan(""));
}
void north_west_latitude_150_5(std::vector<uint8_t>& b, const rpfw::Layout& l) {
  put_real(b, l, 28, 150.5);
}
void zone_7(std::vector<uint8_t>& b, const rpfw::Layout& l) { b[l.component.at(149) + 22] = '7'; }
void frames_3_by_3(std::vector<uint8_t>& b, const rpfw::Layout& l) {
  put_be32(&b[l.component.at(149) + 124], 3);
  put_be32(&b[l.component.at(149) + 128], 3);
}

}  // namespace

const char kUsage[] =
    "usage: make_rpf_import_seeds DIR\n"
    "Writes the seed inputs of the RPF import and lossless-JPEG fuzz targets\n"
    "into DIR/rpf_import and DIR/rpf_ljpeg (made when missing). A folder whose\n"
    "name begins with \"-\" is given as ./-NAME.\n";

int main(int argc, char** argv) {
  std::string corpus;
  int status = 0;
  if (!toolfolder::folder_word(argc, argv, kUsage, &corpus, &status)) return status;
  const std::string imp = corpus + "/rpf_import/", lj = corpus + "/rpf_ljpeg/";
  for (const std::string& dir : {corpus, imp, lj})
    if (!toolfolder::made_folder(dir, "make_rpf_import_seeds")) return 1;
  bool ok = true;
  ok &= put(imp + "cadrg_vq", disc_input(near_area(Product::CADRG, true)));
  ok &= put(imp + "cib_uncompressed", disc_input(near_area(Product::CIB, false)));
  ok &= put(imp + "rdted", disc_input(near_area(Product::RDTED, false)));

  // CDTED: every post 100 (a short coded image), and one cut short.
  Toc cdted = near_area(Product::CDTED, true);
  {
    std::vector<int16_t> flat(static_cast<size_t>(rpfw::kCdtedPosts) * rpfw::kCdtedPosts, 100);
    const rpfw::CdtedCode code = rpfw::cdted_encode(flat, rpfw::kCdtedPosts, rpfw::kCdtedPosts);
    Frame& f = cdted.rects[0].frames[0];
    f.missing.clear();
    f.cdted_counts = code.counts;
    f.cdted_values = code.values;
    f.cdted_stream = code.stream;
    ok &= put(imp + "cdted_flat", disc_input(cdted));
    // Tables of contents that disagree with their frames: corners beyond
    // the geographic range (the rectangle becomes a set of 1536-pixel
    // frames), a zone that is no longitude factor.
    ok &= put(imp + "cdted_toc_lon500", disc_input(cdted, north_west_longitude_500));
    ok &= put(imp + "cdted_toc_nan", disc_input(cdted, south_east_longitude_nan));
    ok &= put(imp + "cdted_toc_zone7", disc_input(cdted, zone_7));
    f.cdted_stream.resize(64);
    ok &= put(imp + "cdted_cut", disc_input(cdted));
  }
  {
    const Toc rdted = near_area(Product::RDTED, false);
    ok &= put(imp + "rdted_toc_lat150", disc_input(rdted, north_west_latitude_150_5));
    ok &= put(imp + "rdted_toc_lon500", disc_input(rdted, north_west_longitude_500));
    ok &= put(imp + "rdted_toc_3x3", disc_input(rdted, frames_3_by_3));
  }

  // CADRG and CIB rectangles on one disc, the CIB one chosen by the
  // targets' answer only when it comes first.
  {
    Toc two = near_area(Product::CIB, true);
    Toc cadrg = near_area(Product::CADRG, true);
    two.rects.push_back(cadrg.rects[0]);
    ok &= put(imp + "cib_and_cadrg", disc_input(two));
  }

  // A polar CIB frame centred on the north pole.
  {
    Toc polar = rpfw::sample_toc(Product::CIB, 1, 1, true);
    Rect& r = polar.rects[0];
    r.zone = '9';
    r.interval_h = 0.004;
    r.interval_v = 0.004;
    const double pole[2] = {90.0, 0.0}, grid[2] = {-768 * 0.004, -768 * 0.004};
    double nw[2];
    polar_to_geo(grid, nw, pole, 360.0);
    r.nw_lat = nw[0];
    r.nw_lon = nw[1];
    r.frames[0].missing = all_but({{2, 2}, {3, 3}});
    ok &= put(imp + "cib_polar", disc_input(polar));
  }

  // Lossless-JPEG seeds: rows, columns, counts, values, coded data.
  {
    std::vector<int16_t> img(24 * 20);
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 20; ++c)
        img[r * 20 + c] = static_cast<int16_t>((r * 37 + c * 11 + r * c) % 500 - 200);
    const rpfw::CdtedCode code = rpfw::cdted_encode(img, 24, 20);
    std::vector<uint8_t> seed = {24 - 1, 20 - 1};
    seed.insert(seed.end(), code.counts.begin(), code.counts.end());
    seed.insert(seed.end(), code.values.begin(), code.values.end());
    seed.insert(seed.end(), code.stream.begin(), code.stream.end());
    ok &= put(lj + "formula_24x20", seed);
    std::vector<uint8_t> sixteen = {1, 1, 1, 0, 0, 0, 0, 0,    0,    0,    0,   0,
                                    0, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0x80, 0x00};
    ok &= put(lj + "category16_stuffed", sixteen);
  }
  return ok ? 0 : 1;
}
