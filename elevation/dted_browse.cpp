// DTED listings: the area list and read-me text of a disc (or its summary
// line), and the header records of one cell.
#include <cstdio>
#include <cstring>

#include "core/iface.h"
#include "core/settings.h"
#include "elevation/dted.h"
#include "elevation/dted_internal.h"
#include "elevation/input_file.h"

namespace {

constexpr size_t LISTING_WIDTH = 80;  // characters of a header-record line
constexpr size_t TEXT_PIECE = 100;    // read buffer of the text files: 99 characters

// Shows the list and frees it; back to the start-up directory.
int16_t show(const char* title, TEXT_LIST* list) {
  iShowList(title, list);
  text_list_free(list);
  iSetDir(&startup_dir);
  return 1;
}

// Adds `text` (length bytes; NULs shown as blanks) in lines of at most 80
// characters, after removing its trailing blanks.
void add_pieces(TEXT_LIST* list, const char* text, size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  for (size_t at = 0; at < length; at += LISTING_WIDTH) {
    char line[LISTING_WIDTH + 1];
    const size_t n = length - at < LISTING_WIDTH ? length - at : LISTING_WIDTH;
    for (size_t i = 0; i < n; ++i) line[i] = text[at + i] == '\0' ? ' ' : text[at + i];
    line[n] = '\0';
    text_list_add(list, 0, line, 0);
  }
}

// Level of a cell posting: 300, 30 and 10 tenths of a second are levels 0,
// 1 and 2; any other posting keeps the level of the area list.
int32_t level_of_interval(int32_t interval, int32_t listed) {
  switch (interval) {
    case 300:
      return 0;
    case 30:
      return 1;
    case 10:
      return 2;
    default:
      return listed;
  }
}

int16_t summary_line(const FILE_SPEC& root) {
  char path[102];
  if (iDirToStr(&root.dir, path, static_cast<int32_t>(sizeof path)) != 1) {
    iError("The disc directory %s is too long to list", root.dir.path);
    return 0;
  }
  int32_t interval = 0, level = 0;
  dted_bounds coverage;
  if (dted_probe_cell(&root, &interval, &level) != 1 || dted_coverage(&root, &coverage) != 1)
    return 0;
  char line[256];
  std::snprintf(line, sizeof line, "DTED %ld %s %.0lf %.0lf %.0lf %.0lf",
                static_cast<long>(level_of_interval(interval, level)), path, coverage.south,
                coverage.north, coverage.west, coverage.east);
  TEXT_LIST* list = text_list_new();
  if (!list) return 0;
  text_list_add(list, 0, line, 0);
  return show("Area List ", list);
}

}  // namespace

int16_t dted_browse_text(FILE_SPEC root, int32_t mode) {
  if (!elev_marker_usable(&root)) return 0;
  if (settings.browse_ext) return summary_line(root);
  const char* name = mode == 0 ? "onc.dir" : "read.me";
  DIRECTORY text_dir;
  FILE* stream = nullptr;
  bool tried = false;  // the open was tried in "text"
  if (iSetDir(&root.dir) == 1 && iStrToDir("text", &text_dir) == 1 && iSetDir(&text_dir) == 1) {
    FILE_SPEC spec;
    std::memset(&spec, 0, sizeof spec);
    tried = iSetFileSpecCwd(&spec, name, nullptr) == 1;
    if (tried) stream = elev_open_input(spec.name);
  }
  if (!stream) {
    // A text that is there but that the system cannot look at or open is
    // named with the system's reason.
    int reason = 0;
    if (tried) elev_why_unopened(name, &reason);
    iError("Error opening dted %s text file%s", name, file_open_reason(reason).c_str());
    return 0;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) {
    std::fclose(stream);
    return 0;
  }
  // Pieces of at most 99 characters; only the line end itself (a carriage
  // return and/or line feed) is removed, whatever the piece's length.
  char piece[TEXT_PIECE];
  while (std::fgets(piece, sizeof piece, stream)) {
    size_t length = std::strlen(piece);
    if (length > 0 && piece[length - 1] == '\n') --length;
    if (length > 0 && piece[length - 1] == '\r') --length;
    piece[length] = '\0';
    text_list_add(list, 0, piece, 0);
  }
  std::fclose(stream);
  return show(mode == 0 ? "Area List " : "Read Me File ", list);
}

int16_t dted_browse_cell(FILE_SPEC root, const char* lon_dir, const char* lat_name) {
  if (!lon_dir || !lat_name || !elev_marker_usable(&root)) return 0;
  int32_t interval = 0, level = 0;
  if (dted_probe_cell(&root, &interval, &level) != 1) return 0;
  FILE* cell = dtFileOpenCell(&root, lon_dir, lat_name, level);
  if (!cell) {
    int reason = 0;
    elev_why_unopened(dted_cell_path(&root, lon_dir, lat_name, level).c_str(), &reason);
    iNote("Error opening the dted file with SW corner %s,%s%s", lat_name, lon_dir,
          file_open_reason(reason).c_str());
    return 0;
  }
  char records[DTED_DATA_OFFSET];
  const bool complete = std::fread(records, 1, sizeof records, cell) == sizeof records;
  std::fclose(cell);
  if (!complete) {
    iNote("The dted file with SW corner %s,%s is shorter than its header records", lat_name,
          lon_dir);
    return 0;
  }
  TEXT_LIST* list = text_list_new();
  if (!list) return 0;
  char uhl[SZ_DTED_UHL + 1];
  for (size_t i = 0; i < SZ_DTED_UHL; ++i) uhl[i] = records[i] == '\0' ? ' ' : records[i];
  uhl[SZ_DTED_UHL] = '\0';
  text_list_add(list, 0, uhl, 0);
  add_pieces(list, records + SZ_DTED_UHL, SZ_DTED_DSI);
  add_pieces(list, records + SZ_DTED_UHL + SZ_DTED_DSI, SZ_DTED_ACC);
  char title[64];
  std::snprintf(title, sizeof title, "Header,DSI,ACC for %s %s", lat_name, lon_dir);
  return show(title, list);
}
