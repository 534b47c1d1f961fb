// CRP import: the front door, the import main with its series pick list and
// output grid, and the area import across data sets and discs.
//
// CRP is geographic on the ARC zone grid (WGS 84). The output grid follows
// the other DGIWG imports (dg_import.h): the base pixel size of the zone of
// the area's centre at the chosen series' scale, divided by the zoom. The
// polar zones (9, 18) are not imported: a polar area is refused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "dgiwg/crp.h"
#include "lib/geodesy.h"

namespace dgiwg {

namespace {

const char kTitle[] = "CRP Area Import";
// The transmittal header of every CRP disc.
const char kThfName[] = "transh01.thf";

bool polar_zone(int32_t zone) { return zone == 9 || zone == 18; }

struct series_row {
  const char* name;
  double scale;
};
const series_row kSeries[] = {{"GNC", 5000000}, {"JNC", 2000000}, {"ONC", 1000000},
                              {"TPC", 500000},  {"1501", 250000}, {"TLM100", 100000},
                              {"TLM50", 50000}};

// Poleward latitude limit of ARC zones 1 .. 9 (10 .. 18: negated).
const double kZoneLimit[9] = {32, 48, 56, 64, 68, 72, 76, 80, 90};

// The series pick list: one row per distinct series suffix in tree order
// (a data set the transmittal names without its FDR section, and so
// without a name, takes no part), no question when there is one. 1 with
// the scale of the chosen series (of its first data set whose text gives
// one); 0 when the user stopped (or after a message).
int16_t select_series(dgiwg_header_set* set, const cdrom* tree, double* scale) {
  std::vector<const DG_DR*> firsts;
  for (const DG_DR* dr = tree->dr; dr; dr = dr->next) {
    if (dr->name[0] == '\0') continue;
    bool seen = false;
    for (const DG_DR* f : firsts) seen = seen || std::strcmp(f->suffix, dr->suffix) == 0;
    if (!seen) firsts.push_back(dr);
  }
  if (firsts.empty()) {
    iError("The transmittal holds no CRP data set");
    return 0;
  }
  const DG_DR* chosen = firsts[0];
  if (firsts.size() > 1) {
    list_choice choice;
    std::memset(&choice, 0, sizeof choice);
    std::snprintf(choice.title, sizeof choice.title, "%s", "CRP Series Selection");
    choice.rows = text_list_new();
    if (!choice.rows) return 0;
    for (const DG_DR* dr : firsts) text_list_addf(choice.rows, "%s", dr->suffix);
    const int16_t answer = iListSelect(&choice);
    text_list_free(choice.rows);
    if (answer != 1 || choice.stop == 1 || choice.index < 0 ||
        choice.index >= static_cast<int32_t>(firsts.size()))
      return 0;
    chosen = firsts[static_cast<size_t>(choice.index)];
  }
  *scale = 0;
  for (const DG_DR* dr = chosen; dr && !(*scale > 0); dr = dr->next)
    if (std::strcmp(dr->suffix, chosen->suffix) == 0 && dr->series) *scale = dr->series->SCA;
  if (!(*scale > 0)) {
    const std::string problem = crp_data_set_problem(set, chosen->number);
    if (!problem.empty()) iNote("CRP data set %s is skipped: %s", chosen->name, problem.c_str());
    iError("The CRP series %s has no scale", chosen->suffix);
    return 0;
  }
  return 1;
}

// Releases the general information and source records of the data set
// read last.
void release_gen_sou(dgiwg_header_set* set) {
  for (gen_file* g = set->gen; g; g = g->next) {
    if (dgiwg_release_sou(&g->sou) != 1) iError("Error on release of SOU");
    g->sou_read = 0;
  }
  if (dgiwg_release_gen(&set->gen) != 1) iError("Error on release of GEN");
  set->gen_read = 0;
}

// Reads the transmittal header `spec` names (its directory current) and
// builds the first stage of its tree; null after a message.
cdrom* read_disc(dgiwg_header_set* set, const FILE_SPEC& spec) {
  if (dg_enter_thf_dir(spec) != 1) return nullptr;
  dgiwg_init_set(set);
  set->start_spec = spec;
  set->thf.thf_spec = spec;
  if (dgiwg_thf_kind_holds(set, "CRP", 0) != 1) return nullptr;
  if (crp_read_thf(set) != 1) {
    if (set->thf_read != 1 && set->cancelled != 1) iError("Error on read of THF");
    return nullptr;
  }
  return crp_cdrom_build(nullptr, set);
}

int16_t crp_import(aoi_params* area, import_request* rq, dgiwg_header_set* set) {
  dg_import_state st;
  st.set = set;
  st.rq = rq;

  FILE_SPEC* chosen = st.choose_thf(kThfName);
  if (!chosen) return 0;
  st.tree = read_disc(set, *chosen);
  if (!st.tree) return st.fail(nullptr);

  if (import_request_geo(area, rq, 0) != 1) return st.fail(nullptr);
  dg_request_from_area(area, rq);

  double scale = 0;
  if (select_series(set, st.tree, &scale) != 1) return st.fail(nullptr);
  int32_t zone = 0;
  if (arc_zone(rq->center_y, &zone) != 1 || zone < 1)
    return st.fail("The area lies outside the ARC zones");
  if (polar_zone(zone))
    return st.fail(rq->extraction == EXTRACT_CPZIE ? "Polar CRP and Center Point not valid"
                                                   : "CRP Tolvane does not do polar yet");
  rq->projection = REQUEST_PROJ_ARC;
  double px = 0, py = 0;
  dg_arc_spacing(zone, scale, &px, &py);
  if (dg_request_grid(rq, px, py, "CRP Import Exceeded Output File Limit",
                      "CRP Import Cancelled") != 1)
    return st.fail(nullptr);

  if (st.allocate() != 1) return 0;
  cdrom* tree = st.tree;
  st.tree = nullptr;  // the area import frees it
  if (crp_area_import(set, &tree, rq, scale, st.colours, &st.out) != 1)
    return st.fail("Unable to get the DGIWG data.");
  if (!import_read_any(st.out.pixels)) return st.fail(nullptr);
  dg_note_empty(st.out, rq);

  std::snprintf(rq->extension, sizeof rq->extension, "%s", "crp");
  std::snprintf(rq->base_name, sizeof rq->base_name, "image.%s", "crp");
  if (dgiwg_output(set, rq, st.colours, 1) != 1) return st.fail("Failed to save image.");
  iSetDir(&startup_dir);
  st.cleanup();
  return 1;
}

}  // namespace

int32_t crp_dr_zone(double south, double north) {
  int32_t zs = 0, zn = 0;
  arc_zone(south, &zs);
  arc_zone(north, &zn);
  if (zs == zn || zs < 1) return zs;
  const double limit = zs <= 9 ? kZoneLimit[zs - 1] : -kZoneLimit[zs - 10];
  const double d1 = limit - south, d2 = north - limit;
  return d2 >= d1 ? zs : zn;
}

double crp_series_scale(const char* name) {
  for (const series_row& row : kSeries)
    if (std::strncmp(name, row.name, std::strlen(row.name)) == 0) return row.scale;
  iError("Unknown Series Name %s", name);
  return 0;
}

namespace {

// What the CRP area import carries from data set to data set and from disc
// to disc.
struct crp_pass {
  dgiwg_header_set* set;
  import_request* rq;
  double scale;
  dg_colour_table* colours;
  dg_output* out;
  dg_area area;         // the output grid's outer box
  long found, skipped;  // data sets read, and left out for their texts
  // The series words of the chosen scale: a data set of such a series whose
  // text does not give its scale is still one the area may need.
  std::vector<std::string> series;
};

// The pass of an area import of the output `out` (its grid set) at scale
// 1:`scale`: the area's box and its wrap.
crp_pass begin_pass(dgiwg_header_set* set, import_request* rq, double scale,
                    dg_colour_table* colours, dg_output* out) {
  crp_pass p{};
  p.set = set;
  p.rq = rq;
  p.scale = scale;
  p.colours = colours;
  p.out = out;
  p.area = dg_area::of_output(*out);
  p.area.wrap_from_extents();
  return p;
}

// Adds the series words of the data sets of the chosen scale on the disc
// of `tree` that the pass does not know yet.
void add_series_of_scale(crp_pass& p, const cdrom* tree) {
  for (const DG_DR* dr = tree->dr; dr; dr = dr->next)
    if (dr->series && dr->series->SCA == p.scale &&
        std::find(p.series.begin(), p.series.end(), dr->suffix) == p.series.end())
      p.series.push_back(dr->suffix);
}

// Reads image `img` of a data set with rectangle `rect` into the output,
// its colours merged into the table. False after a message.
bool read_image(crp_pass& p, const DG_IMG* img, const double rect[4]) {
  const double* area = p.area.box;
  crp_image* image = crp_image_open(&img->img_spec);
  if (!image) {
    iError("Unable to get the CRP data.");
    return false;
  }
  dg_colour_map map;
  crp_merge_colormap(image, p.colours, &map);
  dg_source_grid grid;
  grid.x0 = p.area.wrapped(img->LSO);
  grid.y0 = img->PSO;
  grid.kx = img->ARV / 360.0;
  grid.ky = img->BRV / 360.0;
  grid.cols = crp_image_width(image);
  grid.rows = crp_image_height(image);
  const double image_rect[4] = {grid.x0, grid.x0 + grid.cols / grid.kx,
                                grid.y0 - grid.rows / grid.ky, grid.y0};
  // Spelled out rather than !p.area.meets: a NaN edge (an origin read as
  // NaN) fails none of these comparisons but would fail meets.
  if (area[0] >= image_rect[1] || area[1] <= image_rect[0] || area[2] >= image_rect[3] ||
      area[3] <= image_rect[2]) {
    crp_image_close(image);
    iError("Area  does not fall within the ZDR");
    return false;
  }
  dg_clip clip = p.area.clip(image_rect);
  clip.narrow(rect);
  ++p.found;
  const int16_t ok = crp_extract_tiff(image, grid, clip, map, p.out, kTitle);
  crp_image_close(image);
  if (ok != 1) {
    iError("Unable to get the CRP data.");
    return false;
  }
  return true;
}

// Reads data set `dr` of the disc of `tree` into the output when it is one
// of the chosen series that the area meets: its source records and image
// list first (the request's first file becomes its image). A data set whose
// text is missing or lacks what the import needs is left out with a note,
// rather than read as zeros into the image. False after a message.
bool read_data_set(crp_pass& p, cdrom* tree, const DG_DR* dr) {
  if (!dr->series) return true;
  const dg_series& s = *dr->series;
  const bool known = s.SCA > 0 && s.ZNA > 0 && s.BRV > 0;
  if (known ? s.SCA != p.scale
            : std::find(p.series.begin(), p.series.end(), dr->suffix) == p.series.end())
    return true;
  p.area.wrap_across(dr->SWO, dr->NEO);
  const double rect[4] = {p.area.wrapped(dr->SWO), p.area.wrapped(dr->NEO), dr->SWA, dr->NEA};
  if (!p.area.meets(rect)) return true;
  dgiwg_header_set* set = p.set;
  const std::string problem = crp_data_set_problem(set, dr->number);
  if (!problem.empty()) {
    iNote("CRP data set %s is skipped: %s", dr->name, problem.c_str());
    ++p.skipped;
    return true;
  }
  if (polar_zone(crp_dr_zone(dr->SWA, dr->NEA))) {
    iError("CRP Tolvane does not do polar yet");
    return false;
  }
  const int16_t number = dr->number;
  release_gen_sou(set);
  if (crp_read_sou(set, number) != 1) {
    if ((!set->gen || set->gen->sou_read != 1) && set->cancelled != 1)
      iError("Error on read of SOU");
    return false;
  }
  if (crp_cdrom_fill(tree, set, number) != 1) return false;
  const DG_IMG* img = dg_locate(tree, number, dr->series->ZNA);
  if (!img) return false;
  *p.rq->first_file = img->img_spec;
  return read_image(p, img, rect);
}

}  // namespace

int16_t crp_area_import(dgiwg_header_set* set, cdrom** tree, import_request* rq, double scale,
                        dg_colour_table* colours, dg_output* out) {
  crp_pass pass = begin_pass(set, rq, scale, colours, out);
  for (;;) {  // one pass per disc
    add_series_of_scale(pass, *tree);
    for (const DG_DR* dr = (*tree)->dr; dr; dr = dr->next)
      if (!read_data_set(pass, *tree, dr)) return dg_area_fail(tree, nullptr);
    // Every data set of the disc has been read: the corners found are
    // those whose output pixel holds data.
    const int32_t mask = dg_corners_read(*out);
    if (mask == CORNERS_ALL) break;
    if (pass.found == 0 && pass.skipped == 0)
      return dg_area_fail(tree, "Area  does not fall within this Dataset");

    // Corners are missing: ask for the next disc.
    FILE_SPEC thf;
    const int16_t more = dg_next_disc(rq, mask, "Mount next DGIWG CD-ROM", kThfName, &thf);
    if (more < 0) return dg_area_fail(tree, nullptr);
    if (more == 0) break;  // keep what has been read
    *tree = dg_cdrom_free(*tree);
    dgiwg_release_headers(set);
    *tree = read_disc(set, thf);
    if (!*tree) return dg_area_fail(tree, nullptr);
  }
  return dg_area_done(tree);
}

int32_t crp_entry(aoi_params* area) { return dg_run_entry(area, crp_import); }

}  // namespace dgiwg
