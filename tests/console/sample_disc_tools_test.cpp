// The words of the sample-disc tools (tests/tools): a product word, in
// either letter case, writes that product, as GDAL reads it back where it
// reads the product; a word the tool does not know is refused with the
// usage text and nothing is written; a file in the way of a folder a tool
// must make, and a file that can not be written, are named with the reason
// (exit status 1), never an abort, and no file is left cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

// The command line of `tool` (a program of tests/tools) with each word
// "DIR" replaced by `dir`, run in `cwd` after the shell words `before` (a
// file size limit, another user); standard error alone in *err.
int run_tool(const std::string& tool, const std::vector<std::string>& words, const std::string& dir,
             const std::string& cwd, std::string* err, const std::string& before = "") {
  std::string command = "cd " + testutil::shell_quote(cwd) + " && " + before +
                        testutil::shell_quote(testutil::built_program("tests/" + tool));
  for (const std::string& w : words) command += " " + testutil::shell_quote(w == "DIR" ? dir : w);
  return testutil::run_command(command + " 2>&1 >/dev/null", err);
}

std::string joined(const std::string& tool, const std::vector<std::string>& words) {
  std::string text = tool;
  for (const std::string& w : words) text += " " + w;
  return text;
}

}  // namespace

// Each product word writes the product it names. GDAL reads ADRG, ASRP and
// USRP (the transmittal header's product), CADRG and CIB (the series of the
// table of contents, the frames' compression) and the RPF elevation frames
// (their size: CDTED 1201 posts, RDTED 1536); it reads no ADRI or SRG, whose
// files then name the product.
TEST(SampleDiscTools, ProductWordsWriteTheProductNamed) {
  const struct {
    const char* tool;
    std::vector<std::string> words;
    const char* file;  // below DIR
    bool gdal;         // the texts in gdalinfo's report of it (or else in its bytes)
    std::vector<std::string> texts;
  } cases[] = {
      {"make_adrg_disc", {"DIR"}, "ABCDEF01/ABCDEF01.GEN", true, {"Driver: ADRG/"}},
      {"make_adrg_disc", {"DIR", "Adrg"}, "ABCDEF01/ABCDEF01.GEN", true, {"Driver: ADRG/"}},
      {"make_adrg_disc", {"DIR", "ADRI"}, "ABCDEF01/ABCDEF01.GEN", false, {"ADRIABCDEF01"}},
      {"make_dgiwg_disc",
       {"DIR", "USRP"},
       "TRANSH01.THF",
       true,
       {"SRP_PRODUCT=USRP", "UTM zone 32N"}},
      {"make_dgiwg_disc",
       {"DIR", "Usrp-South"},
       "TRANSH01.THF",
       true,
       {"SRP_PRODUCT=USRP", "UTM zone 33S"}},
      {"make_dgiwg_disc", {"DIR", "ASRP-NAMEDIR"}, "TRANSH01.THF", true, {"SRP_PRODUCT=ASRP"}},
      {"make_dgiwg_disc", {"DIR", "SRG"}, "SRGTST01.THF", false, {"SRG"}},
      {"make_rpf_disc",
       {"DIR"},
       "RPF/A.TOC",
       true,
       {"NITF_TOC_ENTRY:CADRG_", "Size is 3072, 3072"}},
      {"make_rpf_disc",
       {"DIR", "CADRG", "1", "3"},
       "RPF/A.TOC",
       true,
       {"NITF_TOC_ENTRY:CADRG_", "Size is 4608, 1536"}},
      {"make_rpf_disc", {"DIR", "CIB"}, "RPF/A.TOC", true, {"NITF_TOC_ENTRY:CIB_"}},
      {"make_rpf_disc", {"DIR", "CIB"}, "RPF/CIB/ZONE2/0000001A.I12", true, {"NITF_IC=C4"}},
      {"make_rpf_disc",
       {"DIR", "Cib-NC"},
       "RPF/CIB/ZONE2/0000001A.I12",
       true,
       {"NITF_IC=NC", "NITF_ICAT=VIS"}},
      {"make_rpf_disc",
       {"DIR", "RDTED"},
       "RPF/RDTED/Z2/0000001A.RD2",
       true,
       {"NITF_ICAT=DTEM", "Size is 1536, 1536"}},
      {"make_rpf_disc",
       {"DIR", "CDTED"},
       "RPF/CDTED/Z1/0000001A.CD1",
       true,
       {"NITF_ICAT=DTEM", "Size is 1201, 1201"}},
  };
  const std::string cwd = testutil::make_temp_dir("tool_products");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.tool, c.words));
    const std::string dir = cwd + "/disc" + std::to_string(n++);
    std::string err;
    ASSERT_EQ(0, run_tool(c.tool, c.words, dir, cwd, &err)) << err;
    const std::string path = dir + "/" + c.file;
    std::string report;
    if (c.gdal) {
      EXPECT_EQ(0, testutil::run_command("gdalinfo " + testutil::shell_quote(path), &report, true))
          << report;
    } else {
      report = testutil::read_file(path);
    }
    for (const std::string& text : c.texts) EXPECT_NE(std::string::npos, report.find(text)) << text;
  }
}

// A word the tool does not know (a help word after DIR among them), or ROWS
// without COLS, is refused on standard error with exit status 2, and no
// folder is written.
TEST(SampleDiscTools, UnknownWordsAreRefused) {
  const char* const kRowsCols = "make_rpf_disc: ROWS and COLS from 1 to 99";
  const struct {
    const char* tool;
    std::vector<std::string> words;
    const char* text;  // the first line on standard error ("" for the usage text)
  } cases[] = {
      {"make_adrg_disc", {"DIR", "adrx"}, ""},
      {"make_adrg_disc", {"DIR", "-h"}, ""},
      {"make_dgiwg_disc", {"DIR", "nonsense"}, ""},
      {"make_dgiwg_disc", {"DIR", "-h"}, ""},
      {"make_dgiwg_disc", {"DIR", "usrpx"}, ""},
      {"make_dgiwg_disc", {"DIR", "srg-map"}, ""},
      {"make_rpf_disc", {"DIR", "nonsense"}, ""},
      {"make_rpf_disc", {"DIR", "CIBX"}, ""},
      {"make_rpf_disc", {"DIR", "cadrg", "3"}, ""},
      {"make_rpf_disc", {"DIR", "cadrg", "3", "2", "1"}, ""},
      {"make_rpf_disc", {"DIR", "cadrg", "3x", "2"}, kRowsCols},
      {"make_rpf_disc", {"DIR", "cadrg", "2", "100"}, kRowsCols},
      {"make_rpf_disc", {"--seeds", ""}, ""},
      {"make_rpf_disc", {"--seeds", "-o"}, ""},
      {"make_rpf_import_seeds", {""}, ""},
      {"make_rpf_import_seeds", {"DIR", "DIR"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.tool, c.words));
    const std::string cwd = testutil::make_temp_dir("tool_refusals");
    std::string err;
    EXPECT_EQ(2, run_tool(c.tool, c.words, cwd + "/disc", cwd, &err)) << err;
    const std::string first = *c.text ? std::string(c.text) : "usage: " + std::string(c.tool) + " ";
    EXPECT_EQ(0u, err.rfind(first, 0)) << err;
    EXPECT_TRUE(testutil::listing(cwd).empty());
  }
}

// A file where a tool must make a folder (DIR itself, or a folder below it)
// ends the tool with exit status 1 and one line that names the tool, that
// folder and the system's reason (once "cannot write r" for a file at
// r/RPF, or no reason at all), not an abort.
TEST(SampleDiscTools, AFileInTheWayIsNamed) {
  const struct {
    const char* tool;
    std::vector<std::string> words;
    const char* in_the_way;  // below DIR ("" for DIR itself)
    const char* disc;        // the disc named before the reason, by make_sample_discs
  } cases[] = {
      {"make_bathy_sample", {"DIR"}, "", ""},
      {"make_bathy_sample", {"DIR"}, "dbdb5", ""},
      {"make_bathy_sample", {"DIR"}, "dbdbv", ""},
      {"make_bathy_sample", {"DIR"}, "etopo5", ""},
      {"make_bathy_sample", {"DIR"}, "dted/text", ""},
      {"make_sample_discs", {"DIR"}, "", ""},
      {"make_sample_discs", {"DIR"}, "adrg", "adrg"},
      {"make_sample_discs", {"DIR"}, "asrp/ABCDEF0101", "asrp"},
      {"make_sample_discs", {"DIR"}, "crp/CRP", "crp"},
      {"make_sample_discs", {"DIR"}, "it", "it"},
      {"make_sample_discs", {"DIR"}, "rpf/RPF", "rpf"},
      {"make_sample_discs", {"DIR"}, "cac/ID", "cac"},
      {"make_sample_discs", {"DIR"}, "dted/dted", "dted"},
      {"make_sample_discs", {"DIR"}, "bathy", "bathy"},
      {"make_adrg_disc", {"DIR", "adri"}, "", ""},
      {"make_adrg_disc", {"DIR"}, "GHIJKL01", ""},
      {"make_dgiwg_disc", {"DIR", "asrp"}, "", ""},
      {"make_dgiwg_disc", {"DIR", "asrp"}, "ABCDEF0101", ""},
      {"make_rpf_disc", {"DIR"}, "", ""},
      {"make_rpf_disc", {"DIR"}, "RPF", ""},
      {"make_rpf_disc", {"DIR", "cdted"}, "RPF/CDTED", ""},
      {"make_rpf_disc", {"--seeds", "DIR"}, "rpf_toc", ""},
      {"make_rpf_import_seeds", {"DIR"}, "", ""},
      {"make_rpf_import_seeds", {"DIR"}, "rpf_ljpeg", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.tool, c.words) + " with a file at DIR/" + c.in_the_way);
    const std::string cwd = testutil::make_temp_dir("tool_in_the_way");
    const std::string dir = cwd + "/disc";
    const std::string file = *c.in_the_way ? dir + "/" + c.in_the_way : dir;
    const std::string above = file.substr(0, file.rfind('/'));
    ASSERT_EQ(0, testutil::run_command("mkdir -p " + testutil::shell_quote(above) +
                                           " && echo in the way > " + testutil::shell_quote(file),
                                       nullptr));
    std::string err;
    EXPECT_EQ(1, run_tool(c.tool, c.words, dir, cwd, &err)) << err;
    const std::string disc = *c.disc ? std::string(c.disc) + ": " : "";
    EXPECT_EQ(std::string(c.tool) + ": " + disc + "cannot make " + file + ": Not a directory\n",
              err);
    EXPECT_EQ("in the way\n", testutil::read_file(file));
  }
}

// The CDTED disc of make_rpf_disc imports, as the CDTED frames of
// make_sample_discs do (its frames once held no coded elevations, and every
// import of it failed): GDAL reads the output's posts where the writer's
// formula puts them.
TEST(SampleDiscTools, TheCdtedDiscImports) {
  const std::string cwd = testutil::make_temp_dir("tool_cdted");
  std::string err;
  ASSERT_EQ(0, run_tool("make_rpf_disc", {"DIR", "cdted"}, cwd + "/disc", cwd, &err)) << err;
  // Posts 480 to 600 of the rows and columns of the north-west frame.
  std::string out;
  ASSERT_EQ(0, testutil::run_ostrandc_line(cwd,
                                           "-datt CADRG -rpfScale DTED1 -extt 2 -parm 39.5 39.6 "
                                           "-99.6 -99.5 1 -intt 1 -outt 5 -nostatus -o out.tif "
                                           "-cd disc",
                                           &out))
      << out;
  if (!testutil::have_tool("gdallocationinfo")) GTEST_SKIP() << "no gdallocationinfo";
  const rpfw::Rect rect = rpfw::sample_toc(rpfw::Product::CDTED, 2, 2).rects[0];
  const rpfw::Frame frame = rpfw::placed(rect, rect.frames[0]);
  for (const auto& [row, col] : std::vector<std::pair<int, int>>{
           {480, 480}, {480, 600}, {537, 555}, {600, 480}, {600, 600}}) {
    char where[64];
    std::snprintf(where, sizeof where, "%.10f %.10f", rect.nw_lon + col * rect.interval_h,
                  rect.nw_lat - row * rect.interval_v);
    std::string value;
    testutil::run_command("gdallocationinfo -valonly -geoloc " +
                              testutil::shell_quote(cwd + "/out.tif") + " " + where,
                          &value);
    EXPECT_EQ(std::to_string(rpfw::cdted_elevation(frame, row, col)) + "\n", value) << where;
  }
}

// A file that can not be written part way (here beyond a file size limit,
// as on a full disc) ends the tool with exit status 1 and one line that
// names the tool, the disc for make_sample_discs, the file and the system's
// reason, and the file is not left cut short: no file below DIR reaches
// the limit. Each case reaches another writer: frames of RPF, ADRG and
// ASRP images, DBDB5 cells, the ETOPO5 grid, a CRP TIFF, fuzz seeds. (The
// line once said "cannot write FILE" alone, with a doubled "/" in
// make_rpf_disc's, and the file stayed cut short.)
TEST(SampleDiscTools, AFileThatCanNotBeWrittenIsNamedAndRemoved) {
  if (!testutil::have_tool("prlimit")) GTEST_SKIP() << "no prlimit";
  const struct {
    const char* tool;
    std::vector<std::string> words;
    int kib;           // the file size limit
    const char* file;  // below DIR, the first that fails
    const char* disc;  // the disc named before it, by make_sample_discs
  } cases[] = {
      {"make_rpf_disc", {"DIR"}, 64, "RPF/CADRG/ZONE2/0000001A.JN2", ""},
      {"make_adrg_disc", {"DIR"}, 64, "ABCDEF01/ABCDEF01.IMG", ""},
      {"make_dgiwg_disc", {"DIR", "asrp"}, 32, "ABCDEF0101/ABCDEF01.IMG", ""},
      {"make_bathy_sample", {"DIR"}, 16, "dbdb5/e010/n30.db5", ""},
      {"make_bathy_sample", {"DIR"}, 4096, "etopo5/etopo5.dat", ""},
      {"make_sample_discs", {"DIR"}, 200, "crp/CRP/AB/e01000/n1500/IMAGE01.TIF", "crp"},
      {"make_rpf_disc", {"--seeds", "DIR"}, 16, "rpf_frame/cadrg_vq_attributes", ""},
      {"make_rpf_import_seeds", {"DIR"}, 16, "rpf_import/cadrg_vq", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.tool, c.words) + " under a limit of " + std::to_string(c.kib) + " KiB");
    const std::string cwd = testutil::make_temp_dir("tool_full");
    const std::string dir = cwd + "/disc";
    std::string err;
    // Beyond the limit a write fails with its reason once the signal that
    // would end the program is ignored.
    const std::string limit = "trap '' XFSZ; prlimit --fsize=" + std::to_string(c.kib * 1024) + " ";
    EXPECT_EQ(1, run_tool(c.tool, c.words, dir, cwd, &err, limit)) << err;
    const std::string disc = *c.disc ? std::string(c.disc) + ": " : "";
    const std::string line = std::string(c.tool) + ": " + disc + "cannot write " + dir + "/" +
                             c.file + ": File too large\n";
    // The seed tools go on to their other files, each named alike.
    EXPECT_EQ(0u, err.rfind(line, 0)) << err;
    EXPECT_EQ(std::string::npos, err.find("//")) << err;
    EXPECT_FALSE(testutil::file_exists(dir + "/" + c.file));
    std::string cut;
    testutil::run_command(
        "find " + testutil::shell_quote(dir) + " -type f -size +" + std::to_string(c.kib - 1) + "k",
        &cut);
    EXPECT_EQ("", cut);
  }
}

// A folder that the tool may not write (made before, read-only) ends the
// tool with exit status 1 and one line that names the file it could not
// make there and the system's reason; each case reaches another writer
// (they once said "cannot write FILE" alone, CRP "cannot write the
// transmittal header", and a DTED cell "gdal_translate failed: " with
// nothing after it).
TEST(SampleDiscTools, AFolderTheToolMayNotWriteIsNamed) {
  if (::geteuid() == 0 && !testutil::have_tool("setpriv")) GTEST_SKIP() << "root without setpriv";
  const std::string as_user =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const struct {
    const char* tool;
    std::vector<std::string> words;
    const char* folder;  // below DIR, read-only (the folders above it writable)
    const char* file;    // below DIR
    const char* disc;    // the disc named before it, by make_sample_discs
  } cases[] = {
      {"make_rpf_disc", {"DIR"}, "RPF", "RPF/A.TOC", ""},
      {"make_adrg_disc", {"DIR"}, "", "TRANSH01.THF", ""},
      {"make_sample_discs", {"DIR"}, "crp", "crp/transh01.thf", "crp"},
      {"make_sample_discs", {"DIR"}, "it", "it/maps.it", "it"},
      {"make_sample_discs", {"DIR"}, "cac/ID", "cac/ID/CD_ID.DAT", "cac"},
      {"make_sample_discs", {"DIR"}, "dted/text", "dted/text/onc.dir", "dted"},
      {"make_sample_discs", {"DIR"}, "dted/dted/e011", "dted/dted/e011/n34.dt1", "dted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.tool, c.words) + " with DIR/" + c.folder + " read-only");
    const std::string cwd = testutil::make_temp_dir("tool_read_only");
    ASSERT_EQ(0, ::chmod(cwd.c_str(), 0755));
    const std::string dir = cwd + "/disc";
    const std::string folder = *c.folder ? dir + "/" + c.folder : dir;
    ASSERT_EQ(0, testutil::run_command("mkdir -p " + testutil::shell_quote(folder) +
                                           " && chmod -R 777 " + testutil::shell_quote(dir) +
                                           " && chmod 555 " + testutil::shell_quote(folder),
                                       nullptr));
    std::string err;
    EXPECT_EQ(1, run_tool(c.tool, c.words, dir, cwd, &err, as_user)) << err;
    const std::string disc = *c.disc ? std::string(c.disc) + ": " : "";
    EXPECT_EQ(std::string(c.tool) + ": " + disc + "cannot write " + dir + "/" + c.file +
                  ": Permission denied\n",
              err);
    EXPECT_FALSE(testutil::file_exists(dir + "/" + c.file));
  }
}

// A DTED cell on a full disc ends make_sample_discs with one line that
// names the cell and the system's reason (it once said "gdal_translate
// failed: " and nothing after it), and leaves no cell cut short. The full
// disc is a file system of 1 MiB mounted at DIR/dted/dted in a mount
// namespace of the tool's own (a user namespace too where the tests do
// not run as root), so that the other discs do not fill it first.
TEST(SampleDiscTools, ADtedCellOnAFullDiscIsNamed) {
  const auto q = testutil::shell_quote;
  const std::string cwd = testutil::make_temp_dir("tool_full_disc");
  const std::string dir = cwd + "/disc", cells = dir + "/dted/dted";
  std::string error;
  ASSERT_TRUE(testutil::make_folders(cells, &error)) << error;
  const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -r -m";
  std::string said;
  if (testutil::run_command(unshare + " mount -t tmpfs -o size=1m tmpfs " + q(cells), &said,
                            true) != 0)
    GTEST_SKIP() << "no small file system can be mounted here: " << said;
  // In the namespace: the tool, then the files it left on the full disc.
  const std::string script = "mount -t tmpfs -o size=1m tmpfs " + q(cells) + " || exit 99; " +
                             q(testutil::built_program("tests/make_sample_discs")) + " " + q(dir) +
                             " 2>" + q(cwd + "/err") + " >/dev/null; status=$?; find " + q(cells) +
                             " -type f; exit $status";
  std::string left;
  EXPECT_EQ(1,
            testutil::run_command("cd " + q(cwd) + " && " + unshare + " sh -c " + q(script), &left))
      << testutil::read_file(cwd + "/err");
  EXPECT_EQ(
      "make_sample_discs: dted: cannot write " + cells + "/e011/n34.dt1: No space left on device\n",
      testutil::read_file(cwd + "/err"));
  EXPECT_EQ("", left);
}

// When GDAL itself fails on a DTED cell, its own words reach the line that
// names the cell (they once went to standard error apart, and the line
// said "gdal_translate failed: " and nothing more). A gdal_translate of the
// test's own, first on PATH, fails as GDAL does.
TEST(SampleDiscTools, GdalsOwnWordsNameTheDtedCell) {
  const auto q = testutil::shell_quote;
  const std::string cwd = testutil::make_temp_dir("tool_gdal_fails");
  testutil::write_file(cwd + "/gdal_translate",
                       "#!/bin/sh\necho 'ERROR 1: Data record write failed.' >&2\n"
                       "echo 'ERROR 4: second line' >&2\nexit 1\n");
  ASSERT_EQ(0, ::chmod((cwd + "/gdal_translate").c_str(), 0755));
  std::string err;
  EXPECT_EQ(1, run_tool("make_sample_discs", {"DIR"}, cwd + "/disc", cwd, &err,
                        "PATH=" + q(cwd) + ":\"$PATH\" "));
  EXPECT_EQ("make_sample_discs: dted: gdal_translate could not make " + cwd +
                "/disc/dted/dted/e011/n34.dt1: ERROR 1: Data record write failed.; ERROR 4: "
                "second line\n",
            err);
}
