// ostrandw_dialog_demo: windows of the windowed program on the real (FLTK)
// back end without an import behind them, for the Xvfb test and the
// screenshots.
//
//   ostrandw_dialog_demo status   the status window of a long task:
//                                 "ADRG Area Import" counts to 100 percent in
//                                 about 20 seconds; exit status 0 at 100, 3
//                                 when the user cancelled
//   ostrandw_dialog_demo list     the image format list; exit status the
//                                 format code chosen (24: none)
//   ostrandw_dialog_demo select   the ADRG text-file selection; exit status
//                                 the flags THF, GEN, SOU, QAL, all as bits
//                                 0 to 4
//   ostrandw_dialog_demo note     the error box of a frame file with a long
//                                 path; exit status 0
//   ostrandw_dialog_demo ask      the questions "What output type?", "What
//                                 interpolation method" and the output size
//                                 ("Continue"); exit status the three answers
//                                 as bits 0 to 2 (1: the second button)
//   ostrandw_dialog_demo corner   the DTED single-cell prompt "Enter browse
//                                 file SW Corner (Lat, Lon)", asked again
//                                 after an entry without a comma; prints
//                                 the cell's names ("s11 w076"); exit status
//                                 0, 2 when cancelled
//   ostrandw_dialog_demo print    a browse window "Print Test" of 300 lines
//                                 ("Line 001 of 300 ..."): its Printer Setup,
//                                 then its Print; exit status 0
// Exit status 1 when a window could not be opened or the word is unknown.
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstring>

#include "core/iface.h"
#include "core/list.h"
#include "gui/gui.h"
#include "gui/toolkit_model.h"
#include "gui/resources.h"

namespace {

int print_demo() {
  TEXT_LIST lines;
  lines.list = list_new();
  for (int i = 1; i <= 300; ++i) {
    char text[80];
    std::snprintf(text, sizeof text, "Line %03d of 300 printed from a browse window\n", i);
    char* copy = static_cast<char*>(iAlloc(std::strlen(text) + 1));
    if (!copy) return 1;
    std::memcpy(copy, text, std::strlen(text) + 1);
    list_append(lines.list, copy);
  }
  iShowList("Print Test", &lines);
  list_free_items(lines.list, nullptr);
  list_dispose(lines.list);
  tk_win browse = TK_NO_WIN;
  for (tk_win win : tk_model_windows())
    if (tk_vobj_get_type(win) == W_DOC) browse = win;
  if (browse == TK_NO_WIN) return 1;
  tk_user_command(browse, M_FILE_PRINTER_SETUP);
  tk_user_command(browse, M_FILE_PRINT);
  tk_vobj_destroy(browse);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!iGetDir(&startup_dir) || argc != 2) return 1;
  if (std::strcmp(argv[1], "list") == 0) return iGetImageFormat();
  if (std::strcmp(argv[1], "select") == 0) {
    browse_select flags;
    std::memset(&flags, 0, sizeof flags);
    if (tk_dlg_create_res(W_MODAL, DLG_ADRG_SELECT, DLG_102_handler, &flags) == TK_NO_WIN) return 1;
    return flags.thf | flags.gen << 1 | flags.sou << 2 | flags.qal << 3 | flags.all << 4;
  }
  if (std::strcmp(argv[1], "print") == 0) return print_demo();
  if (std::strcmp(argv[1], "corner") == 0) {
    char lat[32], lon[32];
    if (iGetSwCorner(lat, lon) != 1) return 2;
    std::printf("%s %s\n", lat, lon);
    return 0;
  }
  if (std::strcmp(argv[1], "note") == 0) {
    iError("Skipping frame file %s",
           "/media/cdrom/CADRG/RPF/ZONE1/NORTH_SEA_AND_BALTIC_APPROACHES/0001A1B2.TL1");
    return 0;
  }
  if (std::strcmp(argv[1], "ask") == 0) {
    int32_t depth = 0, interpolation = 0;
    iGetImageDepth(&depth);
    iGetImageInterpolation(&interpolation);
    const int16_t go_on = iConfirmSize(3000, 4000);
    return (depth == 0 ? 1 : 0) | (interpolation != 0 ? 2 : 0) | (go_on == 1 ? 0 : 4);
  }
  if (std::strcmp(argv[1], "status") != 0) return 1;
  if (iStatusStart("ADRG Area Import", "  Initializing...") != 1) return 1;
  for (long percent = 0; percent <= 100; percent += 5) {
    char text[64];
    std::snprintf(text, sizeof text, "%ld Percent Complete", percent);
    for (int step = 0; step < 10; ++step) {
      if (iStatusUpdate("ADRG Area Import", text) != 1) return 3;
      usleep(100000);
    }
  }
  iStatusEnd();
  return 0;
}
