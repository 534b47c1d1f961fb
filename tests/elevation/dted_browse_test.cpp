// The DTED listings through ostrandc: the area list and read-me text
// (golden output), the summary line, one cell's header records, and the
// runs that cannot list.
#include <gtest/gtest.h>

#include <string>

#include "dted_fixture.h"

using dtedfix::have_gdal;

namespace {

int browse(const std::string& words, std::string* out) {
  return testutil::run_ostrandc_line(testutil::make_temp_dir("dted_browse"),
                                     "-nowrap -browse DTED " + words, out);
}

std::string golden(const std::string& name) {
  return testutil::read_file(std::string(OSTRAND_SOURCE_DIR) + "/tests/elevation/golden/" + name);
}

}  // namespace

TEST(DtedBrowse, AreaListReadMeAndSummaryLine) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const std::string cd = " -cd " + testutil::shell_quote(disc);
  std::string out;
  EXPECT_EQ(browse("AREALIST" + cd, &out), 0);
  EXPECT_EQ(out, golden("dted_arealist.txt"));
  // Line ends are removed, nothing more: a three-letter line, an empty one,
  // a long line in pieces of 99 characters, a last line without an end.
  EXPECT_EQ(browse("README" + cd, &out), 0);
  EXPECT_EQ(out, golden("dted_readme.txt"));
  EXPECT_EQ(browse("AREALIST -browseext" + cd, &out), 0);
  EXPECT_EQ(out, "DTED 0 " + disc + " 34 36 12 14\n");
}

// The UHL as one line, then the DSI and the ACC without their trailing
// blanks in lines of 80 characters (the last shorter).
TEST(DtedBrowse, CellHeaderRecords) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string disc = dtedfix::disc_path("main", dtedfix::main_disc());
  const std::string bytes = testutil::read_file(disc + "/dted/e012/n34.dt0");
  std::string expected = bytes.substr(0, 80) + "\n";
  for (const auto& [from, size] : {std::pair<size_t, size_t>{80, 648}, {728, 2700}}) {
    std::string record = bytes.substr(from, size);
    record.erase(record.find_last_not_of(' ') + 1);
    for (size_t at = 0; at < record.size(); at += 80) expected += record.substr(at, 80) + "\n";
  }
  std::string out;
  EXPECT_EQ(browse("SINGLECELL -bparm 34 12 -cd " + testutil::shell_quote(disc), &out), 0);
  EXPECT_EQ(out, expected);
}

TEST(DtedBrowse, MissingFilesFailWithTheirMessage) {
  if (!have_gdal()) GTEST_SKIP() << "GDAL is not installed";
  const std::string disc = testutil::shell_quote(dtedfix::disc_path("main", dtedfix::main_disc()));
  const std::string bare = testutil::make_temp_dir("dted_bare");
  const struct {
    std::string words;
    const char* message;
  } cases[] = {
      {"README -cd " + testutil::shell_quote(bare), "Error opening dted read.me text file"},
      {"AREALIST -cd " + testutil::shell_quote(bare), "Error opening dted onc.dir text file"},
      {"SINGLECELL -bparm 40 12 -cd " + disc,
       "Error opening the dted file with SW corner n40,e012"},
      {"SINGLECELL -bparm 34 12 -cd " + testutil::shell_quote(bare),
       "Error opening dted onc.dir text file"},
      {"AREALIST", "No more input names"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(browse(c.words, &out), 1) << c.words;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.words << "\n" << out;
  }
}
