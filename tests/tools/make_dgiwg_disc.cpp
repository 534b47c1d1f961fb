// Writes a small ASRP, USRP or SRG sample disc for trying the programs out:
//   make_dgiwg_disc DIR KIND
// ("-h" or "--help" prints the usage text; a DIR that begins with "-", or a
// KIND not listed below in either letter case, is refused with it, exit
// status 2.)
// KIND: asrp, usrp, srg (the product's sample disc), or a variant that
// dgiwgw::apply_kind makes of the sample of the product its name starts
// with: asrp-namedir, asrp-stemdir, asrp-cdv, asrp-polar, asrp-map,
// asrp-rle8, asrp-rle4, usrp-south, usrp-rle8.
// The disc holds one data set of one image with its quality file and one
// source file with a legend.
#include <cstdio>
#include <string>

#include "support/dgiwg_disc_writer.h"
#include "support/tool_folder.h"

const char kUsage[] =
    "usage: make_dgiwg_disc DIR KIND\n"
    "Writes a small ASRP, USRP or SRG sample disc into the folder DIR (made\n"
    "when missing). KIND, in either letter case: asrp, usrp, srg, or a variant:\n"
    "asrp-namedir, asrp-stemdir, asrp-cdv, asrp-polar, asrp-map, asrp-rle8,\n"
    "asrp-rle4, usrp-south, usrp-rle8. A folder whose name begins with \"-\" is\n"
    "given as ./-NAME.\n";

int main(int argc, char** argv) {
  int status = 0;
  if (argc >= 2 && toolfolder::not_a_folder(argv[1], kUsage, &status)) return status;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  using dgiwgw::Product;
  std::string kind;
  if (!toolfolder::known_word(
          argv[2],
          {"asrp", "usrp", "srg", "asrp-namedir", "asrp-stemdir", "asrp-cdv", "asrp-polar",
           "asrp-map", "asrp-rle8", "asrp-rle4", "usrp-south", "usrp-rle8"},
          kUsage, &kind))
    return 2;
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
