// Fuzz target: the RPF import end to end, in process, over a fuzzed disc
// (input made of several files, see fuzzsupport::split_files): "RPF/A.TOC"
// and frame files beside it ("RPF/<name>", the table's path "./"). Each
// input runs a CADRG/CIB/CDTED/RDTED import of an area at 39.2..39.8 N,
// 99.8..99.2 W (216 and 16 colours), and a polar one round the north pole,
// into VANU raster files in a scratch directory. The series question is answered
// with the first row; the size governor keeps outputs small, but lets the
// first import through with one whole 1536 x 1536 frame: the size of a
// non-geographic image set of one frame (a rectangle whose corners lie
// beyond the geographic range).
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

OSTRAND_FUZZ_TARGET(rpf_import) {
  fuzzsupport::KeepCwd keep;
  const std::string& disc = fuzzsupport::scratch_dir("rpf_import_disc");
  const std::string& out = fuzzsupport::scratch_dir("rpf_import_out");
  fuzzsupport::write_files(disc, data, size);
  fuzzsupport::clear_dir(out);
  if (chdir(out.c_str()) != 0) fuzzsupport::fail("cannot change into the scratch directory");
  const std::vector<std::string> common = {"-intt", "1",         "-outt", "1", "-rpfScale",
                                           "",      "-nostatus", "-cd",   disc};
  const std::vector<std::string> small = {"-govsize", "40000"};
  std::vector<std::string> a = {"-datt", "CADRG", "-extt", "2",  "-parm", "39.2",     "39.8",
                                "-99.8", "-99.2", "0.05",  "-o", "a.img", "-govsize", "2359296"};
  a.insert(a.end(), common.begin(), common.end());
  fuzzsupport::run_console(a);
  std::vector<std::string> b = {"-datt", "CADRG", "-rpfct", "3",  "-extt", "3",  "-parm", "39.3",
                                "39.7",  "-99.7", "-99.3",  "37", "23",    "-o", "b.img"};
  b.insert(b.end(), small.begin(), small.end());
  b.insert(b.end(), common.begin(), common.end());
  fuzzsupport::run_console(b);
  std::vector<std::string> p = {"-datt", "CIB",  "-extt", "2",    "-parm", "86",
                                "90",    "-180", "180",   "0.05", "-o",    "p.img"};
  p.insert(p.end(), small.begin(), small.end());
  p.insert(p.end(), common.begin(), common.end());
  fuzzsupport::run_console(p);
  return 0;
}
