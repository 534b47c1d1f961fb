// Selection dialogs: the list dialog 107 behind iListSelect, and the
// text-file selection dialogs 102, 105 and 108 that choose the header files
// of a listing. In every one of them the close box is Cancel.
#include <cstring>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/list.h"
#include "gui/gui.h"
#include "gui/resources.h"

int32_t finished_enabled = 0;

namespace {

// The lists (by title) in which a row was taken since finished_enabled was
// last 0: Finished is offered only when such a list is asked again (the
// library's repeated picks), never in another list, where it would only
// act as Cancel.
std::vector<std::string> confirmed_lists;

bool offers_finished(const char* title) {
  if (finished_enabled == 0) {
    confirmed_lists.clear();
    return false;
  }
  for (const std::string& list : confirmed_lists)
    if (list == title) return true;
  return false;
}

void confirm_list(const char* title) {
  if (!offers_finished(title)) confirmed_lists.emplace_back(title);
  finished_enabled = 1;
}

// Copies the rows into a string list and from there into list box 3.
// Errors end the filling (the rows shown so far stay).
void fill_list(tk_win win, list_choice* choice) {
  tk_win list = tk_win_get_ctl(win, CTL_LIST_ROWS);
  tk_slist* strings = tk_slist_create();
  if (choice->rows && choice->rows->list) {
    LIST* rows = choice->rows->list;
    rows->now = rows->root;
    while (const char* row = static_cast<const char*>(list_next(rows)))
      tk_slist_add_at_elt(strings, nullptr, row, 0);
  }
  tk_list_clear(list);
  tk_list_suspend(list);
  for (tk_slist_elt* elt = tk_slist_get_first(strings); elt;
       elt = tk_slist_get_next(strings, elt)) {
    const char* text = tk_slist_get(strings, elt, nullptr);
    if (!text) {
      tk_dm_post_error("Error in reading slist!");
      break;
    }
    if (!tk_list_add(list, -1, text)) {
      tk_dm_post_error("Cannot add to list box.");
      break;
    }
  }
  tk_list_set_sel(list, 0, true);
  tk_list_resume(list);
  tk_slist_destroy(strings);
}

}  // namespace

long DLG_107_handler(tk_win win, tk_event* ev) {
  list_choice* choice = static_cast<list_choice*>(tk_vobj_get_data(win));
  if (!choice) return 0;
  switch (ev->type) {
    case EV_CREATE:
      choice->chosen = 0;
      choice->stop = 0;
      tk_vobj_set_title(win, choice->title);
      if (!offers_finished(choice->title))
        tk_vobj_set_enabled(tk_win_get_ctl(win, CTL_LIST_FINISHED), false);
      fill_list(win, choice);
      // The rows belong to the dialog once it has opened.
      text_list_free(choice->rows);
      choice->rows = nullptr;
      break;
    case EV_DESTROY:
      help_forget_window(win);
      break;
    case EV_CLOSE:
      choice->stop = 1;
      tk_vobj_destroy(win);
      break;
    case EV_CONTROL:
      switch (ev->ctl.id) {
        case CTL_LIST_ROWS:
          if (!ev->ctl.dbl_click) break;
          [[fallthrough]];
        case CTL_OK: {
          int32_t row = tk_list_get_sel_index(tk_win_get_ctl(win, CTL_LIST_ROWS));
          if (row >= 0) choice->index = row;
          choice->chosen = 1;
          confirm_list(choice->title);
          tk_vobj_set_enabled(tk_win_get_ctl(win, CTL_LIST_FINISHED), true);
          tk_vobj_destroy(win);
          break;
        }
        case CTL_CANCEL:
          choice->stop = 1;
          tk_vobj_destroy(win);
          break;
        case CTL_LIST_FINISHED:
          choice->stop = 1;
          finished_enabled = 0;
          tk_vobj_destroy(win);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return 0;
}

// The rows always leave with the dialog: freed once it has opened, and
// freed here when it could not be created, so that no caller keeps a list
// whose owner is unclear.
int16_t gui_list_select(list_choice* choice) {
  if (!choice) return 0;
  if (tk_dlg_create_res(W_MODAL, DLG_LIST, DLG_107_handler, choice) == TK_NO_WIN) {
    text_list_free(choice->rows);
    choice->rows = nullptr;
    iError("Can't open dialog");
    return 0;
  }
  return choice->stop == 1 ? 0 : 1;
}

// A pick list of the library that the user stops ends the import as the
// user's choice: what the library says of it next is a note
// (gui_messages_list_stopped).
int16_t iListSelect(list_choice* choice) {
  const int16_t answer = gui_list_select(choice);
  if (answer == 0 && choice && choice->stop == 1) gui_messages_list_stopped();
  return answer;
}

void toggle_check_box(tk_win ctl) { tk_ctl_set_checked(ctl, !tk_ctl_is_checked(ctl)); }

namespace {

// The file boxes of a text-file selection dialog and the flags they set.
struct select_layout {
  int count;
  int32_t ids[4];
  int16_t browse_select::*flags[4];
  int32_t all_id;
};

const select_layout layout_102_108 = {
    4,
    {CTL_SELECT_THF, CTL_SELECT_GEN, CTL_SELECT_SOU, CTL_SELECT_QAL},
    {&browse_select::thf, &browse_select::gen, &browse_select::sou, &browse_select::qal},
    CTL_SELECT_ALL};
const select_layout layout_105 = {
    3,
    {CTL_SELECT_THF, CTL_SELECT_GEN, CTL_ADRI_QAL, 0},
    {&browse_select::thf, &browse_select::gen, &browse_select::qal, nullptr},
    CTL_ADRI_ALL};

void show_flags(tk_win win, const browse_select* select, const select_layout& layout) {
  for (int i = 0; i < layout.count; ++i)
    tk_ctl_set_checked(tk_win_get_ctl(win, layout.ids[i]), select->*layout.flags[i] == 1);
  tk_ctl_set_checked(tk_win_get_ctl(win, layout.all_id), select->all == 1);
}

void set_all_flags(browse_select* select, const select_layout& layout, int16_t value) {
  for (int i = 0; i < layout.count; ++i) select->*layout.flags[i] = value;
  select->all = value;
}

long select_handler(tk_win win, tk_event* ev, const select_layout& layout) {
  browse_select* select = static_cast<browse_select*>(tk_vobj_get_data(win));
  if (!select) return 0;
  switch (ev->type) {
    case EV_CREATE:
      set_all_flags(select, layout, 1);
      show_flags(win, select, layout);
      break;
    case EV_DESTROY:
      help_forget_window(win);
      break;
    case EV_CLOSE:
      set_all_flags(select, layout, 0);
      tk_vobj_destroy(win);
      break;
    case EV_CONTROL: {
      const int32_t id = ev->ctl.id;
      if (id == CTL_OK) {
        for (int i = 0; i < layout.count; ++i)
          select->*layout.flags[i] = tk_ctl_is_checked(tk_win_get_ctl(win, layout.ids[i])) ? 1 : 0;
        select->all = tk_ctl_is_checked(tk_win_get_ctl(win, layout.all_id)) ? 1 : 0;
        tk_vobj_destroy(win);
      } else if (id == CTL_CANCEL) {
        set_all_flags(select, layout, 0);
        tk_vobj_destroy(win);
      } else if (id == layout.all_id) {
        set_all_flags(select, layout, select->all == 1 ? 0 : 1);
        show_flags(win, select, layout);
      } else {
        for (int i = 0; i < layout.count; ++i) {
          if (layout.ids[i] != id) continue;
          int16_t& flag = select->*layout.flags[i];
          flag = flag == 1 ? 0 : 1;
          toggle_check_box(tk_win_get_ctl(win, id));
          bool every = true;
          for (int k = 0; k < layout.count; ++k) every = every && select->*layout.flags[k] == 1;
          select->all = every ? 1 : 0;
          tk_ctl_set_checked(tk_win_get_ctl(win, layout.all_id), every);
        }
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

long DLG_102_handler(tk_win win, tk_event* ev) { return select_handler(win, ev, layout_102_108); }
long DLG_105_handler(tk_win win, tk_event* ev) { return select_handler(win, ev, layout_105); }
long DLG_108_handler(tk_win win, tk_event* ev) { return select_handler(win, ev, layout_102_108); }
