// RPF listings: the table of contents ("RPF TOC"), one frame file ("RPF
// FRAMEFILE", with the console's attribute-file and colour-table-file
// modes) and the frames of a series over an area ("RPF FRAMEAREA", with the
// console's MIF/MID and shapefile coverage export).
//
// The listings hand their lines to iShowList. Result convention: int16_t 1
// when the file was read whole, 0 after a message (what could be read has
// still been listed). The listings return to nothing: the dispatcher changes
// back to the start-up directory.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/files.h"
#include "core/list.h"
#include "rpf/rpf_frame.h"

// Lists the table of contents A.TOC in spec.dir (the disc's RPF directory):
// its RPF header and every boundary rectangle with its frames, or with the
// "-browseext" setting one line per geographic rectangle (product, scale,
// the disc's root, south, north, west, east). Title "RGPF TOC".
int16_t rpf_toc_browse(FILE_SPEC spec);

// Lists the frame file spec.dir/spec.name: NITF file and image subheaders,
// RPF header, coverage, location section, compression, image description,
// subframe offsets, attributes, chart updates, colour table and colour
// converters. With the console's "-rpfatts" it writes the frame's
// attributes to <path>/<file name>att instead, with "-rpfclut" its colour
// tables to <path>; nothing is shown then. A file that cannot be created
// ends the program with status -1 after its message.
int16_t rpf_frame_browse(FILE_SPEC spec);

// Goes through the frames of one series (chosen, and looked up in its
// zone, with the import's own routines) that cover the "-parm" area (south,
// north, west, east) on the disc whose table of contents is in spec.dir,
// and lists each frame's attributes, or with "-rpfattsmif" / "-rpfattsshp"
// exports their areal coverage through the coverage export.
int16_t rpf_frame_area_browse(FILE_SPEC spec);

// The listing steps, each appending its lines to `lines`.

// The RPF header of a table of contents (`toc` 1) or of a frame file (0),
// which name the location section and the NITF header length apart.
void rpf_list_rpf_header(const rpf_header& head, int32_t nitf_hdr_len, int16_t toc,
                         TEXT_LIST* lines);

// The NITF file header of directory/name. With `lines` the listing lines;
// with `atts` (and no lines) the attribute file's NITF_ key lines. Every
// field is bounded by its width and the file's length: a header shorter
// than its fields lists what is there and says the file is short. *subheader
// receives the offset of the first image subheader (the header length), -1
// when it is not known. Answers 1 when the header was read to its RPFHDR
// record.
int16_t rpf_list_nitf_header(const char* directory, const char* name, TEXT_LIST* lines, FILE* atts,
                             int64_t* subheader);

// The NITF image subheader of directory/name at `offset`.
int16_t rpf_list_image_subheader(const char* directory, const char* name, int64_t offset,
                                 TEXT_LIST* lines);

// The location section of a parsed frame, read again from the file.
int16_t rpf_list_locations(const rpf_frame_file* frame, TEXT_LIST* lines);

// The attributes and areal coverage polygons of a parsed frame; nothing for
// a frame without attributes.
int16_t rpf_list_attributes(const rpf_frame_file* frame, TEXT_LIST* lines);

// The colour converter records of a parsed frame (only when it has the
// colour/grey section and a converter subsection).
int16_t rpf_list_color_conversions(const rpf_frame_file* frame, TEXT_LIST* lines);
