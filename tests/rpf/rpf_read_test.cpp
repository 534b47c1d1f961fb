// The RPF readers on files of the test-side writer: headers behind every
// NITF layout, byte order per file, location sections, tables of contents
// (numbering, paths, non-geographic rectangles, refused index records),
// frame records (coverage, subframe offsets, attributes, chart updates,
// areal coverage), colour tables and converters, colour matching, and the
// subframe decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/bytes.h"
#include "rpf/rpf_toc.h"
#include "rpf_testing.h"

namespace {

using rpftest::ParsedFrame;

std::string write_frame(const std::string& dir, const rpfw::Frame& f,
                        rpfw::Layout* layout = nullptr, const std::string& name = "") {
  const std::string file = name.empty() ? rpfw::frame_name(rpfw::Rect{}, f) : name;
  EXPECT_TRUE(rpfw::write_file(dir + "/" + file, rpfw::frame_bytes(f, layout)));
  return file;
}

rpfw::Frame cadrg_frame() {
  rpfw::Frame f;
  f.nw_lat = 40;
  f.nw_lon = -100;
  f.interval_v = 90.0 / 49152;
  f.interval_h = 360.0 / 179712;
  f.row = 1;
  f.col = 2;
  return f;
}

// ---------------------------------------------------------------------------
// Headers and byte order.

// The same frame behind a bare RPF header and behind NITF headers with and
// without the downgrading event and with text segments: the same header,
// the RPF header where the writer put it, the same pixels.
TEST(RpfHeader, EveryNitfLayoutLeadsToTheSameHeader) {
  const std::string dir = testutil::make_temp_dir("rpf_hdr");
  struct Case {
    const char* what;
    bool nitf, event;
    int texts;
  } cases[] = {{"bare", false, false, 0},
               {"nitf", true, false, 0},
               {"event", true, true, 0},
               {"texts", true, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rpfw::Frame f = cadrg_frame();
    f.nitf = c.nitf;
    f.downgrade_event = c.event;
    f.text_segments = c.texts;
    f.name = std::string("HDR") + c.what;
    f.name.resize(12, 'X');
    rpfw::Layout l;
    write_frame(dir, f, &l);
    ParsedFrame p(dir, f.name);
    ASSERT_EQ(p.ok, 1) << p.messages;
    EXPECT_EQ(p.f.NITF_hdr_len, static_cast<int32_t>(l.rpf_header));
    if (!c.nitf) {
      EXPECT_EQ(p.f.NITF_hdr_len, 0);
    }
    EXPECT_EQ(p.f.head.endian, 0);
    EXPECT_EQ(p.f.head.hdr_sec_len, 48);
    EXPECT_STREQ(p.f.head.filename, f.name.c_str());
    EXPECT_STREQ(p.f.head.standard_num, "MIL-C-89038    ");
    EXPECT_STREQ(p.f.head.standard_date, "19941006");
    EXPECT_EQ(p.f.head.class_, 'U');
    EXPECT_STREQ(p.f.head.country, "US");
    EXPECT_STREQ(p.f.head.release, "  ");
    EXPECT_EQ(p.f.head.locphysloc, l.location);
    EXPECT_EQ(p.f.head.loclogloc, 0);
    EXPECT_EQ(p.f.type, RPF_CADRG);
    std::vector<uint8_t> px;
    ASSERT_TRUE(rpftest::decode_image(p.f, 0, &px));
    for (int y : {0, 700, 1535})
      for (int x : {0, 901, 1535}) ASSERT_EQ(px[size_t(y) * 1536 + x], rpfw::pixel(f, y, x));
  }
}

// Byte order is a property of each file: frames of both orders read in
// turn, and decoded after the other was parsed, keep their own values.
TEST(RpfHeader, ByteOrderBelongsToEachFile) {
  const std::string dir = testutil::make_temp_dir("rpf_order");
  rpfw::Frame big, little;
  for (rpfw::Frame* f : {&big, &little}) {
    f->product = rpfw::Product::RDTED;
    f->nw_lat = 36.5;
    f->nw_lon = 10.25;
    f->interval_v = f->interval_h = 1.0 / 1536;
    f->missing = {{2, 2}};
  }
  little.little_endian = true;
  little.row = 3;
  big.name = "BIGENDIA.RD1";
  little.name = "LITTLEEN.RD1";
  write_frame(dir, big);
  write_frame(dir, little);

  ParsedFrame le(dir, little.name);
  ParsedFrame be(dir, big.name);  // parsed last
  ASSERT_EQ(le.ok, 1) << le.messages;
  ASSERT_EQ(be.ok, 1) << be.messages;
  EXPECT_EQ(le.f.head.endian, 0xFF);
  EXPECT_EQ(le.f.type, RPF_RDTED);
  EXPECT_DOUBLE_EQ(le.f.cover.nw_lat, 36.5);
  EXPECT_DOUBLE_EQ(le.f.cover.nw_lon, 10.25);
  EXPECT_EQ(le.f.subframe_offsets[0][1], 131072);
  EXPECT_EQ(be.f.subframe_offsets[0][1], 131072);
  for (const ParsedFrame* p : {&le, &be}) {
    const rpfw::Frame& w = p == &le ? little : big;
    std::vector<int16_t> s;
    ASSERT_TRUE(rpftest::decode_rdted(p->f, -32767, &s));
    size_t differ = 0;
    for (int y = 0; y < 1536; ++y)
      for (int x = 0; x < 1536; ++x)
        differ += s[size_t(y) * 1536 + x] != rpfw::elevation(w, y, x, -32767);
    EXPECT_EQ(differ, 0u) << w.name;
    EXPECT_EQ(s[size_t(2 * 256 + 7) * 1536 + 2 * 256 + 9], -32767);  // the missing subframe
  }
}

// A hand-made location section: a later record of an id wins, ids not asked
// for are passed over, an empty section leaves every request at -1, a
// section that lists more records than the file holds is refused.
TEST(RpfHeader, LocationSectionLookup) {
  const std::string dir = testutil::make_temp_dir("rpf_loc");
  auto file_with = [&](const std::vector<std::pair<uint16_t, uint32_t>>& records, uint16_t count) {
    std::vector<uint8_t> b(48 + 14 + 10 * records.size(), ' ');
    b[0] = 0;
    put_be16(&b[1], 48);
    put_be32(&b[44], 48);
    put_be16(&b[48 + 6], count);
    for (size_t i = 0; i < records.size(); ++i) {
      put_be16(&b[62 + 10 * i], records[i].first);
      put_be32(&b[62 + 10 * i + 2], 0);
      put_be32(&b[62 + 10 * i + 6], records[i].second);
    }
    rpfw::write_file(dir + "/LOC", b);
  };
  auto lookup = [&](rpf_location* req, int32_t n, std::string* msg) {
    rpf_file f;
    EXPECT_EQ(rpf_open(&f, dir.c_str(), "LOC"), 1);
    rpf_header h;
    int32_t nitf = -1;
    int16_t ok = 0;
    *msg = arctest::capture_stdout([&] {
      ok = rpf_read_header(&f, &h, &nitf) && rpf_find_sections(&f, h.locphysloc, req, n);
    });
    EXPECT_EQ(nitf, 0);
    return ok;
  };
  std::string msg;
  file_with({{130, 100}, {999, 5}, {136, 200}, {130, 300}}, 4);
  rpf_location req[3] = {{130, 0}, {136, 0}, {140, 0}};
  ASSERT_EQ(lookup(req, 3, &msg), 1) << msg;
  EXPECT_EQ(req[0].location, 300);
  EXPECT_EQ(req[1].location, 200);
  EXPECT_EQ(req[2].location, -1);
  EXPECT_EQ(rpf_location_of(req, 3, 136), 200);

  file_with({}, 0);
  ASSERT_EQ(lookup(req, 3, &msg), 1) << msg;
  for (const rpf_location& r : req) EXPECT_EQ(r.location, -1);

  file_with({{130, 100}}, 2);  // one record short
  EXPECT_EQ(lookup(req, 3, &msg), 0);
  EXPECT_NE(msg.find("ends before byte"), std::string::npos) << msg;
  for (const rpf_location& r : req) EXPECT_EQ(r.location, -1);
}

// ---------------------------------------------------------------------------
// Tables of contents.

struct Toc {
  rpf_toc toc{};
  rpf_toc_entry* entries = nullptr;
  int32_t count = 0;
  std::string messages;
  explicit Toc(const std::string& dir) {
    messages = arctest::capture_stdout([&] { entries = parsetoc(dir.c_str(), &toc, &count); });
    toc.entries = entries;
    toc.count = entries ? count : 0;
  }
  ~Toc() { rpf_free_toc(&toc); }
};

rpfw::Toc two_rect_toc() {
  rpfw::Toc t = rpfw::sample_toc(rpfw::Product::CIB, 2, 3);
  t.rects[0].frames.erase(t.rects[0].frames.begin() + 4);  // cell (1, 1) empty
  rpfw::Rect second = rpfw::sample_toc(rpfw::Product::CADRG, 1, 2).rects[0];
  second.path = "./cadrg/jnc01/";
  second.nw_lat = 10;
  t.rects.push_back(second);
  return t;
}

// Zero-based (rows from the south) and one-based (rows from the north)
// numbering, a bare and a NITF-wrapped A.TOC: the same grids, cell for
// cell as the writer placed the frames.
TEST(RpfToc, NumberingAndWrappingGiveTheSameTable) {
  struct Case {
    const char* what;
    bool one_based, nitf;
  } cases[] = {{"zero", false, false}, {"one", true, false}, {"nitf", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testutil::make_temp_dir("rpf_toc");
    rpfw::Toc t = two_rect_toc();
    t.one_based = c.one_based;
    t.nitf = c.nitf;
    rpfw::Layout l;
    ASSERT_TRUE(rpfw::write_file(dir + "/A.TOC", rpfw::toc_bytes(t, &l)));
    Toc toc(dir);
    ASSERT_NE(toc.entries, nullptr) << toc.messages;
    EXPECT_EQ(toc.toc.NITF_hdr_len, static_cast<int32_t>(l.rpf_header));
    EXPECT_EQ(toc.toc.type, RPF_CIB);  // from the first rectangle only
    EXPECT_STREQ(toc.toc.head.filename, "       A.TOC");
    ASSERT_EQ(toc.count, 2);
    for (int k = 0; k < 2; ++k) {
      const rpfw::Rect& r = t.rects[k];
      const rpf_toc_entry& e = toc.entries[k];
      EXPECT_EQ(e.boundary_id, k);
      EXPECT_EQ(e.frames_v, r.frames_v);
      EXPECT_EQ(e.frames_h, r.frames_h);
      EXPECT_EQ(e.non_geo, 0);
      EXPECT_DOUBLE_EQ(e.nw_lat, r.nw_lat);
      EXPECT_DOUBLE_EQ(e.nw_lon, r.nw_lon);
      EXPECT_DOUBLE_EQ(e.interval_h, r.interval_h);
      EXPECT_DOUBLE_EQ(e.se_lat, r.nw_lat - r.frames_v * 1536 * r.interval_v);
      EXPECT_STREQ(e.scale, k == 0 ? "10M         " : "1:500K      ");
      EXPECT_STREQ(e.zone, "2");
      int present = 0;
      for (const rpfw::Frame& f : r.frames) {
        const rpf_frame_entry& cell = e.frames[f.row][f.col];
        ASSERT_EQ(cell.present, 1);
        ++present;
        EXPECT_EQ(cell.row, f.row);
        EXPECT_EQ(cell.col, f.col);
        EXPECT_EQ(cell.filename, rpfw::frame_name(r, f));
        EXPECT_EQ(std::string(cell.directory), dir + "/" + r.path.substr(2));
      }
      int cells = 0;
      for (int y = 0; y < e.frames_v; ++y)
        for (int x = 0; x < e.frames_h; ++x) cells += e.frames[y][x].present;
      EXPECT_EQ(cells, present);
    }
  }
}

// Frame directories from path records: "./" stripped, separators made '/',
// a trailing '/' added; paths of two, one and no characters name the
// table's own directory. A.TOC is found in another letter case and with a
// ";1" suffix.
TEST(RpfToc, PathRecordsAndFileNames) {
  struct Case {
    std::string path, expect, file;
  } cases[] = {{"./cadrg/jnc01/", "/cadrg/jnc01/", "A.TOC"},
               {"./", "/", "a.toc"},
               {".", "/", "A.TOC;1"},
               {"", "/", "A.TOC"},
               {"./CIB\\Z1", "/CIB/Z1/", "A.TOC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string dir = testutil::make_temp_dir("rpf_path");
    rpfw::Toc t = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
    t.rects[0].path = c.path;
    ASSERT_TRUE(rpfw::write_file(dir + "/" + c.file, rpfw::toc_bytes(t)));
    Toc toc(dir + "/");
    ASSERT_NE(toc.entries, nullptr) << toc.messages;
    EXPECT_EQ(std::string(toc.entries[0].frames[0][0].directory), dir + c.expect);
  }
  char root[64];
  struct Root {
    const char* dir;
    const char* root;
  } roots[] = {{"/cd/RPF", "/cd"}, {"/cd/rpf/", "/cd"}, {"/RPF", "/"},
               {"rpf", "."},       {"", "."},           {"d:\\x\\RPF", "d:/x"}};
  for (const Root& r : roots) {
    ASSERT_EQ(rpf_disc_root(r.dir, root, sizeof root), 1);
    EXPECT_STREQ(root, r.root) << r.dir;
  }
  EXPECT_EQ(rpf_disc_root("/a/very/long/path/RPF", root, 4), 0);
  EXPECT_STREQ(root, "");
}

// Corners far outside the globe (or not numbers) make a rectangle
// non-geographic: a 1536-pixel square with intervals and resolutions 1.
TEST(RpfToc, NonGeographicRectangles) {
  struct Case {
    double nw_lat, nw_lon;
    bool non_geo;
  } cases[] = {{-90.5, 400.0, false}, {150.5, 0.0, true}, {10.0, -400.5, true}, {NAN, 0.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nw_lat);
    const std::string dir = testutil::make_temp_dir("rpf_nongeo");
    rpfw::Toc t = rpfw::sample_toc(rpfw::Product::CADRG, 1, 1);
    rpfw::Layout l;
    std::vector<uint8_t> b = rpfw::toc_bytes(t, &l);
    const uint32_t rec = l.component[149];
    put_be_f64(&b[rec + 28], c.nw_lat);
    put_be_f64(&b[rec + 36], c.nw_lon);
    ASSERT_TRUE(rpfw::write_file(dir + "/A.TOC", b));
    Toc toc(dir);
    ASSERT_NE(toc.entries, nullptr) << toc.messages;
    const rpf_toc_entry& e = toc.entries[0];
    EXPECT_EQ(e.non_geo, c.non_geo ? 1 : 0);
    if (c.non_geo) {
      EXPECT_EQ(e.nw_lat, 1536.0);
      EXPECT_EQ(e.nw_lon, 0.0);
      EXPECT_EQ(e.se_lat, 0.0);
      EXPECT_EQ(e.se_lon, 1536.0);
      EXPECT_EQ(e.interval_v, 1.0);
      EXPECT_EQ(e.resol_h, 1.0);
    } else {
      EXPECT_EQ(e.nw_lat, c.nw_lat);
      EXPECT_EQ(e.nw_lon, c.nw_lon);
    }
    EXPECT_EQ(e.frames[0][0].present, 1);
  }
}

// Index records that name no rectangle, no row or column of it, or a cell
// twice fail the whole table with the message naming the record; so do
// grids larger than a table can hold and records shorter than their fields.
TEST(RpfToc, BadIndexRecordsFailTheTable) {
  // Fields of index record i (33 bytes each) of a one-based or zero-based
  // table of 2 x 3 frames.
  struct Case {
    const char* what;
    bool one_based;
    std::function<void(std::vector<uint8_t>&, rpfw::Layout&)> patch;
    std::string message;
  };
  auto rec = [](rpfw::Layout& l, int i) { return l.component[151] + 33 * i; };
  const Case cases[] = {
      {"boundary 0 in a one-based table", true,
       [&](auto& b, auto& l) { put_be16(&b[rec(l, 1)], 0); },
       "Bad boundary id in Frame file index record 1"},
      {"boundary 2 of 1", false, [&](auto& b, auto& l) { put_be16(&b[rec(l, 2)], 2); },
       "Bad boundary id in Frame file index record 2"},
      {"row 0 in a one-based table", true,
       [&](auto& b, auto& l) { put_be16(&b[rec(l, 1) + 2], 0); },
       "Bad row num:65535, in Frame file index record 1"},
      {"row 2 of 2", false, [&](auto& b, auto& l) { put_be16(&b[rec(l, 3) + 2], 2); },
       "Bad row num:-1, in Frame file index record 3"},
      {"column 0 in a one-based table", true,
       [&](auto& b, auto& l) { put_be16(&b[rec(l, 4) + 4], 0); },
       "Bad col number in Frame file index record 4"},
      {"duplicate", false,
       [&](auto& b, auto& l) { std::copy(&b[rec(l, 0)], &b[rec(l, 0) + 6], &b[rec(l, 5)]); },
       "Frame file 5 is a duplicate"},
      {"no rectangles", false, [&](auto& b, auto& l) { put_be16(&b[l.component[148] + 4], 0); },
       "Bad boundary id in Frame file index record 0"},
      {"huge grid", false,
       [&](auto& b, auto& l) { put_be32(&b[l.component[149] + 124], 0xFFFFFFFF); },
       "more than a table of contents can hold"},
      {"record length 20", false,
       [&](auto& b, auto& l) { put_be16(&b[l.component[150] + 11], 20); },
       "Bad frame file index record length 20"},
      {"records past the end", false,
       [&](auto& b, auto& l) { put_be32(&b[l.component[150] + 5], 0x10000000); },
       "more than it holds"},
      {"path past the end", false,
       [&](auto& b, auto& l) { put_be32(&b[rec(l, 2) + 6], 0x7FFFFFF0); }, "ends before byte"},
      {"path longer than the file", false,
       [&](auto& b, auto& l) { put_be16(&b[l.component[151] + 6 * 33], 0xFFFF); },
       "ends before byte"},
      {"section 150 missing", false,
       [&](auto& b, auto& l) { put_be16(&b[l.location + 14 + 2 * 10], 999); },
       "Can't locate section 150 in table of contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testutil::make_temp_dir("rpf_badtoc");
    rpfw::Toc t = rpfw::sample_toc(rpfw::Product::CADRG, 2, 3);
    t.one_based = c.one_based;
    rpfw::Layout l;
    std::vector<uint8_t> b = rpfw::toc_bytes(t, &l);
    c.patch(b, l);
    ASSERT_TRUE(rpfw::write_file(dir + "/A.TOC", b));
    Toc toc(dir);
    EXPECT_EQ(toc.entries, nullptr);
    EXPECT_NE(toc.messages.find(c.message), std::string::npos) << toc.messages;
  }
}

// ---------------------------------------------------------------------------
// Frame records.

// Subframe offsets: back to back without a mask (6144-byte VQ steps,
// 65536-byte uncompressed steps, 131072-byte RDTED steps, also when an
// RDTED frame lists a compression section), from the mask with missing
// subframes -1.
TEST(RpfFrame, SubframeOffsets) {
  const std::string dir = testutil::make_temp_dir("rpf_offsets");
  struct Case {
    const char* what;
    rpfw::Product p;
    bool compressed;
    bool rdted_compression;
    int64_t step;
  } cases[] = {{"vq", rpfw::Product::CADRG, true, false, 6144},
               {"uncompressed", rpfw::Product::CIB, false, false, 65536},
               {"rdted", rpfw::Product::RDTED, false, false, 131072},
               {"rdted with a compression section", rpfw::Product::RDTED, false, true, 131072}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rpfw::Frame f = cadrg_frame();
    f.product = c.p;
    f.compressed = c.compressed;
    f.name = "OFFSETS0.XX1";
    rpfw::Layout l;
    std::vector<uint8_t> b = rpfw::frame_bytes(f, &l);
    if (c.rdted_compression) {
      // Relabel the header component (128) as a compression section.
      for (uint32_t at = l.location + 14; at < l.location + 14 + 10 * 20; at += 10)
        if (get_be16(&b[at]) == 128) put_be16(&b[at], 131);
    }
    ASSERT_TRUE(rpfw::write_file(dir + "/" + f.name, b));
    ParsedFrame p(dir, f.name);
    ASSERT_EQ(p.ok, 1) << p.messages;
    EXPECT_EQ(p.f.compressed, c.compressed || c.rdted_compression ? 1 : 0);
    EXPECT_EQ(p.f.all_subframes, 1);
    EXPECT_EQ(p.f.loc_data, static_cast<int32_t>(l.component[140]));
    for (int r = 0; r < 6; ++r)
      for (int col = 0; col < 6; ++col)
        ASSERT_EQ(p.f.subframe_offsets[r][col], (6 * r + col) * c.step);
  }
  rpfw::Frame f = cadrg_frame();
  f.missing = {{0, 1}, {5, 0}};
  f.name = "MASKED00.JN2";
  write_frame(dir, f);
  ParsedFrame p(dir, f.name);
  ASSERT_EQ(p.ok, 1) << p.messages;
  EXPECT_EQ(p.f.all_subframes, 0);
  EXPECT_EQ(p.f.subframe_offsets[0][0], 0);
  EXPECT_EQ(p.f.subframe_offsets[0][1], -1);
  EXPECT_EQ(p.f.subframe_offsets[0][2], 6144);
  EXPECT_EQ(p.f.subframe_offsets[5][0], -1);
  EXPECT_EQ(p.f.subframe_offsets[5][5], 33 * 6144);
}

// Without a coverage section a frame is the non-geographic 1536-pixel
// square; with one the corners are as written.
TEST(RpfFrame, Coverage) {
  const std::string dir = testutil::make_temp_dir("rpf_cover");
  rpfw::Frame f = cadrg_frame();
  f.name = "COVERED0.JN2";
  write_frame(dir, f);
  ParsedFrame with(dir, f.name);
  ASSERT_EQ(with.ok, 1) << with.messages;
  EXPECT_DOUBLE_EQ(with.f.cover.nw_lat, 40.0);
  EXPECT_DOUBLE_EQ(with.f.cover.se_lon, -100.0 + 1536 * f.interval_h);
  EXPECT_DOUBLE_EQ(with.f.cover.sw_lat, 40.0 - 1536 * f.interval_v);
  EXPECT_DOUBLE_EQ(with.f.cover.interval_h, f.interval_h);
  f.coverage = false;
  f.name = "NOCOVER0.JN2";
  write_frame(dir, f);
  ParsedFrame without(dir, f.name);
  ASSERT_EQ(without.ok, 1) << without.messages;
  const rpf_coverage& c = without.f.cover;
  EXPECT_EQ(c.nw_lat, 1536);
  EXPECT_EQ(c.nw_lon, 0);
  EXPECT_EQ(c.sw_lat, 0);
  EXPECT_EQ(c.ne_lon, 1536);
  EXPECT_EQ(c.se_lat, 0);
  EXPECT_EQ(c.se_lon, 1536);
  EXPECT_EQ(c.interval_v, 1.0);
  EXPECT_EQ(c.resol_h, 1.0);
}

// Attributes of three areal sequences (0, 2 and 2: sequence 1 stays empty),
// their polygons (the frame's quadrilateral first), chart updates with
// subframe numbers, dates and a long description; values beyond the
// record's fields (projection parameter 6, unknown ids, subframe 36) are
// passed over.
TEST(RpfFrame, AttributesAndChartUpdates) {
  const std::string dir = testutil::make_temp_dir("rpf_attr");
  rpfw::Frame f = cadrg_frame();
  f.name = "0000002A.JN2";  // tenth character above '1': chart updates kept
  f.attributes = rpfw::typical_attributes(0);
  f.attributes.push_back({1, 1, 2, rpfw::text_value("20010203", 8)});
  f.attributes.push_back({7, 1, 2, rpfw::text_value("NAS", 4)});
  f.attributes.push_back({5, 6, 0, rpfw::f32_value(99.0f)});
  f.attributes.push_back({99, 1, 0, rpfw::u32_value(1)});
  const std::string description(200, 'd');
  f.attributes.push_back({24, 3, 0, rpfw::text_value("19990505", 8)});
  f.attributes.push_back(
      {24, 4, 0,
       rpfw::u16_value(3) + rpfw::u16_value(7) + rpfw::u16_value(35) + rpfw::u16_value(36)});
  f.attributes.push_back({24, 6, 0, rpfw::u16_value(200) + description});
  f.areal_polygons = {{{40.0, -100.0}, {39.5, -99.5}, {39.0, -100.0}}, {{38.0, -98.0}}};
  write_frame(dir, f);
  ParsedFrame p(dir, f.name);
  ASSERT_EQ(p.ok, 1) << p.messages;
  ASSERT_EQ(p.f.has_attributes, 1);
  ASSERT_EQ(p.f.num_areals, 3);
  const rpf_attributes& a = p.f.areal_attrs[0];
  EXPECT_STREQ(a.currency_date, "19990101");
  EXPECT_STREQ(a.production_date, "19980615");
  EXPECT_STREQ(a.map_series, "JN        ");
  EXPECT_STREQ(a.map_code, "JNC26   ");
  EXPECT_STREQ(a.edition, "ED0007 ");
  EXPECT_STREQ(a.projection_code, "LC");
  EXPECT_EQ(a.proj_parm_a, 33.5f);
  EXPECT_EQ(a.proj_parm_d, 12.0f);
  EXPECT_EQ(a.vert_abs_accuracy, 25);
  EXPECT_EQ(a.horiz_abs_accuracy, 500);
  EXPECT_EQ(a.horiz_abs_units, 1);
  EXPECT_STREQ(a.ellipsoid_code, "WE ");
  EXPECT_EQ(a.nav_code, 7);
  EXPECT_EQ(a.east_mag_change, 0.125f);
  EXPECT_EQ(a.east_mag_units, 2);
  EXPECT_EQ(a.max_elevation, 2345.5);
  EXPECT_EQ(a.max_elevation_lat, 33.25);
  EXPECT_EQ(a.max_elevation_lon, -101.5);
  EXPECT_STREQ(a.legend_file, "LEGEND01.LGD");
  EXPECT_STREQ(a.image_source, "SPOT        ");
  EXPECT_EQ(a.gsd, 10);
  EXPECT_STREQ(p.f.areal_attrs[1].currency_date, "");
  EXPECT_STREQ(p.f.areal_attrs[2].currency_date, "20010203");
  EXPECT_STREQ(p.f.areal_attrs[2].horiz_datum, "NAS ");

  ASSERT_EQ(p.f.areal_cov[0].count, 4);  // northwest, northeast, southeast, southwest
  EXPECT_DOUBLE_EQ(p.f.areal_cov[0].lat[0], 40.0);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[0].lon[1], -100.0 + 1536 * f.interval_h);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[0].lat[2], 40.0 - 1536 * f.interval_v);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[0].lon[3], -100.0);
  ASSERT_EQ(p.f.areal_cov[1].count, 3);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[1].lat[1], 39.5);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[1].lon[2], -100.0);
  ASSERT_EQ(p.f.areal_cov[2].count, 1);
  EXPECT_DOUBLE_EQ(p.f.areal_cov[2].lon[0], -98.0);

  int chummed = 0;
  for (auto& row : p.f.chummed)
    for (int v : row) chummed += v;
  EXPECT_EQ(chummed, 2);
  EXPECT_EQ(p.f.chummed[1][1], 1);
  EXPECT_EQ(p.f.chummed[5][5], 1);
  ASSERT_EQ(p.f.chum_date_count, 1);
  EXPECT_STREQ(p.f.chum_dates[0], "19990505");
  ASSERT_EQ(p.f.chum_description_count, 1);
  EXPECT_EQ(std::string(p.f.chum_descriptions[0]), description);

  // The same attributes without an explicit areal coverage table: the
  // sequences after 0 have no vertices.
  f.areal_polygons.clear();
  f.name = "0000003A.112";  // tenth character '1': chart-update texts not kept
  write_frame(dir, f);
  ParsedFrame q(dir, f.name);
  ASSERT_EQ(q.ok, 1) << q.messages;
  ASSERT_EQ(q.f.num_areals, 3);
  EXPECT_EQ(q.f.areal_cov[0].count, 4);
  EXPECT_EQ(q.f.areal_cov[1].count, 0);
  EXPECT_EQ(q.f.areal_cov[2].count, 0);
  EXPECT_EQ(q.f.chum_date_count, 0);
  EXPECT_EQ(q.f.chummed[1][1], 1);

  // No attribute section: no areas.
  f.attributes.clear();
  f.name = "NOATTRS0.JN2";
  write_frame(dir, f);
  ParsedFrame none(dir, f.name);
  ASSERT_EQ(none.ok, 1) << none.messages;
  EXPECT_EQ(none.f.has_attributes, 0);
  EXPECT_EQ(none.f.num_areals, 0);
  EXPECT_EQ(none.f.areal_cov, nullptr);
}

// The product type follows the governing standard number; an unknown
// number keeps the type the caller set.
TEST(RpfFrame, TypeFromStandardNumber) {
  const std::string dir = testutil::make_temp_dir("rpf_type");
  struct Case {
    const char* standard;
    rpf_type preset, expect;
  } cases[] = {{"MIL-C-89041", RPF_CADRG, RPF_CIB},
               {"MIL-C-89038", RPF_CIB, RPF_CADRG},
               {"RDTED", RPF_CADRG, RPF_RDTED},
               {"MIL-STD-9999", RPF_CIB, RPF_CIB}};
  for (const Case& c : cases) {
    rpfw::Frame f = cadrg_frame();
    f.product = rpfw::Product::CIB;
    f.standard_num = c.standard;
    f.name = "TYPE0000.I12";
    write_frame(dir, f);
    ParsedFrame p(dir, f.name, c.preset);
    ASSERT_EQ(p.ok, 1) << p.messages;
    EXPECT_EQ(p.f.type, c.expect) << c.standard;
  }
}

// ---------------------------------------------------------------------------
// Colour tables.

// CADRG table 0 is the first colour table, also with a grey table after
// it; tables 1 and 2 are the targets of converters 1 and 2: their colours
// and, for each code, the converter's index (the transparent code and codes
// beyond the converter go to the entry after the last colour). A converter
// that does not exist fails. The CIB grey table's darkest entry is its
// smallest grey.
TEST(RpfClut, ConvertersAndGreyTables) {
  const std::string dir = testutil::make_temp_dir("rpf_clut");
  rpfw::Frame f = cadrg_frame();
  f.name = "COLOURS0.JN2";
  f.extra_grey_table = true;  // read for no table index: never replaces the chosen one
  write_frame(dir, f);
  ParsedFrame p(dir, f.name);
  ASSERT_EQ(p.ok, 1) << p.messages;
  for (int k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    uint8_t table[RPF_COLOR_TABLE_BYTES];
    int32_t map[RPF_MAX_COLORS];
    int32_t n = 0;
    uint8_t dark = 0;
    ASSERT_EQ(Parse_clut(&p.f, table, k, map, &n, &dark), 1);
    const auto expect = rpfw::colour_table(f, k);
    ASSERT_EQ(n, static_cast<int32_t>(expect.size()));
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(table[4 * i + c], expect[i][c]);
    if (k == 0) {
      for (int i = 0; i < RPF_MAX_COLORS; ++i) ASSERT_EQ(map[i], i);
      continue;
    }
    const auto conv = rpfw::converter(k);
    for (int i = 0; i < 216; ++i) ASSERT_EQ(map[i], static_cast<int32_t>(conv[i]));
    EXPECT_EQ(map[216], n);
    EXPECT_EQ(map[255], n);
  }
  uint8_t table[RPF_COLOR_TABLE_BYTES] = {7};
  int32_t map[RPF_MAX_COLORS] = {9};
  int32_t n = 5;
  uint8_t dark = 3;
  std::string msg =
      arctest::capture_stdout([&] { EXPECT_EQ(Parse_clut(&p.f, table, 3, map, &n, &dark), 0); });
  EXPECT_NE(msg.find("Color converter 3 not found"), std::string::npos) << msg;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(map[0], 9);
  EXPECT_EQ(dark, 3);

  rpfw::Frame g = cadrg_frame();
  g.product = rpfw::Product::CIB;
  g.name = "GREYS000.I12";
  write_frame(dir, g);
  ParsedFrame q(dir, g.name);
  ASSERT_EQ(q.ok, 1) << q.messages;
  ASSERT_EQ(Parse_clut(&q.f, table, 0, map, &n, &dark), 1);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(dark, 169);  // (169 x 3 + 5) mod 256 = 0
  EXPECT_EQ(table[4 * 169], 0);
  EXPECT_EQ(table[4 * 1 + 1], 8);
  EXPECT_EQ(table[4 * 1 + 3], 0);
  msg = arctest::capture_stdout([&] { EXPECT_EQ(Parse_clut(&q.f, table, 1, map, &n, &dark), 0); });
  EXPECT_NE(msg.find("Color converter 1 not found"), std::string::npos) << msg;
}

// Colour matching: a table onto itself is the identity in one comparison
// each; (1, 0, 0) is nearer (0, 0, 0) than (3, 0, 0); ties go to the first
// colour met from after the previous match.
TEST(RpfClut, MatchColors) {
  uint8_t ref[RPF_COLOR_TABLE_BYTES] = {};
  for (int i = 0; i < 216; ++i) {
    ref[4 * i] = static_cast<uint8_t>(i);
    ref[4 * i + 1] = static_cast<uint8_t>(255 - i);
  }
  int32_t map[RPF_MAX_COLORS];
  EXPECT_EQ(rpf_match_colors(ref, ref, map, 216), 216);
  for (int i = 0; i < 216; ++i) ASSERT_EQ(map[i], i);

  const uint8_t a[12] = {0, 0, 0, 0, 3, 0, 0, 0, 9, 9, 9, 0};
  const uint8_t b[12] = {1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 0};
  EXPECT_EQ(rpf_match_colors(a, b, map, 3), 3);
  EXPECT_EQ(map[0], 0);  // (1,0,0): distance 1 to black, 4 to (3,0,0)
  EXPECT_EQ(map[1], 1);  // (2,0,0): 1 to (3,0,0), searched from index 1
  EXPECT_EQ(map[2], 2);
  const uint8_t c[12] = {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t d[8] = {1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(rpf_match_colors(c, d, map, 2), 2);
  EXPECT_EQ(map[0], 0);  // tie between 0 and 1: the first met
  EXPECT_EQ(map[1], 0);  // a full circle last examined 1: searched from 0 again
}

// ---------------------------------------------------------------------------
// Subframes.

// Codes 0x123 and 0x456 stored as 12 34 56 decode to their codebook rows;
// without decoding the code bytes are copied; codebooks go through the
// colour map.
TEST(RpfSubframe, VqCodesAndColourMap) {
  const std::string dir = testutil::make_temp_dir("rpf_vq");
  rpfw::Frame f = cadrg_frame();
  f.name = "VQCODES0.JN2";
  rpfw::Layout l;
  std::vector<uint8_t> b = rpfw::frame_bytes(f, &l);
  b[l.component[140]] = 0x12;
  b[l.component[140] + 1] = 0x34;
  b[l.component[140] + 2] = 0x56;
  ASSERT_TRUE(rpfw::write_file(dir + "/" + f.name, b));
  ParsedFrame p(dir, f.name);
  ASSERT_EQ(p.ok, 1) << p.messages;
  int32_t map[RPF_MAX_COLORS];
  for (int i = 0; i < RPF_MAX_COLORS; ++i) map[i] = 255 - i;
  std::vector<uint8_t> lut(RPF_LUT_BYTES), tile(RPF_TILE_SAMPLES);
  ASSERT_EQ(get_rpf_lut(&p.f, lut.data(), map), 1);
  ASSERT_EQ(get_rpf_image_tile(&p.f, 0, lut.data(), tile.data(), 1, 0), 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(tile[i * 256 + j], 255 - rpfw::codebook(f.product, i, 0x123, j));
      EXPECT_EQ(tile[i * 256 + 4 + j], 255 - rpfw::codebook(f.product, i, 0x456, j));
    }
  EXPECT_EQ(tile[8], 255 - rpfw::pixel(f, 0, 8));
  EXPECT_EQ(tile[255 * 256 + 255], 255 - rpfw::pixel(f, 255, 255));
  ASSERT_EQ(get_rpf_image_tile(&p.f, 0, lut.data(), tile.data(), 0, 0), 1);
  EXPECT_EQ(tile[0], 0x12);
  EXPECT_EQ(tile[2], 0x56);
}

// A missing subframe is the fill value without opening the file: the frame
// record may name a file that is gone.
TEST(RpfSubframe, MissingSubframesAreFillWithoutAFile) {
  rpf_frame_file f{};
  std::strcpy(f.entry.filename, "GONE0000.JN2");
  f.type = RPF_CADRG;
  f.compressed = 1;
  std::vector<uint8_t> tile(RPF_TILE_SAMPLES, 1), lut(RPF_LUT_BYTES);
  ASSERT_EQ(get_rpf_image_tile(&f, -1, lut.data(), tile.data(), 1, 216), 1);
  for (uint8_t v : tile) ASSERT_EQ(v, 216);
  std::vector<int16_t> samples(RPF_TILE_SAMPLES, 1);
  f.type = RPF_RDTED;
  ASSERT_EQ(get_rpf_rdted_tile(&f, -1, samples.data(), -32767), 1);
  for (int16_t v : samples) ASSERT_EQ(v, -32767);
  std::string msg =
      arctest::capture_stdout([&] { EXPECT_EQ(get_rpf_rdted_tile(&f, 0, samples.data(), 0), 0); });
  EXPECT_NE(msg.find("Can't open frame file GONE0000.JN2"), std::string::npos) << msg;
}

}  // namespace
