// Test-side IT writer (see it_writer.h). Layout written:
//   [54-byte preamble]  directory entries of 707 bytes (660-byte header, 43
//   zero bytes, u32 map offset), a 707-byte zero entry, then per map: its
//   660-byte header, 10-byte tags ending with a zero tag, the tile table
//   (tiles + 1 u32 offsets from the map) and the coded tiles in table order.
// All numbers little-endian.
#include "support/it_writer.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "support/testutil.h"

namespace itw {
namespace {

// Writes the low 16 bits little-endian at `at`; like le32 and text, it expects `s` to be already
// sized past the write.
void le16(std::string& s, size_t at, int32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Copies at most `width` bytes and leaves the rest of the slot as it was (zeros or blanks), with
// no terminator.
void text(std::string& s, size_t at, size_t width, const std::string& t) {
  for (size_t i = 0; i < width && i < t.size(); ++i) s[at + i] = t[i];
}
// Metres are stored as rounded hundredths, e.g. 250.5 m becomes 25050.
uint32_t hundredths(double metres) { return static_cast<uint32_t>(std::llround(metres * 100.0)); }

// A map without a palette uses a 12-entry one derived from its seed, both in the header and in
// it_pixel.
std::vector<std::array<uint8_t, 3>> palette_of(const Map& m) {
  return m.palette.empty() ? make_palette(12, m.seed) : m.palette;
}

// Least-significant-bit-first bit sink.
struct Bits {
  std::vector<uint8_t> bytes;
  size_t count = 0;
  void put(int bit) {
    if (count % 8 == 0) bytes.push_back(0);
    if (bit) bytes.back() = static_cast<uint8_t>(bytes.back() | (1u << (count % 8)));
    ++count;
  }
  void put(uint32_t value, int n) {
    for (int k = 0; k < n; ++k) put(static_cast<int>((value >> k) & 1));
  }
};

std::string header_block(const Map& m, uint32_t table_ptr) {
  std::string h(660, '\0');
  le16(h, 0, m.version);
  text(h, 2, 20, m.sheet_number);
  text(h, 22, 80, m.sheet_name);
  for (int i = 0; i < 3; ++i) le16(h, 102 + 2 * i, m.release[i]);
  le16(h, 108, m.year);
  le16(h, 110, m.microns);
  uint32_t bits;
  // The 4 bytes of the resolution are stored unchanged as a u32.
  std::memcpy(&bits, &m.resolution, 4);
  le32(h, 112, bits);
  text(h, 116, 20, m.system);
  const auto e = edges(m);
  // Four corners from edges(), each as two hundredths values at 8-byte steps from offset 136.
  for (int k = 0; k < 4; ++k) {
    le32(h, 136 + 8 * k, hundredths(e[k][0]));
    le32(h, 140 + 8 * k, hundredths(e[k][1]));
  }
  le16(h, 168, static_cast<int32_t>(m.frame.size()));
  // The point count is written in full, but only the first 16 points have room in the block.
  for (size_t k = 0; k < m.frame.size() && k < 16; ++k) {
    le32(h, 170 + 8 * k, hundredths(m.frame[k][0]));
    le32(h, 174 + 8 * k, hundredths(m.frame[k][1]));
  }
  const auto pal = palette_of(m);
  le16(h, 298, static_cast<int32_t>(pal.size()));
  // At most 32 colours are stored, 3 bytes each, from offset 300.
  for (size_t k = 0; k < pal.size() && k < 32; ++k)
    for (int c = 0; c < 3; ++c) h[300 + 3 * k + c] = static_cast<char>(pal[k][c]);
  le16(h, 396, m.tiles_y);
  le16(h, 398, m.tiles_x);
  for (int k = 0; k < 252; ++k) h[400 + k] = static_cast<char>(k);  // reserved, kept as bytes
  le32(h, 652, table_ptr);
  le16(h, 656, m.data_checksum);
  le16(h, 658, m.header_checksum);
  return h;
}

}  // namespace

// Corners are the first and last pixel positions, in the order NW, NE, SE, SW; with untagged
// 213-wide tiles and tiles_x 2, last_col is 425 and east = west + 425 * resolution.
std::array<std::array<double, 2>, 4> edges(const Map& m) {
  const double last_col = (m.tile_tag ? m.tile_width : 213) * m.tiles_x - 1;
  const double last_row = (m.tile_tag ? m.tile_height : 160) * m.tiles_y - 1;
  const double east = m.west + last_col * m.resolution;
  const double south = m.north - last_row * m.resolution;
  return {{{m.north, m.west}, {m.north, east}, {south, east}, {south, m.west}}};
}

// Entry 0 is black, the background; the other entries are formulas taken modulo 256 so that they
// fit a byte.
std::vector<std::array<uint8_t, 3>> make_palette(int n, int seed) {
  std::vector<std::array<uint8_t, 3>> p(static_cast<size_t>(n));
  p[0] = {0, 0, 0};
  for (int i = 1; i < n; ++i)
    p[static_cast<size_t>(i)] = {static_cast<uint8_t>((40 * i + 17 * seed) % 256),
                                 static_cast<uint8_t>((90 * i + 3) % 256),
                                 static_cast<uint8_t>((200 - 13 * i + 29 * seed) % 256)};
  return p;
}

int it_pixel(const Map& m, int col, int row) {
  const int n = static_cast<int>(palette_of(m).size());
  if (n < 2) return 0;  // only the background
  // it_pixel never returns the background index 0. For example seed 0 with 12 colours at (0, 0):
  // the spot adds 5, giving 1 + 5 % 11 = 6.
  const int spot = (col * 7 + row * 13) % 17 == 0 ? 5 : 0;
  return 1 + (col / 3 + 2 * (row / 2) + m.seed + spot) % (n - 1);
}

// Head byte 0x82 marks raw, 0x81 delta and 0x80 run coding. Every pixel is written in 5 bits, so
// values are expected below 32.
std::vector<uint8_t> code_tile(const std::vector<uint8_t>& px, Coding coding, int run_width) {
  const size_t n = px.size();
  Bits bits;
  std::vector<uint8_t> head;
  if (coding == Coding::Raw) {
    head = {0x82};
    for (uint8_t v : px) bits.put(v, 5);
  } else if (coding == Coding::Delta) {
    head = {0x81, px[0]};
    for (size_t i = 1; i < n; ++i) {
      // The difference is taken mod 32. A nonzero one writes 1, then a sign bit (set when d > 16,
      // meaning a step down of 32 - d), then the magnitude in unary as m - 1 ones and a 0. From 3
      // to 1: d = 30, sign 1, m = 2, which gives bits 1, 1, 1, 0.
      const int d = (px[i] - px[i - 1]) & 31;
      if (d == 0) {
        bits.put(0);
        continue;
      }
      bits.put(1);
      const int sign = d > 16 ? 1 : 0;
      const int m = sign ? 32 - d : d;
      bits.put(sign);
      for (int k = 1; k < m; ++k) bits.put(1);
      bits.put(0);
    }
  } else {
    // Runs are at most 2^run_width long. A repeat writes 0, same - 1 in run_width bits and then
    // the pixel. With run_width 0 every pixel is a repeat of length 1.
    head = {0x80, static_cast<uint8_t>(run_width)};
    const size_t longest = size_t(1) << run_width;
    size_t i = 0;
    while (i < n) {
      size_t same = 1;
      while (i + same < n && px[i + same] == px[i] && same < longest) ++same;
      if (same >= 2 || run_width == 0) {
        bits.put(0);
        bits.put(static_cast<uint32_t>(same - 1), run_width);
        bits.put(px[i], 5);
        i += same;
        continue;
      }
      // A literal run up to the start of the next repeat.
      size_t len = 1;
      // A literal run stops just before two equal pixels, so that a repeat can start there on the
      // next pass.
      while (i + len < n && len < longest && !(i + len + 1 < n && px[i + len] == px[i + len + 1]))
        ++len;
      bits.put(1);
      bits.put(static_cast<uint32_t>(len - 1), run_width);
      for (size_t k = 0; k < len; ++k) bits.put(px[i + k], 5);
      i += len;
    }
  }
  // The bit stream follows the head, and its last byte is zero-padded.
  head.insert(head.end(), bits.bytes.begin(), bits.bytes.end());
  return head;
}

std::string build(const File& file, Layout* layout) {
  Layout local;
  Layout& l = layout ? *layout : local;
  l = Layout{};
  std::string out;
  if (file.agency_preamble) {
    out.assign(54, ' ');
    text(out, 0, 23, "IT data set, made by   ");
    text(out, 23, 26, "Kort- og Matrikelstyrelsen");
  }
  // The directory starts after the optional 54-byte preamble. It holds 707 bytes per map plus a
  // zero entry, so the first map begins at out.size() + dir_bytes.
  l.directory = static_cast<uint32_t>(out.size());
  const size_t dir_bytes = 707 * (file.maps.size() + 1);
  std::string maps;
  size_t map_at = out.size() + dir_bytes;
  std::string directory;
  for (const Map& m : file.maps) {
    const int W = m.tile_tag ? m.tile_width : 213, H = m.tile_tag ? m.tile_height : 160;
    std::string tags;
    for (const auto& t : m.extra_tags) {
      std::string r(10, '\0');
      le16(r, 0, t[0]);
      le32(r, 2, static_cast<uint32_t>(t[1]));
      le32(r, 6, static_cast<uint32_t>(t[2]));
      tags += r;
    }
    if (m.tile_tag) {
      std::string r(10, '\0');
      // Tile-size tag: id 1, length 4, and a value with the height in the high 16 bits and the
      // width in the low 16.
      le16(r, 0, 1);
      le32(r, 2, 4);
      le32(r, 6,
           (static_cast<uint32_t>(static_cast<uint16_t>(H)) << 16) | static_cast<uint16_t>(W));
      tags += r;
    }
    tags += std::string(10, '\0');
    // The tile table sits after the 660-byte header and the tags. Its entries, and table_ptr, are
    // offsets from the start of the map.
    const uint32_t table_ptr = static_cast<uint32_t>(660 + tags.size());
    const size_t tiles = static_cast<size_t>(m.tiles_x) * m.tiles_y;
    std::string table(4 * (tiles + 1), '\0');
    std::string coded;
    std::vector<uint32_t> tile_at;
    uint32_t offset = static_cast<uint32_t>(table_ptr + table.size());
    for (size_t k = 0; k < tiles; ++k) {
      // Version 1 numbers tiles column by column and other versions row by row; with 3 x 2 tiles,
      // k = 4 is column 2, row 0 in version 1, otherwise column 1, row 1.
      const int c =
          m.version == 1 ? static_cast<int>(k / m.tiles_y) : static_cast<int>(k % m.tiles_x);
      const int r =
          m.version == 1 ? static_cast<int>(k % m.tiles_y) : static_cast<int>(k / m.tiles_x);
      std::vector<uint8_t> px(static_cast<size_t>(W) * H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          px[static_cast<size_t>(y) * W + x] =
              static_cast<uint8_t>(it_pixel(m, c * W + x, r * H + y));
      Coding coding = m.coding;
      // Mixed casts k % 3 to Coding, so tile k takes the enumerator whose value is k % 3.
      if (coding == Coding::Mixed) coding = static_cast<Coding>(k % 3);
      const std::vector<uint8_t> bytes = code_tile(px, coding, m.run_width);
      le32(table, 4 * k, offset);
      // Layout receives absolute file offsets, while the table stores offsets from the map start.
      tile_at.push_back(static_cast<uint32_t>(map_at + offset));
      coded.append(bytes.begin(), bytes.end());
      offset += static_cast<uint32_t>(bytes.size());
    }
    // The extra final entry marks the end of the last tile, so the size of tile k is table[k + 1]
    // - table[k].
    le32(table, 4 * tiles, offset);
    const std::string header = header_block(m, table_ptr);
    l.map_offsets.push_back(static_cast<uint32_t>(map_at));
    l.table_offsets.push_back(static_cast<uint32_t>(map_at + table_ptr));
    l.tile_offsets.push_back(tile_at);
    // A directory entry is a copy of the header, then 43 zero bytes, then the map's absolute
    // offset at 703 (660 + 43).
    std::string entry = header + std::string(43, '\0') + std::string(4, '\0');
    le32(entry, 703, static_cast<uint32_t>(map_at));
    directory += entry;
    const std::string map = header + tags + table + coded;
    maps += map;
    map_at += map.size();
  }
  directory += std::string(707, '\0');
  return out + directory + maps;
}

bool write(const std::string& path, const File& file, Layout* layout, std::string* error) {
  // Creates each parent directory along the path; errors are ignored so that existing ones pass.
  // The search starts at index 1 to skip a leading slash.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  // An unopenable file is made as a directory at `path`, and the result is whether that mkdir
  // succeeded.
  if (file.unopenable) return ::mkdir(path.c_str(), 0777) == 0;
  return testutil::put_file(path, build(file, layout), error);
}

}  // namespace itw
