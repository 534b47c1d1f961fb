// The windowed program's menus and dispatch, run as a user runs them
// through the scripted back end: menu commands, dialog 101, the output
// step's format list and save dialog, and the files written, read back with
// GDAL and compared with what ostrandc writes for the same area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "core/raster.h"
#include "core/request.h"
#include "dgiwg/dg_zone.h"
#include "gui/gui.h"
#include "gui/resources.h"
#include "gui_testing.h"
#include "support/adrg_disc_writer.h"
#include "support/gdal_readback.h"
#include "support/testutil.h"

namespace {

// ---- the menu table ----

struct expected_item {
  int32_t id;
  menu_action_kind kind;
  const char* word;
  int32_t mode;
};

// Every command of the range 1007..1124 that does something, as the menus
// name them: browse items, import items (four modes each), Exit.
std::vector<expected_item> expected_menu() {
  std::vector<expected_item> items = {
      {1029, MENU_BROWSE, "ADRG", 0},
      {1007, MENU_BROWSE, "ADRI", 0},
      {1084, MENU_BROWSE, "RPF TOC", 0},
      {1085, MENU_BROWSE, "RPF FRAMEFILE", 0},
      {1027, MENU_BROWSE, "CAC", 0},
      {1063, MENU_BROWSE, "RPF TOC", 0},
      {1064, MENU_BROWSE, "RPF FRAMEFILE", 0},
      {1072, MENU_BROWSE, "DTED AREALIST", 0},
      {1073, MENU_BROWSE, "DTED README", 0},
      {1074, MENU_BROWSE, "DTED SINGLECELL", 0},
      {1088, MENU_BROWSE, "DGIWG", 0},
      {1089, MENU_BROWSE, "DGIWG", 0},
      {1094, MENU_BROWSE, "DGIWG", 0},
      {1119, MENU_BROWSE, "CRP", 0},
      {1044, MENU_BROWSE, "IT", 0},
      {1040, MENU_EXIT, nullptr, 0},
      {1031, MENU_DOOR, nullptr, 0},
      {1124, MENU_DOOR, nullptr, 0},
      {1009, MENU_DOOR, nullptr, 0},
  };
  const struct {
    const char* word;
    int32_t ids[4];
  } imports[] = {
      {"ADRG", {1032, 1033, 1034, 1099}},  {"ADRI", {1010, 1011, 1012, 1100}},
      {"CIB", {1081, 1082, 1083, 1101}},   {"CAC", {1047, 1058, 1059, 1102}},
      {"CADRG", {1020, 1021, 1062, 1103}}, {"DBDB5", {1046, 1060, 1061, 1104}},
      {"DBDBV", {1114, 1115, 1116, 1117}}, {"DTED", {1055, 1056, 1057, 1105}},
      {"ASRP", {1076, 1079, 1080, 1106}},  {"USRP", {1091, 1092, 1093, 1107}},
      {"SRG", {1096, 1097, 1098, 1108}},   {"CRP", {1120, 1121, 1122, 1123}},
      {"IT", {1109, 1110, 1111, 1112}},
  };
  for (const auto& product : imports)
    for (int32_t mode = 0; mode < 4; ++mode)
      items.push_back({product.ids[mode], MENU_IMPORT, product.word, mode});
  return items;
}

TEST(Menu, EveryCommandOfTheRangeReachesItsCallAndTheOthersNothing) {
  std::map<int32_t, expected_item> table;
  for (const expected_item& item : expected_menu()) {
    ASSERT_EQ(0u, table.count(item.id)) << item.id;
    table[item.id] = item;
  }
  for (int32_t id = 1000; id <= 1130; ++id) {
    SCOPED_TRACE(id);
    const menu_action action = menu_lookup(id);
    auto it = table.find(id);
    if (it == table.end()) {
      EXPECT_EQ(MENU_NOTHING, action.kind);
      continue;
    }
    EXPECT_EQ(it->second.kind, action.kind);
    if (action.kind == MENU_BROWSE || action.kind == MENU_IMPORT) {
      ASSERT_NE(nullptr, action.word);
      EXPECT_STREQ(it->second.word, action.word);
    }
    if (action.kind == MENU_IMPORT) {
      EXPECT_EQ(it->second.mode, action.mode);
    }
  }
  EXPECT_EQ(&adrg_overview_entry, menu_lookup(1031).door);
  EXPECT_EQ(&adrg_legend_entry, menu_lookup(1124).door);
  EXPECT_EQ(&adri_overview_entry, menu_lookup(1009).door);
  // Save As, Print, Printer Setup and the Edit items do nothing in the
  // task window.
  for (int32_t id :
       std::vector<int32_t>{M_FILE_SAVE_AS, M_FILE_PRINT, M_FILE_PRINTER_SETUP, M_EDIT_CUT, 32051})
    EXPECT_EQ(MENU_NOTHING, menu_lookup(id).kind) << id;
}

// ---- running the program ----

struct Program : ProgramTest {};

// The ASRP, USRP and SRG browse items show the DGIWG file selection; its
// Cancel lists nothing.
TEST_F(Program, DgiwgBrowseItemsShowTheirSelectionAndCancelListsNothing) {
  for (int32_t id : {1088, 1089, 1094}) {
    s.task().idle().command(id);
    s.dialog(DLG_DGIWG_SELECT).title("DGIWG Text File Select").press(CTL_CANCEL);
  }
  run_program();
  EXPECT_FALSE(tkscript::shown(tkscript::contains("open file"))) << shown();
}

// A dialog 101 that cannot be created is reported and imports nothing:
// the import's first question (the vanu.ini section) never comes, and the
// program goes on to its next command.
TEST_F(Program, AreaDialogThatCannotOpenImportsNothing) {
  s.task().idle().command(1034);  // ADRG, geographic extents and image extents
  s.no_dialog(DLG_AOI);
  s.error("Failed to create resource dialog!");
  run_program();
}

// ---- dialog 101 ----

struct AreaDialog : ScriptedTest {
  aoi_params area;
  void SetUp() override {
    ScriptedTest::SetUp();
    std::memset(&area, 0, sizeof area);
  }
};

double number(const char* text) { return std::strtod(text, nullptr); }

// GeoConvert's answer for a point (latitude, longitude) with its options.
std::string geoconvert(const std::string& options, double lat, double lon) {
  std::string out;
  char cmd[200];
  std::snprintf(cmd, sizeof cmd, "echo %.8f %.8f | GeoConvert %s", lat, lon, options.c_str());
  if (testutil::run_command(cmd, &out) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The same corners typed in DMS, UTM or MGRS, switched to decimal degrees
// in the dialog, give the corners (GeoConvert makes the typed texts).
TEST_F(AreaDialog, DmsUtmAndMgrsEntriesGiveTheDecimalDegreeArea) {
  if (!testutil::have_tool("GeoConvert")) GTEST_SKIP() << "GeoConvert is not installed";
  const double top = 26.75, bottom = 26.25, left = 3.25, right = 3.75;  // UTM zone 31N
  struct Units {
    int32_t radio;
    std::string top_text, bottom_text, left_text, right_text, zone;
  };
  auto utm = [](const std::string& answer, bool northing) {  // "31n 524950 2958851"
    std::istringstream words(answer);
    std::string zone, easting, north;
    words >> zone >> easting >> north;
    return northing ? north : easting;
  };
  const std::string ul_utm = geoconvert("-u -p -1", top, left);
  const std::string lr_utm = geoconvert("-u -p -1", bottom, right);
  const Units units[] = {
      {CTL_AOI_DMS, "26 45 0", "26 15 0", "3 15 0", "3 45 0", ""},
      {CTL_AOI_UTM, utm(ul_utm, true), utm(lr_utm, true), utm(ul_utm, false), utm(lr_utm, false),
       "31N"},
      {CTL_AOI_MGRS, geoconvert("-m -p 0", top, left), geoconvert("-m -p 0", bottom, right), "", "",
       ""},
  };
  for (const Units& u : units) {
    SCOPED_TRACE(u.radio);
    std::memset(&area, 0, sizeof area);
    s.steps.clear();
    tkscript::Step& d = s.dialog(DLG_AOI);
    d.press(u.radio);  // empty texts: nothing to convert
    d.type(CTL_AOI_TOP, u.top_text).type(CTL_AOI_BOTTOM, u.bottom_text);
    if (u.radio != CTL_AOI_MGRS)
      d.type(CTL_AOI_LEFT, u.left_text).type(CTL_AOI_RIGHT, u.right_text);
    if (u.radio == CTL_AOI_UTM) d.type(CTL_AOI_ZONE, u.zone);
    d.type(CTL_AOI_SIZE_X, "64").type(CTL_AOI_SIZE_Y, "64");
    d.press(CTL_AOI_DD).press(CTL_OK);
    run();
    aoi_dialog_open(&area, EXTRACT_GEIE);
    EXPECT_EQ("", tkscript::finish()) << shown();
    ASSERT_EQ(0, area.cancelled) << shown();
    EXPECT_EQ(AOI_SYSTEM_DD, area.system);
    // MGRS at 1 m, UTM at 0.1 m: within 1e-4 degrees.
    EXPECT_NEAR(top, number(area.top), 1e-4) << area.top;
    EXPECT_NEAR(bottom, number(area.bottom), 1e-4) << area.bottom;
    EXPECT_NEAR(left, number(area.left), 1e-4) << area.left;
    EXPECT_NEAR(right, number(area.right), 1e-4) << area.right;
    EXPECT_STREQ("64", area.sizex);
  }
}

// Going back to the units the texts were typed in gives back what was
// typed, through UTM, MGRS and D M S alike; converted texts are shown
// rounded to their units (no 23.4999999995); once the user edits a text,
// the edited texts are the ones kept.
TEST_F(AreaDialog, SwitchingBackToTheTypedUnitsGivesBackTheTypedTexts) {
  tkscript::Step& d = area_in_degrees(s, "29", "23.5", "2.25", "5.5", "120", "100");  // zone 31
  auto typed_back = [&d]() -> tkscript::Step& {
    return d.press(CTL_AOI_DD)
        .expect_text(CTL_AOI_TOP, "29")
        .expect_text(CTL_AOI_BOTTOM, "23.5")
        .expect_text(CTL_AOI_LEFT, "2.25")
        .expect_text(CTL_AOI_RIGHT, "5.5");
  };
  for (int32_t via : {CTL_AOI_UTM, CTL_AOI_MGRS, CTL_AOI_DMS}) {
    d.press(via);
    typed_back();
  }
  d.press(CTL_AOI_UTM).type(CTL_AOI_SIZE_X, "121");  // not the area: kept as typed
  typed_back().expect_text(CTL_AOI_SIZE_X, "121");
  d.press(CTL_AOI_UTM).press(CTL_AOI_MGRS).press(CTL_AOI_DMS);
  typed_back();
  d.press(CTL_AOI_DMS)
      .expect_text(CTL_AOI_BOTTOM, "23 30 0")
      .expect_text(CTL_AOI_LEFT, "2 15 0")
      .press(CTL_AOI_UTM)
      .type(CTL_AOI_BOTTOM, "2600000.5")
      .press(CTL_AOI_DD)
      .call([](tk_win win) {
        // The edited northing, converted: seven decimals at most.
        char text[64];
        tk_vobj_get_title(tk_win_get_ctl(win, CTL_AOI_BOTTOM), text, sizeof text);
        const char* point = std::strchr(text, '.');
        ASSERT_NE(nullptr, point) << text;
        EXPECT_LE(std::strlen(point + 1), 7u) << text;
        EXPECT_NEAR(23.5, number(text), 0.01) << text;
        EXPECT_STRNE("23.5", text);
        tk_vobj_get_title(tk_win_get_ctl(win, CTL_AOI_TOP), text, sizeof text);
        EXPECT_STREQ("29", text);  // converted from UTM, rounded
      })
      .press(CTL_AOI_UTM)
      .expect_text(CTL_AOI_BOTTOM, "2600000.5")
      .press(CTL_OK);
  run();
  aoi_dialog_open(&area, EXTRACT_GEIE);
  EXPECT_EQ("", tkscript::finish()) << shown();
  ASSERT_EQ(0, area.cancelled) << shown();
  EXPECT_EQ(AOI_SYSTEM_UTM, area.system);
  EXPECT_STREQ("2600000.5", area.bottom);
  EXPECT_STREQ("31N", area.utm_zone);
}

// Decimal degrees switched to UTM and to MGRS give GeoConvert's grid
// position (and that of the DGIWG imports' forward step) to the millimetre,
// the MGRS digits rounded to the metre: east of the zone's meridian too,
// where a meridian taken with pi as 3.14159 puts them a metre east.
TEST_F(AreaDialog, DecimalDegreesSwitchToTheUtmAndMgrsOfGeoConvert) {
  if (!testutil::have_tool("GeoConvert")) GTEST_SKIP() << "GeoConvert is not installed";
  struct Corner {
    double lat, lon;
  };
  const Corner upper_left = {45.5, 16.4}, lower_right = {44.25, 17.9};  // zone 33 north
  for (int32_t radio : {CTL_AOI_UTM, CTL_AOI_MGRS}) {
    SCOPED_TRACE(radio);
    std::memset(&area, 0, sizeof area);
    s.steps.clear();
    char text[4][32];
    const double values[4] = {upper_left.lat, lower_right.lat, upper_left.lon, lower_right.lon};
    for (int i = 0; i < 4; ++i) std::snprintf(text[i], sizeof text[i], "%.4f", values[i]);
    area_in_degrees(s, text[0], text[1], text[2], text[3], "64", "64").press(radio).press(CTL_OK);
    run();
    aoi_dialog_open(&area, EXTRACT_GEIE);
    EXPECT_EQ("", tkscript::finish()) << shown();
    ASSERT_EQ(0, area.cancelled) << shown();
    const struct {
      Corner at;
      const char* northing;  // UTM: the northing field, MGRS: the coordinate
      const char* easting;
    } fields[] = {{upper_left, area.top, area.left}, {lower_right, area.bottom, area.right}};
    for (const auto& f : fields) {
      std::istringstream words(geoconvert("-u -p 3", f.at.lat, f.at.lon));  // "33n E N"
      std::string zone;
      double easting = 0, northing = 0;
      ASSERT_TRUE(words >> zone >> easting >> northing);
      ASSERT_EQ("33n", zone);
      if (radio == CTL_AOI_UTM) {
        EXPECT_STREQ("33N", area.utm_zone);
        EXPECT_NEAR(northing, number(f.northing), 0.0015);
        EXPECT_NEAR(easting, number(f.easting), 0.0015);
        double lib_northing = 0, lib_easting = 0;
        dgiwg::dg_utm_forward({6378137.0, 298.257223563}, f.at.lat * M_PI / 180,
                              f.at.lon * M_PI / 180, 33, &lib_northing, &lib_easting);
        EXPECT_NEAR(lib_northing, number(f.northing), 0.0015);
        EXPECT_NEAR(lib_easting, number(f.easting), 0.0015);
      } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05ld%05ld", std::lround(easting) % 100000,
                      std::lround(northing) % 100000);
        EXPECT_EQ(geoconvert("-m -p 0", f.at.lat, f.at.lon).substr(0, 5) + digits, f.northing);
      }
    }
  }
}

// Each entry that cannot be the value its field holds is refused with a
// message that names the field; the dialog stays open and Cancel then
// imports nothing.
TEST_F(AreaDialog, BadEntriesAreRefusedNamingTheField) {
  struct Case {
    int32_t mode, radio, edit;
    const char* text;
    const char* message;
    const char* reader = nullptr;  // the raster reader's own message first
  } cases[] = {
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_TOP, "north", "Top Latitude must be a latitude"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_TOP, "95", "Top Latitude must be a latitude"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_BOTTOM, "-91", "Bottom Latitude must be a latitude"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_LEFT, "1e999", "Left Longitude must be a longitude"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_RIGHT, "400", "Right Longitude must be a longitude"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_SIZE_X, "1", "Image X must be a whole number"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_SIZE_Y, "12a", "Image Y must be a whole number"},
      {EXTRACT_GEZ, CTL_AOI_DD, CTL_AOI_ZOOM, "0", "Zoom must be a number"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_TOP, "25", "Top lat less then Bottom lat"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_RIGHT, "2", "Right lon less then Left lon"},
      {EXTRACT_GEIE, CTL_AOI_DD, CTL_AOI_TOP, "", "Some required fields are empty"},
      {EXTRACT_GEIE, CTL_AOI_DMS, CTL_AOI_TOP, "95 0 0", "Top Latitude must be a latitude"},
      {EXTRACT_GEIE, CTL_AOI_UTM, CTL_AOI_ZONE, "61N", "Zone must be a UTM zone from 1 to 60"},
      {EXTRACT_GEIE, CTL_AOI_UTM, CTL_AOI_ZONE, "31n", "UTM zone must end with N or S"},
      {EXTRACT_GEIE, CTL_AOI_UTM, CTL_AOI_TOP, "-5", "Top Northing must be a number of metres"},
      {EXTRACT_GEIE, CTL_AOI_MGRS, CTL_AOI_TOP, "31RXX", "Upper Left Coordinate must be an MGRS"},
      {EXTRACT_CPZIE, CTL_AOI_DD, CTL_AOI_CENTER_LON, "x", "Center Longitude must be a longitude"},
      {EXTRACT_CPZIE, CTL_AOI_UTM, CTL_AOI_CENTER_ZONE, "0S", "Zone must be a UTM zone"},
  };
  // Valid texts by units, then the case's text in its field.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " -> " + c.message);
    std::memset(&area, 0, sizeof area);
    s.steps.clear();
    tkscript::Step& d = s.dialog(DLG_AOI);
    d.press(c.radio);
    std::map<int32_t, std::string> texts;
    if (c.mode == EXTRACT_CPZIE) {
      texts = {{CTL_AOI_CENTER_LAT, "26.5"},
               {CTL_AOI_CENTER_LON, "3.5"},
               {CTL_AOI_ZOOM, "1"},
               {CTL_AOI_SIZE_X, "64"},
               {CTL_AOI_SIZE_Y, "64"}};
      if (c.radio == CTL_AOI_UTM)
        texts = {{CTL_AOI_CENTER_LAT, "2930000"},
                 {CTL_AOI_CENTER_LON, "550000"},
                 {CTL_AOI_ZOOM, "1"},
                 {CTL_AOI_SIZE_X, "64"},
                 {CTL_AOI_SIZE_Y, "64"},
                 {CTL_AOI_CENTER_ZONE, "31N"}};
    } else {
      texts = {{CTL_AOI_TOP, "26.75"},
               {CTL_AOI_BOTTOM, "26.25"},
               {CTL_AOI_LEFT, "3.25"},
               {CTL_AOI_RIGHT, "3.75"}};
      if (c.radio == CTL_AOI_DMS)
        texts = {{CTL_AOI_TOP, "26 45 0"},
                 {CTL_AOI_BOTTOM, "26 15 0"},
                 {CTL_AOI_LEFT, "3 15 0"},
                 {CTL_AOI_RIGHT, "3 45 0"}};
      if (c.radio == CTL_AOI_UTM)
        texts = {{CTL_AOI_TOP, "2960000"},
                 {CTL_AOI_BOTTOM, "2900000"},
                 {CTL_AOI_LEFT, "520000"},
                 {CTL_AOI_RIGHT, "570000"},
                 {CTL_AOI_ZONE, "31N"}};
      if (c.radio == CTL_AOI_MGRS)
        texts = {{CTL_AOI_TOP, "31REK2485858770"}, {CTL_AOI_BOTTOM, "31REK7489903587"}};
      if (c.mode == EXTRACT_GEZ)
        texts[CTL_AOI_ZOOM] = "1";
      else
        texts[CTL_AOI_SIZE_X] = texts[CTL_AOI_SIZE_Y] = "64";
    }
    texts[c.edit] = c.text;
    for (const auto& [edit, text] : texts) d.type(edit, text);
    d.press(CTL_OK);
    s.error(tkscript::contains(c.message));
    s.dialog(DLG_AOI).press(CTL_CANCEL);
    run();
    aoi_dialog_open(&area, c.mode);
    EXPECT_EQ("", tkscript::finish()) << shown();
    EXPECT_EQ(1, area.cancelled);
  }
}

// The close box is Cancel: texts nobody checked are never imported.
// Choosing the units already chosen keeps what was typed.
TEST_F(AreaDialog, CloseBoxCancelsAndTheSameUnitsKeepTheTexts) {
  s.dialog(DLG_AOI)
      .type(CTL_AOI_TOP, "99")
      .press(CTL_AOI_DD)
      .expect_text(CTL_AOI_TOP, "99")
      .close();
  run();
  aoi_dialog_open(&area, EXTRACT_GEIE);
  EXPECT_EQ(1, area.cancelled);
}

// The dialog opens with the ini file's area of its mode and units.
TEST_F(AreaDialog, PrefilledFromTheIniFile) {
  testutil::write_file(dir + "/vanu.ini",
                       "[Tolvane]\nsystem=DD\ntop=26.75\nbottom=26.25\nleft=3.25\nright=3.75\n"
                       "sizex=100\nsizey=80\n");
  s.dialog(DLG_AOI)
      .expect_checked(CTL_AOI_DD, true)
      .expect_text(CTL_AOI_TOP, "26.75")
      .expect_text(CTL_AOI_RIGHT, "3.75")
      .expect_text(CTL_AOI_SIZE_Y, "80")
      .expect_visible(CTL_AOI_CENTER_LAT, false)
      .expect_enabled(CTL_AOI_ZOOM, false)
      .press(CTL_OK);
  run();
  aoi_dialog_open(&area, EXTRACT_GEIE);
  EXPECT_EQ(0, area.cancelled);
  EXPECT_STREQ("26.25", area.bottom);
  EXPECT_STREQ("100", area.sizex);
}

}  // namespace

namespace {

// ---- ADRG from the menu, against ostrandc ----

struct AdrgFromMenu : Program {
  void SetUp() override {
    Program::SetUp();
    std::string error;
    ASSERT_TRUE(adrgw::write_disc(dir + "/disc", adrgw::sample_disc(adrgw::Product::ADRG), &error))
        << error;
  }
  // The questions of the ADRG import once it has its area.
  void adrg_questions() {
    s.ask(tkscript::contains("section of vanu.ini?")).answer("No");
    s.ask("What interpolation method").answer("Nearest");
    s.ask("What output type?").answer("8 bit");
    s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  }
  // Saves the import as GeoTIFF `name` and then ends the output step.
  void save_geotiff(const std::string& name) {
    format_list(3);
    s.save_file("Save geotiff file as").choose(dir + "/" + name);
    format_list(-1);
  }
};

gdal_readback::Raster ostrandc_geotiff(const std::string& dir, const std::string& area) {
  std::string out;
  const int status = testutil::run_ostrandc_line(
      dir, "-datt ADRG -nostatus -intt 1 -imgo 2 -outt 5 -o console.tif -cd disc " + area, &out);
  EXPECT_EQ(0, status) << out;
  return gdal_readback::read(dir + "/console.tif");
}

void expect_same_raster(const gdal_readback::Raster& want, const gdal_readback::Raster& got) {
  ASSERT_TRUE(want.ok) << want.error;
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(want.bands, got.bands);
  ASSERT_TRUE(got.has_geotransform);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(want.geotransform[i], got.geotransform[i], 1e-9) << i;
  EXPECT_EQ(want.crs, got.crs);
  EXPECT_TRUE(want.pixels == got.pixels);
}

// The three dialog modes and the raster-file mode, each from its menu item
// through dialog 101 (or the raster file), the format list and the save
// dialog, give the GeoTIFF ostrandc gives for the same area.
TEST_F(AdrgFromMenu, EachModeWritesWhatTheConsoleWrites) {
  struct Mode {
    int32_t command;
    std::map<int32_t, std::string> texts;
    const char* console_area;
  } modes[] = {
      {1032,
       {{CTL_AOI_CENTER_LAT, "26"},
        {CTL_AOI_CENTER_LON, "5.5"},
        {CTL_AOI_ZOOM, "1"},
        {CTL_AOI_SIZE_X, "64"},
        {CTL_AOI_SIZE_Y, "48"}},
       "-extt 1 -parm 26 5.5 1 64 48"},
      {1033,
       {{CTL_AOI_TOP, "27"},
        {CTL_AOI_BOTTOM, "24"},
        {CTL_AOI_LEFT, "3"},
        {CTL_AOI_RIGHT, "6"},
        {CTL_AOI_ZOOM, "0.5"}},
       "-extt 2 -parm 24 27 3 6 0.5"},
      {1034,
       {{CTL_AOI_TOP, "29"},
        {CTL_AOI_BOTTOM, "23"},
        {CTL_AOI_LEFT, "2"},
        {CTL_AOI_RIGHT, "9"},
        {CTL_AOI_SIZE_X, "120"},
        {CTL_AOI_SIZE_Y, "100"}},
       "-extt 3 -parm 23 29 2 9 120 100"},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.command);
    s.task().idle().command(mode.command);
    tkscript::Step& d = s.dialog(DLG_AOI);
    for (const auto& [edit, text] : mode.texts) d.type(edit, text);
    d.press(CTL_OK);
    adrg_questions();
    if (mode.command == 1033)
      s.ask(tkscript::contains("The height , width are")).answer("Continue");
    save_geotiff("gui" + std::to_string(mode.command) + ".tif");
  }
  // The GEIE import again as a VANU raster, whose area the raster-file item
  // then takes.
  s.task().idle().command(1034);
  s.dialog(DLG_AOI)
      .type(CTL_AOI_TOP, "29")
      .type(CTL_AOI_BOTTOM, "23")
      .type(CTL_AOI_LEFT, "2")
      .type(CTL_AOI_RIGHT, "9")
      .type(CTL_AOI_SIZE_X, "120")
      .type(CTL_AOI_SIZE_Y, "100")
      .press(CTL_OK);
  adrg_questions();
  format_list(0);
  s.save_file("Save vanu raster as").choose(dir + "/area.img");
  format_list(-1);
  s.task().idle().command(1099);
  s.open_file("Locate the VANU RASTER file...").choose(dir + "/area.img");
  adrg_questions();
  save_geotiff("gui1099.tif");
  run_program();

  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.command);
    expect_same_raster(ostrandc_geotiff(dir, mode.console_area),
                       gdal_readback::read(dir + "/gui" + std::to_string(mode.command) + ".tif"));
  }
  // The raster file's area is the GEIE area.
  expect_same_raster(gdal_readback::read(dir + "/gui1034.tif"),
                     gdal_readback::read(dir + "/gui1099.tif"));
}

// An import whose area is saved to vanu.ini keeps the file's other keys
// and sections.
TEST_F(AdrgFromMenu, SavingTheAreaKeepsTheIniFilesOtherKeys) {
  testutil::write_file(dir + "/vanu.ini",
                       "[Tolvane]\nsystem=DD\ntop=28\nbottom=24\nleft=2\nright=8\nsizex=64\n"
                       "sizey=64\nmine=kept\n[Elsewhere]\nother=1\n");
  s.task().idle().command(1034);
  s.dialog(DLG_AOI).type(CTL_AOI_TOP, "29").press(CTL_OK);
  s.ask(tkscript::contains("section of vanu.ini?")).answer("Yes");
  s.ask("What interpolation method").answer("Nearest");
  s.ask("What output type?").answer("8 bit");
  s.open_file(tkscript::Text()).choose(dir + "/disc/TRANSH01.THF");
  format_list(-1);
  run_program();
  const std::string ini = testutil::read_file(dir + "/vanu.ini");
  EXPECT_NE(std::string::npos, ini.find("top=29")) << ini;
  EXPECT_NE(std::string::npos, ini.find("mine=kept")) << ini;
  EXPECT_NE(std::string::npos, ini.find("[Elsewhere]\nother=1")) << ini;
}

}  // namespace

namespace {

// ---- the area of a VANU raster file ----

struct RasterFileArea : ScriptedTest {
  aoi_params area;
  void SetUp() override {
    ScriptedTest::SetUp();
    std::memset(&area, 0, sizeof area);
  }
};

// A raster of 3 x 2 pixels on a grid, as a VANU raster file.
struct GridCase {
  const char* name;
  int32_t projection, coord_code;
  double north, south, west, east, center_x, center_y;
};

std::string write_raster(const std::string& dir, const GridCase& g) {
  RASTER* r = nullptr;
  EXPECT_EQ(0, raster_construct(nullptr, &r));
  if (!r) return "";
  r->cols = 3;
  r->rows = 2;
  r->row_bytes = 3;
  r->projection = g.projection;
  r->coord_code = g.coord_code;
  r->north = g.north;
  r->south = g.south;
  r->west = g.west;
  r->east = g.east;
  r->center_x = g.center_x;
  r->center_y = g.center_y;
  EXPECT_EQ(0, raster_alloc_data(r));
  const std::string path = dir + "/" + g.name + ".img";
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, f);
  if (f) {
    EXPECT_EQ(0, raster_destruct(f, 1, 1, &r));
    std::fclose(f);
  } else {
    raster_destruct(nullptr, 1, 1, &r);
  }
  return path;
}

// A geographic, a southern UTM and a polar raster give their GEIE area:
// the bounds, the zone with its hemisphere from the sign, the centre (the
// raster's own for a polar one) and the size.
TEST_F(RasterFileArea, TheRastersGridIsTheArea) {
  struct Case {
    GridCase grid;
    int32_t system;
    const char *top, *left, *zone, *centerlat, *centerlon;
  } cases[] = {
      {{"geo", RASTER_PROJ_GEOGRAPHIC, RASTER_GRID_ARC, 29, 23, 2, 9, 0, 0},
       AOI_SYSTEM_DD,
       "29.0000000000",
       "2.0000000000",
       "",
       "26.0000000000",
       "5.5000000000"},
      {{"utm", RASTER_PROJ_UTM, RASTER_GRID_UTM, 7000000, 6900000, 400000, 500000, -1, -33},
       AOI_SYSTEM_UTM,
       "7000000.0000000000",
       "400000.0000000000",
       "33S",
       "6950000.0000000000",
       "450000.0000000000"},
      {{"polar", RASTER_PROJ_GEOGRAPHIC, RASTER_GRID_POLAR, 90, 80, -180, 180, 10.5, 85.25},
       AOI_SYSTEM_DD,
       "90.0000000000",
       "-180.0000000000",
       "",
       "85.2500000000",
       "10.5000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid.name);
    std::memset(&area, 0, sizeof area);
    s.steps.clear();
    s.open_file("Locate the VANU RASTER file...").choose(write_raster(dir, c.grid));
    run();
    EXPECT_EQ(1, aoi_from_raster_file(&area));
    EXPECT_EQ("", tkscript::finish()) << shown();
    EXPECT_EQ(0, area.cancelled);
    EXPECT_EQ(EXTRACT_GEIE, area.extraction);
    EXPECT_EQ(c.system, area.system);
    EXPECT_STREQ(c.top, area.top);
    EXPECT_STREQ(c.left, area.left);
    EXPECT_STREQ(c.zone, area.utm_zone);
    EXPECT_STREQ(c.centerlat, area.centerlat);
    EXPECT_STREQ(c.centerlon, area.centerlon);
    EXPECT_STREQ("3", area.sizex);
    EXPECT_STREQ("2", area.sizey);
  }
}

// Cancel, a file that is no raster, and a raster whose grid cannot be an
// area cancel the import: bounds too long for their text are refused, not
// cut.
TEST_F(RasterFileArea, WhatCannotBeAnAreaCancelsTheImport) {
  testutil::write_file(dir + "/notes.txt", "not a raster\n");
  struct Case {
    const char* what;
    std::string path;  // empty: Cancel
    const char* message;
    const char* reader = nullptr;  // the raster reader's own message first
  } cases[] = {
      {"cancel", "", nullptr},
      {"no raster", dir + "/notes.txt", "Raster file read failed", "Unable to read in the raster"},
      {"long bound",
       write_raster(dir, {"far", RASTER_PROJ_GEOGRAPHIC, RASTER_GRID_ARC, 1e20, 23, 2, 9, 0, 0}),
       "north bound"},
      {"zone",
       write_raster(dir, {"zone", RASTER_PROJ_UTM, RASTER_GRID_UTM, 7e6, 6.9e6, 4e5, 5e5, 1, 75}),
       "is not a zone"},
      {"no grid",
       write_raster(dir, {"none", RASTER_PROJ_GEOGRAPHIC, RASTER_GRID_NONE, 29, 23, 2, 9, 0, 0}),
       "no geographic or UTM grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&area, 0, sizeof area);
    s.steps.clear();
    if (c.path.empty()) {
      s.open_file("Locate the VANU RASTER file...").cancel();
    } else {
      s.open_file("Locate the VANU RASTER file...").choose(c.path);
      if (c.reader) s.error(c.reader);
      s.error(tkscript::contains(c.message));
    }
    run();
    EXPECT_EQ(0, aoi_from_raster_file(&area));
    EXPECT_EQ("", tkscript::finish()) << shown();
    EXPECT_EQ(1, area.cancelled);
  }
}

}  // namespace
