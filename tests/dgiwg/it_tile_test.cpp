// IT tile decoding: bit-level examples of the three codings, tiles coded by
// the test-side writer in every mode, the refusal of bad tiles, and the
// tile table lookup in both orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "dgiwg/it_product.h"
#include "support/it_writer.h"

namespace {

std::vector<uint8_t> decode(const std::vector<uint8_t>& coded, int32_t count, int16_t* result) {
  std::vector<uint8_t> out(static_cast<size_t>(count), 0xEE);
  *result = get_IT_tile(coded.data(), coded.size(), count, out.data());
  return out;
}

TEST(ItTile, DecodesTheBitLevelExamples) {
  const struct {
    const char* name;
    std::vector<uint8_t> coded;
    std::vector<uint8_t> pixels;
  } cases[] = {
      // Flag 0, count bits 1 1 (3, a run of 4), value bits 0 1 0 1 0 (10).
      {"repeat run, width 2", {0x80, 2, 0x56}, {10, 10, 10, 10}},
      // Width 0: every run is one pixel; a repeat of 3, then a literal 17.
      {"runs of width 0", {0x80, 0, 0xC6, 0x08}, {3, 17}},
      // 31, then bits 1 (changed) 0 (up) 1 1 0: m = 3, (31 + 3) mod 32.
      {"delta up across 31", {0x81, 31, 0x0D}, {31, 2}},
      // 0, then bits 1 1 0: m = 1 down, 0 becomes 31.
      {"delta down across 0", {0x81, 0, 0x03}, {0, 31}},
      // 0 bits keep the previous pixel.
      {"delta unchanged", {0x81, 9, 0x00}, {9, 9, 9}},
      // The first delta pixel is its whole byte.
      {"delta first byte whole", {0x81, 200}, {200}},
      // Five bits, five bits across the byte boundary, then bits 10 to 14.
      {"raw", {0x82, 0xFF, 0x03}, {31, 31, 0}},
  };
  for (const auto& c : cases) {
    int16_t result = 0;
    EXPECT_EQ(c.pixels, decode(c.coded, static_cast<int32_t>(c.pixels.size()), &result)) << c.name;
    EXPECT_EQ(1, result) << c.name;
  }
}

TEST(ItTile, RefusesTilesThatDoNotDecode) {
  const struct {
    const char* name;
    std::vector<uint8_t> coded;
    int32_t count;
  } cases[] = {
      {"unknown code", {0x83, 0, 0, 0}, 2},
      {"no bytes", {}, 1},
      {"runs without a width", {0x80}, 1},
      {"run width 16", {0x80, 16, 0, 0, 0, 0, 0, 0}, 1},
      {"run past the tile's end", {0x80, 2, 0x56}, 3},
      {"runs past the coded bytes", {0x80, 2, 0x56}, 5},
      {"literal past the coded bytes", {0x80, 4, 0xFF}, 16},
      {"delta past the coded bytes", {0x81, 1, 0xFF}, 3},
      {"delta without a first pixel", {0x81}, 1},
      {"raw past the coded bytes", {0x82, 0xFF, 0x03}, 4},
  };
  for (const auto& c : cases) {
    int16_t result = 1;
    decode(c.coded, c.count, &result);
    EXPECT_EQ(0, result) << c.name;
  }
}

TEST(ItTile, DecodesTheWritersTilesInEveryCoding) {
  // A formula tile, a constant tile (long repeats) and a noisy one (long
  // literals and large deltas).
  const int W = 37, H = 11;
  itw::Map m;
  std::vector<std::vector<uint8_t>> tiles(3, std::vector<uint8_t>(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      tiles[0][y * W + x] = static_cast<uint8_t>(itw::it_pixel(m, x + 5, y + 3));
      tiles[1][y * W + x] = 23;
      tiles[2][y * W + x] = static_cast<uint8_t>((x * 29 + y * 11 + x * y) % 32);
    }
  const struct {
    itw::Coding coding;
    int width;
  } codings[] = {{itw::Coding::Runs, 0},  {itw::Coding::Runs, 3},  {itw::Coding::Runs, 8},
                 {itw::Coding::Runs, 15}, {itw::Coding::Delta, 0}, {itw::Coding::Raw, 0}};
  for (const auto& c : codings)
    for (size_t t = 0; t < tiles.size(); ++t) {
      const std::vector<uint8_t> coded = itw::code_tile(tiles[t], c.coding, c.width);
      int16_t result = 0;
      EXPECT_EQ(tiles[t], decode(coded, W * H, &result))
          << "coding " << static_cast<int>(c.coding) << " width " << c.width << " tile " << t;
      EXPECT_EQ(1, result);
    }
}

TEST(ItTile, FindsTilesInColumnAndRowOrder) {
  const uint32_t table[13] = {0, 10, 20, 30, 40, 50, 60, 71, 83, 90, 100, 110, 120};
  uint32_t length = 999;
  // Column order (version 1), 3 tile rows: column 2, row 1 is entry 7.
  EXPECT_EQ(71u, it_tile_offset(4, 3, table, &length, 2, 1, 1));
  EXPECT_EQ(12u, length);
  // Row order, 4 tile columns: the same tile is entry 6.
  EXPECT_EQ(60u, it_tile_offset(4, 3, table, &length, 2, 1, 0));
  EXPECT_EQ(11u, length);
  // Outside the grid: 0, length untouched.
  length = 999;
  for (auto rc : {std::pair<int, int>{-1, 0}, {0, -1}, {4, 0}, {0, 3}})
    EXPECT_EQ(0u, it_tile_offset(4, 3, table, &length, static_cast<int16_t>(rc.first),
                                 static_cast<int16_t>(rc.second), 1));
  EXPECT_EQ(999u, length);
}

}  // namespace
