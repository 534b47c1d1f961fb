// Shared set-up of the ADRG tests: a disc written by the test-side writer
// into a scratch directory, made current, and a header set that is released
// and freed at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "adrg/arc.h"
#include "adri/adri.h"
#include "support/adrg_disc_writer.h"
#include "support/arc_testing.h"
#include "support/testutil.h"

namespace arcfix {

// Writes `disc` into a new scratch directory and makes it current.
inline std::string enter_disc(const adrgw::Disc& disc, const std::string& tag) {
  std::string dir = testutil::make_temp_dir(tag);
  std::string error;
  EXPECT_TRUE(adrgw::write_disc(dir, disc, &error)) << error;
  EXPECT_EQ(0, ::chdir(dir.c_str()));
  return dir;
}

// A header set for the length of one test.
template <typename Set>
struct Held {
  Set* set;
  Held() {
    set = static_cast<Set*>(iAlloc(sizeof(Set)));
    if constexpr (std::is_same_v<Set, adrg_set>)
      adrg_set_init(set);
    else
      adri_set_init(set);
  }
  ~Held() {
    if constexpr (std::is_same_v<Set, adrg_set>)
      adrg_release_headers(set);
    else
      adri_release_headers(set);
    iFree(set);
  }
  Set* operator->() { return set; }
};

// A disc of `n` one-image data sets side by side, 6 degrees wide.
inline adrgw::Disc disc_of(int n, adrgw::Product product = adrgw::Product::ADRG) {
  adrgw::Disc disc;
  disc.product = product;
  disc.sets.clear();
  for (int i = 0; i < n; ++i) {
    adrgw::DataSet ds;
    ds.name = std::string("DSET") + static_cast<char>('A' + i) + "A01";
    ds.west = 6.0 * i;
    ds.east = ds.west + 6;
    ds.south = 10;
    ds.north = 15;
    disc.sets.push_back(ds);
  }
  return disc;
}

// The discs of the golden listings tests/adrg/golden/browse_1111.txt and
// tests/adri/golden/browse_1011.txt.  ADRG: two data sets, the second with
// images in zones 1 and 2 (tile index map), two source files (a legend) and
// no quality file.  ADRI: three data sets, the second without its quality
// file.
inline adrgw::Disc adrg_golden_disc() {
  adrgw::Disc disc = disc_of(2);
  adrgw::DataSet& second = disc.sets[1];
  second.south = 28;
  second.north = 36;
  second.east = 26;  // three tile columns in zone 2
  adrgw::Image z1, z2;
  z1.zone = 1;
  z2.zone = 2;
  z2.tim = true;
  second.images = {z1, z2};
  adrgw::Source s1, s2;
  s2.legends = {adrgw::Legend{}};
  second.sources = {s1, s2};
  second.write_qal = false;
  disc.sets[0].nsh = 2;
  return disc;
}

inline adrgw::Disc adri_golden_disc() {
  adrgw::Disc disc = disc_of(3, adrgw::Product::ADRI);
  disc.sets[1].write_qal = false;
  disc.sets[2].images[0].tim = true;
  disc.sets[2].east = 20;
  return disc;
}

inline browse_select flags(int thf, int gen, int sou, int qal, int all) {
  browse_select b;
  b.thf = static_cast<int16_t>(thf);
  b.gen = static_cast<int16_t>(gen);
  b.sou = static_cast<int16_t>(sou);
  b.qal = static_cast<int16_t>(qal);
  b.all = static_cast<int16_t>(all);
  return b;
}

inline std::string cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

// Runs a listing entry on the disc in `dir` (the "-cd" location) from a
// separate start-up directory and answers the printed text; the start-up
// directory must be current afterwards.
inline std::string browse_disc(const std::string& dir, const std::function<void()>& entry) {
  std::string start = testutil::make_temp_dir("start");
  EXPECT_EQ(0, ::chdir(start.c_str()));
  arctest::set_cd_list({dir});
  std::string out = arctest::capture_stdout(entry);
  EXPECT_EQ(start, cwd());
  return out;
}

}  // namespace arcfix
