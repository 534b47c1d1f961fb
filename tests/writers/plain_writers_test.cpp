// Rules shared by the plain writers: a raster the format cannot hold is
// refused before any file exists, a full disk fails the write and leaves no
// file behind, and a directory that cannot be entered creates nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "plain_fixtures.h"
#include "support/dted_check.h"
#include "support/gdal_readback.h"
#include "support/placement.h"
#include "support/testutil.h"
#include "writers/arcgrid.h"
#include "writers/bmp.h"
#include "writers/dxf.h"
#include "writers/lan.h"
#include "writers/lattice.h"
#include "writers/pnm.h"
#include "writers/sgi.h"
#include "writers/sun.h"
#include "writers/usgs_dem.h"
#include "writers/vista.h"
#include "writers/vrml.h"

using namespace plain;

namespace {

struct Writer {
  const char* label;
  std::function<int32_t(RASTER*, FILE_SPEC)> write;
  const char* name;                // output name given
  std::vector<const char*> files;  // files it creates
  std::vector<int32_t> refused;    // colour types it cannot hold
  const char* not_valid;           // its not-valid message
};

const std::vector<Writer>& writers() {
  static const std::vector<Writer> table = {
      {"sun",
       raster_to_sun,
       "o.srs",
       {"o.srs"},
       {COLOR_DATA},
       "SUN RASTER output not valid for this type of data"},
      {"lan", raster_to_lan, "o.lan", {"o.lan"}, {}, ""},
      {"pnm",
       raster_to_pnm,
       "o.pnm",
       {"o.pnm"},
       {COLOR_DATA},
       "PNM output not valid for this type of data"},
      {"bmp",
       raster_to_bmp,
       "o.bmp",
       {"o.bmp"},
       {COLOR_DATA},
       "BMP output not valid for this type of data"},
      {"sgi",
       raster_to_sgi,
       "o.rgb",
       {"o.rgb"},
       {COLOR_DATA},
       "SGI RGB output not valid for this type of data"},
      {"vrml", raster_to_vrml, "o.wrl", {"o.wrl"}, {}, ""},
      {"dxf",
       raster_to_dxf,
       "o.dxf",
       {"o.dxf"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "DXF output not valid for this type of data"},
      {"vista",
       raster_to_vista,
       "o.dem",
       {"o.dem"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "Vista output not valid for this type of data"},
      {"lattice",
       raster_to_lattice,
       "o.lat",
       {"o.lat"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "LATTICE output not valid for this type of data"},
      {"ascii grid",
       [](RASTER* r, FILE_SPEC s) { return raster_to_arcgrid(r, s, 0); },
       "o.asc",
       {"o.asc"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "ARC/Info Grid output not valid for this type of data"},
      {"float grid",
       [](RASTER* r, FILE_SPEC s) { return raster_to_arcgrid(r, s, 1); },
       "o.fil",
       {"o.fil", "o.hdr"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "ARC/Info Grid output not valid for this type of data"},
      {"dem",
       raster_to_dem,
       "o",
       {"o.dem"},
       {COLOR_INDIRECT, COLOR_RGB, COLOR_GREY},
       "DEM output not valid for this type of data"},
  };
  return table;
}

// A colour type every writer of the table accepts.
int32_t accepted_type(const Writer& writer) {
  for (int32_t type : {COLOR_DATA, COLOR_GREY})
    if (std::find(writer.refused.begin(), writer.refused.end(), type) == writer.refused.end())
      return type;
  return COLOR_RGB;
}

}  // namespace

TEST(PlainWriters, RefuseWhatTheFormatCannotHoldBeforeCreatingTheFile) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.label);
    for (int32_t type : writer.refused) {
      const std::string dir = testutil::make_temp_dir("refuse");
      OwnedRaster raster = formula_raster(type, 4, 3);
      testing::internal::CaptureStdout();
      EXPECT_EQ(writer.write(raster.get(), spec_in(dir, writer.name)), ST_NOT_VALID);
      EXPECT_NE(testing::internal::GetCapturedStdout().find(writer.not_valid), std::string::npos);
      for (const char* file : writer.files)
        EXPECT_FALSE(testutil::file_exists(dir + "/" + file)) << file;
    }
    // A damaged record (no data matrix) is refused as well.
    const std::string dir = testutil::make_temp_dir("refuse");
    OwnedRaster raster = formula_raster(accepted_type(writer), 4, 3);
    void* data = raster->data_matrix;
    raster->data_matrix = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.write(raster.get(), spec_in(dir, writer.name)), ST_NOT_VALID);
    testing::internal::GetCapturedStdout();
    raster->data_matrix = static_cast<decltype(raster->data_matrix)>(data);
    for (const char* file : writer.files)
      EXPECT_FALSE(testutil::file_exists(dir + "/" + file)) << file;
  }
}

TEST(PlainWriters, RefuseSizesTheirHeaderFieldsCannotHold) {
  // The width is checked before any row is read, so a record that claims
  // more columns than its data matrix holds is never read.
  const struct {
    const char* label;
    std::function<int32_t(RASTER*, FILE_SPEC)> write;
    int32_t color_type;
  } cases[] = {{"sun", raster_to_sun, COLOR_GREY},
               {"bmp", raster_to_bmp, COLOR_GREY},
               {"sgi", raster_to_sgi, COLOR_GREY},
               {"vista", raster_to_vista, COLOR_DATA},
               {"lattice", raster_to_lattice, COLOR_DATA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = testutil::make_temp_dir("huge");
    OwnedRaster raster = formula_raster(c.color_type, 4, 1);
    raster->cols = INT32_MAX;
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.write(raster.get(), spec_in(dir, "huge")), ST_NOT_VALID);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(testutil::file_exists(dir + "/huge"));
  }
}

TEST(PlainWriters, OutputStepReportsARefusalAsAFailedSave) {
  const std::string dir = testutil::make_temp_dir("refuse");
  OwnedRaster raster = formula_raster(COLOR_DATA, 4, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(save_as(raster.get(), 7, dir + "/data.bmp"), 0);
  EXPECT_NE(
      testing::internal::GetCapturedStdout().find("BMP output not valid for this type of data"),
      std::string::npos);
  EXPECT_FALSE(testutil::file_exists(dir + "/data.bmp"));
}

TEST(PlainWriters, FullDiskFailsAndLeavesNoFile) {
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.label);
    const std::string dir = testutil::make_temp_dir("full");
    // The data file lands on a full device.
    const std::string target = dir + "/" + writer.files[0];
    ASSERT_EQ(::symlink("/dev/full", target.c_str()), 0);
    OwnedRaster raster = formula_raster(accepted_type(writer), 6, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.write(raster.get(), spec_in(dir, writer.name)), ST_WRITE_FAILED);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Can not write the"), std::string::npos) << printed;
    // The link given as the data file stays; no other file is left.
    EXPECT_TRUE(testutil::is_symlink(target));
    for (size_t i = 1; i < writer.files.size(); ++i)
      EXPECT_FALSE(testutil::file_exists(dir + "/" + writer.files[i])) << writer.files[i];
  }
}

TEST(PlainWriters, UnusableDirectoryCreatesNothing) {
  const std::string cwd = testutil::make_temp_dir("cwd");
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  for (const Writer& writer : writers()) {
    SCOPED_TRACE(writer.label);
    const std::string dir = testutil::make_temp_dir("nodir");
    testutil::write_file(dir + "/plain_file", "x");
    OwnedRaster raster = formula_raster(accepted_type(writer), 4, 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.write(raster.get(), spec_in(dir + "/plain_file/sub", writer.name)),
              ST_OPEN_FAILED);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Can not open the"), std::string::npos);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    for (const char* file : writer.files)
      EXPECT_FALSE(testutil::file_exists(cwd + "/" + file)) << file;
  }
}

TEST(PlainWriters, GeoreferencedOutputsAgreeWithTheGeoTiff) {
  // One raster of unequal cells, written in every georeferenced format
  // through the output step: GDAL must find the GeoTIFF's grid in each.
  // The corners and sizes are exact in single precision, which the LAN
  // header holds.
  const struct {
    const char* what;
    int32_t projection;
    double west, north, pixel_width, pixel_height;
    double zone, hemisphere;  // center_y, center_x of a UTM raster
    double tolerance;         // 1e-9 degrees or 1 mm
  } cases[] = {
      {"geographic", 0, -73.125, 41.5, 0.25, 0.125, 41.0, -72.0, 1e-9},
      {"UTM 32 north", 5, 412340.0, 5432100.0, 20.0, 30.0, 32.0, 1.0, 1e-3},
      {"UTM 33 south", 5, 412340.0, 6123450.0, 20.0, 30.0, 33.0, -1.0, 1e-3},
  };
  const struct {
    int32_t code;
    const char* name;
    const char* read_name;
    bool geographic_only;
  } outputs[] = {{12, "m.tab", "m.tif", false}, {15, "w.tfw", "w.tif", false},
                 {2, "g.lan", "g.lan", false},  {18, "g.asc", "g.asc", false},
                 {19, "f.fil", "f.fil", false}, {21, "d", "d.dem", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testutil::make_temp_dir("agree");
    OwnedRaster raster = formula_raster(COLOR_DATA, 7, 5);
    raster->projection = c.projection;
    place_grid(raster.get(), c.pixel_width, c.pixel_height, c.west, c.north);
    raster->center_y = c.zone;
    raster->center_x = c.hemisphere;
    raster->north = 0;  // elevations are placed from the south-west post
    raster->east = 0;
    testing::internal::CaptureStdout();  // the grids' unequal-cell warning
    ASSERT_EQ(save_as(raster.get(), 4, dir + "/ref.tif"), 1);
    const gdal_readback::Raster reference = gdal_readback::read(dir + "/ref.tif");
    ASSERT_TRUE(reference.ok) << reference.error;
    const double want[6] = {c.west, c.pixel_width, 0, c.north, 0, -c.pixel_height};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(reference.geotransform[k], want[k], 1e-12) << k;
    for (const auto& output : outputs) {
      if (output.geographic_only && c.projection != 0) continue;
      SCOPED_TRACE(output.name);
      ASSERT_EQ(save_as(raster.get(), output.code, dir + "/" + output.name), 1);
      const gdal_readback::Raster image = gdal_readback::read(dir + "/" + output.read_name);
      ASSERT_TRUE(image.ok) << image.error;
      ASSERT_TRUE(image.has_geotransform);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(image.geotransform[k], reference.geotransform[k], c.tolerance) << k;
      EXPECT_EQ(image.pixels[0], reference.pixels[0]);
    }
    testing::internal::GetCapturedStdout();
  }
}

TEST(PlainWriters, MeshVerticesLieWhereGdalPlacesTheSamples) {
  // The DXF mesh and the 3D shapefile of one raster of unequal cells, read
  // through OGR: every vertex must fall on the centre of a pixel of the
  // GeoTIFF and of the USGS DEM of the same raster as GDAL reads them, and
  // carry that pixel's value as its height; together the vertices cover
  // every sample.
  const std::string dir = testutil::make_temp_dir("mesh");
  OwnedRaster raster = formula_raster(COLOR_DATA, 5, 4);
  place_grid(raster.get(), 0.25, 0.125, -73.125, 41.5);
  raster->north = 0;  // elevations are placed from the south-west post
  raster->east = 0;
  for (const auto& output : {std::make_pair(4, "ref.tif"), std::make_pair(21, "d"),
                             std::make_pair(20, "m.dxf"), std::make_pair(22, "s.shp")})
    ASSERT_EQ(save_as(raster.get(), output.first, dir + "/" + output.second), 1) << output.second;
  std::vector<placement::Raster> refs;
  std::string error;
  ASSERT_TRUE(placement::read_rasters({dir + "/ref.tif", dir + "/d.dem"}, &refs, &error)) << error;
  for (const placement::Raster& ref : refs) ASSERT_TRUE(ref.has_geotransform);
  for (const char* name : {"m.dxf", "s.shp"}) {
    SCOPED_TRACE(name);
    std::vector<std::array<double, 3>> points;
    ASSERT_TRUE(dtedcheck::read_vertices(dir + "/" + name, &points, &error)) << error;
    std::set<std::pair<long, long>> seen;
    long off = 0;
    std::ostringstream offs;
    for (const auto& p : points)
      for (size_t k = 0; k < refs.size(); ++k) {
        const placement::Raster& ref = refs[k];
        const double px = (p[0] - ref.gt[0]) / ref.gt[1], py = (p[1] - ref.gt[3]) / ref.gt[5];
        const double c = std::floor(px), r = std::floor(py);
        if (std::fabs(px - c - 0.5) > 1e-9 || std::fabs(py - r - 0.5) > 1e-9 || c < 0 ||
            c >= ref.width || r < 0 || r >= ref.height ||
            ref.at(0, static_cast<int>(c), static_cast<int>(r)) != p[2]) {
          ++off;
          offs << "off " << k << " " << p[0] << " " << p[1] << " " << p[2] << " " << px << " " << py
               << "\n";
        }
        seen.insert({static_cast<long>(c), static_cast<long>(r)});
      }
    EXPECT_FALSE(points.empty());
    EXPECT_EQ(20u, seen.size());
    EXPECT_EQ(0, off) << offs.str();
  }
}
