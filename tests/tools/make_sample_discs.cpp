// Writes a small disc of every product the programs import, for running the
// console program over all of them (scripts/byte-check.sh does):
//   make_sample_discs DIR
// ("-h" or "--help" prints the usage text; a DIR that begins with "-" is
// refused with it, exit status 2.)
// Below DIR (see each writer below for its ground):
//   adrg/ adrg-west/ adrg-east/   ADRG: two data sets (one with two zones, a
//                                 legend), and the same two split over two discs
//   adri/                         ADRI, two data sets
//   asrp/ asrp-east/              ASRP and a second disc east of it
//   asrp-map/ asrp-rle4/ asrp-cdv/ ASRP: tile map with a tile missing and
//                                 runs of bytes; runs of half bytes (with a
//                                 map) in the NAM/NAM01.* layout; CDV dates
//   usrp/ usrp-south/ srg/        USRP north, USRP south (coded, mapped), SRG
//   crp/ crp-south/               CRP: two ONC data sets side by side and a
//                                 TPC one; a second disc south of them
//   it/maps.it it/second.it       IT: three maps (two scales), a fourth map east
//   rpf/ cadrg-east/              RPF: CADRG 2 x 2 frames with attributes,
//                                 CIB, CDTED, RDTED and an overview on one
//                                 disc; one CADRG frame east of it on a second
//   cac/ cac-east/                CAC: two product areas; a third east of them
//   dted/ dted-north/             DTED level 1: two cells (voids in one), and
//                                 a cell north of them with CD-ROM names
//   bathy/{dbdb5,dbdbv,dted,etopo5}  the bathymetric discs of the README
// The DTED cells are written by GDAL (gdal_translate). Exit status 0, or 1
// with the reason on standard error.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/adrg_disc_writer.h"
#include "support/cac_writer.h"
#include "support/crp_writer.h"
#include "support/dbdb5_sample.h"
#include "support/dgiwg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/it_writer.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"
#include "support/tool_folder.h"

namespace {

using Write = std::function<bool(const std::string& dir, std::string* error)>;

// ---- ADRG and ADRI ----

// The sample disc with a legend in the first data set's source file.
adrgw::Disc adrg_disc(adrgw::Product product) {
  adrgw::Disc disc = adrgw::sample_disc(product);
  if (product == adrgw::Product::ADRG) disc.sets[0].sources[0].legends = {adrgw::Legend{}};
  return disc;
}

// Data set `set` of the ADRG sample alone, on a disc of its own.
adrgw::Disc adrg_part(size_t set) {
  adrgw::Disc disc = adrg_disc(adrgw::Product::ADRG);
  disc.sets = {disc.sets[set]};
  return disc;
}

// ---- ASRP, USRP and SRG ----

// The ASRP sample, its data set named `name`, its image `east_of` images
// east of the sample's (0: the sample's own place).
dgiwgw::Disc asrp_disc(const std::string& name, int east_of) {
  dgiwgw::Disc disc = dgiwgw::sample_disc(dgiwgw::Product::ASRP);
  disc.sets[0].name = name;
  if (east_of > 0) {
    const dgiwgw::Layout l = dgiwgw::image_layout(disc, 0, 0);
    disc.sets[0].images[0].west = l.lso + east_of * l.cols * 360.0 / l.arv;
  }
  return disc;
}

// ASRP with a tile index map (a tile missing) and runs of bytes.
dgiwgw::Disc asrp_map() {
  dgiwgw::Disc disc = asrp_disc("MAPPED", 0);
  dgiwgw::apply_kind(&disc, "asrp-map");
  disc.sets[0].images[0].pcb = 8;
  return disc;
}

// ASRP in the NAM/NAM01.* layout, runs of half bytes with a map.
dgiwgw::Disc asrp_rle4() {
  dgiwgw::Disc disc = asrp_disc("HALFBY", 0);
  dgiwgw::apply_kind(&disc, "asrp-namedir");
  dgiwgw::apply_kind(&disc, "asrp-rle4");
  disc.sets[0].images[0].tim = true;
  return disc;
}

dgiwgw::Disc asrp_cdv() {
  dgiwgw::Disc disc = asrp_disc("CDVDAT", 0);
  dgiwgw::apply_kind(&disc, "asrp-cdv");
  return disc;
}

// USRP south of the equator, coded with a map.
dgiwgw::Disc usrp_south() {
  dgiwgw::Disc disc = dgiwgw::sample_disc(dgiwgw::Product::USRP);
  dgiwgw::apply_kind(&disc, "usrp-south");
  dgiwgw::apply_kind(&disc, "usrp-rle8");
  return disc;
}

// ---- CRP ----

// Data sets of 512 x 512 pixels (about half a degree in zone 1 at
// 1:1,000,000): ONC AB000001 from 20 N 10 E, ONC AB000002 east of it, and
// TPC AB000003 over the first at 1:500,000.
crpw::DataSet crp_set(const std::string& name, const std::string& image, int palette) {
  crpw::DataSet set;
  set.name = name;
  set.bad = image;
  set.width = set.height = 512;
  set.rows_per_strip = 100;
  set.palette = palette;
  return set;
}

crpw::Disc crp_disc() {
  crpw::DataSet onc = crp_set("AB000001", "IMAGE01.TIF", 0);
  crpw::DataSet east = crp_set("AB000002", "IMAGE02.TIF", 1);
  east.lso = onc.east();
  crpw::DataSet tpc = crp_set("AB000003", "IMAGE03.TIF", 2);
  tpc.prt = "CRP TPC";
  tpc.scale = 500000;
  crpw::Disc disc;
  disc.sets = {onc, east, tpc};
  return disc;
}

// ONC AB000004 south of AB000001, on a disc whose header is named as a
// CD-ROM shows it.
crpw::Disc crp_south() {
  crpw::DataSet south = crp_set("AB000004", "IMAGE04.TIF", 3);
  south.pso = crp_set("", "", 0).south();
  crpw::Disc disc;
  disc.sets = {south};
  disc.thf = "TRANSH01.THF;1";
  return disc;
}

// ---- IT ----

// The maps, in UTM zone 32 (ED50) near 55.93 N 9 E, tiles of 16 x 12
// pixels: A, B and D at 4 m side by side from 500000 E, 6200000 N (D in a
// file of its own), C at 2.5 m inside A.
struct ItSheet {
  const char* number;
  double west, north;
  float resolution;
  int16_t tiles_x, tiles_y;
  itw::Coding coding;
};

const ItSheet kItSheets[] = {
    {"A-4M", 500000, 6200000, 4.0f, 6, 4, itw::Coding::Mixed},
    {"B-4M", 500384, 6200000, 4.0f, 5, 4, itw::Coding::Delta},
    {"C-25", 500100, 6199980, 2.5f, 4, 3, itw::Coding::Raw},
    {"D-4M", 500704, 6200000, 4.0f, 5, 4, itw::Coding::Runs},
};

itw::Map it_map(int k) {
  const ItSheet& sheet = kItSheets[k];
  itw::Map map;
  map.sheet_number = sheet.number;
  map.west = sheet.west;
  map.north = sheet.north;
  map.resolution = sheet.resolution;
  map.tiles_x = sheet.tiles_x;
  map.tiles_y = sheet.tiles_y;
  map.coding = sheet.coding;
  map.seed = k;
  return map;
}

// maps.it (with the agency preamble): A with a frame that leaves out its
// edge pixels, B with a row-order tile table and a palette of its own, and
// C; second.it: D.
bool write_it(const std::string& dir, std::string* error) {
  if (!testutil::make_folders(dir, error)) return false;
  itw::File first;
  first.agency_preamble = true;
  first.maps = {it_map(0), it_map(1), it_map(2)};
  first.maps[0].frame = {
      {6200000, 500004}, {6200000, 500376}, {6199816, 500376}, {6199816, 500004}};
  first.maps[1].version = 0;
  first.maps[1].palette = itw::make_palette(20, 1);
  itw::File second;
  second.maps = {it_map(3)};
  return itw::write(dir + "/maps.it", first, nullptr, error) &&
         itw::write(dir + "/second.it", second, nullptr, error);
}

// ---- RPF ----

// The series of the first RPF disc, at the test writer's CADRG 1:500K
// intervals (CDTED: 1/1200 degree): CADRG and CIB over the same ground,
// CDTED frames of posts, RDTED further south-west, and a non-geographic
// CADRG overview.
struct RpfSeries {
  rpfw::Product product;
  const char* scale;
  char zone;
  int rows, cols;
  double nw_lat, nw_lon;
  const char* path;
};

const RpfSeries kRpfSeries[] = {
    {rpfw::Product::CADRG, "1:500K", '2', 2, 2, 40, -100, "./CADRG/ZONE2/"},
    {rpfw::Product::CIB, "10M", '2', 1, 2, 40, -100, "./CIB/ZONE2/"},
    {rpfw::Product::CDTED, "DTED1", '1', 1, 2, 40, -100, "./CDTED/Z1/"},
    {rpfw::Product::RDTED, "RDTED1", '1', 1, 1, 30, -120, "./RDTED/Z1/"},
    {rpfw::Product::CADRG, "OVERVIEW", '2', 1, 1, 40, -100, "./CADRG/OVERVIEW/"},
};

rpfw::Rect rpf_rect(const RpfSeries& series) {
  rpfw::Rect r = rpfw::sample_toc(series.product, series.rows, series.cols).rects[0];
  r.scale = series.scale;
  r.zone = series.zone;
  r.nw_lat = series.nw_lat;
  r.nw_lon = series.nw_lon;
  r.path = series.path;
  r.non_geo = r.scale == "OVERVIEW";
  rpfw::code_cdted_formula(&r);
  return r;
}

// Every series above on one disc; the CADRG frames carry attributes, the
// first also an areal coverage polygon.
rpfw::Toc rpf_disc() {
  rpfw::Toc toc;
  for (const RpfSeries& series : kRpfSeries) toc.rects.push_back(rpf_rect(series));
  for (rpfw::Frame& f : toc.rects[0].frames) f.attributes = rpfw::typical_attributes(0);
  toc.rects[0].frames[0].areal_polygons = {{{40.0, -100.0}, {39.5, -99.5}, {39.5, -100.0}}};
  return toc;
}

// One CADRG 1:500K frame east of the first disc's 2 x 2.
rpfw::Toc cadrg_east() {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
  rpfw::Rect& r = toc.rects[0];
  r.nw_lon = -100.0 + 2 * rpfw::kFrameEdge * r.interval_h;
  r.path = "./CADRG/EAST2/";
  return toc;
}

// ---- CAC ----

cacw::ProductArea cac_area(const std::string& name, double west, int salt) {
  cacw::ProductArea pa;
  pa.name = name;
  pa.bounds.south = -0.5;
  pa.bounds.north = 0.5;
  pa.bounds.west = west;
  pa.bounds.east = west + 1.0;
  pa.zone = 2;
  pa.salt = salt;
  return pa;
}

// Scale digit 3, zone 2, across the equator and the prime meridian.
cacw::Disc cac_disc() {
  cacw::Disc disc;
  disc.cd_id = "CD-1995-A-MAP3-00007";
  disc.pas = {cac_area("PA000001", -0.5, 0), cac_area("PA000002", 0.5, 1)};
  return disc;
}

cacw::Disc cac_east() {
  cacw::Disc disc;
  disc.cd_id = "CD-1995-A-MAP3-00008";
  disc.pas = {cac_area("PA000003", 1.5, 2)};
  return disc;
}

// ---- DTED ----

// A level 1 disc of the cells with these south-west corners.
dtedw::Disc dted_level1(const std::vector<std::pair<int, int>>& corners) {
  dtedw::Disc disc;
  disc.level = 1;
  for (const auto& [lat, lon] : corners) {
    dtedw::Cell cell;
    cell.lat = lat;
    cell.lon = lon;
    disc.cells.push_back(cell);
  }
  return disc;
}

// Cells 34 N 11 E and 34 N 12 E, a block of void posts in the second.
dtedw::Disc dted_disc() {
  dtedw::Disc disc = dted_level1({{34, 11}, {34, 12}});
  for (int profile = 300; profile < 306; ++profile)
    for (int point = 500; point < 504; ++point) disc.cells[1].voids.push_back({profile, point});
  return disc;
}

// Cell 35 N 12 E, named as a CD-ROM shows it.
dtedw::Disc dted_north() {
  dtedw::Disc disc = dted_level1({{35, 12}});
  disc.upper_case = true;
  return disc;
}

bool write_bathy(const std::string& dir, std::string* error) {
  bathysample::Paths paths;
  return bathysample::write(dir, &paths, error);
}

using namespace std::placeholders;

}  // namespace

const char kUsage[] =
    "usage: make_sample_discs DIR\n"
    "Writes a small disc of every product the programs import below the folder\n"
    "DIR (made when missing): adrg, adri, asrp, crp, it, rpf, cac, dted, ...;\n"
    "DIR/bathy holds the bathymetric discs (as make_bathy_sample DIR/bathy).\n"
    "A folder whose name begins with \"-\" is given as ./-NAME.\n";

int main(int argc, char** argv) {
  std::string top;
  int status = 0;
  if (!toolfolder::folder_word(argc, argv, kUsage, &top, &status)) return status;
  if (!toolfolder::made_folder(top, "make_sample_discs")) return 1;
  const std::vector<std::pair<std::string, Write>> discs = {
      {"adrg", std::bind(adrgw::write_disc, _1, adrg_disc(adrgw::Product::ADRG), _2)},
      {"adrg-west", std::bind(adrgw::write_disc, _1, adrg_part(0), _2)},
      {"adrg-east", std::bind(adrgw::write_disc, _1, adrg_part(1), _2)},
      {"adri", std::bind(adrgw::write_disc, _1, adrg_disc(adrgw::Product::ADRI), _2)},
      {"asrp", std::bind(dgiwgw::write_disc, _1, asrp_disc("ABCDEF", 0), _2)},
      {"asrp-east", std::bind(dgiwgw::write_disc, _1, asrp_disc("GHIJKL", 1), _2)},
      {"asrp-map", std::bind(dgiwgw::write_disc, _1, asrp_map(), _2)},
      {"asrp-rle4", std::bind(dgiwgw::write_disc, _1, asrp_rle4(), _2)},
      {"asrp-cdv", std::bind(dgiwgw::write_disc, _1, asrp_cdv(), _2)},
      {"usrp", std::bind(dgiwgw::write_disc, _1, dgiwgw::sample_disc(dgiwgw::Product::USRP), _2)},
      {"usrp-south", std::bind(dgiwgw::write_disc, _1, usrp_south(), _2)},
      {"srg", std::bind(dgiwgw::write_disc, _1, dgiwgw::sample_disc(dgiwgw::Product::SRG), _2)},
      {"crp", std::bind(crpw::write_disc, _1, crp_disc(), _2)},
      {"crp-south", std::bind(crpw::write_disc, _1, crp_south(), _2)},
      {"it", write_it},
      {"rpf", std::bind(rpfw::write_disc, _1, rpf_disc(), _2)},
      {"cadrg-east", std::bind(rpfw::write_disc, _1, cadrg_east(), _2)},
      {"cac", std::bind(cacw::write_disc, _1, cac_disc(), _2)},
      {"cac-east", std::bind(cacw::write_disc, _1, cac_east(), _2)},
      {"dted", std::bind(dtedw::write_disc, _1, dted_disc(), _2)},
      {"dted-north", std::bind(dtedw::write_disc, _1, dted_north(), _2)},
      {"bathy", write_bathy},
  };
  for (const auto& [name, write] : discs) {
    std::string error;
    if (!write(top + "/" + name, &error)) {
      std::fprintf(stderr, "make_sample_discs: %s: %s\n", name.c_str(),
                   error.empty() ? "cannot write the disc" : error.c_str());
      return 1;
    }
  }
  return 0;
}
