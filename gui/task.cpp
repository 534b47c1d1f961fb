// Start-up of the windowed program and its task window: the application's
// configuration, the task window's events, and the guard that lets one task
// run at a time.
#include "adrg/adrg_doors.h"
#include "adri/adri.h"
#include "core/iface.h"
#include "gui/gui.h"
#include "gui/resources.h"

namespace {

// ---- the commands of menu bar 1022 ----

// The four extraction items of a product submenu (modes 0 CPZIE, 1 GEZ,
// 2 GEIE, 3 raster file) and the product word they dispatch.
struct extraction_items {
  const char* word;
  int32_t ids[4];
};
const extraction_items kExtractionItems[] = {
    {"ADRG", {1032, 1033, 1034, 1099}},  {"ADRI", {1010, 1011, 1012, 1100}},
    {"CIB", {1081, 1082, 1083, 1101}},   {"CAC", {1047, 1058, 1059, 1102}},
    {"CADRG", {1020, 1021, 1062, 1103}}, {"DBDB5", {1046, 1060, 1061, 1104}},
    {"DBDBV", {1114, 1115, 1116, 1117}}, {"DTED", {1055, 1056, 1057, 1105}},
    {"ASRP", {1076, 1079, 1080, 1106}},  {"USRP", {1091, 1092, 1093, 1107}},
    {"SRG", {1096, 1097, 1098, 1108}},   {"CRP", {1120, 1121, 1122, 1123}},
    {"IT", {1109, 1110, 1111, 1112}},
};

// The browse items and the browse type each dispatches.
struct browse_item {
  int32_t id;
  const char* browse_type;
};
const browse_item kBrowseItems[] = {
    {1029, "ADRG"},
    {1007, "ADRI"},
    {1084, "RPF TOC"},
    {1085, "RPF FRAMEFILE"},
    {1027, "CAC"},
    {1063, "RPF TOC"},
    {1064, "RPF FRAMEFILE"},
    {1072, "DTED AREALIST"},
    {1073, "DTED README"},
    {1074, "DTED SINGLECELL"},
    {1088, "DGIWG"},
    {1089, "DGIWG"},
    {1094, "DGIWG"},
    {1119, "CRP"},
    {1044, "IT"},
};

// The overview and legend items call their front doors directly.
struct door_item {
  int32_t id;
  int32_t (*door)(void);
};
const door_item kDoorItems[] = {
    {1031, adrg_overview_entry},
    {1124, adrg_legend_entry},
    {1009, adri_overview_entry},
};

bool task_running = false;
// The user closed the task window or asked to quit while a task ran.
bool quit_requested = false;

// Ends the program now, or, while a task runs, cancels the task (as its
// status window's Cancel button does) and ends the program once it is over.
void end_program() {
  if (task_running) {
    quit_requested = true;
    status_cancel_flag = 1;
    gui_messages_cancelled();
    return;
  }
  tk_app_destroy();
}

}  // namespace

int gui_main(int argc, char** argv) {
  if (!iGetDir(&startup_dir)) startup_dir.path[0] = '\0';
  settings.add_etopo5 = 0;
  const tk_app_config config = {RES_MENU_BAR, DLG_ABOUT, RES_ACCELERATORS,
                                "ostrandw",   "qelt",    "Ostrand 2.1.3"};
  tk_app_create(argc, argv, task_handler, &config);
  return 0;
}

int16_t task_can_close(void) { return 1; }

long task_handler(tk_win win, tk_event* ev) {
  switch (ev->type) {
    case EV_CREATE:
      if (tk_vobj_get_attr(TK_SCREEN, ATTR_NATIVE_MENUS) == 0) {
        tk_menu_set_item_enabled(win, CMD_FONT_MENU, true);
        tk_menu_set_item_enabled(win, CMD_HELP_MENU, true);
        tk_menu_update(win);
      }
      help_install_hook();
      break;
    case EV_DESTROY:
      help_shutdown();
      break;
    case EV_CLOSE:
      if (task_can_close()) end_program();
      break;
    case EV_COMMAND:
      // Each command is a task: the menus stay greyed until it has ended.
      if (gui_task_begin(win)) {
        menu_command(win, ev);
        gui_task_end(win);
      }
      break;
    case EV_QUIT:
      if (!ev->query) {
        end_program();
      } else if (task_can_close()) {
        if (task_running)
          end_program();  // quits once the task has ended
        else
          tk_app_allow_quit();
      }
      break;
    default:
      break;
  }
  return 0;
}

menu_action menu_lookup(int32_t id) {
  menu_action action = {MENU_NOTHING, nullptr, 0, nullptr};
  if (id < 1007 || id > 1124) return action;
  if (id == M_FILE_EXIT) {
    action.kind = MENU_EXIT;
    return action;
  }
  for (const extraction_items& items : kExtractionItems)
    for (int32_t mode = 0; mode < 4; ++mode)
      if (items.ids[mode] == id) return menu_action{MENU_IMPORT, items.word, mode, nullptr};
  for (const browse_item& item : kBrowseItems)
    if (item.id == id) return menu_action{MENU_BROWSE, item.browse_type, 0, nullptr};
  for (const door_item& item : kDoorItems)
    if (item.id == id) return menu_action{MENU_DOOR, nullptr, 0, item.door};
  return action;
}

void menu_command(tk_win win, tk_event* ev) {
  const menu_action action = menu_lookup(ev->cmd.tag);
  switch (action.kind) {
    case MENU_IMPORT:
      gui_import_dispatch(action.word, action.mode);
      break;
    case MENU_BROWSE:
      gui_browse_dispatch(action.word);
      break;
    case MENU_DOOR:
      action.door();
      break;
    case MENU_EXIT:
      tk_vobj_destroy(win);
      break;
    case MENU_NOTHING:
      break;
  }
}

bool gui_task_begin(tk_win task) {
  if (task_running) return false;
  task_running = true;
  quit_requested = false;
  finished_enabled = 0;  // each task's lists start without "Finished"
  gui_messages_begin();
  tk_menu_set_bar_enabled(task, false);
  return true;
}

void gui_task_end(tk_win task) {
  task_running = false;
  gui_messages_end();
  tk_menu_set_bar_enabled(task, true);
  if (quit_requested) {
    quit_requested = false;
    tk_app_destroy();
  }
}

bool gui_task_running(void) { return task_running; }

void gui_run_reset(void) {
  // The windows first: their handlers may still look at the task.
  tk_app_reset();
  help_shutdown();
  task_running = false;
  quit_requested = false;
  finished_enabled = 0;
  status_window = TK_NO_WIN;
  status_start_text[0] = '\0';
  status_cancel_flag = 0;
  gui_open_file_forget();
  gui_messages_run_reset();
  browse_run_reset();
  output_run_reset();
  queries_run_reset();
}

bool gui_task_cancelled(void) { return task_running && quit_requested; }
