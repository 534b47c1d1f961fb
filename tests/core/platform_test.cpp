// Default platform operations, setting queries and the rlib wrappers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "core/iface.h"
#include "support/testutil.h"

namespace {

// Returns the current directory, or an empty string when getcwd fails. It fails, for example, once
// the directory has been removed or when the path needs more than 4096 bytes.
std::string cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

}  // namespace

// Both calls print the same way: a blank line, then the text with its printf arguments expanded,
// then a newline. Nothing goes to standard error.
TEST(Platform, MessagesAreFramedOnStandardOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  iError("Error opening file %s \"%d\"", "dir", 42);
  iNote("Error opening file %s \"%d\"", "dir", 42);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nError opening file dir \"42\"\n\nError opening file dir \"42\"\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Platform, FatalWritesTextAndExitsWith255) {
  // A child process with its standard output in a file.
  std::string dir = testutil::make_temp_dir("fatal");
  // The fork is needed because iFatal ends the process. The child sends its stdout to a file, so
  // the parent can read what was printed once waitpid returns.
  pid_t child = fork();
  if (child == 0) {
    std::freopen((dir + "/out").c_str(), "w", stdout);
    iFatal("Fatal %d", 7);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // If the child died from a signal, this fails first, so the exit status is only read after a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(testutil::read_file(dir + "/out"), "\nFatal 7\n");
}

TEST(Platform, UnservedQuestionsPrintTheirTextUnexpanded) {
  testing::internal::CaptureStdout();
  // With no override, iAsk ignores its arguments, prints the format with %s and %d left in place,
  // and answers 0.
  EXPECT_EQ(iAsk("Mount", "Done", nullptr, "Mount %s CD-ROM %d", "next", 3), 0);
  char buffer[16] = "keep";
  // The buffer starts as "keep", so the last check can show that a null answer neither cleared nor
  // filled it.
  EXPECT_EQ(iStringPrompt("Name?", buffer, sizeof buffer), nullptr);
  FILE_SPEC spec{};
  EXPECT_EQ(iOpenFile(&spec, "Open"), 0);
  EXPECT_EQ(iSaveFile(&spec, "Save"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No iAsk override function for Mount %s CD-ROM %d\n"
            "No iStringPrompt override function for Name?\n"
            "No iOpenFile override function\n"
            "No iSaveFile override function\n");
  EXPECT_STREQ(buffer, "keep");
}

TEST(Platform, AllocZeroFillsAndFreeAcceptsNull) {
  auto* block = static_cast<unsigned char*>(iAlloc(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; i++) ASSERT_EQ(block[i], 0) << i;
  iFree(block);
  iFree(nullptr);
  // SIZE_MAX / 2 times 3 overflows size_t, so the call has to return null instead of allocating.
  EXPECT_EQ(iAllocArray(SIZE_MAX / 2, 3), nullptr);
  // Each factor is 2^31, so the product is 2^93, far past any 64-bit size; the three-factor form
  // has to answer null.
  EXPECT_EQ(iAllocArray3(1u << 31, 1u << 31, 1u << 31), nullptr);
}

TEST(Platform, DirectoryOperations) {
  std::string root = testutil::make_temp_dir("dirs");
  // iStrToDir resolves relative names against the current directory and then changes into what it
  // finds, so the test first stands in its own scratch folder.
  ASSERT_EQ(chdir(root.c_str()), 0);
  ASSERT_EQ(mkdir("sub", 0777), 0);
  DIRECTORY dir;
  // A relative name that exists: absolute path stored, directory changed.
  ASSERT_EQ(iStrToDir("sub", &dir), 1);
  EXPECT_EQ(std::string(dir.path), root + "/sub");
  EXPECT_EQ(cwd(), root + "/sub");
  // A name that does not exist: 0, record holds the unchanged directory.
  EXPECT_EQ(iStrToDir("missing", &dir), 0);
  EXPECT_EQ(std::string(dir.path), root + "/sub");
  EXPECT_EQ(cwd(), root + "/sub");
  // Saves do not nest: the second save wins.
  ASSERT_EQ(chdir(root.c_str()), 0);
  iSaveDir();
  ASSERT_EQ(chdir("sub"), 0);
  iSaveDir();
  ASSERT_EQ(chdir("/"), 0);
  iRestoreDir();
  EXPECT_EQ(cwd(), root + "/sub");
  // iDirToStr is bounded by its capacity and refuses a text that does not fit.
  char small[8] = "xxxxxxx";
  // The 8-byte buffer cannot hold root + "/sub". The call returns 0 and leaves an empty string,
  // not a cut-off path.
  EXPECT_EQ(iDirToStr(&dir, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  char big[SZ_DIRECTORY];
  EXPECT_EQ(iDirToStr(&dir, big, sizeof big), 1);
  EXPECT_EQ(std::string(big), root + "/sub");
}

TEST(Platform, GetDirFailsWhenTheDirectoryIsGone) {
  std::string root = testutil::make_temp_dir("gone");
  ASSERT_EQ(chdir(root.c_str()), 0);
  // Removing the directory the process stands in leaves it with no current path. iGetDir must then
  // return 0 and leave the record's text as it was.
  ASSERT_EQ(rmdir(root.c_str()), 0);
  DIRECTORY dir;
  std::strcpy(dir.path, "untouched");
  EXPECT_EQ(iGetDir(&dir), 0);
  EXPECT_STREQ(dir.path, "untouched");
}

TEST(SettingQueries, AnswerTheConsoleDefaults) {
  // 99 is a marker: each query that writes through the pointer must replace it.
  int32_t out = 99;
  EXPECT_EQ(iGetImageInterpolation(&out), -1);
  EXPECT_EQ(out, -1);
  EXPECT_EQ(iGetElevInterpolation(&out), -1);
  EXPECT_EQ(iGetImageDepth(&out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(iGetRpfColorTable(&out), 0);
  EXPECT_EQ(iGetNullValue(), -32767);
  EXPECT_EQ(iGetFractalDimension(), 2.5);
  EXPECT_EQ(iGetAddDted(), 0);
  EXPECT_EQ(iGetAddEtopo5(), 0);
  EXPECT_EQ(iGetAddDbdbv(), 0);
  EXPECT_EQ(iGetMinResolution(), 5.0);
  EXPECT_EQ(iGetEnhancement(), 0);
  EXPECT_EQ(iGetEnhanceStdDev(), 2.0);
  EXPECT_EQ(iGetVrmlProjection(), 0);
  EXPECT_EQ(iGetPaletteUsage(), 0);
  EXPECT_EQ(iGetJpegQuality(), 100);
  EXPECT_EQ(iGetImageFormat(), -1);
  EXPECT_EQ(iGetDataFormat(), -1);
  // These fields are read straight from the global settings. The test relies on their defaults,
  // and AnswerWhatTheStoreHolds below writes to the same global without restoring it.
  EXPECT_EQ(settings.output_limit, -1);
  EXPECT_EQ(settings.status_lines, 1);
  char prefix[8] = "cell";
  iGetCellPrefix(prefix, sizeof prefix);
  EXPECT_STREQ(prefix, "cell");
}

TEST(SettingQueries, AnswerWhatTheStoreHolds) {
  settings.output_format = 17;  // "-outt 18" stores 17
  settings.jpeg_quality = 75;
  EXPECT_EQ(iGetImageFormat(), 17);
  EXPECT_EQ(iGetDataFormat(), 17);
  EXPECT_EQ(iGetJpegQuality(), 75);
}

// Both coordinates are floored to whole degrees: -34.5 gives s35 and 120.7 gives e120. Latitude
// takes two digits and longitude three, so 7,9 gives n07 and e009. Text with no comma, or a value
// out of range, is refused with a printed message and empty names.
TEST(SettingQueries, SwCornerNames) {
  struct Case {
    const char* text;
    int16_t result;
    const char* lat;
    const char* lon;
  } cases[] = {
      {"-35,-120", 1, "s35", "w120"},    {"7,9", 1, "n07", "e009"}, {"0,0", 1, "n00", "e000"},
      {"-34.5,120.7", 1, "s35", "e120"}, {"45 -120", 0, "", ""},    {"1e300,5", 0, "", ""},
  };
  for (const Case& c : cases) {
    std::strcpy(settings.sw_corner_text, c.text);
    // Both names start as "x", so an empty result proves that a refusal cleared them.
    char lat[8] = "x", lon[8] = "x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(iGetSwCorner(lat, lon), c.result) << c.text;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(lat, c.lat) << c.text;
    EXPECT_STREQ(lon, c.lon) << c.text;
    EXPECT_EQ(out, c.result ? "" : "\nIncomplete SW Corner Entry\n") << c.text;
  }
}

TEST(RasterWrappers, ForwardToTheInterface) {
  testing::internal::CaptureStdout();
  rlib_error("Unable to allocate 100% of it");  // a '%' in the text is printed as is
  rlib_note("note");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUnable to allocate 100% of it\n\nnote\n");
  auto* block = static_cast<unsigned char*>(rlib_alloc(64));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[63], 0);
  rlib_free(block);
  rlib_free(nullptr);
  // EXPECT_EXIT runs rlib_fatal in a forked child, as the iFatal test above does by hand, and
  // requires exit status 255.
  EXPECT_EXIT(rlib_fatal("bye"), testing::ExitedWithCode(255), "");
}

TEST(RasterWrappers, SpecAndPathConversions) {
  struct Case {
    const char* dir;
    const char* name;
    const char* path;
  } cases[] = {{"/data/out", "image.tif", "/data/out/image.tif"},
               {"/", "image.tif", "/image.tif"},
               {"", "image.tif", "image.tif"}};
  // Directory and name are joined by a single slash: "/" gives no doubled slash and an empty
  // directory gives the bare name. Every joined path is longer than 7 characters, so the 8-byte
  // buffer always gets -1.
  for (const Case& c : cases) {
    FILE_SPEC spec{};
    std::strcpy(spec.dir.path, c.dir);
    std::strcpy(spec.name, c.name);
    char path[300];
    EXPECT_EQ(rlib_spec_to_path(&spec, path, sizeof path), 0);
    EXPECT_STREQ(path, c.path);
    char small[8];
    EXPECT_EQ(rlib_spec_to_path(&spec, small, sizeof small), -1);
  }
  std::string root = testutil::make_temp_dir("rlib");
  ASSERT_EQ(mkdir((root + "/Out").c_str(), 0777), 0);
  FILE_SPEC spec{};
  // Backslashes count as separators. The directory comes back with forward slashes, and the type
  // is the text after the dot.
  EXPECT_EQ(rlib_path_to_spec(&spec, (root + "\\Out\\image.tif").c_str()), 0);
  EXPECT_EQ(std::string(spec.dir.path), root + "/Out");
  EXPECT_STREQ(spec.name, "image.tif");
  EXPECT_STREQ(spec.type, "tif");
  testing::internal::CaptureStdout();
  // A directory that does not exist gives -1 and a printed message. The name stored by the
  // previous call stays in the spec.
  EXPECT_EQ(rlib_path_to_spec(&spec, (root + "/missing/image.tif").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nUnable to convert the directory into a string.\n");
  EXPECT_STREQ(spec.name, "image.tif");
}
