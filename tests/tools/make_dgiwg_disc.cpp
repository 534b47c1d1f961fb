// Writes a small ASRP, USRP or SRG sample disc for trying the programs out:
//   make_dgiwg_disc DIR KIND
// KIND: asrp, usrp, srg (the product's sample disc), or a variant that
// dgiwgw::apply_kind makes of the sample of the product its name starts
// with: asrp-namedir, asrp-stemdir, asrp-cdv, asrp-polar, asrp-map,
// asrp-rle8, asrp-rle4, usrp-south, usrp-rle8.
// The disc holds one data set of one image with its quality file and one
// source file with a legend.
#include <cstdio>
#include <string>

#include "support/dgiwg_disc_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_dgiwg_disc DIR KIND\n");
    return 2;
  }
  using dgiwgw::Product;
  const std::string kind = argv[2];
  const Product product = kind.rfind("usrp", 0) == 0  ? Product::USRP
                          : kind.rfind("srg", 0) == 0 ? Product::SRG
                                                      : Product::ASRP;
  dgiwgw::Disc disc = dgiwgw::sample_disc(product);
  dgiwgw::apply_kind(&disc, kind);
  std::string error;
  if (!dgiwgw::write_disc(argv[1], disc, &error)) {
    std::fprintf(stderr, "make_dgiwg_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
