// The RPF listings through ostrandc: the table of contents ("RPF TOC", long
// and "-browseext" forms), frame files ("RPF FRAMEFILE": listing,
// "-rpfatts" and "-rpfclut" files) and the frame area ("RPF FRAMEAREA":
// listing, MIF/MID and shapefile export). Outputs are compared line for
// line with the goldens in tests/rpf/golden (the disc's directory written
// as @ROOT@; OSTRAND_UPDATE_GOLDEN=1 rewrites them) and their values with
// what GDAL and OGR read from the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "rpf_testing.h"
#include "support/gdal_oracle.h"
#include "support/testutil.h"

namespace {

using rpfw::Attribute;
using rpfw::Frame;
using rpfw::Product;

const char kGolden[] = OSTRAND_SOURCE_DIR "/tests/rpf/golden/";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Compares `text` (the disc root replaced by @ROOT@) with the golden file.
void expect_golden(const std::string& name, const std::string& root, const std::string& text) {
  const std::string ours = replace_all(text, root, "@ROOT@");
  const std::string path = kGolden + name;
  if (std::getenv("OSTRAND_UPDATE_GOLDEN")) testutil::write_file(path, ours);
  const std::string golden = testutil::read_file(path);
  std::istringstream a(ours), b(golden);
  std::string la, lb;
  int line = 0;
  while (true) {
    ++line;
    const bool ga = static_cast<bool>(std::getline(a, la)),
               gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    ASSERT_EQ(gb ? lb : "<end>", ga ? la : "<end>") << name << " line " << line;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// The value after "label " on the first line that begins with it.
std::string value_of(const std::vector<std::string>& lines, const std::string& label,
                     bool* found = nullptr) {
  for (const std::string& l : lines)
    if (l.compare(0, label.size() + 1, label + " ") == 0) {
      if (found) *found = true;
      return l.substr(label.size() + 1);
    }
  if (found) *found = false;
  return "";
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// Chart updates of a frame: a date, subframes 7 and 35, a description of
// 200 characters.
std::vector<Attribute> chart_updates() {
  std::string description;
  for (int i = 0; i < 200; ++i) description += static_cast<char>('A' + i % 26);
  return {{24, 3, 0, "19990704"},
          {24, 4, 0, rpfw::u16_value(2) + rpfw::u16_value(7) + rpfw::u16_value(35)},
          {24, 6, 0, rpfw::u16_value(200) + description}};
}

// Attributes of both areas of a frame and the explicit polygon of area 1,
// which lies inside the frame.
void add_areas(Frame* f, const rpfw::Rect& r) {
  f->attributes = rpfw::typical_attributes(0);
  for (const Attribute& a : rpfw::typical_attributes(1)) f->attributes.push_back(a);
  const double lat = r.nw_lat - (f->row + 0.5) * 1536 * r.interval_v;
  const double lon = r.nw_lon + (f->col + 0.5) * 1536 * r.interval_h;
  f->areal_polygons = {{{lat + 0.5, lon - 0.5},
                        {lat + 0.5, lon + 0.5},
                        {lat - 0.5, lon + 0.5},
                        {lat - 0.5, lon - 0.5}}};
}

// The listing disc: CADRG 1:500K zone 2 with 2 x 2 frames (each with two
// areas; frame 0 with chart updates and two image comments), CADRG 1:500K
// zone 3 with one frame and an overview rectangle with one frame (given
// geographic corners: GDAL refuses a table with pixel corners).
rpfw::Toc listing_disc() {
  rpfw::Toc toc = rpfw::sample_toc(Product::CADRG, 2, 2);
  rpfw::Rect& a = toc.rects[0];
  for (Frame& f : a.frames) add_areas(&f, a);
  for (const Attribute& u : chart_updates()) a.frames[0].attributes.push_back(u);
  a.frames[0].image_comments = 2;

  rpfw::Toc z3 = rpfw::sample_toc(Product::CADRG, 1, 1);
  z3.rects[0].zone = '3';
  z3.rects[0].nw_lat = 52.0;
  z3.rects[0].path = "./CADRG/ZONE3/";
  toc.rects.push_back(z3.rects[0]);

  rpfw::Toc ov = rpfw::sample_toc(Product::CADRG, 1, 1);
  ov.rects[0].scale = "OVERVIEW";
  ov.rects[0].path = "./CADRG/OVERVIEW/";
  ov.rects[0].frames[0].coverage = false;
  ov.rects[0].frames[0].name = "OVERVIEW.OV1";
  toc.rects.push_back(ov.rects[0]);
  return toc;
}

// A CIB frame with attributes (the image source among them), the same
// frame as a bare RPF file (without a NITF header) and a CDTED frame,
// written apart from the disc.
Frame cib_frame() {
  Frame f;
  f.product = Product::CIB;
  f.name = "CIB00001.I12";
  f.nw_lat = 34.0;
  f.nw_lon = -100.0;
  f.interval_v = 90.0 / 49152;
  f.interval_h = 360.0 / 179712;
  f.attributes = rpfw::typical_attributes(0);
  return f;
}
Frame cdted_frame() {
  Frame f;
  f.product = Product::CDTED;
  f.name = "CDTED001.DT1";
  f.nw_lat = 35.0;
  f.nw_lon = -101.0;
  f.interval_v = f.interval_h = 1.0 / 1200;
  return f;
}

class RpfBrowse : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(testutil::make_temp_dir("rpf_browse"));
    toc_ = new rpfw::Toc(listing_disc());
    ASSERT_TRUE(rpfw::write_disc(*root_ + "/disc", *toc_));
    ASSERT_TRUE(rpfw::write_file(*root_ + "/CIB00001.I12", rpfw::frame_bytes(cib_frame())));
    ASSERT_TRUE(rpfw::write_file(*root_ + "/CDTED001.DT1", rpfw::frame_bytes(cdted_frame())));
    Frame bare = cib_frame();
    bare.name = "CIB00002.I12";
    bare.nitf = false;
    ASSERT_TRUE(rpfw::write_file(*root_ + "/CIB00002.I12", rpfw::frame_bytes(bare)));
  }
  static void TearDownTestSuite() {
    delete toc_;
    delete root_;
  }
  static std::string frame_path(int rect, int index) {
    const rpfw::Rect& r = toc_->rects[rect];
    return rpftest::frame_dir(*root_ + "/disc", r) + rpfw::frame_name(r, r.frames[index]);
  }
  static std::string run(const std::string& args, int* status) {
    std::string out;
    *status = testutil::run_ostrandc_line(*root_, args + " -nowrap", &out);
    return out;
  }
  static bool have_gdal() { return gdal_oracle::available(); }
  // What GDAL reports of a path (tests/support/gdal_oracle.py rpf-meta).
  static std::vector<std::string> gdal_meta(const std::string& path) {
    std::string out;
    gdal_oracle::run({"rpf-meta", path}, &out);
    return lines_of(out);
  }

  static std::string* root_;
  static rpfw::Toc* toc_;
};
std::string* RpfBrowse::root_ = nullptr;
rpfw::Toc* RpfBrowse::toc_ = nullptr;

// The long and short listings of the table of contents; GDAL's subdatasets
// have the rectangles' corners and frame counts.
TEST_F(RpfBrowse, TableOfContentsListings) {
  int status = -1;
  const std::string full = run("-browse RPF TOC -cd disc", &status);
  EXPECT_EQ(0, status) << full;
  expect_golden("toc_long.txt", *root_, full);
  // Only the geographic rectangles, each with the disc's root.
  const std::string brief = run("-browse RPF TOC -browseext -cd " + *root_ + "/disc/", &status);
  EXPECT_EQ(0, status);
  expect_golden("toc_short.txt", *root_, brief);

  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  // Each GDAL subdataset is the rectangle with its north-west corner and
  // frame counts. GDAL takes the south-east corner for the centre of the
  // last pixel: it lies within about one interval of the table's outer
  // corner.
  const std::vector<std::string> lines = lines_of(full);
  const std::vector<std::string> subs = gdal_meta(*root_ + "/disc/RPF/A.TOC");
  EXPECT_EQ(3u, subs.size());
  for (const std::string& sub : subs) {
    std::istringstream in(sub);
    std::string word;
    double ulx = 0, uly = 0, lrx = 0, lry = 0;
    long w = 0, h = 0;
    in >> word >> ulx >> uly >> lrx >> lry >> w >> h;
    bool matched = false;
    for (int k = 0; k < 3 && !matched; ++k) {
      const std::string n = "entries[0" + std::to_string(k) + "]";
      std::istringstream nw(value_of(lines, n + ".nw lat,lon  ")),
          se(value_of(lines, n + ".se lat,lon  "));
      std::istringstream frames(value_of(lines, n + ".frames v,h  ")),
          step(value_of(lines, n + ".interval v,h"));
      double nw_lat, nw_lon, se_lat, se_lon, iv, ih;
      long fv, fh;
      nw >> nw_lat >> nw_lon;
      se >> se_lat >> se_lon;
      frames >> fv >> fh;
      step >> iv >> ih;
      if (std::fabs(uly - nw_lat) > 1e-9 || std::fabs(ulx - nw_lon) > 1e-9 || w != fh * 1536 ||
          h != fv * 1536)
        continue;
      matched = true;
      EXPECT_LE(std::fabs(lry - se_lat), iv * 1.5) << sub;
      EXPECT_LE(std::fabs(lrx - se_lon), ih * 1.5) << sub;
    }
    EXPECT_TRUE(matched) << sub;
  }
}

// Frame listings of a CADRG frame (attributes, chart updates, comments,
// converters, the size of its band's look-up tables as "image num" and
// "image lut count"), a CIB frame, a CDTED frame (no colour table: the
// reader's message) and a frame without a NITF header (its first bytes
// listed as the NITF header, whose tag is not "RPFHDR"); the NITF fields,
// attributes and colour tables agree with GDAL's.
TEST_F(RpfBrowse, FrameFileListings) {
  const struct {
    std::string path, golden;
  } cases[] = {{frame_path(0, 0), "frame_cadrg.txt"},
               {*root_ + "/CIB00001.I12", "frame_cib.txt"},
               {*root_ + "/CDTED001.DT1", "frame_cdted.txt"},
               {*root_ + "/CIB00002.I12", "frame_bare.txt"}};
  std::map<std::string, std::string> listings;
  for (const auto& c : cases) {
    int status = -1;
    const std::string out = run("-browse RPF FRAMEFILE -cd " + c.path, &status);
    EXPECT_EQ(0, status) << c.golden;
    expect_golden(c.golden, *root_, out);
    listings[c.golden] = out;
  }

  if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  // Listing labels and the GDAL metadata items of the same NITF fields.
  const std::pair<const char*, const char*> fields[] = {
      {"file type and version", "NITF_FHDR"},
      {"compliance level", "NITF_CLEVEL"},
      {"system type", "NITF_STYPE"},
      {"originating station id", "NITF_OSTAID"},
      {"date and time", "NITF_FDT"},
      {"file title", "NITF_FTITLE"},
      {"security classification", "NITF_FSCLAS"},
      {"message copy number", "NITF_FSCOP"},
      {"number of copies", "NITF_FSCPYS"},
      {"originator's name", "NITF_ONAME"},
      {"originator's phone number", "NITF_OPHONE"},
      {"image iid", "NITF_IID1"},
      {"image idatim", "NITF_IDATIM"},
      {"image title", "NITF_ITITLE"},
      {"image source", "NITF_ISORCE"},
      {"image pv type", "NITF_PVTYPE"},
      {"image irep", "NITF_IREP"},
      {"image icat", "NITF_ICAT"},
      {"image bits per pixel", "NITF_ABPP"},
      {"image justification", "NITF_PJUST"},
      {"image icords", "NITF_ICORDS"},
      {"image ic", "NITF_IC"},
      {"image imode", "NITF_IMODE"},
      {"image imag", "NITF_IMAG"}};
  for (const auto& c : cases) {
    // GDAL has no reader for CDTED frames, nor for frames without a NITF
    // header.
    if (c.golden == "frame_cdted.txt" || c.golden == "frame_bare.txt") continue;
    const std::vector<std::string> ours = lines_of(listings[c.golden]);
    std::map<std::string, std::string> md;
    std::vector<std::string> ct;
    for (const std::string& l : gdal_meta(c.path)) {
      if (l.compare(0, 3, "md ") == 0) {
        const size_t sp = l.find(' ', 3);
        md[l.substr(3, sp - 3)] = sp == std::string::npos ? "" : l.substr(sp + 1);
      } else if (l.compare(0, 3, "ct ") == 0) {
        ct.push_back(l.substr(3));
      }
    }
    ASSERT_FALSE(md.empty()) << c.path;
    for (const auto& f : fields) {
      bool found = false;
      const std::string v = value_of(ours, f.first, &found);
      EXPECT_TRUE(found) << f.first;
      EXPECT_EQ(trim(md[f.second]), trim(v)) << c.golden << " " << f.first;
    }
    std::string igeolo;
    for (int k = 0; k < 4; ++k)
      igeolo += value_of(ours, "image igeolo lat [" + std::to_string(k) + "]") +
                value_of(ours, "image igeolo lon [" + std::to_string(k) + "]");
    EXPECT_EQ(md["NITF_IGEOLO"], igeolo) << c.golden;
    // The colour table, entry for entry (GDAL adds CADRG's transparent 216).
    size_t colours = 0;
    for (const std::string& l : ours) {
      int i, r, g, b;
      if (std::sscanf(l.c_str(), "pal[%d] R %d G %d B %d", &i, &r, &g, &b) != 4) continue;
      ASSERT_LT(static_cast<size_t>(i), ct.size());
      EXPECT_EQ(ct[i], std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b))
          << c.golden << " " << l;
      ++colours;
    }
    EXPECT_EQ(c.golden == "frame_cib.txt" ? 256u : 216u, colours) << c.golden;
  }
}

// "-rpfatts" and "-rpfclut" files of a CADRG and a CIB frame; a frame
// without attributes writes no file; a file that cannot be created fails the
// listing (exit status 1) and leaves nothing behind; a path that does not
// fit is refused.
TEST_F(RpfBrowse, AttributeAndColourTableFiles) {
  const std::string out_dir = *root_ + "/out";
  testutil::run_command("mkdir -p " + testutil::shell_quote(out_dir), nullptr);
  const struct {
    std::string frame, att_name, golden;
  } cases[] = {{frame_path(0, 0), "0000001A.JN2att", "cadrg"},
               {*root_ + "/CIB00001.I12", "CIB00001.I12att", "cib"}};
  for (const auto& c : cases) {
    int status = -1;
    std::string out = run("-browse RPF FRAMEFILE -cd " + c.frame + " -rpfatts " + out_dir, &status);
    EXPECT_EQ(0, status) << out;
    EXPECT_EQ("", out);
    expect_golden("atts_" + c.golden + ".txt", *root_,
                  testutil::read_file(out_dir + "/" + c.att_name));
    out = run(
        "-browse RPF FRAMEFILE -cd " + c.frame + " -rpfclut " + out_dir + "/" + c.golden + ".clut",
        &status);
    EXPECT_EQ(0, status) << out;
    expect_golden("clut_" + c.golden + ".txt", *root_,
                  testutil::read_file(out_dir + "/" + c.golden + ".clut"));
  }

  // Relative paths count from the directory the command started in, never
  // from the frame's directory on the disc.
  testutil::run_command("mkdir -p " + testutil::shell_quote(*root_ + "/rel"), nullptr);
  for (const std::string& option :
       {std::string("-rpfatts rel"), std::string("-rpfclut rel/a.clut")}) {
    int status = -1;
    const std::string out =
        run("-browse RPF FRAMEFILE -cd " + frame_path(0, 0) + " " + option, &status);
    EXPECT_EQ(0, status) << option << "\n" << out;
  }
  EXPECT_NE("", testutil::read_file(*root_ + "/rel/0000001A.JN2att"));
  EXPECT_NE("", testutil::read_file(*root_ + "/rel/a.clut"));

  int status = -1;
  // The zone 3 frame has no attributes: no file, nothing shown.
  std::string out = run(
      "-browse RPF FRAMEFILE -cd " + frame_path(1, 0) + " -rpfatts " + out_dir + "/none", &status);
  EXPECT_EQ(0, status);
  EXPECT_EQ("", out);
  EXPECT_FALSE(testutil::file_exists(out_dir + "/none"));

  out =
      run("-browse RPF FRAMEFILE -cd " + frame_path(0, 0) + " -rpfatts " + out_dir + "/missing/dir",
          &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ("Error cannot open RPF attributes file " + out_dir + "/missing/dir/0000001A.JN2att\n",
            out);
  out = run(
      "-browse RPF FRAMEFILE -cd " + frame_path(0, 0) + " -rpfclut " + out_dir + "/missing/x.clut",
      &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ("Error cannot open RPF color table file " + out_dir + "/missing/x.clut\n", out);
  // A full device: the file cannot be completed.
  if (testutil::file_exists("/dev/full")) {
    out = run("-browse RPF FRAMEFILE -cd " + frame_path(0, 0) + " -rpfclut /dev/full", &status);
    EXPECT_EQ(1, status);
    EXPECT_EQ("Error cannot open RPF color table file /dev/full\n", out);
  }
  // A path that, with the name, does not fit a file name.
  const std::string long_dir = out_dir + "/" + std::string(250 - out_dir.size(), 'd');
  out = run("-browse RPF FRAMEFILE -cd " + frame_path(0, 0) + " -rpfatts " + long_dir, &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, out.find("is too long")) << out;
}

// The frame area over all 2 x 2 frames of the zone 2 rectangle: the
// listing, and the MIF/MID and shapefile exports as OGR and dbfdump read
// them: one feature per area of every frame (the frame's quadrilateral and
// its explicit polygon), with the attribute columns.
TEST_F(RpfBrowse, FrameAreaListingAndExport) {
  const std::string area = " -parm 36 39 -99 -95 -rpfScale 1:500K";
  int status = -1;
  std::string out = run("-browse RPF FRAMEAREA -cd disc" + area, &status);
  EXPECT_EQ(0, status) << out;
  expect_golden("framearea.txt", *root_, out);

  out = run("-browse RPF FRAMEAREA -cd disc" + area + " -rpfattsmif cover", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("", out);
  out = run("-browse RPF FRAMEAREA -cd disc" + area + " -rpfattsshp cover", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("", out);
  if (testutil::have_tool("ogrinfo")) {
    for (const char* ext : {".mif", ".shp"}) {
      std::string info;
      ASSERT_EQ(0,
                testutil::run_command(
                    "ogrinfo -ro -al -so " + testutil::shell_quote(*root_ + "/cover" + ext), &info))
          << info;
      EXPECT_NE(std::string::npos, info.find("Feature Count: 8")) << ext << "\n" << info;
      EXPECT_NE(std::string::npos, info.find("CURR_DATE: String (8.0)")) << ext << "\n" << info;
      EXPECT_NE(std::string::npos, info.find("GSD: Integer")) << ext << "\n" << info;
      ASSERT_EQ(0, testutil::run_command(
                       "ogrinfo -ro -al " + testutil::shell_quote(*root_ + "/cover" + ext), &info));
      EXPECT_NE(std::string::npos, info.find("POLYGON ((-100 40,-96.92307")) << ext;
      // Both areas of every frame carry the attribute values.
      size_t dates = 0;
      for (size_t at = info.find("19990101"); at != std::string::npos;
           at = info.find("19990101", at + 1))
        ++dates;
      EXPECT_EQ(8u, dates) << ext;
      // The explicit polygon of frame (0, 0) lies around its centre.
      EXPECT_NE(std::string::npos, info.find("-98.96")) << ext;
    }
  }
  if (testutil::have_tool("dbfdump")) {
    std::string dump;
    ASSERT_EQ(
        0, testutil::run_command("dbfdump " + testutil::shell_quote(*root_ + "/cover.dbf"), &dump));
    size_t rows = 0;
    for (size_t at = dump.find("19980615"); at != std::string::npos;
         at = dump.find("19980615", at + 1))
      ++rows;
    EXPECT_EQ(8u, rows) << dump;
  }

  // An area the disc does not cover.
  out = run("-browse RPF FRAMEAREA -cd disc -parm 10 11 10 11 -rpfScale 1:500K", &status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, out.find("Area does not fall within this CDROM")) << out;
}

// A CDTED series is looked up in the zone of its longitude interval factor
// (zone 1 below 50 degrees of latitude), as the import looks it up, and not
// in the area's ARC zone (2 at 39 degrees): no entry is reported missing and
// its frame is listed.
TEST_F(RpfBrowse, FrameAreaOfCdtedFindsTheSeriesInItsZone) {
  const rpfw::Toc toc = rpfw::sample_toc(Product::CDTED, 1, 1);
  ASSERT_TRUE(rpfw::write_disc(*root_ + "/cdted", toc));
  int status = -1;
  const std::string out =
      run("-browse RPF FRAMEAREA -cd cdted -parm 39.2 39.8 -99.8 -99.2", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ(std::string::npos, out.find("not found")) << out;
  const std::string name = rpfw::frame_name(toc.rects[0], toc.rects[0].frames[0]);
  EXPECT_NE(std::string::npos, out.find("head.filename:      " + name)) << out;
}

// A CDTED frame spans 1200 post intervals a side (at zone digit 1), not
// the 1536 pixels of an image frame: an area inside the southern row of a
// 2 x 2 disc lists that row's frame and no frame of the northern row.
TEST_F(RpfBrowse, FrameAreaOfCdtedListsTheFramesThatReachIt) {
  const rpfw::Toc toc = rpfw::sample_toc(Product::CDTED, 2, 2);
  ASSERT_TRUE(rpfw::write_disc(*root_ + "/cdted22", toc));
  int status = -1;
  const std::string out =
      run("-browse RPF FRAMEAREA -cd cdted22 -parm 38.2 38.8 -99.8 -99.2", &status);
  EXPECT_EQ(0, status) << out;
  const rpfw::Rect& rect = toc.rects[0];
  for (const rpfw::Frame& f : rect.frames) {
    const bool reaches = f.row == 1 && f.col == 0;
    EXPECT_EQ(reaches,
              out.find("head.filename:      " + rpfw::frame_name(rect, f)) != std::string::npos)
        << "frame " << f.row << "," << f.col << "\n"
        << out;
  }
}

// No "-cd" word left: a message and a failed run.
TEST_F(RpfBrowse, NoInputLeft) {
  for (const char* type : {"TOC", "FRAMEFILE", "FRAMEAREA"}) {
    int status = -1;
    const std::string out = run(std::string("-browse RPF ") + type, &status);
    EXPECT_EQ(1, status) << type;
    EXPECT_NE(std::string::npos, out.find("No more input names")) << type << out;
  }
}

// Damaged frames list what can be read: cut at many offsets and with NITF
// lengths that lie, the listing never crashes or hangs, says when the file
// is short and fails the run.
TEST_F(RpfBrowse, DamagedFramesListWhatCanBeRead) {
  const std::vector<uint8_t> bytes = testutil::read_bytes(frame_path(0, 0));
  ASSERT_GT(bytes.size(), 70000u);
  const std::string cut = *root_ + "/cut/";
  testutil::run_command("mkdir -p " + testutil::shell_quote(cut), nullptr);
  for (size_t size : {size_t{0}, size_t{3}, size_t{50}, size_t{300}, size_t{400}, size_t{420},
                      size_t{466}, size_t{600}, size_t{1000}, size_t{1700}, size_t{1900},
                      size_t{60000}, size_t{68000}, size_t{70340}}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(size));
    ASSERT_TRUE(rpfw::write_file(cut + "0000001A.JN2", part));
    int status = -1;
    const std::string out = run("-browse RPF FRAMEFILE -cd " + cut + "0000001A.JN2", &status);
    EXPECT_EQ(1, status) << size << "\n" << out;
    if (size >= 100 && size < 400) {
      EXPECT_NE(std::string::npos, out.find("ends inside the NITF header")) << size;
    }
    if (size > 466 && size < 1500) {
      EXPECT_NE(std::string::npos, out.find("ends inside the image subheader")) << size;
    }
  }
  // Header lengths and counts that lie.
  const struct {
    size_t at;
    std::string text;
  } lies[] = {{354, "999999"},
              {354, "000010"},
              {360, "9"},
              {360, "AB"},
              {466 + 2 + 10 + 14 + 17 + 80 + 1 + 40 * 3 + 40 + 6 + 1 + 42 + 8 + 8 + 3 + 8 + 8 + 2 +
                   1 + 1 + 60,
               "9"}};
  for (const auto& lie : lies) {
    std::vector<uint8_t> changed = bytes;
    for (size_t i = 0; i < lie.text.size(); ++i)
      changed[lie.at + i] = static_cast<uint8_t>(lie.text[i]);
    ASSERT_TRUE(rpfw::write_file(cut + "0000001A.JN2", changed));
    int status = -1;
    const std::string out = run("-browse RPF FRAMEFILE -cd " + cut + "0000001A.JN2", &status);
    EXPECT_TRUE(status == 0 || status == 1) << lie.at << " " << lie.text << "\n" << out;
  }
}

}  // namespace
