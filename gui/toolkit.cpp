// The toolkit layer's objects: windows, dialogs and controls behind their
// handles, event delivery, menus, the application, drawing state and scroll
// bars. What is shown is the back end's (gui/backend.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "core/text.h"
#include "gui/backend.h"
#include "gui/toolkit_model.h"

namespace {

// The model: every live window and control, owned here and keyed by handle. Because std::map
// iterates in key order and handles only grow, walking the map visits objects in creation order;
// input_reaches, tk_model_windows and the printer-page lookup in tk_vobj_get_attr rely on that.
std::map<tk_win, std::unique_ptr<tk_object>> objects;
// add_object takes the next value for each object, windows and controls alike, so a handle's size
// tells whether it was created before or after another.
tk_win next_handle = 1;  // handles are never reused

const tk_app_config default_config = {0, 0, 0, "ostrandw", "ostrandw", "ostrandw"};
// Copied from the caller's configuration by tk_app_create and set back to default_config by
// tk_app_reset.
tk_app_config config = default_config;
// The task window's handle while there is one; tk_vobj_destroy and tk_app_destroy set it back to
// TK_NO_WIN when the task window goes.
tk_win task_window = TK_NO_WIN;
// Set before the task window's EV_CREATE is sent and cleared by tk_app_destroy, so tk_app_create
// can tell whether the handler ended the application during creation.
bool running = false;
bool ending = false;  // inside tk_app_destroy
// Permission to quit, given by tk_app_allow_quit. tk_user_quit clears it before and after sending
// EV_QUIT, so only a permission given while that event is handled counts.
bool quit_allowed = false;
// When set, tk_dispatch offers each window event to the hook first and tk_user_command offers each
// menu command to it; a zero return keeps the event from the window's handler.
tk_event_hook event_hook = nullptr;
void* event_hook_arg = nullptr;
// Counts the user's actions and the questions put to the user. User actions are counted once
// input_reaches passes, even when the control, menu item or task window then turns out to be
// missing or disabled.
uint64_t user_answers = 0;
// tk_dm_set_cancel_all: every question answers its cancel unseen.
bool cancel_all = false;

// Controls and print windows are not window types: the event hook never sees their events,
// tk_model_windows leaves them out, and tk_vobj_destroy treats any other non-print object as a
// control.
bool is_window_type(int32_t type) {
  return type == W_DOC || type == W_TASK || type == W_MODAL || type == W_MODELESS;
}

tk_event make_event(int32_t type) {
  // Zeroed so that the union members of other event kinds, and anything the caller does not fill
  // in, read as zero.
  tk_event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = type;
  return ev;
}

// Pixels of a definition rectangle.
tk_rect to_pixels(const tk_rect& r, int32_t units) {
  // Only dialog units are scaled; every other unit is taken as pixels. Multiplying before dividing
  // keeps fractions until the end: were TK_DIALOG_UNIT_Y8 12, a top of 10 would become 120 / 8 =
  // 15, truncated like any integer division.
  if (units != TK_UNITS_DIALOG) return r;
  return tk_rect{r.top * TK_DIALOG_UNIT_Y8 / 8, r.left * TK_DIALOG_UNIT_X4 / 4,
                 r.bottom * TK_DIALOG_UNIT_Y8 / 8, r.right * TK_DIALOG_UNIT_X4 / 4};
}

tk_font default_font() {
  // The font every new object starts with and the one returned for an unknown handle; fields other
  // than family, style and size stay zero.
  tk_font font;
  std::memset(&font, 0, sizeof font);
  text_copy(font.family, "helvetica");
  font.style = TK_FONT_PLAIN;
  font.size = 10;
  return font;
}

tk_object* add_object(int32_t type, tk_win parent) {
  // The map owns the object; the raw pointer returned stays valid until the handle is erased from
  // the map.
  auto object = std::make_unique<tk_object>();
  object->handle = next_handle++;
  object->type = type;
  object->parent = parent;
  object->font = default_font();
  tk_object* raw = object.get();
  objects[raw->handle] = std::move(object);
  return raw;
}

// Builds a window and its controls from a W_END-terminated definition. The
// window's type is the definition's unless `type` is given.
tk_object* build_window(const tk_win_def* defs, int32_t type, tk_win parent) {
  // A null or empty definition (its first row already W_END) gives no window and consumes no
  // handle.
  if (!defs || defs[0].type == W_END) return nullptr;
  // A zero type means the definition's own type is used; tk_dlg_create_res passes its type to
  // override it.
  tk_object* window = add_object(type ? type : defs[0].type, parent);
  window->rect = to_pixels(defs[0].rect, defs[0].units);
  window->title = defs[0].text ? defs[0].text : "";
  window->win_flags = defs[0].win_flags;
  tk_win handle = window->handle;
  // Every row after the first is a control parented to the window and appended to its controls
  // list in definition order, the order tk_win_get_ctl searches when looking up an id.
  for (const tk_win_def* def = defs + 1; def->type != W_END; ++def) {
    tk_object* ctl = add_object(def->type, handle);
    ctl->ctl_id = def->id;
    ctl->ctl_flags = def->ctl_flags;
    ctl->rect = to_pixels(def->rect, def->units);
    ctl->title = def->text ? def->text : "";
    // A control starts enabled and visible unless its flags say otherwise, and unchecked unless
    // CTL_FLAG_CHECKED is set.
    ctl->enabled = (def->ctl_flags & CTL_FLAG_DISABLED) == 0;
    ctl->visible = (def->ctl_flags & CTL_FLAG_INVISIBLE) == 0;
    ctl->checked = (def->ctl_flags & CTL_FLAG_CHECKED) != 0;
    // A null font in the row keeps the default font add_object gave it.
    if (def->font) ctl->font = *def->font;
    objects[handle]->controls.push_back(ctl->handle);
  }
  return objects[handle].get();
}

// Drops a window's objects from the model without events (the back end has
// already let go of them).
void erase_window(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  // Only the controls still listed go; a control destroyed on its own was already removed from
  // this list by tk_vobj_destroy.
  for (tk_win ctl : object->controls) objects.erase(ctl);
  // The window owns its menu copy; tk_menu_free deletes it, and deleting a null menu does nothing.
  tk_menu_free(object->menu);
  object->menu = nullptr;
  objects.erase(win);
}

// Whether the user's actions reach `win`: not while a modeless dialog that
// keeps the input (WSF_KEEP_INPUT) is open that was opened after it.
// Handles grow with each new object.
bool input_reaches(tk_win win) {
  // Walks from the newest handle down and stops at win, so only objects created after win can
  // block it. Example: with document 5 and a WSF_KEEP_INPUT modeless dialog 9 open, actions on 5
  // are dropped, while actions on 9 itself pass because the walk stops before reaching 9. A dialog
  // already being destroyed no longer blocks.
  for (auto it = objects.rbegin(); it != objects.rend() && it->first > win; ++it) {
    const tk_object& o = *it->second;
    if (o.type == W_MODELESS && (o.win_flags & WSF_KEEP_INPUT) && !o.destroying) return false;
  }
  return true;
}

// The handler alone, without the event hook.
void deliver(tk_win win, tk_event* ev) {
  tk_object* object = tk_model_get(win);
  // An unknown handle or one with no handler drops the event without notice.
  if (!object || !object->handler) return;
  tk_handler handler = object->handler;
  handler(win, ev);  // may destroy the window: nothing of it is touched after
}

// Searches depth first, an item before its submenu and earlier siblings first, so the first item
// carrying the tag wins. A separator never matches, but its submenu is still searched.
tk_menu_item* find_item(tk_menu& items, int32_t tag) {
  for (tk_menu_item& item : items) {
    if (item.tag == tag && !item.separator) return &item;
    if (tk_menu_item* found = find_item(item.items, tag)) return found;
  }
  return nullptr;
}

// True when item `tag` can be chosen: it and every menu above it enabled.
// *found tells whether the menu has such an item at all.
bool item_reachable(const tk_menu& items, int32_t tag, bool* found) {
  // Depth first like find_item, so the first occurrence of the tag decides. Example: item 7
  // enabled inside a disabled File menu gives false with *found true. Unlike find_item, a
  // separator's submenu is skipped entirely.
  for (const tk_menu_item& item : items) {
    if (item.separator) continue;
    if (item.tag == tag) {
      *found = true;
      return item.enabled;
    }
    bool below = false;
    bool reachable = item_reachable(item.items, tag, &below);
    // Only a branch that actually holds the tag decides; otherwise the search goes on to the next
    // sibling.
    if (below) {
      *found = true;
      return item.enabled && reachable;
    }
  }
  // When the tag is absent *found is left untouched, so callers must set it to false beforehand.
  return false;
}

// The toolkit's own about box: closed by its OK button (4) or close box.
long about_box_handler(tk_win win, tk_event* ev) {
  // Any other event is ignored; the handler returns 0 for every event.
  if (ev->type == EV_CLOSE || (ev->type == EV_CONTROL && ev->ctl.id == 4)) tk_vobj_destroy(win);
  return 0;
}

// Creates the window's presentation and sends EV_CREATE. False when the
// back end could not present it (the window is then forgotten).
bool open_window(tk_object* window, tk_handler handler, void* data) {
  // Stored before EV_CREATE is sent so that the handler receives that event and can read its data.
  window->handler = handler;
  window->data = data;
  tk_win win = window->handle;
  // When the back end fails, erase_window drops the window and its controls without EV_DESTROY;
  // callers must not touch the window pointer after a false return.
  if (!bk_window_new(win)) {
    erase_window(win);
    return false;
  }
  tk_event ev = make_event(EV_CREATE);
  // Sent through tk_dispatch so the event hook sees it too; the handler may destroy the window
  // here, which is why callers look the handle up again afterwards.
  tk_dispatch(win, &ev);
  return true;
}

}  // namespace

// ---- model access for the back ends ----

tk_object* tk_model_get(tk_win win) {
  // Uses find, never operator[], so asking for an unknown or destroyed handle returns null and
  // adds nothing to the map.
  auto found = objects.find(win);
  return found == objects.end() ? nullptr : found->second.get();
}

std::vector<tk_win> tk_model_windows(void) {
  std::vector<tk_win> windows;
  for (const auto& entry : objects)
    if (is_window_type(entry.second->type)) windows.push_back(entry.first);
  return windows;  // the map keeps handles in creation order
}

// Back ends create their objects through the same counter, so their handles follow the same
// creation order.
tk_object* tk_model_add(int32_t type, tk_win parent) { return add_object(type, parent); }

void tk_model_erase(tk_win win) { erase_window(win); }

const tk_accel_res* tk_model_accels(void) {
  // A zero accelerator id means the application has no accelerator table.
  return config.accel_id ? tk_res_accel(config.accel_id) : nullptr;
}

// ---- menus ----

tk_menu* tk_menu_from_res(int32_t id) {
  // No such resource: no menu. Otherwise the caller owns the result and frees it with
  // tk_menu_free.
  const tk_menu_res* res = tk_res_menu(id);
  if (!res) return nullptr;
  tk_menu* bar = new tk_menu;
  // The open menu at each depth while the rows are read.
  constexpr int32_t kDepths = 6;
  // open[d] is the item list that a row of depth d goes into; only the bar, depth 0, is open at
  // first.
  std::vector<tk_menu_item>* open[kDepths] = {bar};
  for (size_t i = 0; i < res->count; ++i) {
    const tk_menu_row& row = res->rows[i];
    // Rows outside depths 0..5, or at a depth with no open parent, are skipped. Example: a depth-2
    // row directly after a depth-0 row is dropped, since depth 2 was closed by that row.
    if (row.depth < 0 || row.depth >= kDepths || !open[row.depth]) continue;
    tk_menu_item item;
    item.tag = row.tag;
    item.text = row.text ? row.text : "";
    item.enabled = (row.flags & MF_GREYED) == 0;
    item.checked = (row.flags & MF_CHECKED) != 0;
    item.separator = (row.flags & MF_SEPARATOR) != 0;
    open[row.depth]->push_back(item);
    // The new item's submenu becomes the list for the next depth, and every deeper level is
    // closed. Example: rows File(0), Open(1), Recent(1), A(2), Edit(0) put A under Recent; Edit
    // resets depth 1 to its own list and closes depth 2.
    if (row.depth + 1 < kDepths) open[row.depth + 1] = &open[row.depth]->back().items;
    for (int32_t deeper = row.depth + 2; deeper < kDepths; ++deeper) open[deeper] = nullptr;
  }
  return bar;
}

tk_menu* tk_menu_get_tree(tk_win win) {
  tk_object* object = tk_model_get(win);
  // A copy: the caller owns it and frees it with tk_menu_free; changing it does not affect the
  // window's menu.
  return object && object->menu ? new tk_menu(*object->menu) : nullptr;
}

void tk_menu_set_tree(tk_win win, const tk_menu* menu) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  tk_menu_free(object->menu);
  // The window keeps its own copy, so the caller still owns menu; a null menu removes the window's
  // menu. The back end is told even when nothing changed.
  object->menu = menu ? new tk_menu(*menu) : nullptr;
  bk_changed(win, CH_MENU);
}

void tk_menu_free(tk_menu* menu) { delete menu; }

void tk_menu_set_item_enabled(tk_win win, int32_t tag, bool enabled) {
  tk_object* object = tk_model_get(win);
  if (!object || !object->menu) return;
  // Only the first item with the tag changes; the back end is told only when such an item exists.
  if (tk_menu_item* item = find_item(*object->menu, tag)) {
    item->enabled = enabled;
    bk_changed(win, CH_MENU);
  }
}

bool tk_menu_is_item_enabled(tk_win win, int32_t tag) {
  tk_object* object = tk_model_get(win);
  if (!object || !object->menu) return false;
  tk_menu_item* item = find_item(*object->menu, tag);
  return item && item->enabled;
}

void tk_menu_set_bar_enabled(tk_win win, bool enabled) {
  tk_object* object = tk_model_get(win);
  // The back end is notified only on an actual change.
  if (!object || object->menu_bar_enabled == enabled) return;
  object->menu_bar_enabled = enabled;
  bk_changed(win, CH_MENU);
}

bool tk_menu_is_bar_enabled(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object && object->menu_bar_enabled;
}

tk_menu* tk_menu_get_shown(tk_win win) {
  tk_menu* menu = tk_menu_get_tree(win);
  // Only top-level items are disabled in the copy; nested items keep their own flags. The caller
  // owns the result.
  if (menu && !tk_menu_is_bar_enabled(win))
    for (tk_menu_item& item : *menu) item.enabled = false;
  return menu;
}

void tk_menu_update(tk_win win) {
  if (tk_model_get(win)) bk_changed(win, CH_MENU);
}

// ---- the application ----

void tk_app_create(int argc, char** argv, tk_handler task_handler, const tk_app_config* cfg) {
  // Order matters: configuration, back end, the task window object with its menu, then running set
  // before EV_CREATE so the task handler sees a running application.
  tk_fsys_set_dir_startup();  // remembers the start-up directory on first use
  config = cfg ? *cfg : default_config;
  bk_init(argc, argv);
  tk_object* task = add_object(W_TASK, TK_NO_WIN);
  task->title = config.taskwin_title ? config.taskwin_title : "";
  // Rectangles are {top, left, bottom, right}: the task window starts at 40,40 with a client area
  // 640 wide and 480 high.
  task->rect = tk_rect{40, 40, 520, 680};
  task->menu = tk_menu_from_res(config.menu_bar_id);
  task_window = task->handle;
  quit_allowed = false;
  running = true;
  // When the back end cannot present the task window it is already erased, so there is nothing to
  // destroy and no loop to run.
  if (!open_window(task, task_handler, nullptr)) {
    running = false;
    task_window = TK_NO_WIN;
    return;
  }
  // The task handler may have ended the application while handling EV_CREATE, which clears
  // running.
  if (running) {
    bk_window_show(task_window);
    bk_run_app();
  }
  // The loop ends only once the application is destroyed; make sure of it.
  tk_app_destroy();
}

void tk_app_destroy(void) {
  // Guards against re-entry while windows are being destroyed, and against a second call once the
  // application is already gone.
  if (ending || (!running && task_window == TK_NO_WIN)) return;
  ending = true;
  running = false;
  // Newest first, the task window last.
  std::vector<tk_win> windows = tk_model_windows();
  // Controls need no call of their own: erase_window drops them with their window.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (*it != task_window) tk_vobj_destroy(*it);
  tk_win task = task_window;
  // Because ending is true, tk_vobj_destroy destroys the task window itself instead of calling
  // back into tk_app_destroy.
  tk_vobj_destroy(task);
  task_window = TK_NO_WIN;
  // Cleared only after every window is gone, so the windows' EV_DESTROY events still pass through
  // the hook.
  event_hook = nullptr;
  event_hook_arg = nullptr;
  ending = false;
}

void tk_app_reset(void) {
  // Not while tk_app_destroy is at work; a reset from an EV_DESTROY handler is ignored.
  if (ending) return;
  tk_app_destroy();
  // Windows made without a task window go too.
  std::vector<tk_win> windows = tk_model_windows();
  // Newest first, like tk_app_destroy. The user-answer count and the handle counter are not reset,
  // so handles keep growing across resets.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) tk_vobj_destroy(*it);
  running = false;
  quit_allowed = false;
  event_hook = nullptr;
  event_hook_arg = nullptr;
  cancel_all = false;
  config = default_config;
}

// Valid only for the EV_QUIT that is being handled; see tk_user_quit.
void tk_app_allow_quit(void) { quit_allowed = true; }

void tk_app_process_pending_events(void) { bk_process_pending(); }

bool tk_app_running(void) { return running; }

uint64_t tk_user_answer_count(void) { return user_answers; }

tk_win tk_task_win(void) { return task_window; }

const tk_app_config* tk_app_get_config(void) { return &config; }

void tk_set_event_hook(tk_event_hook hook, void* arg) {
  event_hook = hook;
  event_hook_arg = arg;
}

long tk_vobj_get_attr(tk_win win, int32_t attr) {
  if (attr == ATTR_PRINTER_WIDTH || attr == ATTR_PRINTER_HEIGHT) {
    // The page of the print window named, or of the newest one.
    const tk_object* page = nullptr;
    // The walk runs in creation order and keeps the last match, so TK_SCREEN gives the newest
    // print window, while a named handle gives that window only when it is a print window.
    for (const auto& entry : objects)
      if (entry.second->type == W_PRINT && (win == TK_SCREEN || win == entry.first))
        page = entry.second.get();
    if (!page) return 0;
    const tk_rect& r = page->rect;
    // Example: a page rectangle {0, 0, 800, 600} gives a width of 600 and a height of 800.
    return attr == ATTR_PRINTER_WIDTH ? r.right - r.left : r.bottom - r.top;
  }
  // Every other attribute is known only for the screen; any other window gives 0.
  if (win != TK_SCREEN) return 0;
  switch (attr) {
    case ATTR_DOCWIN_OFFSET_X:
    case ATTR_DOCWIN_OFFSET_Y:
      return 20;
    case ATTR_NATIVE_MENUS:
    default:
      return 0;
  }
}

// ---- windows, dialogs and controls ----

tk_win tk_dlg_create_res(int32_t type, int32_t res_id, tk_handler handler, void* data) {
  const tk_dialog_res* res = tk_res_dialog(res_id);
  // Only modal and modeless dialogs can be built from a dialog resource.
  if (!res || (type != W_MODAL && type != W_MODELESS)) return TK_NO_WIN;
  // Parented to the task window, which is TK_NO_WIN when there is none.
  tk_object* dialog = build_window(res->defs, type, task_window);
  if (!dialog) return TK_NO_WIN;
  dialog->res_id = res_id;
  tk_win win = dialog->handle;
  if (!open_window(dialog, handler, data)) return TK_NO_WIN;
  // The handle returned is then no longer valid; callers can check it with tk_vobj_is_valid.
  if (!tk_model_get(win)) return win;  // the handler closed it at once
  // The handler gets EV_CLOSE as if the user had pressed the close box, then the dialog is
  // destroyed whatever the handler did; tk_vobj_destroy ignores a handle the handler already
  // destroyed.
  if (type == W_MODAL && cancel_all) {
    // Closed unseen, as the user would close it by its close box.
    tk_event close = make_event(EV_CLOSE);
    tk_dispatch(win, &close);
    tk_vobj_destroy(win);
  } else if (type == W_MODAL)
    bk_run_modal(win);
  else
    bk_window_show(win);
  // For a modal dialog this handle may already be invalid when it comes back.
  return win;
}

tk_win tk_dlg_create_def(const tk_win_def* defs, tk_handler handler, void* data) {
  // Only modeless dialogs, and cancel_all does not apply to them.
  if (!defs || defs[0].type != W_MODELESS) return TK_NO_WIN;
  tk_object* dialog = build_window(defs, 0, task_window);
  if (!dialog) return TK_NO_WIN;
  tk_win win = dialog->handle;
  if (!open_window(dialog, handler, data)) return TK_NO_WIN;
  if (tk_model_get(win)) bk_window_show(win);
  return win;
}

namespace {
// Declared ahead of its definition, which stands further down with the other rectangle helpers.
void fit_in_parent(tk_object* window);
}  // namespace

tk_win tk_win_create_def(const tk_win_def* defs, tk_win parent, const tk_menu* menu,
                         tk_handler handler, void* data) {
  // Only document windows; their parent may be any window or TK_NO_WIN, in which case
  // fit_in_parent leaves the size alone.
  if (!defs || defs[0].type != W_DOC) return TK_NO_WIN;
  tk_object* window = build_window(defs, 0, parent);
  if (!window) return TK_NO_WIN;
  fit_in_parent(window);
  // A given menu is copied, so the caller keeps ownership of its own; otherwise the definition's
  // menu resource is used, and no resource means no menu.
  window->menu = menu ? new tk_menu(*menu) : tk_menu_from_res(defs[0].menu_res);
  tk_win win = window->handle;
  if (!open_window(window, handler, data)) return TK_NO_WIN;
  if (tk_model_get(win)) bk_window_show(win);
  return win;
}

void tk_vobj_destroy(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  // Print windows are handed to tk_print_destroy_win and do not go through the steps below.
  if (object->type == W_PRINT) {
    tk_print_destroy_win(win);
    return;
  }
  if (!is_window_type(object->type)) {  // a control
    // A control is removed from its parent's list, the back end told, and the object erased,
    // without any event.
    if (tk_object* parent = tk_model_get(object->parent)) {
      auto& list = parent->controls;
      list.erase(std::remove(list.begin(), list.end(), win), list.end());
    }
    bk_window_gone(win);
    objects.erase(win);
    return;
  }
  // A window destroyed again from its own EV_DESTROY is destroyed once.
  if (object->destroying) return;
  // The task window goes last, after every other window.
  if (win == task_window && !ending) {
    tk_app_destroy();
    return;
  }
  // Set before EV_DESTROY so that a handler destroying the window again returns early, and so
  // input_reaches stops counting a modeless dialog that keeps the input.
  object->destroying = true;
  tk_event ev = make_event(EV_DESTROY);
  tk_dispatch(win, &ev);
  // Looked up again: the handler may have caused the object to be erased while handling
  // EV_DESTROY.
  object = tk_model_get(win);
  if (!object) return;
  // Cleared so that no later event reaches the handler while the back end releases the window.
  object->handler = nullptr;
  bk_window_gone(win);
  erase_window(win);
  // Reached for the task window only from tk_app_destroy, which has already set running false.
  if (win == task_window) {
    task_window = TK_NO_WIN;
    running = false;
  }
}

bool tk_vobj_is_valid(tk_win win) { return tk_model_get(win) != nullptr; }

int32_t tk_vobj_get_type(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? object->type : W_END;
}

void tk_vobj_set_title(tk_win win, const char* title) {
  tk_object* object = tk_model_get(win);
  // A null title counts as empty; an unchanged title sends no notification.
  if (!object || object->title == (title ? title : "")) return;
  object->title = title ? title : "";
  bk_changed(win, CH_TITLE);
}

char* tk_vobj_get_title(tk_win win, char* buffer, size_t capacity) {
  tk_object* object = tk_model_get(win);
  if (!object || !buffer || capacity == 0) return nullptr;
  // Copies at most capacity - 1 bytes and terminates them; a longer title is cut: "Listing" into a
  // 4-byte buffer gives "Lis".
  size_t length = std::min(object->title.size(), capacity - 1);
  std::memcpy(buffer, object->title.data(), length);
  buffer[length] = '\0';
  return buffer;
}

void tk_vobj_set_enabled(tk_win win, bool enabled) {
  tk_object* object = tk_model_get(win);
  // The back end is told only on an actual change, as with visibility below.
  if (!object || object->enabled == enabled) return;
  object->enabled = enabled;
  bk_changed(win, CH_ENABLED);
}

bool tk_vobj_is_enabled(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object && object->enabled;
}

void tk_vobj_set_visible(tk_win win, bool visible) {
  tk_object* object = tk_model_get(win);
  if (!object || object->visible == visible) return;
  object->visible = visible;
  bk_changed(win, CH_VISIBLE);
}

bool tk_vobj_is_visible(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object && object->visible;
}

void* tk_vobj_get_data(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? object->data : nullptr;
}

void tk_vobj_set_data(tk_win win, void* data) {
  if (tk_object* object = tk_model_get(win)) object->data = data;
}

tk_rect tk_vobj_get_client_rect(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return tk_rect{0, 0, 0, 0};
  // A window's rectangle is its client area, so this is its size at origin 0,0: the task window's
  // {40, 40, 520, 680} gives {0, 0, 480, 640}.
  return tk_rect{0, 0, object->rect.bottom - object->rect.top,
                 object->rect.right - object->rect.left};
}

namespace {

// What a task or document window has around its client area, pixels.
int32_t menu_bar_height(const tk_object& o) {
  // Task and document windows have a menu bar above the client area; dialogs have none.
  return o.type == W_TASK || o.type == W_DOC ? TK_MENU_BAR_HEIGHT : 0;
}
// Only document windows have scroll bars, and only for the flags they were defined with.
int32_t scroll_bar_width(const tk_object& o, uint32_t flag) {
  return o.type == W_DOC && (o.win_flags & flag) ? TK_SCROLL_BAR_WIDTH : 0;
}

// The screen position of the origin the window's rectangle counts from: a
// document window's parent's client area, else the screen's corner.
void rect_origin(const tk_object& o, int32_t* left, int32_t* top) {
  *left = *top = 0;
  // Only a document window with a live parent counts from that parent; dialogs, the task window
  // and parentless documents count from the screen corner.
  const tk_object* parent = o.type == W_DOC ? tk_model_get(o.parent) : nullptr;
  if (!parent) return;
  // The parent's outer rectangle is found through its own origin, so nested document windows add
  // up their parents' offsets.
  const tk_rect frame = tk_vobj_get_outer_rect(parent->handle);
  *left = frame.left;
  *top = frame.top + menu_bar_height(*parent);
}

// A document window opens at its place in its parent's client area, clear
// of the far edges by a margin: one too large for it is made smaller where
// it stands, never below a readable size (TK_DOC_MIN_WIDTH x
// TK_DOC_MIN_HEIGHT); where even that does not fit, it extends past the
// parent's far edges. It is never moved from its place, so that windows
// placed a step apart (the cascade of listings) stay apart in a parent of
// any size.
void fit_in_parent(tk_object* window) {
  constexpr int32_t kMargin = 10, kMinWidth = TK_DOC_MIN_WIDTH, kMinHeight = TK_DOC_MIN_HEIGHT;
  const tk_object* parent = tk_model_get(window->parent);
  if (!parent || window->type != W_DOC) return;
  // The parent's rectangle is its client area; its size less the margin is the room, counted from
  // the window's own left and top.
  const int32_t room_w = parent->rect.right - parent->rect.left - kMargin;
  const int32_t room_h = parent->rect.bottom - parent->rect.top - kMargin;
  const int32_t extra_w = scroll_bar_width(*window, WSF_VSCROLL);
  const int32_t extra_h = menu_bar_height(*window) + scroll_bar_width(*window, WSF_HSCROLL);
  tk_rect& r = window->rect;
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  // Example: in a 640x480 parent, a window at left 100 that is 700 wide with a vertical bar gets
  // min(700, max(TK_DOC_MIN_WIDTH, 630 - 100 - bar width)). A window that already fits keeps its
  // size, since min never grows it.
  w = std::min(w, std::max(kMinWidth, room_w - r.left - extra_w));
  h = std::min(h, std::max(kMinHeight, room_h - r.top - extra_h));
  // Only right and bottom change; left and top stay where the definition put them.
  r.right = r.left + w;
  r.bottom = r.top + h;
}

}  // namespace

tk_rect tk_vobj_get_outer_rect(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return tk_rect{0, 0, 0, 0};
  int32_t left = 0, top = 0;
  // The outer rectangle is in screen pixels: its top-left corner is the origin plus the window's
  // place, and the menu bar and scroll bars are added outside the client area.
  rect_origin(*object, &left, &top);
  left += object->rect.left;
  top += object->rect.top;
  const int32_t width = object->rect.right - object->rect.left;
  const int32_t height = object->rect.bottom - object->rect.top;
  // Example: the task window at 40,40 with a 640x480 client area gives {40, 40, 40 + menu bar +
  // 480, 680}.
  return tk_rect{top, left,
                 top + menu_bar_height(*object) + height + scroll_bar_width(*object, WSF_HSCROLL),
                 left + width + scroll_bar_width(*object, WSF_VSCROLL)};
}

tk_win tk_vobj_get_parent(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? object->parent : TK_NO_WIN;
}

void tk_dispatch(tk_win win, tk_event* ev) {
  tk_object* object = tk_model_get(win);
  if (!object || !ev) return;
  // Only window events go to the hook; events for controls and print windows go straight to the
  // handler.
  if (event_hook && is_window_type(object->type) && event_hook(event_hook_arg, win, ev) == 0)
    return;
  deliver(win, ev);
}

tk_win tk_win_get_ctl(tk_win win, int32_t id) {
  tk_object* object = tk_model_get(win);
  if (!object) return TK_NO_WIN;
  // The first control with the id wins, in definition order.
  for (tk_win ctl : object->controls)
    if (tk_model_get(ctl)->ctl_id == id) return ctl;
  return TK_NO_WIN;
}

int32_t tk_ctl_get_id(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  return object ? object->ctl_id : 0;
}

void tk_ctl_set_checked(tk_win ctl, bool checked) {
  tk_object* object = tk_model_get(ctl);
  if (!object) return;
  // Stored and reported to the back end even when it has not changed.
  object->checked = checked;
  bk_changed(ctl, CH_CHECKED);
}

bool tk_ctl_is_checked(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  return object && object->checked;
}

void tk_ctl_check_radio_button(tk_win ctl, const tk_win* group, int count) {
  // Checks ctl and unchecks the rest; a ctl outside the group unchecks every member. A null group
  // or a count of zero or less changes nothing.
  for (int i = 0; group && i < count; ++i) tk_ctl_set_checked(group[i], group[i] == ctl);
}

// ---- list boxes ----

bool tk_list_add(tk_win ctl, int32_t index, const char* text) {
  tk_object* object = tk_model_get(ctl);
  // Only list boxes accept rows, and a null text is refused with false.
  if (!object || object->type != WC_LISTBOX || !text) return false;
  auto& items = object->items;
  // A negative or too large index appends; any other index inserts before the row now at that
  // place.
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    items.push_back(text);
  else
    items.insert(items.begin() + index, text);
  // While suspended, the change is reported later, by the last tk_list_resume.
  if (object->suspended == 0) bk_changed(ctl, CH_LIST);
  return true;
}

void tk_list_clear(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  if (!object || object->type != WC_LISTBOX) return;
  object->items.clear();
  // A cleared list has no selection.
  object->selected = -1;
  if (object->suspended == 0) bk_changed(ctl, CH_LIST);
}

void tk_list_suspend(tk_win ctl) {
  // Suspends nest: each call needs its own tk_list_resume.
  if (tk_object* object = tk_model_get(ctl)) object->suspended++;
}

void tk_list_resume(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  // A resume without a matching suspend is ignored.
  if (!object || object->suspended == 0) return;
  // Only the last resume notifies, once for every change made while suspended.
  if (--object->suspended == 0) bk_changed(ctl, CH_LIST);
}

void tk_list_set_sel(tk_win ctl, int32_t index, bool selected) {
  tk_object* object = tk_model_get(ctl);
  // An index outside the rows is ignored.
  if (!object || index < 0 || static_cast<size_t>(index) >= object->items.size()) return;
  // Only one row can be selected: selecting replaces the old selection, while deselecting clears
  // it only when index is the row currently selected.
  if (selected)
    object->selected = index;
  else if (object->selected == index)
    object->selected = -1;
  bk_changed(ctl, CH_LIST_SEL);
}

int32_t tk_list_get_sel_index(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  // -1 means no selection or no such control.
  return object ? object->selected : -1;
}

int32_t tk_list_count_all(tk_win ctl) {
  tk_object* object = tk_model_get(ctl);
  return object ? static_cast<int32_t>(object->items.size()) : 0;
}

char* tk_list_get_elt(tk_win ctl, int32_t index, char* buffer, size_t capacity) {
  tk_object* object = tk_model_get(ctl);
  // Copies like tk_vobj_get_title: at most capacity - 1 bytes, terminated.
  if (!object || !buffer || capacity == 0 || index < 0 ||
      static_cast<size_t>(index) >= object->items.size())
    return nullptr;
  const std::string& row = object->items[index];
  size_t length = std::min(row.size(), capacity - 1);
  std::memcpy(buffer, row.data(), length);
  buffer[length] = '\0';
  return buffer;
}

// ---- drawing ----

void tk_dwin_set_font(tk_win win, const tk_font* font) {
  tk_object* object = tk_model_get(win);
  // A null font is ignored; the font is copied, so the caller keeps its own.
  if (!object || !font) return;
  object->font = *font;
  bk_changed(win, CH_FONT);
}

tk_font tk_dwin_get_font(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? object->font : default_font();
}

void tk_dwin_get_font_metrics(tk_win win, int32_t* leading, int32_t* ascent, int32_t* descent) {
  // An unknown window gives zero metrics; null outputs are skipped.
  int32_t l = 0, a = 0, d = 0;
  if (tk_object* object = tk_model_get(win)) bk_font_metrics(win, object->font, &l, &a, &d);
  if (leading) *leading = l;
  if (ascent) *ascent = a;
  if (descent) *descent = d;
}

int32_t tk_dwin_get_text_width(tk_win win, const char* text, int32_t length) {
  tk_object* object = tk_model_get(win);
  if (!object || !text) return 0;
  // A negative length means the text is NUL-terminated; it is measured in the window's own font.
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  return bk_text_width(win, object->font, text, length);
}

void tk_dwin_draw_text(tk_win win, int32_t x, int32_t y, const char* text, int32_t length) {
  tk_object* object = tk_model_get(win);
  // Drawing is possible only while tk_user_update is dispatching EV_UPDATE; calls at any other
  // time are dropped.
  if (!object || !object->drawing || !text) return;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  bk_draw_text(win, x, y, text, length);
}

void tk_dwin_clear(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (object && object->drawing) bk_clear(win);
}

bool tk_dwin_is_update_needed(tk_win win, const tk_rect* rect) {
  tk_object* object = tk_model_get(win);
  if (!object || !object->drawing || !rect) return false;
  const tk_rect& u = object->update_rect;
  // Strict comparisons, so rectangles that only share an edge do not overlap: with an update area
  // {0, 0, 100, 200}, a rectangle whose top is 100 needs no drawing.
  return rect->left < u.right && u.left < rect->right && rect->top < u.bottom &&
         u.top < rect->bottom;
}

void tk_dwin_invalidate_rect(tk_win win, const tk_rect* rect) {
  if (!tk_model_get(win)) return;
  // A null rectangle invalidates the whole client area.
  bk_invalidate(win, rect ? *rect : tk_vobj_get_client_rect(win));
}

void tk_dwin_update(tk_win win) {
  if (tk_model_get(win)) bk_update_now(win);
}

void tk_dwin_scroll_rect(tk_win win, int32_t dx, int32_t dy) {
  // A shift of zero both ways is not passed on.
  if (tk_model_get(win) && (dx != 0 || dy != 0)) bk_scroll_rect(win, dx, dy);
}

// ---- scroll bars ----

namespace {

tk_scroll_state* scroll_of(tk_win win, int32_t which) {
  tk_object* object = tk_model_get(win);
  if (!object) return nullptr;
  // Any value other than HSCROLL selects the vertical bar.
  return which == HSCROLL ? &object->hscroll : &object->vscroll;
}

}  // namespace

void tk_sbar_set_range(tk_win win, int32_t which, int32_t min, int32_t max) {
  tk_scroll_state* s = scroll_of(win, which);
  if (!s) return;
  s->min = min;
  // A max below min is raised to min, and the position is pulled back into the new range: min 0,
  // max -5 gives range 0..0 and position 0.
  s->max = std::max(min, max);
  s->pos = std::clamp(s->pos, s->min, s->max);
  bk_changed(win, CH_SCROLL);
}

void tk_sbar_get_range(tk_win win, int32_t which, int32_t* min, int32_t* max) {
  tk_scroll_state* s = scroll_of(win, which);
  if (min) *min = s ? s->min : 0;
  if (max) *max = s ? s->max : 0;
}

void tk_sbar_set_pos(tk_win win, int32_t which, int32_t pos) {
  tk_scroll_state* s = scroll_of(win, which);
  if (!s) return;
  // A position outside the range is clamped to its nearest end.
  s->pos = std::clamp(pos, s->min, s->max);
  bk_changed(win, CH_SCROLL);
}

int32_t tk_sbar_get_pos(tk_win win, int32_t which) {
  tk_scroll_state* s = scroll_of(win, which);
  return s ? s->pos : 0;
}

void tk_sbar_set_proportion(tk_win win, int32_t which, int32_t proportion) {
  tk_scroll_state* s = scroll_of(win, which);
  if (!s) return;
  // Kept at 1 or more; 0 or a negative proportion becomes 1.
  s->proportion = std::max<int32_t>(proportion, 1);
  bk_changed(win, CH_SCROLL);
}

int32_t tk_sbar_get_proportion(tk_win win, int32_t which) {
  tk_scroll_state* s = scroll_of(win, which);
  return s ? s->proportion : 0;
}

namespace {

// The thumb of the layout and what it can travel: `room` pixels of the
// track for `range` positions past min (both 0 when the thumb fills the
// track).
struct thumb_travel {
  tk_sbar_layout layout;
  int64_t room = 0, range = 0;
};

thumb_travel travel_of(tk_win win, int32_t which, int32_t length, int32_t arrow) {
  thumb_travel t;
  tk_sbar_layout& l = t.layout;
  if (length < 0) length = 0;
  // Arrows are dropped when the bar is shorter than three of them: a 40-pixel bar with 16-pixel
  // arrows has none.
  if (arrow < 0 || length < 3 * arrow) arrow = 0;
  l.track_begin = arrow;
  l.track_end = length - arrow;
  l.thumb_begin = l.track_begin;
  l.thumb_end = l.track_end;
  const tk_scroll_state* s = scroll_of(win, which);
  const int64_t span = s ? static_cast<int64_t>(s->max) - s->min : 0;
  // Without scroll state, with an empty range, or with a proportion covering the whole span, the
  // thumb fills the track and room and range stay 0.
  if (!s || span <= 0 || s->proportion >= span) return t;  // all of it is shown
  const int64_t track = l.track_end - l.track_begin;
  const int64_t shortest = std::min<int64_t>(track, 8);
  // The thumb gets the track's share of proportion / span, rounded, and is never shorter than 8
  // pixels or the track. Example: a 232-pixel bar with 16-pixel arrows has a 200-pixel track;
  // range 0..1000 with proportion 250 gives a 50-pixel thumb.
  const int64_t thumb = std::max(shortest, (track * s->proportion + span / 2) / span);
  // 64-bit arithmetic keeps track * proportion and room * at from overflowing.
  t.room = track - thumb;
  t.range = span - s->proportion;
  // Positions past max - proportion pin the thumb at the end of the track.
  const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(s->pos) - s->min, 0, t.range);
  // Continuing the example: room 150, range 750; position 375 gives 16 + (56250 + 375) / 750 = 16
  // + 75 = 91, so the thumb spans 91..141.
  l.thumb_begin = l.track_begin + static_cast<int32_t>((t.room * at + t.range / 2) / t.range);
  l.thumb_end = l.thumb_begin + static_cast<int32_t>(thumb);
  return t;
}

}  // namespace

tk_sbar_layout tk_sbar_get_layout(tk_win win, int32_t which, int32_t length, int32_t arrow) {
  return travel_of(win, which, length, arrow).layout;
}

int32_t tk_sbar_part_at(tk_win win, int32_t which, int32_t length, int32_t arrow, int32_t offset) {
  const tk_sbar_layout l = tk_sbar_get_layout(win, which, length, arrow);
  // In the example layout, offsets 10, 50, 100, 150 and 220 give line up, page up, thumb, page
  // down and line down.
  if (offset < l.track_begin) return SC_LINE_UP;
  if (offset >= l.track_end) return SC_LINE_DOWN;
  if (offset < l.thumb_begin) return SC_PAGE_UP;
  if (offset >= l.thumb_end) return SC_PAGE_DOWN;
  return SC_THUMB;
}

int32_t tk_sbar_pos_at(tk_win win, int32_t which, int32_t length, int32_t arrow,
                       int32_t thumb_begin) {
  const thumb_travel t = travel_of(win, which, length, arrow);
  const tk_scroll_state* s = scroll_of(win, which);
  if (!s) return 0;
  // A thumb that fills the track has nowhere to move, so it stands for min.
  if (t.room <= 0) return s->min;
  // A thumb dragged past either end is clamped, so results run from min to max - proportion.
  const int64_t moved =
      std::clamp<int64_t>(static_cast<int64_t>(thumb_begin) - t.layout.track_begin, 0, t.room);
  // The inverse of travel_of, rounded: a thumb beginning at 91 in the example gives (75 * 750 +
  // 75) / 150 = 375, the position it was drawn from.
  return static_cast<int32_t>(s->min + (moved * t.range + t.room / 2) / t.room);
}

// ---- boxes ----

namespace {

// Measures of a box, pixels.
constexpr int32_t kBoxMargin = 15;
constexpr int32_t kBoxIcon = 40;
constexpr int32_t kBoxIconGap = 15;    // between the icon and the text
constexpr int32_t kBoxScreenGap = 40;  // kept free around the box on the screen
constexpr int32_t kBoxMinText = 240;   // the text's column at its narrowest
constexpr int32_t kButtonHeight = 30;
constexpr int32_t kButtonGap = 10;
constexpr int32_t kButtonMinWidth = 90;
constexpr int32_t kButtonPadding = 12;  // either side of a label
constexpr int32_t kEntryHeight = 25;

int32_t width_of(const tk_font& font, const std::string& text) {
  // Measured without a window, so only the font decides the width.
  return bk_text_width(TK_NO_WIN, font, text.data(), static_cast<int32_t>(text.size()));
}

// Appends `paragraph` as lines no wider than `limit`: broken at blanks
// where it can be, inside a word wider than `limit` by itself. The blanks at
// a break are dropped; nothing else of the text is.
void wrap(const tk_font& font, std::string rest, int32_t limit, std::vector<std::string>* lines) {
  while (width_of(font, rest) > limit) {
    // The longest head that fits (at least one character).
    size_t fit = 1;
    while (fit < rest.size() && width_of(font, rest.substr(0, fit + 1)) <= limit) ++fit;
    size_t head = fit, tail = fit;
    // Searching from position fit includes the character just past the head, so a blank right
    // after the fitting head is a break point.
    const size_t blank = rest.find_last_of(' ', fit);
    const size_t first_word = rest.find_first_not_of(' ');
    // A break needs a word before the blank; when the only blanks come first, the line is broken
    // inside the word at fit characters.
    if (blank != std::string::npos && first_word < blank) {
      // Example with one unit per character and a limit of 10: "alpha beta gamma" has fit 10 and a
      // blank at 10, so the line is "alpha beta" and the rest starts at "gamma", which fits.
      head = rest.find_last_not_of(' ', blank) + 1;
      tail = blank;
    }
    lines->push_back(rest.substr(0, head));
    const size_t next = rest.find_first_not_of(' ', tail);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  // The last part is added even when empty, so an empty paragraph gives one empty line.
  lines->push_back(rest);
}

}  // namespace

std::vector<std::string> tk_wrap_text(const std::string& text, int32_t limit, tk_font* font) {
  *font = default_font();
  std::vector<std::string> lines;
  // A limit below 1 is raised to 1.
  wrap(*font, text, std::max<int32_t>(1, limit), &lines);
  return lines;
}

tk_box_layout tk_box_lay_out(const std::string& text, const std::vector<std::string>& buttons,
                             int default_button, bool entry) {
  tk_box_layout l;
  l.font = default_font();
  int32_t leading = 0, ascent = 0, descent = 0;
  bk_font_metrics(TK_NO_WIN, l.font, &leading, &ascent, &descent);
  // At least 1, so a back end that reports no metrics still gives rows of a positive height.
  l.line_height = std::max<int32_t>(1, leading + ascent + descent);
  int32_t screen_width = 0, screen_height = 0;
  bk_screen_size(&screen_width, &screen_height);

  // The buttons' widths, and the row they make.
  const int32_t mark_width = kButtonHeight - 8;
  std::vector<int32_t> widths;
  int32_t row = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const bool marked = static_cast<int>(i) == default_button;
    // At least 90 pixels, otherwise the label plus 12 on each side, plus room for the mark on the
    // default button: a 40-pixel label gives 90, an 80-pixel default label gives 80 + 24 + 22 =
    // 126.
    widths.push_back(std::max(kButtonMinWidth, width_of(l.font, buttons[i]) + 2 * kButtonPadding +
                                                   (marked ? mark_width : 0)));
    // The row adds 10 pixels between neighbouring buttons.
    row += widths.back() + (i > 0 ? kButtonGap : 0);
  }

  // The text: its own lines, wrapped only where they are wider than the
  // screen allows.
  const int32_t text_left = kBoxMargin + kBoxIcon + kBoxIconGap;
  // The text column starts at 15 + 40 + 15 = 70; on a 1024-pixel screen lines are wrapped at 1024
  // - 80 - 70 - 15 = 859, never below 240.
  const int32_t limit =
      std::max(kBoxMinText, screen_width - 2 * kBoxScreenGap - text_left - kBoxMargin);
  size_t start = 0;
  // The <= makes text that ends in a newline end in an empty line, and empty text gives one empty
  // line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    // A line ending of "\r\n" counts as one break.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    wrap(l.font, paragraph, limit, &l.lines);
    start = end + 1;
  }
  // A box with an entry field keeps its text column at least 240 wide so the field has room.
  int32_t text_width = entry ? kBoxMinText : 0;
  for (const std::string& line : l.lines) text_width = std::max(text_width, width_of(l.font, line));
  const int32_t text_height = static_cast<int32_t>(l.lines.size()) * l.line_height;

  // Wide enough for the text column or the button row, whichever is wider, with the margins.
  l.width = std::max(text_left + text_width + kBoxMargin, row + 2 * kBoxMargin);
  l.icon = tk_rect{kBoxMargin, kBoxMargin, kBoxMargin + kBoxIcon, kBoxMargin + kBoxIcon};
  // A single line stands level with the icon's middle.
  const int32_t text_top = kBoxMargin + std::max(0, (kBoxIcon - text_height) / 2);
  l.text = tk_rect{text_top, text_left, text_top + text_height, text_left + text_width};
  int32_t bottom = std::max(l.icon.bottom, l.text.bottom);
  if (entry) {
    // The field sits 10 pixels under the icon and text and spans from the text column to the right
    // margin.
    l.entry = tk_rect{bottom + 10, text_left, bottom + 10 + kEntryHeight, l.width - kBoxMargin};
    bottom = l.entry.bottom;
  }
  const int32_t button_top = bottom + 20;
  // The button row is aligned to the right margin.
  int32_t x = l.width - kBoxMargin - row;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const tk_rect b{button_top, x, button_top + kButtonHeight, x + widths[i]};
    l.buttons.push_back(b);
    tk_rect label{b.top, b.left + kButtonPadding, b.bottom, b.right - kButtonPadding};
    // The default button's label is narrowed by the mark, which sits at its right end inset 4
    // pixels top and bottom; with no valid default button, mark keeps its default value.
    if (static_cast<int>(i) == default_button) {
      label.right -= mark_width;
      l.mark = tk_rect{b.top + 4, label.right + 4, b.bottom - 4, b.right - kButtonPadding / 2};
    }
    l.labels.push_back(label);
    x = b.right + kButtonGap;
  }
  // The box ends 15 pixels below the buttons.
  l.height = button_top + kButtonHeight + kBoxMargin;
  return l;
}

// Posted under the application's base name; a null text is shown as empty.
void tk_dm_post_note(const char* text) { bk_note(config.base_appl_name, text ? text : "", false); }

void tk_dm_post_error(const char* text) { bk_note(config.base_appl_name, text ? text : "", true); }

void tk_dm_post_fatal_exit(const char* text) { bk_fatal(config.base_appl_name, text ? text : ""); }

void tk_dm_set_cancel_all(bool on) { cancel_all = on; }

bool tk_dm_cancel_all(void) { return cancel_all; }

int tk_dm_post_ask(const char* button1, const char* button2, const char* button3,
                   const char* text) {
  // With cancel_all set the question is answered with cancel unseen and not counted.
  if (cancel_all) return TK_ASK_CANCEL;
  ++user_answers;
  // Null first and second labels become empty; the third is passed as given.
  return bk_ask(config.base_appl_name, button1 ? button1 : "", button2 ? button2 : "", button3,
                text ? text : "");
}

char* tk_dm_post_string_prompt(const char* message, char* buffer, int32_t length) {
  if (!buffer || length <= 0 || cancel_all) return nullptr;
  ++user_answers;
  // The buffer holds the proposed answer; strnlen reads at most length bytes, so an unterminated
  // buffer is read only up to length.
  std::string entry(buffer, strnlen(buffer, static_cast<size_t>(length)));
  if (!bk_string_prompt(config.base_appl_name, message ? message : "", &entry)) return nullptr;
  // The answer is cut to fit with its terminator: with length 8, "directory" comes back as
  // "directo". A null return means cancelled, refused or given bad arguments.
  size_t kept = std::min(entry.size(), static_cast<size_t>(length) - 1);
  std::memcpy(buffer, entry.data(), kept);
  buffer[kept] = '\0';
  return buffer;
}

int tk_dm_post_file_open(FILE_SPEC* spec, const char* message) {
  if (cancel_all) return TK_FILE_CANCEL;
  ++user_answers;
  // A null spec fails without a dialog, though the question is still counted.
  return spec ? bk_file_dialog(false, spec, message ? message : "") : TK_FILE_FAILED;
}

int tk_dm_post_file_save(FILE_SPEC* spec, const char* message) {
  if (cancel_all) return TK_FILE_CANCEL;
  ++user_answers;
  return spec ? bk_file_dialog(true, spec, message ? message : "") : TK_FILE_FAILED;
}

bool tk_dm_post_font_sel(tk_win, tk_font* font) {
  // With cancel_all set no font is chosen and the caller's font is left as it was.
  if (cancel_all) return false;
  ++user_answers;
  if (!font || !bk_font_dialog(font)) return false;
  // The chosen size is kept within 1..TK_FONT_SIZE_MAX.
  font->size = std::clamp(font->size, int32_t{1}, TK_FONT_SIZE_MAX);
  return true;
}

void tk_scr_set_busy_cursor(void) { bk_busy_cursor(); }

// ---- what the user did ----

void tk_user_control(tk_win win, int32_t id, bool dbl_click) {
  // Actions aimed behind a modeless dialog that keeps the input are dropped uncounted.
  if (!input_reaches(win)) return;
  ++user_answers;
  tk_win ctl = tk_win_get_ctl(win, id);
  tk_object* control = tk_model_get(ctl);
  // An unknown or disabled control gets no event, though the action is counted.
  if (!control || !control->enabled) return;
  tk_event ev = make_event(EV_CONTROL);
  ev.ctl.id = id;
  ev.ctl.ctl_type = control->type;
  ev.ctl.dbl_click = dbl_click ? 1 : 0;
  // Goes through tk_dispatch so the event hook sees the control event too.
  tk_dispatch(win, &ev);
}

void tk_user_set_text(tk_win ctl, const char* text) {
  // Records what the user typed; unlike tk_vobj_set_title it sends no change notice and no event.
  if (tk_object* object = tk_model_get(ctl)) object->title = text ? text : "";
}

void tk_user_select(tk_win ctl, int32_t index) {
  tk_object* object = tk_model_get(ctl);
  // -1 clears the selection; any other index outside the rows is ignored. No event and no notice
  // follow.
  if (!object || index < -1 || index >= static_cast<int32_t>(object->items.size())) return;
  object->selected = index;
}

void tk_user_close(tk_win win) {
  if (!input_reaches(win)) return;
  ++user_answers;
  tk_event ev = make_event(EV_CLOSE);
  // The handler decides whether the window goes; nothing is destroyed here.
  tk_dispatch(win, &ev);
}

void tk_user_command(tk_win win, int32_t tag) {
  if (!input_reaches(win)) return;
  ++user_answers;
  tk_object* object = tk_model_get(win);
  // Nothing is delivered while the window's menu bar is disabled.
  if (!object || !object->menu_bar_enabled) return;
  if (object->menu) {
    bool found = false;
    // A tag present in the menu but disabled, itself or above, is dropped; a tag the menu lacks,
    // or any tag when there is no menu, goes on.
    if (!item_reachable(*object->menu, tag, &found) && found) return;
  }
  tk_event ev = make_event(EV_COMMAND);
  ev.cmd.tag = tag;
  // The hook sees the command directly, which is why the handler is reached by deliver below
  // rather than through tk_dispatch, where the hook would see it twice.
  if (event_hook && event_hook(event_hook_arg, win, &ev) == 0) return;
  // The toolkit shows its own about box only when the configuration names one; otherwise the
  // command goes to the handler.
  if (tag == CMD_HELP_ABOUT && config.about_box_id) {
    tk_dlg_create_res(W_MODAL, config.about_box_id, about_box_handler, nullptr);
    return;
  }
  if (tag == CMD_FONT_SELECT) {
    tk_font font = tk_dwin_get_font(win);
    // EV_FONT is sent only when a font was chosen; the command itself never reaches the handler.
    if (tk_dm_post_font_sel(win, &font)) {
      tk_event chosen = make_event(EV_FONT);
      chosen.font = font;
      tk_dispatch(win, &chosen);
    }
    return;
  }
  deliver(win, &ev);
}

void tk_user_quit(bool query) {
  // Dropped uncounted when a keeping modeless dialog is open; counted even when there is no task
  // window.
  if (!input_reaches(task_window)) return;
  ++user_answers;
  if (task_window == TK_NO_WIN) return;
  // Cleared first so that a permission left from earlier does not count.
  quit_allowed = false;
  tk_event ev = make_event(EV_QUIT);
  ev.query = query ? 1 : 0;
  tk_dispatch(task_window, &ev);
  // Only a querying quit ends the application here, and only when the handler allowed it by
  // calling tk_app_allow_quit.
  if (query && quit_allowed) tk_app_destroy();
  quit_allowed = false;
}

void tk_user_help(tk_win win) {
  if (!input_reaches(win)) return;
  ++user_answers;
  tk_event ev = make_event(EV_HELP);
  tk_dispatch(win, &ev);
}

void tk_user_scroll(tk_win win, int32_t which, int32_t what, int32_t pos) {
  // Any value other than HSCROLL gives a vertical scroll event. Neither input_reaches nor the
  // count applies, and the scroll state is left to the handler.
  tk_event ev = make_event(which == HSCROLL ? EV_HSCROLL : EV_VSCROLL);
  ev.scroll.what = what;
  ev.scroll.pos = pos;
  tk_dispatch(win, &ev);
}

void tk_user_size(tk_win win, int32_t width, int32_t height) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  // The size is that of the client area; left and top stay, matching tk_vobj_get_client_rect.
  object->rect.right = object->rect.left + width;
  object->rect.bottom = object->rect.top + height;
  tk_event ev = make_event(EV_SIZE);
  ev.size.width = width;
  ev.size.height = height;
  tk_dispatch(win, &ev);
}

void tk_user_move(tk_win win, int32_t left, int32_t top) {
  tk_object* object = tk_model_get(win);
  // Only task and document windows follow moves, and no event is sent.
  if (!object || (object->type != W_TASK && object->type != W_DOC)) return;
  int32_t origin_left = 0, origin_top = 0;
  rect_origin(*object, &origin_left, &origin_top);
  tk_rect& r = object->rect;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  // left and top are the outer screen position; subtracting the origin makes them relative to it.
  // Example: in a task window whose outer rectangle starts at 40,40, a move to 200,150 gives left
  // 160 and top 110 less the menu bar height.
  r.left = left - origin_left;
  r.top = top - origin_top;
  r.right = r.left + width;
  r.bottom = r.top + height;
}

void tk_user_focus(tk_win win, bool active) {
  tk_event ev = make_event(EV_FOCUS);
  ev.active = active ? 1 : 0;
  tk_dispatch(win, &ev);
}

void tk_user_update(tk_win win, const tk_rect& rect) {
  tk_object* object = tk_model_get(win);
  if (!object) return;
  // Drawing calls are accepted only from here until the event is handled, and update_rect is what
  // tk_dwin_is_update_needed tests against.
  object->drawing = true;
  object->update_rect = rect;
  tk_event ev = make_event(EV_UPDATE);
  ev.update = rect;
  tk_dispatch(win, &ev);
  // Looked up again because the handler may have destroyed the window while drawing.
  if (tk_object* still = tk_model_get(win)) still->drawing = false;
}
