#include "support/arc_import_check.h"

#include <algorithm>
#include <cstdio>

#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace arcimp {

bool read_pnm(const std::string& path, Pnm* out) {
  std::vector<uint8_t> bytes = testutil::read_bytes(path);
  size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  out->channels = magic == "P6" ? 3 : 1;
  out->width = std::atoi(token().c_str());
  out->height = std::atoi(token().c_str());
  if (std::atoi(token().c_str()) != 255) return false;
  ++pos;  // the single blank after the maximum
  size_t need = static_cast<size_t>(out->width) * out->height * out->channels;
  if (bytes.size() < pos + need) return false;
  out->data.assign(bytes.begin() + static_cast<long>(pos),
                   bytes.begin() + static_cast<long>(pos + need));
  return true;
}

std::string num(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool write_gdal_disc(const std::string& dir, int cols, int rows, double lso, double pso,
                     std::string* error, int black_nw, bool without_source) {
  if (!testutil::have_tool("gdal_translate")) {
    *error = "gdal_translate not installed";
    return false;
  }
  using gdal_oracle::number;
  std::string out;
  if (gdal_oracle::run({"create", "GTiff", dir + "/src.tif", std::to_string(cols),
                        std::to_string(rows), "3", "weave", number(lso), number(360.0 / kGdalArv),
                        "0", number(pso), "0", number(-360.0 / kGdalBrv)},
                       &out, true) != 0) {
    *error = "GDAL could not write the source image: " + out;
    return false;
  }
  if (black_nw > 0) {
    const std::string n = std::to_string(black_nw);
    const std::string blacken =
        "/usr/bin/python3 -c " +
        testutil::shell_quote("import numpy; from osgeo import gdal; d = gdal.Open('" + dir +
                              "/src.tif', 1); [d.GetRasterBand(b).WriteArray(numpy.zeros((" + n +
                              ", " + n + "), numpy.uint8), 0, 0) for b in (1, 2, 3)]; d = None");
    if (testutil::run_command(blacken, &out, true) != 0) {
      *error = "GDAL could not blacken the source image: " + out;
      return false;
    }
  }
  const std::string cmd =
      "cd " + testutil::shell_quote(dir) +
      " && gdal_translate -q -of ADRG src.tif ABCDEF01.GEN && rm -f ABCDEF01.GEN.aux.xml";
  if (testutil::run_command(cmd, &out, true) != 0) {
    *error = "GDAL could not write the disc: " + out;
    return false;
  }
  // GDAL writes no source file although its GEN file counts one: add it.
  if (without_source) return true;
  adrgw::Disc disc;
  disc.sets[0].name = "ABCDEF01";
  if (!adrgw::write_source_file(dir, disc, 0, 1, error)) return false;
  return true;
}

}  // namespace arcimp

#include <cmath>

#include "support/placement.h"

namespace arcimp {
namespace {

// The writer's value of source pixel (row, col) of a layout, as bytes.
std::vector<uint8_t> source_value(const adrgw::Layout& l, long row, long col, bool grey) {
  auto geo = adrgw::pixel_center(l, static_cast<double>(row), static_cast<double>(col));
  if (grey) return {adrgw::grey_at(geo.first, geo.second)};
  adrgw::Rgb c = adrgw::rgb_at(geo.first, geo.second);
  return {c.r, c.g, c.b};
}

// The source pixels of a layout as the placement check samples them: pixel
// (col, row) covers col .. col + 1 and row .. row + 1, its value at its
// centre.
placement::Grid layout_grid(const adrgw::Layout& l, bool grey) {
  placement::Grid g;
  g.width = l.tile_cols * 128;
  g.height = l.tile_rows * 128;
  g.bands = grey ? 1 : 3;
  g.x0 = 0;
  g.y0 = 0;
  g.dx = 1;
  g.dy = 1;
  g.value = [l, grey](int band, int col, int row) {
    return static_cast<double>(source_value(l, row, col, grey)[static_cast<size_t>(band)]);
  };
  return g;
}

// True when every band of `got` is what the placement check accepts at
// (x, y) of `g`: the source pixel that contains the point (either one at a
// tie on an edge), or within 1 level of the bilinear value there.
bool placed(const std::vector<uint8_t>& got, const placement::Grid& g, double x, double y) {
  for (placement::Sampling s : {placement::Sampling::Nearest, placement::Sampling::Bilinear}) {
    bool all = true;
    for (size_t b = 0; b < got.size() && all; ++b) {
      double want = 0;
      bool fits = false;
      const double tie = 1e-6;
      for (double dx : {0.0, -tie, tie})
        for (double dy : {0.0, -tie, tie})
          if (!fits && g.sample(s, static_cast<int>(b), x + dx, y + dy, &want))
            fits =
                s == placement::Sampling::Nearest ? want == got[b] : std::fabs(want - got[b]) <= 1;
      all = fits;
    }
    if (all) return true;
  }
  return false;
}

// Scores one output pixel whose centre lies at source position (u, v), in
// pixels from the image's outer corner less half a pixel (so that source
// pixel i's centre lies at i): exact when the placement check accepts it.
void score(Agreement* a, const uint8_t* px, int channels, const adrgw::Layout& l, double u,
           double v, bool grey) {
  // A grey image may come back as RGB with three equal bands.
  std::vector<uint8_t> got(px, px + (grey ? 1 : channels));
  if (std::all_of(got.begin(), got.end(), [](uint8_t b) { return b == 0; })) {
    ++a->black;
    return;
  }
  if (placed(got, layout_grid(l, grey), u + 0.5, v + 0.5)) {
    ++a->exact;
    return;
  }
  const long U = std::lround(u), V = std::lround(v);
  // Equal to a neighbour, or (bilinear) within the range of the 3 x 3
  // neighbourhood in every band.
  std::vector<uint8_t> lo(got.size(), 255), hi(got.size(), 0);
  for (long dv = -1; dv <= 1; ++dv)
    for (long du = -1; du <= 1; ++du) {
      std::vector<uint8_t> s = source_value(l, V + dv, U + du, grey);
      if (s == got) {
        ++a->near;
        return;
      }
      for (size_t b = 0; b < s.size(); ++b) {
        lo[b] = std::min(lo[b], s[b]);
        hi[b] = std::max(hi[b], s[b]);
      }
    }
  for (size_t b = 0; b < got.size(); ++b)
    if (got[b] < lo[b] || got[b] > hi[b]) {
      ++a->far;
      return;
    }
  ++a->near;
}

}  // namespace

adrgw::DataSet data_set(const std::string& name, double west, double south, double east,
                        double north, const std::vector<int>& zones) {
  adrgw::DataSet ds;
  ds.name = name;
  ds.west = west;
  ds.south = south;
  ds.east = east;
  ds.north = north;
  ds.images.clear();
  for (int z : zones) {
    adrgw::Image img;
    img.zone = z;
    ds.images.push_back(img);
  }
  ds.sources = {adrgw::Source{}};
  return ds;
}

Agreement compare_image(const Pnm& img, const adrgw::Layout& l, bool grey, double west,
                        double south, double sx, double sy) {
  Agreement a;
  const double north = south + (img.height - 1) * sy;
  for (int row = 0; row < img.height; ++row)
    for (int c = 0; c < img.width; ++c) {
      const double lat = north - (row + 0.5) * sy, lon = west + (c + 0.5) * sx;
      score(&a, img.at(c, row), img.channels, l, (lon - l.origin_lon) * l.arv / 360.0 - 0.5,
            (l.origin_lat - lat) * l.brv / 360.0 - 0.5, grey);
    }
  return a;
}

Agreement compare_geographic(const Pnm& img, const adrgw::Disc& disc, double west, double south,
                             double sx, double sy) {
  Agreement a;
  const bool grey = disc.product == adrgw::Product::ADRI;
  const double north = south + (img.height - 1) * sy;
  for (int row = 0; row < img.height; ++row)
    for (int c = 0; c < img.width; ++c) {
      const double lat = north - (row + 0.5) * sy, lon = west + (c + 0.5) * sx;
      for (size_t s = 0; s < disc.sets.size(); ++s) {
        const adrgw::DataSet& ds = disc.sets[s];
        if (lat < ds.south || lat > ds.north || lon < ds.west || lon > ds.east) continue;
        bool done = false;
        for (size_t i = 0; i < ds.images.size() && !done; ++i) {
          adrgw::Layout l = adrgw::image_layout(disc, static_cast<int>(s), static_cast<int>(i));
          if (l.zone == 9 || l.zone == 18) continue;
          const double u = (lon - l.origin_lon) * l.arv / 360.0 - 0.5;
          const double v = (l.origin_lat - lat) * l.brv / 360.0 - 0.5;
          if (u < -0.5 || v < -0.5 || u > l.tile_cols * 128 - 0.5 || v > l.tile_rows * 128 - 0.5)
            continue;
          score(&a, img.at(c, row), img.channels, l, u, v, grey);
          done = true;
        }
        if (done) break;
      }
    }
  return a;
}

Agreement compare_polar(const Pnm& img, const adrgw::Disc& disc, int set, int index, double x0,
                        double y0) {
  Agreement a;
  const adrgw::Layout l = adrgw::image_layout(disc, set, index);
  for (int row = 0; row < img.height; ++row)
    for (int c = 0; c < img.width; ++c) {
      const uint8_t* px = img.at(c, row);
      if (px[0] == 0 && px[1] == 0 && px[2] == 0) continue;  // outside the piece
      const double centre_x = x0 + c + 0.5, centre_y = y0 + row + 0.5;
      score(&a, px, img.channels, l, centre_x - 0.5, centre_y - 0.5, false);
    }
  return a;
}

}  // namespace arcimp
