// MapInfo (output format 13, "Map Info", extension "tab") and ArcView raster
// (output format 16, "ArcView Raster", extension "tfw") outputs: a TIFF image
// with a small text file that registers it.
#pragma once

#include <cstdint>
#include <string>

#include "core/files.h"
#include "core/raster.h"

// Writes the MapInfo table file (four control points and the coordinate
// system), then the TIFF beside it (raster_to_tiff). The table file keeps
// the chosen name, with ".tab" added when it has no extension; the TIFF's
// name is the chosen name with its extension replaced by "tif" (area.tab
// gives area.tif, my.map.tab gives my.map.tif). A chosen name whose
// extension is "tif" or "tiff" in any letter case names the TIFF itself, and
// the table takes ".tab" in place of it (area.TIF gives area.tab and
// area.TIF, area.tiff area.tab and area.tiff), so the
// two files never share a name. Answers the TIFF writer's status, or
// ST_NOT_VALID / ST_OPEN_FAILED / ST_WRITE_FAILED for the table file (with a
// message); when either file fails, neither is left behind.  A raster on
// no map grid (raster_has_map_grid false) is ST_NOT_VALID before any file
// is made: the table would only misplace it.
int32_t raster_to_mapinfo(RASTER* raster, FILE_SPEC spec);

// Writes the six-line world file, then the TIFF, named as for MapInfo with
// ".tfw". Same results.
int32_t raster_to_tfw(RASTER* raster, FILE_SPEC spec);

// Shared by both: the text file's and the TIFF's names for the chosen name
// and the text file's extension ("tab", "tfw"). The extension is the text
// after the last dot; leading dots belong to a hidden name (".TIF" gives
// ".TIF.tab" and ".TIF.tif"). Answers false when either does not fit a
// FILE_SPEC name.
bool side_file_names(const char* chosen, const char* ext, std::string* text_name,
                     std::string* tiff_name);

// Shared by both: writes `text` as the file `text_name` in the
// file record's directory, then the TIFF under `tiff_name`; `format` names
// the output in messages ("Map Info", "ArcView Raster").
int32_t write_with_side_file(RASTER* raster, FILE_SPEC spec, const char* format,
                             const std::string& text_name, const std::string& tiff_name,
                             const std::string& text);
