// Fuzz target: the RPF front end shared by every RPF file: the NITF 2.0
// file header, the RPF header (after the NITF header or at byte 0) and the
// location section. The input is the file.
#include <string>

#include "fuzz/fuzz_support.h"
#include "rpf/rpf_header.h"

OSTRAND_FUZZ_TARGET(rpf_header) {
  fuzzsupport::scratch_file("rpf_header", "HEADER.RPF", data, size);
  const std::string& dir = fuzzsupport::scratch_dir("rpf_header");
  rpf_file file;
  if (!rpf_open(&file, dir.c_str(), "HEADER.RPF"))
    fuzzsupport::fail("cannot open the scratch file");
  rpf_nitf_header nitf;
  if (rpf_read_nitf_header(&file, &nitf) && nitf.end > file.size)
    fuzzsupport::fail("the NITF header reaches past the file");
  rpf_header head;
  int32_t nitf_len = -1;
  if (!rpf_read_header(&file, &head, &nitf_len)) {
    if (nitf_len != 0 || head.locphysloc != 0)
      fuzzsupport::fail("a failed header read left values");
    return 0;
  }
  if (nitf_len < 0 || nitf_len + 48 > file.size)
    fuzzsupport::fail("the RPF header lies outside the file");
  rpf_location requests[24];
  for (int i = 0; i < 24; ++i) requests[i] = rpf_location{static_cast<uint16_t>(128 + i), 0};
  const int16_t found = rpf_find_sections(&file, head.locphysloc, requests, 24);
  for (const rpf_location& r : requests)
    if (r.location < -1 || (!found && r.location != -1))
      fuzzsupport::fail("a bad location was answered");
  return 0;
}
