#include "support/dbdb5_sample.h"

#include <exception>

#include "support/testutil.h"

namespace bathysample {

dbdb5w::Tree dbdb5_tree() {
  dbdb5w::Tree t;
  t.cells.push_back({30, 10, {}, {}, -1});
  return t;
}

dbdbvw::Set dbdbv_set() {
  dbdbvw::Set s;
  for (int lat : {34, 35})
    for (int lon : {11, 12, 13}) s.cells.push_back({lat, lon, 0, {}});
  s.cells.push_back({34, 11, 2, {}});
  return s;
}

dtedw::Disc dted_disc() {
  dtedw::Disc d;
  d.cells = {{34, 12, {}}, {35, 12, {}}, {34, 13, {}}, {35, 13, {}}};
  return d;
}

// Rows 636-684 (37-33 N), columns 120-180 (10-15 E).
std::vector<etopo5w::Region> etopo5_regions() { return {{636, 684, 120, 180}}; }

bool write(const std::string& dir, Paths* paths, std::string* error) {
  if (!testutil::make_folders(dir, error)) return false;
  paths->dbdb5 = dir + "/dbdb5";
  paths->dbdbv = dir + "/dbdbv";
  paths->dted = dir + "/dted";
  paths->etopo5 = dir + "/etopo5";
  // The writers throw when a file can not be written (a file in the way of
  // a folder they make, a full disc): that is this function's failure, with
  // the writer's reason, not the end of the program that called it.
  try {
    dbdb5w::write_tree(paths->dbdb5, dbdb5_tree());
    dbdbvw::write_set(paths->dbdbv, dbdbv_set());
    etopo5w::write_grid(paths->etopo5, etopo5_regions());
    return dtedw::write_disc(paths->dted, dted_disc(), error);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace bathysample
