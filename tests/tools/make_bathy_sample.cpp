// Writes the bathymetric sample discs of the README's DBDB5 and DBDBV
// examples for trying the programs out:
//   make_bathy_sample DIR
// DIR then holds dbdb5/, dbdbv/, dted/ and etopo5/ (see
// tests/support/dbdb5_sample.h for what each covers).
#include <cstdio>
#include <string>

#include "support/dbdb5_sample.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bathy_sample DIR\n");
    return 2;
  }
  bathysample::Paths paths;
  std::string error;
  if (!bathysample::write(argv[1], &paths, &error)) {
    std::fprintf(stderr, "make_bathy_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
