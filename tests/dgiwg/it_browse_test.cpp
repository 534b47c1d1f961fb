// The IT listing through ostrandc ("-browse IT -cd FILE"): the headers of a
// writer-made file line for line, and a file that cannot be listed.
#include <gtest/gtest.h>

#include <string>

#include "support/arc_testing.h"
#include "support/it_writer.h"
#include "support/testutil.h"

namespace {

testutil::Ran browse(const std::string& dir, const std::string& file) {
  return testutil::run_ostrandc({"-browse", "IT", "-cd", file}, dir);
}

TEST(ItBrowse, ListsEveryDirectoryHeaderLineForLine) {
  // Two maps: the first with a sheet number that fills its 20 characters,
  // three frame points and five colours; the second with neither frame
  // points nor colours and its first corner at northing 123.45, easting
  // 67.89.
  itw::File f;
  f.agency_preamble = true;
  itw::Map a;
  a.sheet_number = "12345678901234567890";
  a.sheet_name = "Skagen";
  a.frame = {{6199990.25, 500010.5}, {6199950, 500080}, {6199960, 500020}};
  a.palette = itw::make_palette(5, 3);
  itw::Map b;
  b.sheet_number = "B";
  b.sheet_name = "";
  b.system = "UTM33";
  b.version = 0;
  b.resolution = 2.5f;
  b.north = 123.45;
  b.west = 67.89;
  b.palette = {{0, 0, 0}};
  f.maps = {a, b};
  itw::Layout layout;
  std::string bytes = itw::build(f, &layout);
  bytes[layout.directory + 707 + 298] = 0;  // the second entry lists no colours
  const std::string dir = testutil::make_temp_dir("itbrowse");
  testutil::write_file(dir + "/maps.it", bytes);
  // The file by its full path, and by its bare name from its directory.
  for (const std::string& word : {dir + "/maps.it", std::string("maps.it")}) {
    const testutil::Ran l = browse(dir, word);
    EXPECT_EQ(0, l.status) << word;
    EXPECT_EQ("", arctest::golden_diff("dgiwg", "it_listing.txt", l.out)) << word;
  }
}

// A file that cannot be opened lists as an empty directory: its four fixed
// lines, after the message and the reason. The listing fails.
TEST(ItBrowse, AFileThatCannotBeReadIsAFailedListing) {
  const std::string dir = testutil::make_temp_dir("itbrowse");
  testutil::Ran l = browse(dir, dir + "/missing.it");
  EXPECT_EQ(1, l.status);
  EXPECT_EQ("\nCan't open .it file\n\n  " + dir +
                "/missing.it: No such file or directory\n"
                "Comment Header IT FILE -- .IT\n"
                "Comment Header Directory Entrys\n"
                "Comment Header END OF IT FILE DATA\n"
                " \n",
            l.out);
  std::string cut(800, '\0');
  cut[703] = 1;  // a first entry with a map, and no room for a second
  testutil::write_file(dir + "/cut.it", cut);
  l = browse(dir, dir + "/cut.it");
  EXPECT_EQ(1, l.status);
  EXPECT_EQ("\nThe .it file ends inside directory entry 2\n", l.out);
}

}  // namespace
