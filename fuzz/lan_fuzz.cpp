// Fuzz target: the ERDAS LAN reader (lan_to_raster). The input is the LAN
// file; the same bytes, padded with zeros to the seven blocks the reader
// wants, serve as its colour file "input.rnb" (the reader copies its blocks
// without looking into them).
#include <cstring>
#include <string>
#include <vector>

#include "core/raster.h"
#include "fuzz/fuzz_support.h"
#include "writers/lan.h"

OSTRAND_FUZZ_TARGET(lan) {
  fuzzsupport::KeepCwd keep;
  const std::string& dir = fuzzsupport::scratch_dir("lan");
  std::vector<uint8_t> colours(data, data + size);
  if (colours.size() < 7 * SZ_LAN_BLOCK) colours.resize(7 * SZ_LAN_BLOCK, 0);
  fuzzsupport::scratch_file("lan", "input.lan", data, size);
  fuzzsupport::scratch_file("lan", "input.rnb", colours.data(), colours.size());

  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  if (dir.size() >= sizeof spec.dir.path) fuzzsupport::fail("scratch path too long");
  std::memcpy(spec.dir.path, dir.c_str(), dir.size());
  std::strcpy(spec.name, "input.lan");
  std::strcpy(spec.type, "lan");

  RASTER* raster = nullptr;
  if (raster_construct(nullptr, &raster) != 0) return 0;
  int32_t status = lan_to_raster(raster, spec);
  if (status != 0 && raster->data_matrix != nullptr)
    fuzzsupport::fail("a failed LAN read left a data matrix");
  if (status == 0 && raster_data_bytes(raster) <= 0) fuzzsupport::fail("a LAN read gave no data");
  raster_destruct(nullptr, 1, 1, &raster);
  return 0;
}
