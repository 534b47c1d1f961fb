// The README's promises, checked: every ostrandc example it shows is run as
// written, with the project's own sample discs in place of its device paths
// (/media/cdrom and the like), and must exit 0 and do what it says (an
// import writes its "-o" file, which GDAL opens over the area asked for; a
// listing prints its first lines).  An example that has no case here, and a
// case whose example has left the README, fail the test, so that a README
// example that stops working fails too.  The programs-only build the README
// gives must build no test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/adrg_disc_writer.h"
#include "support/crp_writer.h"
#include "support/dbdb5_writer.h"
#include "support/dbdbv_writer.h"
#include "support/dgiwg_disc_writer.h"
#include "support/dted_disc_writer.h"
#include "support/etopo5_writer.h"
#include "support/it_writer.h"
#include "support/rpf_writer.h"
#include "support/testutil.h"

namespace {

const std::string kReadme = std::string(OSTRAND_SOURCE_DIR) + "/README.md";

// The ostrandc command lines of the README's indented examples, each with
// its continuation lines joined, split into words (the examples quote
// nothing).
std::vector<std::vector<std::string>> readme_examples() {
  std::vector<std::vector<std::string>> examples;
  std::istringstream in(testutil::read_file(kReadme));
  std::string line, command;
  bool continued = false;
  while (std::getline(in, line)) {
    const bool starts = line.rfind("    ostrandc ", 0) == 0;
    if (!starts && !continued) continue;
    command += " " + line;
    continued = !line.empty() && line.back() == '\\';
    if (continued) {
      command.pop_back();
      continue;
    }
    std::vector<std::string> words;
    std::istringstream split(command);
    for (std::string w; split >> w;) words.push_back(w);
    examples.push_back(std::vector<std::string>(words.begin() + 1, words.end()));
    command.clear();
  }
  return examples;
}

bool has_words(const std::vector<std::string>& words, const std::vector<std::string>& wanted) {
  for (const std::string& w : wanted) {
    bool found = false;
    for (const std::string& have : words) found = found || have == w;
    if (!found) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The rest of the line after `key` in `text`; "" when absent.
std::string after(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The word after `option`, or "".
std::string value_of(const std::vector<std::string>& words, const std::string& option) {
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == option) return words[i + 1];
  return "";
}

// ---- the sample discs, each written once per test ----

struct Discs {
  std::string top = testutil::make_temp_dir("readme_discs");
  std::string error;

  // Writes `name` below the top directory with `write` the first time it is
  // asked for; answers its path.
  template <typename Write>
  std::string once(const std::string& name, Write write) {
    const std::string path = top + "/" + name;
    if (!testutil::file_exists(path)) {
      EXPECT_TRUE(write(path)) << name << ": " << error;
    }
    return path;
  }

  std::string adrg() {
    return once("adrg", [&](const std::string& dir) {
      return adrgw::write_disc(dir, adrgw::sample_disc(adrgw::Product::ADRG), &error);
    });
  }
  std::string asrp() {
    return once("asrp", [&](const std::string& dir) {
      return dgiwgw::write_disc(dir, dgiwgw::sample_disc(dgiwgw::Product::ASRP), &error);
    });
  }
  std::string cadrg() {
    return once("cadrg", [&](const std::string& dir) {
      return rpfw::write_disc(dir, rpfw::sample_toc(rpfw::Product::CADRG, 1, 1));
    });
  }
  std::string crp() {
    return once("crp", [&](const std::string& dir) {
      crpw::Disc disc;
      disc.sets = {crpw::DataSet{}};
      return crpw::write_disc(dir, disc, &error);
    });
  }
  // One map of 1704 x 1600 pixels at 4 m (1:50,000) in UTM zone 32 on ED50,
  // over about 55.88 to 55.96 N, 8.99 to 9.11 E.
  std::string it_file() {
    return once("maps.it", [&](const std::string& path) {
      itw::Map map;
      map.sheet_number = "README";
      map.tile_width = 213;
      map.tile_height = 160;
      map.tiles_x = 8;
      map.tiles_y = 10;
      map.west = 499800;
      map.north = 6201000;
      itw::File file;
      file.maps = {map};
      return itw::write(path, file);
    });
  }
  // Level 1 cells of 34 N 11 E and 34 N 12 E.
  std::string dted() {
    return once("dted", [&](const std::string& dir) {
      dtedw::Disc disc;
      disc.level = 1;
      dtedw::Cell west, east;
      west.lat = east.lat = 34;
      west.lon = 11;
      east.lon = 12;
      disc.cells = {west, east};
      return dtedw::write_disc(dir, disc, &error);
    });
  }
  // 34 to 35 N, 11 to 13 E at 5, 2 and 1 minutes.
  std::string dbdbv() {
    return once("dbdbv", [&](const std::string& dir) {
      dbdbvw::Set set;
      for (int lon : {11, 12})
        for (int k : {0, 1, 2}) {
          dbdbvw::Cell cell;
          cell.lat = 34;
          cell.lon = lon;
          cell.k = k;
          set.cells.push_back(cell);
        }
      return dbdbvw::write_set(dir, set) == dir;
    });
  }
  // The 5-degree cells of 30 to 40 N, 10 to 15 E, land (no depth) from 34
  // to 36 N, 11 to 14 E: the land fill of the DTED disc's part of it, then
  // of the ETOPO5 grid, has something to fill.
  std::string dbdb5() {
    return once("dbdb5", [&](const std::string& dir) {
      dbdb5w::Tree tree;
      for (int south : {30, 35}) {
        dbdb5w::Cell cell;
        cell.south = south;
        cell.west = 10;
        for (int R = 34 * 12; R <= 36 * 12; ++R)
          for (int C = 11 * 12; C <= 14 * 12; ++C)
            if (R >= south * 12 && R <= (south + 5) * 12) cell.fields[{R, C}] = dbdb5w::kMissing;
        tree.cells.push_back(cell);
      }
      return !dbdb5w::write_tree(dir, tree).empty();
    });
  }
  // The grid holds 33 to 37 N, 10 to 15 E.
  std::string etopo5() {
    return once("etopo5", [&](const std::string& dir) {
      return !etopo5w::write_grid(dir, {{(90 - 37) * 12, (90 - 33) * 12, 120, 180}}).empty();
    });
  }
};

// What an example must do besides exiting 0.
enum class Kind {
  Import,     // writes its "-o" file over the "-parm" area
  ImportUtm,  // the same, in UTM zone 32 on ED50 (its area is not checked)
  Listing,    // prints `first_line` first
};

// One README example: the words that pick it out (all must be there), the
// sample disc for each device path it names, and what it must do.  An
// optional case stands for an example that the README may or may not show.
struct Case {
  std::vector<std::string> picks;
  std::map<std::string, std::string (*)(Discs&)> paths;
  Kind kind;
  std::string first_line;
  bool optional = false;
};

std::string adrg_disc(Discs& d) { return d.adrg(); }
std::string asrp_thf(Discs& d) { return d.asrp() + "/TRANSH01.THF"; }
std::string cadrg_disc(Discs& d) { return d.cadrg(); }
std::string crp_disc(Discs& d) { return d.crp(); }
std::string crp_thf(Discs& d) { return d.crp() + "/transh01.thf"; }
std::string it_file(Discs& d) { return d.it_file(); }
std::string dted_disc(Discs& d) { return d.dted(); }
std::string dbdbv_set(Discs& d) { return d.dbdbv(); }
std::string dbdb5_tree(Discs& d) { return d.dbdb5(); }
std::string etopo5_dir(Discs& d) { return d.etopo5(); }

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {{"-datt", "ADRG"}, {{"/media/cdrom", adrg_disc}}, Kind::Import, ""},
      {{"-datt", "IT"}, {{"/media/cdrom/maps.it", it_file}}, Kind::ImportUtm, ""},
      {{"-datt", "CADRG"}, {{"/media/cdrom", cadrg_disc}}, Kind::Import, ""},
      {{"-datt", "ASRP"}, {{"/media/cdrom/TRANSH01.THF", asrp_thf}}, Kind::Import, ""},
      {{"-datt", "CRP"},
       {{"/media/cdrom", crp_disc},
        {"/media/cdrom/transh01.thf", crp_thf},
        {"/media/cdrom/TRANSH01.THF", crp_thf}},
       Kind::Import,
       "",
       true},
      {{"-datt", "DBDB5"},
       {{"/media/dbdb5", dbdb5_tree}, {"/media/dted", dted_disc}, {"/data/etopo5", etopo5_dir}},
       Kind::Import,
       ""},
      {{"-datt", "DBDBV"}, {{"/media/dbdbv", dbdbv_set}}, Kind::Import, ""},
      {{"-datt", "DTED", "/media/cdrom"}, {{"/media/cdrom", dted_disc}}, Kind::Import, ""},
      {{"-datt", "DTED", "-adddv"},
       {{"/media/dted", dted_disc}, {"/media/dbdbv", dbdbv_set}},
       Kind::Import,
       ""},
      {{"-browse", "ADRG"},
       {{"/media/cdrom", adrg_disc}},
       Kind::Listing,
       "Comment Header TRANSMITTAL HEADER FILE -- TRANSH01.THF"},
      {{"-browse", "IT"}, {{"/media/cdrom/maps.it", it_file}}, Kind::Listing, ""},
      {{"-browse", "CRP"},
       {{"/media/cdrom", crp_disc},
        {"/media/cdrom/transh01.thf", crp_thf},
        {"/media/cdrom/TRANSH01.THF", crp_thf}},
       Kind::Listing,
       "",
       true},
      {{"-browse", "DGIWG"},
       {{"/media/cdrom/TRANSH01.THF", asrp_thf}},
       Kind::Listing,
       "Comment Header TRANSMITTAL HEADER FILE -- .THF"},
      {{"-browse", "DTED", "SINGLECELL"}, {{"/media/cdrom", dted_disc}}, Kind::Listing, ""},
  };
  return all;
}

// The case of an example; null when none or more than one picks it out.
const Case* case_of(const std::vector<std::string>& example, int* matches) {
  const Case* found = nullptr;
  *matches = 0;
  for (const Case& c : cases())
    if (has_words(example, c.picks)) {
      found = &c;
      ++*matches;
    }
  return *matches == 1 ? found : nullptr;
}

}  // namespace

// Every example has exactly one case, and every case but the optional ones
// has its example.
TEST(ReadmeExamples, EachExampleHasOneCase) {
  const auto examples = readme_examples();
  ASSERT_FALSE(examples.empty()) << "no ostrandc example found in " << kReadme;
  std::map<const Case*, int> used;
  for (const auto& example : examples) {
    int matches = 0;
    const Case* c = case_of(example, &matches);
    EXPECT_EQ(1, matches) << "README example without exactly one case: " << joined(example);
    if (c) ++used[c];
  }
  for (const Case& c : cases()) {
    if (!c.optional) {
      EXPECT_EQ(1, used[&c]) << "no README example for " << joined(c.picks);
    }
  }
}

// Each example runs as written on the sample discs, in a directory of its
// own, exits 0, reports no failure and does what it says.
TEST(ReadmeExamples, EachExampleRunsOnTheSampleDiscs) {
  Discs discs;
  for (const auto& example : readme_examples()) {
    int matches = 0;
    const Case* c = case_of(example, &matches);
    if (!c) continue;  // reported by EachExampleHasOneCase
    SCOPED_TRACE(joined(example));
    std::vector<std::string> words = example;
    for (std::string& w : words) {
      auto path = c->paths.find(w);
      if (path != c->paths.end()) w = path->second(discs);
      ASSERT_EQ(std::string::npos, w.find("/media/")) << "no sample disc for " << w;
    }
    const std::string cwd = testutil::make_temp_dir("readme_run");
    const testutil::Ran r = testutil::run_ostrandc(words, cwd);
    EXPECT_EQ(0, r.status) << r.out;
    for (const char* failure : {"Error", "Unable", "rror on", "annot", "not found"})
      EXPECT_EQ(std::string::npos, r.out.find(failure)) << r.out;

    if (c->kind == Kind::Listing) {
      EXPECT_GT(r.out.size(), 200u) << r.out;
      if (!c->first_line.empty()) {
        EXPECT_EQ(0u, r.out.find(c->first_line + "\n")) << r.out;
      }
      continue;
    }
    // What GDAL reports of the output: its size, and the outer corner and
    // pixel size of its grid.
    std::string info;
    ASSERT_EQ(
        0, testutil::run_command(
               "gdalinfo " + testutil::shell_quote(cwd + "/" + value_of(words, "-o")), &info, true))
        << info;
    int width = 0, height = 0;
    double west = 0, north = 0, dx = 0, dy = 0;
    ASSERT_EQ(2, std::sscanf(after(info, "Size is ").c_str(), "%d, %d", &width, &height)) << info;
    ASSERT_EQ(2, std::sscanf(after(info, "Origin = ").c_str(), "(%lf,%lf)", &west, &north)) << info;
    ASSERT_EQ(2, std::sscanf(after(info, "Pixel Size = ").c_str(), "(%lf,%lf)", &dx, &dy)) << info;
    EXPECT_GT(width, 1);
    EXPECT_GT(height, 1);
    if (c->kind == Kind::ImportUtm) {
      EXPECT_NE(std::string::npos, info.find("PROJCRS[\"ED50 / UTM zone 32N\"")) << info;
      continue;
    }
    // The "-parm" area: south, north, west, east (GEZ and GEIE).
    std::vector<double> parm;
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == "-parm")
        for (size_t k = i + 1; k < words.size() && k <= i + 4; ++k)
          parm.push_back(std::atof(words[k].c_str()));
    ASSERT_EQ(4u, parm.size());
    dy = -dy;
    const double east = west + width * dx, south = north - height * dy;
    EXPECT_NEAR(parm[2], west, 1.5 * dx);
    EXPECT_NEAR(parm[3], east, 1.5 * dx);
    EXPECT_NEAR(parm[0], south, 1.5 * dy);
    EXPECT_NEAR(parm[1], north, 1.5 * dy);
  }
}

// The programs-only build of the README configures without the tests even
// in a build folder that the main job configured with them (CMake keeps
// the setting), so it builds no test.
TEST(ReadmeExamples, ProgramsOnlyBuildHasNoTests) {
  std::string configure;
  std::istringstream in(testutil::read_file(kReadme));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("    cmake -S . -B build ", 0) == 0) configure = line.substr(4);
  ASSERT_NE("", configure) << "no programs-only configure line in the README";
  const std::string build = testutil::make_temp_dir("readme_build");
  const std::string source = testutil::shell_quote(OSTRAND_SOURCE_DIR);
  std::string out;
  ASSERT_EQ(0, testutil::run_command("cmake -S " + source + " -B " + testutil::shell_quote(build) +
                                         " -DCMAKE_BUILD_TYPE=Release -DOSTRAND_TESTS=ON",
                                     &out, true))
      << out;
  // The README's own line, run in the source folder on that build folder.
  const std::string line =
      configure.replace(configure.find("-B build"), 8, "-B " + testutil::shell_quote(build));
  ASSERT_EQ(0, testutil::run_command("cd " + source + " && " + line, &out, true)) << out;
  ASSERT_EQ(0, testutil::run_command(
                   "cmake --build " + testutil::shell_quote(build) + " --target help", &out, true))
      << out;
  EXPECT_NE(std::string::npos, out.find("ostrandc")) << out;
  EXPECT_EQ(std::string::npos, out.find("test_")) << out;
  EXPECT_EQ(std::string::npos, out.find("make_adrg_disc")) << out;
}
