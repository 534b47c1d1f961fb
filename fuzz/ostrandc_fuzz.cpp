// Fuzz target: ostrandc's imports and listings, in process, over a fuzzed
// product directory (input made of several files, see
// fuzzsupport::split_files; the image files may be cut short or left out).
// Each input runs the ADRG and ADRI area imports, the ADRG overview import
// and both listings, into PNM files in a scratch directory. (The legend
// import is left out: a legend name the disc does not list ends the console
// program by design.)
// The settings store is reset between runs, as a fresh process would have it.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

OSTRAND_FUZZ_TARGET(ostrandc) {
  // The area's pixel count follows from the scale the header claims: the
  // size governor keeps it to what a user would allow.
  const std::vector<std::string> area = {"-extt", "2",   "-parm",    "0.2",    "0.8",
                                         "0.1",   "0.9", "1",        "-intt",  "1",
                                         "-outt", "7",   "-govsize", "1000000"};
  std::vector<std::string> adrg = {"-datt", "ADRG", "-imgo", "1", "-o", "adrg.pnm"};
  adrg.insert(adrg.end(), area.begin(), area.end());
  std::vector<std::string> adri = {"-datt", "ADRI", "-o", "adri.pnm"};
  adri.insert(adri.end(), area.begin(), area.end());
  fuzzsupport::run_console_on_disc(
      "ostrandc", data, size,
      {adrg, adri, {"-datt", "ADRGOVERVIEW", "-outt", "7", "-imgo", "1", "-o", "ovr.pnm"},
       {"-browse", "ADRG", "-bparm", "11111"}, {"-browse", "ADRI", "-bparm", "11111"}});
  return 0;
}
