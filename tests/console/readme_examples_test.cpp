// The README's promises, checked: every ostrandc example it shows is run as
// written on the project's sample discs (written by the make_sample_discs
// tool, as the README tells a user to), each device path replaced by the
// sample disc that the README's table names for it, and must exit 0 and do
// what it says (an import writes its "-o" file, which GDAL opens over the
// area asked for; a listing prints its first lines). An example without a
// row of that table, a row without its example, and an example that stops
// working on its sample disc fail the test. The programs-only build the
// README gives must build no test in a folder of its own, and the
// sample-disc block must configure build/ before it builds targets that
// exist there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample_discs.h"
#include "support/testutil.h"

namespace {

const std::string kReadme = std::string(OSTRAND_SOURCE_DIR) + "/README.md";

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream split(text);
  for (std::string w; split >> w;) words.push_back(w);
  return words;
}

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
    const std::vector<std::string> words = split_words(command);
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

// ---- the README's table of sample discs ----

// One row: the words that pick out its example, the device path it names
// and the sample disc ("DIR/..." below the tool's directory) in its place.
struct DiscRow {
  std::vector<std::string> picks;
  std::string device, disc;
};

// A table cell without its blanks and backquotes.
std::string cell_text(std::string cell) {
  std::string text;
  for (char c : cell)
    if (c != '`') text += c;
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the README's table whose head is "| example | device path |
// sample disc | ...".
std::vector<DiscRow> readme_disc_table() {
  std::vector<DiscRow> rows;
  std::istringstream in(testutil::read_file(kReadme));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| example | device path | sample disc |", 0) == 0) {
      inside = true;
      std::getline(in, line);  // the |---| line
      continue;
    }
    if (!inside) continue;
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    std::istringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell_text(cell));
    if (cells.size() < 3) {
      ADD_FAILURE() << "README sample-disc row with fewer than three cells: " << line;
      continue;
    }
    rows.push_back({split_words(cells[0]), cells[1], cells[2]});
  }
  return rows;
}

// A word that names a device or data path of the examples.
bool is_device_path(const std::string& word) {
  return word.rfind("/media/", 0) == 0 || word.rfind("/data/", 0) == 0;
}

// The distinct pick lists of the table, each with its rows.
std::map<std::vector<std::string>, std::vector<DiscRow>> rows_by_example() {
  std::map<std::vector<std::string>, std::vector<DiscRow>> by;
  for (const DiscRow& row : readme_disc_table()) by[row.picks].push_back(row);
  return by;
}

// The rows of an example: those of the one pick list it has all words of;
// empty (with *matches counting the lists) when not exactly one.
std::vector<DiscRow> rows_of(const std::vector<std::string>& example, int* matches) {
  std::vector<DiscRow> found;
  *matches = 0;
  for (const auto& [picks, rows] : rows_by_example())
    if (has_words(example, picks)) {
      found = rows;
      ++*matches;
    }
  return *matches == 1 ? found : std::vector<DiscRow>{};
}

// What an example must do besides exiting 0.
enum class Kind {
  Import,     // writes its "-o" file over the "-parm" area
  ImportUtm,  // the same, in UTM zone 32 on ED50 (its area is not checked)
  Listing,    // prints more than a few lines, beginning with its first line
};

Kind kind_of(const std::vector<std::string>& words) {
  if (has_words(words, {"-browse"})) return Kind::Listing;
  return has_words(words, {"-datt", "IT"}) ? Kind::ImportUtm : Kind::Import;
}

// The first line a listing prints, where it is fixed.
std::string first_line_of(const std::vector<std::string>& words) {
  if (value_of(words, "-browse") == "ADRG")
    return "Comment Header TRANSMITTAL HEADER FILE -- TRANSH01.THF";
  if (value_of(words, "-browse") == "DGIWG")
    return "Comment Header TRANSMITTAL HEADER FILE -- .THF";
  return "";
}

}  // namespace

// Every example has exactly one set of rows in the sample-disc table, one
// row for each device path it names, and every row belongs to an example.
TEST(ReadmeExamples, EachExampleNamesItsSampleDiscs) {
  const auto examples = readme_examples();
  ASSERT_FALSE(examples.empty()) << "no ostrandc example found in " << kReadme;
  const auto by_example = rows_by_example();
  ASSERT_FALSE(by_example.empty()) << "no sample-disc table in " << kReadme;
  std::map<std::vector<std::string>, int> used;
  for (const auto& example : examples) {
    SCOPED_TRACE(joined(example));
    int matches = 0;
    const std::vector<DiscRow> rows = rows_of(example, &matches);
    EXPECT_EQ(1, matches) << "README example without exactly one row set of the sample discs";
    if (rows.empty()) continue;
    ++used[rows[0].picks];
    for (const std::string& word : example) {
      if (!is_device_path(word)) continue;
      int named = 0;
      for (const DiscRow& row : rows) named += row.device == word;
      EXPECT_EQ(1, named) << "no single sample disc for " << word;
    }
    for (const DiscRow& row : rows) {
      EXPECT_TRUE(has_words(example, {row.device})) << row.device << " is not in the example";
      EXPECT_EQ(0u, row.disc.rfind("DIR/", 0)) << row.disc;
    }
  }
  for (const auto& entry : by_example) {
    EXPECT_EQ(1, used[entry.first])
        << "sample-disc rows without their example: " << joined(entry.first);
  }
}

// Each example runs as written on the sample discs, in a directory of its
// own, exits 0, reports no failure and does what it says. Only the DBDB5
// example, whose "END_OF_INPUT" declines a further DTED disc, may report
// corners without data.
TEST(ReadmeExamples, EachExampleRunsOnTheSampleDiscs) {
  std::string error;
  const std::string top = sample_discs::written(&error);
  ASSERT_NE("", top) << error;
  for (const auto& example : readme_examples()) {
    int matches = 0;
    const std::vector<DiscRow> rows = rows_of(example, &matches);
    if (rows.empty()) continue;  // reported by EachExampleNamesItsSampleDiscs
    SCOPED_TRACE(joined(example));
    std::vector<std::string> words = example;
    for (std::string& w : words)
      for (const DiscRow& row : rows)
        if (w == row.device) w = top + row.disc.substr(3);
    for (const std::string& w : words) {
      ASSERT_FALSE(is_device_path(w)) << "no sample disc for " << w;
    }
    const std::string cwd = testutil::make_temp_dir("readme_run");
    const testutil::Ran r = testutil::run_ostrandc(words, cwd);
    EXPECT_EQ(0, r.status) << r.out;
    for (const char* failure : {"Error", "Unable", "rror on", "annot", "not found"})
      EXPECT_EQ(std::string::npos, r.out.find(failure)) << r.out;
    if (!has_words(words, {"END_OF_INPUT"})) {
      EXPECT_EQ(std::string::npos, r.out.find("Not all corners")) << r.out;
    }

    const Kind kind = kind_of(words);
    if (kind == Kind::Listing) {
      EXPECT_GT(r.out.size(), 200u) << r.out;
      const std::string first_line = first_line_of(words);
      if (!first_line.empty()) {
        EXPECT_EQ(0u, r.out.find(first_line + "\n")) << r.out;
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
    if (kind == Kind::ImportUtm) {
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

// The word after "-B" in a cmake command line ("" when none).
std::string build_folder(const std::string& line) {
  const std::vector<std::string> words = split_words(line);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-B") return words[i + 1];
  return "";
}

// The configure line of scripts/main-job.sh ("" when none).
std::string main_job_configure() {
  std::istringstream job(
      testutil::read_file(std::string(OSTRAND_SOURCE_DIR) + "/scripts/main-job.sh"));
  for (std::string line; std::getline(job, line);)
    if (line.rfind("cmake -S . -B ", 0) == 0) return line;
  return "";
}

// The programs-only build of the README configures a folder of its own
// (the configure line without the tests), not build/, which the main job
// configures with the tests and the sample-disc line builds in: the blocks
// work in either order. It builds no test.
TEST(ReadmeExamples, ProgramsOnlyBuildHasItsOwnFolderAndNoTests) {
  std::string configure, sample_build;
  std::istringstream in(testutil::read_file(kReadme));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    cmake -S . -B ", 0) == 0 &&
        line.find("-DOSTRAND_TESTS=ON") == std::string::npos)
      configure = line.substr(4);
    if (line.rfind("    cmake --build ", 0) == 0 &&
        line.find("make_sample_discs") != std::string::npos)
      sample_build = line;
  }
  ASSERT_NE("", configure) << "no programs-only configure line in the README";
  ASSERT_NE("", sample_build) << "no sample-disc build line in the README";
  const std::string main_job_folder = build_folder(main_job_configure());
  ASSERT_EQ("build", main_job_folder);
  const std::string own = build_folder(configure);
  EXPECT_NE(main_job_folder, own) << configure;
  EXPECT_EQ(main_job_folder, split_words(sample_build).at(2)) << sample_build;

  // The README's own line, run in the source folder on a fresh folder.
  const std::string build = testutil::make_temp_dir("readme_build");
  const std::string source = testutil::shell_quote(OSTRAND_SOURCE_DIR);
  const std::string line = configure.replace(configure.find("-B " + own), 3 + own.size(),
                                             "-B " + testutil::shell_quote(build));
  std::string out;
  ASSERT_EQ(0, testutil::run_command("cd " + source + " && " + line, &out, true)) << out;
  ASSERT_EQ(0, testutil::run_command(
                   "cmake --build " + testutil::shell_quote(build) + " --target help", &out, true))
      << out;
  EXPECT_NE(std::string::npos, out.find("ostrandc")) << out;
  EXPECT_EQ(std::string::npos, out.find("test_")) << out;
  EXPECT_EQ(std::string::npos, out.find("make_adrg_disc")) << out;
}

// Warnings stop the build only where it is asked for: a plain configure
// compiles the project's files without -Werror, one with OSTRAND_WERROR=ON
// with it; the CI run and the README's test command ask for it.
TEST(BuildOptions, WarningsAreErrorsOnlyWhereAskedFor) {
  const std::string source = testutil::shell_quote(OSTRAND_SOURCE_DIR);
  for (const bool werror : {false, true}) {
    const std::string build = testutil::make_temp_dir("werror_build");
    std::string out;
    ASSERT_EQ(0,
              testutil::run_command("cmake -S " + source + " -B " + testutil::shell_quote(build) +
                                        (werror ? " -DOSTRAND_WERROR=ON" : ""),
                                    &out, true))
        << out;
    const std::string commands = testutil::read_file(build + "/compile_commands.json");
    ASSERT_NE(std::string::npos, commands.find("core/files.cpp")) << build;
    EXPECT_EQ(werror ? 1 : 0, testutil::occurrences(commands, " -Werror") > 0 ? 1 : 0)
        << "OSTRAND_WERROR=" << werror;
  }
  for (const char* script : {"/.ci/run", "/scripts/test.sh"}) {
    const std::string text = testutil::read_file(std::string(OSTRAND_SOURCE_DIR) + script);
    EXPECT_NE(std::string::npos, text.find("-DOSTRAND_WERROR=ON")) << script;
  }
}

// The README's line that builds the sample-disc tools names targets of a
// build with the tests, and its tool writes the discs the table names.
TEST(ReadmeExamples, SampleDiscToolsAreTargets) {
  std::string build_line;
  std::istringstream in(testutil::read_file(kReadme));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("    cmake --build build --target make_sample_discs", 0) == 0) build_line = line;
  ASSERT_NE("", build_line) << "no sample-disc build line in the README";
  std::string help;
  ASSERT_EQ(0, testutil::run_command(
                   "cmake --build " + testutil::shell_quote(OSTRAND_BINARY_DIR) + " --target help",
                   &help, true))
      << help;
  const std::vector<std::string> words = split_words(build_line);
  for (size_t i = 4; i < words.size(); ++i) {
    EXPECT_NE(std::string::npos, help.find(" " + words[i] + "\n")) << words[i] << "\n" << help;
  }
  std::string error;
  const std::string top = sample_discs::written(&error);
  ASSERT_NE("", top) << error;
  for (const DiscRow& row : readme_disc_table()) {
    EXPECT_TRUE(testutil::file_exists(top + row.disc.substr(3))) << row.disc;
  }
}

// The indented lines of the first block of the README's "Sample discs"
// section, without their indent.
std::vector<std::string> sample_disc_block() {
  std::vector<std::string> block;
  std::istringstream in(testutil::read_file(kReadme));
  bool section = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("### ", 0) == 0) section = line == "### Sample discs";
    if (!section) continue;
    if (line.rfind("    ", 0) == 0)
      block.push_back(line.substr(4));
    else if (!block.empty())
      break;
  }
  return block;
}

// `line` (a README line, which quotes nothing) with the folder build/ as
// `folder`: the word after "-B" or "--build", and the "build/" that begins
// a program's path.
std::string in_folder(const std::string& line, const std::string& folder) {
  std::vector<std::string> words = split_words(line);
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && (words[i - 1] == "-B" || words[i - 1] == "--build") && words[i] == "build")
      words[i] = testutil::shell_quote(folder);
    else if (words[i].rfind("build/", 0) == 0)
      words[i] = testutil::shell_quote(folder + words[i].substr(5));
  }
  return joined(words);
}

// A cache entry of a configured build folder ("NAME:TYPE=VALUE"), or "".
std::string cache_entry(const std::string& build, const std::string& name) {
  std::istringstream in(testutil::read_file(build + "/CMakeCache.txt"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line;
  return "";
}

// The sample-disc block works on its own from a fresh clone: its lines,
// run in order in the source folder with a fresh folder in place of build/,
// configure that folder with the tests before its build line, whose targets
// the configured folder has, and its tool is one of them. (Building the
// import library in a fresh folder takes minutes, so the build line is
// checked against the folder's targets, and the tool itself is run by
// SampleDiscToolsAreTargets.) The block and the main job configure build/
// alike: either one after the other keeps the other's settings.
TEST(ReadmeExamples, SampleDiscBlockWorksOnAFreshFolder) {
  const std::vector<std::string> block = sample_disc_block();
  ASSERT_FALSE(block.empty()) << "no sample-disc block in the README";
  const std::string source = testutil::shell_quote(OSTRAND_SOURCE_DIR);
  const std::string build = testutil::make_temp_dir("sample_block") + "/build";
  std::string configure;  // the block's configure line, once it has run
  std::vector<std::string> targets;
  for (const std::string& line : block) {
    SCOPED_TRACE(line);
    const std::vector<std::string> words = split_words(line);
    std::string out;
    if (line.rfind("cmake -S . -B build ", 0) == 0) {
      ASSERT_EQ(0,
                testutil::run_command("cd " + source + " && " + in_folder(line, build), &out, true))
          << out;
      EXPECT_EQ("OSTRAND_TESTS:BOOL=ON", cache_entry(build, "OSTRAND_TESTS"));
      configure = line;
    } else if (line.rfind("cmake --build build --target ", 0) == 0) {
      EXPECT_NE("", configure) << "the block builds in build/ before it configures it";
      ASSERT_EQ(0, testutil::run_command("cd " + source + " && cmake --build " +
                                             testutil::shell_quote(build) + " --target help",
                                         &out, true))
          << out;
      for (size_t i = 4; i < words.size(); ++i) {
        EXPECT_NE(std::string::npos, out.find(" " + words[i] + "\n")) << words[i] << "\n" << out;
        targets.push_back(words[i]);
      }
    } else if (line.rfind("build/tests/", 0) == 0) {
      const std::string tool = words[0].substr(std::string("build/tests/").size());
      EXPECT_NE(targets.end(), std::find(targets.begin(), targets.end(), tool))
          << "the block runs a tool it did not build";
      EXPECT_TRUE(testutil::file_exists(testutil::built_program("tests/" + tool)));
    } else {
      ADD_FAILURE() << "a line of the sample-disc block that this test does not know";
    }
  }
  ASSERT_NE("", configure) << "the block does not configure build/";

  // The main job after the block, then the block after the main job: the
  // build type and the tests stay as the first configure left them, so
  // neither rebuilds what the other built.
  const std::string main_job = main_job_configure();
  ASSERT_NE("", main_job);
  const std::string type = cache_entry(build, "CMAKE_BUILD_TYPE");
  for (const std::string& line : {main_job, configure}) {
    SCOPED_TRACE(line);
    std::string out;
    ASSERT_EQ(0,
              testutil::run_command("cd " + source + " && " + in_folder(line, build), &out, true))
        << out;
    EXPECT_EQ(type, cache_entry(build, "CMAKE_BUILD_TYPE"));
    EXPECT_EQ("OSTRAND_TESTS:BOOL=ON", cache_entry(build, "OSTRAND_TESTS"));
  }
}
