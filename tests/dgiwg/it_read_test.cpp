// IT reader: directory, map headers, tags and tile tables of files from the
// test-side writer, and the refusal of damaged and cut files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/iface.h"
#include "dgiwg/it_product.h"
#include "support/arc_testing.h"
#include "support/it_writer.h"
#include "support/testutil.h"

namespace {

// Writes `bytes` as map.it into a new directory, makes it current and
// answers a FILE_SPEC of it.
FILE_SPEC enter_file(const std::string& bytes, const std::string& tag = "itread") {
  // Each call makes a fresh directory and changes into it, and the process stays there afterwards.
  // Later relative opens of "map.it" in read_all and the tests rely on that.
  const std::string dir = testutil::make_temp_dir(tag);
  testutil::write_file(dir + "/map.it", bytes);
  EXPECT_EQ(0, chdir(dir.c_str()));
  FILE_SPEC spec{};
  // snprintf truncates to the field and always terminates, so a long name or path cannot overrun
  // the fixed FILE_SPEC arrays.
  std::snprintf(spec.name, sizeof spec.name, "%s", "map.it");
  std::snprintf(spec.dir.path, sizeof spec.dir.path, "%s", dir.c_str());
  return spec;
}

// The directory and maps of a file, read as an import would; `messages`
// collects what the reader showed. Answers false at the first refusal.
struct ReadAll {
  // ok is set only when the lambda runs to its end, so an early return on a refused directory
  // leaves it false.
  bool ok = false;
  // Counts every directory entry visited, including the one whose map was refused.
  int entries = 0;
  std::string messages;
};
// All reader output goes to stdout inside capture_stdout, so messages holds whatever was printed
// on refusal. With decode true, every tile is also read and decoded.
ReadAll read_all(const FILE_SPEC& spec, bool decode) {
  ReadAll r;
  r.messages = arctest::capture_stdout([&] {
    int16_t ok = 0;
    it_directory_entry* list = it_read_file(&spec, &ok);
    // A refused directory returns before r.ok is set, so the result is false with entries still 0.
    if (!ok) return;
    bool all = true;
    // The loop stops after the first refused map, because all turns false.
    for (it_directory_entry* e = list; e && all; e = e->next) {
      ++r.entries;
      // A new descriptor is opened per entry; spec.name is relative, so this depends on the
      // current directory that enter_file set.
      int fd = open(spec.name, O_RDONLY);
      it_map* map = it_read_tiles(fd, e);
      all = map != nullptr;
      if (map && decode) {
        // One buffer of TileWidth times TileHeight bytes is reused for every tile; the cast to
        // size_t comes before the multiply so the product is not formed in int.
        std::vector<uint8_t> tile(static_cast<size_t>(map->TileWidth) * map->TileHeight);
        const int tiles = map->header.NumTilesX * map->header.NumTilesY;
        for (int k = 0; k < tiles && all; ++k) {
          // Tile k's coded length is the gap to the next table entry, so TileTable holds tiles+1
          // values, the last marking the end of the map's data.
          const uint32_t n = map->TileTable[k + 1] - map->TileTable[k];
          std::vector<uint8_t> coded(n);
          // Table values are relative to the map, so map_offset is added to get the file position.
          // A short read, or any decode result other than 1, counts as a refusal.
          all = pread(fd, coded.data(), n, map->map_offset + map->TileTable[k]) == ssize_t(n) &&
                get_IT_tile(coded.data(), n, static_cast<int32_t>(tile.size()), tile.data()) == 1;
        }
      }
      // it_free_tiles is reached even when map is null; as the first test shows, it nulls the
      // caller's pointer.
      it_free_tiles(&map);
      close(fd);
    }
    it_free_file(&list);
    r.ok = all;
  });
  return r;
}

// Map a fills its sheet-number field, has three frame points, five colours, 8 by 6 tiles and one
// extra tag. Map b has version 0, resolution 50, tile_tag false, a single tile, run coding, and
// west and north values that are not whole metres.
itw::File two_map_file() {
  itw::File f;
  f.agency_preamble = true;
  itw::Map a;
  a.sheet_number = "ABCDEFGHIJKLMNOPQRST";  // fills the field: no terminator
  a.sheet_name = "First map";
  a.frame = {{6199990.25, 500010.5}, {6199950, 500080}, {6199960, 500020}};
  a.palette = itw::make_palette(5, 1);
  a.tile_width = 8;
  a.tile_height = 6;
  a.extra_tags = {{7, 99, -5}};
  itw::Map b;
  b.sheet_number = "B2";
  b.version = 0;
  b.resolution = 50.0f;
  b.tile_tag = false;
  b.tiles_x = 1;
  b.tiles_y = 1;
  b.coding = itw::Coding::Runs;
  b.west = 400000.07;
  b.north = 6300000.01;
  f.maps = {a, b};
  return f;
}

TEST(ItRead, ReadsTheDirectoryHeadersTagsAndTileTables) {
  const itw::File f = two_map_file();
  itw::Layout layout;
  const std::string bytes = itw::build(f, &layout);
  // ResolutionMeters 50.0 is the little-endian float 00 00 48 42.
  EXPECT_EQ(std::string("\x00\x00\x48\x42", 4), bytes.substr(layout.map_offsets[1] + 112, 4));
  const FILE_SPEC spec = enter_file(bytes);
  int16_t ok = 0;
  it_directory_entry* list = it_read_file(&spec, &ok);
  ASSERT_EQ(1, ok);
  ASSERT_NE(nullptr, list);
  // Exactly two entries are expected, linked both ways, with each entry's first pointing at the
  // head.
  ASSERT_NE(nullptr, list->next);
  EXPECT_EQ(nullptr, list->next->next);
  EXPECT_EQ(list, list->next->first);
  EXPECT_EQ(list, list->next->previous);

  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    const itw::Map& w = f.maps[m];
    const it_directory_entry* e = m == 0 ? list : list->next;
    EXPECT_EQ(layout.map_offsets[m], e->map_offset);
    int fd = open("map.it", O_RDONLY);
    it_map* map = it_read_tiles(fd, e);
    close(fd);
    ASSERT_NE(nullptr, map);
    // The header copy in the directory entry and the copy read with the map must both match what
    // the writer put there.
    const it_header* headers[2] = {&e->header, &map->header};
    for (const it_header* h : headers) {
      EXPECT_EQ(w.version, h->Version);
      // Only the written length is compared, because map a's sheet number has no terminator and
      // building a std::string from it would read past the field.
      EXPECT_EQ(0, std::memcmp(w.sheet_number.data(), h->SheetNumber, w.sheet_number.size()));
      EXPECT_EQ(w.sheet_name, std::string(h->SheetName));
      EXPECT_EQ(w.release[2], h->Release[2]);
      EXPECT_EQ(w.year, h->Year);
      EXPECT_EQ(w.microns, h->ResolutionMicrons);
      EXPECT_EQ(w.resolution, h->ResolutionMeters);
      EXPECT_EQ(w.system, std::string(h->System));
      const auto edges = itw::edges(w);
      for (int k = 0; k < 4; ++k) {
        // Edges need only match within 0.005, whereas the frame points below must match exactly.
        EXPECT_NEAR(edges[k][0], h->EdgeCoordinates[k].northing, 0.005);
        EXPECT_NEAR(edges[k][1], h->EdgeCoordinates[k].easting, 0.005);
      }
      // Hundredths of a metre: 500010.5 m is stored as 50001050.
      ASSERT_EQ(static_cast<int>(w.frame.size()), h->NumFrameCoordinates);
      for (size_t k = 0; k < w.frame.size(); ++k) {
        EXPECT_DOUBLE_EQ(w.frame[k][0], h->FrameCoordinates[k].northing);
        EXPECT_DOUBLE_EQ(w.frame[k][1], h->FrameCoordinates[k].easting);
      }
      // The fields after the frame points and colours sit at fixed offsets
      // whatever the counts.
      const size_t colours = w.palette.empty() ? 12 : w.palette.size();
      // A map written with an empty palette gets 12 colours made from its seed, so the expected
      // count and last colour are rebuilt the same way.
      ASSERT_EQ(static_cast<int>(colours), h->NumColors);
      const auto palette = w.palette.empty() ? itw::make_palette(12, w.seed) : w.palette;
      EXPECT_EQ(0, std::memcmp(palette.back().data(), h->Palette[colours - 1], 3));
      EXPECT_EQ(w.tiles_y, h->NumTilesY);
      EXPECT_EQ(w.tiles_x, h->NumTilesX);
      EXPECT_EQ(251, h->Reserved[251]);
      // TileTablePtr is stored relative to the start of its map.
      EXPECT_EQ(static_cast<int32_t>(layout.table_offsets[m] - layout.map_offsets[m]),
                h->TileTablePtr);
      EXPECT_EQ(w.data_checksum, h->DataChecksum);
      EXPECT_EQ(w.header_checksum, h->HeaderChecksum);
    }
    // With tile_tag false, map b is read with 213 by 160 tiles and no tags. Map a lists its extra
    // tag followed by the tile-size tag with code 1.
    EXPECT_EQ(m == 0 ? 8 : 213, map->TileWidth);
    EXPECT_EQ(m == 0 ? 6 : 160, map->TileHeight);
    EXPECT_EQ(m == 0 ? 2 : 0, map->NumTags);
    if (m == 0) {
      ASSERT_NE(nullptr, map->Tags);
      EXPECT_EQ(7, map->Tags->tag.TagCode);
      EXPECT_EQ(99, map->Tags->tag.Length);
      EXPECT_EQ(-5, map->Tags->tag.Offset);
      ASSERT_NE(nullptr, map->Tags->next);
      EXPECT_EQ(1, map->Tags->next->tag.TagCode);
      // Each tag list node points back to the head through first.
      EXPECT_EQ(map->Tags, map->Tags->next->first);
    }
    const size_t tiles = static_cast<size_t>(w.tiles_x) * w.tiles_y;
    for (size_t k = 0; k < tiles; ++k)
      EXPECT_EQ(layout.tile_offsets[m][k] - layout.map_offsets[m], map->TileTable[k]);
    // The final table entry gives the map's end, which is the next map's start, or the end of the
    // file for the last map.
    const size_t end = m == 0 ? layout.map_offsets[1] : bytes.size();
    EXPECT_EQ(end - layout.map_offsets[m], map->TileTable[tiles]);
    it_free_tiles(&map);
    EXPECT_EQ(nullptr, map);
  }
  it_free_file(&list);
  EXPECT_EQ(nullptr, list);
}

TEST(ItRead, TheDirectoryFollowsTheAgencyNameOnlyWhereItBelongs) {
  // Without a preamble the directory starts at 0, even when the first
  // header's sheet name (from offset 22) holds the agency name.
  itw::File f;
  itw::Map m;
  m.sheet_name = "Kort- og Matrikelstyrelsen";
  f.maps = {m};
  const FILE_SPEC spec = enter_file(itw::build(f));
  int16_t ok = 0;
  it_directory_entry* list = it_read_file(&spec, &ok);
  EXPECT_EQ(1, ok);
  ASSERT_NE(nullptr, list);
  // Reading from offset 0 yields the map's own header, whose sheet number is "IT-1".
  EXPECT_EQ(std::string("IT-1"), list->header.SheetNumber);
  it_free_file(&list);

  // A directory whose first entry names no map is empty, and not a failure.
  f.agency_preamble = true;
  // With the preamble kept but no maps, the first directory entry names no map.
  f.maps.clear();
  const FILE_SPEC empty = enter_file(itw::build(f), "itempty");
  list = it_read_file(&empty, &ok);
  EXPECT_EQ(1, ok);
  EXPECT_EQ(nullptr, list);
}

TEST(ItRead, RefusesDamagedFilesWithAMessage) {
  const itw::File f = two_map_file();
  itw::Layout l;
  const std::string good = itw::build(f, &l);
  const uint32_t dir2 = l.directory + 707;  // second directory entry
  const uint32_t map1 = l.map_offsets[0];   // first map's header
  const uint32_t tags1 = map1 + 660;        // its first tag (code 7)
  const uint32_t size_tag = tags1 + 10;     // its tile-size tag
  const uint32_t table1 = l.table_offsets[0];
  // Stores the low 16 bits, lowest byte first, so -1 becomes two 0xFF bytes.
  auto le16 = [](std::string& s, size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  // Stores a 32-bit value, lowest byte first.
  auto le32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* message;
  };
  // Each case damages one spot in a copy of the good file. Messages are matched as substrings
  // because map-level ones follow a prefix naming the map.
  const std::vector<Case> cases = {
      {"17 frame points in the directory", [&](std::string& s) { le16(s, l.directory + 168, 17); },
       "Too many frame points or colours in IT directory entry 1"},
      {"33 colours in the directory", [&](std::string& s) { le16(s, dir2 + 298, 33); },
       "Too many frame points or colours in IT directory entry 2"},
      {"negative colour count", [&](std::string& s) { le16(s, dir2 + 298, -1); },
       "Too many frame points or colours in IT directory entry 2"},
      {"no end of the directory", [&](std::string& s) { s.resize(dir2 + 707 + 300); },
       "The .it file ends inside directory entry 3"},
      {"40 colours in the map", [&](std::string& s) { le16(s, map1 + 298, 40); },
       "IT map ABCDEFGHIJKLMNOPQRST: its header holds more frame points or colours"},
      {"map beyond the file", [&](std::string& s) { le32(s, l.directory + 703, 1u << 30); },
       "its header lies beyond the end of the file"},
      {"no tiles", [&](std::string& s) { le16(s, map1 + 398, 0); }, "it has no tiles"},
      {"tile width 0", [&](std::string& s) { le32(s, size_tag + 6, 6u << 16); },
       "its tiles have no pixels"},
      {"negative tile height", [&](std::string& s) { le32(s, size_tag + 6, 0xFFFF0008u); },
       "its tiles have no pixels"},
      {"tags run to the end",
       [&](std::string& s) {
         // The second map's tag list starts at its header's end: cut there
         // plus one tag, so the list has no end record.
         s.resize(l.map_offsets[1] + 660 + 10);
         // Code 7 at the list start makes that record an ordinary tag, so the reader must keep
         // reading past the cut.
         le16(s, l.map_offsets[1] + 660, 7);
       },
       "its tag list runs past the end of the file"},
      {"table beyond the file", [&](std::string& s) { le32(s, map1 + 652, 0x7FFFFFF0u); },
       "its tile table lies beyond the end of the file"},
      {"table out of order", [&](std::string& s) { le32(s, table1 + 4, 0); },
       "its tile table is out of order"},
      {"tiles past the end", [&](std::string& s) { le32(s, table1 + 4 * 6, 1u << 30); },
       "its tiles run past the end of the file"},
  };
  // The spec is made once; each case then rewrites map.it in the current directory that enter_file
  // set.
  const FILE_SPEC spec = enter_file(good, "itbad");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    c.damage(bad);
    testutil::write_file("map.it", bad);
    const ReadAll r = read_all(spec, false);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.messages.find(c.message)) << r.messages;
  }
  testutil::write_file("map.it", good);
  // Restoring the good bytes and decoding every tile shows that the refusals came from the damage
  // and not from the setup.
  EXPECT_TRUE(read_all(spec, true).ok);
}

TEST(ItRead, AFileCutAnywhereIsRefused) {
  itw::File f = two_map_file();
  f.maps[1].tile_tag = true;  // small tiles keep the file small
  f.maps[1].tile_width = 5;
  f.maps[1].tile_height = 4;
  const std::string good = itw::build(f);
  const FILE_SPEC spec = enter_file(good, "itcut");
  // The uncut file must first read and decode, so each refusal below comes from the cut.
  ASSERT_TRUE(read_all(spec, true).ok);
  // Every seventh length from 0 up to just short of the full size is tried, and each must be
  // refused with some message.
  for (size_t size = 0; size < good.size(); size += 7) {
    SCOPED_TRACE(size);
    testutil::write_file("map.it", good.substr(0, size));
    const ReadAll r = read_all(spec, true);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.messages.empty());
  }
}

TEST(ItRead, NamesTheZoneOfASystemText) {
  const struct {
    const char* system;
    int32_t zone;
  } cases[] = {{"UTM32", 32},        {"utm 33 ED50", 33}, {"UTM-zone 32N", 32}, {"UTM Z 7", 7},
               {"UTM ED50 Z32", 0},  {"UTM 61", 0},       {"UTM325", 0},        {"", 0},
               {"EUREF89 UTM32", 32}};
  // Case does not matter, and digits may follow a space, hyphen, "zone" or "Z". Zone 61, a
  // three-digit number, an empty text and a datum standing between "UTM" and the number all give
  // 0.
  for (const auto& c : cases) {
    it_header h{};  // the text, then zeros to the end of the field
    // The copy stops at the field size, and shorter texts leave zeros after them.
    std::memcpy(h.System, c.system, std::min(std::strlen(c.system), sizeof h.System));
    EXPECT_EQ(c.zone, it_map_zone(&h)) << c.system;
  }
  it_header full{};
  // A text filling all 20 bytes has no terminating zero, yet its zone must still be found.
  std::memcpy(full.System, "XXXXXXXXXXXXXXXUTM32", 20);  // fills the field
  EXPECT_EQ(32, it_map_zone(&full));
}

}  // namespace
