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
  adrgw::Disc disc;
  const bool adri = argc == 3 && std::strcmp(argv[2], "adri") == 0;
  disc.product = adri ? adrgw::Product::ADRI : adrgw::Product::ADRG;
  disc.upper_case = true;
  adrgw::DataSet first;
  first.name = "ABCDEF01";
  first.west = 0;
  first.east = 12;
  first.south = 20;
  first.north = 31;
  adrgw::DataSet second;
  second.name = "GHIJKL01";
  second.west = 12;
  second.east = 18;
  second.south = 28;
  second.north = 36;
  adrgw::Image z1, z2;
  z1.zone = 1;
  z2.zone = 2;
  z2.tim = true;
  second.images = {z1, z2};
  disc.sets = {first, second};
  std::string error;
  if (!adrgw::write_disc(argv[1], disc, &error)) {
    std::fprintf(stderr, "make_adrg_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
