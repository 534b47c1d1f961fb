// Tile reading of ADRI image files: tiles of one 16384-byte grey plane from
// byte 512 of the file (see adrg/a_tiles.h for the layout and numbering).
#pragma once
#include <cstdint>

#include "adrg/a_tiles.h"

// Reads ADRI tile `tile` of the open image file `fd` into `grey` (16384
// bytes).  Tile 0 zero-fills the plane.  Answers 1; 0 after "ERROR -- EOF
// found reading tile!" (the file ends before the tile) or "ERROR on read!",
// and without a message when the file ends inside the tile.
int16_t get_adri_tile(int fd, int32_t tile, uint8_t* grey);
