// ERDAS 7.4 LAN writer and reader.
//
// Header (128 bytes; integers and IEEE floats little-endian):
//     0  6  file mark "HEAD74"
//     6  2  pack type: 0 8-bit, 1 4-bit, 2 16-bit samples
//     8  2  band count
//    10  6  reserved, 0
//    16  4  columns
//    20  4  lines
//    24  4  first column number (1)
//    28  4  first line number (1)
//    32 56  reserved, 0
//    88  2  map type: 0 geographic, 1 UTM, 99 other (100: geographic, older files)
//    90  2  class count
//    92 14  reserved, 0
//   106  2  area unit
//   108  4  pixel area
//   112  4  map x of the centre of the first (north-west) pixel
//   116  4  map y of the centre of the first pixel
//   120  4  pixel width
//   124  4  pixel height
// Then for each line from north to south, each band in turn, `columns`
// samples: bytes, or 16-bit signed little-endian integers for pack type 2.
//
// Colour file beside a single-band 8-bit file (extension "rnb"): seven
// 128-byte blocks; block 0 holds a 32-character text in bytes 96..127,
// blocks 1..6 a table of 256 green, 256 red, then 256 blue bytes.
#include "writers/lan.h"

#include <string>
#include <vector>

#include "core/iface.h"

static_assert(6 + 2 + 2 + 6 + 4 * 4 + 56 + 2 + 2 + 14 + 2 + 5 * 4 == SZ_LAN_HEADER,
              "LAN header fields add up to 128");

namespace {

// ERDAS places the map coordinates at the centre of the first pixel: half a
// pixel inside the grid's outer corner (raster_outer_grid).
void lan_header_from_raster(const RASTER* raster, lan_header* header) {
  *header = lan_header{};
  header->pack_type = raster->color_type == COLOR_DATA ? 2 : 0;
  header->band_count =
      (raster->color_type == COLOR_INDIRECT || raster->color_type == COLOR_RGB) ? 3 : 1;
  header->columns = raster->cols;
  header->lines = raster->rows;
  header->start_x = 1;
  header->start_y = 1;
  if (!raster_has_map_grid(raster)) {
    // No map grid: an unknown map type and no position at all (readers
    // then give the image no georeference), never a false placement.
    header->map_type = LAN_MAP_OTHER;
    return;
  }
  if (raster->projection == RASTER_PROJ_UTM)
    header->map_type = LAN_MAP_UTM;
  else if (raster->projection == RASTER_PROJ_GEOGRAPHIC)
    header->map_type = LAN_MAP_GEOGRAPHIC;
  else
    header->map_type = LAN_MAP_OTHER;
  header->pixel_area = static_cast<float>(raster->pixel_height * raster->pixel_width);
  const raster_grid grid = raster_outer_grid(raster);
  header->map_x = static_cast<float>(grid.west + raster->pixel_width / 2);
  header->map_y = static_cast<float>(grid.north - raster->pixel_height / 2);
  header->cell_x = static_cast<float>(raster->pixel_width);
  header->cell_y = static_cast<float>(raster->pixel_height);
}

float get_float(const uint8_t* p, bool big_endian) {
  return big_endian ? get_be_f32(p) : get_le_f32(p);
}

}  // namespace

void lan_header_pack(uint8_t* buffer, const lan_header* header) {
  std::memset(buffer, 0, SZ_LAN_HEADER);
  std::memcpy(buffer, "HEAD74", 6);
  put_le16(buffer + 6, static_cast<uint16_t>(header->pack_type));
  put_le16(buffer + 8, static_cast<uint16_t>(header->band_count));
  put_le32(buffer + 16, static_cast<uint32_t>(header->columns));
  put_le32(buffer + 20, static_cast<uint32_t>(header->lines));
  put_le32(buffer + 24, static_cast<uint32_t>(header->start_x));
  put_le32(buffer + 28, static_cast<uint32_t>(header->start_y));
  put_le16(buffer + 88, static_cast<uint16_t>(header->map_type));
  put_le16(buffer + 90, static_cast<uint16_t>(header->class_count));
  put_le16(buffer + 106, static_cast<uint16_t>(header->area_unit));
  put_le_f32(buffer + 108, header->pixel_area);
  put_le_f32(buffer + 112, header->map_x);
  put_le_f32(buffer + 116, header->map_y);
  put_le_f32(buffer + 120, header->cell_x);
  put_le_f32(buffer + 124, header->cell_y);
}

void lan_header_unpack(const uint8_t* buffer, lan_header* header) {
  *header = lan_header{};
  std::memcpy(header->magic, buffer, 6);
  header->magic[6] = '\0';
  header->pack_type = static_cast<int16_t>(get_le16(buffer + 6));
  header->band_count = static_cast<int16_t>(get_le16(buffer + 8));
  header->columns = static_cast<int32_t>(get_le32(buffer + 16));
  header->lines = static_cast<int32_t>(get_le32(buffer + 20));
  header->start_x = static_cast<int32_t>(get_le32(buffer + 24));
  header->start_y = static_cast<int32_t>(get_le32(buffer + 28));
  header->map_type = static_cast<int16_t>(get_le16(buffer + 88));
  header->class_count = static_cast<int16_t>(get_le16(buffer + 90));
  header->area_unit = static_cast<int16_t>(get_le16(buffer + 106));
  const bool big_endian = std::strcmp(header->magic, "HEAD74") != 0;
  header->pixel_area = get_float(buffer + 108, big_endian);
  header->map_x = get_float(buffer + 112, big_endian);
  header->map_y = get_float(buffer + 116, big_endian);
  header->cell_x = get_float(buffer + 120, big_endian);
  header->cell_y = get_float(buffer + 124, big_endian);
}

void lan_block_copy(const uint8_t* block, char* text, uint8_t* table, int32_t index) {
  if (index == 0) {
    std::memcpy(text, block + 96, 32);
    text[32] = '\0';
  } else if (index >= 1 && index <= 6) {
    std::memcpy(table + (index - 1) * SZ_LAN_BLOCK, block, SZ_LAN_BLOCK);
  }
}

void lan_write(const RASTER* raster, OUT_SINK* sink) {
  lan_header header;
  lan_header_from_raster(raster, &header);
  uint8_t block[SZ_LAN_HEADER];
  lan_header_pack(block, &header);
  sink_write(sink, block, sizeof block);

  const size_t cols = static_cast<size_t>(raster->cols);
  const uint8_t* data = raster_bytes(raster);
  const PALETTE* palette = raster->palette;
  std::vector<uint8_t> lines(3 * 2 * cols);
  for (int32_t i = 0; i < raster->rows && !sink->failed; ++i) {
    const size_t m = static_cast<size_t>(raster->rows - 1 - i);
    switch (raster->color_type) {
      case COLOR_GREY:
        sink_write(sink, data + m * cols, cols);
        break;
      case COLOR_DATA:
        for (size_t k = 0; k < cols; ++k)
          put_le16(&lines[2 * k], static_cast<uint16_t>(raster_sample(raster, m * cols + k)));
        sink_write(sink, lines.data(), 2 * cols);
        break;
      case COLOR_RGB:
        for (size_t k = 0; k < cols; ++k)
          for (size_t band = 0; band < 3; ++band)
            lines[band * cols + k] = data[3 * (m * cols + k) + band];
        sink_write(sink, lines.data(), 3 * cols);
        break;
      default:  // COLOR_INDIRECT: the palette's colours, never the indices
        for (size_t k = 0; k < cols; ++k) {
          const auto& entry = palette->entries[data[m * cols + k]];
          lines[k] = palette_byte(entry.r);
          lines[cols + k] = palette_byte(entry.g);
          lines[2 * cols + k] = palette_byte(entry.b);
        }
        sink_write(sink, lines.data(), 3 * cols);
        break;
    }
  }
}

int32_t raster_to_lan(RASTER* raster, FILE_SPEC spec) {
  if (!writer_raster_ok(raster, ACCEPT_ALL)) {
    iError("LAN output not valid for this type of data");
    return ST_NOT_VALID;
  }
  OUT_FILE file;
  if (!out_file_open_spec(&file, &spec, "w+b")) {
    iError("Can not open the LAN output file name.");
    out_file_report_failure(&file);
    return ST_OPEN_FAILED;
  }
  OUT_SINK sink = sink_to_stream(file.stream);
  lan_write(raster, &sink);
  return sink_finish_file(&sink, &file, "Can not write the LAN output file.");
}

namespace {

// Reads the colour file of an indexed LAN file into the raster's palette.
int32_t lan_read_colours(RASTER* raster, FILE_SPEC spec) {
  std::string name = spec.name;
  name = (name.size() >= 3 ? name.substr(0, name.size() - 3) : name) + "rnb";
  if (name.size() >= sizeof spec.name) {
    iError("Can not open the LAN colour file %s", name.c_str());
    return ST_OPEN_FAILED;
  }
  std::strcpy(spec.name, name.c_str());
  std::strcpy(spec.type, "rnb");
  FILE* stream = iFileFopen(&spec, "rb");
  if (stream == nullptr) {
    iError("Can not open the LAN colour file %s", spec.name);
    return ST_OPEN_FAILED;
  }
  char text[33];
  uint8_t table[6 * SZ_LAN_BLOCK];
  uint8_t block[SZ_LAN_BLOCK];
  for (int32_t k = 0; k < 7; ++k) {
    if (std::fread(block, 1, sizeof block, stream) != sizeof block) {
      std::fclose(stream);
      iError("Can not read the LAN colour file %s", spec.name);
      return ST_READ_FAILED;
    }
    lan_block_copy(block, text, table, k);
  }
  std::fclose(stream);
  if (raster->palette == nullptr) {
    int32_t status = palette_construct(nullptr, &raster->palette);
    if (status != 0 || raster->palette == nullptr) return status != 0 ? status : ST_NO_MEMORY;
  }
  raster->palette->ncolors = 256;
  for (int i = 0; i < 256; ++i) {
    raster->palette->entries[i].r = static_cast<uint16_t>(table[256 + i] * 257);
    raster->palette->entries[i].g = static_cast<uint16_t>(table[i] * 257);
    raster->palette->entries[i].b = static_cast<uint16_t>(table[512 + i] * 257);
  }
  return 0;
}

// Reads the lines after the header into the raster's data matrix, north
// line first; bands beyond the third are skipped.
bool lan_read_lines(FILE* stream, RASTER* raster, int32_t bands) {
  const size_t cols = static_cast<size_t>(raster->cols);
  const size_t sample_bytes = raster->color_type == COLOR_DATA ? 2 : 1;
  std::vector<uint8_t> line(cols * sample_bytes);
  uint8_t* data = static_cast<uint8_t*>(static_cast<void*>(raster->data_matrix));
  for (int32_t i = 0; i < raster->rows; ++i) {
    const size_t m = static_cast<size_t>(raster->rows - 1 - i);
    for (int32_t band = 0; band < bands; ++band) {
      if (std::fread(line.data(), 1, line.size(), stream) != line.size()) return false;
      if (raster->color_type == COLOR_DATA) {
        for (size_t k = 0; k < cols; ++k) {
          int16_t v = static_cast<int16_t>(get_le16(&line[2 * k]));
          std::memcpy(data + 2 * (m * cols + k), &v, 2);
          if (v < raster->min_value) raster->min_value = v;
          if (v > raster->max_value) raster->max_value = v;
        }
      } else if (raster->color_type == COLOR_RGB) {
        if (band < 3)
          for (size_t k = 0; k < cols; ++k) data[3 * (m * cols + k) + band] = line[k];
      } else {
        std::memcpy(data + m * cols, line.data(), cols);
      }
    }
  }
  return true;
}

// True when the stream holds the header and every line of every band. The
// data matrix is sized from the header alone, so a short file is refused
// before anything is allocated for it. The stream position is kept.
bool lan_lines_present(FILE* stream, const RASTER* raster, int32_t bands) {
  const int64_t sample_bytes = raster->color_type == COLOR_DATA ? 2 : 1;
  const int64_t needed =
      SZ_LAN_HEADER + int64_t(raster->rows) * bands * raster->cols * sample_bytes;
  const long here = std::ftell(stream);
  if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(stream);
  return std::fseek(stream, here, SEEK_SET) == 0 && end >= needed;
}

}  // namespace

int32_t lan_to_raster(RASTER* raster, FILE_SPEC spec) {
  FILE* stream = iFileFopen(&spec, "rb");
  if (stream == nullptr) {
    iError("Can not open the LAN file %s", spec.name);
    return ST_OPEN_FAILED;
  }
  uint8_t block[SZ_LAN_HEADER];
  if (std::fread(block, 1, sizeof block, stream) != sizeof block) {
    std::fclose(stream);
    iError("Can not read the LAN file header of %s", spec.name);
    return ST_READ_FAILED;
  }
  lan_header header;
  lan_header_unpack(block, &header);

  if (header.pack_type == 1) {
    std::fclose(stream);
    iError("lan to raster doesn't work yet for 4 bit images\n");
    return ST_NOT_VALID;
  }
  // 8-bit files of one band (indexed) or three or more (RGB from the first
  // three); 16-bit files of one band. Sizes must fit the data matrix.
  const bool data16 = header.pack_type == 2;
  const bool usable =
      (std::strcmp(header.magic, "HEAD74") == 0 || std::strcmp(header.magic, "HEADER") == 0) &&
      (header.pack_type == 0 || data16) && header.columns > 0 && header.lines > 0 &&
      (data16 ? header.band_count == 1 : (header.band_count == 1 || header.band_count >= 3)) &&
      int64_t(header.columns) * header.lines <= INT32_MAX / 3;
  if (!usable) {
    std::fclose(stream);
    iError("The LAN file %s holds a header this reader can not use", spec.name);
    return ST_BAD_DATA;
  }

  if (data16) {
    raster->color_type = COLOR_DATA;
    raster->num_type = NUM_TYPE_INT16;
    raster->bits = 16;
    raster->min_value = 32767;
    raster->max_value = -32768;
  } else if (header.band_count >= 3) {
    raster->color_type = COLOR_RGB;
    raster->num_type = NUM_TYPE_UINT8;
    raster->bits = 24;
  } else {
    raster->color_type = COLOR_INDIRECT;
    raster->num_type = NUM_TYPE_UINT8;
    raster->bits = 8;
  }
  raster->cols = header.columns;
  raster->rows = header.lines;
  raster->row_bytes = raster->cols * (raster->bits / 8);
  raster->pixel_width = header.cell_x;
  raster->pixel_height = header.cell_y;
  raster->coord_code =
      header.map_type == LAN_MAP_GEOGRAPHIC ? RASTER_GRID_ARC : RASTER_GRID_UNNAMED;
  if (header.map_type == LAN_MAP_GEOGRAPHIC || header.map_type == LAN_MAP_OLD_GEOGRAPHIC)
    raster->projection = RASTER_PROJ_GEOGRAPHIC;
  else if (header.map_type == LAN_MAP_UTM)
    raster->projection = RASTER_PROJ_UTM;
  // The header's map position is the centre of the north-west pixel: an
  // elevation raster's extents are its outer posts, an image's the outer
  // edges of its grid (raster_outer_grid).
  const double half_x = data16 ? 0.0 : raster->pixel_width / 2;
  const double half_y = data16 ? 0.0 : raster->pixel_height / 2;
  raster->west = header.map_x - half_x;
  raster->north = header.map_y + half_y;
  raster->east = header.map_x + (raster->cols - 1) * raster->pixel_width + half_x;
  raster->south = header.map_y - (raster->rows - 1) * raster->pixel_height - half_y;
  raster->center_x = (raster->east + raster->west) / 2;
  raster->center_y = (raster->south + raster->north) / 2;
  raster->scale = 1.0;

  // The raster owns any data matrix it held; the file's samples replace it.
  rlib_free(raster->data_matrix);
  raster->data_matrix = nullptr;
  int32_t status = 0;
  if (raster->color_type == COLOR_INDIRECT) status = lan_read_colours(raster, spec);
  if (status == 0 && !lan_lines_present(stream, raster, header.band_count)) {
    iError("Can not read the LAN file %s", spec.name);
    status = ST_READ_FAILED;
  }
  if (status == 0) status = raster_alloc_data(raster);
  if (status == 0 && !lan_read_lines(stream, raster, header.band_count)) {
    iError("Can not read the LAN file %s", spec.name);
    status = ST_READ_FAILED;
  }
  std::fclose(stream);
  if (status != 0 && raster->data_matrix != nullptr) {
    rlib_free(raster->data_matrix);
    raster->data_matrix = nullptr;
  }
  return status;
}
