// The browse window: the windowed body of iShowList. Each listing opens a
// document window of its own that shows the lines in a fixed-pitch font,
// scrolls in both directions, takes another font, and saves the lines as a
// text file, and prints on the toolkit's print service. Several can be open
// at once; each owns its lines.
//
// The lines are held by shared ownership: a print job takes its own copy of
// the document, sharing the lines, so that it keeps them alive when the
// window closes while it prints.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/iface.h"
#include "core/list.h"
#include "core/outfile.h"
#include "gui/gui.h"
#include "gui/resources.h"

namespace {

constexpr int32_t kBrowseMagic = 25931;
// The vertical scroll bar counts in ten-thousandths of the document.
constexpr int32_t kVerticalRange = 10000;
// A line scroll to the side moves this many pixels.
constexpr int32_t kHorizontalStep = 50;
// Lines a document holds at most; the rest of a longer listing is left out.
constexpr int32_t kMaxLines = 2147483646;
// Window commands of the toolkit: close this window; the two a browse
// window passes on to the task window.
constexpr int32_t kCmdCloseWindow = 32003;
constexpr int32_t kCmdTaskWindow1 = 32002;
constexpr int32_t kCmdTaskWindow2 = 32009;

using line_vector = std::vector<std::string>;

}  // namespace

// The document of one browse window: its lines and how they are shown.
struct browse_doc {
  int32_t magic = kBrowseMagic;
  std::shared_ptr<const line_vector> lines;  // without their line ends
  int32_t line_count = 0;
  int32_t line_height = 1;  // leading + ascent + descent, pixels
  int32_t max_width = 0;    // widest line, pixels
  int32_t top_line = 0;     // first line shown
  int32_t x_offset = 0;     // pixels scrolled to the side
  tk_font font{};
  tk_print_rec print_rec = tk_print_rec_default();  // paper and orientation of Print
  int32_t cascade_step = 0;                          // where its window opened
};

// What a print job of a browse window owns: the window's title and a copy
// of its document.
struct browse_print_job {
  std::string title;
  browse_doc doc;
};

namespace {

// Listing windows cascade: each opens this many pixels lower and to the
// right of the newest listing still open.
constexpr int32_t kCascadeStep = 20;

// The browse windows open, oldest first, with their cascade steps: a
// window joins the list when it is created and leaves it when destroyed.
struct cascade_entry {
  tk_win win;
  int32_t step;
};
std::vector<cascade_entry> open_windows;

// Where a browse window of cascade step `step` opens in the task window's
// client area (the toolkit keeps it clear of the far edges and never
// smaller than a readable page).
tk_rect placement_at(int32_t step) {
  const int32_t offset = kCascadeStep * step;
  return tk_rect{10 + offset, 10 + offset, 350 + offset, 640 + offset};
}

// The cascade step of the next browse window: one past the newest browse
// window still open, 0 when none is (closed listings leave no trace), and
// 0 again when that step would take the window out of the task window (its
// corner less than a step inside the client area as it is now). Where the
// listings are larger than the task window (made no smaller than a
// readable page, they extend past it), the cascade goes on as far as a
// listing at the first place reaches.
int32_t next_cascade_step() {
  if (open_windows.empty()) return 0;
  const int32_t step = open_windows.back().step + 1;
  const tk_rect first = placement_at(0);
  const tk_rect place = placement_at(step);
  const tk_rect task = tk_vobj_get_client_rect(tk_task_win());
  const tk_rect newest = tk_vobj_get_outer_rect(open_windows.back().win);
  const int32_t room_w = std::max(task.right - task.left, first.left + newest.right - newest.left);
  const int32_t room_h = std::max(task.bottom - task.top, first.top + newest.bottom - newest.top);
  const bool inside = place.left + kCascadeStep <= room_w && place.top + kCascadeStep <= room_h;
  return inside ? step : 0;
}

// The save directory of browse windows, apart from the output step's.
int32_t browse_save_done = 0;
DIRECTORY browse_save_dir;

int32_t client_height(tk_win win) {
  const tk_rect r = tk_vobj_get_client_rect(win);
  return std::max<int32_t>(0, r.bottom - r.top);
}
int32_t client_width(tk_win win) {
  const tk_rect r = tk_vobj_get_client_rect(win);
  return std::max<int32_t>(0, r.right - r.left);
}
int32_t lines_per_page(tk_win win, const browse_doc* doc) {
  return client_height(win) / std::max<int32_t>(1, doc->line_height);
}

// value / whole x range, in 64 bits so that long listings neither
// overflow nor round to 0 before the division.
int32_t scaled(int64_t value, int64_t whole, int64_t range) {
  if (whole <= 0) return 0;
  return static_cast<int32_t>(value * range / whole);
}

}  // namespace

browse_doc* browse_get_doc(tk_win win) {
  browse_doc* doc = static_cast<browse_doc*>(tk_vobj_get_data(win));
  if (!doc || doc->magic != kBrowseMagic) return nullptr;
  return doc;
}

void browse_measure(tk_win win, browse_doc* doc) {
  tk_dwin_set_font(win, &doc->font);
  int32_t leading = 0, ascent = 0, descent = 0;
  tk_dwin_get_font_metrics(win, &leading, &ascent, &descent);
  doc->line_height = std::max<int32_t>(1, leading + ascent + descent);
  int32_t widest = 0;
  for (const std::string& line : *doc->lines)
    widest = std::max(widest, tk_dwin_get_text_width(win, line.c_str(), -1));
  doc->max_width = widest;
}

void browse_update_scrollbars(tk_win win, browse_doc* doc) {
  const int32_t page = lines_per_page(win, doc);
  const int32_t width = client_width(win);
  const int32_t visible_lines = std::min(doc->line_count, page);
  const int32_t visible_width = std::min(width, doc->max_width);
  // A window larger than what is left below or to the right pulls the text
  // back so that it fills the window.
  if (doc->top_line + page >= doc->line_count)
    doc->top_line = std::max<int32_t>(0, doc->line_count - visible_lines);
  if (width + doc->x_offset >= doc->max_width)
    doc->x_offset = std::max<int32_t>(0, doc->max_width - visible_width);
  tk_sbar_set_range(win, VSCROLL, 0, kVerticalRange);
  tk_sbar_set_range(win, HSCROLL, 0, doc->max_width);
  tk_sbar_set_proportion(
      win, VSCROLL,
      doc->line_count ? scaled(visible_lines, doc->line_count, kVerticalRange) : kVerticalRange);
  tk_sbar_set_proportion(win, HSCROLL, visible_width);
  tk_sbar_set_pos(win, VSCROLL,
                  scaled(std::min(doc->top_line, doc->line_count - visible_lines), doc->line_count,
                         kVerticalRange));
  tk_sbar_set_pos(win, HSCROLL, std::min(doc->max_width - visible_width, doc->x_offset));
}

// Moves the text by dx pixels to the right and dy lines down (the view the
// other way) and redraws.
void browse_scroll_by(tk_win win, browse_doc* doc, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  tk_dwin_update(win);
  doc->top_line -= dy;
  doc->x_offset -= dx;
  tk_sbar_set_pos(win, VSCROLL, scaled(doc->top_line, doc->line_count, kVerticalRange));
  tk_sbar_set_pos(win, HSCROLL, doc->x_offset);
  tk_dwin_invalidate_rect(win, nullptr);
}

void browse_scroll(tk_win win, browse_doc* doc, bool vertical, int32_t what, int32_t pos) {
  if (vertical) {
    const int32_t page = lines_per_page(win, doc);
    const int32_t last = std::max<int32_t>(0, doc->line_count - page);
    int32_t top = doc->top_line;
    switch (what) {
      case SC_LINE_UP:
        top -= 1;
        break;
      case SC_LINE_DOWN:
        top += 1;
        break;
      case SC_PAGE_UP:
        top -= page;
        break;
      case SC_PAGE_DOWN:
        top += page;
        break;
      case SC_THUMB:
      case SC_THUMBTRACK:
        top = scaled(pos, kVerticalRange, doc->line_count);
        break;
      default:
        return;
    }
    top = std::clamp(top, 0, last);
    browse_scroll_by(win, doc, 0, doc->top_line - top);
    return;
  }
  const int32_t width = client_width(win);
  const int32_t last = std::max<int32_t>(0, doc->max_width - width);
  int32_t x = doc->x_offset;
  switch (what) {
    case SC_LINE_UP:
      x -= kHorizontalStep;
      break;
    case SC_LINE_DOWN:
      x += kHorizontalStep;
      break;
    case SC_PAGE_UP:
      x -= width;
      break;
    case SC_PAGE_DOWN:
      x += width;
      break;
    case SC_THUMB:
    case SC_THUMBTRACK:
      x = pos;
      break;
    default:
      return;
  }
  x = std::clamp(x, 0, last);
  browse_scroll_by(win, doc, doc->x_offset - x, 0);
}

void browse_draw(tk_win win, const browse_doc* doc, const tk_rect& rect) {
  tk_dwin_clear(win);
  int32_t leading = 0, ascent = 0, descent = 0;
  tk_dwin_get_font_metrics(win, &leading, &ascent, &descent);
  const int32_t height = std::max<int32_t>(1, leading + ascent + descent);
  int32_t y = leading + ascent;
  for (int32_t i = doc->top_line; i < doc->line_count && y <= rect.bottom - descent;
       ++i, y += height) {
    const tk_rect band = {y - ascent, rect.left, y + descent, rect.right};
    if (tk_dwin_is_update_needed(win, &band))
      tk_dwin_draw_text(win, 2 - doc->x_offset, y, (*doc->lines)[static_cast<size_t>(i)].c_str(),
                        -1);
  }
}

namespace {

// Asks for the file of a Save As in the save dialog, which shows the
// record's folder and name: 2 once a name is chosen that the save may take
// (after "Yes" where it would replace a file), its folder then current; 1
// when the user cancelled (the dialog, or Cancel to replacing the file); 0
// after the box of a dialog or folder that failed. No asks for another
// name.
int choose_text_file(FILE_SPEC* spec) {
  for (;;) {
    const int answer = iSaveFile(spec, "Save browse file as");
    if (answer == 0) {
      iError("Error getting file name.");
      return 0;
    }
    if (answer != 2) return 1;
    if (!iSetDir(&spec->dir)) {
      iError("Failed to change to output directory");
      return 0;
    }
    struct stat st;
    if (::stat(spec->name, &st) != 0 || !S_ISREG(st.st_mode)) return 2;
    const replace_answer replace = gui_ask_replace(spec->name);
    if (replace == replace_answer::yes) return 2;
    if (replace == replace_answer::cancel) return 1;
  }
}

// Writes the lines, one per line, to the file of the record in its folder.
// The output step's errors are held back, so that a failure shows one box:
// "Unable to open the output file" or "Unable to write the output file",
// or where the output step said why (a lock refused or given up, a damaged
// list), "Could not save PATH: REASON". Stopped: the user stopped the wait
// for the folder's lock; nothing was written or shown.
save_result write_lines(const browse_doc* doc, const FILE_SPEC& spec) {
  gui_messages_hold();
  OUT_FILE out;
  const char* failure = nullptr;
  bool stopped = false;
  if (!out_file_open_spec(&out, &spec, "w")) {
    failure = "Unable to open the output file";
  } else {
    for (const std::string& line : *doc->lines) std::fprintf(out.stream, "%s\n", line.c_str());
    if (!out_file_finish(&out)) {
      failure = "Unable to write the output file";
      stopped = gui_output_stopped(errno);
    }
  }
  char path[sizeof spec.dir.path + sizeof spec.name + 2];
  rlib_spec_to_path(&spec, path, sizeof path);
  return gui_output_end(failure == nullptr, stopped, failure,
                        std::string("Could not save ") + path + ": ");
}

}  // namespace

// Writes the lines, one per line, to a text file the user names. 1 when
// written (or the user cancelled); 0 after a reported failure, which leaves
// no file behind. After a wait for the folder's lock that the user stopped,
// the save dialog comes back with the folder and name chosen.
int16_t browse_save_as(const browse_doc* doc) {
  if (browse_save_done == 0) {
    tk_fsys_set_dir_startup();
    iGetDir(&browse_save_dir);
  } else {
    iSetDir(&browse_save_dir);
  }
  FILE_SPEC spec;
  std::memset(&spec, 0, sizeof spec);
  iGetDir(&spec.dir);
  std::snprintf(spec.type, sizeof spec.type, "txt");
  std::snprintf(spec.name, sizeof spec.name, "browse.txt");
  for (;;) {
    const int chosen = choose_text_file(&spec);
    if (chosen != 2) return static_cast<int16_t>(chosen);
    const save_result result = write_lines(doc, spec);
    // The next Save As starts where a file was last written, not in a
    // folder that could not be written.
    if (result == save_result::failed) return 0;
    if (result == save_result::written) break;
  }
  browse_save_done = 1;
  iGetDir(&browse_save_dir);
  tk_fsys_set_file_attr(&spec, ATTR_FILE_TYPE, spec.type);
  tk_fsys_set_file_attr(&spec, ATTR_FILE_CREATOR, "ttxt");
  return 1;
}

// The printable page of a print window, in points.
void browse_page_size(tk_win pwin, int32_t* width, int32_t* height) {
  *width = static_cast<int32_t>(tk_vobj_get_attr(pwin, ATTR_PRINTER_WIDTH));
  *height = static_cast<int32_t>(tk_vobj_get_attr(pwin, ATTR_PRINTER_HEIGHT));
}

namespace {

// The print dialog of one pass of a print job, and the print window on the
// output chosen in it, the output step's errors held back: TK_NO_WIN when
// the user cancelled, or after the one box of an output that could not be
// opened ("Printing failed.", or "Printing failed: REASON" where the output
// step said why).
tk_win open_print_win(browse_print_job* job) {
  gui_messages_hold();
  bool failed = false;
  const tk_win pwin = tk_print_create_win(&job->doc.print_rec, job->title.c_str(), &failed);
  // A cancelled dialog is no failure.
  gui_output_end(!failed, false, "Printing failed.", "Printing failed: ");
  return pwin;
}

// Prints the document's lines from the first on the print window, as many
// to a page as the page height holds in the document's font. True when
// every page was written.
bool print_pages(tk_win pwin, browse_doc* doc) {
  doc->top_line = 0;
  doc->x_offset = 0;
  tk_dwin_set_font(pwin, &doc->font);
  int32_t leading = 0, ascent = 0, descent = 0;
  tk_dwin_get_font_metrics(pwin, &leading, &ascent, &descent);
  const int32_t line_height = std::max<int32_t>(1, leading + ascent + descent);
  int32_t width = 0, height = 0;
  browse_page_size(pwin, &width, &height);
  const tk_rect page = {0, 0, height, width};
  // A font taller than the page still prints a line a page.
  const int32_t per_page = std::max<int32_t>(1, height / line_height);
  while (doc->top_line < doc->line_count) {
    if (!tk_print_open_page(pwin)) return false;
    tk_rect band;
    while (tk_print_get_next_band(pwin, &band)) browse_draw(pwin, doc, page);
    if (!tk_print_close_page(pwin)) return false;
    doc->top_line += std::min(per_page, doc->line_count - doc->top_line);
  }
  return true;
}

// Ends the output of the print window, whose pages were all written
// (`printed`) or not, the output step's errors held back: written; stopped
// (the user stopped the wait for the folder's lock of a file: nothing was
// written or shown); failed after one box, as open_print_win shows it.
save_result close_print_win(tk_win pwin, bool printed) {
  gui_messages_hold();
  const bool ended = tk_print_destroy_win(pwin);
  const bool stopped = printed && !ended && gui_output_stopped(errno);
  return gui_output_end(printed && ended, stopped, "Printing failed.", "Printing failed: ");
}

}  // namespace

// Runs as a print job: prints the job's lines. After a wait for the lock
// of the file's folder that the user stopped, the print dialog comes back
// (with that file), and the job prints again.
void browse_print_thread(void* arg) {
  const std::unique_ptr<browse_print_job> job(static_cast<browse_print_job*>(arg));
  for (;;) {
    const tk_win pwin = open_print_win(job.get());
    if (pwin == TK_NO_WIN) return;
    const bool printed = print_pages(pwin, &job->doc);
    if (close_print_win(pwin, printed) != save_result::stopped) return;
  }
}

// Print: starts a print job on a copy of the window's document.
void browse_print(tk_win win, const browse_doc* doc) {
  auto job = std::make_unique<browse_print_job>();
  char title[256] = "";
  tk_vobj_get_title(win, title, sizeof title);
  job->title = title;
  job->doc = *doc;
  // The job frees it once it runs, also when it ends by an exception.
  browse_print_job* const started = job.release();
  if (!tk_print_start_thread(browse_print_thread, started)) {
    delete started;
    iError("Printing failed.");
  }
}

void browse_close(tk_win win) { tk_vobj_destroy(win); }

namespace {

// Greys the items that act only in the task window (imports, listings,
// overview and legend images) and every menu left with nothing to choose;
// answers whether an item of `items` can still be chosen.
bool grey_task_items(std::vector<tk_menu_item>& items) {
  bool any = false;
  for (tk_menu_item& item : items) {
    if (item.separator) continue;
    if (!item.items.empty()) {
      if (!grey_task_items(item.items)) item.enabled = false;
    } else {
      const menu_action_kind kind = menu_lookup(item.tag).kind;
      if (kind == MENU_IMPORT || kind == MENU_BROWSE || kind == MENU_DOOR) item.enabled = false;
    }
    any = any || item.enabled;
  }
  return any;
}

}  // namespace

// A browse window's copy of the task window's menu offers only what acts
// in the window: the task window's commands show greyed.
void browse_grey_task_commands(tk_win win) {
  tk_menu* menu = tk_menu_get_tree(win);
  if (!menu) return;
  grey_task_items(*menu);
  tk_menu_set_tree(win, menu);
  tk_menu_free(menu);
}

void browse_command(tk_win win, browse_doc* doc, tk_event* ev) {
  switch (ev->cmd.tag) {
    case M_FILE_EXIT:
    case kCmdCloseWindow:
      browse_close(win);
      break;
    case M_FILE_SAVE_AS:
      browse_save_as(doc);
      break;
    case M_FILE_PRINT:
      browse_print(win, doc);
      break;
    case M_FILE_PRINTER_SETUP:
      tk_dm_post_page_setup(&doc->print_rec);
      break;
    case kCmdTaskWindow1:
    case kCmdTaskWindow2:
      tk_dispatch(tk_task_win(), ev);
      break;
    default:
      break;
  }
}

long browse_window_handler(tk_win win, tk_event* ev) {
  browse_doc* doc = browse_get_doc(win);
  if (!doc) return 0;
  switch (ev->type) {
    case EV_CREATE:
      open_windows.push_back(cascade_entry{win, doc->cascade_step});
      browse_measure(win, doc);
      browse_update_scrollbars(win, doc);
      // The window acts on Print, Printer Setup, Save As and the font chosen
      // in its Font menu.
      tk_menu_set_item_enabled(win, M_FILE_PRINT, true);
      tk_menu_set_item_enabled(win, M_FILE_PRINTER_SETUP, true);
      tk_menu_set_item_enabled(win, M_FILE_SAVE_AS, true);
      tk_menu_set_item_enabled(win, CMD_FONT_MENU, true);
      browse_grey_task_commands(win);
      tk_menu_update(win);
      break;
    case EV_DESTROY:
      open_windows.erase(std::remove_if(open_windows.begin(), open_windows.end(),
                                        [win](const cascade_entry& o) { return o.win == win; }),
                         open_windows.end());
      tk_vobj_set_data(win, nullptr);
      delete doc;
      break;
    case EV_FOCUS:
      if (ev->active) {
        tk_menu_set_item_enabled(win, M_FILE_SAVE_AS, true);
        tk_menu_update(win);
      }
      break;
    case EV_SIZE:
      browse_update_scrollbars(win, doc);
      tk_dwin_invalidate_rect(win, nullptr);
      break;
    case EV_UPDATE:
      browse_draw(win, doc, tk_vobj_get_client_rect(win));
      break;
    case EV_CLOSE:
      browse_close(win);
      break;
    case EV_VSCROLL:
    case EV_HSCROLL:
      browse_scroll(win, doc, ev->type == EV_VSCROLL, ev->scroll.what, ev->scroll.pos);
      break;
    case EV_COMMAND:
      browse_command(win, doc, ev);
      break;
    case EV_FONT:
      doc->font = ev->font;
      browse_measure(win, doc);
      browse_update_scrollbars(win, doc);
      tk_dwin_invalidate_rect(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

// Opens a browse window titled `title` on the lines. False after an error
// box when the window cannot be made; the program goes on.
bool browse_open_lines(const char* title, line_vector lines) {
  browse_doc* doc = new browse_doc;
  if (lines.size() > static_cast<size_t>(kMaxLines)) {
    iError("Line maximum reached reading slist: %s. Ignoring rest.", title);
    lines.resize(static_cast<size_t>(kMaxLines));
  }
  doc->line_count = static_cast<int32_t>(lines.size());
  doc->lines = std::make_shared<const line_vector>(std::move(lines));
  std::snprintf(doc->font.family, sizeof doc->font.family, "fixed");
  doc->font.style = TK_FONT_PLAIN;
  doc->font.size = 10;
  doc->cascade_step = next_cascade_step();
  const tk_rect place = placement_at(doc->cascade_step);
  const tk_win_def defs[] = {
      {W_DOC, place, title, 0, 0, TK_UNITS_PIXELS, nullptr,
       WSF_SIZE | WSF_CLOSE | WSF_HSCROLL | WSF_VSCROLL, 0},
      {W_END, {0, 0, 0, 0}, nullptr, 0, 0, 0, nullptr, 0, 0},
  };
  tk_menu* menu = tk_menu_get_tree(tk_task_win());
  if (!menu) menu = tk_menu_from_res(RES_MENU_BAR);
  const tk_win win = tk_win_create_def(defs, tk_task_win(), menu, browse_window_handler, doc);
  tk_menu_free(menu);
  if (win == TK_NO_WIN) {
    delete doc;
    iError("Cannot create new window.");
    return false;
  }
  return true;
}

void browse_run_reset(void) {
  browse_save_done = 0;
  browse_save_dir = DIRECTORY{};
}

void iShowList(const char* title, TEXT_LIST* lines) {
  line_vector copy;
  if (lines && lines->list) {
    LIST* list = lines->list;
    list->now = list->root;
    while (const char* line = static_cast<const char*>(list_next(list))) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      copy.push_back(std::move(text));
    }
  }
  browse_open_lines(title ? title : "", std::move(copy));
}
