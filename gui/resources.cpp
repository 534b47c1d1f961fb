// The windowed program's resources as data: menu bar 1022, accelerator
// table 9001, dialogs 101, 102, 105, 106, 107, 108 and 112, and the string
// table. Dialog rectangles are in dialog units (top, left, bottom, right).
#include <cstring>
#include <iterator>

#include "gui/resources.h"
#include "gui/toolkit.h"

namespace {
// The tables keep one row per entry as laid out here.
// clang-format off

constexpr tk_win_def D(int32_t type, int32_t top, int32_t left, int32_t bottom, int32_t right,
                       const char* text, int32_t id = 0, uint32_t flags = 0) {
  // Builds one dialog row: the rectangle goes in as top, left, bottom, right in dialog units, the
  // control id defaults to 0, the flags default to none, and the last three fields are left null
  // and zero. For example D(WC_PUSHBUTTON, 184, 60, 198, 120, "OK", 1, CTL_FLAG_DEFAULT) is the
  // default button of dialog 101, 14 units tall and 60 wide.
  return tk_win_def{type, {top, left, bottom, right}, text, id, flags, TK_UNITS_DIALOG,
                    nullptr, 0, 0};
}
// The row that closes each dialog array: type W_END with an empty rectangle and no text. The
// dialogs table below gives each array by pointer alone, with no count beside it as menus and
// accels have, so this row is what marks where a dialog's controls stop.
constexpr tk_win_def END = D(W_END, 0, 0, 0, 0, nullptr);

// ---- menu bar 1022 ----

// The four extraction items of a product submenu, modes 0 to 3.
#define EXTRACTION_ITEMS(depth, cpzie, gez, geie, raster)                    \
  {depth, cpzie, "&Center Point, Zoom, and Image Extents", 0},              \
      {depth, gez, "Geographic &Extents and Zoom", 0},                       \
      {depth, geie, "Geographic Extents and &Image Extents", 0},             \
      {depth, raster, "Raster File", 0}
// The same four ids in the same order as EXTRACTION_ITEMS, but with labels that have no '&', so
// these items get no keyboard mnemonic; the International Import submenus use it.
#define PLAIN_EXTRACTION_ITEMS(depth, cpzie, gez, geie, raster)              \
  {depth, cpzie, "Center Point, Zoom, and Image Extents", 0},               \
      {depth, gez, "Geographic Extents and Zoom", 0},                        \
      {depth, geie, "Geographic Extents and Image Extents", 0},              \
      {depth, raster, "Raster File", 0}

// One row per menu entry in display order: nesting depth (0 for a menu on the bar, 1 for its
// items, 2 and deeper for submenus), command id, label and MF_ flags. A row with id 0 that is
// followed by deeper rows heads a submenu, so moving a row can move it into another submenu.
// EXTRACTION_ITEMS(3, 1032, 1033, 1034, 1099) expands to four depth-3 rows with ids 1032, 1033,
// 1034 and 1099.
const tk_menu_row menu_bar_rows[] = {
    {0, MENU_FILE, "&File", 0},
    {1, MENU_KAVO_IMPORT, "&KAVO Import", 0},
    {2, 0, "ADR&G", 0},
    {3, 1029, "&Browse ADRG Textual Data", 0},
    {3, 1031, "ADRG &Overview Image", 0},
    {3, 1124, "ADRG &Legend Images", 0},
    EXTRACTION_ITEMS(3, 1032, 1033, 1034, 1099),
    {2, 0, "ADR&I", 0},
    {3, 1007, "&Browse ADRI Textual Data", 0},
    {3, 1009, "ADRI &Overview Image", 0},
    EXTRACTION_ITEMS(3, 1010, 1011, 1012, 1100),
    {2, 0, "&CIB", 0},
    {3, 0, "Browse CIB Textual Data", 0},
    {4, 1084, "Table Of Contents", 0},
    {4, 1085, "Frame File", 0},
    {3, 1081, "Center Point, Zoom, and Image Extents", 0},
    {3, 1082, "Geographic Extents and Zoom", 0},
    {3, 1083, "Geographics Extents and Image Extents", 0},
    {3, 1101, "Raster File", 0},
    {2, 0, "C&AC", 0},
    {3, 1027, "&Browse CAC Textual Data", 0},
    EXTRACTION_ITEMS(3, 1047, 1058, 1059, 1102),
    {2, 0, "CA&DRG", 0},
    {3, 0, "&Browse CADRG Textual Data", 0},
    {4, 1063, "&Table of Contents", 0},
    {4, 1064, "&Frame File", 0},
    EXTRACTION_ITEMS(3, 1020, 1021, 1062, 1103),
    {2, 0, "DBDB&5 ", 0},
    EXTRACTION_ITEMS(3, 1046, 1060, 1061, 1104),
    {2, 0, "DBDB&V ", 0},
    EXTRACTION_ITEMS(3, 1114, 1115, 1116, 1117),
    {2, 0, "D&TED ", 0},
    {3, 0, "&Browse DTED Textual Data", 0},
    {4, 1072, "&Area List", 0},
    {4, 1073, "&Readme File", 0},
    {4, 1074, "&Single Cell", 0},
    EXTRACTION_ITEMS(3, 1055, 1056, 1057, 1105),
    {1, MENU_INTERNATIONAL_IMPORT, "&International Import", 0},
    {2, 0, "ASRP", 0},
    {3, 1088, "Browse ASRP Textual Data", 0},
    PLAIN_EXTRACTION_ITEMS(3, 1076, 1079, 1080, 1106),
    {2, 0, "USRP", 0},
    {3, 1089, "Browse USRP Textual Data", 0},
    PLAIN_EXTRACTION_ITEMS(3, 1091, 1092, 1093, 1107),
    {2, 0, "SRG", 0},
    {3, 1094, "Browse SRG Textual Data", 0},
    PLAIN_EXTRACTION_ITEMS(3, 1096, 1097, 1098, 1108),
    {2, 0, "CRP", 0},
    {3, 1119, "Browse CRP Textual Data", 0},
    PLAIN_EXTRACTION_ITEMS(3, 1120, 1121, 1122, 1123),
    {2, 0, "NORDIC", 0},
    {3, 1044, "Browse IT Textual Data", 0},
    {3, 1109, "Center Point, Zoom, and Image Extents", 0},
    {3, 1110, "Geographics Extents and Zoom", 0},
    {3, 1111, "Geographic Extents and Image Extents", 0},
    {3, 1112, "Raster File", 0},
    {1, 0, "", MF_SEPARATOR},
    {1, M_FILE_SAVE_AS, "Save As...", MF_GREYED},
    {1, M_FILE_PRINT, "&Print", MF_GREYED},
    {1, M_FILE_PRINTER_SETUP, "Printer &Setup", MF_GREYED},
    {1, 0, "", MF_SEPARATOR},
    {1, M_FILE_EXIT, "E&xit", 0},
    {0, MENU_EDIT, "&Edit", 0},
    {1, M_EDIT_CUT, "&Cut", MF_GREYED},
    {1, M_EDIT_COPY, "C&opy", MF_GREYED},
    {1, M_EDIT_PASTE, "&Paste", MF_GREYED},
    {1, M_EDIT_CHANGE_DEFAULTS, "Change &Defaults", MF_GREYED},
    // The Font and Help menus start greyed; the task window enables them
    // when the platform does not manage them itself.
    {0, CMD_FONT_MENU, "Fon&t", MF_GREYED},
    {1, CMD_FONT_SELECT, "&Select...", 0},
    {0, CMD_HELP_MENU, "&Help", MF_GREYED},
    {1, CMD_HELP_CONTENTS, "&Contents", 0},
    {1, CMD_HELP_SEARCH, "&Search for help on...", 0},
    {1, CMD_HELP_USING, "&How to use help", 0},
    {1, 0, "", MF_SEPARATOR},
    {1, CMD_HELP_ABOUT, "&About...", 0},
};

#undef EXTRACTION_ITEMS
#undef PLAIN_EXTRACTION_ITEMS

// The single menu resource, RES_MENU_BAR (1022). Its row count comes from std::size, so the rows
// need no closing row and adding a row needs no other change.
const tk_menu_res menus[] = {{RES_MENU_BAR, menu_bar_rows, std::size(menu_bar_rows)}};

// ---- accelerator table 9001 ----

const tk_accel accel_keys[] = {
    {TK_KEY_BACKSPACE, TK_MOD_ALT, CMD_EDIT_UNDO},
    {'Z', TK_MOD_CTRL, CMD_EDIT_UNDO},
    {TK_KEY_DELETE, TK_MOD_SHIFT, CMD_EDIT_CUT},
    {'X', TK_MOD_CTRL, CMD_EDIT_CUT},
    {TK_KEY_INSERT, TK_MOD_CTRL, CMD_EDIT_COPY},
    {'C', TK_MOD_CTRL, CMD_EDIT_COPY},
    {TK_KEY_INSERT, TK_MOD_SHIFT, CMD_EDIT_PASTE},
    {'V', TK_MOD_CTRL, CMD_EDIT_PASTE},
    {TK_KEY_DELETE, TK_MOD_CTRL, CMD_EDIT_CLEAR},
    {TK_KEY_F1, TK_MOD_ALT, CMD_HELP_CONTENTS},
    {TK_KEY_F1, TK_MOD_CTRL, CMD_HELP_SEARCH},
    {TK_KEY_DELETE, TK_MOD_SHIFT, M_EDIT_CUT},
    {TK_KEY_INSERT, TK_MOD_CTRL, M_EDIT_COPY},
    {TK_KEY_INSERT, TK_MOD_SHIFT, M_EDIT_PASTE},
};

// Accelerator table RES_ACCELERATORS (9001): each entry is a key, a modifier and a command id, and
// the count comes from std::size. The first eleven entries send the toolkit's CMD_ commands. The
// last three send the menu bar's M_EDIT_ ids for key pairs that also appear earlier in the table.
const tk_accel_res accels[] = {{RES_ACCELERATORS, accel_keys, std::size(accel_keys)}};

// ---- dialogs ----

// 101: the area of interest.
const tk_win_def dialog_101[] = {
    D(W_MODAL, 0, 0, 204, 264, "Define Area Of Interest"),
    D(WC_PUSHBUTTON, 184, 60, 198, 120, "OK", 1, CTL_FLAG_DEFAULT),
    D(WC_PUSHBUTTON, 184, 144, 198, 204, "Cancel", 2),
    D(WC_GROUPBOX, 148, 4, 176, 84, "", 3),
    D(WC_GROUPBOX, 148, 90, 176, 260, "", 4),
    D(WC_GROUPBOX, 4, 4, 30, 260, "", 5),
    D(WC_EDIT, 127, 8, 139, 100, "", 6),
    D(WC_EDIT, 127, 164, 139, 256, "", 7),
    D(WC_EDIT, 49, 84, 61, 180, "", 8),
    D(WC_EDIT, 75, 8, 87, 100, "", 9),
    D(WC_EDIT, 75, 164, 87, 256, "", 10),
    D(WC_EDIT, 101, 84, 113, 180, "", 11),
    D(WC_EDIT, 75, 108, 87, 156, "", 12),
    D(WC_EDIT, 127, 108, 139, 156, "", 13),
    D(WC_EDIT, 152, 42, 164, 80, "1.00", 14),
    D(WC_EDIT, 152, 132, 164, 170, "", 15),
    D(WC_EDIT, 152, 214, 164, 256, "", 16),
    D(WC_RADIOBUTTON, 16, 8, 26, 50, "DD", 17),
    D(WC_RADIOBUTTON, 16, 58, 26, 100, "DMS", 18),
    D(WC_RADIOBUTTON, 16, 108, 26, 150, "UTM", 19),
    D(WC_RADIOBUTTON, 16, 158, 26, 204, "MGRS", 20),
    D(WC_TEXT, 66, 108, 74, 156, "Zone", 21),
    D(WC_TEXT, 118, 108, 126, 156, "Zone", 22),
    D(WC_TEXT, 118, 8, 126, 100, "Center Latitude", 23),
    D(WC_TEXT, 118, 164, 126, 256, "Center Longitude", 24),
    D(WC_TEXT, 40, 84, 48, 180, "Top Latitude", 25),
    D(WC_TEXT, 66, 8, 74, 100, "Left Longitude", 26),
    D(WC_TEXT, 66, 164, 74, 256, "Right Longitude", 27),
    D(WC_TEXT, 92, 84, 100, 180, "Bottom Latitude", 28),
    D(WC_TEXT, 154, 8, 162, 40, "Zoom", 29),
    D(WC_TEXT, 154, 94, 162, 130, "Image X", 30),
    D(WC_TEXT, 154, 176, 162, 212, "Image Y", 31),
    D(WC_TEXT, 7, 8, 15, 90, "Geographic Units", 32),
    D(WC_GROUPBOX, 34, 4, 144, 260, "", 33),
    END,
};

// 102, 106 and 108: header files of a listing (106 adds the index files).
#define TEXT_FILE_BOXES                                                    \
  D(WC_CHECKBOX, 24, 16, 34, 190, "Transmittal Header File", 4),           \
      D(WC_CHECKBOX, 38, 16, 48, 190, "General Information File", 5),      \
      D(WC_CHECKBOX, 52, 16, 62, 190, "Source Information File", 6),       \
      D(WC_CHECKBOX, 66, 16, 76, 190, "Quality Information File", 7),      \
      D(WC_CHECKBOX, 80, 16, 90, 190, "All / None Of The Above", 8)
// OK (id 1, the default) and Cancel (id 2), each 14 units tall, with a top that puts them 8 units
// above the dialog's bottom edge. Dialog 102 is 122 tall and uses 100 (100 + 14 = 114), 105 is 108
// tall and uses 86, and 106 is 150 tall and uses 128. A dialog that changes height needs its
// argument moved by the same amount.
#define SELECT_BUTTONS(top)                                                \
  D(WC_PUSHBUTTON, top, 30, top + 14, 80, "OK", 1, CTL_FLAG_DEFAULT),      \
      D(WC_PUSHBUTTON, top, 110, top + 14, 160, "Cancel", 2)

// The caption row's rectangle sets the dialog size, 122 by 200 units. The five TEXT_FILE_BOXES
// check boxes step down 14 units at a time from 24 to 80, and ids 3 to 8 are the CTL_SELECT_
// values.
const tk_win_def dialog_102[] = {
    D(W_MODAL, 0, 0, 122, 200, "ADRG Text File Select"),
    SELECT_BUTTONS(100),
    D(WC_TEXT, 8, 8, 18, 190, "ADRG Textual Data Selection", 3),
    TEXT_FILE_BOXES,
    END,
};

// Four check boxes rather than five: with no Source Information box, Quality takes id 6 and All /
// None takes id 7. That is why CTL_ADRI_QAL and CTL_ADRI_ALL exist, and why this dialog is 14
// units shorter than 102.
const tk_win_def dialog_105[] = {
    D(W_MODAL, 0, 0, 108, 200, "ADRI Text File Select"),
    SELECT_BUTTONS(86),
    D(WC_TEXT, 8, 8, 18, 190, "ADRI Textual Data Selection", 3),
    D(WC_CHECKBOX, 24, 16, 34, 190, "Transmittal Header File", 4),
    D(WC_CHECKBOX, 38, 16, 48, 190, "General Information File", 5),
    D(WC_CHECKBOX, 52, 16, 62, 190, "Quality Information File", 6),
    D(WC_CHECKBOX, 66, 16, 76, 190, "All / None Of The Above", 7),
    END,
};

// Adds ids 9 and 10, keeping the 14-unit step after the All / None box at 80 (94, then 108). The
// dialog grows to 150 so that the buttons at 128 clear them.
const tk_win_def dialog_106[] = {
    D(W_MODAL, 0, 0, 150, 200, "CRG Text File Select"),
    SELECT_BUTTONS(128),
    D(WC_TEXT, 8, 8, 18, 190, "CRG Textual Data Selection", 3),
    TEXT_FILE_BOXES,
    D(WC_CHECKBOX, 94, 16, 104, 190, "Global Index File", 9),
    D(WC_CHECKBOX, 108, 16, 118, 190, "Regional Index File", 10),
    END,
};

// Same layout and ids as 102; only the caption and the heading text differ.
const tk_win_def dialog_108[] = {
    D(W_MODAL, 0, 0, 122, 200, "DGIWG Text File Select"),
    SELECT_BUTTONS(100),
    D(WC_TEXT, 8, 8, 18, 190, "DGIWG Textual Data Selection", 3),
    TEXT_FILE_BOXES,
    END,
};

#undef TEXT_FILE_BOXES
#undef SELECT_BUTTONS

// 107: the list dialog; its caption is replaced by the question's title.
const tk_win_def dialog_107[] = {
    D(W_MODAL, 0, 0, 140, 220, "Standard Listbox Dialog"),
    D(WC_PUSHBUTTON, 114, 10, 128, 66, "OK", 1, CTL_FLAG_DEFAULT),
    D(WC_PUSHBUTTON, 114, 82, 128, 138, "Cancel", 2),
    D(WC_LISTBOX, 8, 8, 106, 212, "", 3),
    D(WC_PUSHBUTTON, 114, 154, 128, 210, "Finished", 4),
    END,
};

// 112: the about box.
const tk_win_def dialog_112[] = {
    D(W_MODAL, 0, 0, 92, 180, "About Ostrand"),
    D(WC_TEXT, 10, 10, 20, 170, "Ostrand 2.1.3", 1),
    D(WC_TEXT, 28, 10, 38, 170, "Developed by", 2),
    D(WC_TEXT, 40, 10, 50, 170, "the Ostrand developers", 3),
    D(WC_PUSHBUTTON, 66, 64, 80, 116, "OK", 4, CTL_FLAG_DEFAULT),
    END,
};

// Maps each DLG_ id to its row array for tk_res_dialog; each array's length is found from its END
// row.
const tk_dialog_res dialogs[] = {
    {DLG_AOI, dialog_101},          {DLG_ADRG_SELECT, dialog_102}, {DLG_ADRI_SELECT, dialog_105},
    {DLG_CRG_SELECT, dialog_106},   {DLG_LIST, dialog_107},        {DLG_DGIWG_SELECT, dialog_108},
    {DLG_ABOUT, dialog_112},
};

// ---- string table ----

const tk_string_res strings[] = {
    {1, "Top Latitude"},       {3, "Left Longitude"},         {5, "Right Longitude"},
    {7, "Bottom Latitude"},    {9, "Top Northing"},           {11, "Left Easting"},
    {13, "Right Easting"},     {15, "Bottom Northing"},       {17, "Zone"},
    {19, "Center Latitude"},   {21, "Center Longitude"},      {23, "Center Northing"},
    {25, "Center Easting"},    {27, "Upper Left Coordinate"}, {29, "Lower Right Coordinate"},
    {31, "Center Coordinate"},
};

// clang-format on
}  // namespace

// Linear search that returns the first entry with the id, or nullptr for an id not in the table,
// such as 103. The pointer is into a namespace-scope table and stays valid for the whole run.
const tk_dialog_res* tk_res_dialog(int32_t id) {
  for (const tk_dialog_res& res : dialogs)
    if (res.id == id) return &res;
  return nullptr;
}

// Same search over menus, which holds only RES_MENU_BAR, so any other id gives nullptr.
const tk_menu_res* tk_res_menu(int32_t id) {
  for (const tk_menu_res& res : menus)
    if (res.id == id) return &res;
  return nullptr;
}

// Same search over accels, where only RES_ACCELERATORS is found.
const tk_accel_res* tk_res_accel(int32_t id) {
  for (const tk_accel_res& res : accels)
    if (res.id == id) return &res;
  return nullptr;
}

// Copies the string with this id into the buffer, cut to capacity - 1 characters and always ended
// by a NUL, and returns the buffer. An id not in the table gives nullptr and leaves the buffer
// untouched; only odd ids 1 to 31 exist, so 2 gives nullptr. For example, id 3, "Left Longitude"
// (14 characters), into capacity 8 gives "Left Lo".
char* tk_res_get_str(int32_t id, char* buffer, size_t capacity) {
  // With a capacity of 0, the capacity - 1 below would wrap to the largest size_t, so that case is
  // refused before anything is written.
  if (!buffer || capacity == 0) return nullptr;
  for (const tk_string_res& res : strings) {
    if (res.id != id) continue;
    size_t length = std::strlen(res.text);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(buffer, res.text, length);
    buffer[length] = '\0';
    return buffer;
  }
  return nullptr;
}
