// ISO 8211 reader over files made by the test-side writer: field
// descriptions, record walking (leaders "L", "D", "R", record length
// "00000"), field fetches, subfield lookups and typed values, repeating
// groups, tile index maps, number texts, and damaged or hostile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/iso8211.h"
#include "support/iso8211_writer.h"
#include "support/testutil.h"

namespace {

using iso8211w::FT;
using iso8211w::UT;

// Runs f and answers what it wrote on standard output (the default iError
// and iNote bodies write there).
template <class F>
std::string output_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

const char kTim[] = "001002003004000006007008009010011012";  // 4 x 3 tiles of 3 digits

// The sample file: one DDR, two data records (the second with record length
// "00000"). Field descriptions cover fixed, unit-terminated and delimited
// subfields, a repeated group and the repeating fields of the products.
iso8211w::Ddr sample_ddr() {
  iso8211w::Ddr ddr;
  ddr.fields = {
      {"000", "0000;&", "SAMPLE_FILE", "", ""},
      {"001", "1000;&", "RECORD_ID_FIELD", "RTY!RID", "(A(3),A(2))"},
      {"FDR", "1600;&", "DATA_SET_DESCRIPTION_FIELD", "NAM!STR!PRT!SWO", "(A(8),I(1),A(4),A(11))"},
      {"GRP", "1600;&", "GROUP_FIELD", "NAM!FLA!VAA!FLB!VAB", "(A(3),2(A(1),R(7)))"},
      {"NUM", "1600;&", "NUMBERS_FIELD", "BIT!REA!SCL!TXT!INT", "(C(4),R(8),S,A,I(3))"},
      {"COL", "2600;&", "COLOUR_FIELD", "*CBD!CCD!NSR", "(A(2),A,I(3))"},
      {"TIM", "2100;&", "TILE_INDEX_MAP_FIELD", "*TSI", "(I(3))"}};
  return ddr;
}

std::vector<iso8211w::Record> sample_records() {
  iso8211w::Record r1;
  r1.fields = {{"001", "SMP01"},
               {"FDR", "ABCDEF013ADRG+0100000.00"},
               {"FDR", "GHIJKL021ADRI-1203000.00"},
               {"GRP", "XYZA1.5D+02B-2.5E-1"},
               {"NUM", std::string("01101.5D+02 2.5") + UT + "hello" + UT + "042"},
               {"COL", std::string("R1red") + UT + "255G2green" + UT + "128B3blue" + UT + "007"},
               {"TIM", kTim}};
  iso8211w::Record r2;
  r2.zero_length = true;
  r2.fields = {{"001", "SMP02"}, {"FDR", "SHORT"}, {"TIM", "00100200x004000006007008009010011012"}};
  return {r1, r2};
}

// Records 1 and 2 with own leaders, record 3 an "R" record, records 4 and 5
// reusing its leader and directory.
std::vector<iso8211w::Record> reuse_records() {
  std::vector<iso8211w::Record> out;
  for (int i = 1; i <= 5; ++i) {
    iso8211w::Record r;
    std::string n = iso8211w::num(i, 2);
    r.fields = {{"001", "SMP" + n}, {"FDR", "NAME00" + n + "3ADRG+0100000.00"}};
    if (i == 3) r.leader_id = 'R';
    if (i > 3) r.leaderless = true;
    out.push_back(r);
  }
  return out;
}

class Iso8211 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testutil::make_temp_dir("iso8211");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    sample_ = iso8211w::file_bytes(sample_ddr(), sample_records());
    ASSERT_TRUE(iso8211w::write_file("SAMPLE.GEN", sample_));
  }
  void TearDown() override {
    while (list_) {
      CDF* c = list_;
      isoClose(&list_, &c);
    }
  }

  CDF* open(const std::string& name) {
    CDF* cfp = nullptr;
    EXPECT_EQ(isoOpen(&list_, name.c_str(), &cfp), 0) << name;
    return cfp;
  }

  // Fetches `length` bytes of field `field` of record `rec` from offset.
  std::string field(CDF* cfp, int16_t rec, int16_t field, int32_t length = 4096, int32_t offset = 0,
                    CDF** result = nullptr) {
    std::vector<char> buf(static_cast<size_t>(length) + 1);
    char tag[8] = {0};
    int16_t err, rec_out, tag_out, off_err;
    CDF* got = isoGetField(&list_, cfp, cfp ? cfp->name : "SAMPLE.GEN", rec, field, tag, &length,
                           &offset, buf.data(), &err, &rec_out, &tag_out, &off_err);
    if (result) *result = got;
    return got ? std::string(buf.data(), static_cast<size_t>(length)) : std::string("<null>");
  }

  CDF* list_ = nullptr;
  std::string dir_;
  std::string sample_;
};

// A file whose DDR has the single field "TST" with the given labels and
// format controls.
std::string one_field_file(const std::string& labels, const std::string& formats) {
  iso8211w::Ddr ddr;
  ddr.fields = {{"000", "0000;&", "F", "", ""}, {"TST", "1600;&", "TEST_FIELD", labels, formats}};
  return iso8211w::file_bytes(ddr, {});
}

// ---- field descriptions ----

struct SubExpect {
  const char* label;
  int16_t type;
  int16_t width;
};

TEST_F(Iso8211, FieldDescriptionsFollowTheFormatControls) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  ASSERT_EQ(cfp->nfdesc, 7);
  struct Case {
    const char* tag;
    int16_t type;
    const char* name;
    int16_t repeat;
    std::vector<SubExpect> subs;
  };
  const Case cases[] = {
      {"000", 0, "SAMPLE_FILE", 0, {}},
      {"001", 10, "RECORD_ID_FIELD", 0, {{"RTY", 0, 3}, {"RID", 0, 2}}},
      {"GRP",
       16,
       "GROUP_FIELD",
       0,
       {{"NAM", 0, 3}, {"FLA", 0, 1}, {"VAA", 2, 7}, {"FLB", 0, 1}, {"VAB", 2, 7}}},
      {"NUM",
       16,
       "NUMBERS_FIELD",
       0,
       {{"BIT", 4, 4}, {"REA", 2, 8}, {"SCL", 3, -1}, {"TXT", 0, -1}, {"INT", 1, 3}}},
      {"COL", 26, "COLOUR_FIELD", -1, {{"CBD", 0, 2}, {"CCD", 0, -1}, {"NSR", 1, 3}}},
      {"TIM", 21, "TILE_INDEX_MAP_FIELD", -1, {{"TSI", 1, 3}}},
  };
  for (const Case& c : cases) {
    const ISO_FIELD_DESC* d = nullptr;
    for (int i = 0; i < cfp->nfdesc; ++i)
      if (std::strcmp(cfp->fdesc[i].tag, c.tag) == 0) d = &cfp->fdesc[i];
    ASSERT_NE(d, nullptr) << c.tag;
    EXPECT_EQ(d->type, c.type) << c.tag;
    EXPECT_STREQ(d->name, c.name) << c.tag;
    EXPECT_EQ(d->repeat, c.repeat) << c.tag;
    ASSERT_EQ(d->nsub, static_cast<int16_t>(c.subs.size())) << c.tag;
    for (size_t k = 0; k < c.subs.size(); ++k) {
      EXPECT_STREQ(d->subs[k].label, c.subs[k].label) << c.tag << " " << k;
      EXPECT_EQ(d->subs[k].type, c.subs[k].type) << c.tag << " " << k;
      EXPECT_EQ(d->subs[k].width, c.subs[k].width) << c.tag << " " << k;
    }
  }
}

// Format controls, over-long labels and groups that give more subfields
// than there are labels.
TEST_F(Iso8211, FormatControlCases) {
  struct Case {
    const char* labels;
    const char* formats;
    int16_t repeat;
    std::vector<SubExpect> subs;
    const char* message;  // expected in the output, or ""
  };
  const Case cases[] = {
      {"A!B!C", "(A(6),I(2),R(10))", 0, {{"A", 0, 6}, {"B", 1, 2}, {"C", 2, 10}}, ""},
      {"A!B!C!D", "(A,3I(4))", 0, {{"A", 0, -1}, {"B", 1, 4}, {"C", 1, 4}, {"D", 1, 4}}, ""},
      {"A!B!C!D", "(2(A(1),R(7)))", 0, {{"A", 0, 1}, {"B", 2, 7}, {"C", 0, 1}, {"D", 2, 7}}, ""},
      {"A!B", "(A,I)", 0, {{"A", 0, -1}, {"B", 1, -1}}, ""},
      {"*LAT!LON", "(2A(10))", -1, {{"LAT", 0, 10}, {"LON", 0, 10}}, ""},
      // A subfield ended by another delimiter than the unit terminator.
      {"A!B", "(A.,A(2))", 0, {{"A", 0, -('.' + 1)}, {"B", 0, 2}}, ""},
      // Labels keep their first 7 characters.
      {"LONGLABEL!X", "(A(2),A(3))", 0, {{"LONGLAB", 0, 2}, {"X", 0, 3}}, ""},
      // Three repetitions of a group of two: only two labels to fill.
      {"A!B", "(3(A(1),I(2)))", 0, {{"A", 0, 1}, {"B", 1, 2}}, ""},
      // A count larger than the labels.
      {"A!B", "(40I(2))", 0, {{"A", 1, 2}, {"B", 1, 2}}, ""},
      // A count before "(" and a digit is the field's repeat, whatever the labels.
      {"A!B", "(5(2A(1)))", 5, {{"A", 0, 1}, {"B", 0, 1}}, ""},
      {"A!B", "(A(2),Z(3))", 0, {{"A", 0, 2}, {"B", 0, 3}}, "Error-- unknown format char = Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formats);
    ASSERT_TRUE(iso8211w::write_file("ONE.DDR", one_field_file(c.labels, c.formats)));
    CDF* cfp = nullptr;
    std::string out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "ONE.DDR", &cfp), 0); });
    ASSERT_NE(cfp, nullptr);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    const ISO_FIELD_DESC& d = cfp->fdesc[1];
    EXPECT_EQ(d.repeat, c.repeat);
    ASSERT_EQ(d.nsub, static_cast<int16_t>(c.subs.size()));
    for (size_t k = 0; k < c.subs.size(); ++k) {
      EXPECT_STREQ(d.subs[k].label, c.subs[k].label) << k;
      EXPECT_EQ(d.subs[k].type, c.subs[k].type) << k;
      EXPECT_EQ(d.subs[k].width, c.subs[k].width) << k;
    }
    EXPECT_EQ(isoClose(&list_, &cfp), 0);
  }
}

// A description longer than 511 bytes is read whole.
TEST_F(Iso8211, LongFieldDescriptionIsReadWhole) {
  iso8211w::Ddr ddr;
  std::string name(700, 'N');
  ddr.fields = {{"000", "0000;&", "F", "", ""}, {"TST", "1600;&", name, "A!B", "(A(2),I(3))"}};
  ASSERT_TRUE(iso8211w::write_file("LONG.DDR", iso8211w::file_bytes(ddr, {})));
  CDF* cfp = open("LONG.DDR");
  ASSERT_NE(cfp, nullptr);
  EXPECT_EQ(std::string(cfp->fdesc[1].name), name);
  ASSERT_EQ(cfp->fdesc[1].nsub, 2);
  EXPECT_EQ(cfp->fdesc[1].subs[1].width, 3);
}

TEST_F(Iso8211, FormatWithNonLetterFailsTheOpenAndLeavesTheListAlone) {
  ASSERT_TRUE(iso8211w::write_file("BAD.DDR", one_field_file("A!B", "(A(2), I(3))")));
  CDF* cfp = nullptr;
  std::string out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "BAD.DDR", &cfp), -1); });
  EXPECT_NE(out.find("Error-- non-alpha char. found in format --  "), std::string::npos) << out;
  EXPECT_EQ(cfp, nullptr);
  EXPECT_EQ(list_, nullptr);
}

// ---- records and fields ----

TEST_F(Iso8211, RecordsAreWalkedForwardAndRewound) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  EXPECT_EQ(field(cfp, 2, 1), std::string("SMP02") + FT);
  // Record length "00000": computed from the last directory entry.
  std::vector<iso8211w::Record> records = sample_records();
  EXPECT_EQ(cfp->rec_len, static_cast<int32_t>(iso8211w::record_bytes(records[1]).size()));
  EXPECT_EQ(cfp->record_no, 2);
  // Back to record 1: rewinds to the DDR and reads forward again.
  EXPECT_EQ(field(cfp, 1, 3), std::string("GHIJKL021ADRI-1203000.00") + FT);
  EXPECT_EQ(cfp->record_no, 1);
  EXPECT_EQ(cfp->ndir, 7);
  EXPECT_EQ(field(cfp, 2, 2, 3, 2), "ORT");
}

TEST_F(Iso8211, RecordsAfterAnRLeaderReuseItsDirectory) {
  ASSERT_TRUE(
      iso8211w::write_file("REUSE.GEN", iso8211w::file_bytes(sample_ddr(), reuse_records())));
  CDF* cfp = open("REUSE.GEN");
  ASSERT_NE(cfp, nullptr);
  for (int16_t rec : {5, 3, 4, 1, 2, 5}) {
    std::string n = iso8211w::num(rec, 2);
    EXPECT_EQ(field(cfp, rec, 1), "SMP" + n + FT) << rec;
    EXPECT_EQ(field(cfp, rec, 2, 8), "NAME00" + n) << rec;
    EXPECT_EQ(cfp->reuse, rec < 3 ? 0 : rec == 3 ? 1 : -1) << rec;
  }
  // A lookup in a record without a leader uses the "R" record's directory.
  subs req[1] = {};
  std::strcpy(req[0].label, "NAM");
  int16_t n = 1, err, rec_out, status;
  ASSERT_EQ(isoGetSUBF(&list_, "REUSE.GEN", 4, "FDR", 1, &n, req, &err, &rec_out, &status), 1);
  EXPECT_STREQ(req[0].val.A, "NAME0004");
  isoFreeSUBF(req, 1);
  // Past the end of the file: refused with a message.
  CDF* got = cfp;
  std::string out = output_of([&] { field(cfp, 6, 1, 4096, 0, &got); });
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(out.find("beyond the end of file"), std::string::npos) << out;
}

TEST_F(Iso8211, FieldFetchErrors) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  struct Case {
    int16_t rec;
    int16_t field;
    int32_t offset;
    const char* message;
    int16_t rec_out, tag_out, off_err;
    const char* tag;
  };
  const Case cases[] = {
      {0, 1, 0, "isoGetField error d_rec < 1", 0, 0, 0, nullptr},
      {1, 0, 0, "isoGetField error tag_num < 1", 1, 0, 0, nullptr},
      {1, 8, 0, "isoGetField error tag_num > n_fields", 1, 7, 0, "       "},
      {1, 2, -2, "isoGetField error offset < -1", 1, 2, 2, "FDR"},
      {1, 2, 26, "isoGetField error offset > field length", 1, 2, 1, "FDR"},
      {3, 1, 0, "The file is a point", 2, 0, 0, "       "},
      {3, 1, 0, "isoGetField error from isoNextDR", 2, 0, 0, "       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    char buf[64], tag[8] = "xxxxxxx";
    int32_t length = 10, offset = c.offset;
    int16_t err = 9, rec_out = 9, tag_out = 9, off_err = 9;
    CDF* got = cfp;
    std::string out = output_of([&] {
      got = isoGetField(&list_, cfp, cfp->name, c.rec, c.field, tag, &length, &offset, buf, &err,
                        &rec_out, &tag_out, &off_err);
    });
    EXPECT_EQ(got, nullptr);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(err, 1);
    EXPECT_EQ(rec_out, c.rec_out);
    EXPECT_EQ(tag_out, c.tag_out);
    EXPECT_EQ(off_err, c.off_err);
    if (c.tag) {
      EXPECT_STREQ(tag, c.tag);
    }
  }
  // After the failed step the file reads on from the DDR.
  EXPECT_EQ(field(cfp, 2, 1), std::string("SMP02") + FT);
}

// Offset -1 continues the previous read of the field and stops at its end.
TEST_F(Iso8211, ContinuedReadStopsAtTheFieldEnd) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  EXPECT_EQ(field(cfp, 1, 2, 8, 0), "ABCDEF01");
  EXPECT_EQ(field(cfp, 1, 2, 100, -1), std::string("3ADRG+0100000.00") + FT);
  EXPECT_EQ(field(cfp, 1, 2, 100, -1), "");
}

// A base address above 32767 (a record of 5000 fields).
TEST_F(Iso8211, LargeBaseAddress) {
  iso8211w::Record r;
  for (int i = 0; i < 5000; ++i) r.fields.push_back({"FDR", iso8211w::num(i, 4)});
  ASSERT_TRUE(iso8211w::write_file("WIDE.GEN", iso8211w::file_bytes(sample_ddr(), {r})));
  CDF* cfp = open("WIDE.GEN");
  ASSERT_NE(cfp, nullptr);
  EXPECT_EQ(field(cfp, 1, 5000), std::string("4999") + FT);
  EXPECT_GT(cfp->base, 32767);
  EXPECT_EQ(cfp->ndir, 5000);
}

// ---- opening and closing ----

TEST_F(Iso8211, OpenFindsAnyLetterCaseAndReportsMissingFiles) {
  ASSERT_TRUE(iso8211w::write_file("lower.gen", sample_));
  EXPECT_NE(open("LOWER.GEN"), nullptr);
  CDF* cfp = nullptr;
  std::string out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "NOPE.GEN", &cfp), -1); });
  EXPECT_NE(out.find("Error opening file \"NOPE.GEN\"\nAborting\""), std::string::npos) << out;
  EXPECT_EQ(cfp, nullptr);
  ASSERT_NE(list_, nullptr);
  EXPECT_EQ(list_->next, nullptr);
}

TEST_F(Iso8211, CloseOfAFileNotOnTheListStillFreesIt) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  CDF* other = nullptr;
  std::string out = output_of([&] { EXPECT_EQ(isoClose(&other, &cfp), 0); });
  EXPECT_NE(out.find("***** Error-- couldn't find CDF pointer on linked list!"), std::string::npos);
  EXPECT_EQ(cfp, nullptr);
  list_ = nullptr;

  // A close that fails still frees the record (the sanitizer build's leak
  // checker sees the rest).
  cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  close(cfp->fd);
  cfp->fd = 1 << 20;  // no such descriptor: the close fails
  out = output_of([&] { EXPECT_EQ(isoClose(&list_, &cfp), -1); });
  EXPECT_NE(out.find("Error closing file"), std::string::npos) << out;
  EXPECT_EQ(cfp, nullptr);
  EXPECT_EQ(list_, nullptr);
}

TEST_F(Iso8211, LevelThreeFileDrawsAWarning) {
  iso8211w::Ddr ddr = sample_ddr();
  ddr.level = '3';
  ASSERT_TRUE(iso8211w::write_file("LEVEL3.GEN", iso8211w::file_bytes(ddr, sample_records())));
  CDF* cfp = nullptr;
  std::string out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "LEVEL3.GEN", &cfp), 0); });
  EXPECT_NE(out.find("*** Warning: Level 3 file being accessed !"), std::string::npos) << out;

  // The warning comes with the leader, before the record length "00000" is
  // computed from a last directory entry that cannot be read.
  ddr.zero_length = true;
  std::string bytes = iso8211w::file_bytes(ddr, sample_records());
  const size_t base = std::stoul(bytes.substr(12, 5));
  bytes[base - 3] = 'x';  // in the last entry's position
  ASSERT_TRUE(iso8211w::write_file("LEVEL3.GEN", bytes));
  out = output_of([&] { EXPECT_EQ(isoOpen(&list_, "LEVEL3.GEN", &cfp), -1); });
  EXPECT_EQ(out, "\n*** Warning: Level 3 file being accessed !\n\nRead Error -- isoNextDR\n");
}

// Lookups by name prefer the exact name to a name that contains it, and
// open a file that is not on the list.
TEST_F(Iso8211, LookupByNamePrefersTheExactName) {
  std::vector<iso8211w::Record> records = sample_records();
  records[0].fields[0].data = "XMP77";
  ASSERT_TRUE(iso8211w::write_file("XSAMPLE.GEN", iso8211w::file_bytes(sample_ddr(), records)));
  subs req[1] = {};
  std::strcpy(req[0].label, "RID");
  int16_t n = 1, err, rec_out, status;
  std::string out = output_of([&] {
    EXPECT_EQ(isoGetSUBF(&list_, "SAMPLE.GEN", 1, "001", 1, &n, req, &err, &rec_out, &status), 1);
  });
  EXPECT_NE(out.find("***** SAMPLE.GEN not in CDF list!\n\tDoing isoOpen!\n"), std::string::npos);
  isoFreeSUBF(req, 1);
  ASSERT_NE(open("XSAMPLE.GEN"), nullptr);  // now first on the list
  ASSERT_EQ(isoGetSUBF(&list_, "SAMPLE.GEN", 1, "001", 1, &n, req, &err, &rec_out, &status), 1);
  EXPECT_STREQ(req[0].val.A, "01");
  isoFreeSUBF(req, 1);
  ASSERT_EQ(isoGetSUBF(&list_, "XSAMPLE.GEN", 1, "001", 1, &n, req, &err, &rec_out, &status), 1);
  EXPECT_STREQ(req[0].val.A, "77");
  isoFreeSUBF(req, 1);
}

// ---- subfield lookups ----

struct Want {
  const char* label;
  int16_t type;      // -1: not found
  const char* text;  // expected text (lookup) or nullptr
};

TEST_F(Iso8211, SubfieldLookups) {
  ASSERT_NE(open("SAMPLE.GEN"), nullptr);
  struct Case {
    const char* tag;
    int16_t occ;
    int16_t count;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"FDR", 1, 3, {{"NAM", 0, "ABCDEF01"}, {"PRT", 0, "ADRG"}, {"SWO", 0, "+0100000.00"}}},
      {"FDR", 2, 2, {{"SWO", 0, "-1203000.00"}, {"NAM", 0, "GHIJKL02"}}},
      {"FDR", 1, 2, {{"NAM", 0, "ABCDEF01"}, {"XXX", -1, nullptr}, {"NAM", 0, "ABCDEF01"}}},
      {"001", 1, 2, {{"RTY", 0, "SMP"}, {"RID", 0, "01"}}},
      {"GRP", 1, 2, {{"VAB", 2, "-2.5E-1"}, {"FLB", 0, "B"}}},
      {"NUM", 1, 3, {{"TXT", 0, "hello"}, {"INT", 1, "042"}, {"SCL", 3, "2.5"}}},
      {"COL", 1, 2, {{"CCD", 0, "red"}, {"NSR", 1, "255"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::vector<subs> req(c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) std::strcpy(req[i].label, c.want[i].label);
    int16_t n = static_cast<int16_t>(req.size()), err = 9, rec_out = 9, status = 9;
    EXPECT_EQ(
        isoGetSUBF(&list_, "SAMPLE.GEN", 1, c.tag, c.occ, &n, req.data(), &err, &rec_out, &status),
        c.count);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(rec_out, 1);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(req[i].type, c.want[i].type) << c.want[i].label;
      if (c.want[i].text)
        EXPECT_STREQ(req[i].val.A, c.want[i].text) << c.want[i].label;
      else
        EXPECT_EQ(req[i].val.A, nullptr);
    }
    for (subs& s : req) iFree(s.val.A);  // untyped lookups: every entry holds text or NULL
  }
}

TEST_F(Iso8211, SubfieldLookupFailures) {
  ASSERT_NE(open("SAMPLE.GEN"), nullptr);
  struct Case {
    int16_t rec;
    const char* tag;
    int16_t occ;
    const char* label;
    int16_t status;
    const char* message;  // nullptr: nothing printed
  };
  const Case cases[] = {
      {1, "ZZZ", 1, "NAM", 1, "error, field format not found"},
      {2, "COL", 1, "CBD", 2, nullptr},
      {1, "FDR", 3, "NAM", 3,
       "isoGetSUBF error, field tag nth occurance not found in DR directory"},
      {2, "FDR", 1, "PRT", 4, "isoGetSUBF error, subfield length violation"},
      {9, "FDR", 1, "NAM", 0, "isoGetSUBF error from isoGetField"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    subs req[2] = {};
    std::strcpy(req[0].label, "NAM");
    std::strcpy(req[1].label, c.label);
    int16_t n = 2, err, rec_out, status = 9;
    int16_t got = 9;
    std::string out = output_of([&] {
      got = isoGetSUBF(&list_, "SAMPLE.GEN", c.rec, c.tag, c.occ, &n, req, &err, &rec_out, &status);
    });
    EXPECT_EQ(got, 0);
    if (c.status) {
      EXPECT_EQ(status, c.status);
    }
    if (c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
    // A failed lookup leaves no half-filled answer behind.
    EXPECT_EQ(req[0].val.A, nullptr);
  }
}

TEST_F(Iso8211, TypedExtraction) {
  ASSERT_NE(open("SAMPLE.GEN"), nullptr);
  subs req[6] = {};
  const char* labels[] = {"BIT", "REA", "SCL", "TXT", "INT", "NONE"};
  for (int i = 0; i < 6; ++i) std::strcpy(req[i].label, labels[i]);
  int16_t n = 6, err, rec_out, status;
  ASSERT_EQ(isoExtractSUBF(&list_, "SAMPLE.GEN", 1, "NUM", 1, &n, req, &err, &rec_out, &status), 5);
  EXPECT_EQ(req[0].type, ISO_FMT_C);
  EXPECT_EQ(req[0].val.I, 6);             // "0110"
  EXPECT_DOUBLE_EQ(req[1].val.R, 150.0);  // "1.5D+02 "
  EXPECT_DOUBLE_EQ(req[2].val.R, 2.5);
  EXPECT_STREQ(req[3].val.A, "hello");
  EXPECT_EQ(req[4].val.I, 42);
  EXPECT_EQ(req[5].type, -1);
  EXPECT_EQ(isoFreeSUBF(req, 6), 1);
  for (const subs& s : req) {
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.val.A, nullptr);
  }
  // A field none of whose labels match: 0 and both messages.
  std::strcpy(req[0].label, "NONE");
  n = 1;
  std::string out = output_of([&] {
    EXPECT_EQ(isoExtractSUBF(&list_, "SAMPLE.GEN", 1, "NUM", 1, &n, req, &err, &rec_out, &status),
              0);
  });
  EXPECT_NE(out.find("error from isoGetSUBF"), std::string::npos) << out;
}

TEST_F(Iso8211, RepeatingFieldLookups) {
  ASSERT_NE(open("SAMPLE.GEN"), nullptr);
  const char* labels[] = {"CBD", "CCD", "NSR"};
  subs req[9] = {};
  for (int i = 0; i < 9; ++i) std::strcpy(req[i].label, labels[i % 3]);
  int16_t per = 3, err, rec_out, status;
  ASSERT_EQ(
      isoExtractMultSUBF(&list_, "SAMPLE.GEN", 1, "COL", 1, 3, &per, req, &err, &rec_out, &status),
      9);
  const char* names[] = {"R1", "red", "G2", "green", "B3", "blue"};
  const int32_t values[] = {255, 128, 7};
  for (int r = 0; r < 3; ++r) {
    EXPECT_STREQ(req[r * 3].val.A, names[r * 2]);
    EXPECT_STREQ(req[r * 3 + 1].val.A, names[r * 2 + 1]);
    EXPECT_EQ(req[r * 3 + 2].type, ISO_FMT_I);
    EXPECT_EQ(req[r * 3 + 2].val.I, values[r]);
  }
  isoFreeSUBF(req, 9);

  // A fourth repetition reaches beyond the field data.
  subs more[12] = {};
  for (int i = 0; i < 12; ++i) std::strcpy(more[i].label, labels[i % 3]);
  std::string out = output_of([&] {
    EXPECT_EQ(
        isoGetMultSUBF(&list_, "SAMPLE.GEN", 1, "COL", 1, 4, &per, more, &err, &rec_out, &status),
        0);
  });
  EXPECT_EQ(status, 4);
  EXPECT_NE(out.find("isoGetMultSUBF error, subfield length violation"), std::string::npos);
  for (const subs& s : more) EXPECT_EQ(s.val.A, nullptr);
}

// Fields longer than 2048 bytes (the first field of a record too) and a
// repeating field longer than 8192 bytes are read whole.
TEST_F(Iso8211, LongDataFields) {
  iso8211w::Ddr ddr;
  ddr.fields = {{"000", "0000;&", "F", "", ""},
                {"BIG", "1600;&", "BIG_FIELD", "PAD!END", "(A(3000),A(4))"},
                {"RPT", "2600;&", "REPEATING_FIELD", "*VAL", "(A(9))"}};
  iso8211w::Record r;
  std::string reps;
  for (int i = 0; i < 1200; ++i) reps += "VALUE" + iso8211w::num(i, 4);
  r.fields = {{"BIG", std::string(3000, '.') + "TAIL"}, {"RPT", reps}};
  ASSERT_TRUE(iso8211w::write_file("LONG.GEN", iso8211w::file_bytes(ddr, {r})));
  ASSERT_NE(open("LONG.GEN"), nullptr);

  subs req[1] = {};
  std::strcpy(req[0].label, "END");
  int16_t n = 1, err, rec_out, status;
  ASSERT_EQ(isoGetSUBF(&list_, "LONG.GEN", 1, "BIG", 1, &n, req, &err, &rec_out, &status), 1);
  EXPECT_STREQ(req[0].val.A, "TAIL");
  isoFreeSUBF(req, 1);

  std::vector<subs> many(1200);
  for (subs& s : many) std::strcpy(s.label, "VAL");
  n = 1;
  ASSERT_EQ(isoGetMultSUBF(&list_, "LONG.GEN", 1, "RPT", 1, 1200, &n, many.data(), &err, &rec_out,
                           &status),
            1200);
  EXPECT_STREQ(many[1199].val.A, "VALUE1199");
  isoFreeSUBF(many.data(), 1200);
}

// ---- tile index map ----

TEST_F(Iso8211, TileIndexMap) {
  CDF* cfp = open("SAMPLE.GEN");
  ASSERT_NE(cfp, nullptr);
  ASSERT_EQ(field(cfp, 1, 1), std::string("SMP01") + FT);
  int32_t tim[12] = {0};
  ASSERT_EQ(isoGetTIM(&list_, cfp, tim, 4, 3, 1), 0);
  const int32_t want[12] = {1, 2, 3, 4, 0, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tim[i], want[i]) << i;

  struct Case {
    int16_t rec;
    int16_t rows, cols;
    const char* message;
  };
  const Case cases[] = {
      {1, 0, 3, "isoGetTIM error, tile index map of 0 x 3 tiles"},
      {1, 40, 1, "isoGetTIM error, TIM field of 37 bytes too short for 40 x 1 tiles"},
      {2, 4, 3, "isoGetTIM error, bad digits in the TIM field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    field(cfp, c.rec, 1);
    std::string out =
        output_of([&] { EXPECT_EQ(isoGetTIM(&list_, cfp, tim, c.rows, c.cols, 1), -1); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // A map of one tile, and a map whose field lacks its terminator: the
  // digits' width comes from the digits alone.
  iso8211w::Record one, bare;
  one.fields = {{"001", "ONE01"}, {"TIM", "00042"}};
  bare.fields = {{"001", "BAR01"}, {"TIM", kTim, false}};
  ASSERT_TRUE(iso8211w::write_file("TIMS.GEN", iso8211w::file_bytes(sample_ddr(), {one, bare})));
  CDF* tims = open("TIMS.GEN");
  ASSERT_NE(tims, nullptr);
  field(tims, 1, 1);
  ASSERT_EQ(isoGetTIM(&list_, tims, tim, 1, 1, 1), 0);
  EXPECT_EQ(tim[0], 42);
  field(tims, 2, 1);
  ASSERT_EQ(isoGetTIM(&list_, tims, tim, 4, 3, 1), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(tim[i], want[i]) << i;

  // A record without a TIM field.
  ASSERT_TRUE(
      iso8211w::write_file("REUSE.GEN", iso8211w::file_bytes(sample_ddr(), reuse_records())));
  CDF* other = open("REUSE.GEN");
  ASSERT_NE(other, nullptr);
  field(other, 1, 1);
  std::string out = output_of([&] { EXPECT_EQ(isoGetTIM(&list_, other, tim, 4, 3, 1), -1); });
  EXPECT_NE(out.find("isoGetField error tag_num > n_fields"), std::string::npos) << out;
}

// ---- number texts ----

TEST(Iso8211Numbers, TextsAreConvertedAndLeftUnchanged) {
  struct Atof {
    const char* text;
    double value;
  };
  for (const Atof& c : {Atof{"1.5D+02", 150.0}, Atof{"-3D-1", -0.3}, Atof{" 2.5", 2.5},
                        Atof{"7", 7.0}, Atof{"", 0.0}}) {
    std::string text = c.text;
    EXPECT_DOUBLE_EQ(isoAtof(text.c_str()), c.value) << c.text;
    EXPECT_EQ(text, c.text);
  }
  struct Dms {
    const char* text;
    double deg;
  };
  for (const Dms& c :
       {Dms{"+0453030.5", 45.0 + 30.0 / 60 + 30.5 / 3600}, Dms{"-1203000", -120.5},
        Dms{" 453000.00", 45.5}, Dms{"+0100000.00", 10.0}, Dms{"-0000030.00", -30.0 / 3600}}) {
    std::string text = c.text;
    double deg = 99;
    EXPECT_EQ(dms_text_to_deg(text.c_str(), &deg), 0);
    EXPECT_NEAR(deg, c.deg, 1e-12) << c.text;
    EXPECT_EQ(text, c.text);
  }
  // The first n characters only; the buffer keeps its bytes.
  char buf[] = "+0453030.5-1203000";
  EXPECT_NEAR(isoAtofN(buf, 10), 45.0 + 30.0 / 60 + 30.5 / 3600, 1e-12);
  EXPECT_NEAR(isoAtofN(buf + 10, 8), -120.5, 1e-12);
  EXPECT_STREQ(buf, "+0453030.5-1203000");
}

// ---- damaged and hostile files ----

// Opens `name`, reads every field of both records whole and runs the
// lookups that the intact sample answers; true when all of it worked.
bool read_everything(CDF** list, const char* name) {
  CDF* cfp = nullptr;
  if (isoOpen(list, name, &cfp) != 0) return false;
  // Fetches field f of record rec whole into buf.
  auto whole = [&](int16_t rec, int16_t f) {
    char buf[64], tag[8];
    int32_t length = sizeof buf, offset = 0;
    int16_t err, rec_out, tag_out, off_err;
    return isoGetField(list, cfp, name, rec, f, tag, &length, &offset, buf, &err, &rec_out,
                       &tag_out, &off_err) != nullptr &&
           length == cfp->dir[f - 1].length;
  };
  bool ok = true;
  for (int16_t rec = 1; rec <= 2 && ok; ++rec) {
    ok = whole(rec, 1);
    for (int16_t f = 2; ok && f <= cfp->ndir; ++f) ok = whole(rec, f);
  }
  const char* lookups[][2] = {{"001", "RID"}, {"FDR", "NAM"}, {"GRP", "VAB"},
                              {"NUM", "TXT"}, {"COL", "NSR"}, {"TIM", "TSI"}};
  for (const auto& l : lookups) {
    subs req[1] = {};
    std::strcpy(req[0].label, l[1]);
    int16_t n = 1, err, rec_out, status;
    if (ok && isoExtractSUBF(list, name, 1, l[0], 1, &n, req, &err, &rec_out, &status) != 1)
      ok = false;
    isoFreeSUBF(req, 1);
  }
  int32_t tim[12];
  if (ok && isoGetTIM(list, cfp, tim, 4, 3, 1) != 0) ok = false;
  isoClose(list, &cfp);
  return ok;
}

// Garbage in a leader or a directory: the file is refused with a message.
TEST_F(Iso8211, GarbageLeadersAreRefused) {
  const size_t ddr_len = iso8211w::ddr_bytes(sample_ddr()).size();
  struct Case {
    size_t offset;
    const char* bytes;
    const char* message;
  };
  const Case cases[] = {
      {6, "X", "The file is a point 24"},
      {6, "D", "no data descriptive record"},
      {12, "0A0#0", "Bad ISO 8211 leader at file position 0"},
      {12, "00010", "Bad ISO 8211 leader at file position 0"},
      {0, "00030", "Bad ISO 8211 leader at file position 0"},
      {20, "0", "Bad ISO 8211 leader at file position 0"},
      {21, "0", "Bad ISO 8211 leader at file position 0"},
      {23, "0", "Bad ISO 8211 leader at file position 0"},
      {23, "8", "Bad ISO 8211 leader at file position 0"},
      {27, "x", "Bad ISO 8211 directory at file position 24"},
      {ddr_len + 6, "?", "The file is a point"},
      {ddr_len + 12, "ABCDE", "Bad ISO 8211 leader at file position"},
      {ddr_len + 24 + 4, "#", "Bad ISO 8211 directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + c.bytes);
    std::string bytes = sample_;
    bytes.replace(c.offset, std::strlen(c.bytes), c.bytes);
    ASSERT_TRUE(iso8211w::write_file("BAD.GEN", bytes));
    bool ok = true;
    std::string out = output_of([&] { ok = read_everything(&list_, "BAD.GEN"); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(list_, nullptr);
  }
  EXPECT_TRUE(read_everything(&list_, "SAMPLE.GEN"));
}

// A copy cut at any byte is refused with a message, without a crash or a
// hang; the whole file reads.
TEST_F(Iso8211, TruncatedCopiesAreRefused) {
  for (size_t cut = 0; cut < sample_.size(); ++cut) {
    ASSERT_TRUE(iso8211w::write_file("CUT.GEN", sample_.substr(0, cut)));
    bool ok = true;
    std::string out = output_of([&] { ok = read_everything(&list_, "CUT.GEN"); });
    EXPECT_FALSE(ok) << cut;
    EXPECT_FALSE(out.empty()) << cut;
    EXPECT_EQ(list_, nullptr);
  }
}

}  // namespace
