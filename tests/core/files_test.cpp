// File specifications, the case-insensitive resolver, file opening and the
// directory stack.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "core/iface.h"
#include "support/testutil.h"

namespace {

// Returns an empty string when getcwd fails, for example when the path does not fit in 4096 bytes.
std::string cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

// A product tree as CD-ROM copies come: upper-case names, a ";1" suffix.
std::string make_disc() {
  // Each call makes a fresh directory, so tests do not see one another's files. The mkdir results
  // are not checked.
  std::string root = testutil::make_temp_dir("disc");
  mkdir((root + "/RPF").c_str(), 0777);
  mkdir((root + "/RPF/Cadrg").c_str(), 0777);
  testutil::write_file(root + "/RPF/A.TOC", "toc");
  testutil::write_file(root + "/RPF/Cadrg/TRANSH01.THF;1", "thf");
  return root;
}

}  // namespace

// path_resolve matches each component without regard to letter case, takes backslashes as
// separators and finds a name that exists only with ";1" appended. It returns 1 and writes the
// name as stored on disc, or returns 0.
TEST(Resolver, FindsNamesInAnyCaseAndWithVersionSuffix) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  struct Case {
    const char* asked;
    const char* found;  // nullptr: no match
  } cases[] = {
      {"RPF/A.TOC", "RPF/A.TOC"},
      {"rpf/a.toc", "RPF/A.TOC"},
      {"rpf\\a.toc", "RPF/A.TOC"},
      {"Rpf/cadrg/transh01.thf", "RPF/Cadrg/TRANSH01.THF;1"},
      {"RPF/CADRG/TRANSH01.THF;1", "RPF/Cadrg/TRANSH01.THF;1"},
      {"rpf/missing.toc", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char out[300];
    int16_t ok = path_resolve(c.asked, out, sizeof out);
    EXPECT_EQ(ok, c.found ? 1 : 0) << c.asked;
    if (c.found) {
      EXPECT_STREQ(out, c.found) << c.asked;
    }
  }
  char absolute[300];
  // An absolute path is resolved too: the existing root part is kept and the wrongly cased
  // components are replaced.
  ASSERT_EQ(path_resolve((root + "/rpf/CADRG").c_str(), absolute, sizeof absolute), 1);
  EXPECT_EQ(std::string(absolute), root + "/RPF/Cadrg");
  // The file exists, but "RPF/A.TOC" cannot fit in 4 bytes, so the result is 0.
  char tiny[4];
  EXPECT_EQ(path_resolve("rpf/a.toc", tiny, sizeof tiny), 0);
}

// Read opens resolve names as path_resolve does, and write opens use the name unchanged. On a
// case-sensitive file system "rpf/new.txt" therefore has no directory to go into.
TEST(FileOpening, ReadOpensResolveWriteOpensKeepTheName) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  FILE* stream = file_fopen("rpf\\a.toc", "rb");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  int fd = file_open("rpf/cadrg/transh01.thf", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  stream = file_fopen("rpf/new.txt", "wb");  // written as given, beside RPF
  EXPECT_EQ(stream, nullptr);                // no directory "rpf" to write into
  stream = file_fopen("RPF/New.Txt", "wb");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_TRUE(testutil::file_exists(root + "/RPF/New.Txt"));
  // file_length resolves the name as well; A.TOC holds the 3 bytes "toc".
  EXPECT_EQ(file_length("rpf/a.toc"), 3);
}

TEST(FileOpening, LongPathIsRefusedWithAMessage) {
  // A 300-character name is over the 255 limit, so both openers refuse it and print the message.
  std::string longest(300, 'a');
  testing::internal::CaptureStdout();
  EXPECT_EQ(file_fopen(longest.c_str(), "r"), nullptr);
  EXPECT_EQ(file_open(longest.c_str(), O_RDONLY), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("longer than 255"), std::string::npos) << out;
}

TEST(FileOpening, SpecOpenMessages) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  FILE_SPEC spec{};
  // The directory named in the FILE_SPEC does not exist.
  std::strcpy(spec.dir.path, (root + "/nowhere").c_str());
  std::strcpy(spec.name, "missing.dat");
  testing::internal::CaptureStdout();
  EXPECT_EQ(iFileFopen(&spec, "rb"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\niFileFopen -- Error changing to directory:" + root +
                "/nowhere\n\nError opening file \"missing.dat\"\n");
  // The failed change is reported, then the name is looked up where we are.
  std::strcpy(spec.name, "rpf/a.toc");
  testing::internal::CaptureStdout();
  // The change fails again, but "rpf/a.toc" resolves from root, so the stream opens. Its messages
  // are discarded.
  FILE* stream = iFileFopen(&spec, "rb");
  testing::internal::GetCapturedStdout();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(iFileFclose(stream), nullptr);
  // A file to be written is never created in the wrong directory.
  std::strcpy(spec.name, "out.tif");
  testing::internal::CaptureStdout();
  // For a write, the failed directory change makes iFileFopen return nullptr instead of writing
  // into root.
  EXPECT_EQ(iFileFopen(&spec, "wb"), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(testutil::file_exists(root + "/out.tif"));

  // iFileOpen finds "rpf" as "RPF" and stays in that directory after opening, which the cwd check
  // below shows.
  std::strcpy(spec.dir.path, (root + "/rpf").c_str());  // directory in another case
  std::strcpy(spec.name, "a.toc");
  int fd = iFileOpen(&spec, O_RDONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(iFileClose(fd), 0);
  EXPECT_EQ(cwd(), root + "/RPF");
}

// iPushDir enters the named subdirectory of the current one in any case. It stores the name as on
// disc in out.dir.path and in the stack's tail entry, clears out.type, keeps out.name and prints
// nothing.
TEST(DirectoryStack, PushEntersDirectoriesInAnyLetterCase) {
  std::string root = make_disc();
  for (const char* name : {"rpf", "Rpf", "RPF"}) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    FILE_SPEC out{};
    std::strcpy(out.type, "toc");
    std::strcpy(out.name, "A.TOC");
    testing::internal::CaptureStdout();
    iPushDir(name, &out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(cwd(), root + "/RPF") << name;
    EXPECT_EQ(std::string(out.dir.path), root + "/RPF") << name;
    EXPECT_STREQ(out.type, "") << name;
    EXPECT_STREQ(out.name, "A.TOC") << name;
    ASSERT_NE(dir_tree_last, nullptr);
    EXPECT_EQ(std::string(dir_tree_last->path), root + "/RPF");
    // Emptying the stack lets each iteration start from no entries.
    iDisposeDir();
  }
  // Deeper: the stack keeps both entries and pops back.
  ASSERT_EQ(chdir(root.c_str()), 0);
  FILE_SPEC out{};
  iPushDir("rpf", &out);
  iPushDir("CADRG", &out);
  EXPECT_EQ(cwd(), root + "/RPF/Cadrg");
  // With two entries, the tail's first field points at the head of the stack.
  EXPECT_EQ(dir_tree_last->first, dir_tree_first);
  // Popping removes the top entry and changes back into the directory below it.
  iPopDir();
  EXPECT_EQ(cwd(), root + "/RPF");
  iDisposeDir();
  EXPECT_EQ(dir_tree_first, nullptr);
  EXPECT_EQ(dir_tree_last, nullptr);
}

TEST(DirectoryStack, MissingNameChangesNothing) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  FILE_SPEC out{};
  std::strcpy(out.type, "thf");
  testing::internal::CaptureStdout();
  // A missing name, a null name and a null FILE_SPEC are each ignored without output, without a
  // directory change and without an entry.
  iPushDir("nosuch", &out);
  iPushDir(nullptr, &out);
  iPushDir("rpf", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cwd(), root);
  EXPECT_EQ(dir_tree_first, nullptr);
  EXPECT_STREQ(out.type, "thf");
  // Disposing of an empty stack says so, twice alike.
  testing::internal::CaptureStdout();
  iDisposeDir();
  iDisposeDir();
  // iPopDir on an empty stack prints its own message.
  iPopDir();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\niDisposeDir -- Empty or Bad directory tree list!\n"
            "\niDisposeDir -- Empty or Bad directory tree list!\n"
            "\niPopDir -- Empty or Bad directory tree list!\n");
}

TEST(FileSpecs, SetFromTheCurrentDirectory) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  FILE_SPEC spec;
  // Filling with 'x' shows that every checked field is written: the path comes from the cwd, and
  // null name and type become empty strings.
  std::memset(&spec, 'x', sizeof spec);
  EXPECT_EQ(iSetFileSpecCwd(&spec, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(spec.dir.path), root);
  EXPECT_STREQ(spec.name, "");
  EXPECT_STREQ(spec.type, "");
  EXPECT_EQ(iSetFileSpecCwd(&spec, "TRANSH01.THF", "thf"), 1);
  EXPECT_STREQ(spec.name, "TRANSH01.THF");
  EXPECT_STREQ(spec.type, "thf");
  // A name wider than its field is refused and the FILE_SPEC kept.
  std::string wide(300, 'n');
  testing::internal::CaptureStdout();
  // The over-wide name returns 0 and prints a message, and the earlier name stays.
  EXPECT_EQ(iSetFileSpecCwd(&spec, wide.c_str(), "thf"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(spec.name, "TRANSH01.THF");
  // The console has no file chooser.
  testing::internal::CaptureStdout();
  // With no iOpenFile override, iSetFileSpec prints both lines and returns 0.
  EXPECT_EQ(iSetFileSpec(0, &spec, 0, "A.TOC", "toc", "Choose"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No iOpenFile override function\n\niSetFileSpec -- Open File Dialog Failed!\n");
}

TEST(DirectoryStack, TreeEntriesAndTheConsoleChooser) {
  std::string root = make_disc();
  ASSERT_EQ(chdir(root.c_str()), 0);
  // The record comes from iAlloc, and iGetDir fills it with the current directory.
  auto* record = static_cast<DIRECTORY*>(iAlloc(sizeof(DIRECTORY)));
  ASSERT_EQ(iGetDir(record), 1);
  EXPECT_EQ(iDirTreeAdd(record->path, record), 1);  // the entry owns the record now
  EXPECT_EQ(iDirTreeAdd(std::string(300, 'p').c_str(),
                        static_cast<DIRECTORY*>(iAlloc(sizeof(DIRECTORY)))),
            0);  // a path wider than the entry is refused (and its record released)
  // Only the first add stored an entry, so head and tail are the same node.
  EXPECT_EQ(dir_tree_first, dir_tree_last);
  // Dropping the single entry returns 1 and leaves the list empty. Freeing the empty list then
  // returns 0.
  EXPECT_EQ(iDirTreeDrop(), 1);
  EXPECT_EQ(dir_tree_first, nullptr);
  EXPECT_EQ(iDirTreeFree(), 0);

  FILE_SPEC spec{};
  testing::internal::CaptureStdout();
  // iCreateDir goes through the same missing chooser and fails. iChangeDir on a missing directory
  // only prints a line.
  EXPECT_EQ(iCreateDir(&spec), 0);
  DIRECTORY missing;
  std::strcpy(missing.path, (root + "/nowhere").c_str());
  iChangeDir(&missing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No iOpenFile override function\n\niCreateDir -- Failed Choose file to open!\n"
            "\nFailed to change directory\n");
}

TEST(PathHelpers, ParentAbsoluteAndRemembered) {
  std::string root = make_disc();
  ASSERT_EQ(chdir((root + "/RPF/Cadrg").c_str()), 0);
  char text[SZ_DIRECTORY];
  // dir_remembered_get writes the cwd. dir_to_parent moves up one level and leaves the text ending
  // in a slash. dir_absolute_text resolves a relative name against the new cwd.
  EXPECT_EQ(dir_remembered_get(text, sizeof text), 0);
  EXPECT_EQ(std::string(text), root + "/RPF/Cadrg");
  EXPECT_EQ(dir_to_parent(text, sizeof text), 0);
  EXPECT_EQ(std::string(text), root + "/RPF/");
  EXPECT_EQ(cwd(), root + "/RPF");
  EXPECT_EQ(dir_absolute_text("cadrg", text, sizeof text), 0);  // any letter case
  EXPECT_EQ(std::string(text), root + "/RPF/Cadrg");
  ASSERT_EQ(chdir("/"), 0);
  // From "/", setting the remembered text changes back into that directory.
  EXPECT_EQ(dir_remembered_set(text, sizeof text), 0);
  EXPECT_EQ(cwd(), root + "/RPF/Cadrg");
  char small[4];
  // The cwd does not fit in 4 bytes, so the call returns -1.
  EXPECT_EQ(dir_cwd_text(small, sizeof small), -1);
  EXPECT_EQ(dir_make("New"), 0);
  // The second dir_make fails because "New" already exists.
  EXPECT_EQ(dir_make("New"), -1);
  EXPECT_EQ(file_access("TRANSH01.THF", R_OK), 0);  // found with its ";1"
  EXPECT_EQ(file_access("TRANSH02.THF", R_OK), -1);
}

// The file a FILE_SPEC names is noted as an input as a read open would find
// it (any letter case, a ";1" suffix, an empty directory meaning the
// current one); a FIFO is not waited on or noted, a missing file is nothing.
TEST(FileOpening, NamedFilesAreNotedAsInputs) {
  const std::string root = make_disc();
  ASSERT_EQ(0, mkfifo((root + "/RPF/fifo").c_str(), 0644));
  ASSERT_EQ(chdir(root.c_str()), 0);
  // noted() compares device and inode, so it recognises a file whatever name reached it.
  const auto noted = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && file_is_input(st.st_dev, st.st_ino);
  };
  // Clears the recorded inputs so notes from other tests do not count. It is called again at the
  // end.
  file_forget_inputs();
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  std::strcpy(spec.dir.path, (root + "/rpf/cadrg").c_str());
  std::strcpy(spec.name, "transh01.thf");
  file_note_input_spec(&spec);
  // An empty directory path means the current one, root, so names are relative to it.
  std::strcpy(spec.dir.path, "");
  std::strcpy(spec.name, "RPF/fifo");
  file_note_input_spec(&spec);
  std::strcpy(spec.name, "RPF/none");
  file_note_input_spec(&spec);
  EXPECT_TRUE(noted(root + "/RPF/Cadrg/TRANSH01.THF;1"));
  // A.TOC has not been noted yet: only the THF file, the FIFO and a missing name were passed so
  // far.
  EXPECT_FALSE(noted(root + "/RPF/fifo"));
  EXPECT_FALSE(noted(root + "/RPF/A.TOC"));
  std::strcpy(spec.name, "rpf/a.toc");
  // The lower-case name resolves to RPF/A.TOC before it is noted.
  file_note_input_spec(&spec);
  EXPECT_TRUE(noted(root + "/RPF/A.TOC"));
  file_forget_inputs();
}
