// The FLTK back end of the toolkit layer: real windows for ostrandw.
//
// Every window of the layer gets an Fl_Double_Window; task and document
// windows carry a menu bar built from the layer's menu, document windows a
// canvas that draws through EV_UPDATE and their scroll bars. Controls map
// onto FLTK widgets; a widget's callback reports the user's action to the
// layer, which owns every state (a check box clicked does not change until
// its dialog's handler checks it).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Help_Dialog.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_PostScript.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/outfile.h"
#include "core/text.h"
#include "gui/backend.h"

namespace {

constexpr int kMenuBarHeight = TK_MENU_BAR_HEIGHT;
constexpr int kScrollbarWidth = TK_SCROLL_BAR_WIDTH;

// FLTK reads '@' as the start of a symbol and '&' as a shortcut mark in
// labels: double them so that texts show as they are.
std::string label_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '@' || c == '&') out += c;
    out += c;
  }
  return out;
}

tk_win handle_of(Fl_Widget* widget) {
  return static_cast<tk_win>(reinterpret_cast<uintptr_t>(widget->user_data()));
}

void* as_data(tk_win win) { return reinterpret_cast<void*>(static_cast<uintptr_t>(win)); }

Fl_Font fl_font_of(const tk_font& font) {
  std::string family = font.family;
  Fl_Font base = FL_HELVETICA;
  if (family == "fixed" || family == "courier")
    base = FL_COURIER;
  else if (family == "times")
    base = FL_TIMES;
  else if (family == "screen")
    base = FL_SCREEN;
  int style = 0;
  if (font.style & TK_FONT_BOLD) style += 1;
  if (font.style & TK_FONT_ITALIC) style += 2;
  return base + (base == FL_SCREEN ? (style & 1) : style);
}

// Points to pixels at the usual 96 dots per inch.
Fl_Fontsize fl_size_of(const tk_font& font) {
  int size = font.size > 0 ? font.size : 10;
  return static_cast<Fl_Fontsize>((size * 4 + 1) / 3);
}

// ---- windows ----

struct window_rec;

// A document window's client area: drawn by the window's handler.
class Canvas : public Fl_Widget {
 public:
  Canvas(int x, int y, int w, int h, tk_win win) : Fl_Widget(x, y, w, h), win_(win) {}
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override {
    bool changed = w != this->w() || h != this->h();
    Fl_Widget::resize(x, y, w, h);
    if (changed) tk_user_size(win_, w, h);
  }

 private:
  tk_win win_;
};

// The task window's client area. It takes a click (and does nothing with
// it), so that FLTK does not raise the task window over the listings, help
// and the status window that stay above it: without a window manager
// nothing else would put them back.
class TaskClient : public Fl_Box {
 public:
  TaskClient(int x, int y, int w, int h) : Fl_Box(FL_DOWN_BOX, x, y, w, h, nullptr) {}
  int handle(int event) override { return event == FL_PUSH ? 1 : Fl_Box::handle(event); }
};

// A document window's scroll bar, laid out by the toolkit layer
// (tk_sbar_get_layout): an arrow at each end scrolls a line, the track
// beside the thumb a page (both again and again while held down), and the
// thumb follows a drag.
class ScrollBar : public Fl_Widget {
 public:
  ScrollBar(int x, int y, int w, int h, tk_win win, int32_t which)
      : Fl_Widget(x, y, w, h), win_(win), which_(which) {}
  ~ScrollBar() override { Fl::remove_timeout(repeat_cb, this); }
  void draw() override;
  int handle(int event) override;

 private:
  int32_t length() const { return which_ == VSCROLL ? h() : w(); }
  int32_t arrow() const { return which_ == VSCROLL ? w() : h(); }
  int32_t pointer() const { return which_ == VSCROLL ? Fl::event_y() - y() : Fl::event_x() - x(); }
  tk_sbar_layout layout() const { return tk_sbar_get_layout(win_, which_, length(), arrow()); }
  // Draws a box over the bar's width from `begin` to `end` along it.
  void part(Fl_Boxtype box, int32_t begin, int32_t end, Fl_Color color) const;
  void arrow_symbol(const char* symbol, int32_t begin, int32_t end) const;
  // The user scrolls: the layer's scroll event (which may close the window).
  void scroll(int32_t what, int32_t pos = 0);
  static void repeat_cb(void* data);

  tk_win win_;
  int32_t which_;
  int32_t held_ = -1;  // the arrow or track part held down (SC_*), -1 none
  int32_t grab_ = -1;  // dragging the thumb: where in it the press was
  int32_t at_ = 0;     // the pointer's last offset along the bar
};

class TopWindow : public Fl_Double_Window {
 public:
  TopWindow(int x, int y, int w, int h, tk_win win) : Fl_Double_Window(x, y, w, h), win_(win) {}
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override {
    const bool moved = x != this->x() || y != this->y();
    const bool sized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (moved) tk_user_move(win_, x, y);  // the layer places document windows from it
    // The task window's size too: listings and help open inside it.
    const tk_object* object = tk_model_get(win_);
    if (sized && object && object->type == W_TASK) tk_user_size(win_, w, h - kMenuBarHeight);
  }

 private:
  tk_win win_;
};

struct window_rec {
  TopWindow* window = nullptr;
  Fl_Menu_Bar* menu_bar = nullptr;
  std::vector<Fl_Menu_Item> menu_items;  // what menu_bar shows
  std::deque<std::string> menu_labels;   // texts the items point at
  Canvas* canvas = nullptr;
  ScrollBar* hbar = nullptr;
  ScrollBar* vbar = nullptr;
};

window_rec* rec_of(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object ? static_cast<window_rec*>(object->presentation) : nullptr;
}

// ---- windows that belong to the task window ----

// What a window manager puts around the task window (its frame's
// _NET_FRAME_EXTENTS), pixels; nothing without a window manager. The
// windows that open in the task window's client area (listings, help) get
// the same frame, so their outer edges are placed where the layer puts
// them: their title bars never cover the task window's menu bar.
struct frame_extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

frame_extents task_frame_extents() {
  frame_extents e;
  window_rec* rec = rec_of(tk_task_win());
  if (!rec || !rec->window->shown()) return e;
  const Atom extents = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, fl_xid(rec->window), extents, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 4) {
    // Format 32 comes as longs; a frame wider than 200 pixels is no frame.
    const long* v = reinterpret_cast<const long*>(data);
    auto side = [](long value) { return static_cast<int>(std::clamp(value, 0L, 200L)); };
    e = frame_extents{side(v[0]), side(v[1]), side(v[2]), side(v[3])};
  }
  if (data) XFree(data);
  return e;
}

// The client area of a window framed as the task window is whose outer
// edges lie at `outer`; at least `min_w` x `min_h`.
tk_rect inside_frame(const tk_rect& outer, int min_w, int min_h) {
  const frame_extents e = task_frame_extents();
  const int left = outer.left + e.left, top = outer.top + e.top;
  const int w = std::max(min_w, outer.right - outer.left - e.left - e.right);
  const int h = std::max(min_h, outer.bottom - outer.top - e.top - e.bottom);
  return tk_rect{top, left, top + h, left + w};
}

// Keeps a shown window above the task window (a transient window of it):
// a click on the task window does not hide it.
void stay_above_task(Fl_Window* window) {
  window_rec* task = rec_of(tk_task_win());
  if (!task || !task->window->shown() || !window->shown() || window == task->window) return;
  XSetTransientForHint(fl_display, fl_xid(window), fl_xid(task->window));
  XFlush(fl_display);
}

// ---- the status window above the program's other windows ----

// The status window of a running task (the layer's one modeless window)
// stays above every other window of the program, with or without a window
// manager: a click on the task window (which FLTK raises when nothing in it
// takes the click), on a listing or on help, or a window manager raising
// one of them, is followed by raising the status window again, and the
// question boxes (modal) again above it. A click on the task window, whose
// menus a running task greys, gives the status window the keyboard, so
// that Escape cancels the task.

bool restack_pending = false;
bool status_focus_pending = false;

// The shown modeless window, or nullptr.
Fl_Window* shown_modeless() {
  for (tk_win win : tk_model_windows()) {
    const tk_object* object = tk_model_get(win);
    window_rec* rec = rec_of(win);
    if (object && object->type == W_MODELESS && rec && rec->window->shown())
      return rec->window;
  }
  return nullptr;
}

// The child of the root window that holds window `xid`: the window itself,
// or the frame a window manager put around it.
Window top_of(Window xid) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(fl_display, xid, &root, &parent, &children, &count)) return xid;
    if (children) XFree(children);
    if (parent == root || parent == 0) return xid;
    xid = parent;
  }
}

// True when a top-level window of the program other than `status` (and
// other than the modal boxes and menus, which belong above it) stands above
// it.
bool status_covered(Fl_Window* status) {
  std::vector<Window> others;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w != status && w->shown() && !w->parent() && !w->modal() && !w->override())
      others.push_back(top_of(fl_xid(w)));
  const Window status_top = top_of(fl_xid(status));
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent, &children,
                  &count))
    return false;
  bool seen = false, covered = false;
  for (unsigned int i = 0; i < count && !covered; ++i) {  // bottom first
    if (children[i] == status_top)
      seen = true;
    else if (seen && std::find(others.begin(), others.end(), children[i]) != others.end())
      covered = true;
  }
  if (children) XFree(children);
  return covered;
}

void keep_status_above(void* = nullptr) {
  restack_pending = false;
  const bool focus = status_focus_pending;
  status_focus_pending = false;
  Fl_Window* status = shown_modeless();
  if (!status) return;
  if (status_covered(status)) {
    XRaiseWindow(fl_display, fl_xid(status));
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
      if (w->shown() && !w->parent() && w->modal()) XRaiseWindow(fl_display, fl_xid(w));
  }
  if (focus && !Fl::modal()) XSetInputFocus(fl_display, fl_xid(status), RevertToParent, CurrentTime);
  XFlush(fl_display);
}

// Looks at every X event before FLTK does: an event that may have changed
// the stacking of the program's windows has the status window checked once
// FLTK has acted on it (FLTK raises a clicked window after this hook).
int watch_stacking(void* event, void*) {
  const XEvent* xe = static_cast<const XEvent*>(event);
  switch (xe->type) {
    case ButtonPress: {
      Fl_Window* window = fl_find(xe->xbutton.window);
      const tk_object* object = window ? tk_model_get(handle_of(window)) : nullptr;
      if (object && object->type == W_TASK && shown_modeless()) status_focus_pending = true;
      break;
    }
    case FocusIn:
    case MapNotify:
    case ConfigureNotify:
      break;
    case PropertyNotify: {
      // A window manager announces its new stacking order on the root.
      static const Atom stacking = XInternAtom(fl_display, "_NET_CLIENT_LIST_STACKING", False);
      if (xe->xproperty.window != RootWindow(fl_display, fl_screen) ||
          xe->xproperty.atom != stacking)
        return 0;
      break;
    }
    default:
      return 0;
  }
  if (!restack_pending && shown_modeless()) {
    restack_pending = true;
    Fl::add_timeout(0.0, keep_status_above);
  }
  return 0;
}

// Drawing state while a canvas draws.
tk_win drawing_window = TK_NO_WIN;
int canvas_x = 0, canvas_y = 0;
bool busy = false;

void Canvas::draw() {
  fl_push_clip(x(), y(), w(), h());
  drawing_window = win_;
  canvas_x = x();
  canvas_y = y();
  int cx, cy, cw, ch;
  fl_clip_box(x(), y(), w(), h(), cx, cy, cw, ch);
  tk_user_update(win_, tk_rect{cy - y(), cx - x(), cy - y() + ch, cx - x() + cw});
  drawing_window = TK_NO_WIN;
  fl_pop_clip();
}

int Canvas::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_PUSH:
      take_focus();
      return 1;
    case FL_KEYBOARD: {
      int which = VSCROLL, what = -1;
      switch (Fl::event_key()) {
        case FL_Up:
          what = SC_LINE_UP;
          break;
        case FL_Down:
          what = SC_LINE_DOWN;
          break;
        case FL_Page_Up:
          what = SC_PAGE_UP;
          break;
        case FL_Page_Down:
          what = SC_PAGE_DOWN;
          break;
        case FL_Home:
        case FL_End: {
          // The first or the last page: the thumb at an end of its range.
          int32_t low = 0, high = 0;
          tk_sbar_get_range(win_, VSCROLL, &low, &high);
          tk_user_scroll(win_, VSCROLL, SC_THUMB, Fl::event_key() == FL_Home ? low : high);
          return 1;
        }
        case FL_Left:
          which = HSCROLL;
          what = SC_LINE_UP;
          break;
        case FL_Right:
          which = HSCROLL;
          what = SC_LINE_DOWN;
          break;
        default:
          break;
      }
      if (what < 0) return 0;
      tk_user_scroll(win_, which, what, 0);
      return 1;
    }
    case FL_MOUSEWHEEL:
      if (Fl::event_dy() != 0)
        tk_user_scroll(win_, VSCROLL, Fl::event_dy() > 0 ? SC_LINE_DOWN : SC_LINE_UP, 0);
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

int TopWindow::handle(int event) {
  if (event == FL_SHORTCUT) {
    // The help key, then the accelerators the menu bar has no item for.
    if (Fl::event_key() == FL_F + 1 && !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT)) {
      tk_user_help(win_);
      return 1;
    }
  }
  if (event == FL_FOCUS) tk_user_focus(win_, true);
  if (event == FL_UNFOCUS) tk_user_focus(win_, false);
  return Fl_Double_Window::handle(event);
}

void window_cb(Fl_Widget* widget, void*) {
  tk_win win = handle_of(widget);
  tk_object* object = tk_model_get(win);
  if (!object) return;
  // Escape closes dialogs only; task and document windows close by their
  // close box.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape &&
      (object->type == W_TASK || object->type == W_DOC))
    return;
  tk_user_close(win);
}

void menu_cb(Fl_Widget* widget, void* data) {
  tk_win win = handle_of(widget);
  tk_user_command(win, static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
}

int fl_shortcut_of(const tk_accel& accel) {
  int key = 0;
  switch (accel.key) {
    case TK_KEY_BACKSPACE:
      key = FL_BackSpace;
      break;
    case TK_KEY_DELETE:
      key = FL_Delete;
      break;
    case TK_KEY_INSERT:
      key = FL_Insert;
      break;
    case TK_KEY_F1:
      key = FL_F + 1;
      break;
    default:
      key = accel.key >= 'A' && accel.key <= 'Z' ? accel.key - 'A' + 'a' : accel.key;
  }
  if (accel.mods & TK_MOD_SHIFT) key |= FL_SHIFT;
  if (accel.mods & TK_MOD_CTRL) key |= FL_CTRL;
  if (accel.mods & TK_MOD_ALT) key |= FL_ALT;
  return key;
}

void flatten_menu(const std::vector<tk_menu_item>& items, window_rec* rec, tk_win win) {
  const tk_accel_res* accels = tk_model_accels();
  for (const tk_menu_item& item : items) {
    if (item.separator) {
      if (!rec->menu_items.empty()) rec->menu_items.back().flags |= FL_MENU_DIVIDER;
      continue;
    }
    rec->menu_labels.push_back(item.text);
    Fl_Menu_Item m;
    std::memset(&m, 0, sizeof m);
    m.text = rec->menu_labels.back().c_str();
    m.callback_ = menu_cb;
    m.user_data_ = reinterpret_cast<void*>(static_cast<intptr_t>(item.tag));
    if (!item.enabled) m.flags |= FL_MENU_INACTIVE;
    if (!item.items.empty()) m.flags |= FL_SUBMENU;
    for (size_t i = 0; accels && item.items.empty() && i < accels->count; ++i)
      if (accels->keys[i].tag == item.tag) {
        m.shortcut_ = fl_shortcut_of(accels->keys[i]);
        break;
      }
    rec->menu_items.push_back(m);
    if (!item.items.empty()) {
      flatten_menu(item.items, rec, win);
      Fl_Menu_Item end;
      std::memset(&end, 0, sizeof end);
      rec->menu_items.push_back(end);
    }
  }
}

// The width a menu bar needs to show all its menus, pixels: as FLTK lays
// them out, from an inset of 6 pixels, each menu's label and 16 pixels
// beside it; and the inset again at the right.
int menu_bar_width(const Fl_Menu_Bar* bar) {
  int width = 6 + 6;
  const Fl_Menu_Item* items = bar->menu();
  for (const Fl_Menu_Item* m = items ? items->first() : nullptr; m && m->text; m = m->next())
    width += m->measure(nullptr, bar) + 16;
  return width;
}

void rebuild_menu(tk_win win) {
  window_rec* rec = rec_of(win);
  tk_object* object = tk_model_get(win);
  if (!rec || !rec->menu_bar || !object) return;
  // Build aside, then swap: the bar shows the old items until then. A
  // greyed bar draws its menus greyed.
  window_rec fresh;
  if (tk_menu* shown = tk_menu_get_shown(win)) {
    flatten_menu(*shown, &fresh, win);
    tk_menu_free(shown);
  }
  Fl_Menu_Item end;
  std::memset(&end, 0, sizeof end);
  fresh.menu_items.push_back(end);
  rec->menu_bar->menu(fresh.menu_items.data());
  rec->menu_items.swap(fresh.menu_items);
  rec->menu_labels.swap(fresh.menu_labels);
  if (object->menu_bar_enabled)
    rec->menu_bar->activate();
  else
    rec->menu_bar->deactivate();
  rec->menu_bar->redraw();
  // The task window is never made narrower than its menu bar: every menu
  // stays in reach.
  if (object->type == W_TASK) {
    const int least = menu_bar_width(rec->menu_bar);
    rec->window->size_range(least, kMenuBarHeight + 100);
    if (rec->window->w() < least) rec->window->size(least, rec->window->h());
  }
}

void update_scrollbars(tk_win win) {
  window_rec* rec = rec_of(win);
  if (!rec) return;
  if (rec->hbar) rec->hbar->redraw();
  if (rec->vbar) rec->vbar->redraw();
}

void ScrollBar::part(Fl_Boxtype box, int32_t begin, int32_t end, Fl_Color color) const {
  if (end <= begin) return;
  if (which_ == VSCROLL)
    fl_draw_box(box, x(), y() + begin, w(), end - begin, color);
  else
    fl_draw_box(box, x() + begin, y(), end - begin, h(), color);
}

void ScrollBar::arrow_symbol(const char* symbol, int32_t begin, int32_t end) const {
  const int inset = 4;
  const Fl_Color color = active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR);
  if (which_ == VSCROLL)
    fl_draw_symbol(symbol, x() + inset, y() + begin + inset, w() - 2 * inset,
                   end - begin - 2 * inset, color);
  else
    fl_draw_symbol(symbol, x() + begin + inset, y() + inset, end - begin - 2 * inset,
                   h() - 2 * inset, color);
}

void ScrollBar::draw() {
  const tk_sbar_layout l = layout();
  part(FL_DOWN_BOX, 0, length(), FL_DARK2);
  if (l.track_begin > 0) {
    part(held_ == SC_LINE_UP ? FL_DOWN_BOX : FL_UP_BOX, 0, l.track_begin, FL_BACKGROUND_COLOR);
    arrow_symbol(which_ == VSCROLL ? "@8>" : "@4>", 0, l.track_begin);
    part(held_ == SC_LINE_DOWN ? FL_DOWN_BOX : FL_UP_BOX, l.track_end, length(),
         FL_BACKGROUND_COLOR);
    arrow_symbol(which_ == VSCROLL ? "@2>" : "@6>", l.track_end, length());
  }
  part(FL_UP_BOX, l.thumb_begin, l.thumb_end,
       grab_ >= 0 ? FL_SELECTION_COLOR : FL_BACKGROUND_COLOR);
}

void ScrollBar::scroll(int32_t what, int32_t pos) { tk_user_scroll(win_, which_, what, pos); }

void ScrollBar::repeat_cb(void* data) {
  ScrollBar* bar = static_cast<ScrollBar*>(data);
  if (bar->held_ < 0) return;
  // A page press stops once the thumb has reached the pointer.
  const int32_t part =
      tk_sbar_part_at(bar->win_, bar->which_, bar->length(), bar->arrow(), bar->at_);
  if (part == bar->held_) {
    Fl::repeat_timeout(0.05, repeat_cb, data);
    bar->scroll(part);  // last: the window may be gone afterwards
  }
}

int ScrollBar::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
      at_ = pointer();
      const tk_sbar_layout l = layout();
      const int32_t part = tk_sbar_part_at(win_, which_, length(), arrow(), at_);
      if (part == SC_THUMB) {
        grab_ = at_ - l.thumb_begin;
        redraw();
        return 1;
      }
      held_ = part;
      redraw();
      Fl::add_timeout(0.4, repeat_cb, this);
      scroll(part);
      return 1;
    }
    case FL_DRAG:
      at_ = pointer();
      if (grab_ >= 0) {
        const int32_t pos = tk_sbar_pos_at(win_, which_, length(), arrow(), at_ - grab_);
        scroll(SC_THUMBTRACK, pos);
      }
      return 1;
    case FL_RELEASE: {
      Fl::remove_timeout(repeat_cb, this);
      const bool dragged = grab_ >= 0;
      const int32_t pos =
          dragged ? tk_sbar_pos_at(win_, which_, length(), arrow(), pointer() - grab_) : 0;
      held_ = -1;
      grab_ = -1;
      redraw();
      if (dragged) scroll(SC_THUMB, pos);
      return 1;
    }
    case FL_MOUSEWHEEL: {
      const int steps =
          which_ == VSCROLL ? Fl::event_dy() : (Fl::event_dx() ? Fl::event_dx() : Fl::event_dy());
      if (steps != 0) scroll(steps > 0 ? SC_LINE_DOWN : SC_LINE_UP);
      return 1;
    }
    case FL_ENTER:
    case FL_LEAVE:
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

// ---- controls ----

void control_cb(Fl_Widget* widget, void*) {
  tk_win ctl = handle_of(widget);
  tk_object* control = tk_model_get(ctl);
  if (!control) return;
  tk_win win = control->parent;
  int32_t id = control->ctl_id;
  switch (control->type) {
    case WC_CHECKBOX:
    case WC_RADIOBUTTON:
      // The dialog's handler decides the new state.
      static_cast<Fl_Button*>(widget)->value(control->checked ? 1 : 0);
      tk_user_control(win, id, false);
      break;
    case WC_EDIT:
      tk_user_set_text(ctl, static_cast<Fl_Input*>(widget)->value());
      break;
    case WC_LISTBOX: {
      Fl_Hold_Browser* list = static_cast<Fl_Hold_Browser*>(widget);
      tk_user_select(ctl, list->value() - 1);
      bool dbl =
          Fl::event() == FL_PUSH || Fl::event() == FL_RELEASE ? Fl::event_clicks() != 0 : false;
      tk_user_control(win, id, dbl);
      break;
    }
    default:
      tk_user_control(win, id, false);
  }
}

// A push button that Return presses while it has the keyboard focus (the
// user moved it there with Tab or the arrows), as Space does; without the
// focus, Return goes to the dialog's default button.
class KeyButton : public Fl_Button {
 public:
  KeyButton(int x, int y, int w, int h, const char* label = nullptr)
      : Fl_Button(x, y, w, h, label) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this && pressed_by_return()) {
      simulate_key_action();
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }

 protected:
  static bool pressed_by_return() {
    return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
  }
};

Fl_Widget* make_control(tk_object* control) {
  const tk_rect& r = control->rect;
  int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  Fl_Widget* widget = nullptr;
  switch (control->type) {
    case WC_PUSHBUTTON:
      if (control->ctl_flags & CTL_FLAG_DEFAULT)
        widget = new Fl_Return_Button(x, y, w, h);
      else
        widget = new KeyButton(x, y, w, h);
      break;
    case WC_CHECKBOX:
      widget = new Fl_Check_Button(x, y, w, h);
      break;
    case WC_RADIOBUTTON:
      widget = new Fl_Round_Button(x, y, w, h);
      break;
    case WC_EDIT: {
      Fl_Input* input = new Fl_Input(x, y, w, h);
      input->when(FL_WHEN_CHANGED);
      widget = input;
      break;
    }
    case WC_LISTBOX: {
      Fl_Hold_Browser* list = new Fl_Hold_Browser(x, y, w, h);
      list->format_char(0);  // rows show as they are
      list->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
      widget = list;
      break;
    }
    case WC_GROUPBOX: {
      Fl_Box* box = new Fl_Box(FL_ENGRAVED_FRAME, x, y, w, h, nullptr);
      box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
      widget = box;
      break;
    }
    default: {  // static texts and text areas
      Fl_Box* box = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
      box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      widget = box;
    }
  }
  widget->user_data(as_data(control->handle));
  widget->callback(control_cb);
  widget->labelsize(12);
  return widget;
}

void show_control_state(tk_object* control) {
  Fl_Widget* widget = static_cast<Fl_Widget*>(control->presentation);
  if (!widget) return;
  if (control->type == WC_EDIT)
    static_cast<Fl_Input*>(widget)->value(control->title.c_str());
  else if (control->type != WC_LISTBOX)
    widget->copy_label(label_text(control->title).c_str());
  if (control->type == WC_CHECKBOX || control->type == WC_RADIOBUTTON)
    static_cast<Fl_Button*>(widget)->value(control->checked ? 1 : 0);
  if (control->type == WC_LISTBOX) {
    Fl_Hold_Browser* list = static_cast<Fl_Hold_Browser*>(widget);
    list->clear();
    for (const std::string& row : control->items) list->add(row.c_str());
    if (control->selected >= 0) list->select(control->selected + 1);
  }
  if (control->enabled)
    widget->activate();
  else
    widget->deactivate();
  if (control->visible)
    widget->show();
  else
    widget->hide();
  widget->redraw();
}

// ---- printing ----

// The output of a print job: FLTK's PostScript device writing to a file or
// to the system's print command.
// A print job's output: a pipe to the print service, or a file that, like
// every output, takes its name only once it has been written whole (an
// earlier file of that name stays when printing fails).
struct print_output {
  std::unique_ptr<Fl_PostScript_File_Device> device;
  FILE* stream = nullptr;
  bool to_printer = false;
  OUT_FILE file;       // printing to a file: the file
  std::string chosen;  // and its name as the print dialog took it
  bool page_open = false;
};

// The file of the last print to a file whose wait for its folder's lock the
// user stopped: the print dialog that the job shows again offers it in
// place of the default name, once.
std::string stopped_print_file;

print_output* output_of(tk_win win) {
  tk_object* object = tk_model_get(win);
  return object && object->type == W_PRINT ? static_cast<print_output*>(object->presentation)
                                           : nullptr;
}

// Font sizes are points: on a page (whose unit is the point) as they are,
// on the screen in pixels.
Fl_Fontsize size_in(tk_win win, const tk_font& font) {
  if (!output_of(win)) return fl_size_of(font);
  return static_cast<Fl_Fontsize>(font.size > 0 ? font.size : 10);
}

Fl_Paged_Device::Page_Format fl_format_of(int32_t paper) {
  switch (paper) {
    case TK_PAPER_LETTER:
      return Fl_Paged_Device::LETTER;
    case TK_PAPER_LEGAL:
      return Fl_Paged_Device::LEGAL;
    case TK_PAPER_A3:
      return Fl_Paged_Device::A3;
    case TK_PAPER_A5:
      return Fl_Paged_Device::A5;
    default:
      return Fl_Paged_Device::A4;
  }
}

// A print queue name as the system's print service lists it; names with
// other characters are left out, so that a name is never read as more than
// one argument of the print command.
bool plain_queue_name(const std::string& name) {
  if (name.empty() || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
      return false;
  return true;
}

// The printers of the system's print service (none when it has none).
std::vector<std::string> system_printers() {
  std::vector<std::string> names;
  FILE* list = popen("lpstat -a 2>/dev/null", "r");
  if (!list) return names;
  char line[512];
  while (std::fgets(line, sizeof line, list)) {
    std::string name(line, std::strcspn(line, " \t\r\n"));
    if (plain_queue_name(name)) names.push_back(name);
  }
  pclose(list);
  return names;
}

// ---- boxes ----

// A push button of a box: its label, and the default button's Return mark,
// drawn where the box's layout puts them (the mark beside the label, never
// over it). Return answers the button that has the keyboard focus (the
// user moved it there with Tab or the arrows), and the default button
// while no button has it.
class BoxButton : public KeyButton {
 public:
  BoxButton(const tk_rect& button, const tk_rect& label, const tk_rect* mark)
      : KeyButton(button.left, button.top, button.right - button.left, button.bottom - button.top),
        label_(label),
        marked_(mark != nullptr),
        mark_(mark ? *mark : tk_rect{0, 0, 0, 0}),
        origin_{button.top, button.left, 0, 0} {}
  void draw() override {
    const Fl_Color col = value() ? selection_color() : color();
    draw_box(value() ? (down_box() ? down_box() : fl_down(box())) : box(), col);
    draw_label(x() + label_.left - origin_.left, y() + label_.top - origin_.top,
               label_.right - label_.left, label_.bottom - label_.top);
    if (marked_)
      fl_draw_symbol("@returnarrow", x() + mark_.left - origin_.left, y() + mark_.top - origin_.top,
                     mark_.right - mark_.left, mark_.bottom - mark_.top, labelcolor());
    if (Fl::focus() == this) draw_focus();
  }
  int handle(int event) override {
    // The focused button sees the key first (FL_KEYBOARD); the default
    // button gets it as a shortcut only when no widget took it.
    if (event == FL_SHORTCUT && marked_ && pressed_by_return()) {
      simulate_key_action();
      do_callback();
      return 1;
    }
    return KeyButton::handle(event);
  }

 private:
  tk_rect label_;
  bool marked_;
  tk_rect mark_;
  tk_rect origin_;  // the button's own corner in the box
};

// A small modal window laid out by the toolkit layer (tk_box_lay_out): an
// icon letter, the text and a row of buttons, and for a prompt a text
// entry. Answers the index of the button pressed; the close box (and
// Escape) answers `close_answer`, or is ignored when that is -1.
int run_box(const char* caption, char icon, const std::string& text,
            const std::vector<std::string>& buttons, int default_button, int close_answer,
            std::string* entry) {
  const tk_box_layout l = tk_box_lay_out(text, buttons, default_button, entry != nullptr);
  const Fl_Font font = fl_font_of(l.font);
  const Fl_Fontsize size = fl_size_of(l.font);
  Fl_Double_Window window((Fl::w() - l.width) / 2, (Fl::h() - l.height) / 3, l.width, l.height,
                          caption);
  window.set_modal();
  Fl_Box symbol(FL_OVAL_BOX, l.icon.left, l.icon.top, l.icon.right - l.icon.left,
                l.icon.bottom - l.icon.top, nullptr);
  char icon_text[2] = {icon, '\0'};
  symbol.copy_label(icon_text);
  symbol.labelfont(FL_TIMES_BOLD);
  symbol.labelsize(28);
  symbol.color(icon == '!' ? FL_RED : FL_BACKGROUND2_COLOR);
  // The text as laid out, a line each, without wrapping of its own.
  std::string shown;
  for (const std::string& line : l.lines) shown += (shown.empty() ? "" : "\n") + line;
  Fl_Box message(FL_NO_BOX, l.text.left, l.text.top, l.text.right - l.text.left,
                 l.text.bottom - l.text.top, nullptr);
  message.copy_label(label_text(shown).c_str());
  message.labelfont(font);
  message.labelsize(size);
  message.align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  std::unique_ptr<Fl_Input> input;
  if (entry) {
    input.reset(new Fl_Input(l.entry.left, l.entry.top, l.entry.right - l.entry.left,
                             l.entry.bottom - l.entry.top));
    input->textfont(font);
    input->textsize(size);
    input->value(entry->c_str());
  }
  // The widgets made after the window belong to it; being declared after
  // it, they are destroyed first.
  struct box_state {
    int answer;
    int close_answer;
  } state{-1, close_answer};
  std::vector<std::unique_ptr<Fl_Button>> pressed;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const bool marked = static_cast<int>(i) == default_button;
    Fl_Button* b = new BoxButton(l.buttons[i], l.labels[i], marked ? &l.mark : nullptr);
    b->copy_label(label_text(buttons[i]).c_str());
    b->labelfont(font);
    b->labelsize(size);
    b->callback(
        [](Fl_Widget* w, void* data) {
          static_cast<box_state*>(w->window()->user_data())->answer =
              static_cast<int>(reinterpret_cast<intptr_t>(data));
        },
        reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    pressed.emplace_back(b);
  }
  window.end();
  window.callback(
      [](Fl_Widget* w, void*) {
        box_state* c = static_cast<box_state*>(w->user_data());
        if (c->close_answer >= 0) c->answer = c->close_answer;
      },
      &state);
  window.show();
  if (input) {
    input->take_focus();
    // The entry starts selected: typing replaces it (a prompt asked again
    // shows the last entry, which the user types over).
    input->position(input->size(), 0);
  }
  while (state.answer < 0) Fl::wait();
  window.hide();
  if (entry && input) *entry = input->value();
  return state.answer;
}

// The file chooser: the folder it shows, the folder's files, and a name
// field whose text is taken exactly as typed or pasted (no completion and no
// rewriting while the user types). A name that does not start with '/' is
// taken in the folder shown; one that names a folder opens that folder.
// Folders and files to open are found as every other path of the system is
// (letter case aside, as on copied discs). Problems (no such folder, no
// such file to open) show under the field and leave the chooser open.
enum class file_answer { chosen, cancel };

struct file_chooser {
  bool save;
  std::string folder;  // the folder shown, absolute
  std::string chosen;  // the file taken
  int answer;          // -1 while open, then 0 chosen, 1 cancelled
  Fl_Output* where;
  Fl_File_Browser* files;
  Fl_Input* name;
  Fl_Box* problem;
};

std::string path_in(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// Shows a problem under the name field, wrapped to the field's width (a
// long path over several lines, nothing cut off); the file list gives up
// the room that more than two lines take.
void show_problem(file_chooser* c, const std::string& text) {
  tk_font font;
  const std::vector<std::string> lines = tk_wrap_text(text, c->name->w() - 4, &font);
  std::string shown;
  for (const std::string& line : lines) shown += (shown.empty() ? "" : "\n") + line;
  c->problem->labelfont(fl_font_of(font));
  c->problem->labelsize(fl_size_of(font));
  fl_font(fl_font_of(font), fl_size_of(font));
  const int room = 30;  // two lines below the name field
  const int W = c->problem->window()->w(), H = c->problem->window()->h();
  const int extra = std::clamp(fl_height() * static_cast<int>(lines.size()) - room, 0,
                               std::max(0, H - 165 - 60));  // the list keeps 60 pixels
  c->files->resize(10, 45, W - 20, H - 165 - extra);
  c->name->resize(70, H - 110 - extra, W - 80, 25);
  c->problem->resize(70, H - 80 - extra, W - 80, room + extra);
  c->problem->copy_label(label_text(shown).c_str());
  c->problem->window()->redraw();
}

// Shows the folder: its sub-folders (with a trailing '/') and files, with
// "../" to go up and without the hidden ones.
void open_folder(file_chooser* c, const std::string& folder) {
  c->folder = folder;
  c->where->value(c->folder.c_str());
  c->files->clear();
  if (c->files->load(c->folder.c_str()) <= 0)
    show_problem(c, "Cannot read the folder " + c->folder);
  else
    show_problem(c, "");
  for (int line = c->files->size(); line >= 1; --line) {
    const char* text = c->files->text(line);
    if (text && text[0] == '.' && std::strcmp(text, "../") != 0) c->files->remove(line);
  }
  c->files->topline(1);
}

// OK, Return, or a double click: the name field's text, as it stands.
void take_name(file_chooser* c) {
  const std::string typed = c->name->value();
  if (typed.empty()) {
    show_problem(c, "Type a file name.");
    return;
  }
  const std::string path = path_in(c->folder, typed);
  DIRECTORY folder;
  if (tk_fsys_convert_str_to_dir(path.c_str(), &folder)) {
    open_folder(c, folder.path);
    c->name->value("");
    c->name->take_focus();
    return;
  }
  const size_t cut = path.find_last_of('/');
  const std::string parent = cut == 0 ? "/" : path.substr(0, cut);
  const std::string file = path.substr(cut + 1);
  if (file.empty() || !tk_fsys_convert_str_to_dir(parent.c_str(), &folder)) {
    show_problem(c, "There is no folder " + parent);
    return;
  }
  std::string full = path_in(folder.path, file);
  if (!c->save) {
    char found[PATH_MAX];
    if (!path_resolve(full.c_str(), found, sizeof found)) {
      show_problem(c, "There is no file " + full);
      return;
    }
    full = found;
  }
  c->chosen = full;
  c->answer = 0;
}

file_answer run_file_dialog(bool save, const char* title, const std::string& dir,
                            const std::string& name, std::string* chosen) {
  const int w = 500, h = 420;
  Fl_Double_Window window((Fl::w() - w) / 2, (Fl::h() - h) / 3, w, h, nullptr);
  window.copy_label(title);
  window.set_modal();
  Fl_Output where(70, 10, w - 80, 25, "Folder:");
  Fl_File_Browser files(10, 45, w - 20, h - 165);
  files.type(FL_HOLD_BROWSER);
  files.when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);  // a second click on a line too
  Fl_Input field(70, h - 110, w - 80, 25, "Name:");
  Fl_Box problem(FL_NO_BOX, 70, h - 80, w - 80, 30, nullptr);
  problem.align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  problem.labelcolor(FL_RED);
  Fl_Return_Button ok(w - 200, h - 45, 90, 30, "OK");
  KeyButton cancel(w - 100, h - 45, 90, 30, "Cancel");
  window.end();
  window.resizable(files);
  file_chooser c{save, "", "", -1, &where, &files, &field, &problem};
  // A click on a line puts its name in the field; a double click takes it.
  files.callback(
      [](Fl_Widget*, void* data) {
        file_chooser* c = static_cast<file_chooser*>(data);
        const int line = c->files->value();
        if (line <= 0) return;
        c->name->value(c->files->text(line));
        if (Fl::event_clicks() > 0) {
          Fl::event_clicks(0);
          take_name(c);
        }
      },
      &c);
  ok.callback([](Fl_Widget*, void* data) { take_name(static_cast<file_chooser*>(data)); }, &c);
  cancel.callback([](Fl_Widget*, void* data) { static_cast<file_chooser*>(data)->answer = 1; }, &c);
  window.callback([](Fl_Widget*, void* data) { static_cast<file_chooser*>(data)->answer = 1; }, &c);
  DIRECTORY start;
  open_folder(
      &c, tk_fsys_convert_str_to_dir(dir.empty() ? "." : dir.c_str(), &start) ? start.path : dir);
  field.value(name.c_str());
  window.show();
  field.take_focus();
  field.position(0, field.size());  // typing replaces the proposed name
  while (c.answer < 0) Fl::wait();
  window.hide();
  if (c.answer != 0) return file_answer::cancel;
  *chosen = c.chosen;
  return file_answer::chosen;
}

Fl_Help_Dialog* help_viewer = nullptr;

}  // namespace

// ---- the back end ----

namespace {

// A menu's underlined letter is taken in either case, in the open submenu
// first. FLTK tries the letter as typed in every open menu, the menu bar
// too, before the other case: "t" in File > KAVO Import opened the menu
// bar's "Fon&t" in place of the submenu's "D&TED ". While a menu is open
// (it holds the grab), a small letter is tried as a capital first, the case
// of nearly every menu letter, then as typed.
int dispatch_event(int event, Fl_Window* window) {
  if (event == FL_SHORTCUT && Fl::grab() && Fl::event_length() == 1) {
    char* text = const_cast<char*>(Fl::event_text());
    const char typed = text[0];
    if (typed >= 'a' && typed <= 'z') {
      text[0] = static_cast<char>(typed - 'a' + 'A');
      const int taken = Fl::handle_(event, window);
      text[0] = typed;
      if (taken) return taken;
    }
  }
  return Fl::handle_(event, window);
}

}  // namespace

void bk_init(int argc, char** argv) {
  Fl::scheme("gtk+");
  Fl::event_dispatch(dispatch_event);
  int i = 1;
  while (i < argc && Fl::arg(argc, argv, i)) {
  }
  // The display named by DISPLAY (which -display sets); without one, say
  // so and what runs without it, rather than FLTK's bare "Can't open
  // display".
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    if (!name || !*name)
      std::fprintf(stderr, "ostrandw: no display could be opened: DISPLAY is not set.\n");
    else
      std::fprintf(stderr,
                   "ostrandw: no display could be opened: DISPLAY is \"%s\", which names no "
                   "display that answers.\n",
                   name);
    std::fprintf(stderr,
                 "ostrandw needs an X display; the console program ostrandc runs without "
                 "one.\n");
    std::exit(1);
  }
  fl_open_display(display);
  Fl::visual(FL_DOUBLE | FL_INDEX);
  // The stacking of the program's windows is watched (the status window
  // above them), a window manager's stacking order on the root too.
  XWindowAttributes root_attributes;
  const Window root = RootWindow(fl_display, fl_screen);
  if (XGetWindowAttributes(fl_display, root, &root_attributes))
    XSelectInput(fl_display, root, root_attributes.your_event_mask | PropertyChangeMask);
  Fl::add_system_handler(watch_stacking, nullptr);
}

void bk_run_app(void) {
  while (tk_app_running()) {
    Fl::wait();
    if (busy) {
      busy = false;
      for (tk_win win : tk_model_windows())
        if (window_rec* rec = rec_of(win)) rec->window->cursor(FL_CURSOR_DEFAULT);
    }
  }
}

void bk_process_pending(void) { Fl::check(); }

bool bk_window_new(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object) return false;
  const tk_rect& r = object->rect;
  int w = std::max(r.right - r.left, 50), h = std::max(r.bottom - r.top, 30);
  const bool with_menu = object->type == W_TASK || object->type == W_DOC;
  const bool dialog = object->type == W_MODAL || object->type == W_MODELESS;
  int top = with_menu ? kMenuBarHeight : 0;
  auto rec = std::make_unique<window_rec>();
  // Task and document windows lie where the layer puts their frames; a
  // document window, in its parent's client area, stays above its parent.
  tk_rect frame = tk_vobj_get_outer_rect(win);
  if (object->type == W_DOC && rec_of(object->parent)) {
    // The window manager's frame too lies inside the layer's frame: the
    // client area is smaller by it (and the layer learns its size), yet
    // never below the readable size the layer keeps.
    const tk_rect client = inside_frame(frame, 50 + kScrollbarWidth, 30 + top + kScrollbarWidth);
    w = std::max(std::min(w, TK_DOC_MIN_WIDTH),
                 w - (frame.right - frame.left - (client.right - client.left)));
    h = std::max(std::min(h, TK_DOC_MIN_HEIGHT),
                 h - (frame.bottom - frame.top - (client.bottom - client.top)));
    object->rect.right = object->rect.left + w;
    object->rect.bottom = object->rect.top + h;
    frame = client;
  }
  TopWindow* window =
      dialog ? new TopWindow((Fl::w() - w) / 2, (Fl::h() - h) / 3, w, h, win)
             : new TopWindow(frame.left, frame.top, std::max(frame.right - frame.left, w),
                             std::max(frame.bottom - frame.top, h + top), win);
  if (object->type == W_MODELESS) window->position(r.left, r.top);
  // A dialog that keeps the input: FLTK gives the user's events to it alone
  // (the other windows are still drawn) and keeps it above them.
  if (object->type == W_MODELESS && (object->win_flags & WSF_KEEP_INPUT)) window->set_modal();
  if (object->type == W_DOC && rec_of(object->parent)) window->set_non_modal();
  rec->window = window;
  window->user_data(as_data(win));
  window->callback(window_cb);
  window->copy_label(object->title.c_str());
  if (with_menu) {
    rec->menu_bar = new Fl_Menu_Bar(0, 0, window->w(), kMenuBarHeight);
    rec->menu_bar->user_data(as_data(win));
    rec->menu_bar->textsize(13);
  }
  if (object->type == W_DOC) {
    // The canvas is the client area; the scroll bars lie outside it.
    const int cw = w, ch = h;
    rec->canvas = new Canvas(0, top, cw, ch, win);
    if (object->win_flags & WSF_VSCROLL)
      rec->vbar = new ScrollBar(cw, top, kScrollbarWidth, ch, win, VSCROLL);
    if (object->win_flags & WSF_HSCROLL)
      rec->hbar = new ScrollBar(0, top + ch, cw, kScrollbarWidth, win, HSCROLL);
    if (object->win_flags & WSF_SIZE) window->resizable(rec->canvas);
  } else if (object->type == W_TASK) {
    Fl_Box* client = new TaskClient(0, top, w, h);
    client->color(FL_DARK3);
    window->resizable(client);
  }
  for (tk_win ctl : object->controls) {
    tk_object* control = tk_model_get(ctl);
    control->presentation = make_control(control);
    show_control_state(control);
  }
  window->end();
  object->presentation = rec.release();
  if (with_menu) rebuild_menu(win);
  update_scrollbars(win);
  return true;
}

void bk_window_show(tk_win win) {
  window_rec* rec = rec_of(win);
  if (!rec) return;
  rec->window->show();
  // A modeless window (the status window) opens while a task keeps the
  // program busy: it is on the screen and drawn before the task goes on.
  // It stays above the task window (a click there leaves its Cancel in
  // view).
  if (tk_model_get(win)->type == W_MODELESS) {
    rec->window->wait_for_expose();
    stay_above_task(rec->window);
    keep_status_above();
    Fl::flush();
  }
  // A new document window (a listing) takes the keyboard, its canvas
  // within it, so that its scrolling keys work without a click first. The
  // window must be on the screen before the X server gives it the focus.
  if (tk_model_get(win)->type == W_DOC) stay_above_task(rec->window);
  if (tk_model_get(win)->type == W_DOC && rec->canvas) {
    rec->window->wait_for_expose();
    XSetInputFocus(fl_display, fl_xid(rec->window), RevertToParent, CurrentTime);
    rec->canvas->take_focus();
  }
}

void bk_window_gone(tk_win win) {
  tk_object* object = tk_model_get(win);
  if (!object || !object->presentation) return;
  if (object->type != W_DOC && object->type != W_TASK && object->type != W_MODAL &&
      object->type != W_MODELESS) {
    Fl_Widget* widget = static_cast<Fl_Widget*>(object->presentation);
    if (widget->parent()) widget->parent()->remove(widget);
    Fl::delete_widget(widget);
    object->presentation = nullptr;
    return;
  }
  window_rec* rec = static_cast<window_rec*>(object->presentation);
  for (tk_win ctl : object->controls)
    if (tk_object* control = tk_model_get(ctl)) control->presentation = nullptr;
  rec->window->hide();
  // The window may be inside one of its own callbacks: delete it later.
  Fl::delete_widget(rec->window);
  if (rec->menu_bar) rec->menu_bar->menu(nullptr);
  delete rec;
  object->presentation = nullptr;
}

void bk_run_modal(tk_win win) {
  window_rec* rec = rec_of(win);
  if (!rec) return;
  rec->window->set_modal();
  rec->window->show();
  // The keyboard starts in the first list or entry field the user can use.
  for (tk_win ctl : tk_model_get(win)->controls) {
    tk_object* control = tk_model_get(ctl);
    if ((control->type == WC_LISTBOX || control->type == WC_EDIT) && control->enabled &&
        control->visible && control->presentation) {
      static_cast<Fl_Widget*>(control->presentation)->take_focus();
      break;
    }
  }
  while (tk_vobj_is_valid(win)) Fl::wait();
}

void bk_changed(tk_win obj, bk_change what) {
  tk_object* object = tk_model_get(obj);
  if (!object || !object->presentation || object->type == W_PRINT) return;
  if (object->type == W_TASK || object->type == W_DOC || object->type == W_MODAL ||
      object->type == W_MODELESS) {
    window_rec* rec = static_cast<window_rec*>(object->presentation);
    switch (what) {
      case CH_TITLE:
        rec->window->copy_label(object->title.c_str());
        break;
      case CH_MENU:
        rebuild_menu(obj);
        break;
      case CH_SCROLL:
        update_scrollbars(obj);
        break;
      case CH_FONT:
        if (rec->canvas) rec->canvas->redraw();
        break;
      default:
        break;
    }
    return;
  }
  show_control_state(object);
}

void bk_screen_size(int32_t* width, int32_t* height) {
  *width = Fl::w();
  *height = Fl::h();
}

void bk_busy_cursor(void) {
  busy = true;
  for (tk_win win : tk_model_windows())
    if (window_rec* rec = rec_of(win)) rec->window->cursor(FL_CURSOR_WAIT);
  Fl::flush();
}

void bk_note(const char* caption, const char* text, bool error) {
  run_box(caption, error ? '!' : 'i', text, {"OK"}, 0, 0, nullptr);
}

void bk_fatal(const char* caption, const char* text) {
  run_box(caption, '!', text, {"OK"}, 0, 0, nullptr);
  std::exit(255);
}

int bk_ask(const char* caption, const char* button1, const char* button2, const char* button3,
           const char* text) {
  std::vector<std::string> buttons = {button1, button2};
  if (button3) buttons.push_back(button3);
  // Escape and the close box answer one past the buttons: the question is
  // cancelled.
  const int cancelled = static_cast<int>(buttons.size());
  const int answer = run_box(caption, '?', text, buttons, 0, cancelled, nullptr);
  return answer == cancelled ? TK_ASK_CANCEL : answer;
}

bool bk_string_prompt(const char* caption, const char* message, std::string* text) {
  return run_box(caption, '?', message, {"OK", "Cancel"}, 0, 1, text) == 0;
}

int bk_file_dialog(bool save, FILE_SPEC* spec, const char* message) {
  std::string dir(spec->dir.path, strnlen(spec->dir.path, sizeof spec->dir.path));
  if (dir.empty()) {
    DIRECTORY here;
    if (tk_fsys_get_dir(&here)) dir = here.path;
  }
  std::string name(spec->name, strnlen(spec->name, sizeof spec->name));
  if (name.find('*') != std::string::npos) name.clear();  // a pattern, not a name
  std::string chosen;
  switch (run_file_dialog(save, message, dir, name, &chosen)) {
    case file_answer::cancel:
      return TK_FILE_CANCEL;
    case file_answer::chosen:
      return tk_spec_from_path(spec, chosen) ? TK_FILE_OK : TK_FILE_FAILED;
  }
  return TK_FILE_FAILED;
}

bool bk_font_dialog(tk_font* font) {
  static const char* const families[] = {"fixed", "helvetica", "times", "courier"};
  Fl_Double_Window window((Fl::w() - 300) / 2, (Fl::h() - 230) / 3, 300, 230, "Font");
  window.set_modal();
  Fl_Hold_Browser list(10, 10, 150, 170);
  for (const char* family : families) list.add(family);
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(families[i], font->family) == 0) list.select(i + 1);
  Fl_Int_Input size(220, 10, 60, 25, "Size");
  size.value(std::to_string(font->size > 0 ? font->size : 10).c_str());
  Fl_Check_Button bold(170, 45, 110, 25, "Bold");
  bold.value((font->style & TK_FONT_BOLD) ? 1 : 0);
  Fl_Check_Button italic(170, 75, 110, 25, "Italic");
  italic.value((font->style & TK_FONT_ITALIC) ? 1 : 0);
  int answer = -1;
  Fl_Return_Button ok(100, 190, 90, 30, "OK");
  ok.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 0; }, &answer);
  KeyButton cancel(200, 190, 90, 30, "Cancel");
  cancel.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  window.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  window.end();
  window.show();
  while (answer < 0) Fl::wait();
  window.hide();
  if (answer != 0 || list.value() == 0) return false;
  tk_font chosen;
  std::memset(&chosen, 0, sizeof chosen);
  text_copy(chosen.family, families[list.value() - 1]);
  // The size as typed, kept within the sizes a font can have (a number too
  // large for an int32_t is the largest).
  const long typed = std::strtol(size.value(), nullptr, 10);
  chosen.size = static_cast<int32_t>(std::clamp(typed, 1L, long{TK_FONT_SIZE_MAX}));
  chosen.style = (bold.value() ? TK_FONT_BOLD : 0) | (italic.value() ? TK_FONT_ITALIC : 0);
  *font = chosen;
  return true;
}

void bk_help_show(const std::string& path, const std::string& anchor, const tk_rect& place) {
  if (!help_viewer) help_viewer = new Fl_Help_Dialog;
  // Where the user moved or sized an open viewer, it stays.
  if (!help_viewer->visible()) {
    const tk_rect client = inside_frame(place, 150, 100);
    help_viewer->resize(client.left, client.top, client.right - client.left,
                        client.bottom - client.top);
  }
  help_viewer->load(path.c_str());
  if (!anchor.empty()) help_viewer->topline(anchor.c_str());
  help_viewer->show();
  // The viewer's window is the one whose data is the viewer.
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
    if (window->user_data() == help_viewer) stay_above_task(window);
}

void bk_help_close(void) {
  if (!help_viewer) return;
  help_viewer->hide();
  delete help_viewer;
  help_viewer = nullptr;
}

void bk_font_metrics(tk_win win, const tk_font& font, int32_t* leading, int32_t* ascent,
                     int32_t* descent) {
  fl_font(fl_font_of(font), size_in(win, font));
  *descent = fl_descent();
  *ascent = fl_height() - fl_descent();
  *leading = 0;
}

int32_t bk_text_width(tk_win win, const tk_font& font, const char* text, int32_t length) {
  fl_font(fl_font_of(font), size_in(win, font));
  return static_cast<int32_t>(fl_width(text, length) + 0.5);
}

void bk_clear(tk_win win) {
  if (output_of(win)) return;  // a new page is blank
  window_rec* rec = rec_of(win);
  if (!rec || !rec->canvas || drawing_window != win) return;
  fl_color(FL_WHITE);
  fl_rectf(rec->canvas->x(), rec->canvas->y(), rec->canvas->w(), rec->canvas->h());
}

void bk_draw_text(tk_win win, int32_t x, int32_t y, const char* text, int32_t length) {
  if (print_output* out = output_of(win)) {
    if (!out->page_open) return;
    const tk_font font = tk_dwin_get_font(win);
    fl_font(fl_font_of(font), size_in(win, font));
    fl_color(FL_BLACK);
    fl_draw(text, length, x, y);
    return;
  }
  if (drawing_window != win) return;
  fl_font(fl_font_of(tk_dwin_get_font(win)), fl_size_of(tk_dwin_get_font(win)));
  fl_color(FL_BLACK);
  fl_draw(text, length, canvas_x + x, canvas_y + y);
}

void bk_invalidate(tk_win win, const tk_rect& rect) {
  window_rec* rec = rec_of(win);
  if (!rec || !rec->canvas) return;
  rec->canvas->damage(FL_DAMAGE_ALL, rec->canvas->x() + rect.left, rec->canvas->y() + rect.top,
                      rect.right - rect.left, rect.bottom - rect.top);
}

void bk_update_now(tk_win) { Fl::flush(); }

void bk_scroll_rect(tk_win win, int32_t, int32_t) {
  window_rec* rec = rec_of(win);
  if (rec && rec->canvas) rec->canvas->redraw();
}

// ---- printing ----

bool bk_page_setup(tk_print_rec* rec) {
  Fl_Double_Window window((Fl::w() - 300) / 2, (Fl::h() - 190) / 3, 300, 190, "Printer Setup");
  window.set_modal();
  Fl_Hold_Browser paper(10, 30, 150, 110, "Paper size");
  paper.align(FL_ALIGN_TOP_LEFT);
  for (int32_t i = 0; i < TK_PAPER_COUNT; ++i) paper.add(tk_paper_name(i));
  paper.select(rec->paper + 1);
  Fl_Check_Button landscape(170, 30, 120, 25, "Landscape");
  landscape.value(rec->landscape ? 1 : 0);
  int answer = -1;
  Fl_Return_Button ok(100, 150, 90, 30, "OK");
  ok.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 0; }, &answer);
  KeyButton cancel(200, 150, 90, 30, "Cancel");
  cancel.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  window.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  window.end();
  window.show();
  paper.take_focus();
  while (answer < 0) Fl::wait();
  window.hide();
  if (answer != 0 || paper.value() < 1) return false;
  *rec = tk_print_rec{paper.value() - 1, landscape.value() ? 1 : 0};
  return true;
}

namespace {

// Waits in the shown print dialog until the user prints or gives up: true
// after Print with a printer chosen, or a file that may be written (one
// that exists only after "Yes" to replacing it: No goes back to the
// dialog, Cancel, Escape or the close box gives up printing). `answer` is
// the dialog's buttons' answer (0 Print, 1 Cancel).
bool wait_for_print(const Fl_Choice& printer, const Fl_Input& file, int& answer) {
  for (;;) {
    answer = -1;
    while (answer < 0) Fl::wait();
    if (answer != 0) return false;
    if (printer.value() > 0) return true;
    const char* path = file.value();
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const std::string question = std::string(path) + " already exists. Replace it?";
    const int replace = tk_dm_post_ask("Yes", "No", "Cancel", question.c_str());
    if (replace == 0) return true;
    if (replace != 1) return false;
  }
}

// The print dialog of a job titled `title` laid out by `rec`: a printer of
// `printers`, or a PostScript file ("Print To File", the first choice),
// whose field shows print.ps in the current folder, or the file of a print
// whose wait for its folder's lock the user stopped. True after Print,
// with *chosen the printer's place in `printers` plus 1 (0: the file) and
// *file the file's name.
bool print_dialog(const tk_print_rec& rec, const char* title,
                  const std::vector<std::string>& printers, int* chosen, std::string* file_name) {
  const std::string caption = std::string("Print ") + title;
  Fl_Double_Window window((Fl::w() - 420) / 2, (Fl::h() - 170) / 3, 420, 170, "Print");
  window.set_modal();
  Fl_Box what(FL_NO_BOX, 10, 5, 400, 25, nullptr);
  what.copy_label(label_text(caption).c_str());
  what.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  Fl_Choice printer(80, 35, 330, 25, "Printer:");
  printer.add("Print To File");
  for (const std::string& name : printers) printer.add(label_text(name).c_str());
  printer.value(0);
  Fl_Input file(80, 65, 330, 25, "File:");
  DIRECTORY here;
  std::string path = tk_fsys_get_dir(&here) ? std::string(here.path) : std::string(".");
  path += std::string(path.empty() || path.back() != '/' ? "/" : "") + "print.ps";
  file.value(stopped_print_file.empty() ? path.c_str() : stopped_print_file.c_str());
  stopped_print_file.clear();
  const std::string layout = std::string("Paper: ") + tk_paper_name(rec.paper) +
                             (rec.landscape ? ", landscape" : ", portrait");
  Fl_Box paper(FL_NO_BOX, 80, 95, 330, 20, nullptr);
  paper.copy_label(layout.c_str());
  paper.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  int answer = -1;
  Fl_Return_Button ok(220, 130, 90, 30, "Print");
  ok.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 0; }, &answer);
  KeyButton cancel(320, 130, 90, 30, "Cancel");
  cancel.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  window.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = 1; }, &answer);
  printer.callback(
      [](Fl_Widget* w, void* data) {
        Fl_Input* input = static_cast<Fl_Input*>(data);
        if (static_cast<Fl_Choice*>(w)->value() == 0)
          input->activate();
        else
          input->deactivate();
      },
      &file);
  window.end();
  window.show();
  file.take_focus();
  const bool printing = wait_for_print(printer, file, answer);
  window.hide();
  *chosen = printer.value();
  *file_name = file.value() ? file.value() : "";
  return printing;
}

// Starts the PostScript job of `out` on its stream, laid out by `rec`:
// true with the printable page's size in points; false with the stream
// closed (a file's temporary removed).
bool start_print_job(print_output* out, const tk_print_rec& rec, int* width, int* height) {
  out->device = std::make_unique<Fl_PostScript_File_Device>();
  const bool started =
      out->device->start_job(
          out->stream, 0, fl_format_of(rec.paper),
          rec.landscape ? Fl_Paged_Device::LANDSCAPE : Fl_Paged_Device::PORTRAIT) == 0 &&
      out->device->printable_rect(width, height) == 0;
  Fl_Display_Device::display_device()->set_current();
  if (started) return true;
  if (out->to_printer) {
    pclose(out->stream);
  } else {
    out_file_discard(&out->file);
  }
  return false;
}

}  // namespace

// The print dialog, then the output chosen in it: a pipe to the print
// command, or a file opened through the output step.
bk_print_answer bk_print_begin(tk_win pwin, const tk_print_rec& rec, const char* title) {
  const std::vector<std::string> printers = system_printers();
  int chosen = 0;
  std::string file;
  if (!print_dialog(rec, title, printers, &chosen, &file)) return BK_PRINT_CANCEL;
  auto out = std::make_unique<print_output>();
  if (chosen > 0) {
    out->to_printer = true;
    out->stream = popen(("lp -s -d " + printers[static_cast<size_t>(chosen - 1)]).c_str(), "w");
  } else {
    out->chosen = file;
    if (!file.empty() && out_file_open(&out->file, file.c_str(), "w"))
      out->stream = out->file.stream;
  }
  int width = 0, height = 0;
  if (!out->stream || !start_print_job(out.get(), rec, &width, &height)) return BK_PRINT_FAILED;
  tk_object* page = tk_model_get(pwin);
  page->rect = tk_rect{0, 0, height, width};
  page->presentation = out.release();
  return BK_PRINT_OK;
}

bool bk_print_page_begin(tk_win pwin) {
  print_output* out = output_of(pwin);
  if (!out || out->page_open) return false;
  out->device->set_current();
  if (out->device->start_page() != 0) {
    Fl_Display_Device::display_device()->set_current();
    return false;
  }
  out->page_open = true;
  return true;
}

bool bk_print_page_end(tk_win pwin) {
  print_output* out = output_of(pwin);
  if (!out || !out->page_open) return false;
  const bool ok = out->device->end_page() == 0;
  out->page_open = false;
  Fl_Display_Device::display_device()->set_current();
  return ok && !std::ferror(out->stream);
}

bool bk_print_end(tk_win pwin) {
  print_output* out = output_of(pwin);
  if (!out) return false;
  if (out->page_open) bk_print_page_end(pwin);
  tk_model_get(pwin)->presentation = nullptr;
  const std::unique_ptr<print_output> owned(out);
  // A job whose pages could not all be written is not ended: ending it
  // writes the trailer to the failed stream, and the device would show a
  // message of its own beside the program's.
  bool ok = !std::ferror(out->stream);
  if (ok) {
    out->device->set_current();
    out->device->end_job();
    Fl_Display_Device::display_device()->set_current();
  }
  ok = ok && std::fflush(out->stream) == 0 && !std::ferror(out->stream);
  if (out->to_printer) {
    ok = pclose(out->stream) == 0 && ok;
  } else if (ok) {
    ok = out_file_finish(&out->file);
    // A wait for the lock that the user stopped fails the output with
    // ECANCELED and no message of the output step's.
    if (!ok && errno == ECANCELED && out_file_failure_told()) stopped_print_file = out->chosen;
  } else {
    out_file_discard(&out->file);
  }
  // The caller learns from errno why the output failed; the device's end
  // may change it.
  const int error = errno;
  owned->device.reset();
  errno = error;
  return ok;
}
