// An output never replaces a file the run has read, and only those: each
// product's import runs on its sample disc with "-o" naming every file of
// the disc. The files the run read (and the file by which the "-cd" word
// names the product: a DTED disc's dmed, a DBDB5 tree's bath) are refused
// and stay as they were; every other file of the disc (another data set's
// image, the overview and legend files, another series' image, a DTED
// disc's text/read.me) is written over like any file of the user's. Where
// strace can watch the run, the files it saw opened for reading are
// exactly the refused ones, markers aside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sample_discs.h"
#include "support/testutil.h"

namespace {

struct Case {
  const char* what;
  std::string args;                // "D/" stands for the copy of the sample discs
  std::vector<std::string> discs;  // folders below it whose every file is an output
  std::set<std::string> read;      // files the run reads, below D/
  std::set<std::string> markers;   // files that only name the product's directory
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"ADRG area",
       "-datt ADRG -extt 3 -parm 22 30 2 10 20 20 -intt 1 -cd D/adrg",
       {"adrg"},
       {"adrg/TRANSH01.THF", "adrg/ABCDEF01/ABCDEF01.GEN", "adrg/ABCDEF01/ABCDEF01.SOU",
        "adrg/ABCDEF01/ABCDEF01.IMG", "adrg/GHIJKL01/GHIJKL01.GEN", "adrg/GHIJKL01/GHIJKL01.SOU"},
       {}},
      {"ADRG overview",
       "-datt ADRGOVERVIEW -aDR 2 -cd D/adrg",
       {"adrg"},
       {"adrg/TRANSH01.THF", "adrg/ABCDEF01/ABCDEF01.GEN", "adrg/ABCDEF01/ABCDEF01.SOU",
        "adrg/GHIJKL01/GHIJKL01.GEN", "adrg/GHIJKL01/GHIJKL01.SOU", "adrg/GHIJKL01/GHIJKL01.OVR"},
       {}},
      {"ASRP",
       "-datt ASRP -extt 3 -parm 39.95 39.99 10.01 10.07 20 20 -intt 1 -cd D/asrp/TRANSH01.THF",
       {"asrp"},
       {"asrp/TRANSH01.THF", "asrp/ABCDEF0101/ABCDEF0101.GEN", "asrp/ABCDEF0101/ABCDEF0101.QAL",
        "asrp/ABCDEF0101/ABCDEF01.SOU", "asrp/ABCDEF0101/ABCDEF01.IMG"},
       {}},
      {"CRP ONC series",
       "-datt CRP -extt 3 -parm 19.9 19.95 10.01 10.05 20 20 -intt 1 -dgScale ONC -cd D/crp",
       {"crp"},
       {"crp/transh01.thf", "crp/CRP/AB/e01000/n1500/AB000001.txt",
        "crp/CRP/AB/e01000/n1500/AB000002.txt", "crp/CRP/AB/e01000/n1500/AB000003.txt",
        "crp/CRP/AB/e01000/n1500/IMAGE01.TIF"},
       {}},
      {"IT over two files",
       "-datt IT -extt 3 -parm 55.9425 55.944 9.001 9.015 20 20 -intt 1 -itScale 1:50,000 -cd "
       "D/it/maps.it D/it/second.it",
       {"it"},
       {"it/maps.it", "it/second.it"},
       {}},
      {"CADRG",
       "-datt CADRG -extt 3 -parm 39.2 39.8 -99.8 -99.2 20 20 -intt 1 -rpfScale 1:500K -cd D/rpf",
       {"rpf"},
       {"rpf/RPF/A.TOC", "rpf/RPF/CADRG/ZONE2/0000001A.JN2"},
       {}},
      {"CAC",
       "-datt CAC -extt 3 -parm 0.1 0.2 0.1 0.2 20 20 -intt 1 -cd D/cac",
       {"cac"},
       {"cac/ID/CD_ID.DAT", "cac/ID/CD_COVRG.DAT", "cac/MAP3/PA000001/PALETTE.DAT",
        "cac/MAP3/PA000001/R000000/01620180.012"},
       {}},
      {"DTED",
       "-datt DTED -extt 3 -parm 34.2 34.5 12.2 12.5 20 20 -intt 2 -cd D/dted",
       {"dted"},
       {"dted/dmed", "dted/text/onc.dir", "dted/dted/e011/n34.dt1", "dted/dted/e012/n34.dt1"},
       {"dted/dmed"}},
      {"DBDB5 with DTED and ETOPO5 fills",
       "-datt DBDB5 -extt 3 -parm 34 36 11 14 20 20 -intt 2 -adddt -addet -cd D/bathy/dbdb5 "
       "D/bathy/dted END_OF_INPUT D/bathy/etopo5",
       {"bathy/dbdb5", "bathy/dted", "bathy/etopo5"},
       {"bathy/dbdb5/bath", "bathy/dbdb5/e010/n30.db5", "bathy/dted/dmed",
        "bathy/dted/text/onc.dir", "bathy/dted/dted/e012/n34.dt0", "bathy/dted/dted/e012/n35.dt0",
        "bathy/dted/dted/e013/n34.dt0", "bathy/dted/dted/e013/n35.dt0", "bathy/etopo5/etopo5.dat"},
       {"bathy/dbdb5/bath", "bathy/dted/dmed"}},
  };
  return all;
}

// The files below `dir`, as paths relative to `top`.
void files_below(const std::string& top, const std::string& dir, std::vector<std::string>* out) {
  for (const std::string& name : testutil::listing(top + "/" + dir)) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat((top + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      files_below(top, path, out);
    else if (S_ISREG(st.st_mode))
      out->push_back(path);
  }
}

bool is_tiff(const std::string& bytes) {
  return bytes.compare(0, 4, std::string("II*\0", 4)) == 0 ||
         bytes.compare(0, 4, std::string("MM\0*", 4)) == 0;
}

// A copy of the sample discs that hold `folders`, in a fresh directory.
std::string copy_of_discs(const std::string& tag, const std::vector<std::string>& folders) {
  std::string error;
  const std::string top = sample_discs::written(&error);
  EXPECT_NE("", top) << error;
  const std::string copy = testutil::make_temp_dir(tag) + "/D";
  std::string command = "mkdir " + testutil::shell_quote(copy);
  for (const std::string& folder : folders) {
    const std::string disc = folder.substr(0, folder.find('/'));
    command += " && cp -a " + testutil::shell_quote(top + "/" + disc) + " " +
               testutil::shell_quote(copy + "/" + disc);
  }
  std::string out;
  EXPECT_EQ(0, testutil::run_command(command, &out, true)) << out;
  return copy;
}

// `args` with each "D/" made the path of `discs`; the search goes on after
// each replacement, which may itself hold "D/" (a temporary folder whose
// name ends in "D").
std::string with_discs(std::string args, const std::string& discs) {
  const std::string root = testutil::shell_quote(discs) + "/";
  for (size_t at = 0; (at = args.find("D/", at)) != std::string::npos; at += root.size())
    args.replace(at, 2, root);
  return args;
}

// The disc files that `args` opens for reading under strace, below D/;
// false when strace cannot watch a run here.
bool files_opened(const std::string& args, const std::string& discs, std::set<std::string>* read) {
  if (!testutil::have_tool("strace")) return false;
  const std::string work = testutil::make_temp_dir("opened");
  const std::string trace = work + "/trace";
  std::string out;
  // LeakSanitizer cannot run under ptrace.
  const int status = testutil::run_command(
      "cd " + testutil::shell_quote(work) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e " +
          "trace=open,openat -o " + testutil::shell_quote(trace) + " " +
          testutil::shell_quote(testutil::built_program("ostrandc")) + " -nostatus " + args +
          " -outt 4 -o out.tif",
      &out, true);
  if (status != 0 || !testutil::file_exists(trace)) return false;
  // Each successful open shows its descriptor with the file it names:
  // "= 3</path>"; directories are opened with O_DIRECTORY.
  const std::string text = testutil::read_file(trace);
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    if (line.find("O_DIRECTORY") != std::string::npos) continue;
    const size_t open = line.find("</", line.rfind("= "));
    if (open == std::string::npos || line.back() != '>') continue;
    const std::string path = line.substr(open + 1, line.size() - open - 2);
    if (path.rfind(discs + "/", 0) == 0) read->insert(path.substr(discs.size() + 1));
  }
  return true;
}

}  // namespace

TEST(OutputIsInput, OnlyTheFilesTheRunReadsAreRefused) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string discs = copy_of_discs("output_is_input", c.discs);
    std::vector<std::string> files;
    for (const std::string& dir : c.discs) files_below(discs, dir, &files);
    for (const std::string& file : c.read) {
      ASSERT_NE(files.end(), std::find(files.begin(), files.end(), file)) << file;
    }
    std::vector<std::string> before;
    std::string outputs;
    for (const std::string& file : files) {
      before.push_back(testutil::read_file(discs + "/" + file));
      outputs += " " + testutil::shell_quote(discs + "/" + file);
    }
    const std::string args = with_discs(c.args, discs);
    std::string out;
    const int status =
        testutil::run_ostrandc_line(testutil::make_temp_dir("output_is_input_run"),
                                    "-nostatus " + args + " -outt 4 -o" + outputs, &out);
    EXPECT_EQ(1, status) << out;
    EXPECT_EQ(static_cast<long>(c.read.size()),
              testutil::occurrences(out, "\" is one of the input files."))
        << out;
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string now = testutil::read_file(discs + "/" + files[k]);
      if (c.read.count(files[k])) {
        EXPECT_TRUE(now == before[k]) << files[k] << " was replaced";
      } else {
        EXPECT_TRUE(is_tiff(now)) << files[k] << " was refused";
      }
    }
    // The independent view of what the run read, on a fresh copy.
    std::set<std::string> opened;
    const std::string fresh = copy_of_discs("output_is_input_traced", c.discs);
    if (!files_opened(with_discs(c.args, fresh), fresh, &opened)) {
      std::printf("strace cannot watch a run here: the opened files are not cross-checked\n");
      continue;
    }
    std::set<std::string> read_not_markers;
    for (const std::string& file : c.read)
      if (!c.markers.count(file)) read_not_markers.insert(file);
    EXPECT_EQ(read_not_markers, opened);
  }
}

// The same file through another name: a hard link outside the disc, a
// symbolic link, a path through ".."; each is refused and the file stays.
TEST(OutputIsInput, AnInputIsRefusedWhateverNameReachesIt) {
  const std::string discs = copy_of_discs("input_names", {"adrg"});
  const std::string work = testutil::make_temp_dir("input_names_run");
  const std::string set = discs + "/adrg/ABCDEF01";
  ASSERT_EQ(0, ::link((set + "/ABCDEF01.IMG").c_str(), (work + "/hard.tif").c_str()));
  ASSERT_EQ(0, ::symlink((set + "/ABCDEF01.GEN").c_str(), (work + "/soft.tif").c_str()));
  const std::string dotdot = discs + "/adrg/GHIJKL01/../ABCDEF01/ABCDEF01.SOU";
  const std::vector<std::string> inputs = {set + "/ABCDEF01.IMG", set + "/ABCDEF01.GEN",
                                           set + "/ABCDEF01.SOU"};
  std::vector<std::string> before;
  for (const std::string& file : inputs) before.push_back(testutil::read_file(file));
  std::string out;
  const int status = testutil::run_ostrandc_line(work,
                                                 "-nostatus " + with_discs(cases()[0].args, discs) +
                                                     " -outt 4 -o hard.tif soft.tif " +
                                                     testutil::shell_quote(dotdot) + " fine.tif",
                                                 &out);
  EXPECT_EQ(1, status) << out;
  EXPECT_EQ(3, testutil::occurrences(out, "\" is one of the input files.")) << out;
  for (size_t k = 0; k < inputs.size(); ++k) {
    EXPECT_TRUE(testutil::read_file(inputs[k]) == before[k]) << inputs[k] << " was replaced";
  }
  EXPECT_TRUE(testutil::is_symlink(work + "/soft.tif"));
  EXPECT_TRUE(is_tiff(testutil::read_file(work + "/fine.tif")));
}
