// Fuzz target: ostrandc's imports and listings, in process, over a fuzzed
// product directory (input made of several files, see
// fuzzsupport::split_files; the image files may be cut short or left out).
// Each input runs the ADRG and ADRI area imports, the ADRG overview import
// and both listings, into PNM files in a scratch directory. (The legend
// import is left out: a legend name the disc does not list ends the console
// program by design.)
// The settings store is reset between runs, as a fresh process would have it.
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/files.h"
#include "core/iface.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"

namespace {

void free_names(name_node* node) {
  while (node != nullptr) {
    name_node* next = node->next;
    iFree(node->name);
    iFree(node);
    node = next;
  }
}

void run(std::vector<std::string> words) {
  words.insert(words.begin(), "ostrandc");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  cli_main(static_cast<int>(words.size()), argv.data());
  free_names(settings.cd_list);
  free_names(settings.output_list);
  settings = settings_defaults;
  if (dir_tree_first != nullptr || dir_tree_last != nullptr)
    fuzzsupport::fail("the directory stack was left with entries");
}

}  // namespace

OSTRAND_FUZZ_TARGET(ostrandc) {
  fuzzsupport::KeepCwd keep;
  const std::string& disc = fuzzsupport::scratch_dir("ostrandc_disc");
  const std::string& out = fuzzsupport::scratch_dir("ostrandc_out");
  fuzzsupport::write_files(disc, data, size);
  fuzzsupport::clear_dir(out);
  if (chdir(out.c_str()) != 0) fuzzsupport::fail("cannot change into the scratch directory");

  // The area's pixel count follows from the scale the header claims: the
  // size governor keeps it to what a user would allow.
  const std::vector<std::string> area = {"-extt", "2", "-parm", "0.2", "0.8", "0.1", "0.9", "1",
                                         "-intt", "1", "-outt", "7", "-govsize", "1000000"};
  std::vector<std::string> adrg = {"-datt", "ADRG", "-imgo", "1", "-o", "adrg.pnm", "-cd", disc};
  adrg.insert(adrg.end(), area.begin(), area.end());
  run(adrg);
  std::vector<std::string> adri = {"-datt", "ADRI", "-o", "adri.pnm", "-cd", disc};
  adri.insert(adri.end(), area.begin(), area.end());
  run(adri);
  run({"-datt", "ADRGOVERVIEW", "-outt", "7", "-imgo", "1", "-o", "ovr.pnm", "-cd", disc});
  run({"-browse", "ADRG", "-bparm", "11111", "-cd", disc});
  run({"-browse", "ADRI", "-bparm", "11111", "-cd", disc});
  return 0;
}
