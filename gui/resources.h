// Resource ids of the windowed program: menu bar, accelerators, dialogs and
// the control ids and command ids that its code names. The tables themselves
// are in gui/resources.cpp.
#pragma once
#include <cstdint>

enum : int32_t {
  RES_MENU_BAR = 1022,
  RES_ACCELERATORS = 9001,
  DLG_AOI = 101,           // "Define Area Of Interest"
  DLG_ADRG_SELECT = 102,   // "ADRG Text File Select"
  DLG_ADRI_SELECT = 105,   // "ADRI Text File Select"
  DLG_CRG_SELECT = 106,    // "CRG Text File Select" (shown by nothing)
  DLG_LIST = 107,          // "Standard Listbox Dialog"
  DLG_DGIWG_SELECT = 108,  // "DGIWG Text File Select"
  DLG_ABOUT = 112,         // "About Ostrand"
};

// Controls every dialog shares.
enum : int32_t { CTL_OK = 1, CTL_CANCEL = 2 };

// Dialog 107.
enum : int32_t { CTL_LIST_ROWS = 3, CTL_LIST_FINISHED = 4 };

// Dialogs 102, 106 and 108 (105 has no source file box: its quality box is 6
// and its all box 7).
enum : int32_t {
  CTL_SELECT_CAPTION = 3,
  CTL_SELECT_THF = 4,
  CTL_SELECT_GEN = 5,
  CTL_SELECT_SOU = 6,
  CTL_SELECT_QAL = 7,
  CTL_SELECT_ALL = 8,
  CTL_ADRI_QAL = 6,
  CTL_ADRI_ALL = 7,
};

// Dialog 101: group boxes, edits (with the record field each shows), units
// radio buttons and the labels of the edits.
enum : int32_t {
  CTL_AOI_ZOOM_GROUP = 3,
  CTL_AOI_IMAGE_GROUP = 4,
  CTL_AOI_UNITS_GROUP = 5,
  CTL_AOI_CENTER_LAT = 6,    // centerlat: centre latitude or northing
  CTL_AOI_CENTER_LON = 7,    // centerlon: centre longitude, easting or MGRS
  CTL_AOI_TOP = 8,           // top: latitude, northing or upper-left MGRS
  CTL_AOI_LEFT = 9,          // left: longitude or easting
  CTL_AOI_RIGHT = 10,        // right: longitude or easting
  CTL_AOI_BOTTOM = 11,       // bottom: latitude, northing or lower-right MGRS
  CTL_AOI_ZONE = 12,         // utm_zone in the extents modes
  CTL_AOI_CENTER_ZONE = 13,  // utm_zone in the centre-point mode
  CTL_AOI_ZOOM = 14,
  CTL_AOI_SIZE_X = 15,
  CTL_AOI_SIZE_Y = 16,
  CTL_AOI_DD = 17,
  CTL_AOI_DMS = 18,
  CTL_AOI_UTM = 19,
  CTL_AOI_MGRS = 20,
  CTL_AOI_ZONE_LABEL = 21,
  CTL_AOI_CENTER_ZONE_LABEL = 22,
  CTL_AOI_CENTER_LAT_LABEL = 23,
  CTL_AOI_CENTER_LON_LABEL = 24,
  CTL_AOI_TOP_LABEL = 25,
  CTL_AOI_LEFT_LABEL = 26,
  CTL_AOI_RIGHT_LABEL = 27,
  CTL_AOI_BOTTOM_LABEL = 28,
  CTL_AOI_ZOOM_LABEL = 29,
  CTL_AOI_SIZE_X_LABEL = 30,
  CTL_AOI_SIZE_Y_LABEL = 31,
};

// Menu bar 1022: the menus themselves and the commands the code names. The
// product items (1007 to 1124) are listed in the table.
enum : int32_t {
  MENU_FILE = 1001,
  MENU_EDIT = 1002,
  MENU_KAVO_IMPORT = 1003,
  MENU_INTERNATIONAL_IMPORT = 1004,
  M_FILE_PRINT = 1035,
  M_FILE_EXIT = 1040,
  M_FILE_PRINTER_SETUP = 1041,
  M_EDIT_CUT = 1050,
  M_EDIT_COPY = 1051,
  M_EDIT_PASTE = 1052,
  M_EDIT_CHANGE_DEFAULTS = 1054,
  M_FILE_SAVE_AS = 1086,
};

// The toolkit's editing commands (accelerators of edit fields).
enum : int32_t {
  CMD_EDIT_UNDO = 32026,
  CMD_EDIT_CUT = 32027,
  CMD_EDIT_COPY = 32028,
  CMD_EDIT_PASTE = 32029,
  CMD_EDIT_CLEAR = 32030,
};
