/*
 * Builds a DBDB5 depth tree as text files, plus a raster of the same samples for checking results.
 * cell_text renders one cell: an 80-character header record, then 61 by 61 depth fields taken from
 * the overrides or from the plane, padded to whole 80-character records and optionally cut short.
 * write_tree writes the empty "bath" file, then one band directory and one cell file per cell, in
 * CD-ROM upper case with ";1" on request. write_ehdr samples the same cells, overrides and plane,
 * writing int16 little-endian rows from north to south with an ESRI header.
 */
#include "support/dbdb5_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/testutil.h"

namespace dbdb5w {

namespace {

// 5 degrees at 12 samples per degree gives 60 intervals, so 61 sample lines with both edges
// included; neighbouring cells share their edge row or column.
constexpr int kSamples = 61;  // per row and per column of a 5-degree cell

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// C is brought into -2160 to 2159 before the plane is applied, so C = 2160 (longitude 180) is
// treated as -2160. Example: R = 540, C = 120 gives -(6000 + 2700 + 360) = -9060.
int elevation_at(int R, int C) {
  // One value for the column at 180 degrees, east or west.
  while (C >= 180 * 12) C -= 360 * 12;
  while (C < -180 * 12) C += 360 * 12;
  return -(6000 + 5 * R + 3 * C);
}

// The same plane with lat x 12 and lon x 12 in place of R and C, so a position on a sample matches
// elevation_at there; longitude is not wrapped here.
double elevation(double lat, double lon) { return -(6000 + 5 * lat * 12 + 3 * lon * 12); }

std::string field(double depth) {
  char text[32];
  // "%8.1f" fills exactly 8 characters while the depth fits, e.g. 9063.5 becomes "  9063.5".
  std::snprintf(text, sizeof text, "%8.1f", depth);
  return text;
}

std::string band_dir(int west) {
  char text[16];
  // Zero-padded to three digits after the hemisphere letter: west 10 gives "e010", west -5 gives
  // "w005".
  std::snprintf(text, sizeof text, "%c%03d", west >= 0 ? 'e' : 'w', std::abs(west));
  return text;
}

std::string file_name(int south) {
  char text[16];
  // Two digits after the hemisphere letter: south 45 gives "n45.db5", south -5 gives "s05.db5".
  std::snprintf(text, sizeof text, "%c%02d.db5", south >= 0 ? 'n' : 's', std::abs(south));
  return text;
}

std::string cell_text(const Cell& cell) {
  char header[96];
  // Five 10-wide integers (south, west, north, east, 5) and two 5-wide sample counts fill 60
  // characters; for the default cell the values are 45, 10, 50, 15, 5, 61, 61.
  std::snprintf(header, sizeof header, "%10d%10d%10d%10d%10d%5d%5d", cell.south, cell.west,
                cell.south + 5, cell.west + 5, 5, kSamples, kSamples);
  // A given header replaces the computed one; the resize below pads either one with blanks or
  // truncates it to exactly 80 characters.
  std::string text = cell.header.empty() ? std::string(header) : cell.header;
  text.resize(80, ' ');
  std::string body;
  for (int r = 0; r < kSamples; ++r) {
    for (int c = 0; c < kSamples; ++c) {
      // Global indices of the sample: for south 45, row 0 gives R = 540, and for west 10, column 0
      // gives C = 120.
      const int R = cell.south * 12 + r, C = cell.west * 12 + c;
      const auto found = cell.fields.find({R, C});
      if (found != cell.fields.end()) {
        std::string f = found->second;
        // An override is forced to 8 characters, padded with blanks or truncated, so every field
        // keeps its place in the records.
        f.resize(8, ' ');
        body += f;
      } else {
        // Depth is the negated elevation plus 0.5 on odd R + C. Example: R = 540, C = 121 gives
        // elevation -9063, so the field is "  9063.5".
        body += field(-elevation_at(R, C) + ((R + C) % 2 != 0 ? 0.5 : 0.0));
      }
    }
  }
  // 61 x 61 x 8 = 29768 bytes leaves 8 over a multiple of 80, so 72 blanks are added to reach
  // 29840.
  if (body.size() % 80 != 0) body.resize(body.size() + 80 - body.size() % 80, ' ');
  text += body;
  // The cut counts bytes of the whole file, header included; a cut at or past the end leaves the
  // text unchanged.
  if (cell.cut >= 0 && static_cast<size_t>(cell.cut) < text.size())
    text.resize(static_cast<size_t>(cell.cut));
  return text;
}

std::string write_tree(const std::string& dir, const Tree& tree) {
  testutil::need_folders(dir);
  // The root file is written empty; only its path matters to callers.
  const std::string bath = dir + "/" + (tree.cdrom_names ? "bath;1" : "bath");
  testutil::write_file(bath, "");
  for (const Cell& cell : tree.cells) {
    std::string band = band_dir(cell.west), name = file_name(cell.south);
    // CD-ROM naming upper-cases both the directory and the file and adds the ";1" version to the
    // file only.
    if (tree.cdrom_names) {
      band = upper(band);
      name = upper(name) + ";1";
    }
    testutil::need_folders(dir + "/" + band);
    testutil::write_file(dir + "/" + band + "/" + name, cell_text(cell));
  }
  return bath;
}

void write_ehdr(const std::string& base, const Tree& tree, double south, double north, double west,
                double east) {
  // The bounds are widened outwards to whole samples; the 1e-9 tolerance keeps a bound that
  // already lies on a sample from moving a step out. Example: south 45.0 gives row 540, and 45.05
  // gives floor(540.6) = 540.
  const int r_south = static_cast<int>(std::floor(south * 12 + 1e-9));
  const int r_north = static_cast<int>(std::ceil(north * 12 - 1e-9));
  const int c_west = static_cast<int>(std::floor(west * 12 + 1e-9));
  const int c_east = static_cast<int>(std::ceil(east * 12 - 1e-9));
  // The sample at global indices (R, C) as a cell file gives it.
  auto sample = [&tree](int R, int C) -> int {
    while (C >= 180 * 12) C -= 360 * 12;
    while (C < -180 * 12) C += 360 * 12;
    // The first cell in tree order that covers the sample wins; on shared edge lines both cells
    // give the same plane value unless overridden.
    for (const Cell& cell : tree.cells) {
      const int r0 = cell.south * 12, c0 = cell.west * 12;
      if (R < r0 || R > r0 + kSamples - 1 || C < c0 || C > c0 + kSamples - 1) continue;
      const auto found = cell.fields.find({R, C});
      if (found == cell.fields.end()) return elevation_at(R, C);
      const double depth = std::strtod(found->second.c_str(), nullptr);
      // The override is parsed as a number: -10.0 means no depth, and any other value is truncated
      // after negation, so "  9063.5" gives -9063.
      return depth == -10.0 ? kNoData : static_cast<int>(std::trunc(-depth));
    }
    return kNoData;
  };
  std::string data;
  // Rows run from north to south, as BIL stores them; columns run from west to east and may pass
  // 180, where sample() wraps them.
  for (int R = r_north; R >= r_south; --R)
    for (int C = c_west; C <= c_east; ++C) {
      // The value is kept as 16-bit two's complement and written low byte first, e.g. kNoData
      // -32768 becomes 0x00 then 0x80.
      const unsigned v = static_cast<unsigned>(sample(R, C)) & 0xFFFFu;
      data += static_cast<char>(v & 0xFF);
      data += static_cast<char>(v >> 8);
    }
  testutil::write_file(base + ".bil", data);
  char hdr[512];
  // ULXMAP and ULYMAP give the centre of the upper-left sample, c_west/12 and r_north/12 degrees,
  // with a step of 1/12 degree both ways.
  std::snprintf(hdr, sizeof hdr,
                "BYTEORDER I\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 16\n"
                "PIXELTYPE SIGNEDINT\nULXMAP %.17g\nULYMAP %.17g\nXDIM %.17g\nYDIM %.17g\n"
                "NODATA %d\n",
                r_north - r_south + 1, c_east - c_west + 1, c_west / 12.0, r_north / 12.0, 1.0 / 12,
                1.0 / 12, kNoData);
  testutil::write_file(base + ".hdr", hdr);
}

}  // namespace dbdb5w
