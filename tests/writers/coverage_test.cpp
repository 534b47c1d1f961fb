/*
 * Exercises the frame coverage export in its three-step use: coverage_open creates the files,
 * coverage_write adds each frame's areal coverage polygons with their attributes, and
 * coverage_close finishes them, in both the MIF/MID and the shapefile forms. Frame turns vectors
 * of vertices and attribute records into the rpf_frame_file the writer reads. Export runs each
 * test inside a fresh temporary folder, so the relative names given to coverage_open land there.
 * Outputs are checked byte by byte where the layout is fixed and, when the tools are installed,
 * read back with ogrinfo, shpdump and dbfdump. Failing opens and writes must leave no output files
 * behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/iface.h"
#include "core/raster.h"
#include "support/testutil.h"
#include "writers/coverage.h"

namespace {

using testutil::shell_quote;

// A synthetic parsed frame file: area 0 is the frame's quadrilateral
// (northwest, northeast, southeast, southwest), area 1 an explicit polygon
// given counter-clockwise, area 2 a degenerate polygon of two vertices.
struct Frame {
  // attrs, lats and lons run in parallel: entry i of each describes area i.
  std::vector<rpf_area_attributes> attrs;
  std::vector<rpf_areal_polygon> polys;
  std::vector<std::vector<double>> lats, lons;
  // Value-initialised, so every field that get() does not set is zero.
  rpf_frame_file file{};

  void add(const std::vector<double>& lat, const std::vector<double>& lon,
           const rpf_area_attributes& a) {
    lats.push_back(lat);
    lons.push_back(lon);
    attrs.push_back(a);
  }
  // The polygon records point into the vertex vectors, so they are rebuilt on each call; pointers
  // taken before a copy or a later add could refer to storage this object no longer uses. The
  // returned pointer stays meaningful only while the Frame lives unchanged.
  rpf_frame_file* get() {
    polys.clear();
    for (size_t i = 0; i < lats.size(); ++i)
      polys.push_back(
          rpf_areal_polygon{static_cast<int32_t>(lats[i].size()), lats[i].data(), lons[i].data()});
    file.has_attributes = 1;
    file.num_areals = static_cast<int32_t>(attrs.size());
    file.areal_attrs = attrs.data();
    file.areal_cov = polys.data();
    return &file;
  }
};

// Fills most attributes with distinct values. The horizontal absolute accuracy pair is marked
// absent by its zero accuracy, so its units value of 7 must not appear in any output.
rpf_area_attributes full_attributes() {
  rpf_area_attributes a{};
  std::strcpy(a.currency_date, "20060315");
  std::strcpy(a.production_date, "20060401");
  std::strcpy(a.significant_date, "20051231");
  std::strcpy(a.map_series, "JNC");
  std::strcpy(a.map_code, "JNC28");
  std::strcpy(a.old_horiz_datum, "WGE");
  std::strcpy(a.edition, "ED 7");
  std::strcpy(a.projection_code, "LC");
  a.proj_parm_a = 33.5f;
  a.proj_parm_b = 45.0f;
  std::strcpy(a.vert_datum, "MSL");
  std::strcpy(a.horiz_datum, "WGE");
  a.vert_abs_accuracy = 30;
  a.vert_abs_units = 1;
  a.horiz_abs_accuracy = 0;  // absent pair
  a.horiz_abs_units = 7;     // not written: its pair is absent
  std::strcpy(a.ellipsoid_code, "WE");
  a.nav_code = 3;
  std::strcpy(a.grid_code, "UT");
  a.east_mag_change = 0.25f;
  a.east_mag_units = 2;
  a.max_elevation = 4807.0;
  a.max_elevation_units = 1;
  a.max_elevation_lat = 45.8326;
  a.max_elevation_lon = 6.8652;
  std::strcpy(a.legend_file, "LEGEND.TXT");
  std::strcpy(a.image_source, "SPOT");
  a.gsd = 10;
  return a;
}

// Three areas: a clockwise quadrilateral with full attributes, then a triangle and a two-vertex
// line that share a sparse record. Only the first two should reach any output.
Frame sample_frame() {
  Frame f;
  f.add({46.0, 46.0, 45.0, 45.0}, {6.0, 7.0, 7.0, 6.0}, full_attributes());
  rpf_area_attributes b{};
  std::strcpy(b.currency_date, "a,\"b\"");  // a comma and quotes must not shift the columns
  std::strcpy(b.legend_file, "L2");
  f.add({45.2, 45.2, 45.6}, {6.2, 6.8, 6.5}, b);  // counter-clockwise triangle
  f.add({45.0, 45.5}, {6.0, 6.5}, b);             // two vertices: no area
  return f;
}

struct Export {
  std::string dir;
  // Switching into the temporary folder first lets the tests pass bare names such as "cover" to
  // coverage_open; iGetDir then fills startup_dir while that folder is current.
  Export() {
    dir = testutil::make_temp_dir("coverage");
    EXPECT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(iGetDir(&startup_dir), 1);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// Runs a shell command, fails the test on a nonzero exit, and returns what the command printed.
std::string run(const std::string& cmd) {
  std::string out;
  EXPECT_EQ(testutil::run_command(cmd, &out, true), 0) << cmd << "\n" << out;
  return out;
}

}  // namespace

// Only the extension of the last path component is replaced, and either slash separates
// components. A dot in a folder name, or the leading dot of a hidden name, starts no extension, so
// "maps/..cover.old" loses only ".old".
TEST(CoverageExport, FileNames) {
  struct Case {
    const char* name;
    const char* ext;
    const char* want;
  } cases[] = {
      {"cover", ".mif", "cover.mif"},
      {"cover.old", ".shp", "cover.shp"},
      {"maps\\set.2\\cover", ".mif", "maps\\set.2\\cover.mif"},
      {"maps/set.2/cover", ".dbf", "maps/set.2/cover.dbf"},
      {"maps/set.2/cover.x", ".mid", "maps/set.2/cover.mid"},
      {".cover", ".mif", ".cover.mif"},
      {"maps/.cover", ".shp", "maps/.cover.shp"},
      {"maps/..cover.old", ".shx", "maps/..cover.shx"},
  };
  for (const Case& c : cases) EXPECT_EQ(coverage_file_name(c.name, c.ext), c.want) << c.name;
}

// Fields are comma separated and strings are double-quoted. Each number prints with its column's
// precision: 33.5 as 33.5000000000, east_mag_change as 0.250000. Absent groups leave their fields
// empty.
TEST(CoverageExport, MidRows) {
  rpf_area_attributes a = full_attributes();
  EXPECT_EQ(coverage_mid_row(&a),
            "\"20060315\",\"20060401\",\"20051231\",\"JNC\",\"JNC28\",\"WGE\",\"ED 7\","
            "\"LC\",33.5000000000,45.0000000000,0.0000000000,0.0000000000,"
            "\"MSL\",\"WGE\",30,1,,,,,,,\"WE\",,3,\"UT\",0.250000,2,,,,,,,"
            "4807.000000,1,45.8326000000,6.8652000000,\"LEGEND.TXT\",\"SPOT\",10\n");
  rpf_area_attributes empty{};
  // An all-zero record leaves all 41 fields empty: 40 commas and a newline.
  EXPECT_EQ(coverage_mid_row(&empty), std::string(40, ',') + "\n");
  std::strcpy(empty.map_code, "X");  // without a map series the group is absent
  std::strcpy(empty.image_source, "I\"Q");
  // The embedded quote is doubled. Setting the image source brings its group's gsd in as 0, and
  // these are the only fields written.
  EXPECT_EQ(coverage_mid_row(&empty), std::string(39, ',') + "\"I\"\"Q\",0\n");
}

TEST(CoverageExport, MifMidPairReadsInOgr) {
  if (!testutil::have_tool("ogrinfo")) GTEST_SKIP();
  Export e;
  FILE *mif, *mid, *none;
  // The last extension of "sub.dir.less" is replaced, so the pair is sub.dir.mif and sub.dir.mid.
  // The third handle is used only for shapefiles and comes back null.
  ASSERT_EQ(coverage_open("sub.dir.less", COVERAGE_MIF, &mif, &mid, &none), 0);
  ASSERT_TRUE(mif && mid);
  EXPECT_EQ(none, nullptr);
  Frame f = sample_frame();
  EXPECT_EQ(coverage_write(mif, mid, none, f.get(), COVERAGE_MIF), 0);
  rpf_frame_file bare{};  // a frame without an attribute section adds nothing
  EXPECT_EQ(coverage_write(mif, mid, none, &bare, COVERAGE_MIF), 0);
  bare.has_attributes = 1;  // nor does one that claims areas but holds none
  bare.num_areals = 2;
  EXPECT_EQ(coverage_write(mif, mid, none, &bare, COVERAGE_MIF), 0);
  EXPECT_EQ(coverage_close(mif, mid, none, COVERAGE_MIF), 0);

  std::string mif_text = testutil::read_file(e.path("sub.dir.mif"));
  // rfind from position 0 checks that the text starts with this header: version, comma delimiter,
  // the coordinate system line, the 41 columns and the first column.
  EXPECT_EQ(mif_text.rfind(
                "Version 2\nDelimiter \",\"\nCoordSys Earth Projection 1, 104\nColumns     41\n"
                "     CURR_DATE char(8)\n",
                0),
            0u);
  EXPECT_NE(mif_text.find("     PROJPARMA float\n"), std::string::npos);
  EXPECT_NE(mif_text.find("     VERABSACCU integer\n"), std::string::npos);
  // The quadrilateral's region repeats its first vertex, so four corners give five points, written
  // longitude first.
  EXPECT_NE(mif_text.find("Region 1\n5\n6.000000\t46.000000\n7.000000\t46.000000\n"),
            std::string::npos);
  EXPECT_EQ(testutil::occurrences(mif_text, "Region 1\n"),
            2);  // the two-vertex area is passed over
  std::string mid_text = testutil::read_file(e.path("sub.dir.mid"));
  // There is one MID row per region written, so the skipped two-vertex area has no row either.
  EXPECT_EQ(testutil::occurrences(mid_text, "\n"), 2);

  std::string out = run("ogrinfo -ro -al " + shell_quote(e.path("sub.dir.mif")));
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("GSD: Integer"), std::string::npos) << out;
  EXPECT_NE(out.find("CURR_DATE (String) = a,\"b\""), std::string::npos) << out;
  EXPECT_NE(out.find("LEGENDNAM (String) = L2"), std::string::npos) << out;
  EXPECT_NE(out.find("MAXELEVLAT (Real) = 45.8326"), std::string::npos) << out;
  EXPECT_NE(out.find("POLYGON ((6 46,7 46,7 45,6 45,6 46))"), std::string::npos) << out;
  // 41 columns.
  std::string fields = run("ogrinfo -ro -so -al " + shell_quote(e.path("sub.dir.mif")));
  // ogrinfo prints one line per field with its type, and the three kinds together must count the
  // 41 columns.
  long n = 0;
  for (const char* kind : {": String (", ": Real (", ": Integer ("})
    n += testutil::occurrences(fields, kind);
  EXPECT_EQ(n, 41) << fields;
}

TEST(CoverageExport, ShapefileReadsInShapelibAndOgr) {
  if (!testutil::have_tool("shpdump") || !testutil::have_tool("dbfdump") ||
      !testutil::have_tool("ogrinfo"))
    GTEST_SKIP();
  Export e;
  FILE *shp, *shx, *dbf;
  // The shapefile form opens three files: .shp, .shx and .dbf.
  ASSERT_EQ(coverage_open("cover", COVERAGE_SHAPE, &shp, &shx, &dbf), 0);
  Frame f = sample_frame();
  Frame g;
  g.add({47.0, 47.0, 46.0, 46.0}, {-1.5, 0.5, 0.5, -1.5}, full_attributes());
  EXPECT_EQ(coverage_write(shp, shx, dbf, f.get(), COVERAGE_SHAPE), 0);
  EXPECT_EQ(coverage_write(shp, shx, dbf, g.get(), COVERAGE_SHAPE), 0);
  EXPECT_EQ(coverage_close(shp, shx, dbf, COVERAGE_SHAPE), 0);

  std::vector<uint8_t> s = testutil::read_bytes(e.path("cover.shp"));
  std::vector<uint8_t> x = testutil::read_bytes(e.path("cover.shx"));
  std::vector<uint8_t> d = testutil::read_bytes(e.path("cover.dbf"));
  // Quadrilateral record: 64 words; triangle: 24 + 8 x 4 = 56 words.
  ASSERT_EQ(s.size(), 100u + (8 + 128) + (8 + 112) + (8 + 128));
  // The header's file length counts 16-bit words, so it is the whole file size halved.
  EXPECT_EQ(get_be32(&s[24]), s.size() / 2);
  // Offset 104 is the first record's content length, which follows its 4-byte record number.
  EXPECT_EQ(get_be32(&s[104]), 64u);
  EXPECT_EQ(x.size(), 100u + 3 * 8);
  // The index holds a 100-byte header and one 8-byte entry per record: 124 bytes, or 62 words.
  EXPECT_EQ(get_be32(&x[24]), 62u);
  EXPECT_EQ(get_be32(&x[100]), 50u);
  EXPECT_EQ(get_be32(&x[104]), 64u);
  // Each index entry gives its record's offset in words. The second record starts after the
  // 50-word file header, the first record's 4-word header and its 64 words of content.
  EXPECT_EQ(get_be32(&x[108]), 50u + 4 + 64);
  // Overall box over every area.
  EXPECT_EQ(get_le_f64(&s[36]), -1.5);
  EXPECT_EQ(get_le_f64(&s[44]), 45.0);
  EXPECT_EQ(get_le_f64(&s[52]), 7.0);
  EXPECT_EQ(get_le_f64(&s[60]), 47.0);
  // The table: 42 fields, header 1377, record 515, three records.
  ASSERT_EQ(d.size(), 1377u + 3 * 515);
  EXPECT_EQ(get_le32(&d[4]), 3u);
  EXPECT_EQ(get_le16(&d[8]), 1377u);
  // Each record is 515 bytes: one deletion-flag byte plus the field widths.
  EXPECT_EQ(get_le16(&d[10]), 515u);

  std::string out = run("shpdump " + shell_quote(e.path("cover.shp")));
  EXPECT_NE(out.find("Shapefile Type: Polygon   # of Shapes: 3"), std::string::npos) << out;
  // There are two quadrilaterals of five closed points and one triangle of four; the two-vertex
  // area is left out here too.
  EXPECT_EQ(testutil::occurrences(out, "nVertices=5, nParts=1"), 2) << out;
  EXPECT_EQ(testutil::occurrences(out, "nVertices=4, nParts=1"), 1) << out;
  // Every ring clockwise, so readers take none of them for a hole.
  std::string valid = run("shpdump -validate " + shell_quote(e.path("cover.shp")));
  EXPECT_EQ(valid.find("Warning"), std::string::npos) << valid;

  std::string fields = run("dbfdump -h " + shell_quote(e.path("cover.dbf")));
  EXPECT_EQ(testutil::occurrences(fields, "Field "), 42) << fields;
  EXPECT_NE(fields.find("Title=`REC_NUM', Width=11"), std::string::npos) << fields;
  EXPECT_NE(fields.find("Title=`PROJPARMA', Width=22, Decimals=10"), std::string::npos) << fields;

  out = run("ogrinfo -ro -al " + shell_quote(e.path("cover.shp")));
  EXPECT_NE(out.find("Feature Count: 3"), std::string::npos) << out;
  // Record numbers start at 1, so the third shape, g's quadrilateral, carries 3.
  EXPECT_NE(out.find("REC_NUM (Integer64) = 3"), std::string::npos) << out;
  EXPECT_NE(out.find("CURR_DATE (String) = a,\"b\""), std::string::npos) << out;
  EXPECT_NE(out.find("HORABSACCU (Integer64) = 0"), std::string::npos) << out;  // pair absent
  EXPECT_NE(out.find("VERABSACC (Integer64) = 30"), std::string::npos) << out;
  EXPECT_NE(out.find("MAXELEV (Real) = 4807"), std::string::npos) << out;
  // The quadrilateral, already clockwise, keeps its order; the triangle below comes out reversed,
  // beginning with its last input vertex.
  EXPECT_NE(out.find("POLYGON ((6 46,7 46,7 45,6 45,6 46))"), std::string::npos) << out;
  // The counter-clockwise triangle is stored clockwise.
  EXPECT_NE(out.find("POLYGON ((6.5 45.6,6.8 45.2,6.2 45.2,6.5 45.6))"), std::string::npos) << out;
}

// With no frames written, the shapefile is only its 100-byte header, with a length of 50 words and
// an all-zero box. The table is only its 1377-byte header, with a record count of 0.
TEST(CoverageExport, EmptyExportHasZeroBoxAndNoRecords) {
  if (!testutil::have_tool("ogrinfo")) GTEST_SKIP();
  Export e;
  FILE *shp, *shx, *dbf;
  ASSERT_EQ(coverage_open("empty.shp", COVERAGE_SHAPE, &shp, &shx, &dbf), 0);
  EXPECT_EQ(coverage_close(shp, shx, dbf, COVERAGE_SHAPE), 0);
  std::vector<uint8_t> s = testutil::read_bytes(e.path("empty.shp"));
  ASSERT_EQ(s.size(), 100u);
  EXPECT_EQ(get_be32(&s[24]), 50u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get_le_f64(&s[36 + 8 * i]), 0.0);
  std::vector<uint8_t> d = testutil::read_bytes(e.path("empty.dbf"));
  ASSERT_EQ(d.size(), 1377u);
  EXPECT_EQ(get_le32(&d[4]), 0u);
  std::string out = run("ogrinfo -ro -al " + shell_quote(e.path("empty.shp")));
  EXPECT_NE(out.find("Feature Count: 0"), std::string::npos) << out;
}

TEST(CoverageExport, FailuresLeaveNoFiles) {
  Export e;
  FILE *a, *b, *c;
  // The .mid cannot be created (a directory has its name): nothing is left.
  ASSERT_EQ(mkdir(e.path("blocked.mid").c_str(), 0777), 0);
  testing::internal::CaptureStdout();
  // The failure is reported while opening, before any frame is written.
  EXPECT_EQ(coverage_open("blocked", COVERAGE_MIF, &a, &b, &c), ST_OPEN_FAILED);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Can not open the MIF output file name."), std::string::npos) << said;
  EXPECT_TRUE(a == nullptr && b == nullptr && c == nullptr);
  // No .mif is left behind, although the .mid is the file that failed.
  EXPECT_FALSE(testutil::file_exists(e.path("blocked.mif")));

  // A name that ends in a folder names no file (once "..mif", ".shp").
  for (const char* name : {".", "..", "blocked.mid/", "blocked.mid/.."}) {
    testing::internal::CaptureStdout();
    // Each of these names also fails in the shapefile form, with the message as its only effect.
    EXPECT_EQ(coverage_open(name, COVERAGE_SHAPE, &a, &b, &c), ST_OPEN_FAILED) << name;
    said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Can not open the Shapefile output file name."), std::string::npos) << said;
  }
  // Only the directory made above remains, and it is still empty, so no attempt left a file in
  // either folder.
  EXPECT_EQ(testutil::listing(e.dir), std::vector<std::string>{"blocked.mid"});
  EXPECT_EQ(testutil::listing(e.path("blocked.mid")), std::vector<std::string>{});

  // A full disc under the table: the export fails, names the file and the
  // reason, and removes its files.
  ASSERT_EQ(symlink("/dev/full", e.path("full.dbf").c_str()), 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(coverage_open("full", COVERAGE_SHAPE, &a, &b, &c), 0);
  Frame f = sample_frame();
  // Its result is not checked; the test requires only that coverage_close report the failure.
  coverage_write(a, b, c, f.get(), COVERAGE_SHAPE);
  EXPECT_EQ(coverage_close(a, b, c, COVERAGE_SHAPE), ST_WRITE_FAILED);
  said = testing::internal::GetCapturedStdout();
  // The message names the path as /dev/full together with the system's reason for the failed
  // write.
  EXPECT_NE(said.find("Unable to write the frame coverage output files.\n\n  /dev/full: No space "
                      "left on device\n"),
            std::string::npos)
      << said;
  // The .shp and .shx are removed too, even though their own writes met no error.
  EXPECT_FALSE(testutil::file_exists(e.path("full.shp")));
  EXPECT_FALSE(testutil::file_exists(e.path("full.shx")));
}
