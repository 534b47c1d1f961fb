// Damaged RPF files: every file cut at many offsets, and a table of files
// whose sections, counts and offsets lie. Each must give a message and a
// failed result (never a crash, a hang, a sanitizer report or a file left
// open), and whatever the readers report as read must be what was written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/bytes.h"
#include "rpf/rpf_toc.h"
#include "rpf_testing.h"

namespace {

using rpftest::ParsedFrame;

size_t open_files() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The frames of the damage tests: a CADRG frame with converters,
// attributes, areal polygons, chart updates and missing subframes; an
// uncompressed CIB frame and an RDTED frame with one stored subframe each
// (small files); a CDTED frame with its Huffman table.
rpfw::Frame damage_frame(rpfw::Product p) {
  rpfw::Frame f;
  f.product = p;
  f.nw_lat = 12.5;
  f.nw_lon = 44.0;
  f.interval_v = f.interval_h = 1.0 / 2048;
  switch (p) {
    case rpfw::Product::CADRG:
      f.name = "0000101A.JN2";
      f.missing = {{0, 0}, {1, 4}, {5, 5}};
      f.attributes = rpfw::typical_attributes(0);
      f.attributes.push_back({1, 1, 1, rpfw::text_value("20020202", 8)});
      f.attributes.push_back({24, 3, 0, rpfw::text_value("19990505", 8)});
      f.attributes.push_back(
          {24, 4, 0, rpfw::u16_value(2) + rpfw::u16_value(7) + rpfw::u16_value(9)});
      f.attributes.push_back({24, 6, 0, rpfw::u16_value(5) + "hello"});
      f.areal_polygons = {{{12.5, 44.0}, {12.0, 44.5}, {12.0, 44.0}}};
      break;
    case rpfw::Product::CIB:
    case rpfw::Product::RDTED:
      f.name = p == rpfw::Product::CIB ? "0000101A.I12" : "0000101A.RD2";
      f.compressed = false;
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
          if (r != 2 || c != 3) f.missing.push_back({r, c});
      break;
    case rpfw::Product::CDTED:
      f.name = "0000101A.CD1";
      f.cdted_counts = {0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      f.cdted_values = {0, 1, 2};
      f.cdted_stream = {0x12, 0x34, 0xFF, 0x00, 0x56};
      break;
  }
  return f;
}

// Standard output sent to a file for the life of the record, so that a
// long run of reads can tell cheaply whether each showed a message.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) {
    std::fflush(stdout);
    saved_ = dup(1);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    dup2(fd_, 1);
  }
  // Test failures are printed to standard output too: on a failure the end
  // of the file goes to standard error.
  ~StdoutToFile() {
    std::fflush(stdout);
    if (testing::Test::HasFailure()) {
      const off_t end = size();
      const std::string tail = since(end > 4096 ? end - 4096 : 0);
      std::fputs(tail.c_str(), stderr);
    }
    dup2(saved_, 1);
    close(saved_);
    close(fd_);
  }
  // Bytes written so far.
  off_t size() const {
    std::fflush(stdout);
    struct stat st;
    return fstat(fd_, &st) == 0 ? st.st_size : 0;
  }
  // What was written from `from` on.
  std::string since(off_t from) const {
    const off_t end = size();
    std::string text(static_cast<size_t>(end - from), '\0');
    if (!text.empty() && pread(fd_, &text[0], text.size(), from) < 0) text.clear();
    return text;
  }

 private:
  int saved_ = -1, fd_ = -1;
};

// Runs every reader over a frame file as an import and a listing would:
// parse, colour tables 2 to 0, codebooks, every subframe. Messages go to
// standard output. Answers whether every step succeeded; when one did, what
// it decoded must be what the writer wrote.
bool read_everything(const std::string& dir, const rpfw::Frame& w) {
  ParsedFrame p(dir, w.name, RPF_CADRG, false);
  if (!p.ok) return false;
  bool all = true;
  uint8_t table[RPF_COLOR_TABLE_BYTES];
  int32_t map[RPF_MAX_COLORS];
  int32_t n = 0;
  uint8_t dark = 0;
  if (w.product == rpfw::Product::CADRG || w.product == rpfw::Product::CIB) {
    const int tables = w.product == rpfw::Product::CADRG ? 3 : 1;
    for (int k = tables - 1; k >= 0; --k) all &= Parse_clut(&p.f, table, k, map, &n, &dark) == 1;
    for (int i = 0; i < RPF_MAX_COLORS; ++i) map[i] = i;
    std::vector<uint8_t> lut(RPF_LUT_BYTES), tile(RPF_TILE_SAMPLES);
    if (!get_rpf_lut(&p.f, lut.data(), map)) return false;
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) {
        if (!get_rpf_image_tile(&p.f, p.f.subframe_offsets[r][c], lut.data(), tile.data(), 1, 7)) {
          all = false;
          continue;
        }
        for (int y = 0; y < 256; y += 51)
          for (int x = 0; x < 256; x += 37)
            EXPECT_EQ(tile[y * 256 + x], rpfw::pixel(w, r * 256 + y, c * 256 + x, 7));
      }
  } else if (w.product == rpfw::Product::RDTED) {
    std::vector<int16_t> tile(RPF_TILE_SAMPLES);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) {
        if (!get_rpf_rdted_tile(&p.f, p.f.subframe_offsets[r][c], tile.data(), -32767)) {
          all = false;
          continue;
        }
        for (int y = 0; y < 256; y += 51)
          for (int x = 0; x < 256; x += 37)
            EXPECT_EQ(tile[y * 256 + x], rpfw::elevation(w, r * 256 + y, c * 256 + x, -32767));
      }
  }
  return all;
}

// Offsets to cut a file of `size` bytes at: every `dense` bytes through the
// headers and sections at its start, then about `spread` cuts over the rest.
std::vector<size_t> cuts(size_t size, size_t head, size_t dense, size_t spread) {
  std::vector<size_t> at;
  for (size_t i = 0; i < size && i < head; i += dense) at.push_back(i);
  for (size_t i = head; i < size; i += std::max<size_t>(1, (size - head) / spread)) at.push_back(i);
  at.push_back(size - 1);
  return at;
}

// Every frame cut at many offsets: a message and a failure, never more
// than the cut file holds.
TEST(RpfDamage, CutFrames) {
  const std::string dir = testutil::make_temp_dir("rpf_cut");
  for (rpfw::Product p :
       {rpfw::Product::CADRG, rpfw::Product::CIB, rpfw::Product::RDTED, rpfw::Product::CDTED}) {
    const rpfw::Frame w = damage_frame(p);
    SCOPED_TRACE(w.name);
    rpfw::Layout l;
    const std::vector<uint8_t> whole = rpfw::frame_bytes(w, &l);
    ASSERT_TRUE(rpfw::write_file(dir + "/" + w.name, whole));
    StdoutToFile out(dir + "/messages");
    const size_t fds = open_files();
    ASSERT_TRUE(read_everything(dir, w)) << out.since(0);
    // Dense over the NITF header, RPF header, location section and the
    // components before the codebooks.
    const size_t head = std::min<size_t>(l.component.at(140), l.location + 1500);
    for (size_t cut : cuts(whole.size(), head, 3, 40)) {
      SCOPED_TRACE(cut);
      ASSERT_TRUE(rpfw::write_file(dir + "/" + w.name,
                                   std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
      const off_t before = out.size();
      const bool ok = read_everything(dir, w);
      if (p == rpfw::Product::CDTED && ok) continue;  // its image data is not read here
      ASSERT_FALSE(ok);
      ASSERT_GT(out.size(), before) << "no message";
    }
    EXPECT_EQ(open_files(), fds);
  }
}

// A table of contents cut at every offset: no table and a message.
TEST(RpfDamage, CutTablesOfContents) {
  for (bool nitf : {false, true}) {
    const std::string dir = testutil::make_temp_dir("rpf_cuttoc");
    rpfw::Toc t = rpfw::sample_toc(rpfw::Product::CADRG, 2, 2);
    t.nitf = nitf;
    const std::vector<uint8_t> whole = rpfw::toc_bytes(t);
    StdoutToFile out(dir + "/messages");
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      ASSERT_TRUE(rpfw::write_file(dir + "/A.TOC",
                                   std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
      rpf_toc toc{};
      int32_t count = 0;
      const off_t before = out.size();
      ASSERT_EQ(parsetoc(dir.c_str(), &toc, &count), nullptr);
      ASSERT_GT(out.size(), before) << "no message";
    }
  }
}

// Where a location record of component `id` lies (its id field), or 0.
uint32_t location_record(const std::vector<uint8_t>& b, const rpfw::Layout& l, uint16_t id) {
  const uint16_t n = get_be16(&b[l.location + 6]);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = l.location + 14 + 10 * i;
    if (get_be16(&b[at]) == id) return at;
  }
  return 0;
}

using Patch = std::function<void(std::vector<uint8_t>&, const rpfw::Layout&)>;

// Removes component `id` from the location section.
Patch drop(uint16_t id) {
  return [id](std::vector<uint8_t>& b, const rpfw::Layout& l) {
    put_be16(&b[location_record(b, l, id)], 0xEEEE);
  };
}
// Moves component `id` to `where`.
Patch move(uint16_t id, uint32_t where) {
  return [id, where](std::vector<uint8_t>& b, const rpfw::Layout& l) {
    put_be32(&b[location_record(b, l, id) + 6], where);
  };
}
// Writes a 16- or 32-bit number at component `id` + `offset`.
Patch set16(uint16_t id, uint32_t offset, uint16_t v) {
  return [=](std::vector<uint8_t>& b, const rpfw::Layout& l) {
    put_be16(&b[l.component.at(id) + offset], v);
  };
}
Patch set32(uint16_t id, uint32_t offset, uint32_t v) {
  return [=](std::vector<uint8_t>& b, const rpfw::Layout& l) {
    put_be32(&b[l.component.at(id) + offset], v);
  };
}

// Files whose sections, counts and offsets lie: each fails with its message.
TEST(RpfDamage, LyingSectionsCountsAndOffsets) {
  using rpfw::Product;
  struct Case {
    const char* what;
    Product product;
    Patch patch;
    const char* message;
  };
  const Case cases[] = {
      {"location records past the end", Product::CADRG,
       [](auto& b, auto& l) { put_be16(&b[l.location + 6], 0xFFFF); }, "ends before byte"},
      {"location section past the end", Product::CADRG,
       [](auto& b, auto& l) { put_be32(&b[l.rpf_header + 44], 0x7FFFFFF0); }, "ends before byte"},
      {"location section beyond 2 GiB", Product::CADRG,
       [](auto& b, auto& l) { put_be32(&b[l.rpf_header + 44], 0xFFFFFFF0); }, "ends before byte"},
      {"not RPFHDR", Product::CADRG, [](auto& b, auto& l) { b[l.rpf_header - 6] = 'X'; },
       "nitf header: registered data tag is not RPFHDR"},
      {"count not a number", Product::CADRG, [](auto& b, auto&) { b[361] = 'A'; }, "not a number"},
      {"image description missing", Product::CADRG, drop(136),
       "Can't find LOC_IMAGE section in Frame file"},
      {"display parameters missing", Product::CADRG, drop(137),
       "Can't find IMAGE_DISPLAY_PARAM_SUBHEADER section in Frame file"},
      {"spatial data missing", Product::CADRG, drop(140),
       "Can't find SPATIAL_DATA_SUBSECTION section in Frame file"},
      {"mask missing", Product::CADRG, drop(138),
       "Can't find MASK_SUBSECTION section in Frame file"},
      {"attributes missing", Product::CADRG, drop(142),
       "Can't find ATTRIBUTE_SECTION in Frame file"},
      {"coverage past the end", Product::CADRG, move(130, 0x7FFFFFF0), "ends before byte"},
      {"7 x 6 subframes", Product::CADRG, set16(136, 8, 7), "a frame holds at most 6 x 6"},
      {"512-pixel subframes", Product::CIB, set32(136, 12, 512), "not 256 x 256"},
      {"16-bit codebooks", Product::CADRG, set16(132, 6 + 14 + 8, 16),
       "Bad VQ info in compression record"},
      {"codebook past the end", Product::CADRG, set32(132, 6 + 14 * 3 + 10, 0x7FFF0000),
       "lies beyond its end"},
      {"attribute records past the end", Product::CADRG, set16(141, 0, 0xFFFF), "ends before byte"},
      {"attribute value past the end", Product::CADRG, set32(142, 8 * 3 + 4, 0x7FFFFFF0),
       "ends before byte"},
      {"polygon vertices past the end", Product::CADRG,
       [](auto& b, auto& l) { put_be16(&b[l.component.at(143) + 8], 0xFFFF); }, "ends before byte"},
      {"colour table of 300", Product::CADRG, set32(135, 6 + 2, 300), "more than 256"},
      {"converter to colour 200 of 32", Product::CADRG,
       [](auto& b, auto& l) { put_be32(&b[l.component.at(139) + 8 + 2 * 18 + 4 * 5], 200); },
       "names colour 200"},
      {"no converters", Product::CADRG, set16(134, 0, 0x0300), "Color converter 2 not found"},
      {"colour section missing", Product::CADRG, drop(134),
       "Can't find color/gray section subheader (ID=134) location"},
      {"colormap missing", Product::CIB, drop(135),
       "Can't find colormap subsection location ID=135"},
      {"subframe past the end", Product::CIB,
       [](auto& b, auto& l) { put_be32(&b[l.component.at(138) + 6 + 4 * 15], 0x7FFFFFF0); },
       "ends before byte"},
      {"spatial data past the end", Product::RDTED, move(140, 0x7FFFFF00), "ends before byte"},
      {"spatial data beyond 2 GiB", Product::RDTED, move(140, 0xFFFFFF00), "ends before byte"},
      {"CDTED parameters missing", Product::CDTED, drop(133),
       "Warning: Can't find compr. parameter subsection in FrameFile"},
      {"CDTED without parameter 1", Product::CDTED, set16(133, 6, 2),
       "Compression param ID 1 not found"},
      {"CDTED parameter record past the end", Product::CDTED, set32(133, 8, 0x7FFFFFF0),
       "lies beyond its end"},
  };
  const std::string dir = testutil::make_temp_dir("rpf_lie");
  const size_t fds = open_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rpfw::Frame w = damage_frame(c.product);
    rpfw::Layout l;
    std::vector<uint8_t> b = rpfw::frame_bytes(w, &l);
    c.patch(b, l);
    ASSERT_TRUE(rpfw::write_file(dir + "/" + w.name, b));
    std::string msg;
    {
      StdoutToFile out(dir + "/messages");
      EXPECT_FALSE(read_everything(dir, w));
      msg = out.since(0);
    }
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
  }
  EXPECT_EQ(open_files(), fds);

  // A frame name that is a directory is not opened.
  ASSERT_EQ(mkdir((dir + "/DIRECTRY.I12").c_str(), 0777), 0);
  ParsedFrame p(dir, "DIRECTRY.I12");
  EXPECT_EQ(p.ok, 0);
  EXPECT_NE(p.messages.find("Can't open frame file"), std::string::npos) << p.messages;
}

}  // namespace
