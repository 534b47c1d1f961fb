// The toolkit layer's printing: print records and the page setup dialog,
// the print service that runs print jobs, and print windows whose drawing
// goes to the pages of a job's output (a PostScript file or a printer,
// chosen in the back end's print dialog).
//
// Jobs run on the program's thread, one at a time: a job started while
// another prints waits for it. Between the pages of a job the user's events
// run, so windows stay alive (and may be closed) while a long listing
// prints.
#include <cerrno>
#include <deque>

#include "gui/backend.h"
#include "gui/toolkit_model.h"

namespace {

struct paper {
  const char* name;
  int32_t width, height;  // points, portrait
};
const paper papers[TK_PAPER_COUNT] = {
    {"A4", 595, 842},  {"Letter", 612, 792}, {"Legal", 612, 1008},
    {"A3", 842, 1191}, {"A5", 420, 595},
};

// A page's update rectangle before its band is handed out.
constexpr tk_rect kNoBand = {0, 0, -1, -1};

struct print_job {
  tk_print_fn fn;
  void* arg;
};
std::deque<print_job> waiting_jobs;
bool job_running = false;

// The print window `pwin`, or NULL.
tk_object* print_window(tk_win pwin) {
  tk_object* object = tk_model_get(pwin);
  return object && object->type == W_PRINT ? object : nullptr;
}

}  // namespace

tk_print_rec tk_print_rec_default(void) { return tk_print_rec{TK_PAPER_A4, 0}; }

const char* tk_paper_name(int32_t paper) {
  return paper >= 0 && paper < TK_PAPER_COUNT ? papers[paper].name : nullptr;
}

bool tk_paper_size(const tk_print_rec* rec, int32_t* width, int32_t* height) {
  if (!rec || !tk_paper_name(rec->paper)) return false;
  const paper& p = papers[rec->paper];
  *width = rec->landscape ? p.height : p.width;
  *height = rec->landscape ? p.width : p.height;
  return true;
}

bool tk_dm_post_page_setup(tk_print_rec* rec) {
  if (!rec) return false;
  if (!tk_paper_name(rec->paper)) *rec = tk_print_rec_default();
  return bk_page_setup(rec);
}

bool tk_print_start_thread(tk_print_fn fn, void* arg) {
  if (!fn) return false;
  waiting_jobs.push_back(print_job{fn, arg});
  if (job_running) return true;  // runs when the current job ends
  job_running = true;
  while (!waiting_jobs.empty()) {
    const print_job job = waiting_jobs.front();
    waiting_jobs.pop_front();
    job.fn(job.arg);
  }
  job_running = false;
  return true;
}

bool tk_print_is_busy(void) { return job_running; }

tk_win tk_print_create_win(const tk_print_rec* rec, const char* title, bool* failed) {
  if (failed) *failed = false;
  tk_print_rec layout = rec && tk_paper_name(rec->paper) ? *rec : tk_print_rec_default();
  tk_object* page = tk_model_add(W_PRINT, TK_NO_WIN);
  page->title = title ? title : "";
  const tk_win pwin = page->handle;
  const bk_print_answer answer = bk_print_begin(pwin, layout, page->title.c_str());
  if (answer != BK_PRINT_OK) {
    tk_model_erase(pwin);
    if (failed) *failed = answer == BK_PRINT_FAILED;
    return TK_NO_WIN;
  }
  return pwin;
}

bool tk_print_open_page(tk_win pwin) {
  if (!print_window(pwin)) return false;
  // The user's events run between pages.
  tk_app_process_pending_events();
  tk_object* page = print_window(pwin);
  if (!page || page->drawing || !bk_print_page_begin(pwin)) return false;
  page->drawing = true;
  page->update_rect = kNoBand;
  return true;
}

bool tk_print_get_next_band(tk_win pwin, tk_rect* band) {
  tk_object* page = print_window(pwin);
  if (!page || !page->drawing || !band) return false;
  if (page->update_rect.bottom != kNoBand.bottom) return false;  // the one band was drawn
  page->update_rect = tk_vobj_get_client_rect(pwin);
  *band = page->update_rect;
  return true;
}

bool tk_print_close_page(tk_win pwin) {
  tk_object* page = print_window(pwin);
  if (!page || !page->drawing) return false;
  page->drawing = false;
  return bk_print_page_end(pwin);
}

bool tk_print_destroy_win(tk_win pwin) {
  tk_object* page = print_window(pwin);
  if (!page) return false;
  bool ok = true;
  if (page->drawing) {
    page->drawing = false;
    ok = bk_print_page_end(pwin);
  }
  ok = bk_print_end(pwin) && ok;
  // The errno of an output that failed tells its caller why (a wait for
  // the folder's lock that the user stopped, ECANCELED).
  const int error = errno;
  tk_model_erase(pwin);
  errno = error;
  return ok;
}
