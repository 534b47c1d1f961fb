// ADRI area import: the import main and its area loop over rectangles and
// data sets.
#include "adri/adri.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "adrg/arc_import.h"
#include "adri/adri_extract.h"
#include "core/iface.h"
#include "lib/geodesy.h"

namespace {

constexpr const char* kTitle = "ADRI Area Import";

int16_t adri_failed(const char* message, CDROM** cd, adri_set* set, import_request* rq) {
  return arc_import_failed(message, cd, set, ARC_ADRI, rq);
}

void corner_text(char* out, size_t size, int32_t mask) {
  auto mark = [mask](int32_t bit) { return (mask & bit) ? 'X' : '0'; };
  std::snprintf(out, size, "Not all corners have been found%s%1c %1c%s%1c %1c", "\n",
                mark(ARC_CORNER_NW), mark(ARC_CORNER_NE), "\n", mark(ARC_CORNER_SW),
                mark(ARC_CORNER_SE));
}

// What a data set offers: names, extents and images of its rectangles.  Two
// reads with the same signature found nothing new.
std::string dataset_signature(const CDROM* cd) {
  std::string sig;
  if (!cd) return sig;
  char line[512];
  for (const AD_DR* dr = cd->drs; dr; dr = dr->next) {
    std::snprintf(line, sizeof line, "%s %.9f %.9f %.9f %.9f;", dr->name, dr->west, dr->east,
                  dr->south, dr->north);
    sig += line;
    for (const AD_IMG* img = dr->images; img; img = img->next) {
      std::snprintf(line, sizeof line, "%s %s %d;", img->spec.dir.path, img->name, img->zone);
      sig += line;
    }
  }
  return sig;
}

AD_DR* dr_at(CDROM* cd, AD_DR* from) { return from ? from : (cd ? cd->drs : nullptr); }

}  // namespace

namespace {

// The zone an ADRI rectangle is read in: the centre zone, or the
// rectangle's own zone for one extraction (*switch_state 0 -> 1) when the
// centre zone's image does not reach the request; *adjust_value is then
// the edge the switched piece stops at.
int32_t rectangle_zone(CDROM* cd, AD_DR* dr, const import_request& rq, int32_t centre_zone,
                       int* switch_state, double* adjust_value) {
  int32_t rect_zone = 0;
  const double rect_centre = (dr->north + dr->south) / 2;
  arc_zone(rect_centre, &rect_zone);
  if (rect_zone == centre_zone || *switch_state != 0) return centre_zone;
  if (dr->image_count == 1 || rect_zone < centre_zone) return rect_zone;
  AD_IMG* centre_img = nullptr;
  if (!adrg_find_image(cd, dr->number, static_cast<int16_t>(centre_zone), 0, "EL", &centre_img) ||
      !centre_img || centre_img->brv <= 0)
    return rect_zone;
  const double row = ARC_TILE_DEGREES_EDGE * 360.0 / centre_img->brv;
  const double north = centre_img->origin_lat;
  const double south = north - centre_img->tile_rows * row;
  *adjust_value = rect_centre > 0 ? north - row : south + row;
  if ((rect_centre > 0 && north < rq.north) || (rect_centre < 0 && rq.south < south)) {
    *switch_state = 1;
    return rect_zone;
  }
  return centre_zone;
}

// Next data set: shows what is missing and reads the product directory
// again.  Answers true with *more false when the read offers nothing new
// (the import ends with what it has); false after the reader's message.
bool read_next_dataset(adri_set* set, CDROM** cd, import_request* rq, int32_t corner_mask,
                       std::string* last_signature, bool* more) {
  *more = false;
  char corners[128];
  corner_text(corners, sizeof corners, corner_mask);
  iNote("%s", corners);
  iNote("Find next ADRI Dataset -- Then select OK to continue");
  DIRECTORY dir = set->home_spec.dir;
  const std::string before = dataset_signature(*cd);
  if (!last_signature->empty() && before == *last_signature) return true;
  rq->first_file = nullptr;
  *cd = cdrom_free(*cd);
  adri_release_headers(set);
  iChangeDir(&dir);
  if (adri_read_headers(set) != 1) return false;
  *cd = adri_build_cdrom(nullptr, set);
  if (!*cd) return false;
  if (dataset_signature(*cd) == before) return true;
  *last_signature = before;
  *more = true;
  return true;
}

}  // namespace

int16_t adri_area_import(adri_set* set, CDROM** cd, import_request* rq) {
  int16_t first_call = 1;
  int64_t count = 0;
  int32_t corner_mask = 0;
  int switch_state = 0;
  bool found_once = false;
  double adjust_value = 0;
  int32_t centre_zone;
  int wrap;
  arc_area_start(*rq, &centre_zone, &wrap);
  auto fail = [&](const char* message) {
    iStatusEnd();
    if (message) iError("%s", message);
    return adri_failed(nullptr, cd, set, rq);
  };
  // The output pixels read so far, from which the corners are found.
  held_block<uint64_t> written;
  if (!arc_written_alloc(*rq, &written)) return fail(nullptr);
  char text[64];
  std::snprintf(text, sizeof text, "%ld Percent Complete", 0L);
  if (iStatusStart(kTitle, text) != 1) iError("Failed to create Status dialog!");

  AD_DR* current = dr_at(*cd, nullptr);
  std::string last_signature;
  while (corner_mask != 15) {
    // Rectangle search from the current rectangle on.
    AD_DR* dr = current;
    arc_extents rect{};
    for (; dr; dr = dr->next) {
      if (dr->west > 0 && dr->east < 0) {
        if (rq->west > 0) wrap = 1;
        if (rq->west < 0) wrap = -1;
      }
      rect = {dr->west, dr->east, dr->south, dr->north};
      arc_wrap_pair(wrap, &rect.west, &rect.east);
      if (arc_overlaps(arc_grid_reach(*rq), rect)) break;
    }
    bool next_dataset = false;
    if (!dr) {
      if (!found_once) return fail("Area  does not fall within this Dataset");
      next_dataset = true;
    } else {
      found_once = true;
      current = dr;
      const int32_t zone = rectangle_zone(*cd, dr, *rq, centre_zone, &switch_state, &adjust_value);
      AD_IMG* img = nullptr;
      FILE_SPEC* spec = adrg_find_image(*cd, dr->number, static_cast<int16_t>(zone), 0, "EL", &img);
      if (!spec || !img) return fail(nullptr);
      rq->first_file = spec;
      arc_extents im;
      if (!arc_image_extents(*img, *dr, false, &im)) return fail(nullptr);
      arc_wrap_pair(wrap, &im.west, &im.east);
      if (!arc_overlaps(arc_grid_reach(*rq), im)) return fail("Area  does not fall within the ZDR");
      arc_extents piece = arc_piece(*rq, im, rect);
      if (switch_state == 1) {
        if ((dr->north + dr->south) / 2 > 0)
          piece.south = adjust_value;
        else
          piece.north = adjust_value;
      }
      piece = arc_piece_on_grid(*rq, im, rect, piece);
      if (adri_extract_area(spec, img, piece.south, piece.north, piece.west, piece.east,
                            arc_grid_south(*rq), rq->west, rq->spacing_y, rq->spacing_x, rq->size_x,
                            rq->size_y, rq->interpolation, kTitle, &count,
                            static_cast<uint8_t*>(rq->image), &first_call, written.p) != 1)
        return fail("Unable to get the ADRI data.");
      corner_mask |= arc_corners_written(*rq, written.p);
      if (switch_state == 1) {
        switch_state = 2;
        continue;  // the same rectangle again, now with the centre zone
      }
      if (corner_mask == 15) break;
      if (!dr->next || (*cd)->dr_count == 1)
        next_dataset = true;
      else
        current = dr->next;
    }
    if (!next_dataset) continue;
    bool more = false;
    if (!read_next_dataset(set, cd, rq, corner_mask, &last_signature, &more)) return fail(nullptr);
    if (!more) break;
    current = dr_at(*cd, nullptr);
    found_once = true;
  }
  // The count is of the pixels taken from the images.
  if (!import_read_any(count)) return fail(nullptr);
  const int16_t done = arc_area_done(cd, set, ARC_ADRI, rq);
  // The samples no image gave, from the written mask (a zero sample read
  // from an image is data, though it holds what they hold).
  import_note_empty(arc_samples_empty(*rq, written.p),
                    static_cast<int64_t>(rq->size_x) * rq->size_y, "grey level 0");
  return done;
}

int16_t adri_import(import_request* rq, adri_set* set) {
  CDROM* cd = nullptr;
  auto fail = [&](const char* message) { return adri_failed(message, &cd, set, rq); };

  iGetImageInterpolation(&rq->interpolation);
  int32_t zone;
  if (!arc_request_zone(rq, &zone)) return fail(nullptr);
  // ADRI images are sampled in latitude and longitude only.
  if (arc_polar_zone(zone))
    return fail("Polar ADRI is not supported: the area lies in zone 9 or 18");
  if (rq->extraction == EXTRACT_GEIE) rq->zoom = 1.0;
  if (!(rq->zoom > 0)) {
    iError("Invalid zoom factor %g", rq->zoom);
    return fail(nullptr);
  }
  held_block<FILE_SPEC> first;
  if (!arc_first_input(&first, &set->thf.thf_spec, rq, "ADRI Import Cancelled"))
    return fail(nullptr);
  if (adri_read_headers(set) != 1) return fail(nullptr);
  cd = adri_build_cdrom(nullptr, set);
  if (!cd) return fail(nullptr);
  rq->first_file = nullptr;
  first.reset();

  const arc_prepare_messages messages = {true, "ADRI Import Exceeded Output File Limit",
                                         "ADRI Import Cancelled"};
  rq->image_output = 1;
  if (arc_prepare_request(rq, cd, zone, false, 1, messages) != 1) return fail(nullptr);
  if (adri_area_import(set, &cd, rq) != 1) {
    iError("Unable to get the ADRI data.");
    return 0;
  }
  if (!arc_save_named(rq, "default", "adi", adri_save_raster)) return fail("Failed to save image.");
  arc_reset_request(rq, true);
  return 1;
}
