// The ISO 8211 reader on files of an independent producer: ADRG products
// written by GDAL, checked against gdalinfo's and gdallocationinfo's report
// of the same files; cut and garbled copies of them are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/iso8211.h"
#include "support/gdal_adrg_fixture.h"
#include "support/iso8211_writer.h"
#include "support/testutil.h"

namespace {

namespace fx = gdal_adrg_fixture;

template <class F>
std::string output_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

class Iso8211Gdal : public ::testing::Test {
 protected:
  void TearDown() override {
    while (list_) {
      CDF* c = list_;
      isoClose(&list_, &c);
    }
  }

  // Makes the product in a fresh directory and changes into it.
  void make(const fx::Source& src) {
    dir_ = testutil::make_temp_dir("iso8211-gdal");
    ASSERT_EQ(fx::make_product(dir_, src), "");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  // One request; the typed value in *out. False when the lookup fails.
  bool extract(const char* file, int16_t rec, const char* tag, int16_t occ, const char* label,
               subs* out) {
    subs req[1] = {};
    std::strcpy(req[0].label, label);
    int16_t n = 1, err, rec_out, status;
    if (isoExtractSUBF(&list_, file, rec, tag, occ, &n, req, &err, &rec_out, &status) != 1)
      return false;
    *out = req[0];
    return true;
  }
  std::string text(const char* file, int16_t rec, const char* tag, const char* label) {
    subs s{};
    if (!extract(file, rec, tag, 1, label, &s)) return "<missing>";
    std::string t = s.val.A ? s.val.A : "";
    isoFreeSUBF(&s, 1);
    return t;
  }
  long number(const char* file, int16_t rec, const char* tag, const char* label) {
    subs s{};
    if (!extract(file, rec, tag, 1, label, &s) || s.type != ISO_FMT_I) return -999;
    return s.val.I;
  }

  CDF* list_ = nullptr;
  std::string dir_;
};

// Index (1-based) of the field tagged `tag` in cfp's current record, or 0.
int16_t field_index(const CDF* cfp, const char* tag) {
  for (int i = 0; i < cfp->ndir; ++i)
    if (std::strcmp(cfp->dir[i].tag, tag) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

// Fetches `length` bytes of field f of record rec at `offset`.
bool fetch(CDF** list, CDF* cfp, int16_t rec, int16_t f, int32_t offset, int32_t length,
           std::vector<char>* out) {
  out->assign(static_cast<size_t>(length), '\0');
  char tag[8];
  int16_t err, rec_out, tag_out, off_err;
  int32_t got = length;
  return isoGetField(list, cfp, cfp->name, rec, f, tag, &got, &offset, out->data(), &err, &rec_out,
                     &tag_out, &off_err) != nullptr &&
         got == length;
}

// Opens `name` and reads every field of data records 1 .. records whole.
bool read_all(CDF** list, const char* name, int records) {
  CDF* cfp = nullptr;
  if (isoOpen(list, name, &cfp) != 0) return false;
  bool ok = true;
  std::vector<char> buf;
  for (int16_t rec = 1; ok && rec <= records; ++rec) {
    ok = fetch(list, cfp, rec, 1, 0, 0, &buf);
    for (int16_t f = 1; ok && f <= cfp->ndir; ++f)
      ok = fetch(list, cfp, rec, f, 0, cfp->dir[f - 1].length, &buf);
  }
  isoClose(list, &cfp);
  return ok;
}

// Number of data records that read (the last failure's message swallowed).
int count_records(CDF** list, const char* name) {
  int records = 0;
  output_of([&] {
    while (read_all(list, name, records + 1)) ++records;
  });
  return records;
}

// File position just past the last field byte of data record `records`
// (producers may pad a file beyond it).
size_t data_end(CDF** list, const char* name, int16_t records) {
  CDF* cfp = nullptr;
  std::vector<char> buf;
  if (isoOpen(list, name, &cfp) != 0 || !fetch(list, cfp, records, 1, 0, 0, &buf)) return 0;
  int64_t end = 0;
  for (int i = 0; i < cfp->ndir; ++i)
    end = std::max<int64_t>(end, int64_t{cfp->dir[i].position} + cfp->dir[i].length);
  end += cfp->rec_start + (cfp->reuse == -1 ? 0 : cfp->base);
  isoClose(list, &cfp);
  return static_cast<size_t>(end);
}

// Two products: northern and southern hemisphere, different pixel sizes.
const fx::Source kSources[] = {
    {300, 200, 10.0, 45.5, 0.001},
    {260, 300, -70.25, -30.5, 0.002},
};

TEST_F(Iso8211Gdal, HeadersReadAsGdalReportsThem) {
  for (const fx::Source& src : kSources) {
    SCOPED_TRACE(src.west);
    make(src);
    fx::Report want;
    ASSERT_EQ(fx::gdalinfo_report(dir_ + "/ABCDEF01.GEN", &want), "");

    // Transmittal header: the data set's name.
    CDF* thf = nullptr;
    ASSERT_EQ(isoOpen(&list_, "transh01.thf", &thf), 0);
    EXPECT_EQ(number("transh01.thf", 1, "VDR", "NOF"), 1);
    EXPECT_EQ(text("transh01.thf", 1, "FDR", "NAM"), want.nam);
    EXPECT_EQ(isoClose(&list_, &thf), 0);

    // General information: the record of the image ("GIN").
    CDF* gen = nullptr;
    ASSERT_EQ(isoOpen(&list_, "ABCDEF01.GEN", &gen), 0);
    int16_t rec = 1;
    while (rec < 10 && text("ABCDEF01.GEN", rec, "001", "RTY") != "GIN") ++rec;
    ASSERT_LT(rec, 10);
    EXPECT_EQ(text("ABCDEF01.GEN", rec, "DSI", "NAM"), want.nam);
    EXPECT_EQ(number("ABCDEF01.GEN", rec, "GEN", "SCA"), want.sca);
    EXPECT_EQ(number("ABCDEF01.GEN", rec, "GEN", "ZNA"), want.zna);
    double west = 0, north = 0;
    dms_text_to_deg(text("ABCDEF01.GEN", rec, "GEN", "LSO").c_str(), &west);
    dms_text_to_deg(text("ABCDEF01.GEN", rec, "GEN", "PSO").c_str(), &north);
    EXPECT_NEAR(west, want.origin_x, 1e-9);
    EXPECT_NEAR(north, want.origin_y, 1e-9);
    EXPECT_NEAR(360.0 / number("ABCDEF01.GEN", rec, "GEN", "ARV"), want.pixel_x, 1e-12);
    EXPECT_NEAR(-360.0 / number("ABCDEF01.GEN", rec, "GEN", "BRV"), want.pixel_y, 1e-12);

    // Tile layout and tile index map.
    const long rows = number("ABCDEF01.GEN", rec, "SPR", "NFL");
    const long cols = number("ABCDEF01.GEN", rec, "SPR", "NFC");
    const long tile_w = number("ABCDEF01.GEN", rec, "SPR", "PNC");
    const long tile_h = number("ABCDEF01.GEN", rec, "SPR", "PNL");
    EXPECT_EQ(tile_w, want.block_x);
    EXPECT_EQ(tile_h, want.block_y);
    EXPECT_EQ(cols * tile_w, want.size_x);
    EXPECT_EQ(rows * tile_h, want.size_y);
    EXPECT_EQ(text("ABCDEF01.GEN", rec, "SPR", "TIF"), "Y");
    ASSERT_GT(rows * cols, 1);
    std::vector<int32_t> tim(static_cast<size_t>(rows * cols), -1);
    ASSERT_EQ(isoGetTIM(&list_, gen, tim.data(), static_cast<int16_t>(rows),
                        static_cast<int16_t>(cols), 1),
              0);

    // Each tile's first pixel, found in the image file through the map,
    // is the pixel gdallocationinfo reads at the tile's corner.
    CDF* img = nullptr;
    ASSERT_EQ(isoOpen(&list_, "ABCDEF01.IMG", &img), 0);
    std::vector<char> byte;
    ASSERT_TRUE(fetch(&list_, img, 1, 1, 0, 0, &byte));
    const int16_t scn = field_index(img, "SCN");
    ASSERT_GT(scn, 0);
    const int32_t tile_bytes = static_cast<int32_t>(tile_w * tile_h * 3);
    for (long r = 0; r < rows; ++r) {
      for (long c = 0; c < cols; ++c) {
        const int32_t t = tim[static_cast<size_t>(r * cols + c)];
        ASSERT_GT(t, 0) << r << " " << c;
        for (int band = 1; band <= 3; ++band) {
          const int32_t at =
              (t - 1) * tile_bytes + (band - 1) * static_cast<int32_t>(tile_w * tile_h);
          ASSERT_TRUE(fetch(&list_, img, 1, scn, at, 1, &byte));
          EXPECT_EQ(static_cast<unsigned char>(byte[0]),
                    fx::gdal_pixel(dir_ + "/ABCDEF01.GEN", band, static_cast<int>(c * tile_w),
                                   static_cast<int>(r * tile_h)))
              << "tile " << r << " " << c << " band " << band;
        }
      }
    }
    EXPECT_EQ(isoClose(&list_, &img), 0);
    EXPECT_EQ(isoClose(&list_, &gen), 0);
    EXPECT_EQ(list_, nullptr);
  }
}

// Copies cut at several offsets, and copies with garbage in a leader, are
// refused with a message, without a crash or a hang.
TEST_F(Iso8211Gdal, CutAndGarbledCopiesAreRefused) {
  make(kSources[0]);
  for (const char* file : {"TRANSH01.THF", "ABCDEF01.GEN", "ABCDEF01.IMG"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testutil::read_file(file);
    const int records = count_records(&list_, file);
    ASSERT_GE(records, 1);
    ASSERT_TRUE(read_all(&list_, file, records));
    const size_t ddr_len = std::stoul(bytes.substr(0, 5));
    const size_t size = data_end(&list_, file, static_cast<int16_t>(records));
    ASSERT_GT(size, ddr_len + 40);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{23}, size_t{24}, ddr_len / 2, ddr_len - 1,
                       ddr_len, ddr_len + 12, ddr_len + 40, size / 2, size - 1}) {
      SCOPED_TRACE(cut);
      testutil::write_file("CUT.DAT", bytes.substr(0, cut));
      bool ok = true;
      std::string out = output_of([&] { ok = read_all(&list_, "CUT.DAT", records); });
      EXPECT_FALSE(ok);
      EXPECT_FALSE(out.empty());
      EXPECT_EQ(list_, nullptr);
    }
    struct Patch {
      size_t offset;
      const char* bytes;
    };
    for (const Patch& p :
         {Patch{6, "Q"}, Patch{12, "ABCDE"}, Patch{20, "000"}, Patch{ddr_len + 6, "#"},
          Patch{ddr_len + 12, "9999X"}, Patch{ddr_len + 23, "0"}}) {
      SCOPED_TRACE(p.offset);
      std::string garbled = bytes;
      garbled.replace(p.offset, std::strlen(p.bytes), p.bytes);
      testutil::write_file("BAD.DAT", garbled);
      bool ok = true;
      std::string out = output_of([&] { ok = read_all(&list_, "BAD.DAT", records); });
      EXPECT_FALSE(ok);
      EXPECT_FALSE(out.empty());
    }
  }
}

// GDAL's other ISO 8211 writer, S-57: a level 3 file with 4-character tags,
// 9-character field controls and binary subfield formats ("b11", "B(40)"),
// which are not format letters of the header files. The open is refused at
// the first binary format, with the level warning first and without a crash.
TEST_F(Iso8211Gdal, S57FileIsRefusedAtItsBinaryFormats) {
  dir_ = testutil::make_temp_dir("iso8211-s57");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  testutil::write_file("BUOY.json",
                       "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                       "\"properties\":{\"OBJNAM\":\"Buoy\"},"
                       "\"geometry\":{\"type\":\"Point\",\"coordinates\":[10.5,45.2]}}]}");
  std::string log;
  ASSERT_EQ(testutil::run_command("ogr2ogr -f S57 CELL.000 BUOY.json -nln BCNCAR", &log, true), 0)
      << log;
  const std::string bytes = testutil::read_file("CELL.000");
  ASSERT_GT(bytes.size(), 24u);
  ASSERT_EQ(bytes.substr(5, 2), "3L");
  CDF* cfp = nullptr;
  std::string out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "CELL.000", &cfp), -1); });
  EXPECT_EQ(out.find("\n*** Warning: Level 3 file being accessed !\n"), 0u) << out;
  EXPECT_NE(out.find("Error-- non-alpha char. found in format -- ,"), std::string::npos) << out;
  EXPECT_EQ(cfp, nullptr);
  EXPECT_EQ(list_, nullptr);
}

// Read by the reader and written again by the test-side writer (its own
// leaders and directory layout, record length "00000" for the image record),
// the product reads in GDAL as the original does: the writer's files are
// ISO 8211 as an independent reader understands it.
TEST_F(Iso8211Gdal, RewrittenProductReadsTheSameInGdal) {
  make(kSources[0]);
  const std::string copy = testutil::make_temp_dir("iso8211-rewrite");
  for (const char* file : {"TRANSH01.THF", "ABCDEF01.GEN", "ABCDEF01.IMG"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testutil::read_file(file);
    const int records = count_records(&list_, file);
    CDF* cfp = nullptr;
    ASSERT_EQ(isoOpen(&list_, file, &cfp), 0);
    iso8211w::Ddr ddr;
    ddr.level = bytes[5];
    for (int i = 0; i < cfp->ndir; ++i)  // the DDR's directory
      ddr.raw_fields.push_back({cfp->dir[i].tag,
                                bytes.substr(static_cast<size_t>(cfp->base + cfp->dir[i].position),
                                             static_cast<size_t>(cfp->dir[i].length)),
                                false});
    std::vector<iso8211w::Record> out;
    std::vector<char> buf;
    for (int16_t rec = 1; rec <= records; ++rec) {
      ASSERT_TRUE(fetch(&list_, cfp, rec, 1, 0, 0, &buf));
      iso8211w::Record r;
      for (int16_t f = 1; f <= cfp->ndir; ++f) {
        ASSERT_TRUE(fetch(&list_, cfp, rec, f, 0, cfp->dir[f - 1].length, &buf));
        r.fields.push_back({cfp->dir[f - 1].tag, std::string(buf.begin(), buf.end()), false});
      }
      out.push_back(r);
    }
    EXPECT_EQ(isoClose(&list_, &cfp), 0);
    ASSERT_TRUE(iso8211w::write_file(copy + "/" + file, iso8211w::file_bytes(ddr, out)));
  }
  fx::Report want, got;
  ASSERT_EQ(fx::gdalinfo_report(dir_ + "/ABCDEF01.GEN", &want), "");
  ASSERT_EQ(fx::gdalinfo_report(copy + "/ABCDEF01.GEN", &got), "");
  EXPECT_EQ(got.nam, want.nam);
  EXPECT_EQ(got.sca, want.sca);
  EXPECT_EQ(got.zna, want.zna);
  EXPECT_EQ(got.origin_x, want.origin_x);
  EXPECT_EQ(got.origin_y, want.origin_y);
  EXPECT_EQ(got.size_x, want.size_x);
  EXPECT_EQ(got.size_y, want.size_y);
  std::string a, b;
  testutil::run_command("gdalinfo -checksum " + dir_ + "/ABCDEF01.GEN | grep Checksum", &a);
  testutil::run_command("gdalinfo -checksum " + copy + "/ABCDEF01.GEN | grep Checksum", &b);
  EXPECT_NE(a.find("Checksum="), std::string::npos) << a;
  EXPECT_EQ(a, b);
}

}  // namespace
