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
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

OSTRAND_FUZZ_TARGET(rpf_import) {
  const std::vector<std::string> a = {"-datt", "CADRG", "-extt", "2",     "-parm",
                                      "39.2",  "39.8",  "-99.8", "-99.2", "0.05",
                                      "-o",    "a.img", "-govsize", "2359296"};
  const std::vector<std::string> b = {"-datt", "CADRG", "-rpfct", "3",     "-extt", "3",
                                      "-parm", "39.3",  "39.7",   "-99.7", "-99.3", "37",
                                      "23",    "-o",    "b.img",  "-govsize", "40000"};
  const std::vector<std::string> p = {"-datt", "CIB",  "-extt", "2",     "-parm",    "86",
                                      "90",    "-180", "180",   "0.05",  "-o",       "p.img",
                                      "-govsize", "40000"};
  fuzzsupport::run_console_on_disc(
      "rpf_import", data, size, {a, b, p},
      {"-intt", "1", "-outt", "1", "-rpfScale", "", "-nostatus"});
  return 0;
}
