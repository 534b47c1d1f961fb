// The output format table and the console output step (iSaveRaster).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/iface.h"
#include "core/raster.h"
#include "core/settings.h"
#include "support/owned_raster.h"
#include "support/testutil.h"
#include "writers/output_formats.h"
#include "plain_fixtures.h"

namespace {

// The table's invariants: one entry per carried code in order, the four
// codes without any writer, and a type, default name and prompt for every
// code that writes a file.
TEST(OutputFormats, TableInvariants) {
  for (int32_t code = 0; code < OUTPUT_FORMAT_COUNT; ++code) {
    const output_format_entry* e = output_format_find(code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, code);
    ASSERT_NE(e->label, nullptr);
    const bool none = code == 5 || code == 9 || code == 10 || code == 13;
    EXPECT_EQ(e->kind == OUT_NONE, none) << code;
    if (e->kind != OUT_NONE) {
      EXPECT_NE(e->default_name, nullptr) << code;
      EXPECT_NE(e->prompt, nullptr) << code;
      EXPECT_EQ(e->type == nullptr, code == 0) << code;
    }
    // A writer pointer only where the kind calls it.
    EXPECT_TRUE(e->kind == OUT_PLAIN || e->write == nullptr) << code;
    EXPECT_TRUE(e->kind == OUT_WITH_EXT || e->write_ext == nullptr) << code;
    EXPECT_TRUE(e->kind == OUT_WITH_FLAG || e->write_flag == nullptr) << code;
  }
  EXPECT_EQ(output_format_find(-1), nullptr);
  EXPECT_EQ(output_format_find(24), nullptr);
  EXPECT_STREQ(output_format_find(0)->prompt, "Save vanu raster as");
  EXPECT_STREQ(output_format_find(17)->type, "jpg");
  EXPECT_EQ(output_format_find(17)->kind, OUT_WITH_EXT);
  EXPECT_EQ(output_format_find(18)->flag, 0);
  EXPECT_EQ(output_format_find(19)->flag, 1);
  EXPECT_STREQ(output_format_find(9)->type, "dem");  // AVARK takes Vista's entries
  EXPECT_STREQ(output_format_find(9)->prompt, "Save Vista file as");
}

TEST(OutputFormats, FillSpec) {
  FILE_SPEC spec{};
  std::strcpy(spec.type, "old");
  char prompt[64] = "";
  ASSERT_EQ(output_format_fill_spec(output_format_find(0), "adr", &spec, prompt, sizeof prompt), 0);
  EXPECT_STREQ(spec.type, "adr");
  EXPECT_STREQ(spec.name, "default.adr");
  EXPECT_STREQ(prompt, "Save vanu raster as");
  ASSERT_EQ(output_format_fill_spec(output_format_find(14), "adr", &spec, prompt, sizeof prompt),
            0);
  EXPECT_STREQ(spec.type, "png");
  EXPECT_STREQ(spec.name, "default.png");
  ASSERT_EQ(output_format_fill_spec(output_format_find(10), "adr", &spec, prompt, sizeof prompt),
            0);
  EXPECT_STREQ(spec.type, "png");  // HDF keeps what the file record held
  testing::internal::CaptureStdout();
  EXPECT_EQ(output_format_fill_spec(output_format_find(0), "toolong", &spec, nullptr, 0), -1);
  testing::internal::GetCapturedStdout();
}

// A writer missing from the build is reported and fails.
TEST(OutputFormats, MissingWriterFails) {
  const output_format_entry missing = {
      14, "PNG", "png", "default.png", "Save PNG file as", OUT_PLAIN, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(output_format_available(&missing), 0);
  FILE_SPEC spec{};
  RASTER raster{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(output_format_write(&missing, &raster, spec, "adr"), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("The PNG output format is not available."),
            std::string::npos);
  const output_format_entry grass = *output_format_find(5);
  EXPECT_EQ(output_format_available(&grass), 1);
  EXPECT_EQ(output_format_write(&grass, &raster, spec, "adr"), 0);
}

// An empty name, "." and ".." name no file: every writer refuses them and
// writes nothing (the writers that make their files' names from the name's
// stem once wrote "..tab" and "..tif", ".shp" and the like).
TEST(OutputFormats, NamesOfNoFileAreRefused) {
  const std::string dir = testutil::make_temp_dir("no_file");
  ASSERT_EQ(0, ::mkdir((dir + "/sub").c_str(), 0777));
  plain::OwnedRaster image = plain::formula_raster(COLOR_INDIRECT, 4, 3);
  plain::OwnedRaster grid = plain::formula_raster(COLOR_DATA, 4, 3);
  for (int32_t code : {0, 4, 12, 15, 19, 21, 22}) {
    const output_format_entry* entry = output_format_find(code);
    ASSERT_NE(entry, nullptr);
    RASTER* raster = code >= 19 ? grid.get() : image.get();
    for (const char* name : {"", ".", ".."}) {
      SCOPED_TRACE(std::string(entry->label) + " \"" + name + "\"");
      testing::internal::CaptureStdout();
      EXPECT_NE(output_format_write(entry, raster, plain::spec_in(dir + "/sub", name), "adr"), 0);
      EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("The output name \"") +
                                                            name + "\" names no file."),
                std::string::npos);
      EXPECT_EQ(testutil::listing(dir), std::vector<std::string>{"sub"});
      EXPECT_EQ(testutil::listing(dir + "/sub"), std::vector<std::string>{});
    }
  }
}

// The names the checks before an import look at are the files each writer
// makes: every format with a writer, given a plain name and one with an
// extension, writes exactly the files output_format_file_names lists (DEM's
// "terrain" is terrain.dem, the float grid's a header and a data file).
TEST(OutputFormats, FileNamesAreTheOnesTheWritersWrite) {
  plain::OwnedRaster image = plain::formula_raster(COLOR_INDIRECT, 4, 3);
  plain::OwnedRaster grid = plain::formula_raster(COLOR_DATA, 4, 3);
  const std::string top = testutil::make_temp_dir("formed_names");
  int serial = 0;
  for (int32_t code = 0; code < OUTPUT_FORMAT_COUNT; ++code) {
    const output_format_entry* entry = output_format_find(code);
    if (!output_format_has_writer(entry)) continue;
    for (const char* name : {"terrain", "a.b.txt"}) {
      SCOPED_TRACE(std::string(entry->label) + " \"" + name + "\"");
      const std::string dir = top + "/" + std::to_string(serial++);
      ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
      testing::internal::CaptureStdout();
      int32_t status = output_format_write(entry, image.get(), plain::spec_in(dir, name), "adr");
      if (status == ST_NOT_VALID)
        status = output_format_write(entry, grid.get(), plain::spec_in(dir, name), "dte");
      const std::string said = testing::internal::GetCapturedStdout();
      ASSERT_EQ(0, status) << said;
      std::vector<std::string> expected = output_format_file_names(code, dir + "/" + name);
      for (std::string& file : expected) file = file.substr(dir.size() + 1);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, testutil::listing(dir));
    }
  }
}

// A group two of whose names reach one file (a companion name that is a
// link to another file of the group, there or not yet) is refused by the
// output step before any rename, as the windowed program saves: the earlier
// file and the link stay as they were, and no temporary is left.
TEST(OutputFormats, AGroupTwoOfWhoseNamesAreOneFileIsRefused) {
  plain::OwnedRaster image = plain::formula_raster(COLOR_INDIRECT, 4, 3);
  plain::OwnedRaster grid = plain::formula_raster(COLOR_DATA, 4, 3);
  const struct {
    int32_t code;
    const char* link;
    const char* target;
    bool target_there;
  } cases[] = {
      {12, "area.tab", "area.tif", true},  {15, "area.tfw", "area.tif", true},
      {19, "area.hdr", "area.fil", true},  {22, "area.shx", "area.shp", true},
      {12, "area.tab", "area.tif", false},
  };
  const std::string top = testutil::make_temp_dir("one_file_group");
  int serial = 0;
  for (const auto& c : cases) {
    const output_format_entry* entry = output_format_find(c.code);
    SCOPED_TRACE(std::string(entry->label) + ": " + c.link + " -> " + c.target);
    const std::string dir = top + "/" + std::to_string(serial++);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0777));
    if (c.target_there) testutil::write_file(dir + "/" + c.target, "keep");
    ASSERT_EQ(0, ::symlink(c.target, (dir + "/" + c.link).c_str()));
    const std::vector<std::string> before = testutil::listing(dir);
    testing::internal::CaptureStdout();
    const int32_t status = output_format_write(entry, c.code >= 19 ? grid.get() : image.get(),
                                               plain::spec_in(dir, "area"), "adr");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(0, status) << said;
    EXPECT_NE(std::string::npos, said.find("Two files of one output are one file (")) << said;
    EXPECT_EQ(before, testutil::listing(dir));
    if (c.target_there) {
      EXPECT_EQ("keep", testutil::read_file(dir + "/" + c.target));
    }
    char text[64] = "";
    EXPECT_LT(0, ::readlink((dir + "/" + c.link).c_str(), text, sizeof text - 1));
    EXPECT_STREQ(c.target, text);
  }
}

// A save that the lock stops (a FIFO under the lock's name) gives the
// lock's own reason only: no second, false reason ("Error saving the
// output file: Permission denied") follows it.
TEST(OutputFormats, ASaveThatTheLockStopsGivesOnlyTheLocksReason) {
  plain::OwnedRaster image = plain::formula_raster(COLOR_INDIRECT, 4, 3);
  const std::string dir = testutil::make_temp_dir("lock_stops_save");
  ASSERT_EQ(0, ::mkfifo((dir + "/.ostrand.lock").c_str(), 0644));
  testing::internal::CaptureStdout();
  const int32_t status =
      output_format_write(output_format_find(12), image.get(), plain::spec_in(dir, "area"), "adr");
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(0, status);
  EXPECT_EQ(0u, said.find("\nCan not use the lock " + dir + "/.ostrand.lock: it is a FIFO of "))
      << said;
  EXPECT_EQ(2, testutil::occurrences(said, "\n")) << said;
  EXPECT_EQ(std::vector<std::string>{".ostrand.lock"}, testutil::listing(dir));
}

// Each test case runs in its own process: the output step's globals and the
// settings store start fresh.
class SaveRaster : public testing::Test {
 protected:
  void SetUp() override {
    root = testutil::make_temp_dir("save");
    start = root + "/start";
    ASSERT_EQ(mkdir(start.c_str(), 0777), 0);
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_EQ(iGetDir(&startup_dir), 1);
    settings.output_format = 0;
    settings.enhancement = 0;
  }
  void set_names(const std::vector<std::string>& names) {
    words = names;
    nodes.assign(names.size(), name_node{});
    for (size_t i = 0; i < names.size(); ++i) {
      nodes[i].name = &words[i][0];
      nodes[i].next = i + 1 < names.size() ? &nodes[i + 1] : nullptr;
    }
    settings.output_list = nodes.empty() ? nullptr : &nodes[0];
  }

  // A 10 x 5 grey raster with levels 50..99 and a grey palette.
  RASTER* make_grey() {
    EXPECT_EQ(raster_construct(nullptr, raster.out()), 0);
    raster->cols = 10;
    raster->rows = 5;
    std::strcpy(raster->producer, "KAVO");
    EXPECT_EQ(raster_alloc_data(raster.get()), 0);
    for (int i = 0; i < 50; ++i) raster->data_matrix[i] = static_cast<uint8_t>(50 + i);
    EXPECT_EQ(palette_construct(nullptr, &raster->palette), 0);
    for (int i = 0; i < 256; ++i) {
      const uint16_t v = static_cast<uint16_t>(i * 257);
      raster->palette->entries[i] = PAL_COLOR{v, v, v};
    }
    return raster.get();
  }

  testutil::OwnedRaster read_back(const std::string& path) {
    testutil::OwnedRaster r(nullptr);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return r;
    EXPECT_EQ(raster_construct(f, r.out()), 0);
    std::fclose(f);
    return r;
  }

  std::string root, start;
  std::vector<std::string> words;
  std::vector<name_node> nodes;
  testutil::OwnedRaster raster{nullptr};
};

TEST_F(SaveRaster, EveryNameGetsTheRaster) {
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((root + "/b").c_str(), 0777), 0);
  make_grey();
  set_names({root + "/a/one.adr", root + "/b/two.adr"});
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 1), 1);
  for (const char* path : {"/a/one.adr", "/b/two.adr"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(testutil::read_bytes(root + path).size(), 3122u);
    testutil::OwnedRaster back = read_back(root + path);
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(std::memcmp(back->data_matrix, raster->data_matrix, 50), 0);
  }
  // A second call writes every name again: the list is not consumed.
  raster->data_matrix[0] = 7;
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 1), 1);
  EXPECT_EQ(testutil::read_bytes(root + "/b/two.adr")[1024], 7);
}

TEST_F(SaveRaster, BareNameGoesToTheStartupDirectory) {
  make_grey();
  set_names({"plain.adr"});
  ASSERT_EQ(chdir(root.c_str()), 0);  // where an import might have left us
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 1);
  EXPECT_TRUE(testutil::file_exists(start + "/plain.adr"));
  EXPECT_FALSE(testutil::file_exists(root + "/plain.adr"));
}

TEST_F(SaveRaster, FormatsWithoutWriterWriteNothing) {
  make_grey();
  set_names({"grass.out"});
  for (int32_t code : {5, 9, 10, 13}) {
    settings.output_format = code;
    testing::internal::CaptureStdout();
    EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 1) << code;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_FALSE(testutil::file_exists(start + "/grass.out"));
}

TEST_F(SaveRaster, CancelledFormatStops) {
  make_grey();
  set_names({"x.adr"});
  settings.output_format = OUTPUT_FORMAT_CANCEL;
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 1);
  EXPECT_FALSE(testutil::file_exists(start + "/x.adr"));
}

// Grey enhancement of ADRI output: each name gets the stretch, the caller's
// raster is left as it was, and no enhanced raster outlives the call (the
// leak sanitizer watches).  "Previous" before any enhancement writes the
// raster itself.
TEST_F(SaveRaster, EnhancementOfAdriOutput) {
  make_grey();
  set_names({"e1.adi", "e2.adi"});
  settings.enhancement = 2;
  EXPECT_EQ(iSaveRaster(raster.get(), "adi", 0), 1);
  for (const char* name : {"/e1.adi", "/e2.adi"}) {
    testutil::OwnedRaster back = read_back(start + name);
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->data_matrix[0], 255 / 49);  // level 50 of 50..99
    EXPECT_EQ(back->data_matrix[49], 255);
  }
  EXPECT_EQ(raster->data_matrix[0], 50);

  settings.enhancement = 1;
  set_names({start + "/p.adi"});
  EXPECT_EQ(iSaveRaster(raster.get(), "adi", 0), 1);
  testutil::OwnedRaster back = read_back(start + "/p.adi");
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->data_matrix[0], 50);

  // Other products are never enhanced.
  settings.enhancement = 4;
  set_names({start + "/n.adr"});
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 1);
  back = read_back(start + "/n.adr");
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->data_matrix[0], 50);
}

TEST_F(SaveRaster, FailuresFailTheSave) {
  make_grey();
  ASSERT_EQ(mkdir((start + "/dir").c_str(), 0777), 0);
  struct Case {
    const char* name;
    std::vector<std::string> names;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"name is a directory",
       {start + "/dir", start + "/after.adr"},
       "Unable to open the output file"},
      {"full disc", {"/dev/full", start + "/after.adr"}, "Error saving the output raster."},
      {"no such directory",
       {root + "/missing/x.adr", start + "/after.adr"},
       "Unable to change to the output directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.names[0] == "/dev/full" && !testutil::file_exists("/dev/full")) continue;
    set_names(c.names);
    testing::internal::CaptureStdout();
    EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(c.message), std::string::npos);
    // A failed VANU raster output stops at once.
    EXPECT_FALSE(testutil::file_exists(start + "/after.adr"));
  }
}

// A format whose writer is not in the build is reported and fails the save:
// a table like the built-in one but without the PNG writer.
TEST_F(SaveRaster, FormatWithoutLinkedWriterFails) {
  output_format_entry table[OUTPUT_FORMAT_COUNT];
  std::copy(output_formats, output_formats + OUTPUT_FORMAT_COUNT, table);
  const int32_t png = 14;
  table[png].write = nullptr;
  output_formats_install(table);
  make_grey();
  set_names({"w.png"});
  settings.output_format = png;
  testing::internal::CaptureStdout();
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("The PNG output format is not available."),
            std::string::npos);
  output_formats_install(nullptr);
  EXPECT_FALSE(testutil::file_exists(start + "/w.png"));
}

TEST_F(SaveRaster, UnknownFormatCodeFails) {
  make_grey();
  set_names({"u.adr"});
  settings.output_format = -1;  // "-outt" never given
  testing::internal::CaptureStdout();
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(SaveRaster, NameTooLongIsRefused) {
  make_grey();
  set_names({std::string(300, 'n') + ".adr"});
  testing::internal::CaptureStdout();
  EXPECT_EQ(iSaveRaster(raster.get(), "adr", 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("is too long"), std::string::npos);
}

using SaveRasterDeathTest = SaveRaster;
TEST_F(SaveRasterDeathTest, NoOutputNamesEndsTheProgram) {
  make_grey();
  set_names({});
  EXPECT_EXIT(iSaveRaster(raster.get(), "adr", 0), testing::ExitedWithCode(255), "");
}

}  // namespace
