// The save stage every import ends with: the request's finished image
// wrapped in a RASTER with the product's header values and palette and the
// request's grid, handed to the output step (iSaveRaster) and disposed of.
//
// What the products do alike is here; what is their own (the header values,
// the palette, the extension) they give as parameters. Every product stores
// its request's extents as they are: the header is a stored format, read
// back by the windowed program's Raster File extraction as a request of its
// own. What they mean for the pixels' places follows from the raster's kind
// (raster_outer_grid).
//
// Ownership: the image is the request's until the output step has taken it.
// On every failure (no image or no raster record, a header or palette that
// cannot be made, a grid that does not fit a raster, a failed output step)
// the raster record is destroyed without the image, which stays with the
// request for its caller to free. After the output step has answered 1 the
// image either goes with the raster, which frees it (the request's pointer is
// cleared), or stays with the request, as the stage asks.
#pragma once
#include <cstdint>

#include "core/raster.h"
#include "core/request.h"

// The centre the raster carries. A CPZIE request always keeps its own, and
// a UTM raster always carries its zone in center_y and its hemisphere in the
// sign of center_x (where the writers read them).
enum save_centre : int32_t {
  // Otherwise the middle of the extents.
  SAVE_CENTRE_MIDDLE,
  // Otherwise the middle of the extents too, but a polar request keeps its
  // centre: the latitude and longitude of its polar box's corner, set by the
  // area import.
  SAVE_CENTRE_POLAR_CORNER
};

// What a product's save stage gives beside its header and palette.
struct save_stage {
  const char* extension;  // the product extension handed to the output step
  save_centre centre;
  bool hand_over;  // after a save the image goes with the raster (else it stays the request's)
};

// Names the request's output: base name "<stem>.<extension>" and the product
// extension.
void save_stage_name(import_request* rq, const char* stem, const char* extension);

// A raster record for the request's finished image; nullptr, with "Unable to
// construct the raster.", when the request holds no image or no record can
// be made.
RASTER* save_stage_open(const import_request* rq);

// Gives up a raster of save_stage_open before the output step: reports
// `message`, destroys the record (the image stays the request's) and
// answers 0.
int16_t save_stage_abandon(RASTER** raster, const char* message);

// Completes a raster of save_stage_open whose header (bits, colour type,
// producer, datum...) and palette the product has set: the request's grid
// (its extents, the centre as `stage` says, scale 1, the request's projection as
// coord_code, size, row length from the header's bits, spacing, the
// request's value range for elevation data) and image; hands it to the
// output step with `stage.extension` and disposes of it. Answers 1 when
// saved; 0 after a message. *raster is null afterwards.
int16_t save_stage_finish(RASTER** raster, import_request* rq, const save_stage& stage);

// The whole stage: `describe(raster)` sets the product's header values and
// palette and answers nullptr, or the message of what it could not make.
template <class Describe>
int16_t save_request_image(import_request* rq, const save_stage& stage, Describe describe) {
  RASTER* raster = save_stage_open(rq);
  if (!raster) return 0;
  if (const char* failure = describe(raster)) return save_stage_abandon(&raster, failure);
  return save_stage_finish(&raster, rq, stage);
}

// A new palette for the raster that counts `colours` colours (held to 0 ..
// MAX_COLOR) for the product to fill; the entries it does not fill keep
// what palette_construct made. nullptr when it cannot be made.
PALETTE* save_stage_palette(RASTER* raster, int32_t colours);

// An 8-bit red, green and blue widened to the palette's 16 bits.
inline PAL_COLOR save_colour(int32_t red, int32_t green, int32_t blue) {
  return PAL_COLOR{static_cast<uint16_t>(red * 257), static_cast<uint16_t>(green * 257),
                   static_cast<uint16_t>(blue * 257)};
}
