// Fuzz target: the RPF frame-file listing. The input is the frame file; it
// is listed as the console lists it (NITF file and image subheaders, RPF
// header, coverage, location section, compression, subframe offsets,
// attributes, chart updates, colour table and converters), whatever part of
// it can be read.
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "rpf/rpf_browse.h"

OSTRAND_FUZZ_TARGET(rpf_listing) {
  fuzzsupport::scratch_file("rpf_listing", "0000001A.JN2", data, size);
  const std::string& dir = fuzzsupport::scratch_dir("rpf_listing");
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  if (!text_copy(spec.dir.path, dir.c_str()) || !text_copy(spec.name, "0000001A.JN2"))
    fuzzsupport::fail("the scratch directory name is too long");
  rpf_frame_browse(spec);
  return 0;
}
