// IT file reader: the map directory, a map's header, tag list and tile
// table.
//
// Every number is little-endian (read with the explicit-order helpers, so
// the host's order does not matter).
//
// File:
//   offset  width  meaning
//   0       52     preamble; when bytes 23..48 hold "Kort- og Matrikelstyrelsen"
//                  the directory starts at 54, else at 0
//   dir     707*n  directory entries, one after the other, up to the entry
//                  whose map offset is 0 (that entry names no map)
//
// Directory entry (707 bytes):
//   0       660    header block (below): the directory's copy
//   660     43     not interpreted
//   703     4      u32  map offset: the map's own header block
//
// Map, at its map offset:
//   0       660    header block
//   660     10*n   tag records up to the one whose code is 0
//   TileTablePtr   (NumTilesY x NumTilesX + 1) u32 tile offsets from the
//                  map offset; tile k has entry k+1 - entry k bytes
//
// Header block (660 bytes):
//   0       2      i16  Version
//   2       20     text SheetNumber
//   22      80     text SheetName
//   102     6      3 x i16 Release
//   108     2      i16  Year
//   110     2      i16  ResolutionMicrons
//   112     4      f32  ResolutionMeters
//   116     20     text System
//   136     32     4 x (u32 northing, u32 easting) EdgeCoordinates, 1/100 m
//   168     2      i16  NumFrameCoordinates (0..16)
//   170     128    16 x (u32 northing, u32 easting) FrameCoordinates, 1/100 m
//   298     2      i16  NumColors (0..32)
//   300     96     32 x (u8 red, green, blue) Palette
//   396     2      i16  NumTilesY
//   398     2      i16  NumTilesX
//   400     252    reserved
//   652     4      i32  TileTablePtr
//   656     2      i16  DataChecksum (not verified)
//   658     2      i16  HeaderChecksum (not verified)
//
// Tag record (10 bytes):
//   0       2      i16  TagCode: 0 ends the list; 1 gives the tile size
//   2       4      i32  Length
//   6       4      i32  Offset: tag 1 holds the tile width in its low and
//                       the tile height in its high 16 bits (signed)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/iface.h"
#include "dgiwg/it_product.h"

namespace {

// Offsets of the header block.
enum : size_t {
  H_VERSION = 0,
  H_SHEET_NUMBER = 2,
  H_SHEET_NAME = 22,
  H_RELEASE = 102,
  H_YEAR = 108,
  H_RES_MICRONS = 110,
  H_RES_METERS = 112,
  H_SYSTEM = 116,
  H_EDGES = 136,
  H_NUM_FRAME = 168,
  H_FRAME = 170,
  H_NUM_COLORS = 298,
  H_PALETTE = 300,
  H_TILES_Y = 396,
  H_TILES_X = 398,
  H_RESERVED = 400,
  H_TILE_TABLE = 652,
  H_DATA_CHECKSUM = 656,
  H_HEADER_CHECKSUM = 658,
};
static_assert(H_SHEET_NAME == H_SHEET_NUMBER + SZ_IT_SHEET_NUMBER, "header layout");
static_assert(H_RELEASE == H_SHEET_NAME + SZ_IT_SHEET_NAME, "header layout");
static_assert(H_SYSTEM == H_RES_METERS + 4 && H_EDGES == H_SYSTEM + SZ_IT_SYSTEM, "header layout");
static_assert(H_NUM_FRAME == H_EDGES + 4 * 8, "header layout");
static_assert(H_NUM_COLORS == H_FRAME + IT_MAX_FRAME_POINTS * 8, "header layout");
static_assert(H_TILES_Y == H_PALETTE + IT_MAX_COLORS * 3, "header layout");
static_assert(H_TILE_TABLE == H_RESERVED + SZ_IT_RESERVED, "header layout");
static_assert(H_HEADER_CHECKSUM + 2 == SZ_IT_HEADER, "the header block is 660 bytes");

constexpr size_t DIR_MAP_OFFSET = SZ_IT_HEADER + SZ_IT_DIR_GAP;
const char kAgency[] = "Kort- og Matrikelstyrelsen";
static_assert(sizeof kAgency - 1 == SZ_IT_AGENCY, "agency name length");
static_assert(IT_AGENCY_OFFSET + SZ_IT_AGENCY <= SZ_IT_PREAMBLE, "agency name in the preamble");

int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_le16(p)); }

// A point of two u32 hundredths of a metre: northing, then easting.
it_point get_point(const uint8_t* p) { return {get_le32(p) / 100.0, get_le32(p + 4) / 100.0}; }

// Length of a regular file, or -1.
int64_t regular_length(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

void free_tags(it_tag_node* tags) {
  while (tags) {
    it_tag_node* next = tags->next;
    iFree(tags);
    tags = next;
  }
}

}  // namespace

bool it_read_at(int fd, uint64_t offset, void* buffer, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

it_sheet_text::it_sheet_text(const it_header& h) {
  const size_t n = it_text_length(h.SheetNumber, sizeof h.SheetNumber);
  std::memcpy(text, h.SheetNumber, n);
  text[n] = '\0';
}

uint32_t it_unpack_u32(const uint8_t* bytes) { return get_le32(bytes); }

void it_unpack_tag(const uint8_t* bytes, it_tag* tag) {
  tag->TagCode = get_i16(bytes);
  tag->Length = static_cast<int32_t>(get_le32(bytes + 2));
  tag->Offset = static_cast<int32_t>(get_le32(bytes + 6));
}

void it_split_u32(int32_t value, int16_t* low, int16_t* high) {
  const uint32_t v = static_cast<uint32_t>(value);
  *low = static_cast<int16_t>(v & 0xFFFFu);
  *high = static_cast<int16_t>(v >> 16);
}

size_t it_text_length(const char* text, size_t field) {
  const void* nul = std::memchr(text, '\0', field);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : field;
}

int16_t it_unpack_header(const uint8_t* block, it_header* h) {
  h->Version = get_i16(block + H_VERSION);
  std::memcpy(h->SheetNumber, block + H_SHEET_NUMBER, sizeof h->SheetNumber);
  std::memcpy(h->SheetName, block + H_SHEET_NAME, sizeof h->SheetName);
  for (int i = 0; i < 3; ++i) h->Release[i] = get_i16(block + H_RELEASE + 2 * i);
  h->Year = get_i16(block + H_YEAR);
  h->ResolutionMicrons = get_i16(block + H_RES_MICRONS);
  h->ResolutionMeters = get_le_f32(block + H_RES_METERS);
  std::memcpy(h->System, block + H_SYSTEM, sizeof h->System);
  for (int i = 0; i < 4; ++i) h->EdgeCoordinates[i] = get_point(block + H_EDGES + 8 * i);
  h->NumFrameCoordinates = get_i16(block + H_NUM_FRAME);
  h->NumColors = get_i16(block + H_NUM_COLORS);
  const bool counts_fit = h->NumFrameCoordinates >= 0 &&
                          h->NumFrameCoordinates <= IT_MAX_FRAME_POINTS && h->NumColors >= 0 &&
                          h->NumColors <= IT_MAX_COLORS;
  // Points and colours beyond the count stay zero, as the count says.
  const int frames = counts_fit ? h->NumFrameCoordinates : 0;
  const int colors = counts_fit ? h->NumColors : 0;
  for (int i = 0; i < IT_MAX_FRAME_POINTS; ++i)
    h->FrameCoordinates[i] = i < frames ? get_point(block + H_FRAME + 8 * i) : it_point{0, 0};
  for (int i = 0; i < IT_MAX_COLORS; ++i)
    for (int c = 0; c < 3; ++c) h->Palette[i][c] = i < colors ? block[H_PALETTE + 3 * i + c] : 0;
  h->NumTilesY = get_i16(block + H_TILES_Y);
  h->NumTilesX = get_i16(block + H_TILES_X);
  std::memcpy(h->Reserved, block + H_RESERVED, sizeof h->Reserved);
  h->TileTablePtr = static_cast<int32_t>(get_le32(block + H_TILE_TABLE));
  h->DataChecksum = get_i16(block + H_DATA_CHECKSUM);
  h->HeaderChecksum = get_i16(block + H_HEADER_CHECKSUM);
  return counts_fit ? 1 : 0;
}

it_directory_entry* it_read_file(const FILE_SPEC* spec, int16_t* ok) {
  int16_t ignored;
  if (!ok) ok = &ignored;
  *ok = 0;
  std::string path = spec ? spec->name : "";
  if (spec && spec->dir.path[0] != '\0') path = std::string(spec->dir.path) + "/" + path;
  const int fd = spec ? file_open(path.c_str(), O_RDONLY) : -1;
  int err = fd < 0 ? errno : 0;  // file_open answers ENOENT for a name nothing matches
  const int64_t length = fd >= 0 ? regular_length(fd) : -1;
  if (length < 0) {
    if (fd >= 0) {
      err = errno;
      close(fd);
    }
    // An empty directory: the import goes on to the next disc, the listing
    // shows its fixed lines.
    iError("Can't open .it file");
    iError("  %s: %s", path.c_str(), std::strerror(err));
    *ok = 2;
    return nullptr;
  }

  uint8_t preamble[SZ_IT_PREAMBLE];
  uint64_t position = 0;
  if (length >= static_cast<int64_t>(SZ_IT_PREAMBLE) &&
      it_read_at(fd, 0, preamble, sizeof preamble) &&
      std::memcmp(preamble + IT_AGENCY_OFFSET, kAgency, SZ_IT_AGENCY) == 0)
    position = IT_AGENCY_DIRECTORY;

  it_directory_entry* first = nullptr;
  it_directory_entry* last = nullptr;
  // Shows "<what> <entry number>" for the entry where the reading stopped.
  auto fail = [&](const char* what, long number) {
    iError("%s %ld", what, number);
    close(fd);
    it_free_file(&first);
    return nullptr;
  };
  uint8_t block[SZ_IT_DIR_ENTRY];
  for (long number = 1;; ++number, position += SZ_IT_DIR_ENTRY) {
    if (position + SZ_IT_DIR_ENTRY > static_cast<uint64_t>(length) ||
        !it_read_at(fd, position, block, sizeof block))
      return fail("The .it file ends inside directory entry", number);
    const uint32_t map_offset = it_unpack_u32(block + DIR_MAP_OFFSET);
    if (map_offset == 0) break;
    it_directory_entry* e = static_cast<it_directory_entry*>(iAlloc(sizeof(it_directory_entry)));
    if (!e) return fail("Unable to allocate memory for IT directory entry", number);
    if (it_unpack_header(block, &e->header) != 1) {
      iFree(e);
      return fail("Too many frame points or colours in IT directory entry", number);
    }
    e->map_offset = map_offset;
    e->previous = last;
    if (last)
      last->next = e;
    else
      first = e;
    e->first = first;
    last = e;
  }
  close(fd);
  *ok = 1;
  return first;
}

int16_t it_free_file(it_directory_entry** list) {
  if (!list) return 1;
  it_directory_entry* e = *list;
  while (e && e->next) e = e->next;
  while (e) {
    it_directory_entry* previous = e->previous;
    iFree(e);
    e = previous;
  }
  *list = nullptr;
  return 1;
}

it_map* it_read_tiles(int handle, const it_directory_entry* entry) {
  if (!entry) return nullptr;
  const int64_t length = regular_length(handle);
  const it_sheet_text sheet(entry->header);
  it_map* map = static_cast<it_map*>(iAlloc(sizeof(it_map)));
  if (!map) {
    iError("Unable to allocate memory for IT map %s", sheet.text);
    return nullptr;
  }
  auto fail = [&](const char* why) {
    iError("IT map %s: %s", sheet.text, why);
    it_free_tiles(&map);
    return nullptr;
  };
  const uint64_t base = entry->map_offset;
  map->map_offset = entry->map_offset;
  uint8_t block[SZ_IT_HEADER];
  if (length < 0 || base + SZ_IT_HEADER > static_cast<uint64_t>(length) ||
      !it_read_at(handle, base, block, sizeof block))
    return fail("its header lies beyond the end of the file");
  if (it_unpack_header(block, &map->header) != 1)
    return fail("its header holds more frame points or colours than a map has");
  const it_header& h = map->header;
  if (h.NumTilesX < 1 || h.NumTilesY < 1) return fail("it has no tiles");

  map->TileWidth = IT_DEFAULT_TILE_WIDTH;
  map->TileHeight = IT_DEFAULT_TILE_HEIGHT;
  it_tag_node* last = nullptr;
  for (uint64_t at = base + SZ_IT_HEADER;; at += SZ_IT_TAG) {
    uint8_t bytes[SZ_IT_TAG];
    if (at + SZ_IT_TAG > static_cast<uint64_t>(length) ||
        !it_read_at(handle, at, bytes, sizeof bytes))
      return fail("its tag list runs past the end of the file");
    it_tag tag;
    it_unpack_tag(bytes, &tag);
    if (tag.TagCode == 0) break;
    if (map->NumTags == INT16_MAX) return fail("it has too many tags");
    it_tag_node* node = static_cast<it_tag_node*>(iAlloc(sizeof(it_tag_node)));
    if (!node) return fail("no memory for its tags");
    node->tag = tag;
    node->previous = last;
    if (last)
      last->next = node;
    else
      map->Tags = node;
    node->first = map->Tags;
    last = node;
    ++map->NumTags;
    if (tag.TagCode == 1) it_split_u32(tag.Offset, &map->TileWidth, &map->TileHeight);
  }
  if (map->TileWidth < 1 || map->TileHeight < 1) return fail("its tiles have no pixels");

  // The table: one entry per tile and one closing the last tile. Tiles are
  // stored in table order, so the entries never decrease, and the last one
  // ends within the file.
  const uint64_t entries = static_cast<uint64_t>(h.NumTilesX) * h.NumTilesY + 1;
  const int64_t table_at = static_cast<int64_t>(base) + h.TileTablePtr;
  if (table_at < 0 || static_cast<uint64_t>(table_at) + 4 * entries > static_cast<uint64_t>(length))
    return fail("its tile table lies beyond the end of the file");
  map->TileTable = static_cast<uint32_t*>(iAllocArray(entries, sizeof(uint32_t)));
  if (!map->TileTable) return fail("no memory for its tile table");
  uint8_t chunk[4096];
  for (uint64_t k = 0; k < entries;) {
    const uint64_t n = entries - k < sizeof chunk / 4 ? entries - k : sizeof chunk / 4;
    if (!it_read_at(handle, static_cast<uint64_t>(table_at) + 4 * k, chunk, 4 * n))
      return fail("its tile table lies beyond the end of the file");
    for (uint64_t i = 0; i < n; ++i) map->TileTable[k + i] = it_unpack_u32(chunk + 4 * i);
    k += n;
  }
  for (uint64_t k = 0; k + 1 < entries; ++k)
    if (map->TileTable[k + 1] < map->TileTable[k]) return fail("its tile table is out of order");
  if (base + map->TileTable[entries - 1] > static_cast<uint64_t>(length))
    return fail("its tiles run past the end of the file");
  return map;
}

int16_t it_free_tiles(it_map** map) {
  if (!map || !*map) return 1;
  free_tags((*map)->Tags);
  iFree((*map)->TileTable);
  iFree(*map);
  *map = nullptr;
  return 1;
}

int32_t it_map_zone(const it_header* header) {
  const size_t n = it_text_length(header->System, sizeof header->System);
  char text[SZ_IT_SYSTEM + 1];
  for (size_t i = 0; i < n; ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(header->System[i])));
  text[n] = '\0';
  for (const char* p = std::strstr(text, "UTM"); p; p = std::strstr(p + 1, "UTM")) {
    const char* q = p + 3;
    while (*q == ' ' || *q == '-' || *q == '_') ++q;
    if (std::strncmp(q, "ZONE", 4) == 0)
      q += 4;
    else if (*q == 'Z')
      q += 1;
    while (*q == ' ' || *q == '-' || *q == '_') ++q;
    size_t digits = std::strspn(q, "0123456789");
    if (digits < 1 || digits > 2) continue;
    const int32_t zone = (q[0] - '0') * (digits == 2 ? 10 : 1) + (digits == 2 ? q[1] - '0' : 0);
    if (zone >= 1 && zone <= 60) return zone;
  }
  return 0;
}
