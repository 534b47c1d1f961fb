// ostrandc never loses or overwrites a user's file it was not asked to, and
// never runs without end: outputs replace their names only when complete
// (a failed re-run, a symbolic link, a stopped run), every "-o" name counts
// from the start-up directory, an output over an input is refused, product
// files that are not regular files are refused at once, and a listing that
// cannot be written fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <dirent.h>

#include "support/adrg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/testutil.h"

namespace {

using namespace testutil;  // the -outt codes OUTT_...

const char* const kArea = "-datt ADRG -extt 3 -parm 22 30 2 10 200 200 -intt 1 -imgo 2 -nostatus";

// The sample ADRG disc, written once for the whole program.
const std::string& disc() {
  static const std::string dir = [] {
    const std::string d = make_temp_dir("safe_disc") + "/disc";
    std::string error;
    EXPECT_TRUE(adrgw::write_disc(d, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
    return d;
  }();
  return dir;
}

using testutil::listing;

// Runs ostrandc in `dir` under a shell prefix (a file size limit, a timer),
// standard error with standard output.
Ran ostrandc_with(const std::string& dir, const std::string& prefix, const std::string& args) {
  Ran r;
  r.status = run_command("cd " + shell_quote(dir) + " && " + prefix + " " +
                             shell_quote(built_program("ostrandc")) + " " + args,
                         &r.out, true);
  return r;
}

// Writes whose file grows past 1 KiB fail (EFBIG) instead of ending the run.
const char* const kSmallFiles = "trap '' XFSZ; ulimit -f 1;";

// A re-run whose write fails leaves the earlier good file, and each of its
// companions, exactly as they were, with no temporary beside them.
TEST(SafeOutput, FailedRerunKeepsTheEarlierFiles) {
  const struct {
    int outt;
    const char* name;
    std::vector<std::string> files;  // the name and its companions
  } cases[] = {
      {OUTT_VANU, "out.adr", {"out.adr"}},    {OUTT_SUN, "out.srs", {"out.srs"}},
      {OUTT_LAN, "out.lan", {"out.lan"}},     {OUTT_TIFF, "out.tif", {"out.tif"}},
      {OUTT_GEOTIFF, "out.tif", {"out.tif"}}, {OUTT_PNM, "out.pnm", {"out.pnm"}},
      {OUTT_BMP, "out.bmp", {"out.bmp"}},     {OUTT_MAPINFO, "out.tab", {"out.tab", "out.tif"}},
      {OUTT_PNG, "out.png", {"out.png"}},     {OUTT_ARCVIEW, "out.tfw", {"out.tfw", "out.tif"}},
      {OUTT_JPEG, "out.jpg", {"out.jpg"}},    {OUTT_SGI, "out.rgb", {"out.rgb"}},
  };
  const std::string top = make_temp_dir("safe_rerun");
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -outt " + std::to_string(c.outt));
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    const std::string args = std::string(kArea) + " -outt " + std::to_string(c.outt) + " -cd " +
                             disc() + " -o " + c.name;
    const Ran good = ostrandc_with(dir, "", args);
    ASSERT_EQ(0, good.status) << good.out;
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(read_file(dir + "/" + f));
    const std::vector<std::string> names = listing(dir);

    const Ran failed = ostrandc_with(dir, kSmallFiles, args);
    EXPECT_EQ(1, failed.status) << failed.out;
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(before[i] == read_file(dir + "/" + c.files[i])) << c.files[i] << " changed";
    EXPECT_EQ(names, listing(dir));
  }
}

// A name that is a symbolic link: a failed write leaves the link and its
// target as they were; a good one replaces the target whole and keeps the
// link.
TEST(SafeOutput, LinkTargetIntactAfterFailureReplacedAfterSuccess) {
  const std::string top = make_temp_dir("safe_link");
  ::mkdir((top + "/keep").c_str(), 0777);
  write_file(top + "/keep/real.tif", "an earlier file");
  ASSERT_EQ(0, ::symlink("keep/real.tif", (top + "/link.tif").c_str()));
  const std::string args = std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) + " -cd " +
                           disc() + " -o link.tif";
  const Ran failed = ostrandc_with(top, kSmallFiles, args);
  EXPECT_EQ(1, failed.status) << failed.out;
  EXPECT_EQ("an earlier file", read_file(top + "/keep/real.tif"));
  EXPECT_EQ(std::vector<std::string>{"real.tif"}, listing(top + "/keep"));

  const Ran good = ostrandc_with(top, "", args);
  EXPECT_EQ(0, good.status) << good.out;
  struct stat st;
  ASSERT_EQ(0, ::lstat((top + "/link.tif").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(0u, read_file(top + "/keep/real.tif").find("II*"));
  EXPECT_EQ(std::vector<std::string>{"real.tif"}, listing(top + "/keep"));
  std::string info;
  EXPECT_EQ(0, run_command("gdalinfo " + shell_quote(top + "/link.tif"), &info, true)) << info;
  EXPECT_NE(std::string::npos, info.find("Size is 200, 200")) << info;
}

// A run stopped while it writes its output (SIGTERM, SIGKILL) leaves
// nothing under the name; a terminated one leaves no temporary either.
TEST(SafeOutput, StoppedRunLeavesNoPartialFile) {
  const std::string top = make_temp_dir("safe_stop");
  for (const char* signal_name : {"TERM", "KILL"}) {
    SCOPED_TRACE(signal_name);
    const std::string dir = top + "/" + signal_name;
    ::mkdir(dir.c_str(), 0777);
    // Large enough to be still running when the signal comes.
    const std::string args =
        "-datt ADRG -extt 3 -parm 22 30 2 10 6000 6000 -intt 2 -imgo 1 -nostatus -outt " +
        std::to_string(OUTT_GEOTIFF) + " -cd " + disc() + " -o big.tif";
    std::string out;
    const std::string cmd =
        "cd " + shell_quote(dir) + " && { " + shell_quote(built_program("ostrandc")) + " " + args +
        " >log.txt 2>&1 & pid=$!; n=0; "
        // the signal comes once the output is being written
        "while ! ls -a | grep -q '^\\.big\\.tif\\.' && [ $n -lt 3000 ]; do "
        "kill -0 $pid 2>/dev/null || break; sleep 0.01; n=$((n+1)); done; kill -" +
        signal_name + " $pid; wait $pid; echo $?; }";
    ASSERT_EQ(0, run_command(cmd, &out));
    if (out == "0\n") GTEST_SKIP() << "the import ended before the signal";
    std::vector<std::string> names = listing(dir);
    const bool named = std::find(names.begin(), names.end(), "big.tif") != names.end();
    if (named) {
      // On a loaded machine the signal can come after the run has renamed its
      // finished file into place (while it is exiting): the file under the
      // name must then be the whole image, never a part of one.
      std::string info;
      EXPECT_EQ(0, run_command("gdalinfo -checksum " + shell_quote(dir + "/big.tif"), &info, true))
          << info;
      EXPECT_EQ(std::string::npos, info.find("ERROR")) << info;
      EXPECT_NE(std::string::npos, info.find("Checksum=")) << info;
      names.erase(std::find(names.begin(), names.end(), "big.tif"));
    }
    if (std::string(signal_name) == "TERM") {
      // A caught signal removes the temporary: only the log is left.
      EXPECT_EQ(std::vector<std::string>{"log.txt"}, names);
    }
  }
}

// The elevation writers' files (each writer's file, the float grid's header
// and data, the 3D shapefile's three) take their names from the "-o" name's
// last extension and, after a re-run whose write fails, stay exactly as the
// good run left them.  The DTED cell is written by GDAL.
TEST(SafeOutput, ElevationCompanionsFollowTheNameAndSurviveAFailedRerun) {
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const struct {
    int outt;
    const char* name;
    std::vector<std::string> files;  // what the writer makes of the name
  } cases[] = {
      {OUTT_DEM, "a.b.c.dem", {"a.b.c.dem"}},
      {OUTT_FLOAT_GRID, "a.b.c.flt", {"a.b.c.fil", "a.b.c.hdr"}},
      {OUTT_ASCII_GRID, "a.b.c.fil", {"a.b.c.fil"}},
      {OUTT_LATTICE, "a.b.c.lat", {"a.b.c.lat"}},
      {OUTT_VISTA, "a.b.c.dem", {"a.b.c.dem"}},
      {OUTT_VRML, "a.b.c.wrl", {"a.b.c.wrl"}},
      {OUTT_DXF, "a.b.c.dxf", {"a.b.c.dxf"}},
      {OUTT_SHAPE3D, "a.b.c.shp", {"a.b.c.dbf", "a.b.c.shp", "a.b.c.shx"}},
  };
  const std::string top = make_temp_dir("safe_elevation");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = top + "/" + std::to_string(c.outt);
    ::mkdir(dir.c_str(), 0777);
    for (const char* other : {"a.dem", "a.fil", "a.hdr"}) write_file(dir + "/" + other, "keep");
    const std::string args =
        "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 25 37 -intt 2 -nostatus "
        "-outt " +
        std::to_string(c.outt) + " -cd " + shell_quote(dted) + " -o " + c.name;
    const Ran good = ostrandc_with(dir, "", args);
    ASSERT_EQ(0, good.status) << good.out;
    std::vector<std::string> expected = {"a.dem", "a.fil", "a.hdr"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listing(dir));
    for (const char* other : {"a.dem", "a.fil", "a.hdr"})
      EXPECT_EQ("keep", read_file(dir + "/" + other)) << other;
    std::vector<std::string> before;
    for (const std::string& f : c.files) before.push_back(read_file(dir + "/" + f));

    const Ran failed = ostrandc_with(dir, kSmallFiles, args);
    EXPECT_EQ(1, failed.status) << failed.out;
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_TRUE(before[i] == read_file(dir + "/" + c.files[i])) << c.files[i] << " changed";
    EXPECT_EQ(expected, listing(dir));
  }
}

// An import that reads no pixel from any image fails and writes nothing: a
// polar image whose origin is moved away from the pole puts every output
// pixel outside it.
TEST(SafeOutput, ImportThatReadsNothingFails) {
  const std::string top = make_temp_dir("safe_nothing");
  const adrgw::Disc polar = adrgw::polar_cap_disc();
  std::string error;
  const std::string disc = top + "/polar";
  ASSERT_TRUE(adrgw::write_disc(disc, polar, &error)) << error;
  const std::string args =
      "-datt ADRG -extt 2 -parm 82 84 -10 10 1 -intt 1 -imgo 1 -nostatus "
      "-outt " +
      std::to_string(OUTT_GEOTIFF) + " -cd " + disc + " -o ";
  const Ran good = ostrandc_with(top, "", args + "good.tif");
  ASSERT_EQ(0, good.status) << good.out;

  const adrgw::Layout layout = adrgw::image_layout(polar, 0, 0);
  const std::string origin = adrgw::dms_lon(layout.origin_lon) + adrgw::dms_lat(layout.origin_lat);
  const std::string moved = adrgw::dms_lon(layout.origin_lon) + adrgw::dms_lat(10);
  const std::string gen = disc + "/POLARN01/POLARN01.GEN";
  std::string bytes = read_file(gen);
  const size_t at = bytes.find(origin);
  ASSERT_NE(std::string::npos, at) << "no image origin in the GEN";
  bytes.replace(at, origin.size(), moved);
  write_file(gen, bytes);
  const Ran r = ostrandc_with(top, "", args + "bad.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("No pixel of the area could be read")) << r.out;
  EXPECT_FALSE(file_exists(top + "/bad.tif"));
}

// Several "-o" names: each counts from the directory the command started
// in, whatever was written before it.
TEST(SafeOutput, EveryOutputNameCountsFromTheStartDirectory) {
  const std::string top = make_temp_dir("safe_names");
  ::mkdir((top + "/archive").c_str(), 0777);
  const Ran r = ostrandc_with(top, "",
                              std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                  " -cd " + disc() + " -o archive/a.tif b.tif");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(std::vector<std::string>{"a.tif"}, listing(top + "/archive"));
  EXPECT_TRUE(file_exists(top + "/b.tif"));
}

// MapInfo and ArcView put their TIFF beside the named file under the name's
// own extension replaced, never under the text before its first dot.
TEST(SafeOutput, CompanionNamesReplaceTheLastExtension) {
  const std::string top = make_temp_dir("safe_dots");
  for (int outt : {OUTT_MAPINFO, OUTT_ARCVIEW}) {
    const std::string dir = top + "/" + std::to_string(outt);
    ::mkdir(dir.c_str(), 0777);
    write_file(dir + "/a.tif", "not to be touched");
    const char* name = outt == OUTT_MAPINFO ? "a.b.c.tab" : "a.b.c.tfw";
    const Ran r = ostrandc_with(
        dir, "",
        std::string(kArea) + " -outt " + std::to_string(outt) + " -cd " + disc() + " -o " + name);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("not to be touched", read_file(dir + "/a.tif"));
    EXPECT_EQ((std::vector<std::string>{name, "a.b.c.tif", "a.tif"}), listing(dir));
  }
}

// Inputs are product files only: an output that is one of them is refused
// before anything is written; a FIFO or a device in place of a product file
// is refused at once, by the import and by the listing.
TEST(SafeOutput, InputsAreNeverOutputsAndOnlyRegularFiles) {
  const std::string top = make_temp_dir("safe_inputs");
  std::string error;
  const std::string own = top + "/disc";
  ASSERT_TRUE(adrgw::write_disc(own, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
  const std::string img = own + "/ABCDEF01/ABCDEF01.IMG";
  const std::string image = read_file(img);
  const Ran over = ostrandc_with(
      top, "",
      std::string(kArea) + " -outt " + std::to_string(OUTT_PNM) + " -cd " + own + " -o " + img);
  EXPECT_EQ(1, over.status) << over.out;
  EXPECT_NE(std::string::npos, over.out.find("is one of the input files")) << over.out;
  EXPECT_TRUE(image == read_file(img));
  EXPECT_EQ(std::vector<std::string>{"disc"}, listing(top));

  const struct {
    const char* what;
    const char* file;  // under the disc
    bool fifo;         // else a link to /dev/zero
  } cases[] = {
      {"FIFO image", "ABCDEF01/ABCDEF01.IMG", true},
      {"FIFO header", "ABCDEF01/ABCDEF01.GEN", true},
      {"device image", "ABCDEF01/ABCDEF01.IMG", false},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = top + "/case" + std::to_string(serial++);
    ASSERT_TRUE(adrgw::write_disc(dir, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
    const std::string file = dir + "/" + c.file;
    ASSERT_EQ(0, ::unlink(file.c_str()));
    if (c.fifo)
      ASSERT_EQ(0, ::mkfifo(file.c_str(), 0644));
    else
      ASSERT_EQ(0, ::symlink("/dev/zero", file.c_str()));
    std::vector<std::string> runs = {std::string(kArea) + " -outt " + std::to_string(OUTT_GEOTIFF) +
                                     " -cd " + dir + " -o out.tif"};
    // The listing reads the header files, not the images.
    if (std::string(c.file).find(".GEN") != std::string::npos)
      runs.push_back("-browse ADRG -bparm 1111 -cd " + dir);
    for (const std::string& run : runs) {
      SCOPED_TRACE(run);
      const auto start = std::chrono::steady_clock::now();
      const Ran r = ostrandc_with(top, "timeout 20", run);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A blocked open would hold the run until the timeout ends it.
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_LT(seconds, 15.0);
      EXPECT_NE(std::string::npos, r.out.find("is not a regular file")) << r.out;
      EXPECT_FALSE(file_exists(top + "/out.tif"));
    }
  }
}

// A listing whose standard output cannot be written fails; an unknown data
// type word says so.
TEST(SafeOutput, UnwritableListingAndUnknownWordsFail) {
  struct stat device;
  const std::string top = make_temp_dir("safe_listing");
  if (::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode)) {
    std::string out;
    const int status = run_command(shell_quote(built_program("ostrandc")) +
                                       " -browse ADRG -bparm 1111 -cd " + disc() + " >/dev/full",
                                   &out, true);
    EXPECT_EQ(1, status) << out;
  }
  const Ran r = ostrandc_with(top, "",
                              "-datt adrg -extt 3 -parm 22 30 2 10 64 64 -intt 1 -outt 5 "
                              "-nostatus -cd " +
                                  disc() + " -o out.tif");
  EXPECT_EQ(255, r.status) << r.out;  // an unknown word is a usage error
  EXPECT_NE(std::string::npos, r.out.find("adrg")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("upper case")) << r.out;
}

// Sizes are checked before the import allocates: an output larger than the
// memory the machine has is refused naming "-govsize" (ADRG, DTED), and a
// GEN whose scale contradicts its image's ARV/BRV (the output grid would
// follow the scale) is refused.
TEST(SafeOutput, OversizedOutputsAreRefusedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_sizes");
  const Ran huge = ostrandc_with(top, "timeout 60",
                                 "-datt ADRG -extt 3 -parm 22 30 2 10 99999 99999 -intt 1 -imgo 1 "
                                 "-nostatus -outt 5 -cd " +
                                     disc() + " -o out.tif");
  EXPECT_EQ(1, huge.status) << huge.out;
  EXPECT_NE(std::string::npos, huge.out.find("-govsize")) << huge.out;
  EXPECT_EQ(std::vector<std::string>{}, listing(top));

  // A DTED fractal import holds a square of the next size 2^n + 1 beyond
  // the output: 131073 x 131073 samples here, beyond any machine's memory.
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const Ran fractal = ostrandc_with(top, "timeout 60",
                                    "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 99999 99999 "
                                    "-intt 1 -nostatus -outt 22 -cd " +
                                        shell_quote(dted) + " -o out.dem");
  EXPECT_EQ(1, fractal.status) << fractal.out;
  EXPECT_NE(std::string::npos, fractal.out.find("-govsize")) << fractal.out;
  EXPECT_EQ(std::vector<std::string>{}, listing(top));

  // The sample's zone images claim 1:50,000,000; the copy's GEN claims
  // 1:250,000, which would make a GEZ output 200 times wider and higher.
  const std::string bomb = top + "/bomb";
  ASSERT_TRUE(adrgw::write_disc(bomb, adrgw::sample_disc(adrgw::Product::ADRG), &error)) << error;
  const std::string gen = bomb + "/ABCDEF01/ABCDEF01.GEN";
  std::string bytes = read_file(gen);
  size_t at = 0;
  int changed = 0;
  while ((at = bytes.find("050000000", at)) != std::string::npos) {
    bytes.replace(at, 9, "000250000");
    ++changed;
  }
  ASSERT_GT(changed, 0) << "no scale field found";
  write_file(gen, bytes);
  const Ran r = ostrandc_with(
      top, "timeout 60",
      "-datt ADRG -extt 2 -parm 22 25 2 5 1 -intt 1 -nostatus -outt 5 -cd " + bomb + " -o gez.tif");
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("contradicts")) << r.out;
  EXPECT_FALSE(file_exists(top + "/gez.tif"));
}

// The formats that hold elevation data only refuse a product that is
// always an image before its import runs: the writer's own message, alone,
// and exit 1.  The "-cd" directory is empty, so an import that ran would
// report the missing product; no status line starts either.  CADRG and CIB
// reach their import: the series their table of contents offers may be
// CDTED or RDTED elevation frames.
TEST(SafeOutput, ElevationOnlyFormatsRefuseImageProductsBeforeTheImport) {
  const std::string top = make_temp_dir("safe_image_words");
  ::mkdir((top + "/empty").c_str(), 0777);
  const struct {
    int outt;
    const char* message;
  } formats[] = {{OUTT_LATTICE, "LATTICE output not valid for this type of data"},
                 {OUTT_VISTA, "Vista output not valid for this type of data"},
                 {OUTT_ASCII_GRID, "ARC/Info Grid output not valid for this type of data"},
                 {OUTT_FLOAT_GRID, "ARC/Info Grid output not valid for this type of data"},
                 {OUTT_DXF, "DXF output not valid for this type of data"},
                 {OUTT_DEM, "DEM output not valid for this type of data"},
                 {OUTT_SHAPE3D, "3D Shapefile output not valid for this type of data"}};
  const char* const image_words[] = {"ADRG",         "ADRGOVERVIEW", "ADRGLEGEND", "ADRI",
                                     "ADRIOVERVIEW", "ASRP",         "USRP",       "SRG",
                                     "CRP",          "IT",           "CAC"};
  const auto run = [&](const char* word, int outt) {
    return ostrandc_with(top, "timeout 60",
                         std::string("-datt ") + word +
                             " -extt 3 -parm 22 30 2 10 64 64 -intt 1 -outt " +
                             std::to_string(outt) + " -cd empty -o out.x");
  };
  for (const char* word : image_words) {
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(word) + " -outt " + std::to_string(f.outt));
      const Ran r = run(word, f.outt);
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_EQ("\n" + std::string(f.message) + "\n", r.out);
    }
  }
  for (const char* word : {"CADRG", "CIB"}) {
    SCOPED_TRACE(word);
    const Ran r = run(word, OUTT_DEM);
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("not valid for this type of data")) << r.out;
  }
  EXPECT_EQ(std::vector<std::string>{"empty"}, listing(top));
}

// A size the chosen format cannot hold is refused with the import's other
// size checks, before the output image is made or any image read (no status
// line starts): the message names the format and its limit, exit 1, no
// file.  The largest size each limit allows is imported and written.  A DTED
// import (fractal and bilinear) is checked the same way.
TEST(SafeOutput, FormatSizeLimitsAreCheckedBeforeTheImport) {
  const std::string top = make_temp_dir("safe_format_sizes");
  dtedw::Disc cell;
  cell.cells = {{34, 12, {}}};
  std::string error;
  const std::string dted = dtedw::shared_disc("safe_output", cell, &error);
  ASSERT_FALSE(dted.empty()) << error;
  const std::string adrg = "-datt ADRG -extt 3 -parm 22 30 2 10 ";
  const std::string adrg_tail = " -intt 1 -imgo 2 -cd " + disc();
  const std::string dem = "-datt DTED -extt 3 -parm 34.2 34.8 12.2 12.8 ";
  const std::string dem_tail = " -cd " + shell_quote(dted);
  const struct {
    int outt;
    std::string head, size, tail;
    const char* refusal;  // null: the output is written
  } cases[] = {
      {OUTT_SGI, adrg, "70000 20", adrg_tail,
       "The SGI RGB format holds at most 65535 pixels a side"},
      {OUTT_SGI, adrg, "20 65536", adrg_tail,
       "The SGI RGB format holds at most 65535 pixels a side"},
      {OUTT_SGI, adrg, "65535 2", adrg_tail, nullptr},
      {OUTT_JPEG, adrg, "70000 20", adrg_tail, "The JPEG format holds at most 65500 pixels a side"},
      {OUTT_JPEG, adrg, "65500 2", adrg_tail, nullptr},
      {OUTT_BMP, adrg, "99999 14400", adrg_tail,
       "The BMP format holds at most a 4 GiB file (3 bytes a pixel)"},
      {OUTT_SUN, adrg, "99999 7200", adrg_tail,
       "The Sun Raster format holds at most 2 GiB of pixels (3 bytes a pixel)"},
      {OUTT_LATTICE, dem, "99999 10800", " -intt 1" + dem_tail,
       "The ARC/INFO 5.0 Lattice format holds at most a 4 GiB file (4 bytes a sample)"},
      {OUTT_LATTICE, dem, "99999 10800", " -intt 2" + dem_tail,
       "The ARC/INFO 5.0 Lattice format holds at most a 4 GiB file (4 bytes a sample)"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    const std::string args =
        c.head + c.size + c.tail + " -outt " + std::to_string(c.outt) + " -o out";
    SCOPED_TRACE(args);
    const std::string dir = top + "/run" + std::to_string(serial++);
    ::mkdir(dir.c_str(), 0777);
    const Ran r = ostrandc_with(dir, "timeout 120", args);
    if (c.refusal == nullptr) {
      EXPECT_EQ(0, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("Start Time")) << r.out;
      EXPECT_EQ(std::vector<std::string>{"out"}, listing(dir));
      continue;
    }
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.refusal)) << r.out;
    std::string size = c.size;
    size.replace(size.find(' '), 1, " x ");
    EXPECT_NE(std::string::npos, r.out.find(": an output of " + size + " pixels does not fit"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Start Time")) << r.out;
    EXPECT_EQ(std::vector<std::string>{}, listing(dir));
  }
}

}  // namespace
