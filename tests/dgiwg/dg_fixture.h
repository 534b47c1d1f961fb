// Shared set-up of the DGIWG tests: a disc written by the test-side writer
// into a scratch directory and made current, and a header set that is
// released and freed at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "dgiwg/dgiwg.h"
#include "support/arc_testing.h"
#include "support/dgiwg_disc_writer.h"
#include "support/testutil.h"

namespace dgfix {

inline std::string cwd() {
  char text[PATH_MAX];
  return getcwd(text, sizeof text) ? text : "";
}

// Writes `disc` into a new scratch directory and makes it current (and the
// start-up directory).
inline std::string enter_disc(const dgiwgw::Disc& disc, const std::string& tag) {
  std::string dir = testutil::make_temp_dir(tag);
  std::string error;
  EXPECT_TRUE(dgiwgw::write_disc(dir, disc, &error)) << error;
  EXPECT_EQ(0, ::chdir(dir.c_str()));
  iGetDir(&startup_dir);
  return dir;
}

// A header set for the length of one test, initialised in the current
// directory with the transmittal header `thf` as its file. The status
// report is silenced.
struct Held {
  dgiwg::dgiwg_header_set* set;
  explicit Held(const std::string& thf) {
    settings.status_lines = 0;
    set = static_cast<dgiwg::dgiwg_header_set*>(iAlloc(sizeof(dgiwg::dgiwg_header_set)));
    dgiwg::dgiwg_init_set(set);
    std::snprintf(set->start_spec.name, sizeof set->start_spec.name, "%s", thf.c_str());
    set->thf.thf_spec = set->start_spec;
  }
  ~Held() {
    dgiwg::dgiwg_release_headers(set);
    iFree(set);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  dgiwg::dgiwg_header_set* operator->() { return set; }
};

// Reads every header of the current directory's disc into `held`, answering
// the result and what the readers printed.
inline int read_all(Held& held, std::string* messages = nullptr) {
  int result = 0;
  std::string out = arctest::capture_stdout([&] { result = dgiwg::dgiwg_read_headers(held.set); });
  if (messages) *messages = out;
  return result;
}

// GEIE requests for the corner report over a 256 x 256 pixel image: 256
// rows over 255.3 image rows from its north-west corner, and an east edge
// `east` image pixels from its west edge over `cols` columns; `report` the
// corner map expected (null: none). The first stops short of the image's
// east and south edges by less than the half pixel that keeps every pixel
// centre inside it; the second runs 6 pixels past its east edge.
struct CornerCase {
  double east;
  int cols;
  const char* report;
};
inline const CornerCase kCornerCases[] = {
    {255.3, 256, nullptr},
    {262, 262, "Not all corners have been found\nX O  X = data, O = no data\nX O\n"}};
inline constexpr double kCornerRows = 255.3;

// The n-th (from 0) item of a chain.
template <typename T>
const T* nth(const T* first, int n) {
  while (first && n-- > 0) first = first->next;
  return first;
}

template <typename T>
int chain_length(const T* first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}

}  // namespace dgfix
