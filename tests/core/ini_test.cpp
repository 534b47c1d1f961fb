// The ini file: lookups, the section rewrite and the area defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "core/iface.h"
#include "core/ini.h"
#include "core/request.h"
#include "support/testutil.h"

namespace {

std::string cwd() {
  char text[4096];
  return getcwd(text, sizeof text) ? text : "";
}

// Opens a stream on `text` written to a fresh file.
FILE* stream_of(const std::string& text) {
  std::string path = testutil::make_temp_dir("ini") + "/vanu.ini";
  testutil::write_file(path, text);
  return std::fopen(path.c_str(), "r");
}

}  // namespace

TEST(IniGet, FindsKeysByPrefixWithinTheSection) {
  FILE* ini = stream_of(
      "zoom=before any section\n"
      "[Velder]\nzoom=9\n"
      "[TolvaneX]\n"
      "zoom= 2.5\r\n"
      "   \tsizexy=300\n"
      "top\n"
      "top=31.5\n"
      "left=" +
      std::string(150, '1') +
      "\n"
      "[Other]\nsizey=64\n");
  ASSERT_NE(ini, nullptr);
  struct Case {
    const char* section;
    const char* key;
    int capacity;
    int result;
    std::string value;
  } cases[] = {
      {"Tolvane", "zoom", 21, 0, " 2.5"},                  // blank after '=' kept, "\r\n" removed
      {"Tolvane", "sizex", 21, 0, "300"},                  // indented, and matched as a prefix
      {"Tolvane", "top", 21, 0, "31.5"},                   // a line without '=' is no key line
      {"Tolvane", "sizey", 21, -1, "128"},                 // not in the section: the default
      {"Tolvane", "zoom", 3, 0, " 2"},                     // capacity 3: two characters
      {"Tolvane", "left", 200, 0, std::string(150, '1')},  // a line longer than 100 bytes
      {"Velder", "zoom", 21, 0, "9"},
      {"Missing", "zoom", 21, -1, "128"},
      {"Tolvane", "sizex", 6, 0, "300"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ini_get(ini, c.section, c.key, "128", buffer, c.capacity), c.result) << c.key;
    EXPECT_EQ(std::string(buffer), c.value) << c.section << " " << c.key;
  }
  char six[6];
  std::fclose(ini);
  ini = stream_of("[Tolvane]\ncenterlat=1234567\n");
  EXPECT_EQ(ini_get(ini, "Tolvane", "centerlat", "", six, sizeof six), 0);
  EXPECT_STREQ(six, "12345");
  EXPECT_EQ(ini_has_section(ini, "Tolvane"), 1);
  EXPECT_EQ(ini_has_section(ini, "Velder"), 0);
  std::fclose(ini);
}

TEST(IniOpen, OpensTheStartupCopyAndKeepsTheSaveSlot) {
  std::string start = testutil::make_temp_dir("startup");
  testutil::write_file(start + "/vanu.ini", "[Tolvane]\nzoom=3\n");
  ASSERT_EQ(chdir(start.c_str()), 0);
  ASSERT_EQ(iGetDir(&startup_dir), 1);
  std::string elsewhere = testutil::make_temp_dir("elsewhere");
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  iSaveDir();  // an outer caller's slot
  ASSERT_EQ(chdir("/"), 0);
  FILE* ini = ini_open("r");
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(cwd(), "/");
  char zoom[11];
  EXPECT_EQ(ini_get(ini, "Tolvane", "zoom", "1.0", zoom, sizeof zoom), 0);
  EXPECT_STREQ(zoom, "3");
  std::fclose(ini);
  iRestoreDir();
  EXPECT_EQ(cwd(), elsewhere);
  unlink((start + "/vanu.ini").c_str());
  EXPECT_EQ(ini_open("r"), nullptr);
}

TEST(IniPut, RemovesTheSectionAndPutsItsHeaderLast) {
  std::string dir_text = testutil::make_temp_dir("put");
  std::string path = dir_text + "/vanu.ini";
  DIRECTORY dir;
  std::strcpy(dir.path, dir_text.c_str());
  ASSERT_EQ(chdir("/"), 0);
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"[A]\na=1\n[Tolvane]\nzoom=2\nsizex=5\n[B]\nb=2\n", "[A]\na=1\n[B]\nb=2\n[Tolvane]\n"},
      {"[A]\na=1\r\n", "[A]\na=1\r\n[Tolvane]\n"},  // appended; lines kept as read
      {"[A]\na=1", "[A]\na=1\n[Tolvane]\n"},        // no line end on the last line
      {"", "[Tolvane]\n"},
  };
  for (const Case& c : cases) {
    testutil::write_file(path, c.before);
    EXPECT_EQ(ini_put(&dir, "vanu.ini", "Tolvane"), 1);
    EXPECT_EQ(testutil::read_file(path), c.after);
    EXPECT_EQ(cwd(), "/");
  }
  unlink(path.c_str());
  EXPECT_EQ(ini_put(&dir, "vanu.ini", "Tolvane"), 1);  // created
  EXPECT_EQ(testutil::read_file(path), "[Tolvane]\n");
}

TEST(IniPut, FailedWriteKeepsTheFileIntact) {
  // A directory that cannot be written, and a file that cannot be read in a
  // directory that can: neither may lose the file's other sections.
  struct Case {
    mode_t dir_mode;
    mode_t file_mode;
    bool file_readable;
  } cases[] = {{0555, 0644, true}, {0777, 0222, false}};
  for (const Case& c : cases) {
    // Under /tmp, so that an ordinary user can reach it.
    char pattern[] = "/tmp/ostrand-readonly-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir_text = pattern;
    std::string path = dir_text + "/vanu.ini";
    const std::string before = "[A]\na=1\n[Tolvane]\nzoom=2\n[B]\nb=2\n";
    testutil::write_file(path, before);
    chmod(path.c_str(), c.file_mode);
    chmod(dir_text.c_str(), c.dir_mode);
    std::fflush(stdout);
    // Root writes anywhere: run the rewrite as an ordinary user in a child.
    std::string out_path = testutil::make_temp_dir("readonly-out") + "/out";
    pid_t child = fork();
    if (child == 0) {
      std::freopen(out_path.c_str(), "w", stdout);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
      // The directory must be enterable, and the file readable exactly when
      // the case says so, so that only the intended step fails.
      if ((access(path.c_str(), R_OK) == 0) != c.file_readable ||
          access(dir_text.c_str(), X_OK) != 0)
        std::_Exit(4);
      DIRECTORY dir;
      std::strcpy(dir.path, dir_text.c_str());
      std::_Exit(ini_put(&dir, "vanu.ini", "Tolvane") == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(dir_text.c_str(), 0755);
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "ini_put did not report the failure, file mode " << std::oct << c.file_mode;
    EXPECT_EQ(testutil::read_file(out_path), "\nUnable to write to ini file\n");
    EXPECT_EQ(testutil::read_file(path), before);
    unlink(path.c_str());
    rmdir(dir_text.c_str());
  }
}

TEST(AreaDefaults, CentrePointFromTheChosenSection) {
  FILE* ini = stream_of(
      "[Velder]\nsystem=DD\ncenterlat=60.0\n"
      "[Tolvane]\nsystem=UTM\ncenternorthing=4000000.\nzoom=2.0\nsizex=256\n");
  aoi_params area{};
  ini_read_cpzie(ini, &area);  // both sections: the console's iIniSection says Tolvane
  EXPECT_EQ(area.system, AOI_SYSTEM_UTM);
  EXPECT_STREQ(area.centerlat, "4000000.");
  EXPECT_STREQ(area.centerlon, "210590.");
  EXPECT_STREQ(area.utm_zone, "16N");
  EXPECT_STREQ(area.zoom, "2.0");
  EXPECT_STREQ(area.sizex, "256");
  EXPECT_STREQ(area.sizey, "128");
  std::fclose(ini);

  ini = stream_of("[Velder]\nsystem=MGRS\ncentercoord=32UMU1234567890\n");
  aoi_params mgrs{};
  ini_read_cpzie(ini, &mgrs);
  EXPECT_EQ(mgrs.system, AOI_SYSTEM_MGRS);
  EXPECT_STREQ(mgrs.centerlon, "32UMU1234567890");
  EXPECT_STREQ(mgrs.centerlat, "");
  std::fclose(ini);

  ini = stream_of("");  // no file contents: every default
  aoi_params plain{};
  plain.system = 3;
  ini_read_cpzie(ini, &plain);
  EXPECT_EQ(plain.system, AOI_SYSTEM_DD);
  EXPECT_STREQ(plain.centerlat, "30.0");
  EXPECT_STREQ(plain.centerlon, "-90.0");
  std::fclose(ini);
}

TEST(AreaDefaults, ExtentsFromTolvane) {
  FILE* ini =
      stream_of("[Tolvane]\nsystem=MGRS\ntop=16RBU1000020000\nleft=ignored\nzoom=4\nsizey=99\n");
  aoi_params gez{};
  ini_read_gez(ini, &gez);
  EXPECT_EQ(gez.system, AOI_SYSTEM_MGRS);
  EXPECT_STREQ(gez.top, "16RBU1000020000");
  EXPECT_STREQ(gez.bottom, "30.0");
  EXPECT_STREQ(gez.left, "");  // not read for MGRS
  EXPECT_STREQ(gez.zoom, "4");
  aoi_params geie{};
  ini_read_geie(ini, &geie);
  EXPECT_STREQ(geie.sizex, "128");
  EXPECT_STREQ(geie.sizey, "99");
  EXPECT_STREQ(geie.zoom, "");
  std::fclose(ini);
}
