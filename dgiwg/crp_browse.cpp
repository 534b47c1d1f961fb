// CRP listings: the DGIWG listings of the records the CRP text readers
// fill, every data set read.
#include "dgiwg/crp.h"

namespace dgiwg {

int16_t crp_browse(browse_select* select) {
  static const dg_browse_readers kCrpReaders = {
      crp_read_thf, [](dgiwg_header_set* set) { return crp_read_gen(set, -1); },
      [](dgiwg_header_set* set) { return crp_read_sou(set, -1); },
      [](dgiwg_header_set* set) { return crp_read_qal(set, -1); }, "transh01.thf"};
  return dg_browse_with(select, kCrpReaders);
}

}  // namespace dgiwg
