// Writes a small ADRG or ADRI sample disc for trying the programs out:
//   make_adrg_disc DIR [adrg|adri]
// The disc holds two data sets (one with two zone images), their overview,
// quality and (ADRG) source files with a legend.
#include <cstdio>
#include <cstring>
#include <string>

#include "support/adrg_disc_writer.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_adrg_disc DIR [adrg|adri]\n");
    return 2;
  }
  const bool adri = argc == 3 && std::strcmp(argv[2], "adri") == 0;
  adrgw::Disc disc = adrgw::sample_disc(adri ? adrgw::Product::ADRI : adrgw::Product::ADRG);
  disc.upper_case = true;
  std::string error;
  if (!adrgw::write_disc(argv[1], disc, &error)) {
    std::fprintf(stderr, "make_adrg_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
