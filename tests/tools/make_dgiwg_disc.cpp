// Writes a small ASRP, USRP or SRG sample disc for trying the programs out:
//   make_dgiwg_disc DIR KIND
// KIND: asrp, asrp-namedir and asrp-stemdir (the data set's files in
// NAM/NAM01.* or NAM01/NAM01.* in place of NAM0101/NAM0101.*), asrp-cdv
// (CDV-dated ASRP), asrp-polar (north polar zone),
// asrp-map (tile index map, tiles stored in reverse order, one absent),
// asrp-rle8, asrp-rle4 (run-length coded tiles), usrp, usrp-south,
// usrp-rle8 (coded tiles with a map), srg.
// The disc holds one data set of one image with its quality file and one
// source file with a legend.
#include <cstdio>
#include <cstring>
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
  dgiwgw::Image& img = disc.sets[0].images[0];
  if (kind == "asrp-cdv") disc.cdv = true;
  if (kind == "asrp-namedir") disc.layout = dgiwgw::AsrpLayout::NameDir;
  if (kind == "asrp-stemdir") disc.layout = dgiwgw::AsrpLayout::StemDir;
  if (kind == "asrp-polar") {
    img.zone = 9;
    img.tile_rows = img.tile_cols = 4;
  }
  if (kind == "asrp-map") {
    img.tim = img.shuffle = true;
    img.absent = {{0, 1}};
  }
  if (kind == "asrp-rle8" || kind == "usrp-rle8") img.pcb = 8;
  if (kind == "asrp-rle4") img.pcb = 4;
  if (kind == "usrp-rle8" || kind == "asrp-rle8") {
    img.tim = img.shuffle = true;
    img.absent = {{1, 0}};
  }
  if (kind == "usrp-south") {
    img.zone = -33;
    img.north = 6200000;
  }
  std::string error;
  if (!dgiwgw::write_disc(argv[1], disc, &error)) {
    std::fprintf(stderr, "make_dgiwg_disc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
