// The bathymetric sample discs that the README's DBDB5 and DBDBV examples
// name, written into one directory:
//   dbdb5/    a DBDB5 tree: one cell, 30-35 N 10-15 E
//   dbdbv/    a DBDBV set: 34-36 N 11-14 E at 5.0 minutes, 34-35 N 11-12 E
//             also at 1.0 minute (its cells leave their north and east edge
//             lines to neighbours it does not hold)
//   dted/     a level-0 DTED disc: 34-36 N 12-14 E (GDAL writes its cells)
//   etopo5/   the ETOPO5 grid, holding values over 33-37 N 10-15 E
// Over the README's area, 34-36 N 11-14 E, the DBDB5 cell holds the south,
// the DTED disc the land north of it from 12 E (with DBDBV: the edge lines
// at 36 N and 14 E), and the north-west corner (36 N 11 E) only the ETOPO5
// grid: after the DTED disc the corner report asks for another disc, which
// "END_OF_INPUT" declines, and the ETOPO5 directory is the "-cd" word after
// it:
//   ostrandc -datt DBDB5 -extt 2 -parm 34 36 11 14 2 -intt 2 -outt 5 -adddt -addet
//            -cd <dir>/dbdb5 <dir>/dted END_OF_INPUT <dir>/etopo5 -o sea.tif
#pragma once
#include <string>
#include <vector>

#include "support/dbdb5_writer.h"
#include "support/dbdbv_writer.h"
#include "support/dted_disc_writer.h"
#include "support/etopo5_writer.h"

namespace bathysample {

dbdb5w::Tree dbdb5_tree();
dbdbvw::Set dbdbv_set();
dtedw::Disc dted_disc();
std::vector<etopo5w::Region> etopo5_regions();

struct Paths {
  std::string dbdb5, dbdbv, dted, etopo5;  // directories
};

// Writes the four into `dir` (made if missing). False with *error when a
// file can not be written (a file in the way of a folder, say) or GDAL
// cannot write the DTED cells.
bool write(const std::string& dir, Paths* paths, std::string* error);

}  // namespace bathysample
