// Writes a small ADRG or ADRI sample disc for trying the programs out:
//   make_adrg_disc DIR [adrg|adri]
// ("-h" or "--help" prints the usage text; a DIR that begins with "-", or a
// product word other than adrg or adri in either letter case, is refused
// with it, exit status 2.)
// The disc holds two data sets (one with two zone images), their overview,
// quality and (ADRG) source files with a legend.
#include <cstdio>
#include <string>

#include "support/adrg_disc_writer.h"
#include "support/tool_folder.h"

const char kUsage[] =
    "usage: make_adrg_disc DIR [adrg|adri]\n"
    "Writes a small ADRG (or ADRI) sample disc into the folder DIR (made when\n"
    "missing); the product word in either letter case, adrg when not given.\n"
    "A folder whose name begins with \"-\" is given as ./-NAME.\n";

int main(int argc, char** argv) {
  int status = 0;
  if (argc >= 2 && toolfolder::not_a_folder(argv[1], kUsage, &status)) return status;
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string product = "adrg";
  if (argc == 3 && !toolfolder::known_word(argv[2], {"adrg", "adri"}, kUsage, &product)) return 2;
  adrgw::Disc disc =
      adrgw::sample_disc(product == "adri" ? adrgw::Product::ADRI : adrgw::Product::ADRG);
  disc.upper_case = true;
  std::string error;
  if (!adrgw::write_disc(argv[1], disc, &error)) {
    std::fprintf(stderr, "make_adrg_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
