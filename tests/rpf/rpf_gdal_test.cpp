// The RPF readers against GDAL, an independent reader of CADRG and CIB
// frames (NITF driver) and of tables of contents (RPFTOC driver): every
// frame the test-side writer makes must decode, through our readers, to
// exactly the pixels GDAL reads from it and from the table of contents'
// mosaic; colour tables, boundary rectangles and frame positions must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "rpf/rpf_toc.h"
#include "rpf_testing.h"
#include "support/gdal_oracle.h"

namespace {

struct GdalInfo {
  std::map<std::string, std::vector<std::string>> lines;  // "<id> key" -> values (last line)
  std::map<std::string, std::vector<std::vector<std::string>>> all;  // every line of "<id> key"
  const std::vector<std::string>& get(const std::string& id, const std::string& key) const {
    static const std::vector<std::string> none;
    auto it = lines.find(id + " " + key);
    return it == lines.end() ? none : it->second;
  }
};

// GDAL's report of the paths (tests/support/gdal_oracle.py rpf-info);
// band 1 of each goes to <out>/<id>.raw.
GdalInfo run_gdal(const std::string& out, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"rpf-info", out};
  args.insert(args.end(), paths.begin(), paths.end());
  std::string text;
  GdalInfo info;
  if (gdal_oracle::run(args, &text) != 0) return info;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string id, key, w;
    words >> id >> key;
    std::vector<std::string> values;
    while (words >> w) values.push_back(w);
    info.lines[id + " " + key] = values;
    info.all[id + " " + key].push_back(values);
  }
  return info;
}

bool have_gdal() { return gdal_oracle::available(); }

// The disc of this test program: CADRG 2 x 2 VQ frames (one with missing
// subframes, one with a mask but every subframe stored), CIB 1 x 2 VQ
// frames (one with a missing subframe) and one uncompressed CIB frame with
// a missing subframe, each series in its own directory.
rpfw::Toc make_disc() {
  rpfw::Toc toc = rpfw::sample_toc(rpfw::Product::CADRG, 2, 2);
  toc.rects[0].frames[1].missing = {{0, 0}, {2, 3}, {5, 5}};
  toc.rects[0].frames[2].mask = true;

  rpfw::Toc cib = rpfw::sample_toc(rpfw::Product::CIB, 1, 2);
  cib.rects[0].nw_lat = 34.0;
  cib.rects[0].frames[0].missing = {{1, 1}};
  toc.rects.push_back(cib.rects[0]);

  rpfw::Toc nc = rpfw::sample_toc(rpfw::Product::CIB, 1, 1, false);
  nc.rects[0].scale = "5M";
  nc.rects[0].nw_lat = 30.0;
  nc.rects[0].path = "./CIB/NC/";
  nc.rects[0].frames[0].missing = {{3, 2}};
  toc.rects.push_back(nc.rects[0]);
  return toc;
}

class RpfGdal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(testutil::make_temp_dir("rpf_gdal"));
    toc_ = new rpfw::Toc(make_disc());
    ASSERT_TRUE(rpfw::write_disc(*root_, *toc_));
    std::vector<std::string> paths;
    for (const rpfw::Rect& r : toc_->rects)
      for (const rpfw::Frame& f : r.frames)
        paths.push_back(rpftest::frame_dir(*root_, r) + rpfw::frame_name(r, f));
    paths.push_back(*root_ + "/RPF/A.TOC");
    info_ = new GdalInfo(run_gdal(*root_, paths));
  }
  static void TearDownTestSuite() {
    delete info_;
    delete toc_;
    delete root_;
  }
  void SetUp() override {
    if (!have_gdal()) GTEST_SKIP() << "python3-gdal is not installed";
  }
  static std::string raw(const std::string& id) {
    return testutil::read_file(*root_ + "/" + id + ".raw");
  }

  static std::string* root_;
  static rpfw::Toc* toc_;
  static GdalInfo* info_;
};
std::string* RpfGdal::root_ = nullptr;
rpfw::Toc* RpfGdal::toc_ = nullptr;
GdalInfo* RpfGdal::info_ = nullptr;

// Every frame: our decoded pixels equal GDAL's, missing subframes included
// (GDAL reads them as its nodata value, or 0 without one), and GDAL's
// pixels are the writer's. The colour table Parse_clut reads is GDAL's,
// entry for entry (GDAL adds a transparent entry 216 after the 216 CADRG
// colours); the colour map of table 0 is the identity and the darkest
// colour is the one nearest black.
TEST_F(RpfGdal, EveryFrameDecodesToGdalsPixelsAndColours) {
  int i = 0;
  for (const rpfw::Rect& r : toc_->rects) {
    for (const rpfw::Frame& fr : r.frames) {
      const std::string id = std::to_string(i++);
      const rpfw::Frame placed = rpfw::placed(r, fr);
      SCOPED_TRACE(placed.name);
      const auto& size = info_->get(id, "size");
      ASSERT_EQ(size, (std::vector<std::string>{"1536", "1536", "1"}))
          << "GDAL cannot read the frame";
      const auto& nd = info_->get(id, "nodata");
      const uint8_t fill = nd.empty() ? 0 : static_cast<uint8_t>(std::stoi(nd[0]));
      const std::string gdal = raw(id);
      ASSERT_EQ(gdal.size(), 1536u * 1536u);

      rpftest::ParsedFrame f(rpftest::frame_dir(*root_, r), placed.name);
      ASSERT_EQ(f.ok, 1) << f.messages;
      std::vector<uint8_t> ours;
      ASSERT_TRUE(rpftest::decode_image(f.f, fill, &ours));
      size_t differ = 0, writer_differs = 0;
      for (int y = 0; y < 1536; ++y)
        for (int x = 0; x < 1536; ++x) {
          const uint8_t g = static_cast<uint8_t>(gdal[size_t(y) * 1536 + x]);
          differ += ours[size_t(y) * 1536 + x] != g;
          writer_differs += rpfw::pixel(placed, y, x, fill) != g;
        }
      EXPECT_EQ(differ, 0u);
      EXPECT_EQ(writer_differs, 0u);

      const auto& ct = info_->get(id, "ct");
      ASSERT_FALSE(ct.empty());
      uint8_t table[RPF_COLOR_TABLE_BYTES];
      int32_t map[RPF_MAX_COLORS];
      int32_t n = 0;
      uint8_t darkest = 0;
      ASSERT_EQ(Parse_clut(&f.f, table, 0, map, &n, &darkest), 1);
      EXPECT_EQ(n, r.product == rpfw::Product::CADRG ? 216 : 256);
      ASSERT_GE(std::stoi(ct[0]), n);
      double best = 1e30;
      int expect_dark = -1;
      for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(table[4 * k + c], std::stoi(ct[1 + 4 * k + c])) << "entry " << k;
        double d = 0;
        for (int c = 0; c < 3; ++c) d += double(table[4 * k + c]) * table[4 * k + c];
        if (d < best) best = d, expect_dark = k;
      }
      for (int k = 0; k < RPF_MAX_COLORS; ++k) ASSERT_EQ(map[k], k);
      EXPECT_EQ(darkest, expect_dark);
    }
  }
}

// The mosaic of each table-of-contents entry (RPFTOC subdataset) holds each
// frame's pixels where the table places the frame; its rectangle and frame
// counts are the table's.
TEST_F(RpfGdal, TableOfContentsAgreesWithGdalsMosaic) {
  rpf_toc toc{};
  int32_t count = 0;
  std::string msg = arctest::capture_stdout(
      [&] { toc.entries = parsetoc((*root_ + "/RPF").c_str(), &toc, &count); });
  ASSERT_NE(toc.entries, nullptr) << msg;
  toc.count = count;
  // The A.TOC was the last path given.
  int paths = 0;
  for (const rpfw::Rect& r : toc_->rects) paths += static_cast<int>(r.frames.size());
  const std::string top = std::to_string(paths);
  ASSERT_EQ(count, static_cast<int32_t>(toc_->rects.size()));
  int seen = 0;
  for (int k = 1; !info_->get(top + "." + std::to_string(k), "name").empty(); ++k) {
    const std::string id = top + "." + std::to_string(k);
    const auto& gt = info_->get(id, "gt");
    const auto& size = info_->get(id, "size");
    ASSERT_EQ(gt.size(), 6u);
    ASSERT_EQ(size.size(), 3u);
    // The entry whose north-west corner GDAL reports.
    const rpf_toc_entry* e = nullptr;
    for (int32_t j = 0; j < count; ++j)
      if (std::fabs(toc.entries[j].nw_lon - std::stod(gt[0])) < 1e-9 &&
          std::fabs(toc.entries[j].nw_lat - std::stod(gt[3])) < 1e-9)
        e = &toc.entries[j];
    ASSERT_NE(e, nullptr) << "no entry at " << gt[0] << " " << gt[3];
    ++seen;
    SCOPED_TRACE(e->scale);
    EXPECT_NEAR(std::stod(gt[1]), e->interval_h, 1e-15);
    EXPECT_NEAR(-std::stod(gt[5]), e->interval_v, 1e-15);
    EXPECT_EQ(std::stoi(size[0]), e->frames_h * 1536);
    EXPECT_EQ(std::stoi(size[1]), e->frames_v * 1536);
    EXPECT_NEAR(e->se_lon, e->nw_lon + e->frames_h * 1536 * e->interval_h, 1e-9);
    EXPECT_NEAR(e->se_lat, e->nw_lat - e->frames_v * 1536 * e->interval_v, 1e-9);

    // Frame positions: GDAL's source rectangles against the table's cells.
    const auto srcs = info_->all.find(id + " src");
    ASSERT_NE(srcs, info_->all.end());
    int placed = 0;
    for (const auto& s : srcs->second) {
      const int x = static_cast<int>(std::stod(s[1])), y = static_cast<int>(std::stod(s[2]));
      const rpf_frame_entry& cell = e->frames[y / 1536][x / 1536];
      ASSERT_EQ(cell.present, 1);
      EXPECT_EQ(std::string(cell.directory) + cell.filename, s[0]);
      ++placed;
    }
    int present = 0;
    for (int r = 0; r < e->frames_v; ++r)
      for (int c = 0; c < e->frames_h; ++c) present += e->frames[r][c].present;
    EXPECT_EQ(placed, present);

    // Pixels of the mosaic: each cell's frame decoded in its place.
    const std::string mosaic = raw(id);
    ASSERT_EQ(mosaic.size(), size_t(e->frames_h) * 1536 * e->frames_v * 1536);
    const auto& nd = info_->get(id, "nodata");
    const uint8_t fill = nd.empty() ? 0 : static_cast<uint8_t>(std::stoi(nd[0]));
    size_t differ = 0;
    for (int r = 0; r < e->frames_v; ++r)
      for (int c = 0; c < e->frames_h; ++c) {
        rpftest::ParsedFrame f(e->frames[r][c].directory, e->frames[r][c].filename);
        ASSERT_EQ(f.ok, 1) << f.messages;
        std::vector<uint8_t> ours;
        ASSERT_TRUE(rpftest::decode_image(f.f, fill, &ours));
        const size_t width = size_t(e->frames_h) * 1536;
        for (int y = 0; y < 1536; ++y)
          differ += std::memcmp(ours.data() + size_t(y) * 1536,
                                mosaic.data() + (size_t(r) * 1536 + y) * width + size_t(c) * 1536,
                                1536) != 0;
      }
    EXPECT_EQ(differ, 0u) << "rows that differ";
  }
  EXPECT_EQ(seen, count);
  rpf_free_toc(&toc);
}

}  // namespace
