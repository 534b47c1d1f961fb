// Writes the bathymetric sample discs of the README's DBDB5 and DBDBV
// examples for trying the programs out:
//   make_bathy_sample DIR
// ("-h" or "--help" prints the usage text; a DIR that begins with "-" is
// refused with it, exit status 2.)
// DIR then holds dbdb5/, dbdbv/, dted/ and etopo5/ (see
// tests/support/dbdb5_sample.h for what each covers).
#include <cstdio>
#include <string>

#include "support/dbdb5_sample.h"
#include "support/tool_folder.h"

const char kUsage[] =
    "usage: make_bathy_sample DIR\n"
    "Writes the bathymetric sample discs below the folder DIR (made when\n"
    "missing): DIR/dbdb5, DIR/dbdbv, DIR/dted and DIR/etopo5.\n"
    "A folder whose name begins with \"-\" is given as ./-NAME.\n";

int main(int argc, char** argv) {
  std::string dir;
  int status = 0;
  if (!toolfolder::folder_word(argc, argv, kUsage, &dir, &status)) return status;
  bathysample::Paths paths;
  std::string error;
  if (!bathysample::write(dir, &paths, &error)) {
    std::fprintf(stderr, "make_bathy_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
