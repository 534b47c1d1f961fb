/*
 * Reads back the program's output files through independent tools: one python3-gdal run for all
 * files, a hand-built raw VRT for VANU raster files, and ImageMagick's identify for size. read_all
 * sends the de-duplicated paths to gdal_oracle and parses its reply lines, each an index into
 * those paths, a key and its words, into one Seen per path. vanu_vrt checks a VANU header against
 * the file size, then writes a VRT beside the file so that GDAL can read its pixels. The
 * little-endian helpers pick header fields out of the file's bytes.
 */
#include "support/e2e_readers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace e2e {

namespace {

// Assembles bytes low first, so the result does not depend on the host's byte order; vanu_vrt
// calls these only after checking the file's size.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Builds the 64-bit pattern from byte 7 down to byte 0 and copies it into a double, reading a
// little-endian IEEE double the same way on any host.
double le_double(const std::string& b, size_t at) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = bits << 8 | static_cast<uint8_t>(b[at + k]);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

std::map<std::string, Seen> read_all(const std::vector<std::string>& files) {
  std::map<std::string, Seen> seen;
  std::vector<std::string> paths;
  // Duplicates are dropped, keeping first order, because reply lines name files by their index in
  // paths.
  for (const std::string& f : files)
    if (std::find(paths.begin(), paths.end(), f) == paths.end()) paths.push_back(f);
  if (paths.empty()) return seen;
  std::vector<std::string> words = {"rgb"};
  words.insert(words.end(), paths.begin(), paths.end());
  std::string out;
  // The run's exit status is not checked; any file it gave no answer for is caught after the loop.
  gdal_oracle::run(words, &out);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    size_t index = 0;
    std::string key;
    // Lines without an index and a key, or with an index past the list, are skipped.
    if (!(words >> index >> key) || index >= paths.size()) continue;
    Seen& s = seen[paths[index]];
    if (key == "error") {
      // The rest of the line after the key, leading blanks skipped, is the message.
      std::getline(words >> std::ws, s.error);
    } else if (key == "driver") {
      words >> s.driver;
      // Only a driver line marks the file as opened.
      s.ok = true;
    } else if (key == "size") {
      words >> s.width >> s.height;
    } else if (key == "gt") {
      for (double& v : s.geotransform) words >> v;
      s.has_geotransform = true;
    } else if (key == "crs") {
      words >> s.crs;
    } else if (key == "rgb") {
      std::string hex;
      words >> hex;
      s.rgb.reserve(hex.size() / 2);
      // Two hex digits per byte, e.g. "ff8000" gives 255, 128, 0; an odd final digit is ignored.
      for (size_t k = 0; k + 1 < hex.size(); k += 2)
        s.rgb.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
  }
  // A path with neither a driver line nor an error line gets a generic error; indexing seen also
  // makes an entry for it.
  for (const std::string& p : paths)
    if (!seen[p].ok && seen[p].error.empty()) seen[p].error = "python3-gdal gave no answer";
  return seen;
}

std::string vanu_vrt(const std::string& path, int* cols, int* rows, std::string* error) {
  const std::string file = testutil::read_file(path);
  // The 1024-byte header must be present and hold 80000000 at offset 2.
  if (file.size() < 1024 || le32(file, 2) != 80000000u) {
    *error = "not a VANU raster file: " + path;
    return "";
  }
  *cols = static_cast<int>(le32(file, 184));
  *rows = static_cast<int>(le32(file, 188));
  const int bits = static_cast<int>(le32(file, 192));
  const int color_type = static_cast<int16_t>(le16(file, 206));
  const bool palette = le32(file, 208) != 0;
  // COLOR_INDIRECT 8-bit with a palette block, or COLOR_RGB 24-bit.
  const bool indexed = color_type == 0 && bits == 8 && palette;
  // Non-positive sizes are refused here, before they enter the size sums below.
  if (!(indexed || (color_type == 1 && bits == 24 && !palette)) || *cols <= 0 || *rows <= 0) {
    *error = "unexpected VANU raster kind: colour type " + std::to_string(color_type) + ", " +
             std::to_string(bits) + " bits";
    return "";
  }
  const size_t pixel = static_cast<size_t>(bits / 8);
  const size_t line = static_cast<size_t>(*cols) * pixel;
  const size_t data = line * static_cast<size_t>(*rows);
  // Header, pixel rows, and a 2048-byte block for each of the flags at 208 and 212; e.g. 24-bit
  // 100 x 50 with neither flag gives 1024 + 15000 = 16024.
  const size_t want = 1024 + data + (palette ? 2048 : 0) + (le32(file, 212) != 0 ? 2048 : 0);
  if (file.size() != want) {
    *error = "VANU raster file of " + std::to_string(file.size()) + " bytes, header says " +
             std::to_string(want);
    return "";
  }
  // The pixel sizes and the west and north edges give GDAL's top-left corner; the height is
  // negated because the VRT's rows run southwards.
  const double pixel_width = le_double(file, 40), pixel_height = le_double(file, 48);
  const double west = le_double(file, 74), north = le_double(file, 98);
  std::ostringstream vrt;
  vrt.precision(17);
  vrt << "<VRTDataset rasterXSize=\"" << *cols << "\" rasterYSize=\"" << *rows << "\">\n"
      << "  <GeoTransform>" << west << ", " << pixel_width << ", 0, " << north << ", 0, "
      << -pixel_height << "</GeoTransform>\n";
  // RGB gives three byte bands interleaved in each pixel, band b starting b bytes in; indexed
  // gives one.
  const int bands = indexed ? 1 : 3;
  for (int b = 0; b < bands; ++b) {
    // Rows are stored from the south: start at the last row, step backwards.
    vrt << "  <VRTRasterBand dataType=\"Byte\" band=\"" << b + 1
        << "\" subClass=\"VRTRawRasterBand\">\n"
        << "    <SourceFilename relativeToVRT=\"0\">" << path << "</SourceFilename>\n"
        << "    <ImageOffset>" << 1024 + line * static_cast<size_t>(*rows - 1) + b
        << "</ImageOffset>\n"
        << "    <PixelOffset>" << pixel << "</PixelOffset>\n"
        << "    <LineOffset>-" << line << "</LineOffset>\n";
    if (indexed) {
      vrt << "    <ColorInterp>Palette</ColorInterp>\n    <ColorTable>\n";
      // The palette block follows the pixel data: after 16 bytes come 256 entries of 6 bytes,
      // three 16-bit channels each divided by 257 to fit 0..255, e.g. 65535 becomes 255.
      const size_t block = 1024 + data;
      for (int k = 0; k < 256; ++k) {
        const size_t at = block + 16 + 6 * static_cast<size_t>(k);
        vrt << "      <Entry c1=\"" << le16(file, at) / 257 << "\" c2=\""
            << le16(file, at + 2) / 257 << "\" c3=\"" << le16(file, at + 4) / 257
            << "\" c4=\"255\"/>\n";
      }
      vrt << "    </ColorTable>\n";
    }
    vrt << "  </VRTRasterBand>\n";
  }
  vrt << "</VRTDataset>\n";
  const std::string vrt_path = path + ".vrt";
  // relativeToVRT 0 keeps path as given; the VRT goes beside it as path + ".vrt", replacing any
  // earlier one.
  testutil::write_file(vrt_path, vrt.str());
  return vrt_path;
}

bool identify_size(const std::string& path, int* width, int* height) {
  std::string out;
  // identify's errors are discarded; a non-zero exit, or output without two integers, answers
  // false.
  if (testutil::run_command(
          "identify -format '%w %h' " + testutil::shell_quote(path) + " 2>/dev/null", &out) != 0)
    return false;
  return std::sscanf(out.c_str(), "%d %d", width, height) == 2;
}

}  // namespace e2e
